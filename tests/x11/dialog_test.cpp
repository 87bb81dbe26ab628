// `cirrel /c` on its own Xvfb: the dialog's looks read back from the screen, and what Enter,
// Esc, Tab and the close box do to settings.reg.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "config/layout.h"
#include "config/layout_scale.h"
#include "dialog_session.h"
#include "unit/test_support.h"

namespace cirrel::x11test {
namespace {

using cirrel::test::DumpShowsRain;
using cirrel::test::SettingsText;
using cirrel::test::SortedValueLines;
using cirrel::test::StoredValues;
using cirrel::test::TempDir;
using Changes = std::vector<std::pair<std::string, std::string>>;

constexpr Rgb kButtonFace{240, 240, 240};

struct WindowPlace {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
  LayoutScale scale;  // the scale the dialog is laid out at
};

// settings.reg as the settings file writes it.
std::string SettingsFile(const Changes& changes) {
  return SettingsText(StoredValues(changes)) + "\r\n";
}

std::string Dword(int v) {
  std::ostringstream text;
  text << "dword:" << std::hex;
  text.width(8);
  text.fill('0');
  text << static_cast<std::uint32_t>(v);
  return text.str();
}

class DialogOnX : public ::testing::Test {
 protected:
  // A runtime folder of its own too: the one-copy marker lives there, and tests run side by side.
  std::vector<std::string> Env() const {
    return {display_.Env(), "CIRREL_CONFIG_DIR=" + dir_.Path(), "XDG_RUNTIME_DIR=" + dir_.Path()};
  }

  std::unique_ptr<Child> StartDialog(std::vector<std::string> extra_env = {}) {
    std::vector<std::string> env = Env();
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return std::make_unique<Child>(std::vector<std::string>{CIRREL_PROGRAM, "/c"}, env,
                                   dir_.Path() + "/stderr.txt");
  }

  // Waits until the dialog's window is mapped; where it is and how big.
  WindowPlace WaitForWindow() {
    WindowPlace place;
    place.id = Xdo({"search", "--sync", "--onlyvisible", "--name", "^Configure Cirrel v2\\.00$"});
    place.id = place.id.substr(0, place.id.find('\n'));
    std::istringstream lines(Xdo({"getwindowgeometry", "--shell", place.id}));
    for (std::string line; std::getline(lines, line);) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      const int v = std::stoi(line.substr(eq + 1));
      if (key == "X") place.x = v;
      if (key == "Y") place.y = v;
      if (key == "WIDTH") place.width = v;
      if (key == "HEIGHT") place.height = v;
    }
    return place;
  }

  std::string Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "60", "xdotool"});
    return Output(args, Env());
  }

  void Key(const WindowPlace& window, const std::string& key) {
    Xdo({"windowfocus", "--sync", window.id});
    Xdo({"key", key});
  }

  void Click(int x, int y) {
    Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    Xdo({"click", "1"});
  }

  // A screenshot taken once the screen has stopped changing and `ready` holds for it.
  template <typename Ready>
  Screenshot SettledShot(const std::string& name, Ready ready) {
    const std::string path = std::string(CIRREL_TEST_OUTPUT_DIR) + "/" + name + ".png";
    Screenshot last(display_, path);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      Screenshot next(display_, path);
      if (next == last && ready(next)) return next;
      last = std::move(next);
    }
    ADD_FAILURE() << "the screen never settled into the state awaited";
    return last;
  }

  Screenshot SettledShot(const std::string& name) {
    return SettledShot(name, [](const Screenshot&) { return true; });
  }

  // What the saver draws with the stored settings, as the headless grid dump.
  std::string SaverDump(const std::string& settings_dir) {
    return Output(
        {CIRREL_PROGRAM, "--dump-grid", "--size", "320x200", "--ticks", "60", "--seed", "5"},
        {"CIRREL_CONFIG_DIR=" + settings_dir});
  }

  VirtualDisplay display_;
  TempDir dir_;
};

