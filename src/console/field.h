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

// How the field treats what was there before and Backspace.
enum class FieldStyle {
  original,  // the old text stays under the field; Backspace and Left only step back
  erasing,   // the field starts on a blank line and empty; Backspace erases what is left of it
};

// Edits `buffer` (n positions, then room for the terminator and a zero byte) at the cursor.
FieldResult edit_field(Console& con, std::span<Byte> buffer, int n, std::string_view terminator,
                       FieldKind kind, FieldStyle style = FieldStyle::original);

}  // namespace console
