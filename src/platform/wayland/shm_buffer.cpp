/*
 * Makes an XRGB8888 wl_buffer over an anonymous memory file that is also mapped here, so pixels
 * written through the mapping are the ones the compositor reads. The compositor's release event
 * clears busy_ through the pointer given as listener data.
 */
#include "platform/wayland/shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <system_error>

#include "platform/posix/unique_fd.h"

namespace cirrel {

namespace {

// Sets the flag it was given, the buffer's busy_, back to false when the compositor is done
// reading.
constexpr wl_buffer_listener kRelease = {
    [](void* data, wl_buffer*) { *static_cast<bool*>(data) = false; },
};

}  // namespace

ShmBuffer::ShmBuffer(wl_shm* shm, int width, int height) : width_(width), height_(height) {
  stale.SetSize(width, height);
  // Four bytes a pixel with no padding, which is why Stride() in pixels equals the width.
  const int stride = width * 4;
  bytes_ = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  UniqueFd memory(::memfd_create("cirrel-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!memory.valid()) throw std::system_error(errno, std::generic_category(), "memfd_create");
  // The memory file starts empty; it must reach the buffer's size before it is mapped and handed
  // to the pool.
  if (::ftruncate(memory.get(), static_cast<off_t>(bytes_)) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot size a frame buffer");
  }
  void* mapped = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, memory.get(), 0);
  if (mapped == MAP_FAILED) {
    throw std::system_error(errno, std::generic_category(), "cannot map a frame buffer");
  }
  pixels_ = static_cast<std::uint32_t*>(mapped);
  wl_shm_pool* pool = wl_shm_create_pool(shm, memory.get(), static_cast<std::int32_t>(bytes_));
  buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);  // the buffer keeps the memory
  wl_buffer_add_listener(buffer_, &kRelease, &busy_);
}

ShmBuffer::~ShmBuffer() {
  if (buffer_) wl_buffer_destroy(buffer_);
  if (pixels_) ::munmap(pixels_, bytes_);
}

}  // namespace cirrel
