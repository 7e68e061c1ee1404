#include "painter.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "terminfo.h"
#include "wrap.h"

namespace terminal {

namespace {

constexpr console::Attr kPlain = console::kPlainAttr;
constexpr int kBold = 1, kBlink = 2, kReverse = 4, kUnderline = 8;
// terminfo's attribute bits, as ncv gives them
constexpr int kNcvUnderline = 2, kNcvReverse = 4, kNcvBlink = 8, kNcvBold = 32;
// Up to this many single-step moves are weighed against the moves that take a count.
constexpr int kMaxSteps = 4;
// Up to this many cells are weighed for writing again instead of moving over them.
constexpr int kMaxRewrite = 12;

int flags_of(const Pen& p) {
  return (p.bold ? kBold : 0) | (p.blink ? kBlink : 0) | (p.reverse ? kReverse : 0) |
         (p.underline ? kUnderline : 0);
}

// Splits `s` around its one "ESC [ params m"; false when it has none, or more than one.
bool split_sgr(const std::string& s, std::string& before, std::string& params, std::string& after) {
  std::size_t at = s.find("\x1b[");
  if (at == std::string::npos) return false;
  std::size_t end = at + 2;
  while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == ';' || s[end] == ':')) ++end;
  if (end >= s.size() || s[end] != 'm') return false;
  before = s.substr(0, at);
  params = s.substr(at + 2, end - at - 2);
  after = s.substr(end + 1);
  return before.find("\x1b[") == std::string::npos && after.find("\x1b[") == std::string::npos;
}

// The parameters of a capability that is nothing but one "ESC [ params m".
std::optional<std::string> sole_sgr_params(const std::string& s) {
  std::string before, params, after;
  if (!split_sgr(s, before, params, after) || !before.empty() || !after.empty()) return std::nullopt;
  return params;
}

void keep_shorter(std::optional<std::string>& best, std::string candidate) {
  if (!best || candidate.size() < best->size()) best = std::move(candidate);
}

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Cells of the game's screen as (row, column).
using Cells = std::vector<std::pair<int, int>>;

}  // namespace

bool PackedStrings::set(std::size_t i, std::string_view s) {
  if (s.size() > 0xFF || bytes_.size() > 0xFFFFFF) return false;
  at_[i] = static_cast<std::uint32_t>(bytes_.size() << 8 | s.size());
  bytes_.append(s);
  return true;
}

// The sequence of a move capability for `a` (and `b`), worked out once: tiparm is slow, and
// every paint weighs many moves.
std::string Painter::move_seq(Move m, int a, int b) const {
  const std::string* caps[] = {&caps_.cup, &caps_.hpa, &caps_.vpa, &caps_.cuf, &caps_.cub, &caps_.cuu, &caps_.cud};
  const std::string& cap = *caps[static_cast<std::size_t>(m)];
  if (cap.empty()) return {};
  bool cup = m == Move::cup;
  if (a < 0 || b < 0) return cup ? with_params(cap, {a, b}) : with_params(cap, {a});
  if (cup && static_cast<std::size_t>(a) >= cup_cache_.size()) cup_cache_.resize(static_cast<std::size_t>(a) + 1);
  PackedStrings& cache = cup ? cup_cache_[static_cast<std::size_t>(a)] : move_cache_[static_cast<std::size_t>(m)];
  auto key = static_cast<std::size_t>(cup ? b : a);
  if (cache.known(key)) return std::string(cache[key]);
  std::string seq = cup ? with_params(cap, {a, b}) : with_params(cap, {a});
  cache.grow_to(key + 1);
  cache.set(key, seq);
  return seq;
}

namespace {

// The shortest move from `from` to `to` along a row or a column: to the place itself
// (`absolute`, for `to`), by a count (`counted`, for the distance) or step by step; nothing
// when the terminal has none.
std::optional<std::string> along(const Painter& p, int from, int to, Painter::Move absolute, Painter::Move counted,
                                 const std::string& step) {
  if (from == to) return std::string();
  std::optional<std::string> best;
  int n = to > from ? to - from : from - to;
  if (std::string seq = p.move_seq(absolute, to); !seq.empty()) keep_shorter(best, std::move(seq));
  if (std::string seq = p.move_seq(counted, n); !seq.empty()) keep_shorter(best, std::move(seq));
  if (!step.empty() && n <= kMaxSteps) keep_shorter(best, times(step, n));
  return best;
}

}  // namespace

