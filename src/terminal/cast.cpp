#include "cast.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "console/process.h"
#include "console/utf8.h"
#include "terminal.h"

namespace terminal {

namespace {

// The PC's 16 colours in the order terminals number them (black, red, green, yellow, blue,
// magenta, cyan, white, then the bright ones): PC brown is the terminal's yellow.
constexpr const char* kPalette =
    "#000000:#aa0000:#00aa00:#aa5500:#0000aa:#aa00aa:#00aaaa:#aaaaaa:"
    "#555555:#ff5555:#55ff55:#ffff55:#5555ff:#ff55ff:#55ffff:#ffffff";

// Events wait in memory until there are this many bytes of them or this much time has gone
// by: a write to the file for each piece of output would cost the game more than the copy.
constexpr std::size_t kFlushBytes = 64 * 1024;
constexpr auto kFlushEvery = std::chrono::milliseconds(500);

// Tries for a new file beside the cast; another process's or another user's name is left alone.
constexpr int kTempTries = 100;

std::string why(const std::string& file, int error, std::string_view what = "the cast") {
  return "cannot write " + std::string(what) + " " + file + ": " + std::strerror(error);
}

std::string folder_of(const std::string& file) {
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  return folder.empty() ? "." : folder.string();
}

std::string json_escape(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      char e[8];
      std::snprintf(e, sizeof e, "\\u%04x", b);
      out += e;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The length of the UTF-8 character at `p` (of `n` bytes): 0 when it is not one, -1 when it
// may be one that is cut off.
int char_length(const unsigned char* p, std::size_t n) {
  console::Utf8Decoder utf8;
  for (std::size_t k = 0; k < n; ++k) {
    switch (utf8.take(p[k])) {
      case console::Utf8Decoder::Step::more: continue;
      case console::Utf8Decoder::Step::done: return static_cast<int>(k + 1);
      default: return 0;
    }
  }
  return -1;
}

}  // namespace

std::string json_text(std::string& bytes) {
  std::string valid;
  std::size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  while (i < bytes.size()) {
    int len = char_length(p + i, bytes.size() - i);
    if (len < 0) break;  // the rest of it comes with the next piece
    if (len == 0) {
      valid += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    valid.append(bytes, i, static_cast<std::size_t>(len));
    i += static_cast<std::size_t>(len);
  }
  bytes.erase(0, i);
  return json_escape(valid);
}

std::optional<std::string> Cast::refusal(const std::string& file, std::string_view what) {
  if (std::filesystem::path(file).filename().empty()) return why(file, EISDIR, what);
  struct stat there {}, folder {};
  const std::string dir = folder_of(file);
  if (::stat(dir.c_str(), &folder) != 0 || ::access(dir.c_str(), W_OK | X_OK) != 0) return why(file, errno, what);
  if (::lstat(file.c_str(), &there) != 0) return errno == ENOENT ? std::nullopt : std::optional(why(file, errno, what));
  if (S_ISDIR(there.st_mode)) return why(file, EISDIR, what);
  // A FIFO or a device would block or take the cast somewhere else; the name is replaced only
  // where a file or a link stands.
  if (!S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode)) return std::string(what) + " " + file + " is not a file";
  // In a sticky folder (/tmp) another user's entry cannot be replaced; neither is it followed.
  const uid_t me = ::geteuid();
  if ((folder.st_mode & S_ISVTX) && me != 0 && there.st_uid != me && folder.st_uid != me)
    return std::string(what) + " " + file + " is another user's, in a folder where only its owner may replace it";
  return std::nullopt;
}

Cast::~Cast() { finish(); }

void Cast::begin(int out_fd) {
  if (fd_ >= 0) return;
  const std::filesystem::path name(file_);
  // What a cast of the same name left when it was killed goes as this one begins.
  console::remove_dead_writers_files(folder_of(file_), name.filename().string());
  for (int n = 1; fd_ < 0 && n <= kTempTries; ++n) {
    // Appended piece by piece: g++ 12 sees a false overlap in "." + a temporary string.
    std::string leaf = ".";
    leaf += name.filename().string();
    leaf += '.';
    leaf += std::to_string(::getpid());
    leaf += '-';
    leaf += std::to_string(n);
    leaf += ".tmp";
    temp_ = (name.parent_path() / leaf).string();
    // The mode the umask gives a new file, as the cast had when it was written in place.
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) throw StartError(why(file_, errno));

  winsize size{};
  if (::ioctl(out_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) size = winsize{25, 80, 0, 0};
  const char* term = std::getenv("TERM");
  char header[512];
  std::snprintf(header, sizeof header,
                "{\"version\": 2, \"width\": %d, \"height\": %d, \"timestamp\": %lld, \"env\": {\"TERM\": %s}, "
                "\"theme\": {\"fg\": \"#aaaaaa\", \"bg\": \"#000000\", \"palette\": \"%s\"}}\n",
                size.ws_col, size.ws_row, static_cast<long long>(std::time(nullptr)),
                json_escape(term ? std::string_view(term).substr(0, 64) : "").c_str(), kPalette);
  buffer_ = header;
  start_ = written_at_ = std::chrono::steady_clock::now();
  write_out();
}

void Cast::copy(std::string_view written) {
  if (fd_ < 0 || cut_) return;
  pending_.append(written);
  const auto now = std::chrono::steady_clock::now();
  const std::string text = json_text(pending_);
  if (text.size() > 2) {
    last_at_ = std::chrono::duration<double>(now - start_).count();
    char at[32];
    std::snprintf(at, sizeof at, "[%.6f, \"o\", ", last_at_);
    buffer_ += at + text + "]\n";
  }
  if (buffer_.size() >= kFlushBytes || now - written_at_ >= kFlushEvery) write_out();
}

void Cast::write_out() {
  if (cut_ || buffer_.empty()) return;
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A full disk or a size limit: the cast ends at its last whole event, and the game goes on.
      cut_ = n < 0 ? errno : ENOSPC;
      const std::size_t whole = buffer_.rfind('\n', done == 0 ? 0 : done - 1);
      if (done > 0 && whole != std::string::npos) kept_ += static_cast<long long>(whole + 1);
      const int ignored = ::ftruncate(fd_, kept_);  // failing that, the half event stays: nothing better
      (void)ignored;
      buffer_.clear();
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  kept_ += static_cast<long long>(buffer_.size());
  kept_at_ = last_at_;
  buffer_.clear();
  written_at_ = std::chrono::steady_clock::now();
}

void Cast::finish() {
  if (fd_ < 0) return;
  if (!pending_.empty() && !cut_) {
    pending_ = "\xEF\xBF\xBD";  // a character cut off for good shows as a replacement mark
    copy("");
  }
  write_out();
  if (::fdatasync(fd_) != 0 && !cut_) cut_ = errno;
  if (::close(fd_) != 0 && !cut_) cut_ = errno;
  fd_ = -1;
  // On a quit signal too: the cast of a run cut short is still a cast of what was seen.
  if (::rename(temp_.c_str(), file_.c_str()) != 0) {
    std::fprintf(stderr, "sumgrid: the cast stays in %s, as %s cannot be replaced: %s\n", temp_.c_str(),
                 file_.c_str(), std::strerror(errno));
    return;
  }
  if (cut_)
    std::fprintf(stderr, "sumgrid: the cast in %s ends after %.1f s of the run: %s\n", file_.c_str(), kept_at_,
                 std::strerror(cut_));
}

}  // namespace terminal
