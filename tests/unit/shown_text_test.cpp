// Outside text in one-line messages: escaped where it could break the line or drive a terminal,
// and cut to a readable length.

#include "platform/text/shown_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace cirrel::test {

TEST(ShownText, EscapesWhatCouldBreakTheLineOrDriveATerminal) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "''"},
      {"plain text, 'quoted' \\ too", "'plain text, 'quoted' \\ too'"},
      {"a\nb\rc\td", "'a\\nb\\rc\\td'"},
      {std::string("nul\0x", 5), "'nul\\x00x'"},
      {"\x1b[2J\x7f", "'\\x1b[2J\\x7f'"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xa7", "'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\xa7'"},
      {"\xc2\x85\xc2\x9b", "'\\xc2\\x85\\xc2\\x9b'"},  // C1 controls: NEL, CSI
      {"\xc2\xa0", "'\xc2\xa0'"},                      // the first character past them
      {"\xe2\x80\xa8\xe2\x80\xa9",
       "'\\xe2\\x80\\xa8\\xe2\\x80\\xa9'"},                     // line, paragraph separators
      {"\xff\xc3(\x80", "'\\xff\\xc3(\\x80'"},                  // not UTF-8
      {"\xc0\xaf\xe0\x80\xaf", "'\\xc0\\xaf\\xe0\\x80\\xaf'"},  // overlong forms
      {"\xed\xa0\x80", "'\\xed\\xa0\\x80'"},                    // a surrogate
      {"\xf4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'"},           // past U+10FFFF
      {"\xe2\x82", "'\\xe2\\x82'"},                             // cut short
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(ShownValue(text), shown);
    EXPECT_EQ(ShownPath(text), shown);
  }
}

// A value keeps its start, a path its end (the file's name); an escape counts as the characters
// it takes, a UTF-8 character as one, and neither is split.
TEST(ShownText, CutsToItsLengthWithoutSplittingACharacter) {
  const std::string exact(kShownLength, 'v');
  EXPECT_EQ(ShownValue(exact), "'" + exact + "'");
  EXPECT_EQ(ShownPath(exact), "'" + exact + "'");
  EXPECT_EQ(ShownValue(exact + "w"), "'" + exact + "...'");
  EXPECT_EQ(ShownPath("w" + exact), "'..." + exact + "'");

  std::string accents;
  for (std::size_t i = 0; i < kShownLength + 5; ++i)
    accents += "\xc3\xa9";
  // Put together by appending: GCC 12 at -O3 takes "'" + a temporary for an overlapping copy.
  std::string cut = "'";
  cut += accents.substr(0, 2 * kShownLength);
  cut += "...'";
  EXPECT_EQ(ShownValue(accents), cut);

  const std::string almost(kShownLength - 2, 'v');
  EXPECT_EQ(ShownValue(almost + "\n"), "'" + almost + "\\n'") << "60 characters exactly";
  EXPECT_EQ(ShownValue(almost + "x\n"), "'" + almost + "x...'") << "the escape is not split";
  EXPECT_EQ(ShownPath("\n" + almost), "'\\n" + almost + "'");
  EXPECT_EQ(ShownPath("\nx" + almost), "'...x" + almost + "'");

  const std::string path = "/home/someone/" + std::string(100, 'd') + "/rain.gif";
  const std::string shown = ShownPath(path);
  EXPECT_EQ(shown.size(), kShownLength + 5);
  EXPECT_EQ(shown.substr(shown.size() - 10), "/rain.gif'");
}

}  // namespace cirrel::test
