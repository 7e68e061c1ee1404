#include "floor.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "console/codepage.h"
#include "terminal/terminfo.h"

namespace bench {

namespace {

constexpr int kNone = std::numeric_limits<int>::max() / 8;  // no such move
constexpr int kRows = console::kRows, kCols = console::kCols;
constexpr int kWrapped = kCols;  // past the last column: the next glyph goes onto the next row
// Rewriting cells in a pen other than the two at hand costs at least this much more in pen
// changes: two SGRs are never shorter than the one that says both, less its "m" and "ESC [".
constexpr int kThirdPen = 2;
constexpr int kTabEvery = 8;

int length(const std::string& cap, std::initializer_list<int> params) {
  return cap.empty() ? kNone : static_cast<int>(terminal::with_params(cap, params).size());
}

// The entry's own moves along a row or a column, from `from` to `to`: to the place, by a count
// ahead or back, or one step.
int entry_move(const std::string& absolute, const std::string& ahead, const std::string& ahead1,
               const std::string& back, const std::string& back1, int from, int to) {
  int n = std::abs(to - from);
  const std::string& step = to > from ? ahead1 : back1;
  int e = std::min(length(absolute, {to}), length(to > from ? ahead : back, {n}));
  return n == 1 && !step.empty() ? std::min(e, static_cast<int>(step.size())) : e;
}

int digits(int n) {
  int d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

// "ESC [ n F" for a final byte F, with n left out where it is 1.
int csi(int n) { return n == 1 ? 3 : 3 + digits(n); }

void lower(int& slot, int v) { slot = std::min(slot, v); }

template <std::size_t N>
void close_over(std::array<std::array<int, N>, N>& d) {
  for (std::size_t k = 0; k < N; ++k)
    for (std::size_t i = 0; i < N; ++i)
      for (std::size_t j = 0; j < N; ++j) lower(d[i][j], d[i][k] + d[k][j]);
}

auto at(auto& table, int i, int j) -> decltype(table[0][0])& {
  return table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
}

// The parameters that set a colour, and how long they are.
int colour_params(const terminal::Colour& c, bool fg) {
  using Kind = terminal::Colour::Kind;
  if (c.kind == Kind::none) return 2;  // 39, 49
  if (c.kind == Kind::rgb)
    return 5 + digits(static_cast<int>(c.value >> 16 & 0xFF)) + 1 + digits(static_cast<int>(c.value >> 8 & 0xFF)) + 1 +
           digits(static_cast<int>(c.value & 0xFF));  // 38;2;r;g;b
  int v = static_cast<int>(c.value);
  if (v < 8) return 2;           // 3n, 4n
  if (v < 16) return fg ? 2 : 3;  // 9n, 10n
  return 5 + digits(v);           // 38;5;n
}

}  // namespace

terminal::GlyphBytes utf8_glyphs() {
  terminal::GlyphBytes g;
  for (int b = 0; b < 256; ++b) g[static_cast<std::size_t>(b)] = console::mik_to_utf8(std::string(1, static_cast<char>(b)));
  return g;
}

Floor::Floor(const terminal::Caps& caps, const terminal::Painter& painter, const terminal::GlyphBytes& glyphs,
             bool entry_only)
    : caps_(caps), painter_(painter), glyphs_(glyphs), entry_only_(entry_only) {
  erase_plain_ = caps.bce || painter.pen(console::kPlainAttr).bg.kind == terminal::Colour::Kind::none;
  ecma_ = !entry_only && caps.cup.rfind("\x1b[%i%p1%d;%p2%dH", 0) == 0;
  third_pen_ = entry_only ? kNone : kThirdPen;
  el_ = caps.el.empty() ? kNone : static_cast<int>(caps.el.size());
  ed_ = ecma_ ? 3 : kNone;
  clear_ = caps.clear.empty() ? kNone : static_cast<int>(caps.clear.size());
  if (ecma_) lower(el_, 3), lower(clear_, 4);  // ESC [ K, ESC [ 2 J
  const int cr = ecma_ ? 1 : caps.cr.empty() ? kNone : static_cast<int>(caps.cr.size());

  // Along a row.
  for (int c = 0; c < kCols; ++c)
    for (int t = 0; t < kCols; ++t) {
      int& e = at(across_, c, t);
      e = c == t ? 0 : kNone;
      if (c == t) continue;
      int n = std::abs(t - c);
      lower(e, entry_move(caps.hpa, caps.cuf, caps.cuf1, caps.cub, caps.cub1, c, t));
      if (t == 0) lower(e, cr);
      if (!ecma_) continue;
      lower(e, csi(t + 1));  // CHA, HPA
      lower(e, csi(n));      // CUF, HPR, CUB
      if (t == c - 1) lower(e, 1);  // BS
      // HT and CHT to the stops ahead (the last column after the last stop), CBT back.
      for (int p = c, k = 1; p < kCols - 1; ++k) {
        p = std::min((p / kTabEvery + 1) * kTabEvery, kCols - 1);
        if (p == t) lower(e, std::min(k, csi(k)));
      }
      for (int p = c, k = 1; p > 0; ++k) {
        p = (p - 1) / kTabEvery * kTabEvery;
        if (p == t) lower(e, csi(k));
      }
    }
  close_over(across_);

  // Along a column (down from the bottom row there is nothing: LF and IND would scroll).
  for (int r = 0; r < kRows; ++r)
    for (int t = 0; t < kRows; ++t) {
      int& e = at(down_, r, t);
      e = r == t ? 0 : kNone;
      if (r == t) continue;
      int n = std::abs(t - r);
      lower(e, entry_move(caps.vpa, caps.cud, caps.cud1, caps.cuu, caps.cuu1, r, t));
      if (!ecma_) continue;
      lower(e, csi(t + 1));  // VPA
      lower(e, csi(n));      // CUD, VPR, CUU
      if (n == 1) lower(e, t > r ? 1 : 2);  // LF; RI
    }
  close_over(down_);

  // Onto column 0 of a row, from any column of another: through CNL, CPL or NEL at least once
  // (a CR alone is a move along the row).
  if (ecma_) {
    for (int r = 0; r < kRows; ++r)
      for (int t = 0; t < kRows; ++t) {
        int& e = at(to_start_, r, t);
        e = kNone;
        for (int a = 0; a < kRows; ++a)
          for (int b = 0; b < kRows; ++b) {
            if (a == b) continue;
            int step = b == a + 1 ? 2 : csi(std::abs(b - a));  // NEL; CNL, CPL
            lower(e, at(down_, r, a) + step + at(down_, b, t));
          }
      }
  } else {
    for (auto& row : to_start_) row.fill(kNone);
  }

  // To a cell from anywhere: an absolute move, then the shortest way on.
  std::array<std::array<int, kCols>, kRows> absolute{};
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      int& e = at(absolute, r, c);
      e = length(caps.cup, {r, c});
      if (r == 0 && c == 0 && !caps.home.empty()) lower(e, static_cast<int>(caps.home.size()));
      if (!ecma_) continue;
      // ESC [ H, ESC [ r H, ESC [ ; c H, ESC [ r ; c H
      int rows = r == 0 ? 0 : digits(r + 1), cols = c == 0 ? 0 : digits(c + 1);
      lower(e, 3 + rows + (cols ? 1 + cols : 0));
    }
  std::array<int, kRows> row_set{};  // to a row, the column not known
  std::array<int, kCols> col_set{};  // to a column, the row not known
  for (int r = 0; r < kRows; ++r) {
    row_set[static_cast<std::size_t>(r)] = kNone;
    for (int t = 0; t < kRows; ++t)
      lower(row_set[static_cast<std::size_t>(r)],
            std::min(length(caps.vpa, {t}), ecma_ ? csi(t + 1) : kNone) + at(down_, t, r));
  }
  for (int c = 0; c < kCols; ++c) {
    col_set[static_cast<std::size_t>(c)] = cr + at(across_, 0, c);
    for (int t = 0; t < kCols; ++t)
      lower(col_set[static_cast<std::size_t>(c)],
            std::min(length(caps.hpa, {t}), ecma_ ? csi(t + 1) : kNone) + at(across_, t, c));
  }
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      int& e = at(anywhere_, r, c);
      e = row_set[static_cast<std::size_t>(r)] + col_set[static_cast<std::size_t>(c)];
      for (int a = 0; a < kRows; ++a)
        for (int b = 0; b < kCols; ++b) {
          int cup = at(absolute, a, b);
          if (cup >= e) continue;
          lower(e, cup + std::min(at(down_, a, r) + at(across_, b, c), at(to_start_, a, r) + at(across_, 0, c)));
        }
      // A row set first, then onto its start and along.
      for (int a = 0; a < kRows; ++a)
        lower(e, row_set[static_cast<std::size_t>(a)] + at(to_start_, a, r) + at(across_, 0, c));
    }
  sgr_cache_.assign(257 * 256, -1);
  for (int a = 0; a < 256; ++a) {
    int same = 0;
    while (!(painter.pen(static_cast<console::Attr>(same)) == painter.pen(static_cast<console::Attr>(a)))) ++same;
    pen_id_[static_cast<std::size_t>(a)] = same;
    same = 0;
    while (glyphs_[static_cast<std::size_t>(same)] != glyphs_[static_cast<std::size_t>(a)]) ++same;
    glyph_id_[static_cast<std::size_t>(a)] = same;
    glyph_len_[static_cast<std::size_t>(a)] = static_cast<int>(glyphs_[static_cast<std::size_t>(a)].size());
  }
}

