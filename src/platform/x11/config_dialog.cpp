#include "platform/x11/config_dialog.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <X11/Xlib.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/config_form.h"
#include "platform/display_scale.h"
#include "platform/memory/font_families.h"
#include "platform/posix/link_launcher.h"
#include "platform/text/shown_text.h"
#include "platform/text/windows_1252.h"
#include "platform/x11/fltk/fltk_config_view.h"
#include "platform/x11/x11_display.h"
#include "settings/application_title.h"

namespace cirrel {

namespace {

// The dialog's face colour (the platform's button face).
constexpr unsigned char kButtonFace[3] = {240, 240, 240};

// The dialog's scale: the one given (--scale), else the display's (Xft.dpi / 96), else 1. FLTK
// ends the program on its own when it finds no display; this says which one it was.
double DialogScale(std::optional<double> given) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    throw std::runtime_error("cannot open the X display " + ShownValue(XDisplayName(nullptr)) +
                             ": the settings dialog is an X11 window; run it in an X session "
                             "(on a Wayland desktop, through XWayland) or check DISPLAY");
  }
  const double scale = DisplayScale(display, given);
  XCloseDisplay(display);
  return scale;
}

// The last-resort error box: the message, and OK. Nobody may see the standard error of a dialog
// started from a menu or a daemon's settings panel. CIRREL_NO_ERROR_BOX leaves it out, as on
// Windows.
void ShowErrorBox(const std::string& message) {
  if (std::getenv("CIRREL_NO_ERROR_BOX") != nullptr) return;
  fl_message_title(kApplicationTitle);
  fl_alert("%s", message.c_str());
}

// The installed families as the settings store font names, in Windows-1252. A name the code
// page cannot hold could not be stored; such a font is listed under its other names, if any.
std::vector<std::string> StorableFontNames() {
  std::vector<std::string> names;
  for (const std::string& family : InstalledFontFamilies()) {
    if (Windows1252Holds(family)) names.push_back(Windows1252FromUtf8(family));
  }
  return names;
}

}  // namespace

int RunConfigDialog(RegistryFactory& registry, std::optional<double> scale) {
  const LayoutScale layout_scale = LayoutScale::ForScale(DialogScale(scale));
  Fl::scheme("gtk+");
  Fl::background(kButtonFace[0], kButtonFace[1], kButtonFace[2]);
  Fl::visible_focus(1);

  SpawnLinkLauncher launcher;
  fltk::FltkConfigView view(layout_scale);
  SettingsDialog form({registry, launcher, view});
  form.Load(StorableFontNames());
  view.Bind(form);
  view.Show();
  Fl::run();
  try {
    view.RethrowFailure();
  } catch (const std::exception& e) {
    ShowErrorBox(ErrorMessage(e));
    throw;
  }
  return 0;
}

}  // namespace cirrel