Painter::Painter(const Caps& caps, ColourDepth depth, const GlyphBytes& glyphs)
    : caps_(caps), depth_(depth) {
  for (std::size_t b = 0; b < 256; ++b)
    if (!glyphs_.set(b, glyphs[b])) glyphs_.set(b, "?");
  make_pens();
  make_ids();
  make_attribute_seqs();
  make_addable();
  make_colour_seqs();
  // Blanks left by an erase take the current background where the terminal has bce; without
  // it they have the terminal's default colours, which only the monochrome plain look shares.
  erase_plain_ = caps.bce || pens_[kPlain].bg.kind == Colour::Kind::none;
}

void Painter::make_pens() {
  // sgr sets any mix of the four; without it, each needs a capability of its own.
  bool sgr = !caps_.sgr.empty();
  bool can_bold = sgr || !caps_.bold.empty(), can_blink = sgr || !caps_.blink.empty();
  bool can_reverse = sgr || !caps_.rev.empty(), can_underline = sgr || !caps_.smul.empty();
  for (int a = 0; a < 256; ++a) {
    Pen p = pen_for(static_cast<console::Attr>(a), depth_);
    bool coloured = p.fg.kind != Colour::Kind::none;
    p.bold = p.bold && can_bold && !(coloured && (caps_.ncv & kNcvBold));
    p.blink = p.blink && can_blink && !(coloured && (caps_.ncv & kNcvBlink));
    p.reverse = p.reverse && can_reverse && !(coloured && (caps_.ncv & kNcvReverse));
    p.underline = p.underline && can_underline && !(coloured && (caps_.ncv & kNcvUnderline));
    pens_[static_cast<std::size_t>(a)] = p;
  }
}

void Painter::make_ids() {
  // Each pen and each glyph as a number, so that the search for the first of the same is quick.
  std::array<std::uint64_t, 256> pen_key{}, glyph_key{};
  for (std::size_t a = 0; a < 256; ++a) {
    const Pen& p = pens_[a];
    auto colour = [](const Colour& c) { return static_cast<std::uint64_t>(c.kind) << 24 | c.value; };
    pen_key[a] = colour(p.fg) << 30 | colour(p.bg) << 4 | static_cast<std::uint64_t>(flags_of(p));
    for (char ch : glyphs_[a]) glyph_key[a] = glyph_key[a] << 8 | static_cast<unsigned char>(ch);
    glyph_key[a] = glyph_key[a] << 8 | glyphs_[a].size();
  }
  for (std::size_t a = 0; a < 256; ++a) {
    std::size_t same = 0;
    while (pen_key[same] != pen_key[a]) ++same;
    pen_id_[a] = static_cast<console::Attr>(same);
    same = 0;
    while (glyph_key[same] != glyph_key[a] || glyphs_[same] != glyphs_[a]) ++same;
    glyph_id_[a] = static_cast<console::Byte>(same);
  }
}

void Painter::make_attribute_seqs() {
  // The video attributes, as sequences and, where each is one SGR, as parameters.
  combined_ = true;
  if (caps_.sgr.empty()) {
    std::string base_params;
    combined_ = split_sgr(caps_.sgr0, sgr_before_, base_params, sgr_after_);
    if (base_params.empty()) base_params.push_back('0');  // "ESC [ m" is "ESC [ 0 m"
    for (std::size_t f = 0; f < 16; ++f) {
      attr_seq_[f] = caps_.sgr0;
      attr_params_[f] = base_params;
      for (auto [bit, cap] : {std::pair{kBold, &caps_.bold}, std::pair{kBlink, &caps_.blink},
                              std::pair{kReverse, &caps_.rev}, std::pair{kUnderline, &caps_.smul}}) {
        if (!(static_cast<int>(f) & bit) || cap->empty()) continue;
        attr_seq_[f] += *cap;
        if (auto params = sole_sgr_params(*cap)) attr_params_[f] += ";" + *params;
        else combined_ = false;
      }
    }
    return;
  }
  for (int f = 0; f < 16; ++f) {
    auto fi = static_cast<std::size_t>(f);
    bool b = f & kBold, k = f & kBlink, r = f & kReverse, u = f & kUnderline;
    // standout, underline, reverse, blink, dim, bold, invisible, protected, alternate set
    attr_seq_[fi] = with_params(caps_.sgr, {0, u, r, k, 0, b, 0, 0, 0});
    std::string before, params, after;
    if (!split_sgr(attr_seq_[fi], before, params, after)) {
      combined_ = false;
      continue;
    }
    if (f == 0) sgr_before_ = before, sgr_after_ = after;
    if (before != sgr_before_ || after != sgr_after_) combined_ = false;
    attr_params_[fi] = params.empty() ? "0" : params;
  }
}

