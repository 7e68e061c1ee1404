/*
 * Turns numbers into fixed four-digit text, cuts that to its last k digits for the Console
 * writers, and reads typed digits back by weight.
 */
#include "numbers.h"

#include <algorithm>

#include "console.h"

namespace console {

Digits format_number(std::uint16_t value) {
  // Keeps four digits: 12345 becomes "2345".
  value = static_cast<std::uint16_t>(value % 10000);
  Digits d{};
  for (int i = 3; i >= 0; --i) {
    d[static_cast<std::size_t>(i)] = static_cast<Byte>('0' + value % 10);
    value = static_cast<std::uint16_t>(value / 10);
  }
  d[4] = '$';
  return d;
}

std::string_view last_digits(const Digits& digits, int k) {
  k = std::clamp(k, 1, 4);
  // The view points into `digits`, so it must not outlive that array.
  return std::string_view(reinterpret_cast<const char*>(digits.data()) + (4 - k),
                          static_cast<std::size_t>(k));
}

std::uint16_t parse_number(const Byte* chars, int n) {
  static constexpr std::uint16_t kWeights[4] = {1000, 100, 10, 1};
  n = std::clamp(n, 1, 4);
  std::uint16_t sum = 0;
  for (int i = 0; i < n; ++i) {
    auto digit = static_cast<Byte>(chars[i] - '0');  // no digit check: non-digits wrap
    // With n = 2 the weights start at 10, so "25" gives 20 + 5; a zero byte counts as 208.
    sum = static_cast<std::uint16_t>(sum + digit * kWeights[4 - n + i]);
  }
  return sum;
}

void print_number(Console& con, std::uint16_t value, int k) {
  // The temporary digits last until write_text returns.
  con.write_text(last_digits(format_number(value), k));
}

void number_at(Console& con, int row, int col, std::uint16_t value, int k) {
  con.set_cursor(row, col);
  print_number(con, value, k);
}

void print_number_attr(Console& con, std::uint16_t value, int k, Byte attr) {
  con.write_attr_text(last_digits(format_number(value), k), attr);
}

}  // namespace console
