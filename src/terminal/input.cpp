#include "input.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/codepage.h"

namespace terminal {

namespace key = console::key;
using console::Byte;
using console::Mouse;

namespace {

constexpr Byte kEsc = 0x1B;
constexpr Byte kBel = 0x07;
constexpr Byte kCtrlF = 0x06;  // Ctrl-F then 1-4: F1-F4 where the emulator keeps them

// Modifiers. The PC keyboard gives a key's Alt code when Alt is down, else its Ctrl code,
// else its Shift code.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

// A key with a scan code of its own for each modifier.
struct PcKey {
  Byte plain, shift, ctrl, alt;
};

constexpr std::array<PcKey, 12> kFunctionKeys = {{
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
}};
// The cursor block: with Shift, each gives its plain code.
constexpr PcKey kHome{0x47, 0x47, 0x77, 0x97};
constexpr PcKey kUp{0x48, 0x48, 0x8D, 0x98};
constexpr PcKey kPageUp{0x49, 0x49, 0x84, 0x99};
constexpr PcKey kLeft{0x4B, 0x4B, 0x73, 0x9B};
constexpr PcKey kRight{0x4D, 0x4D, 0x74, 0x9D};
constexpr PcKey kEnd{0x4F, 0x4F, 0x75, 0x9F};
constexpr PcKey kDown{0x50, 0x50, 0x91, 0xA0};
constexpr PcKey kPageDown{0x51, 0x51, 0x76, 0xA1};
constexpr PcKey kInsert{0x52, 0x52, 0x92, 0xA2};
constexpr PcKey kDelete{0x53, 0x53, 0x93, 0xA3};
constexpr std::array<PcKey, 10> kCursorBlock = {kHome, kUp,  kPageUp,   kLeft,   kRight,
                                                kEnd,  kDown, kPageDown, kInsert, kDelete};

// The arrows, Home, End and F1-F4 by the final byte that CSI 1;mods and SS3 forms share.
const PcKey* arrow_or_function(char final) {
  switch (final) {
    case 'A': return &kUp;
    case 'B': return &kDown;
    case 'C': return &kRight;
    case 'D': return &kLeft;
    case 'H': return &kHome;
    case 'F': return &kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return &kFunctionKeys[static_cast<std::size_t>(final - 'P')];
    default: return nullptr;
  }
}

// Scan codes of the modified forms of keys that are a plain byte of their own.
constexpr Byte kCtrlTwo = 0x03;  // Ctrl-2, Ctrl-@, Ctrl-Space: the byte 0 of a terminal
constexpr Byte kAltEsc = 0x01;
constexpr Byte kAltBackspace = 0x0E;
constexpr Byte kAltEnter = 0x1C;
constexpr Byte kCtrlTab = 0x94;
constexpr Byte kAltTab = 0xA5;
constexpr Byte kCtrlBackspace = 0x7F;  // a byte, not a scan code

// Alt with a character key: the scan code of the key on a US keyboard, row by row.
struct AltRow {
  std::string_view keys;
  Byte first;
};
constexpr AltRow kAltRows[] = {
    {"1234567890-=", 0x78}, {"qwertyuiop[]", 0x10}, {"asdfghjkl;'`", 0x1E}, {"\\zxcvbnm,./", 0x2B}};
// The character each key gives with Shift, beside the one it gives without.
constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";
constexpr std::string_view kUnshifted = "`1234567890-=[]\\;',./";

void push(Events& out, Byte b) { out.emplace_back(b); }

void ext(Events& out, Byte scan) {
  push(out, key::extended);
  push(out, scan);
}

void pc_key(Events& out, const PcKey& k, int mods) {
  ext(out, mods & kAlt ? k.alt : mods & kCtrl ? k.ctrl : mods & kShift ? k.shift : k.plain);
}

void function_key(Events& out, int n) {  // n = 1..5, unmodified
  pc_key(out, kFunctionKeys[static_cast<std::size_t>(n - 1)], 0);
}

void tab_key(Events& out, int mods) {
  if (mods & kAlt)
    ext(out, kAltTab);
  else if (mods & kCtrl)
    ext(out, kCtrlTab);
  else if (mods & kShift)
    ext(out, key::shift_tab);
  else
    push(out, key::tab);
}

// Alt with a printable ASCII character. Alt-1 to Alt-5 stand in for F1 to F5: the four keys
// of the game and the help.
void alt_char(char c, Events& out) {
  if (c >= '1' && c <= '5') {
    function_key(out, c - '0');
    return;
  }
  if (c == ' ') {  // the PC gives Alt-Space as a space
    push(out, ' ');
    return;
  }
  if (auto at = kShifted.find(c); at != std::string_view::npos) c = kUnshifted[at];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const AltRow& row : kAltRows) {
    if (auto at = row.keys.find(c); at != std::string_view::npos) {
      ext(out, static_cast<Byte>(row.first + at));
      return;
    }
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

// The modifiers of an xterm parameter: 1 + Shift 1, Alt 2, Ctrl 4, Meta 8 (taken as Alt, as
// kitty's Super is too). Nothing when a higher modifier is down (kitty's Hyper and Meta),
// since no PC key has it; the lock keys count for nothing.
std::optional<int> modifiers(int param) {
  if (param <= 1) return 0;
  const int m = param - 1;
  if (m > 255 || (m & (16 | 32))) return std::nullopt;
  return (m & 1 ? kShift : 0) | (m & (2 | 8) ? kAlt : 0) | (m & 4 ? kCtrl : 0);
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

// The key of Esc [ n ~ (VT220, rxvt, the Linux console). 25 to 34 are F3 to F10 with Shift
// on rxvt and the Linux console, which send F1 and F2 with Shift as F11 and F12.
const PcKey* tilde_key(int n, int& mods) {
  switch (n) {
    case 1:
    case 7: return &kHome;
    case 2: return &kInsert;
    case 3: return &kDelete;
    case 4:
    case 8: return &kEnd;
    case 5: return &kPageUp;
    case 6: return &kPageDown;
    case 23: return &kFunctionKeys[10];
    case 24: return &kFunctionKeys[11];
    default: break;
  }
  constexpr std::array<int, 10> kCodes = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
  for (std::size_t i = 0; i < kCodes.size(); ++i)
    if (kCodes[i] == n) return &kFunctionKeys[i];
  constexpr std::array<int, 8> kShiftedCodes = {25, 26, 28, 29, 31, 32, 33, 34};
  for (std::size_t i = 0; i < kShiftedCodes.size(); ++i) {
    if (kShiftedCodes[i] == n) {
      mods |= kShift;
      return &kFunctionKeys[i + 2];
    }
  }
  return nullptr;
}

// The function key or key of the cursor block whose plain scan code is `scan`.
const PcKey* with_plain_code(Byte scan) {
  for (const PcKey& k : kFunctionKeys)
    if (k.plain == scan) return &k;
  for (const PcKey& k : kCursorBlock)
    if (k.plain == scan) return &k;
  return nullptr;
}

}  // namespace

bool is_scan_code(Byte scan) {
  auto has = [scan](const PcKey& k) { return scan == k.plain || scan == k.shift || scan == k.ctrl || scan == k.alt; };
  if (std::any_of(kFunctionKeys.begin(), kFunctionKeys.end(), has)) return true;
  if (std::any_of(kCursorBlock.begin(), kCursorBlock.end(), has)) return true;
  for (const AltRow& row : kAltRows)
    if (scan >= row.first && scan < row.first + row.keys.size()) return true;
  switch (scan) {
    case kCtrlTwo:
    case kAltEsc:
    case kAltBackspace:
    case kAltEnter:
    case key::shift_tab:
    case kCtrlTab:
    case kAltTab: return true;
    default: return false;
  }
}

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
  if (drop_char_) {
    drop_char_ = false;
    return;
  }
  if (auto b = console::unicode_to_mik(c)) push(out, *b);
}

void InputDecoder::ground(Byte b, Events& out) {
  if (after_ctrl_f_) {
    after_ctrl_f_ = false;
    if (b >= '1' && b <= '5') {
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
    case 0x00:
      ext(out, kCtrlTwo);
      return;
    case 0x7F:  // what most terminals send for Backspace
      push(out, key::backspace);
      return;
    case kCtrlF:
      push(out, kCtrlF);
      after_ctrl_f_ = true;
      return;
    default:
      break;
  }
  if (b < 0x80) {  // the control keys are the bytes the PC gives for them too
    push(out, b);
    return;
  }
  if (single_byte_) {
    if (char32_t c = upper_[b - 0x80u]) typed(c, out);
    return;
  }
  utf8_.reset();
  if (utf8_.take(b) == console::Utf8Decoder::Step::more) state_ = State::utf8;  // else dropped
}

void InputDecoder::utf8(Byte b, Events& out) {
  switch (utf8_.take(b)) {
    case console::Utf8Decoder::Step::more: return;
    case console::Utf8Decoder::Step::done:
      state_ = State::ground;
      typed(utf8_.code(), out);
      return;
    default:
      // The character is cut short: drop what came of it and take this byte afresh.
      state_ = State::ground;
      drop_char_ = false;
      ground(b, out);
      return;
  }
}

void InputDecoder::keep(Byte b) {
  ++length_;
  if (seq_.size() < kLongestSequence) seq_.push_back(static_cast<char>(b));
}

bool InputDecoder::table_match(Events& out) {
  if (length_ != seq_.size()) return false;
  for (const auto& [sequence, keys] : table_) {
    if (sequence != seq_) continue;
    const bool meta = meta_;
    start_over();
    if (meta) {
      // Alt with a key of the cursor block or a function key has a code of its own.
      if (const PcKey* k = keys.size() == 2 && keys[0] == key::extended ? with_plain_code(keys[1]) : nullptr) {
        ext(out, k->alt);
        return true;
      }
      push(out, key::esc);
    }
    for (Byte k : keys) push(out, k);
    return true;
  }
  return false;
}

bool InputDecoder::table_prefix() const {
  return std::any_of(table_.begin(), table_.end(), [&](const auto& entry) {
    return entry.first.size() > seq_.size() && entry.first.compare(0, seq_.size(), seq_) == 0;
  });
}

void InputDecoder::esc_before(bool meta, Events& out) {
  if (meta) push(out, key::esc);
}

void InputDecoder::drop_sequence(Events& out) {
  const bool meta = meta_;
  start_over();
  esc_before(meta, out);
}

void InputDecoder::alt(Byte b, Events& out) {
  if (b >= 0x20 && b < 0x7F) {
    alt_char(static_cast<char>(b), out);
    return;
  }
  switch (b) {
    case 0x08:
    case 0x7F: ext(out, kAltBackspace); return;
    case 0x09: ext(out, kAltTab); return;
    case 0x0D: ext(out, kAltEnter); return;
    case 0x00: return;
    default: break;
  }
  if (b < 0x20) {  // Ctrl and Alt with a key: the Alt code wins
    alt_char(static_cast<char>(b + 0x40), out);
    return;
  }
  // A character beyond ASCII: the PC keyboard has no Alt code for it. It is swallowed whole.
  if (single_byte_) return;
  ground(b, out);
  drop_char_ = state_ == State::utf8;
}

void InputDecoder::character_key(long code, long modifier_param, int more, Events& out) {
  auto m = modifiers(static_cast<int>(std::min(modifier_param, 1000L)));
  if (!m) return;
  const int mods = *m | more;
  switch (code) {
    case '\r':
      if (mods & kAlt)
        ext(out, kAltEnter);
      else
        push(out, mods & kCtrl ? key::ctrl_enter : key::enter);
      return;
    case '\t': tab_key(out, mods); return;
    case kEsc:
      if (mods & kAlt)
        ext(out, kAltEsc);
      else
        push(out, key::esc);
      return;
    case '\b':
    case 0x7F:
      if (mods & kAlt)
        ext(out, kAltBackspace);
      else
        push(out, mods & kCtrl ? kCtrlBackspace : key::backspace);
      return;
    default: break;
  }
  if (code > 0x20 && code < 0x7F) {
    auto c = static_cast<char>(code);
    if (mods & kAlt) {
      alt_char(c, out);
    } else if (mods & kCtrl) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        ground(static_cast<Byte>(c & 0x1F), out);  // as the terminal's own byte, Ctrl-F included
      } else {
        constexpr std::string_view kSigns = "2@6^-_[\\]";
        constexpr std::array<Byte, 9> kCodes = {0, 0, 0x1E, 0x1E, 0x1F, 0x1F, kEsc, 0x1C, 0x1D};
        if (auto at = kSigns.find(c); at != std::string_view::npos) {
          if (kCodes[at] == 0)
            ext(out, kCtrlTwo);
          else
            push(out, kCodes[at]);
        }
      }
    } else {
      if (mods & kShift) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (auto at = kUnshifted.find(c); at != std::string_view::npos) c = kShifted[at];
      }
      push(out, static_cast<Byte>(c));
    }
    return;
  }
  if (code == ' ') {
    if ((mods & kCtrl) && !(mods & kAlt))
      ext(out, kCtrlTwo);
    else
      push(out, ' ');
    return;
  }
  // Any other character typed, but not with Ctrl or Alt; the kitty keyboard's own keys
  // (F13 and up, media keys), in the private use area, have no PC code.
  const bool private_use = code >= 0xE000 && code <= 0xF8FF;
  if (code >= 0x80 && code <= 0x10FFFF && !private_use && (mods & ~kShift) == 0)
    typed(static_cast<char32_t>(code), out);
}

