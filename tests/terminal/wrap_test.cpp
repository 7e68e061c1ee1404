#include "terminal/wrap.h"

#include <gtest/gtest.h>

namespace {

TEST(Wrap, BreaksAtSpacesAndCutsWhatIsLongerThanALine) {
  using Lines = std::vector<std::string>;
  const struct {
    std::string text;
    int width;
    Lines lines;
  } rows[] = {
      {"needs a terminal", 40, {"needs a terminal"}},
      {"needs a terminal", 16, {"needs a terminal"}},  // exactly one line wide
      {"needs a terminal", 15, {"needs a", "terminal"}},
      {"needs a terminal", 7, {"needs a", "termina", "l"}},
      {"ab cdefgh", 3, {"ab", "cde", "fgh"}},
      {"abc", 0, {"a", "b", "c"}},  // no width at all is taken as one column
      {"", 10, {}},
  };
  for (const auto& r : rows)
    EXPECT_EQ(terminal::wrap(r.text, r.width), r.lines) << '"' << r.text << "\" in " << r.width;
}

}  // namespace
