/*
 * Reads the Windows screen-saver switches: the character after the first one in argument 1 picks
 * the run mode, and argument 2 gives the preview host's handle.
 */
#include "startup/mode_switch.h"

#include "platform/text/str_to_int.h"

namespace cirrel {

RunMode ChooseRunMode(const std::vector<std::string>& args) {
  if (args.empty()) return RunMode::kDefault;
  const std::string& first = args[0];
  // A first argument of one character has no letter to read, so it runs the saver; "/" alone and
  // "-" alone both land there.
  const char letter = first.size() >= 2 ? first[1] : '\0';
  switch (letter) {
    case 'c':
    case 'C':
      return RunMode::kConfig;
    case 'p':
    case 'P':
      return RunMode::kPreview;
    default:
      return RunMode::kSaver;
  }
}

std::uint32_t PreviewHandleArgument(const std::vector<std::string>& args) {
  const std::string text = args.size() >= 2 ? args[1] : std::string();
  // The conversion to 32 bits is modular, so a negative number such as -1 becomes 4294967295.
  return static_cast<std::uint32_t>(StrToInt(text));
}

}  // namespace cirrel
