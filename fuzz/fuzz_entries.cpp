/*
 * Decodes arbitrary bytes into registry text, CONTROL.INI text, command lines, stored settings and
 * saver runs, drives each through the program's own code, and returns the first broken rule as a
 * message or the empty string. kSettings and kTexts feed both StoredValuesFromBytes and the dialog
 * checks. The dialog target calls OpenAndSave twice, stored to saved to saved_again, and runs
 * CheckWrittenByTheDialog after each call. The saver target fills a MemorySaver's registry and
 * profiles after constructing it but before Run, then calls CheckSaverState before every tick. A
 * command line passes through mode choice, handle conversion, integer round trips and then
 * ParseCommandLine, in that order.
 */
#include "fuzz_entries.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "config/config_form.h"
#include "platform/memory/memory_window.h"
#include "platform/stored/memory_registry.h"
#include "platform/text/shown_text.h"
#include "platform/text/str_to_int.h"
#include "settings/application_title.h"
#include "settings/schema.h"
#include "settings/setting_options.h"
#include "startup/command_line.h"
#include "startup/mode_switch.h"

namespace cirrel::fuzz {

namespace {

// FuzzSaverLoad takes width as 1 + Half() % 320 and height as 1 + Half() % 240, so a screen is
// never zero-sized.
constexpr int kMaxScreenWidth = 320;  // the saver target's screens stay small: many runs a second
constexpr int kMaxScreenHeight = 240;
// The number of ticks run after set-up; the state is checked once more after the last tick, and
// then the mouse and a key end the run.
constexpr int kTicks = 50;
// Arguments stops after this many pieces, and any bytes after the sixteenth piece are dropped.
constexpr std::size_t kMaxArguments = 16;
// A refusal's own words take at most this many characters beside the value it shows.
constexpr std::size_t kMaxMessageWords = 100;

// A view of the caller's bytes, not a copy, so it must not outlive the span it came from.
std::string_view AsText(Bytes bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The table's size must stay at 23, because CheckWrittenByTheDialog requires exactly this many
// values. high is inclusive: Speed's 3 lets kinds 1 and 2 write 0 to 3.
constexpr std::array<Setting, 23> kSettings = {{
    {value::FirstUse, false, 0}, {value::Speed, false, 3},        {value::Tracers, false, 5},
    {value::Erasers, false, 5},  {value::Density, false, 9},      {value::Scrolling, false, 5},
    {value::Shocks, false, 5},   {value::CustomSubtle, false, 9}, {value::CustomOften, false, 9},
    {value::CellSize, false, 7}, {value::CustomText, true, 0},    {value::FontName, true, 0},
    {value::FontBold, false, 1}, {value::FontMirror, false, 1},   {value::FontFlash, false, 1},
    {value::TextA1, false, 1},   {value::TextA2, false, 1},       {value::TextA3, false, 1},
    {value::TextA4, false, 1},   {value::TextA5, false, 1},       {value::TextA6, false, 1},
    {value::TextA7, false, 1},   {value::Idle, false, 1},
}};

// Texts for kinds 1 and 2 of a text setting, picked by Byte() % 8.
constexpr std::array<const char*, 8> kTexts = {
    "",       "CIRREL",          "Courier New",      "Arial",
    "Tahoma", "Liberation Mono", "\x01\x1f\x80\xff", "No Such Font"};

// Kind 7's values; none of them lies in 0..9, the widest range in kSettings, so each one tests
// out-of-range handling.
constexpr std::array<std::int32_t, 8> kExtremes = {INT32_MIN, INT32_MAX, -1,     10,
                                                   256,       65536,     -65536, 1000000};

// Nothing when the value is to be absent.
std::optional<RegValue> ValueFromBytes(ByteReader& in, const Setting& setting) {
  // A kind byte of 0 gives an absent value. An exhausted reader gives 0 here, so every value after
  // the end of the input is absent.
  switch (in.Byte() % 8) {
    case 1:
    case 2:  // what the dialog writes
      if (setting.text) return StringValue(kTexts[in.Byte() % kTexts.size()]);
      // high + 1 keeps the top value reachable: for Speed, a byte of 7 gives 7 % 4 = 3.
      return DwordValue(in.Byte() % (setting.high + 1));
    case 3:  // a small integer, mostly out of range
      // Sign-extends one byte, so 0xFF stores -1 and 0x80 stores -128.
      return DwordValue(static_cast<std::int8_t>(in.Byte()));
    case 4:
      // Four little-endian bytes reinterpreted as signed; 0xFFFFFFFF becomes -1.
      return DwordValue(static_cast<std::int32_t>(in.Word()));
    case 5:  // a text of any bytes
      // 0 to 63 bytes of any value, or fewer when the input runs out.
      return StringValue(in.Text(in.Byte() % 64));
    case 6: {  // any type, any size
      RegValue v;
      // The type is 0 to 11 and the data 0 to 8 bytes, so the data size need not fit the type.
      v.type = static_cast<RegType>(in.Byte() % 12);
      v.data = in.Bytes(in.Byte() % 9);
      return v;
    }
    case 7:
      return DwordValue(kExtremes[in.Byte() % kExtremes.size()]);
    default:
      return std::nullopt;
  }
}

// Installed fonts the dialog may be shown, in mixed case and order.
constexpr std::array<const char*, 6> kFonts = {"Tahoma",      "Liberation Mono", "courier new",
                                               "DejaVu Sans", "Arial",           "Courier New"};

// Ignores every link the dialog opens, so the run never leaves memory.
class NoLauncher : public LinkLauncher {
 public:
  void Open(const std::string&) override {}
};

// OpenAndSave requires exactly one Close from a single OK.
class CountingCloser : public DialogCloser {
 public:
  void Close() override { ++closes; }
  int closes = 0;
};

// Reads from one registry and, once switched, writes to another.
class SwitchingRegistry : public RegistryFactory {
 public:
  // Create forwards to current, so repointing current changes which registry the dialog's next
  // Create reaches.
  explicit SwitchingRegistry(RegistryFactory& first) : current(&first) {}
  std::unique_ptr<Registry> Create() override { return current->Create(); }
  RegistryFactory* current;
};

// Null when the hive has no settings key.
const RegSection* SettingsSection(const RegFile& hive) {
  return hive.Find(std::string(kCurrentUserRoot) + "\\" + kSettingsKey);
}

// Opens the dialog over one registry and presses OK into another.
std::string OpenAndSave(RegistryFactory& from, RegistryFactory& to,
                        const std::vector<std::string>& fonts) {
  SwitchingRegistry registry(from);
  NoLauncher launcher;
  CountingCloser closer;
  SettingsDialog form(ConfigServices{registry, launcher, closer});
  // Load runs while current still points at `from`, so the controls show the values read from it.
  form.Load(fonts);
  for (const Slider* slider : {&form.speed_slider, &form.tracers_slider, &form.erasers_slider,
                               &form.density_slider, &form.scrolling_slider, &form.shocks_slider,
                               &form.subtle_slider, &form.often_slider, &form.size_slider}) {
    // Each slider must show a position within 0..Max, whatever the stored value was.
    if (slider->Position() < 0 || slider->Position() > slider->Max()) {
      return "a slider shows " + std::to_string(slider->Position());
    }
  }
  const std::string font = form.font_list.Text();
  // The match is exact and case-sensitive. With only the "courier new" bit set, showing "Courier
  // New" fails.
  if (!font.empty() && std::find(fonts.begin(), fonts.end(), font) == fonts.end()) {
    return "the font box shows '" + font + "', which is not installed";
  }
  // The switch comes after Load and the checks, so StoreAndClose writes into `to` and `from` stays
  // as decoded.
  registry.current = &to;
  form.StoreAndClose();
  if (closer.closes != 1) return "OK did not close the dialog once";
  return {};
}

// Every value as the dialog writes it: all 23, of their types, each in its control's range.
std::string CheckWrittenByTheDialog(const RegFile& hive) {
  const RegSection* section = SettingsSection(hive);
  // Comparing the count also rejects extra values that OK did not write.
  if (!section || section->Values().size() != kSettings.size()) return "OK did not write 23 values";
  for (const Setting& setting : kSettings) {
    const RegValue* value = section->Find(setting.name);
    if (!value) return std::string("OK did not write ") + setting.name;
    // A value counts as text only with the string type, non-empty data and a trailing zero byte.
    const bool text =
        value->type == RegType::kString && !value->data.empty() && value->data.back() == 0;
    if (setting.text != text) return std::string("OK wrote ") + setting.name + " as another type";
    if (text) continue;
    // Decodes four little-endian bytes. Any other size gives 0xFFFFFFFF, which exceeds every high,
    // so data of the wrong size fails the range check.
    const auto bits = value->data.size() == 4
                          ? value->data[0] | (value->data[1] << 8) | (value->data[2] << 16) |
                                (std::uint32_t{value->data[3]} << 24)
                          : 0xFFFFFFFFu;
    if (value->type != RegType::kDword || bits > static_cast<std::uint32_t>(setting.high)) {
      return std::string("OK wrote ") + setting.name + " out of its range";
    }
  }
  return {};
}

// Sections are compared pairwise in order, so the same sections in another order count as
// different.
bool SameValues(const RegFile& a, const RegFile& b) {
  if (a.Sections().size() != b.Sections().size()) return false;
  for (std::size_t i = 0; i < a.Sections().size(); ++i) {
    if (a.Sections()[i].path != b.Sections()[i].path) return false;
    if (a.Sections()[i].Values() != b.Sections()[i].Values()) return false;
  }
  return true;
}

std::vector<std::string> Arguments(Bytes bytes) {
  std::vector<std::string> args;
  // Empty input gives no arguments, which FuzzCommandLine ties to the default mode. A single zero
  // byte gives two empty arguments.
  if (bytes.empty()) return args;
  std::string_view rest = AsText(bytes);
  while (args.size() < kMaxArguments) {
    const auto zero = rest.find('\0');
    // Without a zero byte, npos makes substr take the rest, and the loop then ends.
    args.emplace_back(rest.substr(0, zero));
    if (zero == std::string_view::npos) break;
    rest.remove_prefix(zero + 1);
  }
  return args;
}

// A refusal is one short line that a terminal shows as it is: no control character (C0, DEL or
// C1), and no longer than its words and one shown value.
std::string CheckRefusal(std::string_view message) {
  if (message.empty()) return "the command line was refused without a message";
  std::size_t characters = 0;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(message[i]);
    // next is 0 past the end, so a lone 0xC2 as the last byte is not treated as a control
    // character.
    const auto next = i + 1 < message.size() ? static_cast<std::uint8_t>(message[i + 1]) : 0;
    // C1 controls U+0080..U+009F are encoded in UTF-8 as C2 80 to C2 9F.
    if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) {
      return "a refusal holds the control character " + std::to_string(byte) + ": " +
             ShownValue(message);
    }
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (C3 A9) counts as
    // one character.
    characters += (byte & 0xC0) != 0x80;
  }
  if (characters > kShownLength + kMaxMessageWords) {
    return "a refusal of " + std::to_string(characters) + " characters: " + ShownValue(message);
  }
  return {};
}

// The command-line pass gives a request whose parts fit its launch, or refuses the line with a
// one-line message.
std::string CheckCommandLine(const std::vector<std::string>& args) {
  LaunchRequest r;
  try {
    r = ParseCommandLine(args, "");
  } catch (const CommandLineError& e) {
    return CheckRefusal(e.what());
  }
  // Names in this list may be set by options without a kSettings entry, but only as DWORDs.
  const auto independent = IndependentValues();
  for (const auto& o : r.overrides) {
    if (std::find(independent.begin(), independent.end(), o.name) != independent.end()) {
      if (o.value.type != RegType::kDword) return "an option set " + o.name + " wrongly";
      continue;
    }
    const auto setting = std::find_if(kSettings.begin(), kSettings.end(),
                                      [&](const Setting& s) { return o.name == s.name; });
    if (setting == kSettings.end()) return "an option set the unknown value " + o.name;
    // A text setting must arrive as a string, and an integer setting as anything else.
    if ((o.value.type == RegType::kString) != setting->text)
      return "an option set " + o.name + " wrongly";
  }
  if (r.size.width < 1 || r.size.height < 1 || r.size.width > 16384 || r.size.height > 16384) {
    return "the command line accepted a screen of " + std::to_string(r.size.width) + "x" +
           std::to_string(r.size.height);
  }
  if (r.ticks && *r.ticks < 0) return "the command line accepted a negative tick count";
  if (r.scale && !(*r.scale >= 0.5 && *r.scale <= 8)) return "the command line accepted a scale";
  const bool headless = r.action == LaunchAction::kRecord || r.action == LaunchAction::kDumpGrid;
  // The two sides must differ: --record with an empty path fails, and so does a path with any
  // other action.
  if ((r.action == LaunchAction::kRecord) == r.record_path.empty()) {
    return "a record path without --record, or --record without one";
  }
  if (r.daemon.has_value() != (r.action == LaunchAction::kDaemon)) {
    return "a daemon window outside the daemon's launch";
  }
  const bool informs = r.action == LaunchAction::kHelp || r.action == LaunchAction::kVersion;
  // Help and version are exempt because they end before any window or mode matters.
  if (!informs && (headless || r.action == LaunchAction::kDialog) && (r.monitors || r.backend)) {
    return "a window's option accepted without a window";
  }
  if (!informs && r.action == LaunchAction::kDialog && !r.overrides.empty()) {
    return "setting options accepted for the dialog";
  }
  // --store needs at least one setting option and accepts no switch.
  if (r.action == LaunchAction::kStore && (r.overrides.empty() || !r.switches.empty())) {
    return "--store accepted without a setting option or with a switch";
  }
  if (r.action == LaunchAction::kOnIdle &&
      (r.idle_seconds < 1 || r.idle_seconds > 86400 || !r.switches.empty())) {
    return "--on-idle accepted an idle time of " + std::to_string(r.idle_seconds) +
           " s or a switch";
  }
  const bool switched = r.action == LaunchAction::kDialog || r.action == LaunchAction::kSaver ||
                        r.action == LaunchAction::kPreview;
  // Only the first switch is checked, since it is the one that chose the mode.
  if (switched && !r.switches.empty()) {
    // A lead character and a letter, as the screen-saver host writes a switch.
    const std::string& first = r.switches.front();
    if (first.size() < 2 || (first[0] != '/' && first[0] != '-') ||
        !std::isalpha(static_cast<unsigned char>(first[1]))) {
      return "the word " + ShownValue(first) + ", which is no switch, chose the mode";
    }
  }
  return {};
}

}  // namespace

