#pragma once
// The user database: the name and home folder of a user id, as getpwuid(3) gives them.
//
// The C library's lookup first reads the name-service configuration, asks the name-service cache daemon
// (two connection attempts when none runs) and then each configured source; on most machines that means the
// passwd file alone, found after a tenth of a millisecond or more. When the configuration says that the
// passwd file is asked first and answers for itself, no cache daemon runs, and the file has the user, the
// file's entry is the lookup's answer: it is read directly. Anything else goes to getpwuid(3).

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform::users {

struct Entry {
  std::string name;
  std::string home;
  bool operator==(const Entry&) const = default;
};

// The entry of the user id, or none when the user database does not know it.
std::optional<Entry> byId(uid_t uid);

// Where the direct way looks (tests point it elsewhere).
struct Sources {
  std::string nsswitch = "/etc/nsswitch.conf";
  std::string passwd = "/etc/passwd";
  std::string nscdSocket = "/var/run/nscd/socket";
};

// The entry of the user id read from the passwd file, when that is what the C library's lookup answers
// (see above); none when only the C library can tell (another source comes first or may answer instead,
// a cache daemon runs, the file has no such user or something in it is not understood).
std::optional<Entry> fromPasswdFile(uid_t uid, const Sources& sources = {});

}  // namespace platform::users
