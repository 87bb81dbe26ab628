// The registry's read and write rules, on the settings file off Windows.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/stored/reg_file.h"
#include "test_support.h"

namespace cirrel::test {

namespace {

// Runs the given call and returns the message of the RegistryError it throws, or "no error" when
// it returns normally; any other exception type passes through to the test.
std::string Error(const std::function<void()>& read) {
  try {
    read();
  } catch (const RegistryError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

class RegistryFile : public testing::Test {
 protected:
  // Each call builds a new Registry over the same folder, so a value is seen again only if it
  // reached the file. OpenKey's result is kept in opened instead of being asserted. With create
  // false, a missing file or key leaves opened false.
  std::unique_ptr<Registry> Open(bool create = false) {
    auto reg = registry.Create();
    opened = reg->OpenKey("Software\\Cirrel200", create);
    return reg;
  }
  // Declared before registry, and members are built in declaration order, so dir.Path() already
  // names a real folder when registry is built from it.
  TempDir dir;
  SettingsFileRegistry registry{dir.Path()};
  bool opened = false;
};

TEST_F(RegistryFile, ReadsEachTypeByTheRules) {
  // Worked values: dword:0000001e is 30, and fffffffe taken as a signed 32-bit number is -2. The
  // two bytes 07,00 under hex(4) read as 7. Strings end at their first zero byte, so Cut reads "A"
  // and Expand reads "AB".
  dir.Write("settings.reg", SettingsText({
                                "\"Int\"=dword:0000001e",
                                "\"Negative\"=dword:fffffffe",
                                "\"Text\"=\"Courier \\\"New\\\"\"",
                                "\"Expand\"=hex(2):41,42,00",
                                "\"Cut\"=hex(1):41,00,42,00",
                                "\"Empty\"=hex(1):",
                                "\"Short\"=hex(4):07,00",
                                "\"Long\"=hex(4):01,00,00,00,00",
                                "\"Binary\"=hex:01,00,00,00",
                                "\"Big\"=hex(5):00,00,00,01",
                            }));
  auto reg = Open();
  ASSERT_TRUE(opened);
  EXPECT_EQ(reg->ReadInteger("Int"), 30);
  EXPECT_EQ(reg->ReadInteger("int"), 30) << "names match ignoring case";
  EXPECT_EQ(reg->ReadInteger("Negative"), -2);
  // Any nonzero integer reads as true, so the -2 stored in Negative does.
  EXPECT_TRUE(reg->ReadBool("Negative"));
  EXPECT_EQ(reg->ReadInteger("Short"), 7);
  EXPECT_EQ(reg->ReadString("Text"), "Courier \"New\"");
  EXPECT_EQ(reg->ReadString("Expand"), "AB");
  EXPECT_EQ(reg->ReadString("Cut"), "A");
  // An empty hex(1) value and a missing name both read as the empty string; only the integer read
  // of a missing name throws.
  EXPECT_EQ(reg->ReadString("Empty"), "");
  EXPECT_EQ(reg->ReadString("Missing"), "");
  EXPECT_EQ(Error([&] { reg->ReadInteger("Missing"); }), "Failed to get data for 'Missing'");
  // Five bytes are more than an integer's four, so Long fails on its size, while Short's two bytes
  // read as 7.
  EXPECT_EQ(Error([&] { reg->ReadInteger("Long"); }), "Failed to get data for 'Long'");
  EXPECT_EQ(Error([&] { reg->ReadInteger("Text"); }), "Failed to get data for 'Text'")
      << "a text longer than 4 bytes does not fit the integer";
  // Expand's three bytes fit, so its type is what fails. Together with Text above, this shows an
  // integer read reports a bad size before a bad type.
  EXPECT_EQ(Error([&] { reg->ReadInteger("Expand"); }), "Invalid data type for 'Expand'");
  EXPECT_EQ(Error([&] { reg->ReadBool("Binary"); }), "Invalid data type for 'Binary'");
  // hex(5) is the big-endian dword type, which ReadInteger rejects even though its four bytes fit.
  EXPECT_EQ(Error([&] { reg->ReadInteger("Big"); }), "Invalid data type for 'Big'");
  EXPECT_EQ(Error([&] { reg->ReadString("Int"); }), "Invalid data type for 'Int'");
}

TEST_F(RegistryFile, MissingFileOrKeyDoesNotOpen) {
  // With no settings.reg at all, the key does not open.
  Open();
  EXPECT_FALSE(opened);
  // A file holding only another key's section still leaves this key closed when create is false.
  dir.Write("settings.reg",
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n\"A\"=dword:1\r\n");
  Open();
  EXPECT_FALSE(opened);
  EXPECT_FALSE(dir.Exists("settings.reg.tmp")) << "reading writes nothing";
}

TEST_F(RegistryFile, WritesRoundTripAndKeepOtherKeys) {
  dir.Write("settings.reg",
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n\"Keep\"=\"me\"\r\n");
  {
    // With create true, the key opens even though the file holds only another key's section.
    auto reg = Open(true);
    ASSERT_TRUE(opened);
    reg->WriteInteger("Tracers", -3);
    reg->WriteBool("FontBold", true);
    // A quote, a backslash and a byte above 127 must all come back unchanged.
    reg->WriteString("CustomText", "a\"b\\c\xE9");
    reg->WriteString("Odd", "two\nlines");
    // Writing the same name again replaces its value; the file checked below holds Tracers as
    // dword:00000005.
    reg->WriteInteger("Tracers", 5);
  }
  auto reg = Open();
  ASSERT_TRUE(opened);
  EXPECT_EQ(reg->ReadInteger("Tracers"), 5);
  // WriteBool stores true as the integer 1.
  EXPECT_EQ(reg->ReadInteger("FontBold"), 1);
  EXPECT_EQ(reg->ReadString("CustomText"), "a\"b\\c\xE9");
  EXPECT_EQ(reg->ReadString("Odd"), "two\nlines");
  const std::string text = dir.Read("settings.reg");
  // rfind from position 0 can only match at the start, so this checks that the file begins with
  // the header.
  EXPECT_EQ(text.rfind("REGEDIT4\r\n", 0), 0u);
  EXPECT_NE(text.find("\"Keep\"=\"me\""), std::string::npos);
  EXPECT_NE(text.find("\"Tracers\"=dword:00000005"), std::string::npos);
  // A string holding a newline is stored as hex(1) bytes with a closing 00, which the read above
  // turns back into the same text.
  EXPECT_NE(text.find("\"Odd\"=hex(1):74,77,6f,0a,6c,69,6e,65,73,00"), std::string::npos);
  for (const auto& name : dir.Entries()) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " left behind";
  }
}

// Damaged files never crash the reader, and the next write keeps every value that could be read
// and keeps the damaged file aside.
struct DamagedCase {
  // Test name for the case; the generator in the instantiation turns its spaces into underscores.
  const char* label;
  std::string text;
  // Whether the next write must set the original aside as exactly one settings.reg.damaged-* file
  // holding the text byte for byte; when false, no such file may appear.
  bool keeps_a_copy;
};

class DamagedFile : public RegistryFile, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, ReadsWhatItCanAndLosesNothingOnWrite) {
  const DamagedCase& c = GetParam();
  dir.Write("settings.reg", c.text);
  {
    // The first open may fail on damaged text. When it opens, a string read must not throw, and an
    // integer read may throw only RegistryError.
    auto reg = Open();
    if (opened) {
      EXPECT_NO_THROW(reg->ReadString("CustomText"));
      try {
        reg->ReadInteger("Tracers");
      } catch (const RegistryError&) {
      }
    }
  }
  {
    // Whatever the damage, opening with create true must succeed so that the write can go ahead.
    auto reg = Open(true);
    ASSERT_TRUE(opened);
    reg->WriteInteger("Erasers", 2);
  }
  auto reg = Open();
  ASSERT_TRUE(opened);
  EXPECT_EQ(reg->ReadInteger("Erasers"), 2);
  // Only texts holding the Tracers line with 4 are checked. In "duplicates" a line with 1 comes
  // first, so the later line is the one that must win.
  if (c.text.find("\"Tracers\"=dword:00000004") != std::string::npos) {
    EXPECT_EQ(reg->ReadInteger("Tracers"), 4) << "a value that could be read survives";
  }
  int copies = 0;
  for (const auto& name : dir.Entries()) {
    // find returning 0 means the entry's name starts with this prefix.
    if (name.find("settings.reg.damaged-") == 0) {
      ++copies;
      EXPECT_EQ(dir.Read(name), c.text) << "the damaged file is kept whole";
    }
  }
  EXPECT_EQ(copies, c.keeps_a_copy ? 1 : 0);
}

// Texts with embedded NULs use the (pointer, length) string constructor, since a plain literal
// would end at its first NUL. Per the flags, a value type word the reader does not know (qword:)
// keeps a copy, while hex(ffffffff) does not.
INSTANTIATE_TEST_SUITE_P(
    Texts, DamagedFile,
    testing::Values(
        DamagedCase{"truncated",
                    SettingsText({"\"Tracers\"=dword:00000004", "\"CustomText\"=\"CIR"}), true},
        DamagedCase{"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\xff\xfe garbage", 20), true},
        DamagedCase{"duplicates",
                    SettingsText({"\"Tracers\"=dword:00000001", "\"Tracers\"=dword:00000004"}) +
                        "[HKEY_CURRENT_USER\\Software\\Cirrel200]\r\n\"Density\"=dword:3\r\n",
                    false},
        DamagedCase{"unknown type", SettingsText({"\"Tracers\"=dword:00000004", "\"X\"=qword:12"}),
                    true},
        DamagedCase{"nul and high bytes",
                    SettingsText({"\"Tracers\"=dword:00000004",
                                  std::string("\"CustomText\"=\"a\0b\xff\"", 19)}),
                    false},
        DamagedCase{
            "lone line endings",
            "REGEDIT4\r\r[HKEY_CURRENT_USER\\Software\\Cirrel200]\r\"Tracers\"=dword:00000004\r",
            false},
        DamagedCase{"no header",
                    "[HKEY_CURRENT_USER\\Software\\Cirrel200]\n\"Tracers\"=dword:00000004\n", true},
        DamagedCase{"empty", "", false},
        DamagedCase{"nul bytes outside strings",
                    SettingsText({"\"Tracers\"=dword:00000004",
                                  std::string("\"Erasers\"=dword:0000\0"
                                              "002",
                                              24),
                                  std::string("\0\0\0\0", 4)}),
                    true},
        DamagedCase{"invalid utf8",
                    SettingsText({"\"Tracers\"=dword:00000004", "\"\xC0\x80\xFF\"=dword:00000001",
                                  "\"CustomText\"=\"\xED\xA0\x80\xF8\x88\x80\x80\x80\""}),
                    false},
        DamagedCase{
            "lf endings",
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Cirrel200]\n\"Tracers\"=dword:00000004\n",
            false},
        DamagedCase{"mixed endings",
                    "REGEDIT4\r\n\r[HKEY_CURRENT_USER\\Software\\Cirrel200]\n\"Speed\"=dword:1\r"
                    "\"Tracers\"=dword:00000004\r\n\"Density\"=dword:3",
                    false},
        DamagedCase{"utf16 export",
                    std::string("\xFF\xFEW\0i\0n\0d\0o\0w\0s\0 \0R\0e\0g\0\r\0\n\0", 28), true},
        DamagedCase{"unknown type number",
                    SettingsText({"\"Tracers\"=dword:00000004", "\"Odd\"=hex(ffffffff):01"}),
                    false}),
    [](const auto& info) {
      std::string name = info.param.label;
      // Test names may not contain spaces, so each label's spaces become underscores.
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(RegFileFormat, ContinuedHexLinesAndDeletions) {
  // A trailing backslash continues a hex line past the next line's leading blanks. "Gone"=-
  // removes the value set just before it. @ names the default value, stored under the empty name.
  const RegFile file = ParseRegFile(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Cirrel200]\n"
      "\"Text\"=hex(1):43,49,\\\n  52,00\n\"Gone\"=dword:1\n\"Gone\"=-\n@=\"default\"\n");
  EXPECT_FALSE(file.damaged);
  // The section is found by a lowercased path, so section lookup ignores case.
  const RegSection* section = file.Find("hkey_current_user\\software\\cirrel200");
  ASSERT_NE(section, nullptr);
  ASSERT_NE(section->Find("Text"), nullptr);
  // The bytes joined across the continuation line must equal StringValue("CIR").
  EXPECT_EQ(*section->Find("Text"), StringValue("CIR"));
  EXPECT_EQ(section->Find("Gone"), nullptr);
  ASSERT_NE(section->Find(""), nullptr);
  // Formatting, parsing and formatting again gives the same text, so the formatted output survives
  // a round trip unchanged.
  EXPECT_EQ(FormatRegFile(ParseRegFile(FormatRegFile(file))), FormatRegFile(file));
}

// Each type keeps its number through a read and a write: the named ones and any other.
TEST(RegFileFormat, EveryTypeIsWrittenBackAsItWasRead) {
  struct TypeCase {
    const char* line;
    RegType type;
  };
  // Short has only two bytes under hex(4), yet its type is kDword and it is written back as the
  // same hex(4) line. hex(ffff0000) keeps a type number that has no name.
  const TypeCase cases[] = {
      {"\"Int\"=dword:0000001e", RegType::kDword},
      {"\"Text\"=\"Courier New\"", RegType::kString},
      {"\"Expand\"=hex(2):41,42,00", RegType::kExpandString},
      {"\"Binary\"=hex:01,00", RegType::kBinary},
      {"\"Short\"=hex(4):07,00", RegType::kDword},
      {"\"Big\"=hex(5):00,00,00,01", RegType::kDwordBigEndian},
      {"\"Link\"=hex(6):41,00", RegType::kLink},
      {"\"Multi\"=hex(7):41,00,00", RegType::kMultiString},
      {"\"Quad\"=hex(b):01,00,00,00,00,00,00,00", RegType::kQword},
      {"\"None\"=hex(0):", RegType::kNone},
      {"\"Odd\"=hex(ffff0000):07,00,00,00", static_cast<RegType>(0xFFFF0000u)},
  };
  for (const TypeCase& c : cases) {
    // The expected text is SettingsText's output followed by one more CRLF, which FormatRegFile
    // must reproduce exactly.
    const std::string text = SettingsText({c.line}) + "\r\n";
    const RegFile file = ParseRegFile(text);
    ASSERT_FALSE(file.damaged) << c.line;
    const auto& values = file.Sections().at(0).Values();
    ASSERT_EQ(values.size(), 1u) << c.line;
    EXPECT_EQ(values.front().second.type, c.type) << c.line;
    EXPECT_EQ(FormatRegFile(file), text) << c.line;
  }
}

// Reading costs the same per value in a file of a hundred values and of a hundred thousand: each
// value is found through the key's index, not by a walk over the values read before it. Removals
// ("Name"=-) cost no more than additions.
TEST(RegFileFormat, ReadingCostGrowsWithTheFileNotWithItsSquare) {
  for (const std::size_t count : {std::size_t{100}, std::size_t{100000}}) {
    std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Cirrel200]\r\n";
    for (std::size_t i = 0; i < count; ++i) {
      text += "\"Value" + std::to_string(i) + "\"=dword:00000001\r\n";
    }
    // Removes every even-numbered value through a lowercase name, so each removal also tests
    // case-insensitive matching.
    for (std::size_t i = 0; i < count; i += 2)
      text += "\"value" + std::to_string(i) + "\"=-\r\n";
    // VALUE1 overwrites Value1 in place, and Value0, removed above, is set again.
    text += "\"VALUE1\"=dword:00000007\r\n\"Value0\"=\"back\"\r\n";
    const RegFile file = ParseRegFile(text);
    ASSERT_FALSE(file.damaged);
    const RegSection& section = file.Sections().at(0);
    // For 100 values: 100 setting lines, 50 removals and 2 final lines make 152, so the bound is
    // 456 comparisons. A search over earlier values for each line would far exceed the bound at
    // 100000.
    const std::size_t lines = count + count / 2 + 2;
    EXPECT_LE(section.NameComparisons(), 3 * lines) << count << " values";
    // 100 values minus the 50 removed leaves 50; Value0 set again makes 51, which is count / 2 +
    // 1.
    ASSERT_EQ(section.Values().size(), count / 2 + 1);
    // Value0 was removed, so the first survivor is Value1, which keeps its place and its first
    // spelling through the VALUE1 overwrite.
    EXPECT_EQ(section.Values().front().first, "Value1");
    EXPECT_EQ(section.Values().back(), (RegSection::Entry{"Value0", StringValue("back")}))
        << "a value removed and set again comes last, as a new one";
    ASSERT_NE(section.Find("value1"), nullptr);
    // The overwrite through VALUE1 changed the data to 7.
    EXPECT_EQ(*section.Find("value1"), DwordValue(7));
    // Value2 was removed by "value2"=-.
    EXPECT_EQ(section.Find("Value2"), nullptr);
  }
}

