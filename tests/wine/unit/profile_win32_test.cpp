// Profile files through GetPrivateProfileStringA, a bare name resolving to the Windows directory.

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/profile_win32.h"
#include "platform/win32/windows_api.h"

namespace cirrel::win32 {
namespace {

constexpr const char* kSection = "Screen Saver.Cirrel";

class ScratchProfile {
 public:
  // A bare file name, so the profile functions keep it in the Windows directory.
  ScratchProfile() : name_("cirrel-test-" + std::to_string(::GetCurrentProcessId()) + ".ini") {}
  ~ScratchProfile() {
    // Deletes the file from the folder the bare name resolved to when it was written.
    char folder[MAX_PATH] = {};
    ::GetWindowsDirectoryA(folder, MAX_PATH);
    ::DeleteFileA((std::string(folder) + "\\" + name_).c_str());
  }
  void Set(const char* section, const char* key, const char* text) const {
    ::WritePrivateProfileStringA(section, key, text, name_.c_str());
  }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

TEST(Win32Profile, ReadsTheSpeedOfTheSaverSectionWithTheHexRule) {
  const ScratchProfile file;
  Win32ProfileFactory profiles(file.Name());
  // Nothing is written yet, so the key is missing and the default 30 comes back.
  EXPECT_EQ(profiles.OpenControlIni()->ReadInteger(kSection, "Speed", 30), 30);

  struct Case {
    const char* text;
    std::int32_t speed;
  };
  // "0x1E" is read as hex 30, "letters" as no number and so the default, and "0" as 0, a value the
  // default can't be confused with.
  for (const Case& c : {Case{"100", 100}, Case{"0x1E", 30}, Case{"letters", 30}, Case{"0", 0}}) {
    file.Set(kSection, "Speed", c.text);
    EXPECT_EQ(profiles.OpenControlIni()->ReadInteger(kSection, "Speed", 30), c.speed) << c.text;
  }
}

TEST(Win32Profile, OtherSectionsAndMissingKeysGiveNothing) {
  const ScratchProfile file;
  file.Set("Screen Saver.Other", "Speed", "100");
  file.Set(kSection, "Other", "5");
  Win32IniFile ini(file.Name());
  EXPECT_EQ(ini.ReadString(kSection, "Speed"), std::nullopt);
  // The section and key match whatever their case.
  EXPECT_EQ(ini.ReadString("screen saver.cirrel", "OTHER"), std::optional<std::string>("5"));
  EXPECT_EQ(ini.ReadInteger(kSection, "Speed", 30), 30);
}

TEST(Win32Profile, LongTextIsReadWhole) {
  const ScratchProfile file;
  // A thousand characters, to read back whole.
  const std::string text(1000, 'x');
  file.Set(kSection, "Long", text.c_str());
  EXPECT_EQ(Win32IniFile(file.Name()).ReadString(kSection, "Long"), text);
}

}  // namespace
}  // namespace cirrel::win32
