// Stored text (Windows-1252) to and from UTF-8.

#include <gtest/gtest.h>

#include <string>

#include "platform/text/windows_1252.h"

namespace cirrel::test {

TEST(Windows1252, EveryByteGoesToUtf8AndBackUnchanged) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = Utf8FromWindows1252(byte);
    EXPECT_EQ(Windows1252FromUtf8(utf8), byte) << "byte " << b;
    EXPECT_TRUE(Windows1252Holds(utf8)) << "byte " << b;
  }
}

TEST(Windows1252, KnownCharactersBothWays) {
  struct Case {
    const char* stored;
    const char* utf8;
  };
  const Case cases[] = {
      {"A\xE9"
       "B",
       "A\xC3\xA9"
       "B"},                     // é, two UTF-8 bytes
      {"\x80", "\xE2\x82\xAC"},  // € from the 80..9F block
      {"\x9F", "\xC5\xB8"},      // Ÿ
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined: C1 codes
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},                                      // no-break space, ÿ
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8FromWindows1252(c.stored), c.utf8) << c.utf8;
    EXPECT_EQ(Windows1252FromUtf8(c.utf8), c.stored) << c.utf8;
  }
  EXPECT_EQ(Windows1252CodePoint(0x80), 0x20ACu);
  EXPECT_EQ(Windows1252CodePoint(0x8D), 0x8Du);
  EXPECT_EQ(Windows1252CodePoint(0xE9), 0xE9u);
}

TEST(Windows1252, WhatTheCodePageCannotHoldBecomesAQuestionMark) {
  struct Case {
    const char* utf8;
    const char* stored;
  };
  const Case cases[] = {
      {"a\xC4\x81z", "a?z"},               // ā: a character of another code page
      {"\xC2\x80", "?"},                   // U+0080: no byte stands for it (80 is €)
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},  // two CJK characters, one mark each
      {"x\xF0\x9F\x98\x80y", "x?y"},       // a four-byte character
      {"\xE9", "?"},                       // a lone Windows-1252 byte is no UTF-8
      {"\xC3", "?"},                       // cut short at the end
      {"\xE2\x82", "?"},                   // cut short: one mark for the valid start
      {"\xE2\x82Z", "?Z"},                 // broken by a plain character
      {"\xC0\xAF", "??"},                  // an overlong form
      {"\xED\xA0\x80", "???"},             // a surrogate
      {"\xF4\x90\x80\x80", "????"},        // beyond U+10FFFF
      {"\xBF", "?"},                       // a stray continuation byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Windows1252FromUtf8(c.utf8), c.stored) << c.stored;
    EXPECT_FALSE(Windows1252Holds(c.utf8)) << c.stored;
  }
  EXPECT_EQ(Windows1252FromUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace cirrel::test