int Floor::move(int row, int col, int to_row, int to_col) const {
  if (row == to_row && col == to_col) return 0;
  int best = at(anywhere_, to_row, to_col);
  if (row < 0 || col < 0) return best;
  lower(best, at(down_, row, to_row) + at(across_, col, to_col));
  lower(best, at(to_start_, row, to_row) + at(across_, 0, to_col));
  return best;
}

int Floor::sgr(int from, int to) const {
  int& cached = sgr_cache_[static_cast<std::size_t>((from + 1) * 256 + to)];
  if (cached >= 0) return cached;
  const terminal::Pen& q = painter_.pen(static_cast<console::Attr>(to));
  // The painter's own change is one way; any shorter one is a set of SGR parameters.
  int best = static_cast<int>(painter_.pen_change(from, to).size());
  if (from >= 0 && painter_.pen(static_cast<console::Attr>(from)) == q) best = 0;
  if (best > 0 && !entry_only_) {
    // From a reset (an empty first parameter), everything the look has on.
    int len = 0, count = 0;
    auto add = [&](int n) { len += n, ++count; };
    if (q.bold) add(1);
    if (q.blink) add(1);
    if (q.reverse) add(1);
    if (q.underline) add(1);
    if (q.fg.kind != terminal::Colour::Kind::none) add(colour_params(q.fg, true));
    if (q.bg.kind != terminal::Colour::Kind::none) add(colour_params(q.bg, false));
    lower(best, 3 + len + count);  // ESC [ m; ESC [ ; a ; b m
    if (from >= 0) {
      // Or only what differs: on (1, 5, 7, 4) or off (22, 25, 27, 24), and the colours.
      const terminal::Pen& p = painter_.pen(static_cast<console::Attr>(from));
      len = count = 0;
      for (auto [was, is] : {std::pair{p.bold, q.bold}, std::pair{p.blink, q.blink}, std::pair{p.reverse, q.reverse},
                             std::pair{p.underline, q.underline}})
        if (was != is) add(is ? 1 : 2);
      if (p.fg != q.fg) add(colour_params(q.fg, true));
      if (p.bg != q.bg) add(colour_params(q.bg, false));
      if (count) lower(best, 3 + len + count - 1);
    }
  }
  cached = best;
  return best;
}

