#include "floor.h"

#include <algorithm>
#include <limits>

#include "console/codepage.h"
#include "terminal/terminfo.h"

namespace bench {

namespace {

constexpr int kNone = std::numeric_limits<int>::max() / 4;  // no such move
constexpr int kRows = console::kRows, kCols = console::kCols;

int length(const std::string& cap, std::initializer_list<int> params) {
  return cap.empty() ? kNone : static_cast<int>(terminal::with_params(cap, params).size());
}

// By distance 0..n: the shorter of the counted move and the steps.
std::vector<int> relative(const std::string& counted, const std::string& step, int n) {
  std::vector<int> out(static_cast<std::size_t>(n) + 1, kNone);
  out[0] = 0;
  for (int d = 1; d <= n; ++d) {
    int best = length(counted, {d});
    if (!step.empty()) best = std::min(best, d * static_cast<int>(step.size()));
    out[static_cast<std::size_t>(d)] = best;
  }
  return out;
}

}  // namespace

terminal::GlyphBytes utf8_glyphs() {
  terminal::GlyphBytes g;
  for (int b = 0; b < 256; ++b) g[static_cast<std::size_t>(b)] = console::mik_to_utf8(std::string(1, static_cast<char>(b)));
  return g;
}

Floor::Floor(const terminal::Caps& caps, const terminal::Painter& painter, const terminal::GlyphBytes& glyphs)
    : caps_(caps), painter_(painter), glyphs_(glyphs) {
  erase_plain_ = caps.bce || painter.pen(console::kPlainAttr).bg.kind == terminal::Colour::Kind::none;
  cup_.resize(kRows * kCols);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) cup_[static_cast<std::size_t>(r * kCols + c)] = length(caps.cup, {r, c});
  if (!caps.home.empty()) cup_[0] = std::min(cup_[0], static_cast<int>(caps.home.size()));
  for (int r = 0; r < kRows; ++r) vpa_.push_back(length(caps.vpa, {r}));
  for (int c = 0; c < kCols; ++c) hpa_.push_back(length(caps.hpa, {c}));
  up_ = relative(caps.cuu, caps.cuu1, kRows);
  down_ = relative(caps.cud, caps.cud1, kRows);
  left_ = relative(caps.cub, caps.cub1, kCols);
  right_ = relative(caps.cuf, caps.cuf1, kCols);
  sgr_cache_.assign(257 * 256, -1);
}

int Floor::sgr(int from, int to) const {
  int& cached = sgr_cache_[static_cast<std::size_t>((from + 1) * 256 + to)];
  if (cached < 0) cached = static_cast<int>(painter_.pen_change(from, to).size());
  return cached;
}

int Floor::vertical(int from, int to) const {
  if (from == to) return 0;
  int d = to > from ? to - from : from - to;
  return std::min(vpa_[static_cast<std::size_t>(to)], (to > from ? down_ : up_)[static_cast<std::size_t>(d)]);
}

int Floor::horizontal(int from, int to) const {
  if (from == to) return 0;
  int d = to > from ? to - from : from - to;
  return std::min(hpa_[static_cast<std::size_t>(to)], (to > from ? right_ : left_)[static_cast<std::size_t>(d)]);
}

int Floor::absolute(int row, int col) const {
  int both = vpa_[static_cast<std::size_t>(row)] + hpa_[static_cast<std::size_t>(col)];
  return std::min(cup_[static_cast<std::size_t>(row * kCols + col)], both);
}

bool Floor::same_look(const console::Cell& a, const console::Cell& b) const {
  return glyphs_[a.ch] == glyphs_[b.ch] && painter_.pen(a.attr) == painter_.pen(b.attr);
}

bool Floor::plain_blank(const console::Cell& c) const {
  return same_look(c, console::Cell{' ', console::kPlainAttr});
}

std::optional<int> Floor::bytes(const terminal::Shown& shown, const console::Screen& want) const {
  auto changed = [&](int r, int c) {
    return !same_look(shown.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], want.at(r, c));
  };
  // Where each row could be erased from: its first changed cell in a tail of plain blanks.
  std::vector<std::pair<int, int>> erasable;  // row, column
  if (erase_plain_ && !caps_.el.empty())
    for (int r = 0; r < kRows; ++r) {
      int tail = kCols;
      while (tail > 0 && plain_blank(want.at(r, tail - 1))) --tail;
      int first = tail;
      while (first < kCols && !changed(r, first)) ++first;
      if (first < kCols) erasable.emplace_back(r, first);
    }
  // Each row erased or not; past a few such rows, only all or none.
  std::vector<unsigned> variants;
  std::size_t k = erasable.size();
  if (k <= 3)
    for (unsigned v = 0; v < 1u << k; ++v) variants.push_back(v);
  else
    variants = {0u, ~0u};
  std::optional<int> best;
  for (unsigned v : variants) {
    std::vector<Run> runs;
    std::size_t e = 0;
    for (int r = 0; r < kRows; ++r) {
      int limit = kCols;
      bool erased = false;
      while (e < k && erasable[e].first < r) ++e;
      if (e < k && erasable[e].first == r && (v >> e & 1u)) limit = erasable[e].second, erased = true;
      for (int c = 0; c < limit;) {
        if (!changed(r, c)) {
          ++c;
          continue;
        }
        Run run{r, c, c, want.at(r, c).attr, 0, false};
        while (run.to < limit && changed(r, run.to) &&
               painter_.pen(want.at(r, run.to).attr) == painter_.pen(static_cast<console::Attr>(run.attr)))
          run.glyph_bytes += static_cast<int>(glyphs_[want.at(r, run.to++).ch].size());
        // Where the last column wraps at once, the corner is written with the wrap turned off.
        if (r == kRows - 1 && run.to == kCols && caps_.am && !caps_.xenl)
          run.glyph_bytes += static_cast<int>(caps_.rmam.size() + caps_.smam.size());
        c = run.to;
        runs.push_back(run);
      }
      if (erased) runs.push_back(Run{r, limit, kCols, console::kPlainAttr, static_cast<int>(caps_.el.size()), true});
    }
    if (static_cast<int>(runs.size()) > kMaxRuns) continue;
    int got = search(shown, want, runs);
    if (!best || got < *best) best = got;
  }
  return best;
}