Rect OnScreen(const WindowPlace& window, std::string_view control) {
  Rect r = window.scale.Px(FormBounds(LayoutOf(control)));
  r = RectOfSize(r.Left + window.x, r.Top + window.y, r.Width(), r.Height());
  return r;
}

bool Inside(const Rect& r, int x, int y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// The darkest pixel inside the control's place: the colour of its text.
int Darkest(const Screenshot& shot, const WindowPlace& window, std::string_view control) {
  const Rect r = OnScreen(window, control);
  int darkest = 255;
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) {
      darkest = std::min(darkest, shot.At(x, y).Luminance());
    }
  }
  return darkest;
}

bool HasInk(const Screenshot& shot, const Rect& r) {
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) {
      if (shot.At(x, y) != kButtonFace) return true;
    }
  }
  return false;
}

// The box around what is drawn in the area, leaving out the places of the other controls; empty
// (width 0) when nothing is.
Rect InkBox(const Screenshot& shot, const Rect& area, const std::vector<Rect>& others) {
  int left = area.Right, right = area.Left - 1;
  int top = area.Bottom, bottom = area.Top - 1;
  for (int y = area.Top; y < area.Bottom; ++y) {
    for (int x = area.Left; x < area.Right; ++x) {
      if (shot.At(x, y) == kButtonFace) continue;
      if (std::any_of(others.begin(), others.end(), [&](const Rect& r) { return Inside(r, x, y); }))
        continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < left) return RectOfSize(area.Left, area.Top, 0, 0);
  return Rect{left, top, right + 1, bottom + 1};
}

// The tick marks under a slider: runs of drawn columns in the rows below its thumb.
int TickMarks(const Screenshot& shot, const Rect& r, const LayoutScale& scale) {
  int marks = 0;
  bool in_mark = false;
  for (int x = r.Left; x < r.Right; ++x) {
    bool drawn = false;
    for (int y = r.Top + scale.Px(16); y <= r.Top + scale.Px(20); ++y)
      drawn |= shot.At(x, y) != kButtonFace;
    if (drawn && !in_mark) ++marks;
    in_mark = drawn;
  }
  return marks;
}

// The dialog at one display scale: Xft.dpi on the display (0: none set) and the command line.
struct ScaleCase {
  const char* name;
  int xft_dpi;
  std::vector<std::string> args;
  int dpi;  // the scale the dialog is expected at, as a dpi
};

void PrintTo(const ScaleCase& c, std::ostream* out) {
  *out << c.name;
}

class DialogAtScale : public DialogOnX, public ::testing::WithParamInterface<ScaleCase> {
 protected:
  // The dialog with custom characters on, so that no text is greyed.
  WindowPlace StartScaledDialog() {
    if (GetParam().xft_dpi != 0) {
      dir_.Write("resources", "Xft.dpi: " + std::to_string(GetParam().xft_dpi) + "\n");
      Output({"xrdb", "-nocpp", "-load", dir_.Path() + "/resources"}, Env());
    }
    dir_.Write("settings.reg",
               SettingsFile({{"FontName", "\"Liberation Sans\""}, {"TextA7", Dword(1)}}));
    std::vector<std::string> argv = {CIRREL_PROGRAM, "/c"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    app_ = std::make_unique<Child>(argv, Env(), dir_.Path() + "/stderr.txt");
    WindowPlace window = WaitForWindow();
    window.scale = LayoutScale(GetParam().dpi);
    return window;
  }

  // The screenshot's name, one for each case: the cases may run side by side.
  std::string ShotName() const { return std::string("dialog-screen-") + GetParam().name; }

  // The dialog's window on its own, kept beside the test's other pictures.
  void KeepWindowPicture(const WindowPlace& window) {
    const std::string dir = CIRREL_TEST_OUTPUT_DIR;
    Output({"convert", dir + "/" + ShotName() + ".png", "-crop",
            std::to_string(window.width) + "x" + std::to_string(window.height) + "+" +
                std::to_string(window.x) + "+" + std::to_string(window.y),
            "+repage", dir + "/dialog-" + GetParam().name + ".png"});
  }

  std::unique_ptr<Child> app_;
};

// Every control at its place and size times the scale, with its text at the font's size times
// the scale, each text inside its label, nothing drawn where no control stands.
TEST_P(DialogAtScale, ShowsEveryControlAtItsScaledPlace) {
  const WindowPlace window = StartScaledDialog();
  const LayoutScale& scale = window.scale;
  EXPECT_EQ(window.width, scale.Px(kConfigForm.client_width));
  EXPECT_EQ(window.height, scale.Px(kConfigForm.client_height));
  EXPECT_EQ(window.x, (VirtualDisplay::kWidth - window.width) / 2);
  EXPECT_EQ(window.y, (VirtualDisplay::kHeight - window.height) / 2);

  const Screenshot shot = SettledShot(ShotName(), [&](const Screenshot& s) {
    return HasInk(s, OnScreen(window, "cancel_button"));
  });
  KeepWindowPicture(window);
  ASSERT_EQ(shot.At(window.x + window.width / 2, window.y + 1), kButtonFace);

  std::vector<Rect> shown, shown_controls;  // the second without the group boxes
  for (const ControlLayout& row : ConfigLayout()) {
    const Rect r = OnScreen(window, row.name);
    if (!ShownByDesign(row)) {
      // The hidden " Speed " group and its controls leave the face bare.
      EXPECT_FALSE(HasInk(shot, r)) << row.name << " shows";
      continue;
    }
    shown.push_back(r);
    if (row.kind != ControlKind::kGroupBox) shown_controls.push_back(r);
    EXPECT_TRUE(HasInk(shot, r)) << row.name << " missing";
    if (row.kind == ControlKind::kGroupBox) {
      const int mid_y = r.Top + r.Height() / 2;
      EXPECT_NE(shot.At(r.Left, mid_y), kButtonFace) << row.name << " left edge";
      EXPECT_NE(shot.At(r.Right - 1, mid_y), kButtonFace) << row.name << " right edge";
      EXPECT_NE(shot.At(r.Left + r.Width() / 2, r.Bottom - 1), kButtonFace)
          << row.name << " bottom edge";
    }
    if (row.kind == ControlKind::kSlider) {
      EXPECT_EQ(TickMarks(shot, r, scale), row.slider.max + 1) << row.name;
    }
  }

  // Nothing is drawn where no control stands.
  int stray = 0;
  for (int y = window.y; y < window.y + window.height; ++y) {
    for (int x = window.x; x < window.x + window.width; ++x) {
      const bool covered =
          std::any_of(shown.begin(), shown.end(), [&](const Rect& r) { return Inside(r, x, y); });
      if (!covered && shot.At(x, y) != kButtonFace) ++stray;
    }
  }
  EXPECT_EQ(stray, 0);

  // Each label's text lies inside the label, and the tallest is about the font's character
  // height at the scale (11 pixels at 96 dpi). Across, a text may stand out by a few pixels: its
  // smoothed edges, and at some scales a font size rounded up (the Windows view widens such a
  // label; FLTK draws the text whole either way).
  const int overhang = scale.Px(3);
  int tallest = 0;
  for (const ControlLayout& row : ConfigLayout()) {
    if (row.kind != ControlKind::kLabel || !ShownByDesign(row)) continue;
    const Rect r = OnScreen(window, row.name);
    const int margin = scale.Px(4);
    const Rect around{r.Left - margin, r.Top - margin, r.Right + margin, r.Bottom + margin};
    std::vector<Rect> others;
    std::copy_if(shown_controls.begin(), shown_controls.end(), std::back_inserter(others),
                 [&](const Rect& o) { return !(o == r); });
    const Rect ink = InkBox(shot, around, others);
    ASSERT_GT(ink.Width(), 0) << row.name;
    EXPECT_GE(ink.Left, r.Left - overhang) << row.name;
    EXPECT_LE(ink.Right, r.Right + overhang) << row.name;
    EXPECT_GE(ink.Top, r.Top) << row.name;
    EXPECT_LE(ink.Bottom, r.Bottom) << row.name;
    tallest = std::max(tallest, ink.Height());
  }
  const int font_height = scale.Px(kFormFont.height_px);
  EXPECT_LE(tallest, font_height);
  EXPECT_GE(tallest, font_height - scale.Px(2));

  // The custom characters' check box leaves its group's caption whole: the caption's first
  // letter starts right of the box's place.
  const Rect custom = OnScreen(window, "custom_group");
  const Rect check = OnScreen(window, "custom_box");
  const Rect caption_band = RectOfSize(custom.Left, custom.Top, custom.Width(), font_height);
  int first_letter = custom.Right;
  for (int y = caption_band.Top; y < caption_band.Bottom; ++y) {
    for (int x = caption_band.Left; x < first_letter; ++x) {
      if (shot.At(x, y).Luminance() < 80) first_letter = x;
    }
  }
  EXPECT_GT(first_letter, check.Right);

  // The link is blue, the notice and the other labels dark.
  const Rect link = OnScreen(window, "link");
  bool blue = false;
  for (int x = link.Left; x < link.Right; ++x) {
    for (int y = link.Top; y < link.Bottom; ++y) {
      const Rgb p = shot.At(x, y);
      blue |= p.b > 200 && p.r < 80 && p.g < 80;
    }
  }
  EXPECT_TRUE(blue);
  EXPECT_LT(Darkest(shot, window, "notice"), 80);
  EXPECT_LT(Darkest(shot, window, "never_label"), 80);  // custom characters on: enabled
}

INSTANTIATE_TEST_SUITE_P(
    Scales, DialogAtScale,
    ::testing::Values(ScaleCase{"96dpi", 96, {}, 96}, ScaleCase{"144dpi", 144, {}, 144},
                      ScaleCase{"192dpi", 192, {}, 192},
                      ScaleCase{"scale-1.25", 0, {"--scale", "1.25"}, 120},
                      ScaleCase{"scale-1-at-192dpi", 192, {"--scale", "1"}, 96}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) {
      std::string name = info.param.name;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
      return name;
    });

TEST_F(DialogOnX, EnterStoresWhatTheDialogShows) {
  dir_.Write("settings.reg", SettingsFile({{"Scrolling", Dword(8)},
                                           {"CellSize", Dword(9)},
                                           {"CustomSubtle", Dword(-1)},
                                           {"FontName", "\"liberation SANS\""}}));
  auto app = StartDialog();
  const WindowPlace window = WaitForWindow();
  const Screenshot before = SettledShot("dialog-before-enter");
  EXPECT_GT(Darkest(before, window, "never_label"), 100);  // custom characters off: greyed

  // A click on the custom-characters box turns them on.
  const Rect box = OnScreen(window, "custom_box");
  Click(box.Left + 7, box.Top + box.Height() / 2);
  SettledShot("dialog-custom-on",
              [&](const Screenshot& s) { return Darkest(s, window, "never_label") < 80; });

  Key(window, "Return");
  EXPECT_EQ(app->Wait(), 0);
  const std::string expected = SettingsFile({{"Scrolling", Dword(5)},
                                             {"CellSize", Dword(7)},
                                             {"CustomSubtle", Dword(9)},
                                             {"FontName", "\"Liberation Sans\""},
                                             {"TextA7", Dword(1)}});
  EXPECT_EQ(dir_.Read("settings.reg"), expected);

  // The saver runs with what the dialog stored, not with its first-use defaults.
  TempDir reference;
  reference.Write("settings.reg", expected);
  TempDir nothing;
  const std::string dump = SaverDump(dir_.Path());
  EXPECT_EQ(dump, SaverDump(reference.Path()));
  EXPECT_NE(dump, SaverDump(nothing.Path()));
}

// A click on the custom group where no enabled control stands switches the custom characters on.
TEST_F(DialogOnX, AClickOnTheCustomGroupSwitchesTheCustomCharactersOn) {
  struct Spot {
    const char* what;
    std::string_view control;
    int dx, dy;  // from the control's top-left corner
  };
  const Spot spots[] = {
      {"caption", "custom_group", 40, 6},
      {"disabled label \"Never\"", "never_label", 12, 7},
      {"empty spot", "custom_group", 140, 70},
  };
  const Changes stored = {{"FontName", "\"Liberation Sans\""}};
  Changes custom_on = stored;
  custom_on.emplace_back("TextA7", Dword(1));
  for (const Spot& spot : spots) {
    SCOPED_TRACE(spot.what);
    dir_.Write("settings.reg", SettingsFile(stored));
    auto app = StartDialog();
    const WindowPlace window = WaitForWindow();
    const Screenshot before = SettledShot("dialog-group-before");
    ASSERT_GT(Darkest(before, window, "never_label"), 100);  // custom characters off: greyed

    const Rect r = OnScreen(window, spot.control);
    Click(r.Left + spot.dx, r.Top + spot.dy);
    SettledShot("dialog-group-after",
                [&](const Screenshot& s) { return Darkest(s, window, "never_label") < 80; });
    Key(window, "Return");
    EXPECT_EQ(app->Wait(), 0);
    EXPECT_EQ(dir_.Read("settings.reg"), SettingsFile(custom_on));
  }
}

// The dialog shows UTF-8 and stores Windows-1252, as the registry does: typed "AéB" is stored as
// 41 E9 42, the saver rains E9, and the dialog shows the text again when it reopens.
TEST_F(DialogOnX, TypedTextIsStoredInTheSettingsCodePage) {
  // Only the custom text, always: every glyph of the rain comes from it.
  Changes stored = {{"FontName", "\"Liberation Sans\""},
                    {"CustomOften", Dword(9)},
                    {"CustomSubtle", Dword(9)},
                    {"TextA1", Dword(0)},
                    {"TextA2", Dword(0)},
                    {"TextA3", Dword(0)},
                    {"TextA5", Dword(0)},
                    {"TextA6", Dword(0)},
                    {"TextA7", Dword(1)}};
  dir_.Write("settings.reg", SettingsFile(stored));
  const auto type_into_custom_text = [&](const std::vector<std::vector<std::string>>& keys) {
    auto app = StartDialog();
    const WindowPlace window = WaitForWindow();
    SettledShot("dialog-before-typing");
    const Rect edit = OnScreen(window, "custom_text");
    Click(edit.Left + edit.Width() / 2, edit.Top + edit.Height() / 2);
    for (const auto& args : keys)
      Xdo(args);
    Key(window, "Return");
    EXPECT_EQ(app->Wait(), 0);
    // Away from the edit: a move with --sync to where the pointer already is waits in vain.
    Xdo({"mousemove", "--sync", "0", "0"});
  };

  // A key for "é" on the display's keyboard before the dialog starts (xdotool would map one
  // only for the moment of the key press, which a client can miss).
  Output({"xmodmap", "-e", "keycode any = eacute Eacute"}, Env());
  type_into_custom_text({{"key", "End"},
                         {"key", "--repeat", "6", "BackSpace"},
                         {"type", "A"},
                         {"key", "eacute"},
                         {"type", "B"}});
  stored.emplace_back("CustomText",
                      "\"A\xE9"
                      "B\"");
  EXPECT_EQ(dir_.Read("settings.reg"), SettingsFile(stored));

  std::istringstream dump(SaverDump(dir_.Path()));
  std::string line, glyphs;
  std::getline(dump, line);  // grid W H
  while (std::getline(dump, line) && line.rfind("streams", 0) != 0)
    glyphs += line;
  std::set<std::string> seen;
  for (std::size_t i = 0; i + 1 < glyphs.size(); i += 2)
    seen.insert(glyphs.substr(i, 2));
  seen.erase("20");  // empty cells
  EXPECT_EQ(seen, (std::set<std::string>{"41", "42", "e9"})) << glyphs;

  // Reopened, the edit holds "AéB" as UTF-8: one more letter stores four bytes, not mojibake.
  type_into_custom_text({{"key", "End"}, {"type", "C"}});
  stored.back().second =
      "\"A\xE9"
      "BC\"";
  EXPECT_EQ(dir_.Read("settings.reg"), SettingsFile(stored));
}

// With nothing stored the dialog picks "Tahoma"; fonts-wine's Tahoma is that font.
TEST_F(DialogOnX, WithNothingStoredOkStoresWinesTahoma) {
  if (!std::filesystem::exists("/usr/share/wine/fonts/tahoma.ttf")) {
    GTEST_SKIP() << "fonts-wine is not installed";
  }
  auto app = StartDialog();
  const WindowPlace window = WaitForWindow();
  SettledShot("dialog-defaults");
  Key(window, "Return");
  EXPECT_EQ(app->Wait(), 0);
  EXPECT_NE(dir_.Read("settings.reg").find("\r\n\"FontName\"=\"Tahoma\"\r\n"), std::string::npos)
      << dir_.Read("settings.reg");
}

// A key that holds only values of the saver's, as the README's recipes leave it: the dialog
// shows its defaults, Enter stores them beside the values it does not own, and the saver then
// shows rain.
TEST_F(DialogOnX, AKeyWithoutTheDialogsValuesOpensWithTheDefaults) {
  const bool tahoma = std::filesystem::exists("/usr/share/wine/fonts/tahoma.ttf");
  const std::vector<std::vector<std::string>> keys = {
      {"\"GlyphSet\"=dword:00000001", "\"RainColour\"=dword:00ffb000"},
      {"\"Monitors\"=dword:00000001"}};
  for (const auto& key : keys) {
    dir_.Write("settings.reg", SettingsText(key));
    auto app = StartDialog();
    const WindowPlace window = WaitForWindow();
    SettledShot("dialog-partial-key");
    Key(window, "Return");
    EXPECT_EQ(app->Wait(), 0) << key[0];

    std::vector<std::string> expected = StoredValues({{"Speed", Dword(2)},
                                                      {"CellSize", Dword(2)},
                                                      {"FontName", tahoma ? "\"Tahoma\"" : "\"\""},
                                                      {"FontBold", Dword(0)},
                                                      {"FontMirror", Dword(0)}});
    expected.insert(expected.end(), key.begin(), key.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedValueLines(dir_.Read("settings.reg")), expected) << key[0];
    EXPECT_TRUE(DumpShowsRain(SaverDump(dir_.Path()))) << key[0];
  }
}

TEST_F(DialogOnX, EscapeLeavesTheFileByteForByte) {
  const std::string stored =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Cirrel200]\n\"FirstUse\"=dword:00000000\n"
      "\"Speed\"=dword:00000009\n\"Scrolling\"=dword:0000000c\n";
  dir_.Write("settings.reg", stored);
  auto app = StartDialog();
  const WindowPlace window = WaitForWindow();
  Key(window, "Escape");
  EXPECT_EQ(app->Wait(), 0);
  EXPECT_EQ(dir_.Read("settings.reg"), stored);
}

TEST_F(DialogOnX, CloseBoxStoresNothing) {
  const std::string stored = SettingsFile({{"Tracers", Dword(1)}});
  dir_.Write("settings.reg", stored);
  auto app = StartDialog();
  const WindowPlace window = WaitForWindow();

  RequestClose(display_, window.id);
  EXPECT_EQ(app->Wait(), 0);
  EXPECT_EQ(dir_.Read("settings.reg"), stored);
}

TEST_F(DialogOnX, TabGoesFromTheButtonsToTheMirrorBox) {
  const Changes stored = {{"FontName", "\"Liberation Mono\""}};
  dir_.Write("settings.reg", SettingsFile(stored));
  auto app = StartDialog();
  const WindowPlace window = WaitForWindow();
  // OK has the focus; Tab reaches Cancel, then skips the hidden speed group.
  Key(window, "Tab");
  Key(window, "Tab");
  Key(window, "space");
  Key(window, "Return");  // on a check box, Enter is OK
  EXPECT_EQ(app->Wait(), 0);
  Changes changed = stored;
  changed.emplace_back("FontMirror", Dword(0));
  EXPECT_EQ(dir_.Read("settings.reg"), SettingsFile(changed));
}

// An OK that cannot store closes the dialog, shows the error in a box of the application's title
// and, once the box is answered, ends with exit code 1 and the same line on stderr; the stored
// file stays as it was.
TEST_F(DialogOnX, AFailedStoreShowsTheErrorBoxAndEndsWithExitOne) {
  const std::string stored = SettingsFile({});
  struct Case {
    const char* blocked;  // a folder stands where this file should be
    std::string message;
  };
  const std::vector<Case> cases = {
      {".settings.reg.lock", "cannot open the lock " + dir_.Path() + "/.settings.reg.lock"},
      {"settings.reg", "cannot read " + dir_.Path() + "/settings.reg"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_.Path() + "/.settings.reg.lock");
    std::filesystem::remove_all(dir_.Path() + "/settings.reg");
    const bool keeps_file = std::string(c.blocked) != "settings.reg";
    if (keeps_file) dir_.Write("settings.reg", stored);
    ASSERT_TRUE(std::filesystem::create_directory(dir_.Path() + "/" + c.blocked));
    auto app = StartDialog();
    const WindowPlace window = WaitForWindow();
    Key(window, "Return");
    WindowPlace box;
    box.id = Xdo({"search", "--sync", "--onlyvisible", "--name", "^Screen Saver\\.Cirrel$"});
    box.id = box.id.substr(0, box.id.find('\n'));
    ASSERT_FALSE(box.id.empty()) << c.blocked;
    Key(box, "Return");
    EXPECT_EQ(app->Wait(), 1) << c.blocked;
    EXPECT_EQ(dir_.Read("stderr.txt"),
              "cirrel: Cannot open the settings: " + c.message + ": Is a directory\n");
    if (keeps_file) {
      EXPECT_EQ(dir_.Read("settings.reg"), stored);
    }
  }
}

TEST_F(DialogOnX, LinkLabelOpensThePageAndTheDialogStaysOpen) {
  // A stand-in for the desktop's opener, found first on PATH.
  TempDir bin;
  bin.Write("xdg-open",
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/opened.tmp\"\n"
            "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n");
  std::filesystem::permissions(bin.Path() + "/xdg-open", std::filesystem::perms::owner_all);
  auto app = StartDialog({"PATH=" + bin.Path() + ":" + std::getenv("PATH")});
  const WindowPlace window = WaitForWindow();
  const Screenshot before = SettledShot("dialog-before-link");

  const Rect link = OnScreen(window, "link");
  Click(link.Left + 20, link.Top + link.Height() / 2);
  for (int attempt = 0; attempt < 100 && !bin.Exists("opened"); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The README where the install puts it, under the prefix the program was configured for.
  EXPECT_EQ(bin.Read("opened"), std::string(CIRREL_INSTALLED_README) + "\n");

  // Still open and unchanged, until Esc.
  Xdo({"mousemove", "--sync", "0", "0"});
  EXPECT_TRUE(SettledShot("dialog-after-link") == before);
  Key(window, "Escape");
  EXPECT_EQ(app->Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "/settings.reg"));
}

}  // namespace
}  // namespace cirrel::x11test
