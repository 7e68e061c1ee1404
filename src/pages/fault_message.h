#pragma once
// The one place where a file fault becomes the game's message: printed at the cursor in the
// colours on screen, a line of its own, as the game has always shown them.
#include <span>
#include <string_view>

#include "app/app.h"
#include "storage/file_ops.h"

namespace pages {

inline constexpr std::string_view kOpenFailed = " -- CAN'T OPEN FILE  -- ";
inline constexpr std::string_view kCreateFailed = "\t\t!!!  CAN'T CRATE FILE !!!";
inline constexpr std::string_view kReadFailed = "\t!!! CAN'T READ FILE  !!!";
inline constexpr std::string_view kWriteFailed = "\t!!! CAN'T WRITE FILE !!!";

// An open fault shows the name as the record holds it, then kOpenFailed; the others their
// message alone.
void show_fault(sumgrid::App& app, const storage::Fault& fault);
// Each fault in turn, in the order they came.
void show_faults(sumgrid::App& app, std::span<const storage::Fault> faults);

}  // namespace pages
