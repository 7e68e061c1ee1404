/*
 * Checks by tables that a number is formatted as four digits followed by "$", of which the last k
 * can be shown, and that parsing weights characters by powers of ten without rejecting those that
 * are not digits.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/numbers.h"

namespace {

using console::Byte;

TEST(FormatNumber, LastDigitsKeepLeadingZerosAndDropHigherOnes) {
  struct Row {
    unsigned value;
    int k;
    const char* shown;
  };
  const Row rows[] = {
      {0, 4, "0000"}, {9, 2, "09"}, {255, 3, "255"}, {255, 2, "55"}, {123, 1, "3"},
      {100, 2, "00"}, {5, 3, "005"}, {294, 3, "294"}, {792, 3, "792"}, {7, 3, "007"},
  };
  for (const auto& row : rows) {
    auto digits = console::format_number(static_cast<std::uint16_t>(row.value));
    EXPECT_EQ(digits[4], '$');
    EXPECT_EQ(std::string(console::last_digits(digits, row.k)), row.shown) << row.value;
  }
}

TEST(ParseNumber, WeightsAndWrapAroundOfNonDigits) {
  struct Row {
    std::string chars;
    unsigned value;
  };
  const Row rows[] = {
      {"42", 42}, {"7", 7}, {"09", 9}, {"99", 99}, {"1234", 1234},
      {"A", 17},                     // "A" - "0" = 17
      {std::string(1, '\0'), 208},   // 0 - 30h wraps to 208
      {std::string("1\0", 2), 218},  // 10 + 208
  };
  for (const auto& row : rows) {
    // The length goes along because a row may hold a zero byte, which has to count as a character
    // and not end the text.
    auto v = console::parse_number(reinterpret_cast<const Byte*>(row.chars.data()),
                                   static_cast<int>(row.chars.size()));
    EXPECT_EQ(v, row.value) << row.chars;
  }
}

}  // namespace
