#pragma once
// --speak: the reading mode's lines said through speech-dispatcher, each one cutting off the
// one before, so that what is heard is the last key's result and never a backlog.
#include <memory>
#include <string>
#include <string_view>

namespace shell {

class Speech {
 public:
  // A connection to the user's speech server; nothing and `why` when there is none (or the
  // program was built without libspeechd).
  static std::unique_ptr<Speech> open(std::string& why);
  ~Speech();
  Speech(const Speech&) = delete;
  Speech& operator=(const Speech&) = delete;

  // Stops what is being said and says `utf8`.
  void say(std::string_view utf8);

 private:
  struct Connection;
  explicit Speech(Connection* c) : c_(c) {}
  Connection* c_;
};

}  // namespace shell
