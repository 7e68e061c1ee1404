#pragma once
// What a terminal's terminfo entry says it can do, as plain data: the sequences the presenter
// builds its output from (padding removed; empty where the entry has none) and the facts it
// plans by. Read by terminfo.cpp; tests fill it from any entry.
#include <string>

namespace terminal {

struct Caps {
  // Moving the cursor; the parameterised ones are evaluated with tiparm.
  std::string cup, hpa, vpa, cuf, cub, cuu, cud, cuf1, cub1, cuu1, cud1, cr, home;
  // Erasing: the whole screen (cursor home), and to the end of the line.
  std::string clear, el;
  // Video attributes and colours.
  std::string sgr0, sgr, bold, blink, rev, smul, setaf, setab;
  // Taking the terminal over (insert mode off, the keypad in numeric mode) and giving it back,
  // the bell, the auto-margin switch.
  std::string smcup, rmcup, rmir, cnorm, rmkx, bel, smam, rmam;

  bool am = false;    // writing the last column wraps
  bool xenl = false;  // ... only when the next character comes
  bool bce = false;   // erasing fills with the current background
  bool rgb = false;   // colours are 0xRRGGBB values (direct colour)
  int colours = 0;    // 0: none
  int ncv = 0;        // attributes that do not go with colours (terminfo's A_ bits)
  int lines = 0;      // the size the entry declares, for when the terminal reports none
  int cols = 0;
};

}  // namespace terminal