void Painter::make_addable() {
  // The attributes the terminal turns on alone, each with a capability of its own.
  for (auto [bit, cap] : {std::pair{kBold, &caps_.bold}, std::pair{kBlink, &caps_.blink},
                          std::pair{kReverse, &caps_.rev}, std::pair{kUnderline, &caps_.smul}}) {
    if (cap->empty()) continue;
    auto b = static_cast<std::size_t>(bit);
    auto params = sole_sgr_params(*cap);
    // Taken together with the colours, an attribute that is more than one SGR is not added alone.
    if (combined_ && (!params || params->empty() || params == "0")) continue;
    if (!combined_ && params && (params->empty() || params == "0")) continue;
    on_seq_[b] = *cap;
    on_params_[b] = params.value_or("");
    addable_ |= bit;
  }
}

void Painter::make_colour_seqs() {
  // Each distinct pen's colours; as parameters only when every one of them is a lone SGR.
  PackedStrings fg_params(256), bg_params(256);
  for (std::size_t a = 0; a < 256; ++a) {
    if (pen_id_[a] != a) continue;
    for (bool fore : {true, false}) {
      const Colour& c = fore ? pens_[a].fg : pens_[a].bg;
      if (c.kind == Colour::Kind::none) continue;
      std::string seq = colour_seq(c, fore);
      auto params = sole_sgr_params(seq);
      if (!params) combined_ = false;
      (fore ? fg_ : bg_).set(a, seq);
      (fore ? fg_params : bg_params).set(a, params.value_or(""));
    }
  }
  if (combined_) {
    fg_ = std::move(fg_params);
    bg_ = std::move(bg_params);
  }
}

std::string Painter::colour_seq(const Colour& c, bool foreground) const {
  const std::string& cap = foreground ? caps_.setaf : caps_.setab;
  auto value = static_cast<int>(c.value);
  // A direct-colour entry still takes the values 0-7 as its palette's first colours (a theme's
  // black among them); the nearest value past them is as black to the eye.
  if (c.kind == Colour::Kind::rgb && value < 8) value = 8;
  return with_params(cap, {value});
}

std::string Painter::pen_change(int from, int to) const {
  auto t = static_cast<std::size_t>(to);
  if (from >= 0 && pen_id_[static_cast<std::size_t>(from)] == pen_id_[t]) return {};
  const Pen& p = pens_[t];
  const Pen* q = from >= 0 ? &pens_[static_cast<std::size_t>(from)] : nullptr;
  auto f = static_cast<std::size_t>(flags_of(p));
  // A change of the video attributes goes through sgr, which resets the colours too.
  bool whole = !q || flags_of(*q) != flags_of(p);
  // Attributes that are only added go on alone where each has a capability of its own, which
  // keeps the colours and the others as they are.
  int added = q ? flags_of(p) & ~flags_of(*q) : 0;
  if (whole && q && (flags_of(*q) & ~flags_of(p)) == 0 && (added & ~addable_) == 0) whole = false;
  else added = 0;
  std::size_t id = pen_id_[t];
  bool fg = p.fg.kind != Colour::Kind::none && (whole || q->fg != p.fg);
  bool bg = p.bg.kind != Colour::Kind::none && (whole || q->bg != p.bg);
  if (combined_) {
    std::string params = whole ? attr_params_[f] : std::string();
    for (int bit = 1; bit < 16; bit <<= 1) {
      if (!(added & bit)) continue;
      if (!params.empty()) params += ';';
      params += on_params_[static_cast<std::size_t>(bit)];
    }
    for (auto [on, part] : {std::pair{fg, fg_[id]}, std::pair{bg, bg_[id]}}) {
      if (!on) continue;
      if (!params.empty()) params += ';';
      params += part;
    }
    std::string seq = "\x1b[" + params + "m";
    return q ? seq : sgr_before_ + seq + sgr_after_;
  }
  std::string seq = whole ? attr_seq_[f] : std::string();
  for (int bit = 1; bit < 16; bit <<= 1)
    if (added & bit) seq += on_seq_[static_cast<std::size_t>(bit)];
  if (fg) seq += fg_[id];
  if (bg) seq += bg_[id];
  return seq;
}