void InputDecoder::not_a_sequence(Events& out) {
  // Esc and bytes that began to look like a sequence but are not one: Alt with the first,
  // and the rest taken afresh.
  std::string rest = seq_.substr(2);
  Byte second = static_cast<Byte>(seq_[1]);
  drop_sequence(out);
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
    case kEsc:
      // Esc, Esc: Alt with the key whose sequence follows (rxvt sends Alt so), else two Escs.
      esc_before(meta_, out);
      meta_ = true;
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
      esc_before(meta_, out);
      meta_ = false;
      state_ = State::string;
      return;
    case '\\':  // a string terminator with no string: the tail of one cut short
      drop_sequence(out);
      return;
    default:
      break;
  }
  if (table_prefix()) return;
  drop_sequence(out);
  alt(b, out);
}

void InputDecoder::cut_short(Byte b, Events& out) {
  // Not a sequence after all: drop what came so far and take the byte afresh.
  drop_sequence(out);
  ground(b, out);
}

template <class Decode>
void InputDecoder::complete(Byte b, Events& out, Decode decode) {
  keep(b);
  if (table_match(out)) return;
  // A sequence too long to be kept whole is too long to be a key: it is only swallowed.
  const bool whole = length_ == seq_.size();
  const bool meta = meta_;
  const std::string seq = std::move(seq_);
  start_over();
  Events got;
  const bool was_key = whole && decode(seq, meta ? kAlt : 0, got);
  if (!was_key) esc_before(meta, out);
  out.insert(out.end(), got.begin(), got.end());
}

