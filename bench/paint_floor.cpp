// The bytes of each answer of a recorded run beside the fewest that draw the same change, with
// the cursor left where the game leaves it and with the cursor on the focus (the selected cell,
// or else the menu bar's line). bench.py writes the run; this reads it:
//
//   paint_floor RUN [--term NAME] [--palette pc|terminal] [--repeat N KIND]
//
// RUN is a series of records, each a line "KIND LENGTH" and then LENGTH bytes of output;
// KIND "-" is output that is only fed through, any other kind is measured and gets a line
//   KIND sent painter floor painter_on_focus floor_on_focus exact exact_on_focus
// (exact 1: the fewest bytes; 0: a bound below them, where the search cannot reach; a first
// screen always gets a bound). --palette is the run's own. --repeat paints the run with the cursor where the
// game leaves it, each answer of KIND N times over from the same state, and prints only how
// many such answers there were: two counts of instructions (N = 1 and N = 11, say) differ by
// what 10 paints of those answers take.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "terminal/floor.h"
#include "terminal/palette.h"
#include "terminal/terminal_model.h"
#include "terminal/terminfo.h"

namespace {

struct Record {
  std::string kind, bytes;
};

bool read_run(const char* path, std::vector<Record>& out) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) return false;
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t nl = data.find('\n', at);
    if (nl == std::string::npos) return false;
    std::string head = data.substr(at, nl - at);
    std::size_t space = head.find(' ');
    if (space == std::string::npos) return false;
    std::size_t len = std::strtoul(head.c_str() + space + 1, nullptr, 10);
    if (nl + 1 + len > data.size()) return false;
    out.push_back({head.substr(0, space), data.substr(nl + 1, len)});
    at = nl + 1 + len;
  }
  return true;
}

bool same_seen(const model::Cell& a, const model::Cell& b) {
  return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.blink == b.blink && a.reverse == b.reverse &&
         a.underline == b.underline;
}

// What the model shows, as the game's cells: each look back to the first attribute and byte
// drawn so. Blanks an erase left (default foreground) count as plain ones.
class Reader {
 public:
  Reader(const terminal::Painter& painter, const terminal::GlyphBytes& glyphs, bool bce) {
    for (int a = 0; a < 256; ++a) {
      model::Terminal m(1, 2, bce);
      m.feed(painter.pen_change(-1, a) + "X");
      looks_.push_back(m.at(0, 0));
    }
    for (int b = 255; b >= 0; --b) {
      model::Terminal m(1, 2, bce);
      m.feed(glyphs[static_cast<std::size_t>(b)]);
      bytes_[m.at(0, 0).ch] = static_cast<console::Byte>(b);
    }
    plain_bg_ = looks_[console::kPlainAttr].bg;
  }

  // The attribute whose look the terminal's pen has; -1 when none has it.
  int attr_of(const model::Cell& pen) const {
    for (int a = 0; a < 256; ++a)
      if (same_seen(looks_[static_cast<std::size_t>(a)], pen)) return a;
    return -1;
  }

  console::Screen screen(const model::Terminal& t, int& unknown) const {
    console::Screen s;
    for (int r = 0; r < console::kRows; ++r)
      for (int c = 0; c < console::kCols; ++c) {
        const model::Cell& m = t.at(r, c);
        console::Cell cell{' ', console::kPlainAttr};
        auto b = bytes_.find(m.ch);
        if (b != bytes_.end()) cell.ch = b->second;
        else ++unknown;
        int attr = -1;
        for (int a = 0; a < 256 && attr < 0; ++a)
          if (same_seen(looks_[static_cast<std::size_t>(a)], m)) attr = a;
        if (attr < 0 && !(m.ch == U' ' && m.fg.kind == model::Colour::Kind::standard && m.bg == plain_bg_)) ++unknown;
        if (attr >= 0) cell.attr = static_cast<console::Attr>(attr);
        s.at(r, c) = cell;
      }
    s.row = t.row();
    s.col = t.col();
    return s;
  }

 private:
  std::vector<model::Cell> looks_;
  std::map<char32_t, console::Byte> bytes_;
  model::Colour plain_bg_;
};