std::span<const Setting> StoredSettings() {
  return kSettings;
}

std::span<const char* const> StoredTexts() {
  return kTexts;
}

void StoredValuesFromBytes(ByteReader& in, RegFile& hive) {
  // One kind byte in sixteen leaves the hive without the key. An exhausted reader gives 0, so it
  // adds the key with every value absent.
  if (in.Byte() % 16 == 15) return;  // no key at all
  RegSection& section = hive.Add(std::string(kCurrentUserRoot) + "\\" + kSettingsKey);
  for (const Setting& setting : kSettings) {
    // Absent values are skipped, so the section holds only the values decoded as present.
    if (const auto value = ValueFromBytes(in, setting)) section.Set(setting.name, *value);
  }
}

std::string CheckSaverState(const SaverWindow& form, const MemoryBackend& backend) {
  const Rain& rain = form.rain();
  const RainState& s = rain.State();
  if (s.col_max < 0 || s.col_max > kColMaxCap) return "col_max " + std::to_string(s.col_max);
  if (s.row_max < 0 || s.row_max > kRowMaxCap) return "row_max " + std::to_string(s.row_max);
  // A preview must use cell size 5; other modes must use a size listed in CellSizes.
  const bool known_size =
      rain.Mode() == RunMode::kPreview
          ? rain.CellSize() == 5
          : std::find(CellSizes.begin(), CellSizes.end(), rain.CellSize()) != CellSizes.end();
  if (!known_size) return "cell size " + std::to_string(rain.CellSize());
  const std::int32_t sleep = rain.SleepTime();
  if (sleep != 300 && sleep != 50 && sleep != 10 && sleep != 0) {
    return "SleepTime " + std::to_string(sleep);
  }
  if (s.flash_clock < 0 || s.flash_clock > 1000)
    return "flash_clock " + std::to_string(s.flash_clock);
  // -1 means no stream is live; the loop below visits indices 0..stream_top inclusive.
  if (s.stream_top < -1 || s.stream_top > kLastStreamIndex) {
    return "stream_top " + std::to_string(s.stream_top);
  }
  for (int i = 0; i <= s.stream_top; ++i) {
    const RainStream& stream = s.streams[static_cast<std::size_t>(i)];
    // Rows must lie in 1..row_max-1; columns are bounded only from above here.
    if (stream.col > s.col_max || stream.row < 1 || stream.row >= s.row_max) {
      return "stream " + std::to_string(i) + " at column " + std::to_string(stream.col) + ", row " +
             std::to_string(stream.row);
    }
  }
  const RainShock& shock = s.shock;
  if (shock.live &&
      (shock.col < 0 || shock.col > s.col_max || shock.row < 0 || shock.row > s.row_max)) {
    return "shock centre outside the grid";
  }
  // Checks every entry in the backend's palette, so one stray colour drawn at any time fails the
  // run.
  for (std::size_t i = 0; i < backend.colours.Size(); ++i) {
    const ColourRef c = backend.colours.ColourAt(static_cast<std::uint8_t>(i));
    if (c != kBlack && c != kDimGreen && c != kTrailGreen && c != kFlashGreen &&
        c != kBrightGreen) {
      return "drew a colour that is not the rain's: " + std::to_string(c);
    }
  }
  return {};
}

