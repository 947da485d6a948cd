// The user database read directly from the passwd file only where the C library's lookup would give that
// file's answer, and the same answer as getpwuid(3) on this machine.

#include "platform/UserDatabase.hpp"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TestSupport.hpp"

namespace {

using platform::users::Entry;

// The comment, the blank line and the "+" entry must be stepped over to reach the users after
// them, and the last user has an empty home field.
const std::string kPasswd =
    "root:x:0:0:root:/root:/bin/bash\n"
    "# a comment\n"
    "\n"
    "+:::::::\n"
    "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
    "dev:x:1000:1000:A Developer,,,:/home/dev:/bin/bash\n"
    "nohome:x:1001:1001:::/bin/sh\n";

TEST(UserDatabase, ThePasswdFileAnswersOnlyWhereTheLookupWouldTakeItsAnswer) {
  // One lookup: the contents of both files, whether the cache daemon's socket path exists, and the
  // entry expected for the uid.
  struct Case {
    std::string name;
    std::string nsswitch;  // empty: no file
    std::string passwd;
    uid_t uid;
    bool nscd;
    std::optional<Entry> expected;  // none: left to the C library
  };
  // The file may answer only if there is a single passwd line, "files" comes first on it with no
  // action after it, no cache daemon runs, and the user's entry is found. A malformed line also
  // stops the lookup: root's has only four fields, so dev after it is not given although its own
  // line is good. An id of " 7" is not taken for 7.
  const Case cases[] = {
      {"files first", "passwd: files systemd\ngroup: files\n", kPasswd, 1000, false, Entry{"dev", "/home/dev"}},
      {"files alone, no blank", "passwd:files\n", kPasswd, 0, false, Entry{"root", "/root"}},
      {"an empty home stays empty", "passwd: files\n", kPasswd, 1001, false, Entry{"nohome", ""}},
      {"comments around", "# passwd: ldap\npasswd: files # then nothing\n", kPasswd, 1, false,
       Entry{"daemon", "/usr/sbin"}},
      {"the user is not in the file", "passwd: files sss\n", kPasswd, 4242, false, std::nullopt},
      {"another source first", "passwd: sss files\n", kPasswd, 1000, false, std::nullopt},
      {"compat mode", "passwd: compat\n", kPasswd, 1000, false, std::nullopt},
      {"an action after files", "passwd: files [SUCCESS=continue] ldap\n", kPasswd, 1000, false, std::nullopt},
      {"an action right after files", "passwd: files[SUCCESS=continue] ldap\n", kPasswd, 1000, false, std::nullopt},
      {"two passwd lines", "passwd: files\npasswd: ldap\n", kPasswd, 1000, false, std::nullopt},
      {"no passwd line", "group: files\n", kPasswd, 1000, false, std::nullopt},
      {"no configuration", "", kPasswd, 1000, false, std::nullopt},
      {"a cache daemon runs", "passwd: files\n", kPasswd, 1000, true, std::nullopt},
      {"a line that is not understood", "passwd: files\n", "root:x:0:0\ndev:x:1000:1000::/home/dev:/bin/sh\n",
       1000, false, std::nullopt},
      {"an id that is not a number", "passwd: files\n", "odd:x: 7:0::/odd:/bin/sh\n", 7, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no file of an earlier one is found.
    testsupport::TempDir dir;
    platform::users::Sources sources{(dir / "nsswitch.conf").string(), (dir / "passwd").string(),
                                     (dir / "nscd-socket").string()};
    if (!c.nsswitch.empty()) testsupport::writeFile(dir / "nsswitch.conf", c.nsswitch);
    testsupport::writeFile(dir / "passwd", c.passwd);
    // An empty plain file is enough here to count as a running daemon.
    if (c.nscd) testsupport::writeFile(dir / "nscd-socket", "");
    EXPECT_EQ(platform::users::fromPasswdFile(c.uid, sources), c.expected);
  }
}

TEST(UserDatabase, GivesWhatTheCLibraryGives) {
  const uid_t uid = ::geteuid();
  std::optional<Entry> expected;
  // Copied at once, since getpwuid gives a pointer to storage that a later lookup may overwrite.
  // For an unknown user it gives null, and byId then has to find none either.
  if (struct passwd* pw = ::getpwuid(uid)) expected = Entry{pw->pw_name, pw->pw_dir};
  EXPECT_EQ(platform::users::byId(uid), expected);
  // On a machine whose configuration rules the file out there is no direct answer, which is no
  // failure; an answer that is given has to agree.
  if (auto direct = platform::users::fromPasswdFile(uid)) {
    EXPECT_EQ(direct, expected);
  }
}

}  // namespace
