#include "speech.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#if SUMGRID_SPEECHD
#include <dlfcn.h>
#include <libspeechd.h>
#endif

namespace shell {

#if SUMGRID_SPEECHD
// The library is loaded only for --speak: linked in, it and GLib would make every game's
// memory larger by their relocated data, spoken or not.
struct Speech::Connection {
  void* library;
  SPDConnection* spd;
  decltype(&spd_close) close;
  decltype(&spd_cancel) cancel;
  decltype(&spd_say) say;
};

std::unique_ptr<Speech> Speech::open(std::string& why) {
  void* library = dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    why = std::string("speech-dispatcher's library cannot be loaded: ") + dlerror();
    return nullptr;
  }
  auto open2 = reinterpret_cast<decltype(&spd_open2)>(dlsym(library, "spd_open2"));
  Connection c{library, nullptr, reinterpret_cast<decltype(&spd_close)>(dlsym(library, "spd_close")),
               reinterpret_cast<decltype(&spd_cancel)>(dlsym(library, "spd_cancel")),
               reinterpret_cast<decltype(&spd_say)>(dlsym(library, "spd_say"))};
  if (!open2 || !c.close || !c.cancel || !c.say) {
    why = "speech-dispatcher's library lacks spd_open2, spd_close, spd_cancel or spd_say";
    dlclose(library);
    return nullptr;
  }
  char* error = nullptr;
  // Single mode: no thread of the library's own, since nothing here waits for speech's events.
  c.spd = open2("sumgrid", "main", nullptr, SPD_MODE_SINGLE, nullptr, true, &error);
  if (!c.spd) {
    // Its first sentence: the library goes on with the server's whole log of a failed start.
    std::string_view said = error ? error : "no speech server answered";
    said = said.substr(0, std::min(said.find('\n'), said.find(" Autospawn")));
    if (said.starts_with("Error: ")) said.remove_prefix(7);
    why = said;
    free(error);  // the library's own allocation
    dlclose(library);
    return nullptr;
  }
  return std::unique_ptr<Speech>(new Speech(new Connection{c}));
}

Speech::~Speech() {
  c_->close(c_->spd);
  dlclose(c_->library);
  delete c_;
}

void Speech::say(std::string_view utf8) {
  c_->cancel(c_->spd);
  c_->say(c_->spd, SPD_MESSAGE, std::string(utf8).c_str());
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