bool Floor::same_look(const console::Cell& a, const console::Cell& b) const {
  return glyph_id_[a.ch] == glyph_id_[b.ch] && pen_id_[a.attr] == pen_id_[b.attr];
}

bool Floor::plain_blank(const console::Cell& c) const {
  return same_look(c, console::Cell{' ', console::kPlainAttr});
}

// A bound from what every painting of the change must send: each changed cell's glyph that an
// erase cannot give, an erase or the blanks for the others, a pen change into each pen that
// is not held, and a byte of move to reach each stretch of changes that no write ends next to.
// `all_changed`: every cell counts as changed (the terminal's cells are not known).
int Floor::bound(const terminal::Shown& shown, const console::Screen& want, bool all_changed) const {
  auto changed = [&](int r, int c) {
    return all_changed ||
           !same_look(shown.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], want.at(r, c));
  };
  int glyphs = 0, blanks = 0, arrivals = 0;
  std::vector<int> pens;
  bool erase = erase_plain_ && el_ < kNone;
  for (int r = 0; r < kRows; ++r) {
    int row_blanks = 0;
    for (int c = 0; c < kCols; ++c) {
      if (!changed(r, c)) continue;
      bool free_arrival = c > 0 ? changed(r, c - 1) : r > 0 && caps_.am && changed(r - 1, kCols - 1);
      if (!free_arrival) ++arrivals;
      const console::Cell& w = want.at(r, c);
      if (erase && plain_blank(w)) {
        ++row_blanks;
        continue;
      }
      glyphs += static_cast<int>(glyphs_[w.ch].size());
      int id = pen_id_[w.attr];
      if (std::find(pens.begin(), pens.end(), id) == pens.end()) pens.push_back(id);
    }
    blanks += erase ? std::min(row_blanks, el_) : row_blanks;
  }
  if (erase) blanks = std::min(blanks, std::min(ed_, clear_));
  int pen_bytes = 0;
  for (int p : pens) {
    if (shown.pen >= 0 && pen_id_[static_cast<std::size_t>(shown.pen)] == p) continue;
    int cheapest = sgr(-1, p);
    for (int a = 0; a < 256; ++a) cheapest = std::min(cheapest, sgr(a, p));
    pen_bytes += cheapest;
  }
  return glyphs + blanks + pen_bytes + std::max(0, arrivals - 1);
}

