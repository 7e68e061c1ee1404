/*
 * Lists the saved games a load would take and carries that list through text and back. saved_games
 * walks the directory, and each file must pass the name check, the size check and the record parse
 * before it counts. listing_text writes one tab-separated line per game, and parse_listing
 * rebuilds the entries from such text without touching a file.
 */
#include "saved_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "console/codepage.h"
#include "console/utf8.h"
#include "file_ops.h"
#include "regular_file.h"
#include "save_file.h"

namespace storage {

namespace {

constexpr std::string_view kSuffix = ".sav";

// The typed bytes whose file is `disk`, when a name the prompt takes has exactly that file.
std::optional<std::string> typed_name(const std::string& disk) {
  if (disk.size() <= kSuffix.size() || !disk.ends_with(kSuffix)) return std::nullopt;
  const std::string_view stem(disk.data(), disk.size() - kSuffix.size());
  std::string mik;
  for (std::size_t pos = 0; pos < stem.size();) {
    const auto c = console::next_utf8(stem, pos);
    const auto b = c ? console::unicode_to_mik(*c) : std::nullopt;
    // Refusing a fourth character here keeps name and suffix within seven of the nine bytes of the
    // field, so zeros always follow them.
    if (!b || mik.size() == 3) return std::nullopt;
    mik.push_back(static_cast<char>(*b));
  }
  std::array<Byte, 9> field{};
  std::copy(mik.begin(), mik.end(), field.begin());
  std::copy(kSuffix.begin(), kSuffix.end(), field.begin() + static_cast<std::ptrdiff_t>(mik.size()));
  // Different spellings can decode to the same bytes; only the one that disk_name gives back for
  // them is accepted.
  if (disk_name(field, NameRule::saved_game) != disk) return std::nullopt;
  return mik;
}

// A number of the listing, any a time_t holds (a file's time may lie before 1970); 0 for what
// is none.
long long field(const std::string& line, std::size_t& at) {
  // Without a further tab the field runs to the end of the line and `at` stays there, so later
  // fields read as 0. Text such as "12x" also gives 0, since the number must fill the field.
  const auto tab = std::min(line.find('\t', at), line.size());
  long long v = 0;
  const auto [end, ec] = std::from_chars(line.data() + at, line.data() + tab, v);
  if (ec != std::errc() || end != line.data() + tab) v = 0;
  at = tab == line.size() ? tab : tab + 1;
  return v;
}

}  // namespace

std::vector<SavedGame> saved_games(const sumgrid::FilePlace& files, std::size_t most) {
  std::vector<SavedGame> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(files.dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = typed_name(it->path().filename().string());
    if (!name) continue;
    // The extra byte makes an overlong file fail the size test instead of passing as a cut-off
    // record.
    const auto head = read_file_head(it->path(), kSaveSize + 1);
    if (head.error != 0 || head.bytes.size() != kSaveSize) continue;
    const auto gs = parse_save_image(head.bytes);
    if (!gs) continue;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0) continue;
    out.push_back({*name, gs->level, gs->vertical, gs->horizontal, st.st_mtime});
  }
  // Sorting comes before the cut, so which games are dropped depends on their names and not on
  // directory order.
  std::sort(out.begin(), out.end(), [](const SavedGame& a, const SavedGame& b) { return a.name < b.name; });
  if (out.size() > most) out.resize(most);
  return out;
}

std::string listing_text(const std::vector<SavedGame>& games) {
  std::string text;
  for (const auto& g : games)
    text += g.name + "\t" + std::to_string(g.level) + "\t" + std::to_string(g.rows) + "\t" + std::to_string(g.cols) +
            "\t" + std::to_string(static_cast<long long>(g.saved)) + "\n";
  return text;
}

std::vector<SavedGame> parse_listing(const std::string& text) {
  std::vector<SavedGame> out;
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const auto tab = line.find('\t');
    if (tab == 0 || tab == std::string::npos || tab > 3) continue;
    SavedGame g;
    g.name = line.substr(0, tab);
    std::size_t at = tab + 1;
    // Each call moves `at` on, so these reads must keep the order listing_text writes. Clamping
    // precedes the narrowing: 300 becomes 255 and -1 becomes 0.
    g.level = static_cast<int>(std::clamp(field(line, at), 0LL, 255LL));
    g.rows = static_cast<int>(std::clamp(field(line, at), 0LL, 255LL));
    g.cols = static_cast<int>(std::clamp(field(line, at), 0LL, 255LL));
    g.saved = static_cast<std::time_t>(field(line, at));
    out.push_back(g);
  }
  return out;
}

}  // namespace storage