// A hex value continued over a great many lines is read in one pass too.
TEST(RegFileFormat, LongContinuedValueReadsWhole) {
  std::string text = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Cirrel200]\n\"Blob\"=hex:";
  // Each pass adds one byte, 41, then a continuation; with the final 00, the blob holds 200000 + 1
  // = 200001 bytes.
  for (int i = 0; i < 200000; ++i)
    text += "41,\\\n  ";
  text += "00\n";
  const RegFile file = ParseRegFile(text);
  EXPECT_FALSE(file.damaged);
  const RegValue* blob = file.Sections().at(0).Find("Blob");
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->data.size(), 200001u);
}

// The folder turns read-only halfway through the dialog's OK: the write that fails reports its
// value's name, the values written before it stay stored, the later ones keep their old data.
TEST_F(RegistryFile, ReadOnlyFolderFailsTheWriteAndKeepsEarlierValues) {
  // The file starts with Erasers at 3, which is what the failing write below must leave.
  dir.Write("settings.reg", SettingsText(StoredValues({})));
  GiveToUnprivileged(dir.Path());
  // RunUnprivileged runs the lambda as a user without root's rights and returns an empty optional
  // when it cannot, which skips the test. Root would ignore the folder's mode.
  const auto report = RunUnprivileged([&]() -> std::string {
    const auto reg = registry.Create();
    if (!reg->OpenKey("Software\\Cirrel200", true)) return "the key did not open";
    reg->WriteInteger("Speed", 3);
    reg->WriteInteger("Tracers", 0);
    ::chmod(dir.Path().c_str(), 0500);
    const std::string error = Error([&] { reg->WriteInteger("Erasers", 5); });
    ::chmod(dir.Path().c_str(), 0700);
    // An empty string means the expected error came; anything else is shown through the EXPECT_EQ
    // below.
    return error == "Failed to set data for 'Erasers'" ? "" : "the write said: " + error;
  });
  if (!report) GTEST_SKIP() << "cannot give up root's rights here";
  EXPECT_EQ(*report, "");
  auto reg = Open();
  ASSERT_TRUE(opened);
  EXPECT_EQ(reg->ReadInteger("Speed"), 3);
  EXPECT_EQ(reg->ReadInteger("Tracers"), 0);
  EXPECT_EQ(reg->ReadInteger("Erasers"), 3) << "the value that failed keeps its old data";
  for (const auto& name : dir.Entries()) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " left behind";
  }
}

}  // namespace cirrel::test

