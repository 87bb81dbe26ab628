// The native configuration dialog, opened in this process over a registry held in memory: its
// controls read back from the windows, and input sent to them as the dialog manager sends it.
// The dialog is laid out at the screen's dpi: the wine case "config_dpi" runs these tests with
// the prefix's LogPixels at 96, 144 and 192 (and names it in CIRREL_EXPECT_DPI).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "memory_registry.h"
#include "platform/win32/config_view.h"
#include "platform/win32/gdi_canvas.h"
#include "platform/win32/handles.h"
#include "platform/win32/link_launcher.h"
#include "platform/win32/windows_api.h"
// After the Windows header, which it needs.
#include <commctrl.h>
#include "screen_pixels.h"
#include "settings/schema.h"

namespace cirrel::win32 {
namespace {

class RecordingLauncher : public LinkLauncher {
 public:
  void Open(const std::string& address) override { opened.push_back(address); }
  std::vector<std::string> opened;
};

// The dialog over no stored settings, so it shows its own defaults.
class ConfigDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    form_.Load({"Tahoma", "courier new", "Arial", "Arial Black", "Wingdings"});
    view_.Open(form_);
    ASSERT_NE(view_.Dialog(), nullptr);
  }
  void TearDown() override { view_.Close(); }

  HWND Window(std::string_view name) const { return view_.ControlWindow(name); }
  std::string Text(std::string_view name) const {
    char text[256] = {};
    ::GetWindowTextA(Window(name), text, sizeof text);
    return text;
  }
  // A notification as the control sends it to the dialog.
  void Notify(std::string_view name, int code) const {
    const HWND control = Window(name);
    ::SendMessageA(view_.Dialog(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(control), code),
                   reinterpret_cast<LPARAM>(control));
  }
  void Slide(std::string_view name, int position) const {
    ::SendMessageA(Window(name), TBM_SETPOS, TRUE, position);
    ::SendMessageA(view_.Dialog(), WM_HSCROLL, TB_THUMBPOSITION,
                   reinterpret_cast<LPARAM>(Window(name)));
  }
  // The control's place in the dialog's client area.
  RECT Place(std::string_view name) const {
    RECT r{};
    ::GetWindowRect(Window(name), &r);
    ::MapWindowPoints(nullptr, view_.Dialog(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  const std::map<std::string, RegValue>& Stored() { return registry_.hive.keys[kSettingsKey]; }

  test::MemoryRegistry registry_;
  RecordingLauncher launcher_;
  Win32ConfigView view_{ScreenDpi()};
  SettingsDialog form_{{registry_, launcher_, view_}};
};

// Places and sizes are the layout's times the dpi, rounded.
TEST_F(ConfigDialog, EveryControlStandsWhereTheLayoutPutsIt) {
  if (const char* dpi = std::getenv("CIRREL_EXPECT_DPI")) {
    EXPECT_EQ(view_.Scale().Dpi(), std::atoi(dpi));
  }
  const LayoutScale& scale = view_.Scale();
  RECT client{};
  ::GetClientRect(view_.Dialog(), &client);
  EXPECT_EQ(client.right, scale.Px(kConfigForm.client_width));
  EXPECT_EQ(client.bottom, scale.Px(kConfigForm.client_height));
  for (const ControlLayout& row : ConfigLayout()) {
    SCOPED_TRACE(std::string(row.name));
    ASSERT_NE(Window(row.name), nullptr);
    const Rect want = scale.Px(FormBounds(row));
    const RECT got = Place(row.name);
    EXPECT_EQ(got.top, want.Top);
    if (row.kind != ControlKind::kLabel) {  // labels may grow to their caption (below)
      EXPECT_EQ(got.left, want.Left);
      // A control over a group's caption may end short of it (below).
      if (GroupBeneath(row) == nullptr) {
        EXPECT_EQ(got.right - got.left, want.Width());
      }
    }
    if (row.kind != ControlKind::kComboBox) {
      EXPECT_EQ(got.bottom - got.top, want.Height());
    }
    EXPECT_EQ(::IsWindowVisible(Window(row.name)) != FALSE, ShownByDesign(row));
    if (row.kind != ControlKind::kComboBox && row.kind != ControlKind::kSlider &&
        row.name != "custom_text" && row.name != "cell_size_label") {
      EXPECT_EQ(Text(row.name), row.caption);
    }
  }
}

// The width a label's caption takes in the label's own font.
int CaptionWidth(HWND label) {
  char text[256] = {};
  const int length = ::GetWindowTextA(label, text, sizeof text);
  const WindowDc dc(label);
  const Selection font(dc.get(),
                       reinterpret_cast<HGDIOBJ>(::SendMessageA(label, WM_GETFONT, 0, 0)));
  SIZE size{};
  ::GetTextExtentPoint32A(dc.get(), text, length, &size);
  return size.cx;
}

// A caption a little wider in this system's font than the layout's label stays whole: a label
// keeps to the layout's edge on the side its text keeps to, and grows away from it.
TEST_F(ConfigDialog, EveryLabelShowsItsWholeCaption) {
  form_.size_slider.SetPosition(7);       // the widest size caption, "90"
  const int slack = view_.Scale().Px(3);  // pixels a face may draw past what it measures
  for (const ControlLayout& row : ConfigLayout()) {
    if (row.kind != ControlKind::kLabel) continue;
    SCOPED_TRACE(std::string(row.name));
    const RECT got = Place(row.name);
    const Rect want = view_.Scale().Px(FormBounds(row));
    const int caption = CaptionWidth(Window(row.name));
    const int width = got.right - got.left;
    if (row.looks.align == TextAlign::kRight) {
      // As wide as its caption.
      EXPECT_EQ(got.right, want.Right);
      EXPECT_GE(width, caption);
      EXPECT_LE(width, caption + slack);
    } else {
      // As wide as the layout says, or as its caption when that is wider.
      EXPECT_EQ(got.left, want.Left);
      EXPECT_GE(width, std::max(want.Width(), caption));
      EXPECT_LE(width, std::max(want.Width(), caption + slack));
    }
    EXPECT_EQ(got.top, want.Top);
  }
}

// The dialog's face colour as pixels read back hold it, 0x00RRGGBB.
std::uint32_t FacePixel() {
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  return (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
}

// The first and one past the last column of the pixels other than the dialog's face, in a band
// the given pixels wide; 0, 0 when there are none.
std::pair<int, int> InkColumns(const std::vector<std::uint32_t>& pixels, int width) {
  int first = width, end = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] == FacePixel()) continue;
    const int x = static_cast<int>(i % static_cast<std::size_t>(width));
    first = std::min(first, x);
    end = std::max(end, x + 1);
  }
  return first < end ? std::make_pair(first, end) : std::make_pair(0, 0);
}

// How many columns a label's caption covers drawn alone in the label's font and colour on the
// dialog's face, with room all round.
int CaptionInkWidth(HWND label, COLORREF colour) {
  char text[256] = {};
  const int length = ::GetWindowTextA(label, text, sizeof text);
  const int room = 4 * CaptionWidth(label) + 40;
  DibBitmap alone(kFontDpi);
  alone.SetWidth(room);
  alone.SetHeight(room);
  const HDC dc = dynamic_cast<GdiCanvas&>(alone.Canvas()).Dc();
  const RECT all{0, 0, room, room};
  ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_BTNFACE));
  const Selection font(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(label, WM_GETFONT, 0, 0)));
  ::SetTextColor(dc, colour);
  ::SetBkMode(dc, TRANSPARENT);
  RECT at{room / 4, room / 4, room, room};
  ::DrawTextA(dc, text, length, &at, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  const auto [first, end] = InkColumns(PixelsOf(dc, all), room);
  return end - first;
}