// One way of drawing the changes, into `out`, keeping `s` up to date as it goes.
struct Painter::Pass {
  const Painter& p;
  Shown& s;
  const console::Screen& want;
  Layout lay;
  int lines, cols;
  bool all = false;  // every cell of the game's screen is to be drawn
  std::string out;

  const Caps& caps() const { return p.caps_; }
  bool same_look(const console::Cell& a, const console::Cell& b) const {
    return p.glyph_id_[a.ch] == p.glyph_id_[b.ch] && p.pen_id_[a.attr] == p.pen_id_[b.attr];
  }
  bool changed(int gr, int gc) const {
    return all || !same_look(s.cells[static_cast<std::size_t>(gr)][static_cast<std::size_t>(gc)], want.at(gr, gc));
  }
  void set_pen(int attr) {
    out += p.pen_change(s.pen, attr);
    s.pen = attr;
  }

  std::optional<std::string> vertical(int from, int to) const;
  // `pen`: the one the cells passed over may be written again in.
  std::optional<std::string> horizontal(int row, int from, int to, bool from_margin_allowed, int pen) const;
  std::optional<std::string> rewrite(int row, int from, int to, int pen) const;
  std::string route(int row, int col, int pen) const;
  void move(int row, int col) {
    if (s.row == row && s.col == col) return;
    out += route(row, col, s.pen);
    s.row = row;
    s.col = col;
  }
  // Writes `glyph` at the cursor, at terminal column `col`.
  void write_at(int row, int col, std::string_view glyph);
  void put(int gr, int gc);
  bool erase_rest(int gr, int gc);
  void blanks(int row, int from, int to);

  // The steps of a paint: the too-small notice, a fresh start, the cells that changed, and
  // the cheapest of the orders that draw them.
  void notice();
  void afresh();
  Cells changed_cells();
  std::vector<Cells> by_pen(const Cells& cells) const;
  std::string cheapest(const Cells& cells);

  // The changed cells in the given order; a cell an erase has drawn meanwhile is passed over.
  void draw(const Cells& order) {
    for (auto [r, c] : order)
      if (changed(r, c) && !erase_rest(r, c)) put(r, c);
  }
  void finish() {
    auto [y, x] = lay.cursor(want.row, want.col);
    move(y, x);
  }
};

std::optional<std::string> Painter::Pass::vertical(int from, int to) const {
  bool down = to > from;
  return along(p, from, to, Move::vpa, down ? Move::cud : Move::cuu, down ? caps().cud1 : caps().cuu1);
}

std::optional<std::string> Painter::Pass::rewrite(int row, int from, int to, int pen) const {
  // The cells in between written again as they show, in `pen`.
  if (all || pen < 0 || to - from > kMaxRewrite) return std::nullopt;
  int gr = row - lay.top;
  if (gr < 0 || gr >= lay.rows || from < lay.left || to > lay.left + console::kCols) return std::nullopt;
  std::string bytes;
  for (int c = from; c < to; ++c) {
    const console::Cell& cell = s.cells[static_cast<std::size_t>(gr)][static_cast<std::size_t>(c - lay.left)];
    if (p.pen_id_[cell.attr] != p.pen_id_[static_cast<std::size_t>(pen)]) return std::nullopt;
    bytes += p.glyphs_[cell.ch];
  }
  return bytes;
}

std::optional<std::string> Painter::Pass::horizontal(int row, int from, int to, bool from_margin_allowed,
                                                    int pen) const {
  bool right = to > from;
  auto best = along(p, from, to, Move::hpa, right ? Move::cuf : Move::cub, right ? caps().cuf1 : caps().cub1);
  if (right)
    if (auto again = rewrite(row, from, to, pen)) keep_shorter(best, *again);
  if (to < from && from_margin_allowed && !caps().cr.empty())
    if (auto rest = horizontal(row, 0, to, false, pen)) keep_shorter(best, caps().cr + *rest);
  return best;
}