// The exact search: every order of drawing the runs, the cheapest way between them.
struct Floor::Search {
  const Floor& f;
  const terminal::Shown& shown;
  const console::Screen& want;
  std::vector<Run> runs;
  int n = 0;
  std::array<std::array<int, kCols>, kRows> owner{};
  int longest_move = 0;  // no longer stretch of writing again beats a move along the row
  std::unordered_map<std::uint64_t, std::array<int, kCols + 1>> rows_;
  std::array<std::vector<std::pair<int, int>>, kRows> erases;  // by row: (run, from)

  // Cell c of row r as it shows with the runs of `done` drawn.
  const console::Cell& cell(unsigned done, int r, int c) const {
    int o = at(owner, r, c);
    if (o >= 0 && (done >> o & 1u)) return want.at(r, c);
    for (auto [i, from] : erases[static_cast<std::size_t>(r)])
      if ((done >> i & 1u) && c >= from) return want.at(r, c);
    return shown.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  }
  unsigned row_part(unsigned done, int r) const {
    unsigned part = 0;
    for (int i = 0; i < n; ++i)
      if (runs[static_cast<std::size_t>(i)].row == r) part |= done & 1u << i;
    return part;
  }
  bool writes_in(int pen, const console::Cell& c) const {
    return pen >= 0 && f.pen_id_[c.attr] == f.pen_id_[static_cast<std::size_t>(pen)];
  }

