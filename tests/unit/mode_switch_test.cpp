/*
 * Checks how the argument list picks a run mode, how the preview handle argument is converted, and
 * how TryStrToInt reads decimal and hex text. Each mode case runs both ChooseRunMode and
 * ParseWindowsCommandLine, which must agree on the mode.
 */
#include <gtest/gtest.h>

#include "platform/text/str_to_int.h"
#include "startup/command_line.h"
#include "startup/mode_switch.h"

namespace cirrel::test {

struct ModeCase {
  std::vector<std::string> args;
  RunMode mode;
};

class RunModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(RunModeTest, ChoosesTheMode) {
  EXPECT_EQ(ChooseRunMode(GetParam().args), GetParam().mode);
  // The Windows program's pass reads the host's switches the same way, whatever follows them.
  EXPECT_EQ(ParseWindowsCommandLine(GetParam().args).mode, GetParam().mode);
  // The parsed switches must be the whole argument list, unchanged.
  EXPECT_EQ(ParseWindowsCommandLine(GetParam().args).switches, GetParam().args);
}

// An empty list gives kDefault, while "/", an empty string and unknown switches such as --seed
// give kSaver; letter case does not matter, and with two switches the first decides, so "/s /c" is
// kSaver.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RunModeTest,
    testing::Values(ModeCase{{}, RunMode::kDefault}, ModeCase{{"/c"}, RunMode::kConfig},
                    ModeCase{{"/C"}, RunMode::kConfig}, ModeCase{{"-c"}, RunMode::kConfig},
                    ModeCase{{"/c:1234"}, RunMode::kConfig},
                    ModeCase{{"/config"}, RunMode::kConfig}, ModeCase{{"xc"}, RunMode::kConfig},
                    ModeCase{{"/s"}, RunMode::kSaver}, ModeCase{{"/S"}, RunMode::kSaver},
                    ModeCase{{"/a"}, RunMode::kSaver}, ModeCase{{"/x"}, RunMode::kSaver},
                    ModeCase{{"cs"}, RunMode::kSaver}, ModeCase{{"/p", "1234"}, RunMode::kPreview},
                    ModeCase{{"/P"}, RunMode::kPreview}, ModeCase{{"/"}, RunMode::kSaver},
                    ModeCase{{""}, RunMode::kSaver}, ModeCase{{"/s", "/c"}, RunMode::kSaver},
                    ModeCase{{"--seed"}, RunMode::kSaver}, ModeCase{{"-root"}, RunMode::kSaver},
                    ModeCase{{"/c", "--help"}, RunMode::kConfig}));

TEST(PreviewHandle, ConvertsTheSecondArgument) {
  EXPECT_EQ(PreviewHandleArgument({"/p", "1234"}), 1234u);
  // -1 wraps to 0xFFFFFFFF, so the handle is read as an unsigned 32-bit value.
  EXPECT_EQ(PreviewHandleArgument({"/p", "-1"}), 0xFFFFFFFFu);
  EXPECT_EQ(PreviewHandleArgument({"/p", "0"}), 0u);
}

TEST(PreviewHandle, ReportsTextThatIsNoInteger) {
  const auto message = [](std::vector<std::string> args) {
    try {
      PreviewHandleArgument(args);
    } catch (const ConversionError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // The message quotes the text as given; a missing second argument reads as '', and 4294967296,
  // one past the 32-bit range, is rejected.
  EXPECT_EQ(message({"/p", "abc"}), "'abc' is not a valid integer value");
  EXPECT_EQ(message({"/p"}), "'' is not a valid integer value");
  EXPECT_EQ(message({"/p", "1e3"}), "'1e3' is not a valid integer value");
  EXPECT_EQ(message({"/p", "4294967296"}), "'4294967296' is not a valid integer value");
}

struct IntCase {
  std::string text;
  std::optional<std::int32_t> value;
};

class StrToIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, Converts) {
  EXPECT_EQ(TryStrToInt(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntTest,
    testing::Values(IntCase{"0", 0}, IntCase{"42", 42}, IntCase{"-5", -5}, IntCase{"+7", 7},
                    IntCase{"  12", 12}, IntCase{"2147483647", 2147483647},
                    IntCase{"-2147483648", INT32_MIN}, IntCase{"2147483648", std::nullopt},
                    IntCase{"99999999999", std::nullopt}, IntCase{"$1E", 30}, IntCase{"0x1e", 30},
                    IntCase{"0xFFFFFFFF", -1}, IntCase{"0x", std::nullopt},
                    IntCase{"", std::nullopt}, IntCase{"-", std::nullopt},
                    IntCase{"12 ", std::nullopt}, IntCase{"abc", std::nullopt},
                    IntCase{"1e3", std::nullopt}));

}  // namespace cirrel::test
