/*
 * Runs a Unix socket server on a background thread that speaks a small part of the Wayland wire
 * protocol to each client. The constructor binds and listens, then starts Serve, which polls a
 * stop pipe, the listener and every client socket. Read gathers each client's bytes and splits off
 * whole requests by their header; Handle answers get_registry with the fixed globals, sync with a
 * done callback, and a bind of the output global with its mode. Once a client's sync answers reach
 * the limit, nothing it sends gets a reply. The destructor writes to the pipe, which makes Serve
 * return and drop every Client, closing their sockets.
 */
#include "fake_compositor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace cirrel::test {

namespace {

struct Global {
  std::uint32_t name;
  const char* interface;
  std::uint32_t version;
};

constexpr std::uint32_t kOutputGlobal = 4;
// Sent in this order in answer to each get_registry; kOutputGlobal is the name Handle checks in a
// bind to decide that mode events are due.
constexpr Global kGlobals[] = {{1, "wl_compositor", 4},
                               {2, "wl_shm", 1},
                               {3, "zwlr_layer_shell_v1", 4},
                               {kOutputGlobal, "wl_output", 4}};

constexpr std::uint32_t kDisplayObject = 1;
// Requests: wl_display.sync and .get_registry, wl_registry.bind.
constexpr std::uint16_t kSync = 0, kGetRegistry = 1, kBind = 0;
// Events: wl_registry.global, wl_callback.done, wl_output.mode and .done.
constexpr std::uint16_t kGlobal = 0, kCallbackDone = 0, kOutputMode = 1, kOutputDone = 2;
constexpr std::uint32_t kModeCurrent = 1;
constexpr std::uint32_t kRefresh = 60000;  // millihertz

// One event on the wire: the object, then the size in bytes with the opcode, then the arguments
// in 32-bit words.
class Event {
 public:
  // Until SendTo, the second word holds only the opcode; SendTo ORs the byte size into its upper
  // 16 bits.
  Event(std::uint32_t object, std::uint16_t opcode) : words_{object, opcode} {}

  Event& Word(std::uint32_t value) {
    words_.push_back(value);
    return *this;
  }
  // The length with the terminating zero, then the bytes padded to a whole word.
  Event& String(const std::string& text) {
    const std::size_t length = text.size() + 1;
    Word(static_cast<std::uint32_t>(length));
    // Example: "wl_shm" gives length 7 and (7 + 3) / 4 = 2 words, so the eighth byte stays a zero
    // pad.
    std::vector<std::uint32_t> packed((length + 3) / 4, 0);
    std::memcpy(packed.data(), text.c_str(), length);
    words_.insert(words_.end(), packed.begin(), packed.end());
    return *this;
  }
  void SendTo(int fd) {
    // The size counts the two header words: an event with three arguments is 5 words, so 20 << 16
    // is ORed over the opcode.
    words_[1] |= static_cast<std::uint32_t>(words_.size() * 4) << 16;
    ::send(fd, words_.data(), words_.size() * 4, MSG_NOSIGNAL);
  }

