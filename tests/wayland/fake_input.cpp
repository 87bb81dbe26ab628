// Sends a key to a KWin session through its fake-input protocol, as a remote-control program
// does, and ends once the compositor has it:
//   cirrel_test_fake_input key CODE       a press and a release of the evdev key code

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fake-input-client-protocol.h"

namespace {

constexpr std::uint32_t kReleased = 0, kPressed = 1;

struct Globals {
  org_kde_kwin_fake_input* input = nullptr;
  std::uint32_t version = 0;
};

constexpr wl_registry_listener kRegistry = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t version) {
      auto& globals = *static_cast<Globals*>(data);
      if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        globals.version = version < 4 ? version : 4;
        globals.input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, globals.version));
      }
    },
    [](void*, wl_registry*, std::uint32_t) {},
};

bool Number(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0';
}

// Sends the key the arguments name; false when they name none this compositor takes.
bool Send(const Globals& globals, int argc, char** argv) {
  long code = 0;
  if (argc != 3 || std::string(argv[1]) != "key" || !Number(argv[2], code)) return false;
  if (globals.version < 4) return false;  // keys came with version 4
  org_kde_kwin_fake_input_keyboard_key(globals.input, static_cast<std::uint32_t>(code), kPressed);
  org_kde_kwin_fake_input_keyboard_key(globals.input, static_cast<std::uint32_t>(code), kReleased);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "fake_input: no compositor\n");
    return 1;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &globals);
  wl_display_roundtrip(display);
  if (!globals.input) {
    std::fprintf(stderr, "fake_input: the compositor offers no fake input\n");
    wl_display_disconnect(display);
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(globals.input, "cirrel tests", "drives the saver");
  const bool sent = Send(globals, argc, argv);
  if (!sent)
    std::fprintf(stderr,
                 "fake_input: usage: key CODE (and a compositor whose fake input has keys)\n");
  const bool delivered = wl_display_roundtrip(display) >= 0;
  wl_display_disconnect(display);
  return sent && delivered ? 0 : 1;
}
