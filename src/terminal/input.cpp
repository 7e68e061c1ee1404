#include "input.h"

#include <algorithm>

#include "console/codepage.h"
#include "console/keys.h"

namespace terminal {

namespace key = console::key;
using console::Byte;

namespace {

constexpr char32_t kEsc = 0x1B;
constexpr char32_t kCtrlF = 0x06;       // Ctrl-F then 1-4: F1-F4 where the emulator keeps them
constexpr std::size_t kLongest = 32;  // longer "sequences" are noise and are dropped

void ext(Keys& out, Byte scan) {
  out.push_back(key::extended);
  out.push_back(scan);
}

void function_key(Keys& out, int n) {  // n = 1..4
  ext(out, static_cast<Byte>(key::f1 + n - 1));
}

bool arrow(Keys& out, char32_t c) {
  switch (c) {
    case 'A': ext(out, key::up); return true;
    case 'B': ext(out, key::down); return true;
    case 'C': ext(out, key::right); return true;
    case 'D': ext(out, key::left); return true;
    default: return false;
  }
}

// Esc [ params final
void csi(std::u32string_view params, char32_t final, Keys& out) {
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return;  // replies, not keys
  if (arrow(out, final)) return;
  if (final >= 'P' && final <= 'S') {  // xterm F1-F4, also with modifiers (Esc [ 1 ; 2 P)
    function_key(out, static_cast<int>(final - 'P') + 1);
    return;
  }
  if (final == '~') {  // VT220 style: Esc [ 11 ~ .. Esc [ 14 ~
    auto first = params.substr(0, params.find(';'));
    if (first.size() == 2 && first[0] == '1' && first[1] >= '1' && first[1] <= '4')
      function_key(out, static_cast<int>(first[1] - '0'));
  }
}

// Esc O final: application cursor keys, F1-F4 and the numeric keypad in application mode.
void ss3(char32_t final, Keys& out) {
  if (arrow(out, final)) return;
  if (final >= 'P' && final <= 'S') {
    function_key(out, static_cast<int>(final - 'P') + 1);
  } else if (final == 'M') {
    out.push_back(key::enter);
  } else if (final >= 'p' && final <= 'y') {
    out.push_back(static_cast<Byte>('0' + (final - 'p')));
  } else {
    constexpr std::u32string_view kFinals = U"jklmnoX";
    constexpr std::string_view kSigns = "*+,-./=";
    auto at = kFinals.find(final);
    if (at != std::u32string_view::npos) out.push_back(static_cast<Byte>(kSigns[at]));
  }
}

}  // namespace

void InputDecoder::add_sequence(std::u32string sequence, Keys keys) {
  if (sequence.size() < 2 || sequence[0] != kEsc) return;  // single characters need no table
  table_.emplace_back(std::move(sequence), std::move(keys));
}

bool InputDecoder::table_prefix() const {
  return std::any_of(table_.begin(), table_.end(), [&](const auto& entry) {
    return entry.first.size() > seq_.size() && entry.first.compare(0, seq_.size(), seq_) == 0;
  });
}

void InputDecoder::plain(char32_t c, Keys& out) {
  if (after_ctrl_f_) {
    after_ctrl_f_ = false;
    if (c >= '1' && c <= '4') {
      function_key(out, static_cast<int>(c - '0'));
      return;
    }
    // anything else counts as typed
  }
  switch (c) {
    case kEsc:
      seq_.assign(1, kEsc);
      return;
    case '\r':
    case '\n':
      out.push_back(key::enter);
      return;
    case 0x08:
    case 0x7F:
      out.push_back(key::backspace);
      return;
    case kCtrlF:
      after_ctrl_f_ = true;
      return;
    default:
      break;
  }
  if (c < 0x20) return;  // other control keys mean nothing to the game
  if (auto b = console::unicode_to_mik(c)) out.push_back(*b);
}

void InputDecoder::feed(char32_t c, Keys& out) {
  if (skipping_) {
    if (c >= 0x20 && c <= 0x3F) return;
    skipping_ = false;
    if (c >= 0x40 && c <= 0x7E) return;  // its final byte
  }
  if (seq_.empty()) {
    plain(c, out);
    return;
  }
  seq_.push_back(c);
  settle(out);
}

InputDecoder::Verdict InputDecoder::settle(Keys& out) {
  for (const auto& [sequence, keys] : table_) {
    if (sequence == seq_) {
      out.insert(out.end(), keys.begin(), keys.end());
      seq_.clear();
      return Verdict::done;
    }
  }
  bool prefix = table_prefix();
  char32_t second = seq_[1];

  if (second == kEsc) {  // Esc, Esc: the first one was a key of its own
    out.push_back(key::esc);
    seq_.assign(1, kEsc);
    return Verdict::wait;
  }

  if (second == '[' || second == 'O') {
    std::u32string_view body = std::u32string_view(seq_).substr(2);
    if (body.empty()) return Verdict::wait;
    if (second == '[' && body[0] == '[') {  // Linux console: Esc [ [ A .. Esc [ [ E
      if (body.size() == 1) return Verdict::wait;
      char32_t f = body[1];
      seq_.clear();
      if (f >= 'A' && f <= 'D') function_key(out, static_cast<int>(f - 'A') + 1);
      return Verdict::done;
    }
    char32_t last = body.back();
    bool parameter = second == '['
                         ? last >= 0x20 && last <= 0x3F
                         : (last >= '0' && last <= '9') || last == ';';  // Esc O 2 P: modifiers
    if (parameter) {
      if (seq_.size() < kLongest) return Verdict::wait;
      seq_.clear();  // too long to be a key: skip to its end
      skipping_ = true;
      return Verdict::done;
    }
    if (last >= 0x40 && last <= 0x7E) {
      std::u32string_view params = body.substr(0, body.size() - 1);
      seq_.clear();
      if (second == '[')
        csi(params, last, out);
      else
        ss3(last, out);
      return Verdict::done;
    }
    // Not a sequence after all: drop what came so far and take the character afresh.
    seq_.clear();
    plain(last, out);
    return Verdict::done;
  }

  if (prefix) return Verdict::wait;
  seq_.clear();
  alt(second, out);
  return Verdict::done;
}

void InputDecoder::alt(char32_t c, Keys& out) {
  // Esc and one character at once is how terminals send Alt with that key; Alt-1..Alt-4 stand
  // in for F1-F4. Any other pair is the Esc key followed by the character.
  if (c >= '1' && c <= '4') {
    function_key(out, static_cast<int>(c - '0'));
    return;
  }
  out.push_back(key::esc);
  plain(c, out);
}

void InputDecoder::delay_passed(Keys& out) {
  skipping_ = false;
  if (seq_.empty()) return;
  if (seq_.size() == 1) {
    out.push_back(key::esc);
  } else if (seq_.size() == 2) {
    char32_t second = seq_[1];
    seq_.clear();
    alt(second, out);
    return;
  }
  // a longer sequence cut short is dropped
  seq_.clear();
}

}  // namespace terminal
