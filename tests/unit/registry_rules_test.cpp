// The registry reading and writing rules every platform shares, over a store held in memory.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "memory_registry.h"
#include "platform/stored/registry.h"

namespace cirrel::test {
namespace {

// Every test stores and opens its values under this key.
constexpr const char* kKey = "Software\\Cirrel200";

// Sets the type and bytes directly, so a test can store data that DwordValue and StringValue would
// not produce, such as a two-byte dword.
RegValue Raw(RegType type, std::vector<std::uint8_t> data) {
  return RegValue{type, data};
}

// hive_ is the in-memory store that the tests fill and then inspect. Each call to Open builds a
// new Registry over a MemoryStore of hive_ and replaces reg_, so any reference returned by an
// earlier With or Open is destroyed by the next call.
class RegistryRules : public ::testing::Test {
 protected:
  // An accessor with the key open and the one value stored.
  Registry& With(const std::string& name, const RegValue& value) {
    hive_.keys[kKey][name] = value;
    return Open();
  }
  Registry& Open() {
    // Opening with false must succeed, so the key must already be in hive_; that is why tests
    // touch hive_.keys[kKey] before calling Open.
    reg_ = std::make_unique<Registry>(std::make_unique<MemoryStore>(hive_));
    EXPECT_TRUE(reg_->OpenKey(kKey, false));
    return *reg_;
  }
  // Returns what() of a thrown RegistryError, or "(no error)" when action returns normally.
  // Exceptions of other types propagate.
  static std::string Message(const std::function<void()>& action) {
    try {
      action();
    } catch (const RegistryError& e) {
      return e.what();
    }
    return "(no error)";
  }

