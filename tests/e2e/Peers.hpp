#pragma once
// The other ends of daemon connections, played by helper processes of the test program: a listener that
// takes whatever a launcher sends it and never answers, and a client that speaks to a daemon. Either one may
// run as another user (the tests run as root, so a helper can drop to the stranger's user id), which is how
// the tests see what the launcher and the daemon do with a socket that is not their own user's.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Process.hpp"

namespace e2e {

// The user id that the helpers take to play another local user ("nobody" on Debian).
inline constexpr uid_t kStrangerUid = 65534;

// Whether this program may start helpers as another user (it runs as root).
bool canPlayStranger();

// Waits until the process (not necessarily a child) has ended; false when it still runs after the bound.
bool waitUntilGone(pid_t pid, int timeoutMillis = 60000);

// A listening socket on 127.0.0.1 (an IPv4 socket, or with ipv6 a dual-stack one bound to ::ffff:127.0.0.1)
// held by a helper process, which accepts every connection, reads what comes and never writes a byte.
class SilentListener {
 public:
  // port 0: any free port. asUid: the helper drops to that user before it makes its socket.
  explicit SilentListener(int port = 0, bool ipv6 = false, std::optional<uid_t> asUid = std::nullopt);
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int port() const { return port_; }

  // What the listener got, once told to stop: the connections it was offered and the bytes sent on them.
  struct Received {
    int connections = 0;
    std::string bytes;
  };
  Received stop();

 private:
  platform::Process helper_;
  int port_ = 0;
};

// What a daemon answered a client: the bytes it sent before it closed the connection.
struct DaemonAnswer {
  bool connected = false;
  std::string bytes;
};

// Sends an initialisation message with the arguments to the daemon at the port, as a helper process of the
// given user, and reads the answer to its end.
DaemonAnswer askDaemon(int port, const std::vector<std::string>& args, std::optional<uid_t> asUid = std::nullopt);

}  // namespace e2e
