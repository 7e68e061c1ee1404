/*
 * Builds a static site from a data folder's score tables, and turns recordings into data for a
 * browser player. The page writer lists the table folders, writes the shared style and script and
 * the index, then builds one page per folder. For a table row it looks for a mark with the same
 * result, replays that mark's recording into frames and embeds them in a replay page of its own.
 * Labels and names are escaped for HTML, glyphs for JSON and link parts for URLs, each at the
 * place where they are put in. Files that cannot be written are counted and reported at the end,
 * while the rest of the site is still made.
 */
#include "html.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <cstdio>
#include <tuple>
#include <vector>

#include "console/codepage.h"
#include "record/difficulty.h"
#include "receive.h"
#include "replay/replayer.h"
#include "storage/regular_file.h"
#include "storage/score_entry.h"

namespace host {

namespace {

// Works byte by byte, so UTF-8 passes through unchanged. Both kinds of quote are replaced, which
// lets the result stand in an attribute as well as in text.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A JSON string of UTF-8 text, everything past ASCII as \u escapes.
std::string json_string(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    // The lead byte gives the length and the following bytes add six bits each: E2 82 AC becomes
    // 2<<12 | 2<<6 | 2C, which is 20AC. The index tests keep the reads inside the view.
    // Continuation bytes are masked, not checked, so the caller has to pass well-formed UTF-8.
    const auto b = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = b;
    std::size_t len = 1;
    if (b >= 0xF0 && i + 3 < utf8.size()) {
      cp = (b & 0x07u) << 18 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 12 |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu) << 6 | (static_cast<unsigned char>(utf8[i + 3]) & 0x3Fu);
      len = 4;
    } else if (b >= 0xE0 && i + 2 < utf8.size()) {
      cp = (b & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      len = 3;
    } else if (b >= 0xC0 && i + 1 < utf8.size()) {
      cp = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      len = 2;
    }
    i += len;
    char esc[16];
    auto unit = [&](std::uint32_t u) {
      std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(u));
      out += esc;
    };
    // "<" is written as an escape because the result lands inside a script element, where a
    // literal closing tag in a string would end the script.
    if (cp >= 0x20 && cp < 0x7F && cp != '"' && cp != '\\' && cp != '<')
      out += static_cast<char>(cp);
    else if (cp > 0xFFFF) {
      // Beyond FFFF a JSON escape needs a surrogate pair: for 1F7E9 the offset is F7E9, whose
      // upper bits 3D give D83D and whose lower ten bits 3E9 give DFE9.
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out + "\"";
}

// Written beside its name, then renamed onto it: a reader never sees half a page. The name it is
// written under is a new file, never what someone planted there: the folder may be a web
// server's that others write too.
bool write_whole(const std::filesystem::path& path, std::string_view text) {
  // The temporary file lies in the target's own folder, since a rename replaces a file in one step
  // only within one file system. The process number keeps two writers running at once on different
  // names.
  const std::string stem = "." + path.filename().string() + "." + std::to_string(::getpid()) + ".";
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path.parent_path() / (stem + std::to_string(attempt) + ".tmp");
    // O_EXCL makes the open fail with EEXIST when the name is taken, by a link as well, and the
    // loop then tries the next number. Another error, such as a folder that cannot be written,
    // would not go away with a new name and ends the attempt at once.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  const auto* bytes = reinterpret_cast<const game::Byte*>(text.data());
  bool ok = storage::write_fully(fd, std::span(bytes, text.size()));
  // close stands first in the expression so that it runs even after a failed write; its own result
  // counts because some file systems report a write error only there.
  ok = ::close(fd) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, path, ec);
  ok = ok && !ec;
  // After a failure the temporary file goes away and whatever stood at `path` before is still
  // there.
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

// `dir` as a folder of its own under `out`: each part below `out` made or already a folder, never
// a link planted there that would carry the pages into another.
bool own_folder(const std::filesystem::path& out, const std::filesystem::path& dir) {
  // Walks down from `out` one part at a time: for out/replay/daily-2027-01-05 it makes and checks
  // out/replay first, then the day's folder in it. `out` itself is not checked here; the caller
  // has made it.
  std::filesystem::path at = out;
  for (const auto& part : dir.lexically_relative(out)) {
    at /= part;
    if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST) return false;
    // EEXIST does not tell a folder from a file or a link. lstat looks at the entry itself, so a
    // link is refused even when it leads to a folder.
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

std::string text_of(const std::vector<game::Byte>& bytes) { return {bytes.begin(), bytes.end()}; }

// The class names are shared with other code: "live", "sent", "name", "scores" and "none" are
// written by write_pages, while "blink" and "cursor" are set on the cells by the player script. A
// name changed here has to change there too.
constexpr const char* kStyle = R"(body { background: #000; color: #aaa; font-family: "DejaVu Sans Mono", monospace; margin: 1em 2em; }
a { color: #55ffff; }
h1 { color: #fff; font-size: 1.2em; letter-spacing: 0.3em; }
h2 { color: #55ffff; font-size: 1em; }
table.scores { border-collapse: collapse; }
table.scores th { color: #ffff55; text-align: right; padding: 0 0.8em; font-weight: normal; }
table.scores td { text-align: right; padding: 0 0.8em; }
table.scores td.name { text-align: left; color: #fff; }
table.scores th.name { text-align: left; }
td.live { color: #55ff55; }
td.sent { color: #aaa; }
p.none { color: #aa0000; }
.screen { display: inline-block; background: #000; line-height: 1.15; font-size: 16px; white-space: pre; }
.screen div { height: 1.15em; }
.screen span.blink { animation: blink 1s steps(1) infinite; }
.screen span.cursor { text-decoration: underline; }
@keyframes blink { 50% { color: transparent; } }
button { background: #0000aa; color: #fff; border: 1px solid #aaa; font-family: inherit; }
)";

// Plays the frames of window.SUMGRID_REPLAY on an 80 x 25 grid of cells in the PC's colours.
// Each screen shown has its checksum taken as the recording takes it (every cell's byte and
// attribute, then the cursor); when the last is shown they go into body's data-screens, the
// last into data-screen, and data-done is "1". "#speed=N" in the address plays N times as
// fast (a wait longer than 0.7 s is cut to that); "#at=N" shows frame N and stops there.
constexpr const char* kPlayer = R"(// sumgrid's replay player: the screens a recording showed, frame by frame.
(function () {
  "use strict";
  var PC = ["#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
            "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"];
  var data = window.SUMGRID_REPLAY, rows = 25, cols = 80;
  var ch = new Array(rows * cols).fill(32), at = new Array(rows * cols).fill(7);
  var cursor = [0, 0], cells = [], screen = document.getElementById("screen");
  for (var r = 0; r < rows; r++) {
    var line = document.createElement("div");
    for (var c = 0; c < cols; c++) {
      var s = document.createElement("span");
      s.textContent = " ";
      line.appendChild(s);
      cells.push(s);
    }
    screen.appendChild(line);
  }
  function paint(k) {
    var s = cells[k], a = at[k];
    s.textContent = data.glyphs[ch[k]];
    s.style.color = PC[a & 15];
    s.style.background = PC[(a >> 4) & 7];
    s.className = (a & 128 ? "blink" : "") + (k === cursor[0] * cols + cursor[1] ? " cursor" : "");
  }
  var table = [];
  for (var n = 0; n < 256; n++) {
    var v = n;
    for (var b = 0; b < 8; b++) v = v & 1 ? 0xedb88320 ^ (v >>> 1) : v >>> 1;
    table.push(v >>> 0);
  }
  function checksum() {
    var crc = 0xffffffff;
    function add(x) { crc = table[(crc ^ x) & 255] ^ (crc >>> 8); }
    for (var k = 0; k < rows * cols; k++) { add(ch[k]); add(at[k]); }
    add(cursor[0]); add(cursor[1]);
    return ("0000000" + ((crc ^ 0xffffffff) >>> 0).toString(16)).slice(-8);
  }
  function show(f) {
    var old = cursor[0] * cols + cursor[1];
    cursor = [f[1], f[2]];
    var changes = f[3];
    for (var i = 0; i < changes.length; i += 3) {
      ch[changes[i]] = changes[i + 1];
      at[changes[i]] = changes[i + 2];
      paint(changes[i]);
    }
    paint(old);
    paint(cursor[0] * cols + cursor[1]);
    sums.push(checksum());
  }
  var speed = Number((/speed=([0-9.]+)/.exec(location.hash) || [0, 1])[1]) || 1;
  var stopAt = (/at=([0-9]+)/.exec(location.hash) || [0, -1])[1] * 1;
  var next = 0, timer = null, playing = true, sums = [];
  var button = document.getElementById("play"), status = document.getElementById("status");
  function done() {
    document.body.setAttribute("data-screens", sums.join(","));
    document.body.setAttribute("data-screen", checksum());
    document.body.setAttribute("data-done", "1");
    status.textContent = "the end";
    button.disabled = true;
  }
  function step() {
    timer = null;
    if (next >= data.frames.length) return done();
    show(data.frames[next]);
    next++;
    if (next >= data.frames.length) return done();
    status.textContent = next + " / " + data.frames.length;
    if (playing) {
      var wait = Math.min(data.frames[next][0] - data.frames[next - 1][0], 700) / speed;
      timer = setTimeout(step, Math.max(wait, 0));
    }
  }
  button.onclick = function () {
    playing = !playing;
    button.textContent = playing ? "Pause" : "Play";
    if (playing && !timer) step();
    else if (!playing && timer) { clearTimeout(timer); timer = null; }
  };
  document.getElementById("end").onclick = function () {
    if (timer) clearTimeout(timer);
    timer = null;
    while (next < data.frames.length) show(data.frames[next++]);
    done();
  };
  if (stopAt >= 0) {
    playing = false;
    button.textContent = "Play";
    while (next <= stopAt && next < data.frames.length) show(data.frames[next++]);
    document.body.setAttribute("data-at", String(next - 1));
    status.textContent = next + " / " + data.frames.length;
  } else {
    step();
  }
})();
)";

// One table folder and its page. The label is already unescaped for reading; the page name without
// its ending also serves as the name of the folder that holds its replay pages.
struct Folder {
  std::string label;               // "DAILY 2027-01-05"
  std::filesystem::path dir;
  std::string page;                // its page's file name
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A seed folder's name as the seed it stands for; a "%" not followed by two hex digits as itself.
std::string unescape_folder(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // `lo` is looked up only after `hi` proved a hex digit, so lo >= 0 vouches for both. In
    // "a%20b" the "%" has 2 and 0 behind it and becomes one space, and the two digits are skipped.
    // In "100%" nothing follows, both stay -1 and the "%" is kept.
    const int hi = i + 2 < name.size() ? hex_value(name[i + 1]) : -1, lo = hi >= 0 ? hex_value(name[i + 2]) : -1;
    if (name[i] == '%' && lo >= 0) {
      out += static_cast<char>(hi << 4 | lo);
      i += 2;
    } else {
      out += name[i];
    }
  }
  return out;
}

// The folder's own name in the page's, so that two folders never share a page; a link to it
// writes its "%" (and whatever else a URL gives a meaning) as a URL does.
std::string page_name(std::string_view kind, std::string_view folder) {
  return std::string(kind) + "-" + std::string(folder) + ".html";
}

// For a single path component, as "/" is encoded too. A folder whose name on disk is a%20b gets
// the link part a%2520b: the browser's request is decoded once, which gives the name on disk back.
std::string url_part(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

std::vector<Folder> folders_of(const std::filesystem::path& data) {
  std::vector<Folder> out;
  std::error_code ec;
  // One readable table is enough for the entry, and the break keeps it from being listed once per
  // class.
  for (int d = 0; d < game::kClassCount; ++d)
    if (std::filesystem::is_regular_file(data / storage::table_name(d), ec)) {
      out.push_back({"TABLES", data, "tables.html"});
      break;
    }
  // `kind` starts the page's name, `label` is what the reader sees and `sub` is the folder on
  // disk: seeds/abc becomes "SEED abc" on seed-abc.html. The prefix also keeps these pages apart
  // from index.html and tables.html.
  for (const auto& [kind, label, sub] : {std::tuple{"daily", "DAILY ", "daily"}, std::tuple{"seed", "SEED ", "seeds"}}) {
    std::vector<std::string> names;
    // A missing folder sets `ec` when the iterator is made, so the loop runs no times and that
    // kind has no entries. Names that begin with a dot are passed over.
    for (std::filesystem::directory_iterator it(data / sub, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory(ec) && it->path().filename().string()[0] != '.') names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    // Names of the form 2027-01-05 sort as text in the order of their days, so reversing is
    // enough; seeds stay in byte order.
    if (std::string_view(kind) == "daily") std::reverse(names.begin(), names.end());  // the newest day first
    for (const auto& n : names) out.push_back({label + unescape_folder(n), data / sub / n, page_name(kind, n)});
  }
  return out;
}

// The title is escaped here, so callers pass it raw. `root` goes in as it is: the relative way
// back to the folder of style.css, either empty or "../../".
std::string head(const std::string& title, const std::string& root) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escaped(title) +
         "</title><link rel=\"stylesheet\" href=\"" + root + "style.css\"></head>\n<body>\n";
}

std::string clock_text(const storage::ScoreEntry& e) {
  char t[32];
  std::snprintf(t, sizeof t, "%u:%02u:%02u", e.hours, e.minutes, e.seconds);
  return t;
}

}  // namespace

// Replays the recording and writes each screen as its difference from the one before. A frame is
// [ms, cursor row, cursor column, [cell, byte, attribute, ...]], the layout the player's show()
// reads by position, so the two have to change together.
std::optional<std::string> replay_frames(std::string_view recording) {
  std::string frames;
  console::Screen last;
  bool first = true;
  std::uint64_t start = 0, at_ms = 0;
  auto frame = [&](const console::Screen& now, std::uint64_t ms) {
    // Moments count from the first frame, so the player starts at 0 whatever time the recording
    // gives its first input.
    if (first) start = ms;
    std::string changes;
    for (int r = 0; r < console::kRows; ++r)
      for (int c = 0; c < console::kCols; ++c) {
        const auto& a = now.at(r, c);
        const auto& b = last.at(r, c);
        // The first frame lists every cell, even where it equals the blank `last`, so the player's
        // picture does not depend on what a new Screen holds. Later frames list a cell when its
        // byte or its attribute changed; with 80 columns, row 2, column 5 is cell 165.
        if (!first && a.ch == b.ch && a.attr == b.attr) continue;
        changes += (changes.empty() ? "" : ",") + std::to_string(r * console::kCols + c) + "," +
                   std::to_string(a.ch) + "," + std::to_string(a.attr);
      }
    // A frame without changed cells is still written: the cursor may have moved, and the player
    // takes one checksum per frame.
    frames += (frames.empty() ? "" : ",\n") + std::string("[") + std::to_string(ms - start) + "," +
              std::to_string(now.row) + "," + std::to_string(now.col) + ",[" + changes + "]]";
    last = now;
    first = false;
    at_ms = ms;
  };
  replay::Watch watch;
  watch.input = frame;
  console::Screen screen;
  try {
    replay::RecordingReader reader(recording);
    const replay::Header header = reader.read_header();
    const auto out = replay::run_replay(header, reader, screen, {}, watch);
    // The frames gathered so far are given up when the replay differs, as they would show
    // something other than what was recorded.
    if (!out.same) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The hook gives a frame per input, so what the last input led to is found only in `screen`
  // after the run. It is placed 500 ms after the last frame; with no input at all it becomes the
  // first frame, at 0.
  frame(screen, at_ms + 500);  // the screen it ended on
  std::string glyphs;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    // The table has 256 entries because the player indexes it by a cell's byte. Byte 0 is given as
    // a space, and the others are converted one at a time.
    glyphs += (b ? "," : "") + json_string(b == 0 ? std::string(" ") : console::mik_to_utf8(std::string_view(&byte, 1)));
  }
  return "{\"glyphs\":[" + glyphs + "],\n\"frames\":[" + frames + "]}";
}

Pages write_pages(const std::filesystem::path& data, const std::filesystem::path& out) {
  std::error_code ec;
  if (!std::filesystem::is_directory(data, ec)) return {2, "sumgrid: no data folder " + data.string() + "\n"};
  // The error of this call is not looked at: the test after it decides, for a folder just made and
  // for one that was there before.
  std::filesystem::create_directories(out, ec);
  if (!std::filesystem::is_directory(out, ec)) return {1, "sumgrid: cannot make " + out.string() + "\n"};
  int failed = 0;
  auto put = [&](const std::filesystem::path& path, std::string_view text) {
    if (!write_whole(path, text)) ++failed;
  };
  put(out / "style.css", kStyle);
  put(out / "player.js", kPlayer);

  const auto folders = folders_of(data);
  std::string index = head("sumgrid tables", "") + "<h1>H I G H  R E S U L T S</h1>\n<ul class=\"tables\">\n";
  for (const auto& f : folders)
    index += "<li><a href=\"" + url_part(f.page) + "\">" + escaped(f.label) + "</a></li>\n";
  if (folders.empty()) index += "</ul>\n<p class=\"none\">no results yet</p>\n";
  else index += "</ul>\n";
  put(out / "index.html", index + "</body></html>\n");

  for (const auto& f : folders) {
    // The marks and `taken` belong to the whole folder and are shared by its classes, so one mark
    // can serve one row at most.
    const auto held = storage::read_file_head(f.dir / kMarksName, storage::kMaxTableBytes);
    const auto marks = parse_marks(text_of(held.bytes));
    std::vector<bool> taken;
    // Cuts the five characters of ".html": daily-2027-01-05.html keeps its replays in
    // replay/daily-2027-01-05.
    const std::string folder_key = f.page.substr(0, f.page.size() - 5);
    std::string page = head(f.label, "") + "<p><a href=\"index.html\">all tables</a></p>\n<h1>" + escaped(f.label) + "</h1>\n";
    for (int d = 0; d < game::kClassCount; ++d) {
      page += "<h2>" + std::string(game::class_of(d).title) + "</h2>\n";
      const auto file = storage::read_file_head(f.dir / storage::table_name(d), storage::kMaxTableBytes);
      const auto table = storage::parse_table(file.bytes);
      // An unreadable table and an empty one look the same on the page: the class keeps its
      // heading, with a line in place of the rows.
      if (file.error || table.empty()) {
        page += "<p class=\"none\">no results yet</p>\n";
        continue;
      }
      page += "<table class=\"scores\" data-class=\"" + std::to_string(d) +
              "\">\n<tr><th>Place</th><th class=\"name\">Name</th><th>Found</th><th>Time</th><th>Level</th>"
              "<th>Timed</th><th>Replay</th></tr>\n";
      for (std::size_t k = 0; k < table.size(); ++k) {
        const auto& e = table[k];
        const auto name = storage::shown_name(e);
        // Finding a mark also uses it up, so two rows with equal results get the first and the
        // second matching mark in file order. Without a mark the Timed and Replay cells stay
        // empty.
        const Mark* m = mark_of(marks, taken, d, e);
        std::string timed = m ? (m->timing == Timing::live ? "live" : "sent") : "";
        std::string replay_cell;
        if (m) {
          // The mark's file name can be joined to the folder as it stands, because parse_marks
          // drops lines whose name has a "/" or begins with a dot.
          const auto rec = storage::read_file_head(f.dir / m->recording, kMaxSubmissionBytes);
          if (!rec.error) {
            const auto dir = out / "replay" / folder_key;
            auto frames = replay_frames(text_of(rec.bytes));
            // The folder is made only once there are frames to put in it, so a folder without a
            // playable recording gets none. When it cannot be made, that counts as one failure and
            // the row goes without a link.
            if (frames && !own_folder(out, dir)) {
              ++failed;
            } else if (frames) {
              const std::string title = f.label + ", " + m->player + ", level " + std::to_string(e.level);
              // The page lies two folders below `out`, hence "../../". The order within it
              // matters: the player looks up its elements and reads SUMGRID_REPLAY as soon as it
              // runs, so both have to come before player.js.
              put(dir / (m->recording + ".html"),
                  head(title, "../../") + "<p><a href=\"../../" + url_part(f.page) + "\">" + escaped(f.label) +
                      "</a></p>\n<h1>" + escaped(title) + "</h1>\n<div id=\"screen\" class=\"screen\"></div>\n"
                      "<p><button id=\"play\">Pause</button> <button id=\"end\">To the end</button> "
                      "<span id=\"status\"></span></p>\n<script>window.SUMGRID_REPLAY = " + *frames +
                      ";</script>\n<script src=\"../../player.js\"></script>\n</body></html>\n");
              replay_cell = "<a href=\"replay/" + url_part(folder_key) + "/" + url_part(m->recording) + ".html\">replay</a>";
            }
          }
        }
        // The name is converted to UTF-8 first and escaped after that; it is held in the game's
        // own code page, while the page declares UTF-8.
        page += "<tr><td>" + std::to_string(k + 1) + "</td><td class=\"name\">" +
                escaped(console::mik_to_utf8(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()))) +
                "</td><td>" + std::to_string(e.found) + "</td><td>" + clock_text(e) + "</td><td>" +
                std::to_string(e.level) + "</td><td class=\"" + timed + "\">" + timed + "</td><td>" + replay_cell +
                "</td></tr>\n";
      }
      page += "</table>\n";
    }
    // Written after the replay pages it links to, so a reader of the new page does not find links
    // to pages still to come.
    put(out / f.page, page + "</body></html>\n");
  }
  if (failed) return {1, "sumgrid: " + std::to_string(failed) + " files of the pages could not be written in " + out.string() + "\n"};
  return {0, ""};
}

}  // namespace host
