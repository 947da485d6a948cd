#include "support/TestCleanUp.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

std::string ownedTag;  // empty: this program does not own the tag
pid_t guardianPid = -1;
int toGuardian = -1;

std::string readAll(const std::string& path) {
  std::string content;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buf[16384];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) content.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return content;
}

// The live processes (but this one and the spared one) whose /proc/<pid>/<file> holds the bytes. A process
// that has ended (a zombie) has no command line or environment left and is not counted.
std::vector<pid_t> processesWith(const char* file, const std::string& bytes, pid_t spare) {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == ::getpid() || pid == spare) continue;
    // A leading NUL, so that a match of a whole entry also works for the first one.
    const std::string content = std::string(1, '\0') + readAll("/proc/" + std::string(e->d_name) + "/" + file);
    if (content.find(bytes) != std::string::npos) found.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return found;
}

void endProcesses(const char* file, const std::string& bytes, pid_t spare) {
  using namespace std::chrono;
  const auto killAfter = steady_clock::now() + seconds(5);
  const auto giveUp = killAfter + seconds(60);
  std::vector<pid_t> asked;
  for (;;) {
    const auto pids = processesWith(file, bytes, spare);
    if (pids.empty() || steady_clock::now() > giveUp) return;
    const bool late = steady_clock::now() > killAfter;
    for (pid_t pid : pids) {
      const bool first = std::find(asked.begin(), asked.end(), pid) == asked.end();
      if (first) asked.push_back(pid);
      if (first || late) ::kill(pid, late ? SIGKILL : SIGTERM);
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
}

std::string tagEntry(const std::string& tag) {
  return std::string(1, '\0') + kProcessTagVariable + "=" + tag + std::string(1, '\0');
}

// A JVM keeps a file of its own in /tmp/hsperfdata_<user> that only an orderly exit removes. The files of
// test JVMs that tests killed on purpose, whose process is gone, are removed (as the next JVM start would).
// Whether the process is gone or a zombie (a killed orphan that init has not reaped yet).
bool hasEnded(long pid) {
  const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return true;
  const char state = stat[close + 2];
  return state == 'Z' || state == 'X';
}

void removePerfDataOfEndedTestJvms() {
  const passwd* user = ::getpwuid(::geteuid());
  if (!user) return;
  const std::string dir = std::string("/tmp/hsperfdata_") + user->pw_name;
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  while (dirent* e = ::readdir(folder)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || !hasEnded(pid)) continue;
    const std::string file = dir + "/" + e->d_name;
    if (readAll(file).find("/zarn-test-") != std::string::npos) ::unlink(file.c_str());
  }
  ::closedir(folder);
}

// Reads the folders that the program registers (each path ends with a NUL) until the program has ended (the
// pipe closes, or the parent-death signal interrupts the read), then ends and removes what it left behind.
[[noreturn]] void guard(int fromParent, pid_t parent, const std::string& tag) {
  struct sigaction interrupt {};
  interrupt.sa_handler = [](int) {};  // the parent-death signal only interrupts the read below
  ::sigaction(SIGTERM, &interrupt, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  std::string registered;
  const auto readAvailable = [&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fromParent, buf, sizeof buf)) > 0) registered.append(buf, static_cast<std::size_t>(n));
  };
  if (::getppid() == parent) readAvailable();  // to the end, or to the interruption
  ::fcntl(fromParent, F_SETFL, O_NONBLOCK);
  readAvailable();  // what was still in the pipe when the signal came
  endProcesses("environ", tagEntry(tag), -1);
  for (std::size_t start = 0, end; (end = registered.find('\0', start)) != std::string::npos; start = end + 1) {
    removeFolder(registered.substr(start, end - start));
  }
  removePerfDataOfEndedTestJvms();
  ::_exit(0);
}

class EndTaggedProcessesAfterEachTest : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { endTaggedProcesses(); }
};

}  // namespace

void installTestCleanUp() {
  if (std::getenv(kProcessTagVariable)) return;  // a helper run of another test program: that one cleans up
  std::random_device random;
  ownedTag = std::to_string(::getpid()) + "-" + std::to_string(random()) + std::to_string(random());
  ::setenv(kProcessTagVariable, ownedTag.c_str(), 1);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) std::abort();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    // Holds no stream of the test program open, so that nothing waits for the guardian.
    ::close(pipeFds[1]);
    if (pipeFds[0] != 3) ::dup2(pipeFds[0], 3);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    ::closefrom(4);
    guard(3, parent, ownedTag);
  }
  ::close(pipeFds[0]);
  toGuardian = pipeFds[1];  // open (close-on-exec) until this program ends
  guardianPid = pid;
  ::testing::UnitTest::GetInstance()->listeners().Append(new EndTaggedProcessesAfterEachTest);
}

void endTaggedProcesses() {
  if (!ownedTag.empty()) endProcesses("environ", tagEntry(ownedTag), guardianPid);
}

void endProcessesNaming(const std::string& text) { endProcesses("cmdline", text, guardianPid); }

std::vector<pid_t> processesNaming(const std::string& text) { return processesWith("cmdline", text, guardianPid); }

void removeAtProgramEnd(const std::filesystem::path& folder) {
  if (toGuardian < 0) return;
  const std::string entry = folder.string() + std::string(1, '\0');
  // One write of a path is shorter than PIPE_BUF, so entries of several threads never mix.
  (void)::write(toGuardian, entry.data(), entry.size());
}

void removeFolder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec))) return;
  // Everything writable again, so that tests of read-only folders clean up.
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(folder, ec);
}

}  // namespace testsupport
