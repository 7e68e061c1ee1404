#include "speech.h"

#include <algorithm>
#include <cstdlib>

#if SUMGRID_SPEECHD
#include <libspeechd.h>
#endif

namespace shell {

#if SUMGRID_SPEECHD
struct Speech::Connection {
  SPDConnection* spd;
};

std::unique_ptr<Speech> Speech::open(std::string& why) {
  char* error = nullptr;
  // Single mode: no thread of the library's own, since nothing here waits for speech's events.
  SPDConnection* spd = spd_open2("sumgrid", "main", nullptr, SPD_MODE_SINGLE, nullptr, true, &error);
  if (!spd) {
    // Its first sentence: the library goes on with the server's whole log of a failed start.
    std::string_view said = error ? error : "no speech server answered";
    said = said.substr(0, std::min(said.find('\n'), said.find(" Autospawn")));
    if (said.starts_with("Error: ")) said.remove_prefix(7);
    why = said;
    free(error);  // the library's own allocation
    return nullptr;
  }
  return std::unique_ptr<Speech>(new Speech(new Connection{spd}));
}

Speech::~Speech() {
  spd_close(c_->spd);
  delete c_;
}

void Speech::say(std::string_view utf8) {
  spd_cancel(c_->spd);
  spd_say(c_->spd, SPD_MESSAGE, std::string(utf8).c_str());
}
#else
struct Speech::Connection {};

std::unique_ptr<Speech> Speech::open(std::string& why) {
  why = "this sumgrid was built without speech-dispatcher (libspeechd)";
  return nullptr;
}

Speech::~Speech() { delete c_; }

void Speech::say(std::string_view) {}
#endif

}  // namespace shell