// The focus a screen reader follows: the first blinking cell (the selected one), else the
// first cell in the menu bar's colours; else where the game left the cursor.
void on_focus(console::Screen& s) {
  for (int pass = 0; pass < 2; ++pass)
    for (int r = 0; r < console::kRows; ++r)
      for (int c = 0; c < console::kCols; ++c) {
        console::Attr a = s.at(r, c).attr;
        if (pass == 0 ? (a & 0x80) != 0 : (a & 0x70) == 0x70) {
          s.row = r;
          s.col = c;
          return;
        }
      }
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  const char* term = "xterm-256color";
  int repeat = 0;
  std::string repeated;
  std::optional<terminal::Palette> palette;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--term") == 0 && i + 1 < argc) term = argv[++i];
    else if (std::strcmp(argv[i], "--palette") == 0 && i + 1 < argc) {
      const char* name = argv[++i];
      if (std::strcmp(name, "pc") == 0) palette = terminal::Palette::pc;
      else if (std::strcmp(name, "terminal") == 0) palette = terminal::Palette::terminal;
      else palette = terminal::Palette::automatic;
    }
    else if (std::strcmp(argv[i], "--repeat") == 0 && i + 2 < argc) repeat = std::atoi(argv[++i]), repeated = argv[++i];
    else path = argv[i];
  }
  std::vector<Record> run;
  if (!path || !read_run(path, run)) {
    std::fprintf(stderr, "usage: paint_floor RUN [--term NAME] [--repeat N KIND]; RUN unreadable or damaged\n");
    return 2;
  }
  auto caps = terminal::caps_of(term);
  if (!caps) {
    std::fprintf(stderr, "paint_floor: no terminfo entry for %s\n", term);
    return 2;
  }
  const terminal::GlyphBytes glyphs = bench::utf8_glyphs();
  if (!palette || *palette == terminal::Palette::automatic) palette = terminal::default_palette(caps->colours, caps->rgb);
  terminal::Painter painter(*caps, terminal::depth_for(caps->colours, caps->rgb, *palette), glyphs);
  bench::Floor floor(*caps, painter, glyphs);
  Reader reader(painter, glyphs, caps->bce);

  model::Terminal t(console::kRows, console::kCols, caps->bce);
  std::vector<console::Screen> wants;
  std::vector<int> pens;  // the terminal's pen after each record, as an attribute
  int unknown = 0;
  for (const Record& r : run) {
    t.feed(r.bytes);
    int here = 0;
    wants.push_back(reader.screen(t, here));
    pens.push_back(reader.attr_of(t.pen()));
    if (r.kind != "-") unknown += here;
  }
  if (unknown) std::fprintf(stderr, "paint_floor: %d cells of looks this terminal's pens do not give\n", unknown);

  if (repeat > 0) {
    terminal::Shown shown;
    int count = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      if (run[i].kind == repeated) {
        ++count;
        for (int k = 0; k < repeat; ++k) {
          terminal::Shown again = shown;
          painter.paint(again, wants[i], console::kRows, console::kCols);
        }
      }
      painter.paint(shown, wants[i], console::kRows, console::kCols);
    }
    std::printf("%d\n", count);
    return 0;
  }
  terminal::Shown at_game, at_focus;
  for (std::size_t i = 0; i < run.size(); ++i) {
    console::Screen focus = wants[i];
    on_focus(focus);
    terminal::Shown before_game = at_game, before_focus = at_focus;
    std::string game_bytes = painter.paint(at_game, wants[i], console::kRows, console::kCols);
    std::string focus_bytes = painter.paint(at_focus, focus, console::kRows, console::kCols);
    if (run[i].kind == "-") continue;
    // From the pen the game left, which need not be the one this painter would have.
    if (i > 0 && before_game.valid) before_game.pen = pens[i - 1];
    const bench::Floor::Least least = floor.least(before_game, wants[i]);
    const bench::Floor::Least least_focus = floor.least(before_focus, focus);
    std::printf("%s %zu %zu %d %zu %d %d %d\n", run[i].kind.c_str(), run[i].bytes.size(), game_bytes.size(),
                least.bytes, focus_bytes.size(), least_focus.bytes, least.exact, least_focus.exact);
  }
  return 0;
}
