#pragma once
// Results into the machine-wide high-score tables, through their setgid writer: the game
// itself never holds a privilege.
#include <filesystem>
#include <optional>

#include "app/app.h"
#include "files/file_ops.h"
#include "files/score_entry.h"

namespace files {

using sumgrid::App;

// Runs `writer` with `request` on its standard input and nothing else: no argument, an empty
// environment, /dev/null for its output. Its exit status, or nothing when it was not run:
// missing, not setgid, or setuid (more privilege than a group is not to be handed a request).
std::optional<RecordStatus> run_score_writer(const std::filesystem::path& writer, const ScoreRequest& request);

// Inserts `e` into the machine-wide table of the class in gs.score_file_name; the fault that
// stands for the writer's failure when nothing was recorded there.
Status record_shared(App& app, const ScoreEntry& e);

}  // namespace files
