// Arbitrary terminal input, read in arbitrary pieces with pauses between them, as the front end
// reads it: whatever is pending is settled once the Esc delay passes with nothing more, a key
// typed after that comes out alone, and nothing comes out but the game's key codes and mouse
// events at real cells.
// Input: a setup byte (bit 0: a single-byte charset; bits 1-4: the keys of the xterm, Linux
// console, cons25 and vt52 descriptions; bits 5-7: the length of one more sequence for the
// table, its bytes next, after an Esc), then pieces: a byte whose low five bits are the
// piece's length (0: all the rest) and whose high three bits the pause before it in tens of
// milliseconds, then that many bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "console/keys.h"
#include "terminal/input.h"

namespace {

namespace key = console::key;
using console::Byte;
using terminal::Events;
using terminal::InputDecoder;

// The front end's Esc delay unless ESCDELAY says otherwise; only which pauses reach it counts.
constexpr int kEscDelayMs = 25;

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

struct Description {
  const char* sequence;
  terminal::Keys keys;
};

// Key capabilities as terminfo has them for a few terminals whose sequences clash with the
// built-in rules (cons25's F1 looks like an X10 mouse report, vt52's like a DCS).
const Description kXterm[] = {
    {"\x1bOA", {key::extended, key::up}},   {"\x1bOB", {key::extended, key::down}},
    {"\x1bOC", {key::extended, key::right}}, {"\x1bOD", {key::extended, key::left}},
    {"\x1bOP", {key::extended, key::f1}},   {"\x1bOQ", {key::extended, key::f2}},
    {"\x1bOR", {key::extended, key::f3}},   {"\x1bOS", {key::extended, key::f4}},
    {"\x1bOM", {key::enter}},
};
const Description kLinux[] = {
    {"\x1b[A", {key::extended, key::up}},    {"\x1b[B", {key::extended, key::down}},
    {"\x1b[C", {key::extended, key::right}}, {"\x1b[D", {key::extended, key::left}},
    {"\x1b[[A", {key::extended, key::f1}},   {"\x1b[[B", {key::extended, key::f2}},
    {"\x1b[[C", {key::extended, key::f3}},   {"\x1b[[D", {key::extended, key::f4}},
};
const Description kCons25[] = {
    {"\x1b[A", {key::extended, key::up}},  {"\x1b[B", {key::extended, key::down}},
    {"\x1b[M", {key::extended, key::f1}},  {"\x1b[N", {key::extended, key::f2}},
    {"\x1b[O", {key::extended, key::f3}},  {"\x1b[P", {key::extended, key::f4}},
};
const Description kVt52[] = {
    {"\x1b" "A", {key::extended, key::up}},   {"\x1b" "B", {key::extended, key::down}},
    {"\x1b" "C", {key::extended, key::right}}, {"\x1b" "D", {key::extended, key::left}},
    {"\x1bP", {key::extended, key::f1}},      {"\x1bQ", {key::extended, key::f2}},
    {"\x1bR", {key::extended, key::f3}},
};

// KOI8-R's letters А, Ч, з and ч: enough to reach both the letters and the bytes without one.
std::array<char32_t, 128> koi8_some() {
  std::array<char32_t, 128> upper{};
  upper[0xE1 - 0x80] = U'А';
  upper[0xFE - 0x80] = U'Ч';
  upper[0xDA - 0x80] = U'з';
  upper[0xDE - 0x80] = U'ч';
  return upper;
}

// What one call put out: key bytes the game reads (an extended key whole, as 0 and a scan
// code the PC keyboard has) and mouse events in cells counted from 0.
void check_events(const Events& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (const auto* m = std::get_if<console::Mouse>(&out[i])) {
      require(m->kind == console::Mouse::Kind::click || m->kind == console::Mouse::Kind::wheel_up ||
                  m->kind == console::Mouse::Kind::wheel_down,
              "a mouse event of no kind");
      require(m->row >= 0 && m->col >= 0, "a mouse event before the first cell");
      continue;
    }
    Byte b = std::get<Byte>(out[i]);
    if (b == key::extended) {
      require(i + 1 < out.size() && std::holds_alternative<Byte>(out[i + 1]) &&
                  terminal::is_scan_code(std::get<Byte>(out[i + 1])),
              "an extended key without its scan code");
      ++i;
      continue;
    }
    // Every other byte is a key the PC gives as it stands (controls included); only a 0 must
    // start an extended key.
  }
}

// The Esc delay passed with nothing more. As the front end does, the decoder hears of it only
// while something is pending; after it nothing may be, and a key typed next comes out by itself,
// whatever came before.
void delay_passes(InputDecoder& d) {
  if (d.pending()) {
    Events out;
    d.delay_passed(out);
    check_events(out);
  }
  require(!d.pending(), "still pending after the Esc delay");
  for (Byte marker : {Byte{'z'}, key::enter}) {
    InputDecoder copy = d;
    Events out;
    copy.feed(marker, out);
    require(out.size() == 1 && out[0] == console::Input{marker}, "a key after the Esc delay did not come out alone");
    require(!copy.pending(), "a key after the Esc delay left something pending");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  std::span<const std::uint8_t> in(data, size);
  const std::uint8_t setup = in[0];
  in = in.subspan(1);

  InputDecoder d;
  if (setup & 0x01) d.set_single_byte_charset(koi8_some());
  auto describe = [&](std::span<const Description> keys) {
    for (const auto& k : keys) d.add_sequence(k.sequence, k.keys);
  };
  if (setup & 0x02) describe(kXterm);
  if (setup & 0x04) describe(kLinux);
  if (setup & 0x08) describe(kCons25);
  if (setup & 0x10) describe(kVt52);
  if (std::size_t extra = std::min<std::size_t>(setup >> 5, in.size())) {
    std::string seq(1, '\x1b');
    seq.append(reinterpret_cast<const char*>(in.data()), extra);
    d.add_sequence(seq, {key::extended, key::f2});
    in = in.subspan(extra);
  }

  Events out;
  while (!in.empty()) {
    const std::uint8_t head = in[0];
    in = in.subspan(1);
    std::size_t length = head & 0x1F;
    if (length == 0 || length > in.size()) length = in.size();
    const int pause_ms = (head >> 5) * 10;
    if (pause_ms >= kEscDelayMs) delay_passes(d);
    out.clear();
    d.feed(std::string_view(reinterpret_cast<const char*>(in.data()), length), out);
    check_events(out);
    in = in.subspan(length);
  }
  delay_passes(d);  // the input ends
  return 0;
}
