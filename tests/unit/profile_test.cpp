// The control-panel profile text and its integer rule.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/profile.h"

namespace cirrel {
namespace {

// Written in mixed case, while the cases below spell the section in lower case too.
constexpr const char* kSection = "Screen Saver.Cirrel";

struct SpeedCase {
  const char* text;
  std::int32_t speed;
};

// Speed may be decimal or hex with 0x or 0X. A bare "0x", a word, a key above any section header,
// a line commented out with ";" and empty text all give the default 30. Zero and negatives pass
// through, and a later section's Speed does not replace the saver section's 77.
TEST(ProfileText, SpeedIsReadFromTheSaverSectionWithTheHexRule) {
  const std::vector<SpeedCase> cases = {
      {"[Screen Saver.Cirrel]\nSpeed=100\n", 100},
      {"[screen saver.cirrel]\r\nspeed = 100\r\n", 100},
      {"[Screen Saver.Cirrel]\nSpeed=0x1E\n", 30},
      {"[Screen Saver.Cirrel]\nSpeed=0X1e\n", 30},
      {"[Screen Saver.Cirrel]\nSpeed=0x\n", 30},
      {"[Screen Saver.Cirrel]\nSpeed=fast\n", 30},
      {"[Screen Saver.Cirrel]\nSpeed=0\n", 0},
      {"[Screen Saver.Cirrel]\nSpeed=-5\n", -5},
      {"[Screen Saver.Other]\nSpeed=100\n", 30},
      {"Speed=100\n[Screen Saver.Cirrel]\n", 30},
      {"[Screen Saver.Cirrel]\n; Speed=100\n", 30},
      {"[Screen Saver.Cirrel]\nSpeed=77\n[Next]\nSpeed=5\n", 77},
      {"", 30},
  };
  for (const auto& c : cases) {
    TIniText ini(c.text);
    EXPECT_EQ(ini.ReadInteger(kSection, "Speed", 30), c.speed) << c.text;
  }
}

// An empty value is present, as the text "", unlike a missing key, yet read as an integer it still
// falls back to the default.
TEST(ProfileText, MissingKeyIsNothingAndAnEmptyValueIsText) {
  TIniText ini("[Screen Saver.Cirrel]\nSpeed=\n");
  EXPECT_EQ(ini.ReadString(kSection, "Speed"), std::optional<std::string>(""));
  EXPECT_EQ(ini.ReadString(kSection, "Other"), std::nullopt);
  EXPECT_EQ(ini.ReadInteger(kSection, "Speed", 30), 30);
}

}  // namespace
}  // namespace cirrel