std::string FuzzSettingsReg(Bytes bytes) {
  const std::string_view text = AsText(bytes);
  const RegFile first = ParseRegFile(text);
  // Reading costs a few name comparisons per line, however many values the file holds.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n') +
                                              std::count(text.begin(), text.end(), '\r'));
  std::size_t comparisons = 0;
  for (const RegSection& section : first.Sections())
    comparisons += section.NameComparisons();
  if (comparisons > 4 * lines + 16) return "reading compared names more than a few times a line";
  // Format, parse and format again: the values must survive, and the second text must equal the
  // first.
  const std::string formatted = FormatRegFile(first);
  const RegFile second = ParseRegFile(formatted);
  if (second.damaged) return "the formatted file reads as damaged";
  if (!SameValues(first, second)) return "the formatted file reads back to other values";
  if (FormatRegFile(second) != formatted) return "formatting the file again changes its text";

  MemoryRegistry registry;
  registry.hive = first;
  const auto reg = registry.Create();
  const RegSection* section = first.Find(std::string(kCurrentUserRoot) + "\\" + kSettingsKey);
  // OpenKey's result must match whether the parsed file has the settings section.
  if (reg->OpenKey(kSettingsKey, false) != (section != nullptr)) return "the key opens wrongly";
  if (!section) return {};
  for (const auto& [name, value] : section->Values()) {
    // Reads raise their registry errors and nothing else.
    try {
      reg->ReadInteger(name);
    } catch (const RegistryError&) {
    }
    try {
      // A string read may not be longer than the value's raw data bytes.
      if (reg->ReadString(name).size() > value.data.size()) return "a text longer than its data";
    } catch (const RegistryError&) {
    }
  }
  return {};
}

