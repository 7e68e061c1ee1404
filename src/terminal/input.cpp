#include "input.h"

#include <algorithm>
#include <optional>

#include "console/codepage.h"

namespace terminal {

namespace key = console::key;
using console::Byte;
using console::Mouse;

namespace {

constexpr Byte kEsc = 0x1B;
constexpr Byte kBel = 0x07;
constexpr Byte kCtrlF = 0x06;  // Ctrl-F then 1-4: F1-F4 where the emulator keeps them

void push(Events& out, Byte b) { out.emplace_back(b); }

void ext(Events& out, Byte scan) {
  push(out, key::extended);
  push(out, scan);
}

void function_key(Events& out, int n) {  // n = 1..4
  ext(out, static_cast<Byte>(key::f1 + n - 1));
}

bool arrow(Events& out, char c) {
  switch (c) {
    case 'A': ext(out, key::up); return true;
    case 'B': ext(out, key::down); return true;
    case 'C': ext(out, key::right); return true;
    case 'D': ext(out, key::left); return true;
    default: return false;
  }
}

bool is_final(Byte b) { return b >= 0x40 && b <= 0x7E; }

// The numbers of "12;5;40", or nothing when it holds anything else.
std::optional<std::vector<int>> numbers(std::string_view s) {
  std::vector<int> out(1, 0);
  for (char c : s) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      if (out.back() > 100000) return std::nullopt;
      out.back() = out.back() * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// One mouse report. `button` as SGR reports it (the X10 and urxvt forms carry 32 more);
// column and row count from 1. Only a left press and the wheel mean something to the game.
void mouse(int button, int col, int row, bool press, Events& out) {
  if (!press || col < 1 || row < 1 || button < 0) return;
  button &= ~(4 | 8 | 16);  // Shift, Meta, Ctrl; motion (32) stays and matches nothing
  Mouse::Kind kind;
  if (button == 0)
    kind = Mouse::Kind::click;
  else if (button == 64)
    kind = Mouse::Kind::wheel_up;
  else if (button == 65)
    kind = Mouse::Kind::wheel_down;
  else
    return;  // the other buttons, and the release of X10 and urxvt (button 3)
  out.emplace_back(Mouse{kind, row - 1, col - 1});
}

// The first parameter of a key sequence is empty or 1 (Esc [ 1 ; 5 A: Ctrl and up).
bool plain_first(std::string_view params) {
  auto first = params.substr(0, params.find(';'));
  return first.empty() || first == "1";
}

// Esc [ params final, intermediates included in params.
void csi_final(std::string_view params, char final, Events& out) {
  if (!params.empty() && params[0] == '<') {  // SGR mouse: Esc [ < b ; x ; y M, m on release
    auto n = numbers(params.substr(1));
    if (n && n->size() == 3 && (final == 'M' || final == 'm'))
      mouse((*n)[0], (*n)[1], (*n)[2], final == 'M', out);
    return;
  }
  if (!params.empty() && params[0] >= '=' && params[0] <= '?') return;  // replies, not keys
  if (std::any_of(params.begin(), params.end(), [](char c) { return c < 0x30; })) return;
  if (final == 'M') {  // urxvt mouse: Esc [ b ; x ; y M
    auto n = numbers(params);
    if (n && n->size() == 3) mouse((*n)[0] - 32, (*n)[1], (*n)[2], true, out);
    return;
  }
  if (plain_first(params)) {
    if (arrow(out, final)) return;
    if (final >= 'P' && final <= 'S') {  // xterm F1-F4 with modifiers (Esc [ 1 ; 2 P)
      function_key(out, final - 'P' + 1);
      return;
    }
  }
  if (final == '~') {  // VT220 style: Esc [ 11 ~ .. Esc [ 14 ~
    auto first = params.substr(0, params.find(';'));
    if (first.size() == 2 && first[0] == '1' && first[1] >= '1' && first[1] <= '4')
      function_key(out, first[1] - '0');
  }
}

// Esc O final: application cursor keys, F1-F4 and the numeric keypad in application mode.
void ss3_final(char final, Events& out) {
  if (arrow(out, final)) return;
  if (final >= 'P' && final <= 'S') {
    function_key(out, final - 'P' + 1);
  } else if (final == 'M') {
    push(out, key::enter);
  } else if (final >= 'p' && final <= 'y') {
    push(out, static_cast<Byte>('0' + (final - 'p')));
  } else {
    constexpr std::string_view kFinals = "jklmnoX";
    constexpr std::string_view kSigns = "*+,-./=";
    auto at = kFinals.find(final);
    if (at != std::string_view::npos) push(out, static_cast<Byte>(kSigns[at]));
  }
}

}  // namespace

void InputDecoder::add_sequence(std::string_view sequence, Keys keys) {
  // Single characters need no table, and only Esc sequences can be told from typing.
  if (sequence.size() < 2 || sequence.size() > kLongestSequence || sequence[0] != '\x1b') return;
  table_.emplace_back(std::string(sequence), std::move(keys));
}

void InputDecoder::set_single_byte_charset(const std::array<char32_t, 128>& upper) {
  upper_ = upper;
  single_byte_ = true;
}

void InputDecoder::feed(std::string_view bytes, Events& out) {
  for (char c : bytes) feed(static_cast<Byte>(c), out);
}

void InputDecoder::feed(Byte b, Events& out) {
  switch (state_) {
    case State::ground: ground(b, out); break;
    case State::utf8: utf8(b, out); break;
    case State::esc: escape(b, out); break;
    case State::csi: csi(b, out); break;
    case State::ss3: ss3(b, out); break;
    case State::linux_fn: linux_fn(b, out); break;
    case State::x10: x10(b, out); break;
    case State::string:
    case State::string_esc: text_string(b, out); break;
  }
}

void InputDecoder::typed(char32_t c, Events& out) {
  if (auto b = console::unicode_to_mik(c)) push(out, *b);
}

void InputDecoder::ground(Byte b, Events& out) {
  if (after_ctrl_f_) {
    after_ctrl_f_ = false;
    if (b >= '1' && b <= '4') {
      function_key(out, b - '0');
      return;
    }
    // anything else counts as typed
  }
  switch (b) {
    case kEsc:
      state_ = State::esc;
      seq_.assign(1, '\x1b');
      length_ = 1;
      return;
    case '\r':
    case '\n':
      push(out, key::enter);
      return;
    case 0x08:
    case 0x7F:
      push(out, key::backspace);
      return;
    case kCtrlF:
      after_ctrl_f_ = true;
      return;
    default:
      break;
  }
  if (b < 0x20) return;  // other control keys mean nothing to the game
  if (b < 0x80) {
    push(out, b);
    return;
  }
  if (single_byte_) {
    if (char32_t c = upper_[b - 0x80u]) typed(c, out);
    return;
  }
  // A UTF-8 lead byte and the range of the byte after it; anything else is dropped.
  low_ = 0x80;
  high_ = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    needed_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    needed_ = 2;
    if (b == 0xE0) low_ = 0xA0;   // overlong below U+0800
    if (b == 0xED) high_ = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    needed_ = 3;
    if (b == 0xF0) low_ = 0x90;   // overlong below U+10000
    if (b == 0xF4) high_ = 0x8F;  // past U+10FFFF
  } else {
    return;  // a continuation byte alone, C0, C1, F5-FF
  }
  code_ = b & (0x3Fu >> needed_);
  state_ = State::utf8;
}

void InputDecoder::utf8(Byte b, Events& out) {
  if (b < low_ || b > high_) {
    // The character is cut short: drop what came of it and take this byte afresh.
    state_ = State::ground;
    ground(b, out);
    return;
  }
  code_ = code_ << 6 | (b & 0x3Fu);
  low_ = 0x80;
  high_ = 0xBF;
  if (--needed_ > 0) return;
  state_ = State::ground;
  typed(code_, out);
}

void InputDecoder::keep(Byte b) {
  ++length_;
  if (seq_.size() < kLongestSequence) seq_.push_back(static_cast<char>(b));
}

bool InputDecoder::table_match(Events& out) {
  if (length_ != seq_.size()) return false;
  for (const auto& [sequence, keys] : table_) {
    if (sequence == seq_) {
      for (Byte k : keys) push(out, k);
      start_over();
      return true;
    }
  }
  return false;
}

bool InputDecoder::table_prefix() const {
  return std::any_of(table_.begin(), table_.end(), [&](const auto& entry) {
    return entry.first.size() > seq_.size() && entry.first.compare(0, seq_.size(), seq_) == 0;
  });
}

void InputDecoder::alt(Byte b, Events& out) {
  // Esc and one key at once is how terminals send Alt with that key; Alt-1..Alt-4 stand in for
  // F1-F4. Any other pair is the Esc key followed by the key.
  if (b >= '1' && b <= '4') {
    function_key(out, b - '0');
    return;
  }
  push(out, key::esc);
  ground(b, out);
}

void InputDecoder::not_a_sequence(Events& out) {
  // Esc and bytes that began to look like a terminfo sequence but are not one: Esc (or Alt)
  // with the first, and the rest taken afresh.
  std::string rest = seq_.substr(2);
  Byte second = static_cast<Byte>(seq_[1]);
  start_over();
  alt(second, out);
  feed(rest, out);
}

void InputDecoder::escape(Byte b, Events& out) {
  keep(b);
  if (table_match(out)) return;
  if (seq_.size() > 2) {  // following a terminfo sequence
    if (!table_prefix()) not_a_sequence(out);
    return;
  }
  switch (b) {
    case kEsc:  // Esc, Esc: the first one was a key of its own
      push(out, key::esc);
      seq_.assign(1, '\x1b');
      length_ = 1;
      return;
    case '[':
      state_ = State::csi;
      return;
    case 'O':
      state_ = State::ss3;
      return;
    case ']':  // OSC
    case 'P':  // DCS
    case '_':  // APC
    case '^':  // PM
    case 'X':  // SOS
      state_ = State::string;
      return;
    case '\\':  // a string terminator with no string: the tail of one cut short
      start_over();
      return;
    default:
      break;
  }
  if (table_prefix()) return;
  start_over();
  alt(b, out);
}

template <class Decode>
void InputDecoder::finish(Byte b, Events& out, Decode decode) {
  if (!is_final(b)) {
    // Not a sequence after all: drop what came so far and take the byte afresh.
    start_over();
    ground(b, out);
    return;
  }
  keep(b);
  if (table_match(out)) return;
  // A sequence too long to be kept whole is too long to be a key: it is only swallowed.
  const bool whole = length_ == seq_.size();
  const std::string seq = std::move(seq_);
  start_over();
  if (whole) decode(seq);
}

void InputDecoder::csi(Byte b, Events& out) {
  if (length_ == 2 && b == '[') {
    keep(b);
    if (!table_match(out)) state_ = State::linux_fn;
    return;
  }
  if (b >= 0x20 && b <= 0x3F) {  // parameters and intermediates
    keep(b);
    if (length_ >= kLongestString) start_over();
    return;
  }
  finish(b, out, [&](const std::string& seq) {
    if (seq.size() == 3 && b == 'M') {  // X10 mouse: three raw bytes follow
      state_ = State::x10;
      return;
    }
    csi_final(std::string_view(seq).substr(2, seq.size() - 3), static_cast<char>(b), out);
  });
}

void InputDecoder::ss3(Byte b, Events& out) {
  if ((b >= '0' && b <= '9') || b == ';') {  // Esc O 2 P: modifiers, from old xterms
    keep(b);
    if (length_ >= kLongestString) start_over();
    return;
  }
  finish(b, out, [&](const std::string&) { ss3_final(static_cast<char>(b), out); });
}

void InputDecoder::linux_fn(Byte b, Events& out) {  // Esc [ [ A .. Esc [ [ E: F1-F5
  finish(b, out, [&](const std::string&) {
    if (b >= 'A' && b <= 'D') function_key(out, b - 'A' + 1);
  });
}

void InputDecoder::x10(Byte b, Events& out) {
  // Each byte is 32 more than its value, whatever it is: they are not characters.
  seq_.push_back(static_cast<char>(b));
  if (seq_.size() < 3) return;
  int button = static_cast<Byte>(seq_[0]) - 32;
  int col = static_cast<Byte>(seq_[1]) - 32;
  int row = static_cast<Byte>(seq_[2]) - 32;
  start_over();
  mouse(button, col, row, true, out);
}

void InputDecoder::text_string(Byte b, Events& out) {
  ++length_;
  if (state_ == State::string_esc) {
    if (b == '\\') {  // ST
      start_over();
      return;
    }
    // An Esc that is not ST cuts the string off and starts a sequence of its own.
    start_over();
    ground(kEsc, out);
    escape(b, out);
    return;
  }
  if (b == kBel) {
    start_over();
  } else if (b == kEsc) {
    state_ = State::string_esc;
  } else if (length_ >= kLongestString) {
    start_over();  // noise, not a terminal's reply: what follows is read afresh
  }
}

void InputDecoder::delay_passed(Events& out) {
  switch (state_) {
    case State::ground:
      return;  // Ctrl-F waits as long as it takes
    case State::esc:
      if (seq_.size() == 1) {
        start_over();
        push(out, key::esc);
      } else {
        not_a_sequence(out);
        delay_passed(out);  // the rest may have begun a sequence of its own
      }
      return;
    case State::csi:
    case State::ss3:
    case State::string:
      if (length_ == 2) {  // Esc and [ (or O, ], P ...) typed at once: Alt and that key
        not_a_sequence(out);
        delay_passed(out);
        return;
      }
      break;
    default:
      break;
  }
  // A sequence or a character cut short is dropped.
  start_over();
}

}  // namespace terminal