// The colour a label's caption is drawn in: grey while it is disabled.
COLORREF CaptionColour(const ControlLayout& row, HWND label) {
  if (!::IsWindowEnabled(label)) return ::GetSysColor(COLOR_GRAYTEXT);
  const ColourRef colour = row.looks.font.colour;
  return (colour & kSystemColour) ? ::GetSysColor(static_cast<int>(colour & 0xFF)) : colour;
}

// Every caption shows whole, enabled or greyed, at every dpi: the face that stands in for Arial
// under Wine draws "Always" two pixels wider at 96 dpi than it measures. A right-aligned caption
// keeps to the layout's right edge.
TEST_F(ConfigDialog, EveryLabelDrawsItsWholeCaption) {
  form_.size_slider.SetPosition(7);  // the widest size caption, "90"
  for (const bool enabled : {false, true}) {
    form_.custom_box.SetChecked(enabled);  // the custom characters' labels, greyed and not
    ::RedrawWindow(view_.Dialog(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const WindowDc dc(view_.Dialog());
    for (const ControlLayout& row : ConfigLayout()) {
      if (row.kind != ControlKind::kLabel || !ShownByDesign(row)) continue;
      SCOPED_TRACE(std::string(row.name) + (enabled ? " enabled" : ""));
      const RECT place = Place(row.name);
      const auto [first, end] =
          InkColumns(PixelsOf(dc.get(), place), static_cast<int>(place.right - place.left));
      EXPECT_EQ(end - first,
                CaptionInkWidth(Window(row.name), CaptionColour(row, Window(row.name))))
          << "columns of the caption shown";
      if (row.looks.align == TextAlign::kRight) {
        const Rect want = view_.Scale().Px(FormBounds(row));
        EXPECT_LE(place.left + end, want.Right);
        EXPECT_GE(place.left + end, want.Right - view_.Scale().Px(3));
      }
    }
  }
}

// The caption's text drawn alone, as the dark pixels of the band it runs in.
std::vector<bool> CaptionText(HWND dialog, const RECT& band) {
  ::RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const WindowDc dc(dialog);
  std::vector<bool> dark;
  for (const std::uint32_t pixel : PixelsOf(dc.get(), band)) {
    const int luminance =
        (((pixel >> 16) & 0xFF) * 299 + ((pixel >> 8) & 0xFF) * 587 + (pixel & 0xFF) * 114) / 1000;
    dark.push_back(luminance < 80);
  }
  return dark;
}

// The custom characters' check box stands at the left end of its group's caption and hides none
// of its text, whatever the dpi: the caption shows the same with the box as without it.
TEST_F(ConfigDialog, TheCustomCheckBoxLeavesItsGroupsCaptionWhole) {
  const RECT group = Place("custom_group");
  const RECT band{group.left, group.top, group.right,
                  group.top + view_.Scale().Px(kFormFont.height_px) + 2};
  const HWND box = Window("custom_box");
  ::ShowWindow(box, SW_HIDE);
  const std::vector<bool> alone = CaptionText(view_.Dialog(), band);
  ::ShowWindow(box, SW_SHOWNA);
  const std::vector<bool> beside = CaptionText(view_.Dialog(), band);
  ASSERT_EQ(beside.size(), alone.size());
  EXPECT_GT(std::count(alone.begin(), alone.end(), true), 100) << "no caption drawn";
  int changed = 0;
  for (std::size_t i = 0; i < alone.size(); ++i)
    changed += beside[i] != alone[i];
  EXPECT_EQ(changed, 0) << "pixels of the caption's text the check box changes";

  // Still wide enough for the system's check box, 13 pixels at 96 dpi.
  const RECT place = Place("custom_box");
  EXPECT_GE(place.right - place.left, view_.Scale().Px(13));
}

TEST_F(ConfigDialog, SlidersTickEveryValueAndMoveByOne) {
  for (const ControlLayout& row : ConfigLayout()) {
    if (row.kind != ControlKind::kSlider) continue;
    SCOPED_TRACE(std::string(row.name));
    const HWND bar = Window(row.name);
    EXPECT_NE(::GetWindowLongA(bar, GWL_STYLE) & TBS_AUTOTICKS, 0);
    EXPECT_EQ(::SendMessageA(bar, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(::SendMessageA(bar, TBM_GETRANGEMAX, 0, 0), row.slider.max);
    EXPECT_EQ(::SendMessageA(bar, TBM_GETNUMTICS, 0, 0), row.slider.max + 1);
    EXPECT_EQ(::SendMessageA(bar, TBM_GETLINESIZE, 0, 0), 1);
    EXPECT_EQ(::SendMessageA(bar, TBM_GETPAGESIZE, 0, 0), 1);
    EXPECT_EQ(::SendMessageA(bar, TBM_GETPOS, 0, 0),
              static_cast<Slider&>(form_.ControlNamed(row.name)).Position());
  }
}

TEST_F(ConfigDialog, ButtonsAreTheDefaultAndTheCancelButton) {
  EXPECT_EQ(::GetDlgCtrlID(Window("ok_button")), IDOK);
  EXPECT_EQ(::GetWindowLongA(Window("ok_button"), GWL_STYLE) & 0xF, BS_DEFPUSHBUTTON);
  EXPECT_EQ(::GetDlgCtrlID(Window("cancel_button")), IDCANCEL);
  EXPECT_EQ(LOWORD(::SendMessageA(view_.Dialog(), DM_GETDEFID, 0, 0)), IDOK);
}

TEST_F(ConfigDialog, TabVisitsTheShownEnabledControlsInTheTableOrder) {
  std::vector<std::string> expected;
  for (const std::string_view name : FocusOrder()) {
    const Control& control = form_.ControlNamed(name);
    if (ShownByDesign(LayoutOf(name)) && control.Enabled()) expected.emplace_back(name);
  }
  std::vector<std::string> visited;
  HWND at = ::GetNextDlgTabItem(view_.Dialog(), nullptr, FALSE);
  for (std::size_t i = 0; at != nullptr && i <= expected.size(); ++i) {
    for (const ControlLayout& row : ConfigLayout()) {
      if (Window(row.name) == at) visited.emplace_back(row.name);
    }
    at = ::GetNextDlgTabItem(view_.Dialog(), at, FALSE);
    if (!visited.empty() && Window(visited.front()) == at) break;
  }
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(expected.front(), "ok_button");
  EXPECT_EQ(::GetFocus(), Window("ok_button"));
}

TEST_F(ConfigDialog, FontListIsASortedPickOnlyListThatFollowsTheForm) {
  const HWND list = Window("font_list");
  EXPECT_EQ(::GetWindowLongA(list, GWL_STYLE) & (CBS_DROPDOWNLIST | CBS_SORT),
            CBS_DROPDOWNLIST | CBS_SORT);
  ASSERT_EQ(::SendMessageA(list, CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(Text("font_list"), "Tahoma");

  const auto at = ::SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>("Arial Black"));
  ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  Notify("font_list", CBN_SELCHANGE);
  EXPECT_EQ(form_.font_list.Text(), "Arial Black");

  form_.font_list.SetItemIndex(form_.font_list.IndexOf("COURIER NEW"));
  EXPECT_EQ(Text("font_list"), "courier new");
  form_.font_list.SetItemIndex(-1);
  EXPECT_EQ(::SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_F(ConfigDialog, InputReachesTheFormAndTheFormReachesTheWindows) {
  EXPECT_FALSE(::IsWindowEnabled(Window("custom_text")));
  ::SendMessageA(Window("custom_box"), BM_CLICK, 0, 0);
  EXPECT_TRUE(form_.custom_box.Checked());
  for (const char* name : {"custom_text", "often_slider", "subtle_slider", "never_label",
                           "always_label", "obvious_label", "subtle_label"}) {
    EXPECT_TRUE(::IsWindowEnabled(Window(name))) << name;
  }

  Slide("size_slider", 7);
  EXPECT_EQ(form_.size_slider.Position(), 7);
  EXPECT_EQ(Text("cell_size_label"), "90");
  Slide("tracers_slider", 1);
  EXPECT_EQ(form_.tracers_slider.Position(), 1);

  ::SetWindowTextA(Window("custom_text"), "ABC");
  EXPECT_EQ(form_.custom_text.Text(), "ABC");

  form_.bold_box.SetChecked(true);
  EXPECT_EQ(::SendMessageA(Window("bold_box"), BM_GETCHECK, 0, 0), BST_CHECKED);
  form_.scrolling_slider.SetPosition(2);
  EXPECT_EQ(::SendMessageA(Window("scrolling_slider"), TBM_GETPOS, 0, 0), 2);
}

TEST_F(ConfigDialog, AClickInTheCustomGroupWhereNoEnabledControlIsChecksTheBox) {
  ASSERT_FALSE(form_.custom_box.Checked());
  const RECT never = Place("never_label");  // disabled: its clicks go to the dialog
  ::SendMessageA(view_.Dialog(), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(never.left + 2, never.top + 2));
  EXPECT_TRUE(form_.custom_box.Checked());
  EXPECT_TRUE(::IsWindowEnabled(Window("never_label")));
  EXPECT_EQ(::SendMessageA(Window("custom_box"), BM_GETCHECK, 0, 0), BST_CHECKED);

  const RECT outside = Place("effect_group");
  form_.custom_box.SetChecked(false);
  ::SendMessageA(view_.Dialog(), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(outside.left + 2, outside.top + 30));
  EXPECT_FALSE(form_.custom_box.Checked());
}

TEST_F(ConfigDialog, OkStoresEveryValueAndCloses) {
  Slide("erasers_slider", 0);
  ::SendMessageA(view_.Dialog(), WM_COMMAND, IDOK, 0);
  EXPECT_EQ(view_.Dialog(), nullptr);
  EXPECT_EQ(Stored().size(), 23u);
  EXPECT_EQ(Stored().at("FirstUse"), DwordValue(0));
  EXPECT_EQ(Stored().at("Speed"), DwordValue(2));
  EXPECT_EQ(Stored().at("Erasers"), DwordValue(0));
  EXPECT_EQ(Stored().at("FontName"), StringValue("Tahoma"));
  EXPECT_EQ(Stored().at("Idle"), DwordValue(1));
  EXPECT_NO_THROW(view_.Run());
}

TEST_F(ConfigDialog, CancelAndTheCloseBoxStoreNothing) {
  ::SendMessageA(view_.Dialog(), WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(view_.Dialog(), nullptr);
  view_.Open(form_);
  EXPECT_EQ(::SendMessageA(Window("font_list"), CB_GETCOUNT, 0, 0), 5) << "opened again";
  ::SendMessageA(view_.Dialog(), WM_CLOSE, 0, 0);
  EXPECT_EQ(view_.Dialog(), nullptr);
  EXPECT_TRUE(registry_.hive.keys.empty());
}

TEST_F(ConfigDialog, AFailedWriteClosesTheDialogAndIsPassedOn) {
  registry_.hive.refuse_writes = true;
  ::SendMessageA(view_.Dialog(), WM_COMMAND, IDOK, 0);
  EXPECT_EQ(view_.Dialog(), nullptr);
  try {
    view_.Run();
    ADD_FAILURE() << "no error";
  } catch (const RegistryError& e) {
    EXPECT_STREQ(e.what(), "Failed to set data for 'FirstUse'");
  }
}

TEST_F(ConfigDialog, TheLinkLabelOpensThePageAndTheDialogStays) {
  Notify("link", STN_CLICKED);
  EXPECT_EQ(launcher_.opened, std::vector<std::string>{"https://cirrel.example.org/download/"});
  EXPECT_NE(view_.Dialog(), nullptr);
}

TEST(ExplorerLink, CommandLineQuotesTheAddressAndRefusesOneThatBreaksOut) {
  EXPECT_EQ(ExplorerCommandLine("https://example.org/a b/"),
            "explorer.exe \"https://example.org/a b/\"");
  EXPECT_EQ(ExplorerCommandLine("x\" & calc"), "");
  EXPECT_EQ(ExplorerCommandLine(""), "");
}

}  // namespace
}  // namespace cirrel::win32
