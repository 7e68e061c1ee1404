#pragma once
// Numbers as decimal text, and typed digits back to numbers.
#include <array>
#include <cstdint>
#include <string_view>

#include "screen.h"

namespace console {

class Console;

// Four ASCII digits (thousands to units) and a "$".
using Digits = std::array<Byte, 5>;

Digits format_number(std::uint16_t value);
// The last k (1 to 4) digits, leading zeros kept, higher digits dropped.
std::string_view last_digits(const Digits& digits, int k);
// Each character counts as its code minus "0" (wrapping as a byte); weights 1000, 100, 10, 1.
std::uint16_t parse_number(const Byte* chars, int n);

// Prints the last k digits of value at the cursor, in the colours on screen.
void print_number(Console& con, std::uint16_t value, int k);
// The same from (row, col).
void number_at(Console& con, int row, int col, std::uint16_t value, int k);
// The same in one attribute.
void print_number_attr(Console& con, std::uint16_t value, int k, Byte attr);

}  // namespace console
