// The smallest client of a running daemon, for comparison with the launcher: it connects, sends a fixed
// initialisation message with the given arguments and reads the answer. It links nothing but the C library.
//
//   minimal_client <daemon folder> frames <arg>...   relays the framed answer to stdout/stderr and standard
//                                                    input to the daemon (in blocks of up to 1 MiB), exits
//                                                    with the answer's code
//   minimal_client <daemon folder> raw <arg>...      copies the raw answer bytes to stdout
//   minimal_client <daemon folder> frames-env <arg>... as frames, with the client's environment in the
//                                                    message (as the launcher sends it)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

std::string readFile(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[256];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

void putInt(std::string& out, int v) {
  const auto u = static_cast<unsigned>(v);
  out += static_cast<char>(u >> 24);
  out += static_cast<char>(u >> 16);
  out += static_cast<char>(u >> 8);
  out += static_cast<char>(u);
}

void putString(std::string& out, const std::string& s) {
  putInt(out, static_cast<int>(s.size()));
  out += s;
}

bool writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: minimal_client <daemon folder> frames|frames-env|raw <arg>...\n");
    return 2;
  }
  const std::string folder = argv[1];
  const bool raw = std::strcmp(argv[2], "raw") == 0;
  const bool withEnv = std::strcmp(argv[2], "frames-env") == 0;
  const int port = std::atoi(readFile(folder + "/socketPort").c_str());

  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("connect");
    return 2;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  std::string msg;
  msg += '\0';  // no console
  putString(msg, "0.1.0");
  putInt(msg, -1);  // no Java home
  putInt(msg, argc - 3);
  for (int i = 3; i < argc; ++i) putString(msg, argv[i]);
  if (withEnv) {
    int count = 0;
    for (char** e = environ; *e; ++e) count += std::strchr(*e, '=') != nullptr;
    putInt(msg, count);
    for (char** e = environ; *e; ++e) {
      const char* eq = std::strchr(*e, '=');
      if (!eq) continue;
      putString(msg, std::string(*e, static_cast<std::size_t>(eq - *e)));
      putString(msg, eq + 1);
    }
  } else {
    putInt(msg, 0);  // environment
  }
  putInt(msg, 0);  // properties
  if (!writeAll(fd, msg.data(), msg.size())) return 2;

  static char buf[1 << 16];
  if (raw) {
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
      if (!writeAll(1, buf, static_cast<std::size_t>(n))) return 2;
    }
    return 0;
  }
  // Standard input goes to the daemon while the answer is read: a block is read only when the previous
  // one has been sent, and sent without waiting, so that the answer keeps flowing.
  static char in[1 << 20];
  std::size_t inStart = 0;
  std::size_t inEnd = 0;
  bool inOpen = true;
  // Frames: 0 end (+ code), 127 heartbeat, 1..126 stdout bytes, 128..255 stderr (256 - h) bytes.
  std::size_t start = 0;
  std::size_t end = 0;
  auto fill = [&]() -> bool {
    if (start == end) start = end = 0;
    while (inOpen || inStart < inEnd) {
      pollfd p[2] = {{fd, static_cast<short>(POLLIN | (inStart < inEnd ? POLLOUT : 0)), 0},
                     {inStart == inEnd ? 0 : -1, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) return false;
      if (p[1].revents) {
        ssize_t n = ::read(0, in, sizeof in);
        if (n <= 0) {
          inOpen = false;
        } else {
          inStart = 0;
          inEnd = static_cast<std::size_t>(n);
        }
      }
      if (p[0].revents & POLLOUT) {
        ssize_t n = ::send(fd, in + inStart, inEnd - inStart, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
          inStart += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN) {
          inOpen = false;
          inStart = inEnd = 0;
        }
      }
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) break;
    }
    ssize_t n = ::read(fd, buf + end, sizeof buf - end);
    if (n <= 0) return false;
    end += static_cast<std::size_t>(n);
    return true;
  };
  // The payloads of one stream are collected and written together, before the client waits again.
  static char pending[1 << 16];
  std::size_t pendingSize = 0;
  int pendingFd = 1;
  auto flush = [&]() -> bool {
    const bool ok = writeAll(pendingFd, pending, pendingSize);
    pendingSize = 0;
    return ok;
  };
  while (true) {
    if (start == end && (!flush() || !fill())) return 255;
    const auto h = static_cast<unsigned char>(buf[start]);
    std::size_t need = h == 0 ? 2 : h == 127 ? 1 : h < 127 ? 1 + h : 1 + (256 - h);
    if (end - start < need) {
      std::memmove(buf, buf + start, end - start);
      end -= start;
      start = 0;
      if (!flush() || !fill()) return 255;
      continue;
    }
    if (h == 0) return flush() ? static_cast<unsigned char>(buf[start + 1]) : 2;
    if (h != 127) {
      const int fdOut = h < 127 ? 1 : 2;
      if ((fdOut != pendingFd || pendingSize + need > sizeof pending) && !flush()) return 2;
      pendingFd = fdOut;
      std::memcpy(pending + pendingSize, buf + start + 1, need - 1);
      pendingSize += need - 1;
    }
    start += need;
  }
}
