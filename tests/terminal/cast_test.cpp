#include "terminal/cast.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cast, OutputAsJsonText) {
  struct Row {
    std::string bytes;
    std::string json;
    std::string left;  // kept for the next piece
  };
  const Row rows[] = {
      {"", "\"\"", ""},
      {"BEGIN \r\n", "\"BEGIN \\u000d\\u000a\"", ""},
      {"\x1b[1;1H\"\\", "\"\\u001b[1;1H\\\"\\\\\"", ""},
      {"\xD0\x98\xD0\x9C\xD0\x95", "\"\xD0\x98\xD0\x9C\xD0\x95\"", ""},  // "ИМЕ" stays UTF-8
      {"ab\xD0", "\"ab\"", "\xD0"},                                       // a letter cut in two
      {"\xE2\x94", "\"\"", "\xE2\x94"},
      {"\xFF" "a", "\"\xEF\xBF\xBD" "a\"", ""},                          // never UTF-8
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", ""},                  // an overlong "/"
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", ""},  // a surrogate
      {"\xD0" "a", "\"\xEF\xBF\xBD" "a\"", ""},                          // cut and not continued
      {"\x7F", "\"\\u007f\"", ""},
  };
  for (const auto& row : rows) {
    std::string bytes = row.bytes;
    EXPECT_EQ(terminal::json_text(bytes), row.json) << row.bytes;
    EXPECT_EQ(bytes, row.left) << row.bytes;
  }
  // The rest of a cut letter comes with the next piece.
  std::string bytes = "x\xE2\x94";
  EXPECT_EQ(terminal::json_text(bytes), "\"x\"");
  bytes += "\x82y";
  EXPECT_EQ(terminal::json_text(bytes), "\"\xE2\x94\x82y\"");
  EXPECT_EQ(bytes, "");
}

}  // namespace