std::string Painter::Pass::route(int row, int col, int pen) const {
  std::optional<std::string> best;
  keep_shorter(best, p.move_seq(Move::cup, row, col));
  if (row == 0 && col == 0 && !caps().home.empty()) keep_shorter(best, caps().home);
  if (s.row < 0 || s.col < 0) return *best;
  // Up or down first (the column stays), then along the row.
  auto v = vertical(s.row, row);
  if (!v) return *best;
  if (auto h = horizontal(row, s.col, col, true, pen)) keep_shorter(best, *v + *h);
  return *best;
}

void Painter::Pass::write_at(int row, int col, std::string_view glyph) {
  bool corner = row == lines - 1 && col == cols - 1;
  // Where the last column wraps at once, the bottom-right cell would scroll the screen.
  bool guard = corner && caps().am && !caps().xenl;
  if (guard) {
    if (caps().rmam.empty() || caps().smam.empty()) return;  // left as it is: a blank the game never fills
    out += caps().rmam;
  }
  out += glyph;
  if (guard) out += caps().smam;
  // At the last column, where the cursor stands now depends on the terminal.
  s.col = col + 1 < cols ? col + 1 : -1;
  if (s.col < 0) s.row = -1;
}

void Painter::Pass::put(int gr, int gc) {
  const console::Cell& w = want.at(gr, gc);
  int row = lay.top + gr, col = lay.left + gc;
  if (s.row != row || s.col != col) {
    std::string way = route(row, col, s.pen);
    // A new pen may go first, where the cells on the way can then be written again in it.
    if (s.pen >= 0 && p.pen_id_[w.attr] != p.pen_id_[static_cast<std::size_t>(s.pen)]) {
      std::string other = route(row, col, w.attr);
      if (other.size() < way.size()) {
        set_pen(w.attr);
        way = std::move(other);
      }
    }
    out += way;
    s.row = row;
    s.col = col;
  }
  set_pen(w.attr);
  write_at(row, col, p.glyphs_[w.ch]);
  s.cells[static_cast<std::size_t>(gr)][static_cast<std::size_t>(gc)] = w;
}

bool Painter::Pass::erase_rest(int gr, int gc) {
  // A row that ends in plain blanks from here on is erased to its end, where that is shorter.
  if (!p.erase_plain_ || caps().el.empty()) return false;
  auto plain_blank = [&](const console::Cell& c) {
    return p.glyph_id_[c.ch] == p.glyph_id_[' '] && p.pen_id_[c.attr] == p.pen_id_[kPlain];
  };
  int count = 0, last = gc;
  for (int c = gc; c < console::kCols; ++c) {
    if (!plain_blank(want.at(gr, c))) return false;
    if (changed(gr, c)) ++count, last = c;
  }
  bool together = last - gc + 1 == count;
  if (count < 2 || (together && count <= static_cast<int>(caps().el.size()))) return false;
  move(lay.top + gr, lay.left + gc);
  set_pen(want.at(gr, gc).attr);
  out += caps().el;
  for (int c = gc; c < console::kCols; ++c)
    s.cells[static_cast<std::size_t>(gr)][static_cast<std::size_t>(c)] = want.at(gr, c);
  return true;
}

void Painter::Pass::blanks(int row, int from, int to) {
  if (from >= to) return;
  move(row, from);
  for (int c = from; c < to; ++c) write_at(row, c, " ");
}

namespace {

// `cells` (in screen order) from the cell at `first` on, then the ones before it.
Cells from(const Cells& cells, std::pair<int, int> first) {
  auto split = std::find_if(cells.begin(), cells.end(), [&](const auto& rc) { return rc >= first; });
  Cells out(split, cells.end());
  out.insert(out.end(), cells.begin(), split);
  return out;
}

}  // namespace

std::string Painter::paint(Shown& s, const console::Screen& want, int lines, int cols) const {
  if (lines != s.lines || cols != s.cols) {
    s.lines = lines;
    s.cols = cols;
    s.valid = false;
    s.notice = false;
  }
  Pass head{*this, s, want, layout_for(lines, cols), lines, cols, false, {}};
  if (!head.lay.fits) {
    if (!s.notice) head.notice();
    return head.out;
  }
  s.notice = false;
  if (!s.valid) head.afresh();
  return head.cheapest(head.changed_cells());
}

void Painter::Pass::notice() {
  set_pen(kPlain);
  out += caps().clear;
  s.row = s.col = 0;
  int row = 0;
  for (const std::string& line : wrap(size_notice(lines, cols), cols)) {
    if (row >= lines) break;
    move(row, 0);
    for (char ch : line) write_at(row, s.col, std::string(1, ch));
    ++row;
  }
  s.notice = true;
  s.valid = false;
}

