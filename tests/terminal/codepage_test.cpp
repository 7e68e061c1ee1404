#include "console/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

using console::Byte;

// Takes ints because values above 7Fh would be a narrowing error in a list of char where char is
// signed.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

TEST(CodePage, BulgarianTextsComeOutAsUtf8) {
  EXPECT_EQ(console::mik_to_utf8(bytes({0x87, 0x80, 0x90, 0x85, 0x84, 0x88, 0x20, 0x88, 0x83, 0x90, 0x80})),
            "ЗАРЕДИ ИГРА");
  EXPECT_EQ(console::mik_to_utf8(bytes({0x88, 0x8C, 0x85, 0x3D, 0x20})), "ИМЕ= ");
  EXPECT_EQ(console::mik_to_utf8(bytes({0xB7})), "ч");
}

TEST(CodePage, GlyphsOfSingleBytes) {
  const struct {
    Byte b;
    char32_t glyph;
  } rows[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x07, U'\u2022'}, {0x08, U'\u25D8'},
      {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'},
      {'A', U'A'},       {'$', U'$'},       {0x80, U'А'},      {0x9F, U'Я'},      {0xA0, U'а'},
      {0xBF, U'я'},      {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'}, {0xD6, U'§'},
      {0xFB, U'\u221A'},
  };
  for (const auto& r : rows) EXPECT_EQ(console::mik_to_unicode(r.b), r.glyph) << "byte " << int{r.b};
}

TEST(CodePage, NoByteIsShownAsAControlCharacter) {
  for (int b = 0; b < 256; ++b) {
    char32_t c = console::mik_to_unicode(static_cast<Byte>(b));
    // Both control ranges are ruled out, 00h-1Fh and 7Fh-9Fh, since a terminal would obey such a
    // character instead of drawing it.
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "byte " << b;
  }
}

TEST(CodePage, TheUpperHalfIsTheCLibrarysMik) {
  // The program carries its own table, so that no converter module is loaded at run time;
  // where the C library knows MIK, the two agree.
  iconv_t cd = iconv_open("UTF-32LE", "MIK");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "the C library has no MIK converter";
  for (int b = 0x80; b < 0x100; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[4] = {};
    // iconv moves these pointers and lowers the counts as it converts, so they are set up afresh
    // for each byte.
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    std::size_t inleft = 1, outleft = sizeof out;
    ASSERT_NE(iconv(cd, &inp, &inleft, &outp, &outleft), static_cast<std::size_t>(-1)) << "byte " << b;
    // UTF-32LE puts the lowest byte first: 10 04 00 00 is U+0410, the letter А.
    char32_t c = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    EXPECT_EQ(console::mik_to_unicode(static_cast<Byte>(b)), c) << "byte " << b;
  }
  iconv_close(cd);
}

TEST(CodePage, TypedCharactersBecomeTheirBytes) {
  EXPECT_EQ(console::unicode_to_mik(U'ч'), Byte{0xB7});
  EXPECT_EQ(console::unicode_to_mik(U'З'), Byte{0x87});
  EXPECT_EQ(console::unicode_to_mik(U'x'), Byte{'x'});
  // The round trip also shows that no two bytes of the upper half share a glyph; otherwise one of
  // them would come back as the other.
  for (int b = 0x80; b < 0x100; ++b)
    EXPECT_EQ(console::unicode_to_mik(console::mik_to_unicode(static_cast<Byte>(b))), Byte(b)) << "byte " << b;
}

TEST(CodePage, NoTypedCharacterBecomesAControlByte) {
  // ♪ is the glyph of 0Dh and ← that of 1Bh: typing them must not press Enter or Esc.
  for (char32_t c : {U'\u266A', U'\u2190', U'\u263A', U'\r', U'\x1b', U'\x7f', U'\u0085', U'€', U'\u4E2D'})
    EXPECT_EQ(console::unicode_to_mik(c), std::nullopt) << "U+" << std::hex << static_cast<unsigned>(c);
}

TEST(CodePage, AsciiStandIns) {
  std::string s;
  for (char c : bytes({0x87, 0x80, 0x90, 0x85, 0x84, 0x88, 0x20, 0x88, 0x83, 0x90, 0x80}))
    s.push_back(console::ascii_standin(static_cast<Byte>(c)));
  EXPECT_EQ(s, "ZAREDI IGRA");
  EXPECT_EQ(console::ascii_standin(0xB7), 'c');   // ч
  EXPECT_EQ(console::ascii_standin(0xC4), '-');   // ─
  EXPECT_EQ(console::ascii_standin(0xD3), '|');   // │
  EXPECT_EQ(console::ascii_standin(0xC9), '+');   // ╔
  EXPECT_EQ(console::ascii_standin(0x00), ' ');
  EXPECT_EQ(console::ascii_standin('$'), '$');
  for (int b = 0; b < 256; ++b) {
    char c = console::ascii_standin(static_cast<Byte>(b));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << b;
  }
}

}  // namespace
