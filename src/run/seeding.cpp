/*
 * Turns the seed options into one RunSeed and applies it to the label, the random side and the
 * choice of score tables.
 */
#include "seeding.h"

#include <cstdio>

#include "storage/seed_tables.h"

namespace run {

std::string utc_date(std::time_t now) {
  std::tm t{};
  gmtime_r(&now, &t);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return text;
}

// An explicit seed wins when both are given, and even an empty text counts, since only its
// presence is tested.
std::optional<RunSeed> run_seed(const std::optional<std::string>& seed, bool daily, std::time_t now) {
  if (seed) return RunSeed{*seed, false};
  if (daily) return RunSeed{utc_date(now), true};
  return std::nullopt;
}

std::string seed_label(const RunSeed& seed) { return console::seed_label(seed.text, seed.daily); }

void use_seed(sumgrid::RandomSide& random, const RunSeed& seed) {
  random.seed.emplace(seed.text);
  random.daily = seed.daily;
}

storage::ScoreReport score_report(const std::filesystem::path& dir, const std::optional<RunSeed>& seed,
                                  const storage::EntryNote& note) {
  if (!seed) return storage::score_report(dir, note);
  // Text and daily flag together pick the folder; the label then goes above the report, a blank
  // line between.
  auto report = storage::score_report(storage::seed_tables_dir(dir, seed->text, seed->daily), note);
  report.text = seed_label(*seed) + "\n\n" + report.text;
  return report;
}

}  // namespace run