  // From column `from` of row `r` to each column (kWrapped: over its end), moving and writing
  // cells again, in pen `a` (the one held), `b` (the next) or another.
  const std::array<int, kCols + 1>& along(unsigned done, int r, int from, int a, int b) {
    std::uint64_t key = static_cast<std::uint64_t>(row_part(done, r)) << 34 | static_cast<std::uint64_t>(r) << 27 |
                        static_cast<std::uint64_t>(from) << 20 | static_cast<std::uint64_t>(a + 1) << 10 |
                        static_cast<std::uint64_t>(b + 1);
    auto found = rows_.find(key);
    if (found != rows_.end()) return found->second;
    constexpr int kNodes = (kCols + 1) * 3;
    std::array<int, kNodes> dist;
    std::array<bool, kNodes> fixed{};
    dist.fill(kNone);
    auto node = [](int c, int mode) { return static_cast<std::size_t>(c * 3 + mode); };
    dist[node(from, 0)] = dist[node(from, 1)] = 0;
    bool wraps = f.caps_.am && r + 1 < kRows;
    for (;;) {
      std::size_t u = kNodes;
      for (std::size_t i = 0; i < kNodes; ++i)
        if (!fixed[i] && dist[i] < kNone && (u == kNodes || dist[i] < dist[u])) u = i;
      if (u == kNodes) break;
      fixed[u] = true;
      int c = static_cast<int>(u / 3), mode = static_cast<int>(u % 3), d = dist[u];
      auto relax = [&](std::size_t v, int cost) { lower(dist[v], d + cost); };
      int col = std::min(c, kCols - 1);  // moves from past the end go from the last column
      for (int t = 0; t < kCols; ++t) relax(node(t, mode), at(f.across_, col, t));
      for (int m = 0; m < 3; ++m)
        if (m != mode) relax(node(c, m), m == 2 ? f.third_pen_ : mode == 0 && m == 1 ? 0 : mode == 2 ? 0 : kNone);
      if (c < kCols) {
        const console::Cell& shows = cell(done, r, c);
        int pen = mode == 0 ? a : b;
        if (mode == 2 || writes_in(pen, shows)) {
          int next = c + 1 < kCols ? c + 1 : wraps ? kWrapped : kCols - 1;
          relax(node(next, mode), f.glyph_len_[shows.ch]);
        }
      }
    }
    std::array<int, kCols + 1> out;
    for (int c = 0; c <= kCols; ++c)
      out[static_cast<std::size_t>(c)] =
          std::min({dist[node(c, 0)], dist[node(c, 1)], dist[node(c, 2)]});
    return rows_.emplace(key, out).first->second;
  }

  // Writing cells [from, to) of row r again, as one stretch.
  int stretch(unsigned done, int r, int from, int to, int a, int b) const {
    int bytes = 0;
    bool in_a = true, in_b = true;
    for (int c = from; c < to; ++c) {
      const console::Cell& shows = cell(done, r, c);
      in_a = in_a && writes_in(a, shows);
      in_b = in_b && writes_in(b, shows);
      bytes += f.glyph_len_[shows.ch];
    }
    return bytes + (in_a || in_b ? 0 : f.third_pen_);
  }

  // The cheapest way from (row, col) (col kWrapped: past the row's end) to (to_row, to_col),
  // in pen a, to be drawn in b.
  int route(unsigned done, int row, int col, int to_row, int to_col, int a, int b) {
    if (row == to_row && col == to_col) return 0;
    if (row < 0 || col < 0) {
      int best = f.move(-1, -1, to_row, to_col);
      for (int c = std::max(0, to_col - longest_move); c < to_col; ++c)
        lower(best, f.move(-1, -1, to_row, c) + stretch(done, to_row, c, to_col, a, b));
      return best;
    }
    bool wrapped = col == kWrapped;
    if (wrapped && row + 1 == to_row && to_col == 0) return 0;  // the next glyph goes there
    int from = std::min(col, kCols - 1);
    int best = f.move(row, from, to_row, to_col);
    const auto& mine = along(done, row, from, a, b);
    if (row == to_row) return std::min(best, mine[static_cast<std::size_t>(to_col)]);
    const int first = std::max(0, to_col - longest_move);
    std::array<int, kCols> last_stretch{};
    for (int s = first; s < to_col; ++s) last_stretch[static_cast<std::size_t>(s)] = stretch(done, to_row, s, to_col, a, b);
    auto onto = [&](int r, int c) {
      int cost = f.move(r, c, to_row, to_col);
      for (int s = first; s < to_col; ++s) lower(cost, f.move(r, c, to_row, s) + last_stretch[static_cast<std::size_t>(s)]);
      return cost;
    };
    lower(best, onto(row, from));
    for (int c = 0; c < kCols; ++c)
      if (mine[static_cast<std::size_t>(c)] < best) lower(best, mine[static_cast<std::size_t>(c)] + onto(row, c));
    // Over the end of the row, then on from the start of the next.
    int over = wrapped ? 0 : mine[kWrapped];
    if (over < best && row + 1 < kRows) {
      if (row + 1 == to_row) lower(best, over + along(done, to_row, 0, a, b)[static_cast<std::size_t>(to_col)]);
      else lower(best, over + onto(row + 1, 0));
    }
    return best;
  }

