#include "score_table.h"

#include <algorithm>

#include "data_dir.h"
#include "seed_tables.h"
#include "shared_scores.h"

namespace storage {

namespace {

// The bytes of an open table file, or the read fault.
Outcome<std::vector<Byte>> read_table(File& f) {
  std::uint64_t length = file_length(f);
  if (length > kMaxTableBytes) return f.fault(Fault::Kind::read);
  file_rewind(f);
  std::vector<Byte> bytes(static_cast<std::size_t>(length));
  auto got = file_read(f, bytes);
  if (!got) return *got.fault();
  bytes.resize(*got);
  return bytes;
}

// The bytes of the table file `name` in `dir`, closed again.
Outcome<std::vector<Byte>> read_table_file(const sumgrid::FilePlace& files, const std::filesystem::path& dir,
                                           std::span<const Byte> name) {
  auto f = file_open_in(files, dir, name);
  if (!f) return *f.fault();
  auto read = read_table(*f);
  file_close(files, *f);
  return read;
}

}  // namespace

ScoreEntry result_entry(const sumgrid::GameInPlay& game) {
  const auto& gs = game.gs;
  ScoreEntry e;
  e.found = gs.found_count;
  auto name = gs.bytes().subspan(offsetof(game::GameState, entry_text), e.player_name.size());
  std::copy(name.begin(), name.end(), e.player_name.begin());
  e.hours = game.clock_hours;
  e.minutes = gs.elapsed_minutes;
  e.seconds = gs.elapsed_seconds;
  e.level = gs.level;
  return e;
}

void set_score_class(sumgrid::GameInPlay& game, Byte d) {
  game.gs.score_file_name[game::kTableDigitAt] = static_cast<Byte>('0' + std::min<int>(d, game::kLastClass));
}

void keep_in_record(sumgrid::GameInPlay& game, const ScoreTable& table) {
  auto bytes = table_bytes(table);
  std::size_t n = std::min(bytes.size(), game.gs.score_buffer.size());
  std::copy_n(bytes.begin(), n, game.gs.score_buffer.begin());
  game.gs.score_size = static_cast<std::uint16_t>(n);
}

// The machine-wide tables serve unseeded games only: a seeded run keeps its own, in the seed's
// folder of the data directory.
Tables tables_for(const sumgrid::FilePlace& files, const sumgrid::RandomSide& random, bool seeded) {
  if (seeded && random.seed) return {Tables::Kind::seed, seed_tables_dir(files.dir, random.seed->seed(), random.daily)};
  if (!files.shared_scores.dir.empty()) return {Tables::Kind::shared, files.shared_scores.dir};
  return {Tables::Kind::own, files.dir};
}

Outcome<ScoreTable> read_score_table(const sumgrid::FilePlace& files, const std::filesystem::path& dir,
                                     std::span<const Byte> name) {
  auto read = read_table_file(files, dir, name);
  if (!read) return *read.fault();
  return parse_table(*read);
}

TableWrite write_result(const sumgrid::FilePlace& files, const std::filesystem::path& dir,
                         std::span<const Byte> name, std::span<const Byte> record_area, const ScoreEntry& e) {
  TableWrite out;
  // Read, insert and write as one step against other games ending at the same moment.
  FileLock::Failure why = FileLock::Failure::cannot_open;
  auto disk = disk_name(name);
  auto lock = disk && make_tables_dir(files.dir, dir) ? FileLock::acquire(dir, *disk, kLockPatience, &why)
                                                      : std::nullopt;
  if (!lock) {
    auto kind = why == FileLock::Failure::busy ? Fault::Kind::write : Fault::Kind::create;
    out.faults.push_back(fault_on(kind, name));
    return out;
  }
  // The table area as the read leaves it: the file's bytes over what the record held.
  std::vector<Byte> area(record_area.begin(), record_area.end());
  ScoreTable table;
  if (auto read = read_table_file(files, dir, name)) {
    if (read->size() > area.size()) area.resize(read->size());
    std::copy(read->begin(), read->end(), area.begin());
    table = parse_table(*read);
  } else {
    out.faults.push_back(*read.fault());
    if (read.fault()->kind != Fault::Kind::open) return out;
    // The first result of a table: the file is made next. What stands there and does not open
    // (read-only, not a plain file) is not ours to replace: creating the file fails on it.
    if (name_taken(dir, name)) {
      out.faults.push_back(fault_on(Fault::Kind::create, name));
      return out;
    }
  }
  insert_result(table, e, area);
  out.table = table;
  auto written = file_replace(files, dir, name, table_bytes(table), out.handle);
  if (!written) {
    out.faults.push_back(*written.fault());
    return out;
  }
  out.recorded = true;
  return out;
}

ResultWrite put_result(const sumgrid::FilePlace& files, const Tables& tables, std::span<const Byte> name,
                       std::span<const Byte> area, const ScoreEntry& e) {
  ResultWrite out;
  out.shown = tables;
  if (tables.kind != Tables::Kind::shared) {
    out.write = write_result(files, tables.dir, name, area, e);
    if (out.write) out.fate = tables.kind == Tables::Kind::seed ? ResultFate::seed_table : ResultFate::own_table;
    return out;
  }
  auto sent = send_shared(files, name, e);
  if (sent) {
    out.fate = ResultFate::shared_table;
    out.below_table = *sent == SharedWrite::below_table;
    return out;
  }
  // Nothing lost: the player's own table takes it.
  out.fell_back = true;
  out.shown = {Tables::Kind::own, files.dir};
  out.write = write_result(files, files.dir, name, area, e);
  out.write.faults.insert(out.write.faults.begin(), *sent.fault());
  if (out.write) out.fate = ResultFate::own_table;
  return out;
}

}  // namespace storage
