#pragma once
// The player's side of a shared table: a run's recording sent to the host over ssh, and kept in
// the data directory's outbox while it cannot be.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The command that reaches the host: the words of `ssh` (SUMGRID_SSH, split at spaces; "ssh"
// when it is unset or empty), then "--", the destination and the request ("submit" or "live"),
// which the host's ForceCommand sees as SSH_ORIGINAL_COMMAND.
std::vector<std::string> ssh_command(const char* ssh, const std::string& dest, std::string_view request);

// What came back from a send: the exit status of ssh (the host's, or 255 when ssh itself
// failed; -1 when it could not be started) and the host's lines.
struct Sent {
  int status = -1;
  std::string reply;
};
// Runs `command` with `file` on its standard input, its output collected, its errors passed on.
Sent send_file(const std::vector<std::string>& command, const std::filesystem::path& file);

// A game streamed to the host as it is played: ssh started with the request "live", in a
// process group of its own with no controlling terminal (it can take no key of the game's
// terminal), its errors left unsaid.
class LiveStream {
 public:
  // Waits up to `patience` for the host's "ready"; nothing when none came (`problem` says why).
  static std::unique_ptr<LiveStream> open(const std::vector<std::string>& command,
                                          std::chrono::milliseconds patience, std::string& problem);
  ~LiveStream();
  LiveStream(const LiveStream&) = delete;
  LiveStream& operator=(const LiveStream&) = delete;

  // Sends `text` whole without waiting, or gives the stream up for good: false once the host
  // is out of reach or slower than the game, which is never held up by it.
  bool write(std::string_view text);
  bool lost() const { return lost_; }
  // The end of the stream; then the host's answer.
  Sent finish();

 private:
  LiveStream(int pid, int to_host, int from_host) : pid_(pid), to_host_(to_host), from_host_(from_host) {}
  int pid_;
  int to_host_;
  int from_host_;
  bool lost_ = false;
  std::string reply_;  // what came after "ready"
};

// Whether the host has settled a recording for good: recorded, or refused for what it holds,
// so that sending it again would change nothing. Otherwise (no connection, a host that cannot
// write) it waits in the outbox.
bool settled(int status);

// Where recordings wait to be sent: "outbox" in the data directory.
std::filesystem::path outbox(const std::filesystem::path& data_dir);
// A fresh name there for a run that starts now (the folder made when missing), or nothing.
std::optional<std::filesystem::path> new_outbox_file(const std::filesystem::path& data_dir);
// The recordings that wait, oldest first; those the host refused are set aside as "refused-*".
std::vector<std::filesystem::path> waiting(const std::filesystem::path& data_dir);
// After a send: gone when recorded, set aside when refused, left to wait otherwise.
void after_send(const std::filesystem::path& file, int status);

}  // namespace host