  int run() {
    for (auto& r : owner) r.fill(-1);
    for (int i = 0; i < n; ++i) {
      const Run& r = runs[static_cast<std::size_t>(i)];
      if (!r.erase)
        for (int c = r.from; c < r.to; ++c) at(owner, r.row, c) = i;
      else
        erases[static_cast<std::size_t>(r.row)].emplace_back(i, r.from);
    }
    for (const auto& row : f.across_)
      for (int v : row) longest_move = std::max(longest_move, v);
    // Where each run leaves the cursor and the pen.
    auto end_of = [&](int i, int& row, int& col) {
      const Run& r = runs[static_cast<std::size_t>(i)];
      row = r.row;
      col = r.erase ? r.from : r.to;
      if (col >= kCols) {
        if (!f.caps_.am || r.row + 1 >= kRows) col = kCols - 1;
        else if (!f.caps_.xenl) row = r.row + 1, col = 0;
        else col = kWrapped;
      }
    };
    // Done when every run is drawn or lies where an erase has gone.
    auto complete = [&](unsigned mask) {
      for (int i = 0; i < n; ++i) {
        const Run& r = runs[static_cast<std::size_t>(i)];
        if (r.erase || (mask >> i & 1u)) continue;
        bool erased = false;
        for (int j = 0; j < n && !erased; ++j) {
          const Run& e = runs[static_cast<std::size_t>(j)];
          erased = e.erase && (mask >> j & 1u) && e.row == r.row && r.from >= e.from;
        }
        if (!erased) return false;
      }
      return true;
    };
    const int final_row = want.row, final_col = want.col;
    if (n == 0) return route(0, shown.row, shown.col, final_row, final_col, shown.pen, shown.pen);
    // The pens a state may hold: that of a run, or the one held at the start.
    std::vector<int> pens{shown.pen};
    for (const Run& r : runs)
      if (std::find(pens.begin(), pens.end(), r.attr) == pens.end()) pens.push_back(r.attr);
    const auto p = pens.size();
    auto pen_index = [&](int attr) {
      return static_cast<std::size_t>(std::find(pens.begin(), pens.end(), attr) - pens.begin());
    };
    std::vector<int> dp((static_cast<std::size_t>(1) << n) * static_cast<std::size_t>(n) * p, kNone);
    auto state = [&](unsigned mask, int last, std::size_t pen) -> int& {
      return dp[(static_cast<std::size_t>(mask) * static_cast<std::size_t>(n) + static_cast<std::size_t>(last)) * p + pen];
    };
    // An erase needs a pen whose erase leaves the plain look; it keeps whatever pen that is.
    auto erases_plain = [&](int pen) {
      if (!f.caps_.bce) return true;
      if (pen < 0) return false;
      const terminal::Pen& q = f.painter_.pen(static_cast<console::Attr>(pen));
      return !q.reverse && q.bg == f.painter_.pen(console::kPlainAttr).bg;
    };
    auto step = [&](unsigned done, int row, int col, int pen, int j, int& pen_after) {
      const Run& r = runs[static_cast<std::size_t>(j)];
      int to = r.attr;
      if (r.erase && erases_plain(pen)) to = pen;
      pen_after = to;
      int change = to == pen ? 0 : f.sgr(pen, to);
      return route(done, row, col, r.row, r.from, pen, to) + change + r.glyph_bytes;
    };
    for (int j = 0; j < n; ++j) {
      int after = 0;
      int cost = step(0, shown.row, shown.col, shown.pen, j, after);
      lower(state(1u << j, j, pen_index(after)), cost);
    }
    int best = kNone;
    const unsigned full = (1u << n) - 1;
    for (unsigned mask = 1; mask <= full; ++mask)
      for (int last = 0; last < n; ++last) {
        if (!(mask >> last & 1u)) continue;
        for (std::size_t pi = 0; pi < p; ++pi) {
          int cost = state(mask, last, pi);
          if (cost >= kNone || cost >= best) continue;
          int row = 0, col = 0;
          end_of(last, row, col);
          int pen = pens[pi];
          if (complete(mask)) {
            lower(best, cost + route(mask, row, col, final_row, final_col, pen, pen));
            continue;
          }
          for (int j = 0; j < n; ++j) {
            if (mask >> j & 1u) continue;
            int after = 0;
            int next = cost + step(mask, row, col, pen, j, after);
            lower(state(mask | 1u << j, j, pen_index(after)), next);
          }
        }
      }
    return best;
  }
};