int Floor::search(const terminal::Shown& shown, const console::Screen& want, const std::vector<Run>& runs) const {
  const int n = static_cast<int>(runs.size());
  std::array<std::array<int, kCols>, kRows> owner;
  for (auto& row : owner) row.fill(-1);
  for (int i = 0; i < n; ++i)
    for (int c = runs[static_cast<std::size_t>(i)].from; c < runs[static_cast<std::size_t>(i)].to; ++c)
      owner[static_cast<std::size_t>(runs[static_cast<std::size_t>(i)].row)][static_cast<std::size_t>(c)] = i;

  // Writing cells [from, to) of `row` again as they show with the runs of `done` drawn, in `pen`.
  auto rewrite = [&](unsigned done, int pen, int row, int from, int to) {
    if (pen < 0) return kNone;
    int total = 0;
    for (int c = from; c < to; ++c) {
      int o = owner[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
      const console::Cell& cell = o >= 0 && (done >> o & 1u) ? want.at(row, c)
                                                              : shown.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
      if (!(painter_.pen(cell.attr) == painter_.pen(static_cast<console::Attr>(pen)))) return kNone;
      total += static_cast<int>(glyphs_[cell.ch].size());
    }
    return total;
  };
  auto along = [&](unsigned done, int pen, int row, int from, int to) {
    int best = horizontal(from, to);
    if (!caps_.cr.empty()) best = std::min(best, static_cast<int>(caps_.cr.size()) + horizontal(0, to));
    if (to > from) best = std::min(best, rewrite(done, pen, row, from, to));
    return best;
  };
  // The shortest move, with `pens` the pens the cursor may pass over cells in.
  auto move = [&](unsigned done, int row, int col, int to_row, int to_col, int pen_a, int pen_b) {
    if (row == to_row && col == to_col) return 0;
    int best = absolute(to_row, to_col);
    if (row < 0 || col < 0) return best;
    int v = vertical(row, to_row);
    for (int pen : {pen_a, pen_b}) {
      best = std::min(best, v + along(done, pen, to_row, col, to_col));
      best = std::min(best, along(done, pen, row, col, to_col) + v);
    }
    if (!caps_.cr.empty())
      best = std::min(best, static_cast<int>(caps_.cr.size()) + v + horizontal(0, to_col));
    return best;
  };
  auto end_of = [&](int i, int& row, int& col) {
    const Run& r = runs[static_cast<std::size_t>(i)];
    row = r.row;
    col = r.erase ? r.from : r.to;
    if (col >= kCols) row = col = -1;  // past the last column: where it stands depends on the terminal
  };
  auto [final_row, final_col] = std::pair{want.row, want.col};
  const unsigned full = n == 0 ? 0u : (1u << n) - 1;
  if (n == 0) return move(0, shown.row, shown.col, final_row, final_col, shown.pen, shown.pen);

  std::vector<int> dp(static_cast<std::size_t>(1u << n) * static_cast<std::size_t>(n), kNone);
  auto at = [&](unsigned mask, int last) -> int& {
    return dp[static_cast<std::size_t>(mask) * static_cast<std::size_t>(n) + static_cast<std::size_t>(last)];
  };
  auto step = [&](unsigned done, int row, int col, int pen, int j) {
    const Run& r = runs[static_cast<std::size_t>(j)];
    return move(done, row, col, r.row, r.from, pen, r.attr) + sgr(pen, r.attr) + r.glyph_bytes;
  };
  for (int j = 0; j < n; ++j) at(1u << j, j) = step(0, shown.row, shown.col, shown.pen, j);
  int best = kNone;
  for (unsigned mask = 1; mask <= full; ++mask)
    for (int last = 0; last < n; ++last) {
      if (!(mask >> last & 1u)) continue;
      int cost = at(mask, last);
      if (cost >= kNone) continue;
      int row, col;
      end_of(last, row, col);
      int pen = runs[static_cast<std::size_t>(last)].attr;
      if (mask == full) {
        best = std::min(best, cost + move(mask, row, col, final_row, final_col, pen, pen));
        continue;
      }
      for (int j = 0; j < n; ++j) {
        if (mask >> j & 1u) continue;
        int& next = at(mask | 1u << j, j);
        next = std::min(next, cost + step(mask, row, col, pen, j));
      }
    }
  return best;
}

}  // namespace bench
