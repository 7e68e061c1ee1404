// Handing memory that a game no longer uses back to the kernel, so that a game left idle keeps
// only the pages it still needs.
#pragma once

namespace terminal {

// The stack pages below the caller's frame: what deeper calls touched once (starting, reading
// files, making a board) stays resident for good otherwise. Those pages come again as new
// ones should the stack grow that far.
void give_back_stack_below();

// The stack below the caller and the heap's free pages: for a wait that has been idle a while.
void give_back_idle_memory();

}  // namespace terminal