std::string FuzzControlIni(Bytes bytes) {
  const std::string text(AsText(bytes));
  IniText ini(text);
  const auto stored = ini.ReadString(kApplicationTitle, "Speed");
  // Two different defaults tell a stored value from a missing one: if the key is missing, a is 30
  // and b is -7; if it is stored, a equals b.
  const std::int32_t a = ini.ReadInteger(kApplicationTitle, "Speed", 30);
  const std::int32_t b = ini.ReadInteger(kApplicationTitle, "Speed", -7);
  if (!stored && (a != 30 || b != -7)) return "a missing key did not give the default";
  if (a != b && (a != 30 || b != -7)) return "a stored integer depends on the default";
  // The upper-case spelling must give the same optional result as the stored spelling.
  if (ini.ReadString("SCREEN SAVER.CIRREL", "SPEED") != stored) {
    return "sections and keys did not match ignoring case";
  }
  MemoryProfiles profiles;
  profiles.control_ini = text;
  PaletteSession unit;
  ReadControlIni(unit, profiles);
  // Compared with a, the read with default 30, so a missing key must give the saver 30.
  if (unit.ControlIniSpeed != a) return "the saver's control-panel value is not the stored one";
  return {};
}

std::string FuzzCommandLine(Bytes bytes) {
  const std::vector<std::string> args = Arguments(bytes);
  const RunMode mode = ChooseRunMode(args);
  // Ordering the enum range catches any value outside the known modes.
  if (mode < RunMode::kConfig || mode > RunMode::kPreview) return "no such run mode";
  if (args.empty() != (mode == RunMode::kDefault))
    return "the default mode without an empty command line";

  const std::string second = args.size() >= 2 ? args[1] : std::string();
  try {
    // When a handle is returned, it must equal args[1] read as an integer and cast, so "-1" must
    // give 0xFFFFFFFF.
    const std::uint32_t handle = PreviewHandleArgument(args);
    const auto again = TryStrToInt(second);
    if (!again || static_cast<std::uint32_t>(*again) != handle) return "a handle from no integer";
  } catch (const ConversionError& e) {
    // The refusal must quote args[1] exactly, or an empty text when there is no second argument.
    if (e.what() != "'" + second + "' is not a valid integer value") {
      return std::string("the conversion error says ") + e.what();
    }
  }
  for (const auto& arg : args) {
    const auto v = TryStrToInt(arg);
    // Each integer argument must read back to the same value from its own decimal text.
    if (v && TryStrToInt(std::to_string(*v)) != v) return "'" + arg + "' does not convert back";
  }
  return CheckCommandLine(args);
}