 private:
  std::vector<std::uint32_t> words_;
};

// Per-connection state: registry is the id the client gave get_registry (0 before that), and
// answered counts only sync replies.
struct Client {
  UniqueFd fd;
  std::string unread;  // the start of a request not yet whole
  std::uint32_t registry = 0;
  int answered = 0;
};

// Acts on one request while the client still gets answers.
void Handle(Client& client, std::uint32_t object, std::uint16_t opcode,
            const std::vector<std::uint32_t>& args, int answers) {
  // Past the limit, every request is ignored, not just sync; a request with no arguments is
  // skipped, which also keeps args[0] in range below.
  if (client.answered >= answers || args.empty()) return;
  const int fd = client.fd.get();
  if (object == kDisplayObject && opcode == kGetRegistry) {
    client.registry = args[0];
    for (const Global& global : kGlobals)
      Event(client.registry, kGlobal)
          .Word(global.name)
          .String(global.interface)
          .Word(global.version)
          .SendTo(fd);
  } else if (object == kDisplayObject && opcode == kSync) {
    Event(args[0], kCallbackDone).Word(0).SendTo(fd);
    ++client.answered;
  } else if (object == client.registry && opcode == kBind && args[0] == kOutputGlobal) {
    // bind(name, interface, version, id): the new output is the last word.
    const std::uint32_t output = args.back();
    Event(output, kOutputMode)
        .Word(kModeCurrent)
        .Word(FakeCompositor::kOutputWidth)
        .Word(FakeCompositor::kOutputHeight)
        .Word(kRefresh)
        .SendTo(fd);
    Event(output, kOutputDone).SendTo(fd);
  }
}

// Reads what the client sent and acts on each whole request; false when it hung up.
bool Read(Client& client, int answers) {
  char buffer[4096];
  const ssize_t got = ::recv(client.fd.get(), buffer, sizeof buffer, 0);
  // End of stream or an error means the client hung up; only an interrupted recv returns true, so
  // poll simply tries again.
  if (got <= 0) return got < 0 && errno == EINTR;
  client.unread.append(buffer, static_cast<std::size_t>(got));
  while (client.unread.size() >= 8) {
    std::uint32_t header[2];
    std::memcpy(header, client.unread.data(), sizeof header);
    // The upper 16 bits of the second word are the request's size in bytes, header included.
    const std::size_t size = header[1] >> 16;
    // A size under 8 could never shrink unread and would loop forever; returning false drops the
    // client.
    if (size < sizeof header || size % 4 != 0) return false;  // not the protocol
    // A partial request stays in unread until later recv calls complete it.
    if (client.unread.size() < size) break;
    std::vector<std::uint32_t> args((size - sizeof header) / 4);
    if (!args.empty()) {
      std::memcpy(args.data(), client.unread.data() + sizeof header, args.size() * 4);
    }
    Handle(client, header[0], static_cast<std::uint16_t>(header[1] & 0xffff), args, answers);
    client.unread.erase(0, size);
  }
  return true;
}

}  // namespace

FakeCompositor::FakeCompositor(std::string path, int answers)
    : path_(std::move(path)),
      answers_(answers),
      listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero, which the zeroed address already supplies.
  if (!listener_.valid() || path_.size() >= sizeof address.sun_path) {
    throw std::runtime_error("no socket for the fake compositor at " + path_);
  }
  std::memcpy(address.sun_path, path_.c_str(), path_.size());
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.get(), 8) != 0) {
    throw std::runtime_error("the fake compositor cannot listen at " + path_);
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the fake compositor");
  stop_read_.Reset(ends[0]);
  stop_write_.Reset(ends[1]);
  // The thread starts last, so every member Serve reads is already set.
  thread_ = std::thread([this] { Serve(); });
}

FakeCompositor::~FakeCompositor() {
  const char stop = 1;
  // The byte makes the stop pipe readable; an interrupted write is retried so the join below
  // cannot wait forever.
  while (::write(stop_write_.get(), &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  ::unlink(path_.c_str());
}

void FakeCompositor::Serve() {
  std::vector<Client> clients;
  for (;;) {
    // Rebuilt on each pass, so entry i (from 2 on) belongs to clients[i - 2].
    std::vector<pollfd> fds = {{stop_read_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
    for (const Client& client : clients)
      fds.push_back({client.fd.get(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the pipe, including its hangup, ends the thread.
    if (fds[0].revents != 0) return;  // the connections close with `clients`
    // Walking backwards means erasing a client never shifts the entries still to be visited.
    for (std::size_t i = fds.size(); i-- > 2;) {
      if (fds[i].revents != 0 && !Read(clients[i - 2], answers_)) {
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i - 2));
      }
    }
    // Accepting after the client loop appends the newcomer past the indexes polled on this pass.
    if ((fds[1].revents & POLLIN) != 0) {
      const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
      // A failed accept is ignored; the next poll reports the listener again if a connection is
      // still waiting.
      if (fd >= 0) clients.emplace_back().fd.Reset(fd);
    }
  }
}

}  // namespace cirrel::test