void Painter::Pass::afresh() {
  set_pen(kPlain);
  if (!caps().clear.empty()) {
    out += caps().clear;
    s.row = s.col = 0;
  }
  if (p.erase_plain_ && !caps().clear.empty()) {
    for (auto& line : s.cells) line.fill(console::Cell{' ', kPlain});
  } else {
    // The blanks around the game's screen written one by one; its own cells all drawn.
    all = true;
    for (int row = 0; row < lines; ++row) {
      if (row < lay.top || row >= lay.top + lay.rows) {
        blanks(row, 0, cols);
      } else {
        blanks(row, 0, lay.left);
        blanks(row, lay.left + console::kCols, cols);
      }
    }
  }
  s.valid = true;
}

Cells Painter::Pass::changed_cells() {
  Cells cells;
  for (int r = 0; r < lay.rows; ++r) {
    auto row = static_cast<std::size_t>(r);
    // Most rows are as they were, byte for byte.
    if (!all && std::memcmp(s.cells[row].data(), want.cells[row].data(), sizeof s.cells[row]) == 0) continue;
    for (int c = 0; c < console::kCols; ++c) {
      if (changed(r, c)) cells.emplace_back(r, c);
      // A cell that looks the same is kept as the game has it, so that the row can match next time.
      else s.cells[row][static_cast<std::size_t>(c)] = want.cells[row][static_cast<std::size_t>(c)];
    }
  }
  return cells;
}

std::vector<Cells> Painter::Pass::by_pen(const Cells& cells) const {
  // One group per pen: the pen the terminal holds first, then in the order they come.
  std::vector<int> pen_order;
  for (auto [r, c] : cells) {
    int id = p.pen_id_[want.at(r, c).attr];
    if (std::find(pen_order.begin(), pen_order.end(), id) == pen_order.end()) pen_order.push_back(id);
  }
  if (s.pen >= 0) {
    auto held = std::find(pen_order.begin(), pen_order.end(), p.pen_id_[static_cast<std::size_t>(s.pen)]);
    if (held != pen_order.end()) std::rotate(pen_order.begin(), held, held + 1);
  }
  std::vector<Cells> groups(pen_order.size());
  for (auto [r, c] : cells) {
    auto at = std::find(pen_order.begin(), pen_order.end(), p.pen_id_[want.at(r, c).attr]);
    groups[static_cast<std::size_t>(at - pen_order.begin())].emplace_back(r, c);
  }
  return groups;
}

std::string Painter::Pass::cheapest(const Cells& cells) {
  // From the top, from the cursor (what is near it first), from the start of its row, and from
  // the row after the one the cursor ends on (that row last); in screen order and by pen. The
  // shortest goes.
  const std::vector<Cells> groups = by_pen(cells);
  auto [final_row, final_col] = lay.cursor(want.row, want.col);
  std::pair<int, int> firsts[] = {{0, 0}, {s.row - lay.top, s.col - lay.left}, {s.row - lay.top, 0},
                                  {final_row - lay.top + 1, 0}};
  Shown tried[2] = {s, s};
  int best = -1;
  std::string best_out;
  // Orders often coincide (nothing changed but the cursor, or one pen only): each is drawn once.
  std::vector<Cells> orders;
  for (std::size_t i = 0; i < std::size(firsts); ++i) {
    auto first = firsts[i];
    bool inside = first.first >= 0 && first.first < lay.rows && first.second >= 0 && first.second < console::kCols;
    if (i > 0 && !inside) continue;
    for (bool pens : {false, true}) {
      Cells order;
      if (pens)
        for (const Cells& one : groups) std::ranges::copy(from(one, first), std::back_inserter(order));
      else
        order = from(cells, first);
      if (std::ranges::find(orders, order) != orders.end()) continue;
      int mine = best == 0 ? 1 : 0;
      tried[mine] = s;
      Pass pass{p, tried[mine], want, lay, lines, cols, all, out};
      pass.draw(order);
      pass.finish();
      orders.push_back(std::move(order));
      if (best < 0 || pass.out.size() < best_out.size()) {
        best = mine;
        best_out = std::move(pass.out);
      }
    }
  }
  s = tried[best];
  return best_out;
}

}  // namespace terminal
