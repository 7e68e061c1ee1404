#pragma once
// Seeded runs: --seed TEXT, or --daily, whose seed is the date.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "storage/score_report.h"

namespace run {

struct RunSeed {
  std::string text;
  bool daily = false;
  bool operator==(const RunSeed&) const = default;
};

// The date of `now` in UTC, as YYYY-MM-DD.
std::string utc_date(std::time_t now);
// The seed of --seed `seed` or --daily; the daily one is the date of `now`.
std::optional<RunSeed> run_seed(const std::optional<std::string>& seed, bool daily, std::time_t now);
// How the screen and the listings name it: "SEED zebra", "DAILY 2026-12-25".
std::string seed_label(const RunSeed& seed);
// Makes every game begun in `app` one of the seed.
void use_seed(sumgrid::RandomSide& random, const RunSeed& seed);
// --scores: the tables of the seed, under its label, or the unseeded tables of `dir`.
storage::ScoreReport score_report(const std::filesystem::path& dir, const std::optional<RunSeed>& seed,
                                  const storage::EntryNote& note = {});

}  // namespace run
