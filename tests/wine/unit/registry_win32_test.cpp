// The settings through the real registry: a scratch key below HKEY_CURRENT_USER, removed after.

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/registry_win32.h"

namespace cirrel::win32 {
namespace {

class Win32Registry : public ::testing::Test {
 protected:
  // Removing the scratch key before each test as well as after means a key left by an aborted run
  // can't make OpenKey without create succeed.
  void SetUp() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, kScratch); }
  void TearDown() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, kScratch); }

  // Each call builds a new factory and accessor, so each step below starts with no key open.
  static std::unique_ptr<Registry> Accessor() { return Win32RegistryFactory().Create(); }

  // The stored type and size of a value, read past the accessor.
  static std::pair<DWORD, DWORD> TypeAndSize(const char* name) {
    DWORD type = 0, size = 0;
    ::RegGetValueA(HKEY_CURRENT_USER, kScratch, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                   &size);
    return {type, size};
  }
  static void StoreRaw(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    // A fatal assertion here returns only from this helper, not from the test.
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kScratch, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
  }

  static constexpr const char* kScratch = "Software\\CirrelTestScratch";
};

TEST_F(Win32Registry, OpenWithoutCreateFindsNoKeyAndCreateMakesIt) {
  // SetUp removed the key, so opening without create fails.
  EXPECT_FALSE(Accessor()->OpenKey(kScratch, false));
  EXPECT_TRUE(Accessor()->OpenKey(kScratch, true));
  EXPECT_TRUE(Accessor()->OpenKey(kScratch, false));
}

TEST_F(Win32Registry, WrittenValuesHaveTheSchemaTypesAndReadBack) {
  {
    const auto reg = Accessor();
    ASSERT_TRUE(reg->OpenKey(kScratch, true));
    reg->WriteBool("FirstUse", false);
    reg->WriteInteger("Tracers", -3);
    reg->WriteString("FontName", "Courier New");
    reg->WriteString("CustomText", "");
  }
  EXPECT_EQ(TypeAndSize("FirstUse"), std::make_pair(DWORD{REG_DWORD}, DWORD{4}));
  EXPECT_EQ(TypeAndSize("Tracers"), std::make_pair(DWORD{REG_DWORD}, DWORD{4}));
  // REG_SZ sizes count the terminating null: "Courier New" is 11 characters plus 1 gives 12, and
  // the empty string takes 1 byte.
  EXPECT_EQ(TypeAndSize("FontName"), std::make_pair(DWORD{REG_SZ}, DWORD{12}));
  EXPECT_EQ(TypeAndSize("CustomText"), std::make_pair(DWORD{REG_SZ}, DWORD{1}));

  const auto reg = Accessor();
  ASSERT_TRUE(reg->OpenKey(kScratch, false));
  EXPECT_FALSE(reg->ReadBool("FirstUse"));
  EXPECT_EQ(reg->ReadInteger("Tracers"), -3);
  EXPECT_EQ(reg->ReadString("FontName"), "Courier New");
  EXPECT_EQ(reg->ReadString("CustomText"), "");
  // A missing string reads as empty with no error, unlike a missing integer below.
  EXPECT_EQ(reg->ReadString("Missing"), "");
}

TEST_F(Win32Registry, ValuesOfOtherTypesAndSizesRaiseTheRegistryMessages) {
  const unsigned char eight[8] = {1};
  const unsigned char four[4] = {1};
  StoreRaw("Wide", REG_BINARY, eight, sizeof eight);
  StoreRaw("Binary", REG_BINARY, four, sizeof four);
  // Three bytes: "ab" and its terminating null; the expandable "%X%" takes four.
  StoreRaw("Text", REG_SZ, "ab", 3);
  StoreRaw("Expand", REG_EXPAND_SZ, "%X%", 4);
  const auto reg = Accessor();
  ASSERT_TRUE(reg->OpenKey(kScratch, false));
  // Returns the message of the RegistryError that the read throws, or "(no error)" when it throws
  // none.
  const auto message = [&](const auto& read) -> std::string {
    try {
      read();
    } catch (const RegistryError& e) {
      return e.what();
    }
    return "(no error)";
  };
  // Binary data of 8 bytes gives "Failed to get data", while 4-byte binary gives "Invalid data
  // type".
  EXPECT_EQ(message([&] { reg->ReadInteger("Wide"); }), "Failed to get data for 'Wide'");
  EXPECT_EQ(message([&] { reg->ReadInteger("Binary"); }), "Invalid data type for 'Binary'");
  EXPECT_EQ(message([&] { reg->ReadBool("Text"); }), "Invalid data type for 'Text'");
  EXPECT_EQ(message([&] { reg->ReadInteger("Missing"); }), "Failed to get data for 'Missing'");
  EXPECT_EQ(message([&] { reg->ReadString("Binary"); }), "Invalid data type for 'Binary'");
  // The expandable string comes back as stored, with "%X%" unexpanded.
  EXPECT_EQ(reg->ReadString("Expand"), "%X%");
}

}  // namespace
}  // namespace cirrel::win32