bool InputDecoder::csi_final(std::string_view params, char final, int more, Events& out) {
  if (!params.empty() && params[0] == '<') {  // SGR mouse: Esc [ < b ; x ; y M, m on release
    auto n = numbers(params.substr(1));
    if (n && n->size() == 3 && (final == 'M' || final == 'm'))
      mouse((*n)[0], (*n)[1], (*n)[2], final == 'M', out);
    return false;
  }
  if (!params.empty() && params[0] >= '=' && params[0] <= '?') return false;  // replies, not keys
  auto parsed = numbers(params);
  if (!parsed) return false;  // intermediates, ':' and the like: no key sequence
  const std::vector<int>& n = *parsed;
  if (final == 'M') {  // urxvt mouse: Esc [ b ; x ; y M
    if (n.size() == 3) mouse(n[0] - 32, n[1], n[2], true, out);
    return false;
  }
  auto mods_at = [&](std::size_t i) { return modifiers(i < n.size() ? n[i] : 1); };

  switch (final) {
    case 'u':  // Esc [ code ; mods u (kitty, fixterms, tmux)
      if (n.size() > 2) return false;
      character_key(n[0], n.size() > 1 ? n[1] : 1, more, out);
      return true;
    case '~':
      if (n[0] == 27 && n.size() == 3) {  // xterm's modifyOtherKeys: Esc [ 27 ; mods ; code ~
        character_key(n[2], n[1], more, out);
        return true;
      }
      [[fallthrough]];
    case '^':  // rxvt: Ctrl
    case '@':  // rxvt: Ctrl and Shift
    case '$': {  // rxvt: Shift
      if (n.size() > 2) return false;
      int implied = final == '^' ? kCtrl : final == '@' ? kCtrl | kShift : final == '$' ? kShift : 0;
      const PcKey* k = tilde_key(n[0], implied);
      if (!k) return false;  // bracketed paste markers and the like
      if (auto m = mods_at(1)) pc_key(out, *k, *m | implied | more);
      return true;
    }
    default:
      break;
  }

  // Esc [ 1 ; mods final, the first parameter empty or 1.
  if (n.size() > 2 || n[0] > 1) return false;
  const PcKey* k = nullptr;
  int implied = 0;
  switch (final) {
    case 'a': k = &kUp, implied = kShift; break;  // rxvt's Shift and the arrows
    case 'b': k = &kDown, implied = kShift; break;
    case 'c': k = &kRight, implied = kShift; break;
    case 'd': k = &kLeft, implied = kShift; break;
    case 'Z':  // Shift-Tab
      if (auto m = mods_at(1)) tab_key(out, *m | kShift | more);
      return true;
    case 'E':  // the keypad's middle key, which has no code without Num Lock
    case 'G': return true;
    default:
      k = arrow_or_function(final);
      if (!k) return false;
  }
  if (auto m = mods_at(1)) pc_key(out, *k, *m | implied | more);
  return true;
}

