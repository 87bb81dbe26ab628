// The run mode and the preview handle from the command line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/str_to_int.h"
#include "startup/run_mode.h"

namespace cirrel {
namespace {

struct ModeCase {
  std::vector<std::string> args;
  RunMode mode;
};

// The first character of the first argument is dropped whatever it is, so "xc" is config like
// "/c". The next character, in either case, picks c for config and p for preview. Any other
// character, or none as in "/", picks saver, and no arguments give rmDefault.
TEST(RunModeChoice, FirstArgumentLosesItsFirstCharacterAndTheNextOneDecides) {
  const std::vector<ModeCase> cases = {
      {{}, rmDefault},         {{"/c"}, rmConfig},          {{"/C"}, rmConfig},  {{"-c"}, rmConfig},
      {{"/c:1234"}, rmConfig}, {{"/config"}, rmConfig},     {{"xc"}, rmConfig},  {{"/s"}, rmSaver},
      {{"/S"}, rmSaver},       {{"/a"}, rmSaver},           {{"/x"}, rmSaver},   {{"cs"}, rmSaver},
      {{"/"}, rmSaver},        {{"/p", "1234"}, rmPreview}, {{"/P"}, rmPreview},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args)
      shown += "[" + a + "]";
    EXPECT_EQ(ChooseRunMode(c.args), c.mode) << shown;
  }
}

TEST(RunModeChoice, PreviewHandleIsTheSecondArgumentInDecimal) {
  EXPECT_EQ(PreviewHandleArgument({"/p", "1234"}), 1234u);
  // A leading $ makes the rest read as hexadecimal, so "$10" is 16.
  EXPECT_EQ(PreviewHandleArgument({"/p", "$10"}), 16u);
}

TEST(RunModeChoice, PreviewHandleThatIsNoIntegerRaisesTheConversionError) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/p", "abc"}, "'abc' is not a valid integer value"},
      {{"/p"}, "'' is not a valid integer value"},
      {{"/p", "12x"}, "'12x' is not a valid integer value"},
  };
  for (const auto& [args, message] : cases) {
    try {
      PreviewHandleArgument(args);
      ADD_FAILURE() << "no error for " << message;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

}  // namespace
}  // namespace cirrel