namespace cirrel::test {
namespace {

// A settings.reg that is a symbolic link, as a dotfile manager makes it, and whether a write goes
// through it to the file it leads to.
struct LinkCase {
  // Lets gtest print a failing case by its name rather than its raw bytes.
  friend void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }
  const char* name;
  // A leading '/' marks a path under the test's root folder, not under the filesystem's root.
  std::string link;         // where settings.reg leads, from the test's folder
  mode_t settings_mode;     // the settings folder
  mode_t dotfiles_mode;     // the folder the link leads into
  bool another_users_link;  // settings.reg belongs to another user
  // Whether the write goes through the link. When true, settings.reg stays a link. When false,
  // settings.reg becomes a regular file and the link's target keeps its old text.
  bool followed;
};

class SettingsLink : public testing::TestWithParam<LinkCase> {};

TEST_P(SettingsLink, IsWrittenThroughOnlyInFoldersClosedToOthers) {
  const LinkCase& c = GetParam();
  TempDir root;
  const std::string settings = root.Path() + "/settings";
  const std::string dotfiles = root.Path() + "/dotfiles";
  ASSERT_EQ(::mkdir(settings.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dotfiles.c_str(), 0700), 0);
  const std::string old_text = SettingsText({"\"Tracers\"=dword:00000004", "\"Keep\"=\"me\""});
  root.Write("dotfiles/cirrel.reg", old_text);
  // second-link leads on to cirrel.reg, so ThroughTwoLinks and IntoAFolderTheGroupWrites resolve
  // through two links.
  ASSERT_EQ(::symlink("cirrel.reg", (dotfiles + "/second-link").c_str()), 0);
  const std::string link = settings + "/settings.reg";
  // Relative targets are kept as written; the system resolves them from the link's own folder,
  // settings.
  const std::string target = c.link.front() == '/' ? root.Path() + c.link : c.link;
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // lchown changes the owner of the link itself, not of its target. When the test lacks the right
  // to do so, the case is skipped.
  if (c.another_users_link && ::lchown(link.c_str(), 65534, 65534) != 0) {
    GTEST_SKIP() << "cannot give the link to another user here";
  }
  ::chmod(settings.c_str(), c.settings_mode);
  ::chmod(dotfiles.c_str(), c.dotfiles_mode);

  // exists follows the link, so this is false only for the target not yet there, where Keep then
  // reads empty.
  const bool target_there = std::filesystem::exists(link);

  SettingsFileRegistry registry(settings);
  {
    const auto reg = registry.Create();
    ASSERT_TRUE(reg->OpenKey("Software\\Cirrel200", true));
    // Whether or not the link is followed, the write must succeed and read back as 2.
    reg->WriteInteger("Tracers", 2);
  }
  const auto reg = registry.Create();
  ASSERT_TRUE(reg->OpenKey("Software\\Cirrel200", false));
  EXPECT_EQ(reg->ReadInteger("Tracers"), 2);
  EXPECT_EQ(reg->ReadString("Keep"), target_there ? "me" : "");

  struct stat info {};
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  // lstat does not follow the link, so S_ISLNK shows whether settings.reg is still the link.
  EXPECT_EQ(S_ISLNK(info.st_mode), c.followed) << "settings.reg is still the link";
  if (!c.followed) {
    EXPECT_EQ(root.Read("dotfiles/cirrel.reg"), old_text) << "what the link led to is untouched";
  }
  // A .tmp entry in either folder means a write left its temporary file behind.
  for (const std::string folder : {"settings", "dotfiles"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root.Path() + "/" + folder)) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
          << entry.path() << " left behind";
    }
  }
  ::chmod(dotfiles.c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLink,
    testing::Values(
        LinkCase{"Relative", "../dotfiles/cirrel.reg", 0700, 0755, false, true},
        LinkCase{"Absolute", "/dotfiles/cirrel.reg", 0700, 0700, false, true},
        LinkCase{"ThroughTwoLinks", "../dotfiles/second-link", 0700, 0700, false, true},
        LinkCase{"ToAFileNotYetThere", "../dotfiles/new.reg", 0700, 0700, false, true},
        LinkCase{"IntoAFolderOthersWrite", "../dotfiles/cirrel.reg", 0700, 0777, false, false},
        LinkCase{"IntoAFolderTheGroupWrites", "../dotfiles/second-link", 0700, 0770, false, false},
        LinkCase{"FromAFolderOthersWrite", "../dotfiles/cirrel.reg", 0777, 0700, false, false},
        LinkCase{"OfAnotherUser", "../dotfiles/cirrel.reg", 0700, 0700, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cirrel::test
