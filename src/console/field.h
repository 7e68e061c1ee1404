#pragma once
// The one-line field editor of guesses and names.
#include <span>
#include <string_view>

#include "console.h"

namespace console {

enum class FieldResult { accepted, cancelled };

// How an accepted field places its terminator.
enum class FieldKind {
  number,  // right after the N positions, whatever was typed
  name,    // right after the furthest position typed into (at 0 when nothing was typed)
};

// Edits `buffer` (n positions, then room for the terminator and a zero byte) at the cursor.
FieldResult edit_field(Console& con, std::span<Byte> buffer, int n, std::string_view terminator,
                       FieldKind kind);

}  // namespace console
