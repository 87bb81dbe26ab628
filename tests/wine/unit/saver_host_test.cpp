// The saver window on Win32, driven in this process: messages to the form's events, the preview
// child in a host window, the timer, and the palette on the window's device context.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <set>

#include "platform/display_scale.h"
#include "platform/seed_source.h"
#include "platform/win32/profile_win32.h"
#include "platform/win32/saver_host.h"
#include "saver/glyph_sets.h"
#include "saver/rain_colours.h"
#include "saver/saver_window.h"
#include "screen_pixels.h"
#include "window_events.h"

namespace cirrel::win32 {
namespace {

// No stored settings: the saver runs with its first-use defaults.
class NoSettings : public RegistryFactory {
  class Store : public RegistryStore {
    bool Open(const std::string&, bool) override { return false; }
    std::optional<RegValue> Query(const std::string&) override { return std::nullopt; }
    bool Set(const std::string&, const RegValue&) override { return false; }
    void Close() override {}
  };

 public:
  std::unique_ptr<Registry> Create() override {
    return std::make_unique<Registry>(std::make_unique<Store>());
  }
};

// A plain top-level window standing in for the preview host.
class HostWindow {
 public:
  HostWindow(int width, int height) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = ::DefWindowProcA;
    window_class.hInstance = ::GetModuleHandleA(nullptr);
    window_class.lpszClassName = "CirrelTestHost";
    ::RegisterClassA(&window_class);
    window_ = ::CreateWindowExA(0, "CirrelTestHost", "host", WS_POPUP | WS_VISIBLE, 30, 20, width,
                                height, nullptr, nullptr, window_class.hInstance, nullptr);
  }
  ~HostWindow() {
    if (::IsWindow(window_)) ::DestroyWindow(window_);
  }
  HWND Handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// Settings that hold only a glyph set and a colour: the first-use rain in katakana and amber.
class KatakanaInAmber : public RegistryFactory {
  class Store : public RegistryStore {
    bool Open(const std::string&, bool) override { return true; }
    std::optional<RegValue> Query(const std::string& name) override {
      if (name == "GlyphSet") return DwordValue(1);
      if (name == "RainColour") return DwordValue(0xFF8800);
      return std::nullopt;
    }
    bool Set(const std::string&, const RegValue&) override { return false; }
    void Close() override {}
  };