std::string FuzzDialogLoad(Bytes bytes) {
  ByteReader in(bytes);
  std::vector<std::string> fonts;
  // Bits 0 to 5 choose entries of kFonts, and 0x80 adds a font named by up to 31 input bytes; 0x21
  // gives Tahoma and Courier New.
  const std::uint8_t installed = in.Byte();
  for (std::size_t i = 0; i < kFonts.size(); ++i) {
    if (installed & (1u << i)) fonts.emplace_back(kFonts[i]);
  }
  if (installed & 0x80) fonts.push_back(in.Text(in.Byte() % 32));  // a font of any name
  MemoryRegistry stored, saved, saved_again;
  StoredValuesFromBytes(in, stored.hive);

  if (auto failure = OpenAndSave(stored, saved, fonts); !failure.empty()) return failure;
  if (auto failure = CheckWrittenByTheDialog(saved.hive); !failure.empty()) return failure;
  // What OK stored shows again as it was: a second OK stores the same values. Only an empty font
  // name may change, as the dialog shows it as "Courier New".
  if (auto failure = OpenAndSave(saved, saved_again, fonts); !failure.empty()) {
    return "reopened: " + failure;
  }
  if (auto failure = CheckWrittenByTheDialog(saved_again.hive); !failure.empty()) {
    return "reopened: " + failure;
  }
  // Both sections exist, because CheckWrittenByTheDialog fails when the section is missing, and
  // second holds every name that first does.
  const RegSection& first = *SettingsSection(saved.hive);
  const RegSection& second = *SettingsSection(saved_again.hive);
  for (const auto& [name, value] : first.Values()) {
    const bool empty_font = name == value::FontName && value == StringValue("");
    if (!empty_font && !(*second.Find(name) == value)) return "reopened, " + name + " changed";
  }
  return {};
}

