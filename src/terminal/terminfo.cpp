/*
 * Looks terminals up in the terminfo database and turns the answers into plain strings, numbers
 * and flags. The lookups share the library's global cur_term: use_terminal_type() sets it,
 * capability() and read_caps() read whichever entry is current, and release_terminal_type() frees
 * it. Strings lose their padding on the way out, and a missing one becomes empty, so callers need
 * only test for that. caps_of() borrows cur_term for another terminal type and puts the earlier
 * entry back.
 */
#include "terminfo.h"

#include <curses.h>  // its declarations only: the functions used here are terminfo's (tinfo)
#include <term.h>    // last: it defines macros with everyday names
#undef lines
#undef columns

namespace terminal {

namespace {

// tigetstr() has two failure values: null for a capability the entry lacks, and -1 cast to a
// pointer for a name that is not a string capability.
bool present(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

// Padding delays ("$<5>") are for output routines that time a slow line; nothing here is one.
std::string without_padding(const char* s) {
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      while (*p && *p != '>') ++p;
      // A delay with no closing '>' has run to the terminator; going on would let the loop's ++p
      // step past it.
      if (!*p) break;
      continue;
    }
    out.push_back(*p);
  }
  return out;
}

bool flag(const char* name) { return tigetflag(name) > 0; }

int number(const char* name) {
  int n = tigetnum(name);
  // tigetnum() answers -1 or -2 for a number that is absent or not numeric; both become 0.
  return n < 0 ? 0 : n;
}

}  // namespace

std::optional<std::string> use_terminal_type(const char* term, int fd) {
  std::string name = term ? term : "";
  if (name.empty()) return "the terminal type is not known: TERM is not set";
  release_terminal_type();
  int err = 0;
  // With &err given, setupterm() returns on failure instead of printing a message and exiting.
  if (setupterm(name.c_str(), fd, &err) != OK) {
    if (err == -1) return "the terminfo database cannot be found";
    return "terminal type '" + name + "' has no terminfo entry";
  }
  if (!present(tigetstr("cup"))) {
    release_terminal_type();
    return "terminal type '" + name + "' cannot place the cursor";
  }
  return std::nullopt;
}

void release_terminal_type() {
  if (cur_term) del_curterm(cur_term);
}

std::string capability(const char* name) {
  if (!cur_term) return {};
  const char* s = tigetstr(name);
  return present(s) ? without_padding(s) : std::string();
}

Caps read_caps() {
  Caps c;
  const struct {
    std::string Caps::*field;
    const char* name;
  } strings[] = {
      {&Caps::cup, "cup"},     {&Caps::hpa, "hpa"},     {&Caps::vpa, "vpa"},     {&Caps::cuf, "cuf"},
      {&Caps::cub, "cub"},     {&Caps::cuu, "cuu"},     {&Caps::cud, "cud"},     {&Caps::cuf1, "cuf1"},
      {&Caps::cub1, "cub1"},   {&Caps::cuu1, "cuu1"},   {&Caps::cud1, "cud1"},   {&Caps::cr, "cr"},
      {&Caps::home, "home"},   {&Caps::clear, "clear"}, {&Caps::el, "el"},       {&Caps::sgr0, "sgr0"},
      {&Caps::sgr, "sgr"},     {&Caps::bold, "bold"},   {&Caps::blink, "blink"}, {&Caps::rev, "rev"},
      {&Caps::smul, "smul"},   {&Caps::setaf, "setaf"}, {&Caps::setab, "setab"}, {&Caps::smcup, "smcup"},
      {&Caps::rmcup, "rmcup"}, {&Caps::rmir, "rmir"}, {&Caps::cnorm, "cnorm"}, {&Caps::rmkx, "rmkx"},   {&Caps::bel, "bel"},
      {&Caps::smam, "smam"},   {&Caps::rmam, "rmam"},
  };
  for (const auto& s : strings) c.*s.field = capability(s.name);
  c.am = flag("am");
  c.xenl = flag("xenl");
  c.bce = flag("bce");
  // Direct colour is an extended capability, a flag in most entries and a number in a few.
  c.rgb = flag("RGB") || tigetnum("RGB") > 0 || present(tigetstr("RGB"));
  c.colours = number("colors");
  c.ncv = number("ncv");
  c.lines = number("lines");
  c.cols = number("cols");
  return c;
}

std::optional<Caps> caps_of(const char* term) {
  TERMINAL* before = cur_term;
  int err = 0;
  if (setupterm(term, -1, &err) != OK) {
    set_curterm(before);
    return std::nullopt;
  }
  Caps c = read_caps();
  del_curterm(cur_term);
  set_curterm(before);
  return c;
}

std::string with_params(const std::string& cap, std::initializer_list<int> params) {
  // Expands the parameters: a cup of "\E[%i%p1%d;%p2%dH" with {23, 0} gives "\E[24;1H", as %i
  // counts from one. Unused parameters stay 0, and those past the ninth are dropped.
  if (cap.empty()) return {};
  int p[9] = {};
  std::size_t i = 0;
  for (int v : params)
    if (i < 9) p[i++] = v;
  const char* s = tiparm(cap.c_str(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
  return s ? without_padding(s) : std::string();
}

}  // namespace terminal
