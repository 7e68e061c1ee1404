#include "terminfo.h"

#include <curses.h>
#include <term.h>  // last: it defines macros with everyday names

namespace terminal {

std::optional<std::string> terminal_problem(const char* term, int fd) {
  std::string name = term ? term : "";
  if (name.empty()) return "the terminal type is not known: TERM is not set";
  int err = 0;
  if (setupterm(name.c_str(), fd, &err) != OK) {
    if (err == -1) return "the terminfo database cannot be found";
    return "terminal type '" + name + "' has no terminfo entry";
  }
  char* cup = tigetstr("cup");
  bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!addressable) return "terminal type '" + name + "' cannot place the cursor";
  return std::nullopt;
}

std::string capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {  // a padding delay, for curses' own output routines
      while (*p && *p != '>') ++p;
      if (!*p) break;
      continue;
    }
    out.push_back(*p);
  }
  return out;
}

}  // namespace terminal
