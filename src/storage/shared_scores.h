#pragma once
// Results into the machine-wide high-score tables, through their setgid writer: the game
// itself never holds a privilege.
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "app/app.h"
#include "storage/file_ops.h"
#include "storage/score_entry.h"

namespace storage {

// Runs `writer` with `request` on its standard input and nothing else: no argument, an empty
// environment, /dev/null for its output. Its exit status, or nothing when it was not run:
// missing, not setgid, or setuid (more privilege than a group is not to be handed a request).
std::optional<WriterStatus> run_score_writer(const std::filesystem::path& writer, const ScoreRequest& request);

// What became of a result sent to the machine-wide table.
enum class SharedWrite {
  recorded,
  below_table,  // not among the best kSharedTableEntries: settled, and the page says so
};
// The note of the table page for a result below the table, on the line that says where a
// result went.
inline constexpr std::string_view kBelowTable = "NOT IN THE TABLE: IT KEEPS ONLY THE BEST 100";
static_assert(kSharedTableEntries == 100);

// Inserts `e` into the machine-wide table of the class in `name` (gs.score_file_name); the fault that
// stands for the writer's failure when nothing was recorded there. The wait for the writer ends
// at a quit (see QuitWatch), which then goes on as console::QuitRequested.
Outcome<SharedWrite> send_shared(const sumgrid::FilePlace& files, std::span<const Byte> name,
                                    const ScoreEntry& e);

}  // namespace storage