Floor::Least Floor::searched(const terminal::Shown& shown, const console::Screen& want) const {
  auto changed = [&](int r, int c) {
    return !same_look(shown.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], want.at(r, c));
  };
  Search search{*this, shown, want, {}, 0, {}, 0, {}, {}};
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols;) {
      if (!changed(r, c)) {
        ++c;
        continue;
      }
      Run run{r, c, c, want.at(r, c).attr, 0, false};
      while (run.to < kCols && changed(r, run.to) &&
             painter_.pen(want.at(r, run.to).attr) == painter_.pen(static_cast<console::Attr>(run.attr)))
        run.glyph_bytes += static_cast<int>(glyphs_[want.at(r, run.to++).ch].size());
      // Where the last column wraps at once, the corner is written with the wrap turned off.
      if (r == kRows - 1 && run.to == kCols && caps_.am && !caps_.xenl)
        run.glyph_bytes += static_cast<int>(caps_.rmam.size() + caps_.smam.size());
      c = run.to;
      search.runs.push_back(run);
    }
    // The row erased from the start of its tail of plain blanks, or from its first change there.
    if (erase_plain_ && el_ < kNone) {
      int tail = kCols;
      while (tail > 0 && plain_blank(want.at(r, tail - 1))) --tail;
      int first = tail;
      while (first < kCols && !changed(r, first)) ++first;
      if (first < kCols) {
        search.runs.push_back(Run{r, first, kCols, console::kPlainAttr, el_, true});
        if (tail < first) search.runs.push_back(Run{r, tail, kCols, console::kPlainAttr, el_, true});
      }
    }
  }
  search.n = static_cast<int>(search.runs.size());
  if (search.n > kMaxRuns) return {bound(shown, want, false), false};
  return {search.run(), true};
}

Floor::Least Floor::least(const terminal::Shown& shown, const console::Screen& want) const {
  if (!shown.valid) return {bound(shown, want, true), false};
  Least best = searched(shown, want);
  // An erase to the end of the screen from row r on: against erasing each row below that needs
  // it (at most `per_row` bytes each, with the move there and the pens), it also wipes what
  // the rows below show right and must then be written again. Where that costs no less, it
  // cannot beat the paintings searched; elsewhere each place it may start gets a bound.
  const int erase = std::min(ed_, clear_);
  if (entry_only_ || !erase_plain_ || erase >= kNone) return best;
  int per_row = el_;
  {
    int far = 0, pen = 0;
    for (const auto& row : anywhere_)
      for (int v : row) far = std::max(far, v);
    for (int a = 0; a < 256; ++a) pen = std::max(pen, sgr(-1, a));
    per_row += far + 2 * pen;
  }
  int kept = 0, needed = 0;  // over the rows below the one at hand
  for (int r = kRows - 1; r >= 0; --r) {
    if (kept < needed && (ed_ < kNone || r == 0)) {
      for (int c = 0; c < kCols; ++c) {
        if (c > 0 && same_look(shown.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], want.at(r, c)))
          continue;
        if (ed_ >= kNone && c > 0) break;  // only a clear: the whole screen
        terminal::Shown left = shown;
        for (int i = r * kCols + c; i < kRows * kCols; ++i)
          left.cells[static_cast<std::size_t>(i / kCols)][static_cast<std::size_t>(i % kCols)] =
              console::Cell{' ', console::kPlainAttr};
        if (erase + bound(left, want, false) >= best.bytes) continue;
        Least with = searched(left, want);
        if (erase + with.bytes < best.bytes) best = {erase + with.bytes, false};
      }
    }
    bool blank_change = false;
    for (int c = 0; c < kCols; ++c) {
      const console::Cell& w = want.at(r, c);
      bool same = same_look(shown.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], w);
      if (same && !plain_blank(w)) kept += static_cast<int>(glyphs_[w.ch].size());
      if (!same && plain_blank(w)) blank_change = true;
    }
    if (blank_change) needed += per_row;
  }
  return best;
}

}  // namespace bench
