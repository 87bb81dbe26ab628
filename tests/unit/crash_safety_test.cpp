// A process that stores all 23 settings, one atomic replace of settings.reg per value as the
// dialog's OK does, is killed at random moments. After every kill the file must read whole, each
// value must be its old or its new one (the new ones a prefix in write order), and the temporary
// file a killed writer leaves is gone once the next writer has run.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "fuzz_entries.h"
#include "platform/stored/reg_file.h"
#include "settings/schema.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

constexpr int kKills = 200;
constexpr int kCalibrationPasses = 3;

// A process kill loses no data that the kernel already has, so a memory file system, where a
// flush costs nothing, shows the same outcomes and keeps the test fast.
std::string FastParent() {
  return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
}

// The value of a setting in a write pass: integers encode the pass, texts name it.
RegValue PassValue(std::size_t index, const fuzz::Setting& setting, int pass) {
  if (setting.text) return StringValue("pass " + std::to_string(pass) + " of " + setting.name);
  return DwordValue(pass * 64 + static_cast<int>(index));
}

void WritePass(RegistryFactory& registry, int pass) {
  const auto reg = registry.Create();
  if (!reg->OpenKey(kSettingsKey, true)) throw RegistryError("the key did not open");
  const auto settings = fuzz::StoredSettings();
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const RegValue v = PassValue(i, settings[i], pass);
    if (settings[i].text) {
      reg->WriteString(settings[i].name, std::string(v.data.begin(), v.data.end() - 1));
    } else {
      reg->WriteInteger(settings[i].name, pass * 64 + static_cast<int>(i));
    }
  }
}

// In the child: tells the parent it runs, then stores pass after pass until it is killed.
[[noreturn]] void WriteUntilKilled(const std::string& dir, int first_pass, int ready) {
  SettingsFileRegistry registry(dir);
  const char byte = 1;
  if (::write(ready, &byte, 1) != 1) ::_exit(3);
  try {
    for (int pass = first_pass;; ++pass)
      WritePass(registry, pass);
  } catch (...) {
    ::_exit(2);
  }
}

// The write pass a stored value comes from, or -1 when it is no pass's value.
int PassOf(const RegValue& value, std::size_t index, const fuzz::Setting& setting) {
  int pass = -1;
  if (setting.text) {
    const std::string text(value.data.begin(), value.data.end());
    std::sscanf(text.c_str(), "pass %d of", &pass);
  } else if (value.data.size() == 4) {
    pass = (value.data[0] | (value.data[1] << 8) | (value.data[2] << 16)) / 64;
  }
  return pass >= 0 && value == PassValue(index, setting, pass) ? pass : -1;
}

// The pass of each stored value, or what is wrong with the file.
struct Passes {
  std::vector<int> of_value;
  std::string fault;
};

Passes ReadPasses(const TempDir& dir) {
  const RegFile file = ParseRegFile(dir.Read("settings.reg"));
  if (file.damaged) return {{}, "settings.reg does not read whole"};
  const RegSection* section = file.Find(std::string(kCurrentUserRoot) + "\\" + kSettingsKey);
  if (!section) return {{}, "the settings key is gone"};
  Passes passes;
  const auto settings = fuzz::StoredSettings();
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const RegValue* value = section->Find(settings[i].name);
    const int pass = value ? PassOf(*value, i, settings[i]) : -1;
    if (pass < 0) return {{}, std::string("value ") + settings[i].name + " is no pass's value"};
    passes.of_value.push_back(pass);
  }
  return passes;
}

int LeftoverTempFiles(const TempDir& dir) {
  int count = 0;
  for (const auto& name : dir.Entries()) {
    if (name.starts_with("settings.reg.tmp-")) ++count;
  }
  return count;
}

int DamagedCopies(const TempDir& dir) {
  int count = 0;
  for (const auto& name : dir.Entries()) {
    if (name.starts_with("settings.reg.damaged-")) ++count;
  }
  return count;
}

}  // namespace

TEST(CrashSafety, KilledWriterLosesNoValueAndLeavesNoTemporaryFile) {
  TempDir dir(FastParent());
  SettingsFileRegistry registry(dir.Path());
  // The first pass is stored whole; a few more give the length of a pass for the kill moments.
  const auto start = std::chrono::steady_clock::now();
  for (int pass = 1; pass <= kCalibrationPasses; ++pass)
    WritePass(registry, pass);
  const auto pass_time = (std::chrono::steady_clock::now() - start) / kCalibrationPasses;
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<std::int64_t> moment(
      0, 2 * std::chrono::duration_cast<std::chrono::microseconds>(pass_time).count());

  int newest = kCalibrationPasses;
  int kills_with_leftover = 0, kills_mid_pass = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      WriteUntilKilled(dir.Path(), newest, ready[1]);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

    const Passes passes = ReadPasses(dir);
    ASSERT_EQ(passes.fault, "") << "after kill " << kill;
    // New values are a prefix in write order: one pass, or the newer pass up to some value.
    const auto& p = passes.of_value;
    const int top = p.front();
    for (std::size_t i = 1; i < p.size(); ++i) {
      ASSERT_TRUE(p[i] == p[i - 1] || (p[i - 1] == top && p[i] == top - 1))
          << "after kill " << kill << " value " << i << " is from pass " << p[i];
    }
    kills_mid_pass += p.back() != top;
    newest = top;
    // Each writer removes what the one before it left, so at most the last one's file is there.
    const int leftovers = LeftoverTempFiles(dir);
    ASSERT_LE(leftovers, 1) << "after kill " << kill;
    kills_with_leftover += leftovers;
    ASSERT_EQ(DamagedCopies(dir), 0) << "after kill " << kill;
  }
  WritePass(registry, newest + 1);
  EXPECT_EQ(LeftoverTempFiles(dir), 0) << "the next write removes the killed writer's file";
  const Passes last = ReadPasses(dir);
  EXPECT_EQ(last.of_value, std::vector<int>(last.of_value.size(), newest + 1));
  RecordProperty("kills_mid_pass", kills_mid_pass);
  RecordProperty("kills_leaving_a_temporary_file", kills_with_leftover);
}

TEST(CrashSafety, NextWriteRemovesOnlyLeftoverTemporaryFiles) {
  TempDir dir;
  dir.Write("settings.reg", SettingsText({"\"Speed\"=dword:00000001"}));
  dir.Write("settings.reg.tmp-a1B2c3", "half a file");
  dir.Write("settings.reg.tmp-zzzzzz", "");
  const std::vector<std::string> kept = {"settings.reg.tmp-notes.txt", "other.reg.tmp-a1B2c3",
                                         "settings.reg.tmp-12345", "settings.reg.damaged-x"};
  for (const auto& name : kept)
    dir.Write(name, "mine");
  {
    const auto reg = SettingsFileRegistry(dir.Path()).Create();
    ASSERT_TRUE(reg->OpenKey(kSettingsKey, false));
    EXPECT_EQ(reg->ReadInteger("Speed"), 1);
    EXPECT_TRUE(dir.Exists("settings.reg.tmp-a1B2c3")) << "reading changes nothing";
  }
  SettingsFileRegistry registry(dir.Path());
  const auto reg = registry.Create();
  ASSERT_TRUE(reg->OpenKey(kSettingsKey, true));
  reg->WriteInteger("Speed", 2);
  EXPECT_FALSE(dir.Exists("settings.reg.tmp-a1B2c3"));
  EXPECT_FALSE(dir.Exists("settings.reg.tmp-zzzzzz"));
  for (const auto& name : kept)
    EXPECT_EQ(dir.Read(name), "mine") << name;
}

}  // namespace cirrel::test
