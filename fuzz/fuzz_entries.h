#pragma once

// The fuzz targets. Each entry takes arbitrary bytes, feeds them to one piece of the system that
// reads outside input, and checks what must hold whatever the input was. It returns the empty
// text when everything held, else what broke; a crash or a sanitizer report is a failure too.
// The libFuzzer programs (fuzz_main.cpp) and the unit test that replays the seed corpus
// (fuzz/corpus/<name>/) call the same entries.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "byte_reader.h"
#include "platform/memory/memory_window.h"
#include "platform/stored/memory_registry.h"
#include "platform/stored/reg_file.h"
#include "saver/one_window_display.h"
#include "saver/saver_run.h"
#include "saver/saver_window.h"
#include "startup/saver_composition.h"

namespace cirrel::fuzz {

using Bytes = std::span<const std::uint8_t>;
using FuzzEntry = std::string (*)(Bytes);

struct FuzzTarget {
  const char* name;  // the corpus folder and the program fuzz_<name>
  FuzzEntry entry;
};

// settings.reg text: parsing never fails, and formatting what was read gives a file that reads
// back to the same values and formats to the same text; the registry's reads of every value
// raise nothing but their registry errors.
std::string FuzzSettingsReg(Bytes bytes);

// CONTROL.INI text: the saver's "Speed" is the stored integer or the default, never anything else.
std::string FuzzControlIni(Bytes bytes);

// Command lines (arguments separated by zero bytes): the run mode, the preview host's handle, the
// setting options and the headless options are read, or refused with a one-line message that
// shows no control character and stays short, whatever the arguments held.
std::string FuzzCommandLine(Bytes bytes);

// Stored values of any type, size and data, a small screen and a seed: loading the settings,
// showing, 50 ticks and ending by a key keep the rain's state in bounds and draw only the rain's
// colours.
std::string FuzzSaverLoad(Bytes bytes);

// Stored values of any type, size and data and a list of installed fonts: the dialog's load shows
// only what its controls can show, OK writes all 23 values as the dialog writes them, and a
// dialog opened over those stores them again unchanged.
std::string FuzzDialogLoad(Bytes bytes);

// Every target in one table.
std::span<const FuzzTarget> FuzzTargets();

// A stored setting as the dialog writes it: name, whether it is a text, and the highest value
// written (0 for texts).
struct Setting {
  const char* name;
  bool text;
  std::int32_t high;
};

// The 23 settings, in the order the dialog writes them.
std::span<const Setting> StoredSettings();

// Texts a person would store: fonts that exist, one that does not, the fall-backs' triggers.
std::span<const char* const> StoredTexts();

// The 23 settings (or no key at all) decoded from the reader: per value one kind byte picks
// absent, an integer in or out of its range, raw integer bytes, a text, or any type with any data.
void StoredValuesFromBytes(ByteReader& reader, RegFile& hive);

// A saver on a memory screen with stored values in memory, run as every display runs it.
struct MemorySaver {
  MemorySaver(ScreenSize screen, RunMode mode, std::uint32_t seed);
  // Runs it until it ends: set up (a preview placed at `preview`, as by its host), then handed to
  // `next` until that says to stop.
  void Run(const OneWindowDisplay::Step& next, std::optional<ScreenSize> preview = std::nullopt);

  MemoryBackend backend;
  MemoryWindowHost host;
  MemoryRegistry registry;
  MemoryProfiles profiles;
  SaverRequest request;
  SaverComposition parts;
  SaverRun run;
};

// What must hold for the rain at any time between ticks; the empty text when it does.
std::string CheckSaverState(const SaverWindow& form, const MemoryBackend& backend);

}  // namespace cirrel::fuzz