bool InputDecoder::ss3_final(std::string_view params, char final, int more, Events& out) {
  // Esc O mods final: the modifiers of old xterms, alone or after "1;".
  auto n = numbers(params);
  if (!n) return false;
  auto m = modifiers(params.empty() ? 1 : n->back());
  if (!m) return true;
  const int mods = *m | more;
  const PcKey* k = arrow_or_function(final);
  switch (final) {
    case 'a': k = &kUp; break;  // rxvt's Ctrl and the arrows
    case 'b': k = &kDown; break;
    case 'c': k = &kRight; break;
    case 'd': k = &kLeft; break;
    default: break;
  }
  if (k) {
    pc_key(out, *k, final >= 'a' && final <= 'd' ? mods | kCtrl : mods);
    return true;
  }
  // The keypad in application mode: Enter, digits and signs as the plain keys.
  if (final == 'M') {
    push(out, key::enter);
  } else if (final >= 'p' && final <= 'y') {
    push(out, static_cast<Byte>('0' + (final - 'p')));
  } else {
    constexpr std::string_view kFinals = "jklmnoX";
    constexpr std::string_view kSigns = "*+,-./=";
    auto at = kFinals.find(final);
    if (at == std::string_view::npos) return false;
    push(out, static_cast<Byte>(kSigns[at]));
  }
  return true;
}

