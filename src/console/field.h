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

// Puts the terminator of an accepted field at `at`, and a zero after it, as far as `buffer` goes.
void end_field(std::span<Byte> buffer, std::size_t at, std::string_view terminator);

// Edits `buffer` (n positions, then room for the terminator and a zero byte) at the cursor.
// A name goes on from what was typed before when con.typed_before says so (see Console).
FieldResult edit_field(Console& con, std::span<Byte> buffer, int n, std::string_view terminator,
                       FieldKind kind, FieldStyle style = FieldStyle::original);

}  // namespace console
