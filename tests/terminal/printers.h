/*
 * Turns a console::Mouse into text such as "click at 4,11", row first; GoogleTest finds it by
 * argument-dependent lookup when printing a value.
 */
#pragma once
// How test failures show mouse events.
#include <ostream>

#include "console/keys.h"

namespace console {
inline void PrintTo(const Mouse& m, std::ostream* os) {
  const char* kind = m.kind == Mouse::Kind::click      ? "click"
                     : m.kind == Mouse::Kind::wheel_up ? "wheel up"
                                                       : "wheel down";
  *os << kind << " at " << m.row << "," << m.col;
}
}  // namespace console
