#include "settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/seed.h"

namespace shell {

namespace {

constexpr std::size_t kMaxBytes = 64 * 1024;  // a settings file is a few lines; more is not one

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<bool> yes_or_no(std::string_view v) {
  for (std::string_view y : {"yes", "true", "on", "1"})
    if (v == y) return true;
  for (std::string_view n : {"no", "false", "off", "0"})
    if (v == n) return false;
  return std::nullopt;
}

// A value quoted for the player: control bytes and what is past 40 bytes would only garble
// the message.
std::string shown(std::string_view v) {
  std::string out;
  for (char c : v.substr(0, 40)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return "'" + out + (v.size() > 40 ? "...'" : "'");
}

// The options of one run, which a file that holds them would repeat on every start.
constexpr std::string_view kOneRunOptions[] = {"help", "version", "scores", "verify", "replay",
                                               "watch", "resume", "record", "cast"};

// The setting `name` set to `value`, or why not.
std::string take(Settings& s, std::string_view name, std::string_view value, const char* home) {
  std::optional<bool>* flag = name == "no-mouse" ? &s.no_mouse
                              : name == "reader" ? &s.reader
                              : name == "comfort" ? &s.comfort
                              : name == "speak"   ? &s.speak
                              : name == "bell"    ? &s.bell
                              : name == "share"   ? &s.share
                              : name == "daily"   ? &s.daily
                                                  : nullptr;
  if (flag) {
    auto v = yes_or_no(value);
    if (!v) return "'" + std::string(name) + "' takes yes or no, not " + shown(value);
    *flag = v;
    if (flag == &s.daily && *v) s.seed.reset();  // the later of the two counts
    return {};
  }
  if (name == "palette") {
    if (value == "pc") s.palette = CommandLine::Palette::pc;
    else if (value == "terminal") s.palette = CommandLine::Palette::terminal;
    else return "'palette' takes pc or terminal, not " + shown(value);
    return {};
  }
  if (name == "dir") {
    if (value.empty()) return "'dir' needs a directory";
    if (value.starts_with("~/")) {
      if (!home || home[0] != '/') return "'dir' starts with ~/ but HOME is not set";
      s.dir = std::string(home) + std::string(value.substr(1));
    } else {
      s.dir = std::string(value);
    }
    return {};
  }
  if (name == "seed") {
    const std::string text(value);
    if (auto problem = console::seed_problem(text); !problem.empty()) return "'seed': " + problem;
    s.seed = text;
    s.daily.reset();
    return {};
  }
  if (name == "speed") {
    const std::string text(value);
    double speed = 1;
    if (!parse_speed(text.c_str(), speed)) return "'speed' takes a number from 0 to 1000, not " + shown(value);
    s.speed = speed;
    return {};
  }
  if (std::find(std::begin(kOneRunOptions), std::end(kOneRunOptions), name) != std::end(kOneRunOptions))
    return "'" + std::string(name) + "' is for one run: give it on the command line";
  return "unknown setting " + shown(name);
}

bool given(const CommandLine& cl, std::string_view name) {
  return std::find(cl.given.begin(), cl.given.end(), name) != cl.given.end();
}

}  // namespace

SettingsFile parse_settings(std::string_view text, const char* home) {
  SettingsFile out;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    std::string why;
    if (eq == std::string_view::npos)
      why = "no '=' in " + shown(line);
    else if (line.find('\0') != std::string_view::npos)
      why = "a zero byte";
    else
      why = take(out.settings, trim(line.substr(0, eq)), trim(line.substr(eq + 1)), home);
    if (!why.empty()) out.problems.push_back("line " + std::to_string(number) + ": " + why);
  }
  return out;
}

std::filesystem::path settings_path(const char* xdg_config_home, const char* home) {
  if (xdg_config_home && xdg_config_home[0] == '/') return std::filesystem::path(xdg_config_home) / "sumgrid" / "settings";
  if (home && home[0] == '/') return std::filesystem::path(home) / ".config" / "sumgrid" / "settings";
  return {};
}

std::optional<std::string> read_settings(const std::filesystem::path& path, std::string& problem) {
  if (path.empty()) return std::string();
  // Not blocking: a pipe or a device under the name must not hold the game up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::string();
    problem = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  } else if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    // Its lines could set the data directory to one of another user's choosing.
    problem = "owned by another user";
  } else if (st.st_mode & S_IWOTH) {
    problem = "writable by other users";
  } else if (static_cast<std::size_t>(st.st_size) > kMaxBytes) {
    problem = "longer than 64 KiB";
  } else {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      if (text.size() > kMaxBytes) {  // it grew while it was read
        problem = "longer than 64 KiB";
        break;
      }
    }
  }
  ::close(fd);
  if (!problem.empty()) return std::nullopt;
  return text;
}

void apply_settings(CommandLine& cl, const Settings& s) {
  using Action = CommandLine::Action;
  const bool plays = cl.action == Action::play;
  if (s.dir && !given(cl, "dir") && cl.action != Action::watch) cl.dir = s.dir;
  if (s.no_mouse && !given(cl, "no-mouse")) cl.no_mouse = *s.no_mouse;
  if (s.palette && !given(cl, "palette")) cl.palette = *s.palette;
  // A recording says itself whether it was played in these modes; beside --replay the comfort
  // mode only has a pause say so.
  if (s.reader && !given(cl, "reader") && plays) cl.reader = *s.reader;
  if (s.comfort && !given(cl, "comfort") && (plays || cl.action == Action::replay)) cl.comfort = *s.comfort;
  // As on the command line, each brings the reading mode along.
  if (s.speak && !given(cl, "speak") && plays && (cl.speak = *s.speak)) cl.reader = true;
  if (s.bell && !given(cl, "bell") && plays && (cl.bell = *s.bell)) cl.reader = true;
  if (s.share && !given(cl, "share") && plays) cl.share = *s.share;
  if (s.speed && !given(cl, "speed") && cl.action == Action::replay) cl.speed = *s.speed;
  // A seed or a day on the command line replaces the file's either way.
  if ((plays || cl.action == Action::scores) && !given(cl, "seed") && !given(cl, "daily")) {
    if (s.seed) cl.seed = s.seed;
    if (s.daily) cl.daily = *s.daily;
  }
}

}  // namespace shell