 public:
  std::unique_ptr<Registry> Create() override {
    return std::make_unique<Registry>(std::make_unique<Store>());
  }
};

// The form and its services, with a fixed seed; no stored settings unless given.
struct Saver {
  Saver(RunMode mode, std::uintptr_t parent, RegistryFactory* stored = nullptr)
      : host(mode, parent),
        seeds(7),
        random(seeds),
        profiles("cirrel-test-no-such.ini"),
        form(mode, SaverServices{host, random, stored ? *stored : registry, profiles, palette}),
        events(form) {
    host.Attach(events, true, true);
  }
  Win32SaverHost host;
  FixedSeed seeds;
  RandomGenerator random;
  NoSettings registry;
  Win32ProfileFactory profiles;
  PaletteSession palette;
  SaverWindow form;
  test::WindowEvents events;
};

// Takes the quit request off the queue; true when there was one.
bool QuitRequested() {
  MSG message{};
  return ::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

// Makes `key` the one key this thread sees held down (none for 0), as GetKeyState reports it.
void HoldKey(BYTE key) {
  std::array<BYTE, 256> state{};
  if (key != 0) state[key] = 0x80;
  ::SetKeyboardState(state.data());
}

HDC WindowDcOf(Win32SaverHost& host) {
  return dynamic_cast<GdiCanvas&>(host.Canvas()).Dc();
}

TEST(Win32SaverWindow, FullScreenIsATopMostPopUpOverThePrimaryDisplay) {
  Saver saver(RunMode::kSaver, 0);
  saver.form.Create();
  const HWND window = saver.host.Handle();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(::GetWindowLongA(window, GWL_STYLE) & (WS_POPUP | WS_CHILD | WS_CAPTION), WS_POPUP);
  EXPECT_NE(::GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  RECT rect{};
  ::GetWindowRect(window, &rect);
  EXPECT_EQ(rect.right - rect.left, ::GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(rect.bottom - rect.top, ::GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(saver.form.rain().State().col_max, ::GetSystemMetrics(SM_CXSCREEN) / 24);
  QuitRequested();
}

TEST(Win32SaverWindow, KeysButtonsAndMovesReachTheForm) {
  struct Step {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    bool ends;
    BYTE held = 0;  // a key held down while the message comes, 0 for none
  };
  const std::vector<std::vector<Step>> cases = {
      {{WM_KEYDOWN, 'A', 0, true}},
      {{WM_KEYDOWN, VK_SHIFT, 0, true}},
      {{WM_SYSKEYDOWN, VK_MENU, 0, true}},
      {{WM_KEYDOWN, VK_TAB, 0, false}, {WM_KEYDOWN, VK_ESCAPE, 0, true}},
      {{WM_KEYDOWN, VK_TAB, 0, true, VK_CONTROL}},
      {{WM_SYSKEYDOWN, VK_TAB, 0, true, VK_MENU}},
      {{WM_LBUTTONDOWN, 0, 0, true}},
      {{WM_RBUTTONDOWN, 0, 0, true}},
      {{WM_MBUTTONDOWN, 0, 0, true}},
      {{WM_MOUSEMOVE, 0, MAKELPARAM(100, 100), false},
       {WM_MOUSEMOVE, 0, MAKELPARAM(110, 100), false},
       {WM_MOUSEMOVE, 0, MAKELPARAM(103, 102), false},
       {WM_MOUSEMOVE, 0, MAKELPARAM(97, 97), true}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Saver saver(RunMode::kSaver, 0);
    saver.form.Create();
    const HWND window = saver.host.Handle();
    ::SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(::GetCapture(), window) << "the activation reached the window rules";
    for (const Step& step : cases[i]) {
      HoldKey(step.held);
      ::SendMessageA(window, step.message, step.wparam, step.lparam);
      HoldKey(0);
      EXPECT_EQ(QuitRequested(), step.ends) << "case " << i << " message " << step.message;
    }
  }
}

// Counts the activations that reach the run.
class Activations : public SaverEvents {
 public:
  void Tick() override {}
  void KeyDown(KeyStroke) override {}
  void MouseDown(MouseButton) override {}
  void MouseMove(int, int) override {}
  void MousePlaced(int, int) override {}
  void Activate() override { ++count; }
  void CloseOrDestroy() override {}

  int count = 0;
};

// The system's activation reaches the run through its events, from the window whose rain takes
// the keyboard only: not when the window is made inactive, nor from another window of the run,
// nor from a black one.
TEST(Win32SaverWindow, ActivationReachesTheRunFromTheKeyboardWindowOnly) {
  struct Case {
    const char* name;
    bool rain;
    bool companion;
    WPARAM state;
    bool reaches;
  };
  const Case cases[] = {
      {"made active", true, false, WA_ACTIVE, true},
      {"made active by a click", true, false, WA_CLICKACTIVE, true},
      {"made inactive", true, false, WA_INACTIVE, false},
      {"another window of the run", true, true, WA_ACTIVE, false},
      {"a black window", false, false, WA_ACTIVE, false},
  };
  for (const Case& c : cases) {
    Win32SaverHost host(RunMode::kSaver, 0);
    Activations events;
    host.Attach(events, c.rain, !c.companion, c.companion);
    host.SetBounds(0, 0, 64, 48);
    host.Canvas();  // makes the window, which the system may activate as it comes
    const int before = events.count;
    // The system's default handling of an activation may activate the window once more.
    ::SendMessageA(host.Handle(), WM_ACTIVATE, c.state, 0);
    EXPECT_EQ(events.count > before, c.reaches) << c.name;
  }
  QuitRequested();
}

TEST(Win32SaverWindow, CloseMessageClosesTheFormAndDestroysTheWindow) {
  Saver saver(RunMode::kSaver, 0);
  saver.form.Create();
  saver.form.Show();
  const HWND window = saver.host.Handle();
  ::SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(QuitRequested());
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(saver.host.Handle(), nullptr);
  EXPECT_EQ(saver.palette.SaverPalette, 0u);
}

TEST(Win32SaverWindow, TheTimerDrivesTicksOnceShown) {
  Saver saver(RunMode::kSaver, 0);
  saver.form.Create();
  saver.form.Show();
  EXPECT_EQ(saver.host.Timer().Interval(), 30u);
  // Messages until the first tick has run the flash clock; the watchdog only stops a hang.
  const UINT_PTR watchdog = ::SetTimer(nullptr, 0, 20000, nullptr);
  MSG message{};
  while (saver.form.rain().State().flash_clock == 0 && ::GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == nullptr) break;
    ::DispatchMessageA(&message);
  }
  ::KillTimer(nullptr, watchdog);
  EXPECT_EQ(saver.form.rain().State().flash_clock, saver.form.rain().SleepTime());
}

TEST(Win32SaverWindow, PaletteIsSelectedIntoTheWindowDcAndDeletedOnce) {
  Saver saver(RunMode::kSaver, 0);
  saver.form.Create();
  saver.form.Show();
  const HDC dc = WindowDcOf(saver.host);
  const auto palette = reinterpret_cast<::HPALETTE>(saver.palette.SaverPalette);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(::GetCurrentObject(dc, OBJ_PAL), palette);
  EXPECT_EQ(::GetObjectType(palette), static_cast<DWORD>(OBJ_PAL));
  ::PALETTEENTRY entries[236] = {};
  ASSERT_EQ(::GetPaletteEntries(palette, 0, 236, entries), 236u);
  EXPECT_EQ(entries[38].peRed, 249);
  EXPECT_EQ(entries[117].peGreen, 64);
  EXPECT_EQ(entries[234].peBlue, 255);

  saver.form.rules().RestoreDesktop();
  saver.form.rules().RestoreDesktop();
  EXPECT_EQ(::GetCurrentObject(dc, OBJ_PAL),
            reinterpret_cast<HGDIOBJ>(saver.palette.PreviousPalette));
  EXPECT_EQ(::GetObjectType(palette), 0u);
}

TEST(Win32SaverWindow, PreviewIsADisabledChildFillingTheHostWithTheSmallGrid) {
  constexpr int kWidth = 200, kHeight = 150;
  const HostWindow parent(kWidth, kHeight);
  Saver saver(RunMode::kPreview, reinterpret_cast<std::uintptr_t>(parent.Handle()));
  saver.form.Create();
  saver.host.SetBounds(0, 0, kWidth, kHeight);
  saver.form.Show();
  const HWND child = saver.host.Handle();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(::GetParent(child), parent.Handle());
  EXPECT_EQ(static_cast<DWORD>(::GetWindowLongA(child, GWL_STYLE)), 0x58000080u);
  RECT child_rect{}, parent_rect{};
  ::GetWindowRect(child, &child_rect);
  ::GetWindowRect(parent.Handle(), &parent_rect);
  EXPECT_TRUE(::EqualRect(&child_rect, &parent_rect));
  EXPECT_EQ(saver.form.rain().State().col_max, 32);
  EXPECT_EQ(saver.form.rain().State().row_max, 24);

  for (int tick = 0; tick < 300; ++tick)
    saver.form.Tick();

  // Read the host back: rain in the 33 columns of 5 pixels, black right of them. (Scrolling
  // moves a column's strip down the whole window, so below row 24 is not always black.)
  DibBitmap shot(96);
  shot.SetWidth(kWidth);
  shot.SetHeight(kHeight);
  const HDC host_dc = ::GetDC(parent.Handle());
  ::BitBlt(dynamic_cast<GdiCanvas&>(shot.Canvas()).Dc(), 0, 0, kWidth, kHeight, host_dc, 0, 0,
           0x00CC0020);
  ::ReleaseDC(parent.Handle(), host_dc);
  ::GdiFlush();
  int lit_inside = 0, lit_outside = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool lit = (shot.Surface().Row(y)[x] & 0xFFFFFF) != 0;
      (x < 33 * 5 ? lit_inside : lit_outside) += lit ? 1 : 0;
    }
  }
  EXPECT_GT(lit_inside, 100);
  EXPECT_EQ(lit_outside, 0);

  // The host going away destroys the child, which closes the form.
  ::DestroyWindow(parent.Handle());
  EXPECT_TRUE(QuitRequested());
  EXPECT_EQ(saver.host.Handle(), nullptr);
}

TEST(Win32SaverWindow, PreviewOfAHandleThatNamesNoWindowFailsAtTheFirstDrawing) {
  Saver saver(RunMode::kPreview, 12345);
  try {
    saver.form.Create();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error creating window");
  }
}

// A saver window drawn off screen by GDI, at a given size and scale: the frame a saver window of
// that scale must show.
class OffScreenHost : public SaverWindowHost {
 public:
  OffScreenHost(int width, int height, double scale)
      : screen_{width, height}, scale_(scale), surface_(kFontDpi) {}
  PaintCanvas& Canvas() override { return surface_.Canvas(); }
  std::unique_ptr<CanvasBitmap> NewBitmap() override {
    return std::make_unique<DibBitmap>(kFontDpi);
  }
  ScreenSize Screen() const override { return screen_; }
  double Scale() const override { return scale_; }
  void SetBounds(int, int, int width, int height) override {
    surface_.SetWidth(width);
    surface_.SetHeight(height);
  }
  int Height() const override { return surface_.Height(); }
  int ShowCursor(bool show) override { return show ? 0 : -1; }
  void SetCapture(bool) override {}
  void Terminate() override {}
  AnimationTimer& Timer() override { return timer_; }
  PaletteDevice& Palette() override { return palette_; }
  const DibBitmap& Surface() const { return surface_; }

 private:
  ScreenSize screen_;
  double scale_;
  DibBitmap surface_;
  ManualTimer timer_;
  HandlePaletteDevice palette_;
};

// The off-screen frame of the saver's rain after the ticks, for the screen's size and a scale,
// and the frame the saver window shows: both row by row, as 0x00RRGGBB.
struct Frames {
  std::vector<std::uint32_t> expected, shown;
};

Frames AfterTicks(Saver& saver, RegistryFactory& registry, double scale, int ticks) {
  saver.form.Show();
  saver.host.Show();
  for (int tick = 0; tick < ticks; ++tick)
    saver.form.Tick();
  const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
  OffScreenHost reference_host(width, height, scale);
  FixedSeed seeds(7);
  RandomGenerator random(seeds);
  Win32ProfileFactory profiles("cirrel-test-no-such.ini");
  PaletteSession palette;
  SaverWindow reference(RunMode::kSaver,
                        SaverServices{reference_host, random, registry, profiles, palette});
  reference.Create();
  reference.Show();
  for (int tick = 0; tick < ticks; ++tick)
    reference.Tick();
  EXPECT_EQ(reference.rain().State().col_max, saver.form.rain().State().col_max);
  EXPECT_EQ(reference.rain().State().row_max, saver.form.rain().State().row_max);
  const RECT screen{0, 0, width, height};
  return Frames{PixelsOf(dynamic_cast<GdiCanvas&>(reference_host.Canvas()).Dc(), screen),
                PixelsOf(WindowDcOf(saver.host), screen)};
}

void ExpectSameFrame(const Frames& frames) {
  std::size_t differing = 0, lit = 0;
  for (std::size_t i = 0; i < frames.expected.size(); ++i) {
    differing += frames.expected[i] != frames.shown[i];
    lit += frames.expected[i] != 0;
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(lit, 2000u);
}

// Run by the wine case "dpi" in a prefix whose LogPixels is CIRREL_EXPECT_DPI.
TEST(Win32SaverScale, TheWindowAtTheScreensDpiShowsTheFrameOfItsScaleWithFontsAt96Dpi) {
  const char* dpi = std::getenv("CIRREL_EXPECT_DPI");
  if (dpi == nullptr) GTEST_SKIP() << "for a prefix with LogPixels set";
  const double scale = std::atof(dpi) / 96.0;
  Saver saver(RunMode::kSaver, 0);
  saver.form.Create();
  EXPECT_DOUBLE_EQ(saver.host.Scale(), scale);
  EXPECT_EQ(saver.form.rain().CellSize(), ScaledCellEdge(24, scale));
  EXPECT_EQ(saver.form.rain().FontSize(), saver.form.rain().CellSize() - 1);
  NoSettings registry;
  ExpectSameFrame(AfterTicks(saver, registry, scale, 50));
  QuitRequested();
}

// Katakana in amber: the window shows the off-screen frame, in black and amber's four shades
// only.
TEST(Win32SaverGlyphs, KatakanaInAnotherColourShowTheOffScreenFrame) {
  KatakanaInAmber look;
  Saver saver(RunMode::kSaver, 0, &look);
  saver.form.Create();
  const double scale = saver.host.Scale();
  const Frames frames = AfterTicks(saver, look, scale, 50);
  ExpectSameFrame(frames);
  std::set<std::uint32_t> allowed = {0};
  for (const ColourRef shade : RainShadesFor(0xFF8800).WithBlack()) {
    allowed.insert((RedOf(shade) << 16) | (GreenOf(shade) << 8) | BlueOf(shade));
  }
  const std::set<std::uint32_t> shown(frames.shown.begin(), frames.shown.end());
  EXPECT_TRUE(std::includes(allowed.begin(), allowed.end(), shown.begin(), shown.end()));
  EXPECT_GE(shown.size(), 4u);
  QuitRequested();
}

// Each character of the katakana set drawn alone into the box the rain fits it into, with room
// all round: the box of a rain of that cell size, bold or not.
struct DrawnAlone {
  std::vector<bool> lit;  // the roomy surface's pixels, row by row
  RECT ink{};             // where they reach; empty when none is lit
};

DrawnAlone DrawAlone(DibBitmap& roomy, const SaverWindow& form, char32_t code) {
  const int side = roomy.Width();
  const int s = form.rain().CellSize();
  PaintCanvas& canvas = roomy.Canvas();
  canvas.Font = const_cast<SaverWindow&>(form).rain().GlyphBitmap()->Canvas().Font;
  canvas.Font.Color = kWhite;
  canvas.Brush.Style = BrushStyle::kSolid;
  canvas.Brush.Color = kBlack;
  canvas.FillRect(Rect{0, 0, side, side});
  canvas.Brush.Style = BrushStyle::kClear;
  const Rect box = form.rain().GlyphBox();
  canvas.GlyphOut(Rect{s + box.Left, s + box.Top, s + box.Right, s + box.Bottom}, code,
                  GlyphSetCharacters(GlyphSet::kKatakana));
  const auto pixels = PixelsOf(roomy.Surface().Dc(), RECT{0, 0, side, side});
  DrawnAlone drawn;
  drawn.ink = RECT{side, side, -1, -1};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const bool on = pixels[static_cast<std::size_t>(y * side + x)] != 0;
      drawn.lit.push_back(on);
      if (!on) continue;
      drawn.ink.left = std::min<LONG>(drawn.ink.left, x);
      drawn.ink.top = std::min<LONG>(drawn.ink.top, y);
      drawn.ink.right = std::max<LONG>(drawn.ink.right, x);
      drawn.ink.bottom = std::max<LONG>(drawn.ink.bottom, y);
    }
  }
  return drawn;
}

// Stored settings of a katakana rain at a cell size, bold or not; every other value 0.
class KatakanaCells : public RegistryFactory {
  class Store : public RegistryStore {
   public:
    Store(int size_index, bool bold) : size_index_(size_index), bold_(bold) {}
    bool Open(const std::string&, bool) override { return true; }
    std::optional<RegValue> Query(const std::string& name) override {
      if (name == "GlyphSet") return DwordValue(1);
      if (name == "CellSize") return DwordValue(size_index_);
      if (name == "FontBold") return DwordValue(bold_ ? 1 : 0);
      if (name == "FontName") return StringValue("Courier New");
      if (name == "CustomText") return StringValue("CIRREL");
      return DwordValue(0);
    }
    bool Set(const std::string&, const RegValue&) override { return false; }
    void Close() override {}

   private:
    int size_index_;
    bool bold_;
  };

 public:
  KatakanaCells(int size_index, bool bold) : size_index_(size_index), bold_(bold) {}
  std::unique_ptr<Registry> Create() override {
    return std::make_unique<Registry>(std::make_unique<Store>(size_index_, bold_));
  }

 private:
  int size_index_;
  bool bold_;
};

// Every katakana and digit of the set is a glyph of its own (from a fallback face where the font
// has none), not one box for all; its ink stays inside the rain's box for it, which leaves a gap
// between rows, at the small cell and the large one; and Bold makes it heavier.
TEST(Win32SaverGlyphs, KatakanaAreGlyphsOfTheirOwnWholeInsideTheirCells) {
  for (const int size_index : {3, 7}) {
    std::size_t ink_plain = 0;
    std::size_t ink_bold = 0;
    for (const bool bold : {false, true}) {
      KatakanaCells settings(size_index, bold);
      Saver saver(RunMode::kSaver, 0, &settings);
      saver.form.Create();
      ASSERT_EQ(saver.form.rain().ShownGlyphSet(), GlyphSet::kKatakana);
      const int s = saver.form.rain().CellSize();
      const Rect box = saver.form.rain().GlyphBox();
      ASSERT_LT(box.Bottom, s);
      DibBitmap roomy(kFontDpi);
      roomy.SetWidth(3 * s);
      roomy.SetHeight(3 * s);
      std::set<std::vector<bool>> glyphs;
      for (const char32_t code : GlyphSetCharacters(GlyphSet::kKatakana)) {
        const DrawnAlone drawn = DrawAlone(roomy, saver.form, code);
        ASSERT_GE(drawn.ink.right, 0) << std::hex << static_cast<unsigned>(code);
        EXPECT_TRUE(drawn.ink.left >= s + box.Left && drawn.ink.top >= s + box.Top &&
                    drawn.ink.right < s + box.Right && drawn.ink.bottom < s + box.Bottom)
            << "cell " << s << (bold ? " bold" : "") << " U+" << std::hex
            << static_cast<unsigned>(code) << std::dec << ": ink " << drawn.ink.left - s << ","
            << drawn.ink.top - s << " to " << drawn.ink.right - s << "," << drawn.ink.bottom - s;
        glyphs.insert(drawn.lit);
        (bold ? ink_bold : ink_plain) +=
            static_cast<std::size_t>(std::count(drawn.lit.begin(), drawn.lit.end(), true));
      }
      EXPECT_EQ(glyphs.size(), GlyphSetCharacters(GlyphSet::kKatakana).size());
      QuitRequested();
    }
    EXPECT_GT(ink_bold * 100, ink_plain * 115) << "cell index " << size_index;
  }
}

}  // namespace
}  // namespace cirrel::win32