  MemoryHive hive_;
  std::unique_ptr<Registry> reg_;
};

struct IntegerCase {
  const char* what;
  RegValue stored;
  // When set, ReadInteger must return this value; when empty, message is the expected error text.
  std::optional<std::int32_t> value;  // else the message
  const char* message;
};

TEST_F(RegistryRules, ReadIntegerAcceptsOnlyDwordsThatFitFourBytes) {
  // {0x34, 0x12} is read little-endian as 0x1234. "ab" fails as a wrong type, while "abcd" and an
  // eight-byte qword fail with the get-data message.
  const std::vector<IntegerCase> cases = {
      {"a dword", DwordValue(30), 30, ""},
      {"a negative dword", DwordValue(-4), -4, ""},
      {"a two-byte dword", Raw(RegType::kDword, {0x34, 0x12}), 0x1234, ""},
      {"a short string", StringValue("ab"), std::nullopt, "Invalid data type for 'V'"},
      {"a long string", StringValue("abcd"), std::nullopt, "Failed to get data for 'V'"},
      {"four binary bytes", Raw(RegType::kBinary, {1, 0, 0, 0}), std::nullopt,
       "Invalid data type for 'V'"},
      {"a qword", Raw(RegType::kQword, {1, 0, 0, 0, 0, 0, 0, 0}), std::nullopt,
       "Failed to get data for 'V'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites V and reopens, so no case sees a Registry from an earlier one.
    Registry& reg = With("V", c.stored);
    if (c.value) {
      EXPECT_EQ(reg.ReadInteger("V"), *c.value);
    } else {
      EXPECT_EQ(Message([&] { reg.ReadInteger("V"); }), c.message);
    }
  }
}

TEST_F(RegistryRules, MissingValuesFailIntegerReadsButReadAsEmptyText) {
  // operator[] creates the empty key, so Open can open it without creating it.
  hive_.keys[kKey];
  Registry& reg = Open();
  EXPECT_EQ(Message([&] { reg.ReadInteger("Tracers"); }), "Failed to get data for 'Tracers'");
  EXPECT_EQ(Message([&] { reg.ReadBool("FontBold"); }), "Failed to get data for 'FontBold'");
  // A missing value reads as empty text instead of raising, unlike integer and bool reads.
  EXPECT_EQ(reg.ReadString("FontName"), "");
}

TEST_F(RegistryRules, ReadBoolIsAnyNonZeroDword) {
  EXPECT_TRUE(With("B", DwordValue(7)).ReadBool("B"));
  // -1 counts as true because any non-zero dword does.
  EXPECT_TRUE(With("B", DwordValue(-1)).ReadBool("B"));
  EXPECT_FALSE(With("B", DwordValue(0)).ReadBool("B"));
}

TEST_F(RegistryRules, ReadStringTakesTextUpToTheFirstZeroOfStringTypesOnly) {
  EXPECT_EQ(With("S", StringValue("Courier New")).ReadString("S"), "Courier New");
  // Expand strings are read too. Text stops at the first zero byte, data with no zero is taken
  // whole, and an empty dword reads as "" while a four-byte dword raises.
  EXPECT_EQ(With("S", Raw(RegType::kExpandString, {'%', 'A', '%', 0})).ReadString("S"), "%A%");
  EXPECT_EQ(With("S", Raw(RegType::kString, {'a', 'b', 0, 'c', 0})).ReadString("S"), "ab");
  EXPECT_EQ(With("S", Raw(RegType::kString, {'n', 'o', 'z'})).ReadString("S"), "noz");
  EXPECT_EQ(With("S", Raw(RegType::kDword, {})).ReadString("S"), "");
  EXPECT_EQ(Message([&] { With("S", DwordValue(1)).ReadString("S"); }),
            "Invalid data type for 'S'");
}

TEST_F(RegistryRules, WritesStoreDwordsAndZeroTerminatedText) {
  hive_.keys[kKey];
  Registry& reg = Open();
  reg.WriteInteger("Tracers", -2);
  reg.WriteBool("FontBold", true);
  reg.WriteBool("FontMirror", false);
  reg.WriteString("FontName", "Arial");
  reg.WriteString("CustomText", "");
  const auto& stored = hive_.keys[kKey];
  // -2 is stored as little-endian two's complement, FE FF FF FF. Bools become dwords of 1 or 0,
  // and text gets a trailing zero, so "" is stored as one zero byte.
  EXPECT_EQ(stored.at("Tracers"), Raw(RegType::kDword, {0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(stored.at("FontBold"), Raw(RegType::kDword, {1, 0, 0, 0}));
  EXPECT_EQ(stored.at("FontMirror"), Raw(RegType::kDword, {0, 0, 0, 0}));
  EXPECT_EQ(stored.at("FontName"), Raw(RegType::kString, {'A', 'r', 'i', 'a', 'l', 0}));
  EXPECT_EQ(stored.at("CustomText"), Raw(RegType::kString, {0}));
}

TEST_F(RegistryRules, FailedWritesRaiseWithTheValueName) {
  hive_.keys[kKey];
  Registry& reg = Open();
  // Writes are refused only after the key is open, so only the set step fails, and the message
  // names the value.
  hive_.refuse_writes = true;
  EXPECT_EQ(Message([&] { reg.WriteInteger("Speed", 1); }), "Failed to set data for 'Speed'");
  EXPECT_EQ(Message([&] { reg.WriteString("FontName", "x"); }),
            "Failed to set data for 'FontName'");
}

// The hive starts without the key. Opening without create fails and a write then raises; after
// OpenKey(true) the same write lands in hive_.
TEST_F(RegistryRules, OpenKeyCreatesOnlyWhenAllowed) {
  Registry reg(std::make_unique<MemoryStore>(hive_));
  EXPECT_FALSE(reg.OpenKey(kKey, false));
  EXPECT_EQ(Message([&] { reg.WriteBool("FirstUse", false); }),
            "Failed to set data for 'FirstUse'");
  EXPECT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteBool("FirstUse", false);
  EXPECT_EQ(hive_.keys[kKey].at("FirstUse"), DwordValue(0));
}

}  // namespace
}  // namespace cirrel::test
