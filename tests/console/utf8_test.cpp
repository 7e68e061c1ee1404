#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/utf8.h"

namespace {

// Every character of `text` in turn, 0 standing for a place where the bytes were not one.
std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < text.size();)
    out.push_back(console::next_utf8(text, pos).value_or(0));
  return out;
}

TEST(Utf8, TakesWhatIsACharacterAndRefusesAtTheFirstByteThatCannotBeOne) {
  struct Row {
    std::string text;
    std::vector<char32_t> got;
  };
  const Row rows[] = {
      {"a\x7F", {U'a', 0x7F}},
      {"\xC2\x80\xDF\xBF", {0x80, 0x7FF}},
      {"\xE0\xA0\x80\xEF\xBF\xBF", {0x800, 0xFFFF}},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}},
      {"\x80x", {0, U'x'}},              // a continuation byte alone
      {"\xC0\xAF", {0, 0}},              // overlong: C0 and C1 begin nothing
      {"\xE0\x9F\xBF", {0, 0, 0}},       // overlong below U+0800: cut at the second byte
      {"\xED\xA0\x80", {0, 0, 0}},       // a surrogate
      {"\xF4\x90\x80\x80", {0, 0, 0, 0}},  // past U+10FFFF
      {"\xF5\x80", {0, 0}},
      {"\xE2\x82x", {0, U'x'}},  // cut short: the byte that cut it begins afresh
      {"\xE2\x82", {0}},         // cut off by the end
  };
  for (const auto& row : rows)
    EXPECT_EQ(characters(row.text), row.got) << testing::PrintToString(row.text);
}

TEST(Utf8, ADecoderFedByteByByteSaysWhenABytesMustBeGivenAgain) {
  using Step = console::Utf8Decoder::Step;
  console::Utf8Decoder utf8;
  EXPECT_EQ(utf8.take(0xD0), Step::more);
  EXPECT_EQ(utf8.take('A'), Step::cut);
  EXPECT_EQ(utf8.take('A'), Step::done);
  EXPECT_EQ(utf8.code(), U'A');
  EXPECT_EQ(utf8.take(0xD0), Step::more);
  utf8.reset();
  EXPECT_EQ(utf8.take(0x96), Step::refused);  // forgotten: a continuation byte alone
  EXPECT_EQ(utf8.take(0xD0), Step::more);
  EXPECT_EQ(utf8.take(0x96), Step::done);
  EXPECT_EQ(utf8.code(), U'Ж');
}

}  // namespace