void InputDecoder::csi(Byte b, Events& out) {
  if (length_ == 2 && b == '[') {
    keep(b);
    if (!table_match(out)) state_ = State::linux_fn;
    return;
  }
  // rxvt ends a key with Shift in "$" (Esc [ 2 3 $), a byte that elsewhere comes before the
  // final one: after one or two digits alone it is the end.
  const bool rxvt_shift = b == '$' && length_ == seq_.size() && (length_ == 3 || length_ == 4) &&
                          std::all_of(seq_.begin() + 2, seq_.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!rxvt_shift && b >= 0x20 && b <= 0x3F) {  // parameters and intermediates, however many
    keep(b);
    return;
  }
  if (!rxvt_shift && !is_final(b)) {
    cut_short(b, out);
    return;
  }
  complete(b, out, [&](const std::string& seq, int more, Events& got) {
    if (seq.size() == 3 && b == 'M') {  // X10 mouse: three raw bytes follow
      state_ = State::x10;
      return false;
    }
    return csi_final(std::string_view(seq).substr(2, seq.size() - 3), static_cast<char>(b), more, got);
  });
}

void InputDecoder::ss3(Byte b, Events& out) {
  if ((b >= '0' && b <= '9') || b == ';') {
    keep(b);
    return;
  }
  if (!is_final(b)) {
    cut_short(b, out);
    return;
  }
  complete(b, out, [&](const std::string& seq, int more, Events& got) {
    return ss3_final(std::string_view(seq).substr(2, seq.size() - 3), static_cast<char>(b), more, got);
  });
}

void InputDecoder::linux_fn(Byte b, Events& out) {  // Esc [ [ A .. Esc [ [ E: F1-F5
  if (!is_final(b)) {
    cut_short(b, out);
    return;
  }
  complete(b, out, [&](const std::string&, int more, Events& got) {
    if (b < 'A' || b > 'E') return false;
    pc_key(got, kFunctionKeys[static_cast<std::size_t>(b - 'A')], more);
    return true;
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
        drop_sequence(out);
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
  drop_sequence(out);
}

}  // namespace terminal