namespace {

SaverRequest RequestFor(RunMode mode, std::uint32_t seed) {
  SaverRequest request;
  request.mode = mode;
  request.seed = seed;
  return request;
}

}  // namespace

// Members are built in declaration order, so backend, registry, profiles and request exist before
// host, parts and run use them.
MemorySaver::MemorySaver(ScreenSize screen, RunMode mode, std::uint32_t seed)
    : host(backend, screen),
      request(RequestFor(mode, seed)),
      parts(request, registry, profiles),
      run(parts.Parts()) {}

// Builds a new display for each call, placing a preview at `preview` when one is given.
void MemorySaver::Run(const OneWindowDisplay::Step& next, std::optional<ScreenSize> preview) {
  OneWindowDisplay display(host, next, preview);
  run.Run(display);
}

std::string FuzzSaverLoad(Bytes bytes) {
  ByteReader in(bytes);
  const int width = 1 + in.Half() % kMaxScreenWidth;
  const int height = 1 + in.Half() % kMaxScreenHeight;
  const std::uint8_t flags = in.Byte();
  // Only flags with both low bits set give a preview, one input in four. Bit 4 adds a CONTROL.INI
  // of up to 255 bytes.
  const RunMode mode = (flags & 3) == 3 ? RunMode::kPreview : RunMode::kSaver;
  MemorySaver saver(ScreenSize{width, height}, mode, in.Word());
  StoredValuesFromBytes(in, saver.registry.hive);
  if (flags & 4) saver.profiles.control_ini = in.Text(in.Byte());
  std::optional<ScreenSize> preview;
  if (mode == RunMode::kPreview) {
    // Start-up sizes the preview to its host; a handle that names no window gives 0 by 0.
    const int w = in.Byte();
    const int h = in.Byte();
    preview = ScreenSize{w, h};
  }

  std::string failure;
  int tick = 0;
  saver.Run(
      [&](SaverRun& run) {
        // The check runs before each tick, so tick 0 reports the state after set-up, and a failure
        // stops the run.
        if (auto broken = CheckSaverState(run.At(0), saver.backend); !broken.empty()) {
          failure =
              (tick == 0 ? "after set-up: " : "after tick " + std::to_string(tick) + ": ") + broken;
          return false;
        }
        // Reached only after 50 ticks and one more check. The mouse moves to input coordinates (0
        // once the input is exhausted), and a key ends the saver.
        if (tick == kTicks) {
          run.MouseMove(in.Half(), in.Half());
          run.MouseMove(in.Half(), in.Half());
          run.KeyDown(KeyStroke{});
          return false;
        }
        ++tick;
        run.Tick();
        return true;
      },
      preview);
  if (!failure.empty()) return failure;
  // After the end, the cursor must be shown again, the mouse released and termination requested.
  if (saver.host.cursor_count < 0) return "the cursor stays hidden after the end";
  if (saver.host.captured) return "the mouse stays captured after the end";
  if (saver.host.terminate_requests == 0) return "a key did not end the saver";
  return {};
}

std::span<const FuzzTarget> FuzzTargets() {
  // Each name matches a corpus folder and its fuzz_<name> program.
  static constexpr FuzzTarget kTargets[] = {
      {"settings_reg", FuzzSettingsReg}, {"control_ini", FuzzControlIni},
      {"command_line", FuzzCommandLine}, {"saver_load", FuzzSaverLoad},
      {"dialog_load", FuzzDialogLoad},
  };
  return kTargets;
}

}  // namespace cirrel::fuzz
