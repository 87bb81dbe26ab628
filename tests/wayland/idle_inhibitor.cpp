// A window that asks the compositor not to idle while it shows, as a video player does: a small
// grey xdg toplevel with an idle inhibitor on its surface. Prints "inhibits" once the compositor
// has shown the surface (its first frame callback came), and stays until it is killed or the
// compositor goes.

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// Side length in pixels of both the buffer and the damaged area.
constexpr int kSize = 64;

// Globals bound from the registry, plus two flags that main's loops wait on: configured after the
// first configure, shown after the first frame callback.
struct Client {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  zwp_idle_inhibit_manager_v1* inhibit = nullptr;
  bool configured = false;
  bool shown = false;
};

// Binds version 1 of four interfaces and ignores the rest; a second global of the same interface
// replaces the earlier pointer.
constexpr wl_registry_listener kRegistry = {
    [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
       std::uint32_t) {
      auto& c = *static_cast<Client*>(data);
      if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        c.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
      } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        c.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
      } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        c.wm_base =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
      } else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
        c.inhibit = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
      }
    },
    [](void*, wl_registry*, std::uint32_t) {},
};

// Answers each ping, since a client that leaves pings unanswered may be treated as unresponsive.
constexpr xdg_wm_base_listener kWmBase = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

// Acknowledges the configure; main attaches a buffer only after this has run.
constexpr xdg_surface_listener kXdgSurface = {
    [](void* data, xdg_surface* surface, std::uint32_t serial) {
      xdg_surface_ack_configure(surface, serial);
      static_cast<Client*>(data)->configured = true;
    },
};

constexpr wl_callback_listener kFrame = {
    [](void* data, wl_callback* callback, std::uint32_t) {
      // A frame callback fires once, so it is destroyed here.
      wl_callback_destroy(callback);
      static_cast<Client*>(data)->shown = true;
    },
};

// A buffer of one grey; nothing when shared memory fails.
wl_buffer* GreyBuffer(wl_shm* shm) {
  // XRGB8888 takes 4 bytes per pixel: the stride is 256 bytes and the buffer 16384.
  constexpr int stride = kSize * 4, bytes = stride * kSize;
  const int fd = memfd_create("cirrel-idle-inhibitor", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, bytes) != 0) {
    close(fd);
    return nullptr;
  }
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  // Writing 0x80 to every byte gives each colour channel its middle value.
  std::memset(memory, 0x80, bytes);
  munmap(memory, bytes);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, bytes);
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, kSize, kSize, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer outlives its pool and the fd, so both can be released once the buffer exists.
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

int Fail(const char* why) {
  std::fprintf(stderr, "idle_inhibitor: %s\n", why);
  return 1;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return Fail("no compositor");
  Client c;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &c);
  wl_display_roundtrip(display);
  if (!c.compositor || !c.shm || !c.wm_base) return Fail("the compositor offers no xdg shell");
  if (!c.inhibit) return Fail("the compositor offers no idle inhibitor");
  xdg_wm_base_add_listener(c.wm_base, &kWmBase, nullptr);
  wl_surface* surface = wl_compositor_create_surface(c.compositor);
  xdg_surface* xdg = xdg_wm_base_get_xdg_surface(c.wm_base, surface);
  xdg_surface_add_listener(xdg, &kXdgSurface, &c);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
  xdg_toplevel_set_title(toplevel, "cirrel idle inhibitor");
  // The inhibitor is made before the first commit, and the returned object is never kept.
  zwp_idle_inhibit_manager_v1_create_inhibitor(c.inhibit, surface);
  // A commit with no buffer asks the compositor for the first configure.
  wl_surface_commit(surface);
  while (!c.configured) {
    if (wl_display_dispatch(display) < 0) return Fail("the compositor went away");
  }
  wl_buffer* buffer = GreyBuffer(c.shm);
  if (!buffer) return Fail("no shared memory");
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage(surface, 0, 0, kSize, kSize);
  // The frame callback is requested before the commit that attaches the buffer, so it fires once
  // that content is shown.
  wl_callback_add_listener(wl_surface_frame(surface), &kFrame, &c);
  wl_surface_commit(surface);
  while (!c.shown) {
    if (wl_display_dispatch(display) < 0) return Fail("the compositor went away");
  }
  std::printf("inhibits\n");
  std::fflush(stdout);
  // Keeps serving pings until dispatch fails, which is how the compositor's exit shows up here.
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
