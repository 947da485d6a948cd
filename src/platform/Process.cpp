#include "platform/Process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Errors.hpp"
#include "platform/Text.hpp"

extern char** environ;

namespace platform {

namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

// A child's output may carry what it was given (a daemon logs the arguments of its runs): a file made for it
// is its owner's alone. A regular file left by an earlier child is replaced, not emptied, so that whoever
// opened it then, when it may have been readable by all, reads nothing of this child's.
int openOutputFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// posix_spawn gives the error of the first step that failed in the child, not the step. Steps before the
// program's start are the opening of a standard-input file and the change of folder: each is tried again
// here, in the child's order, so that the error names what could not be used. None: the program itself.
std::optional<std::string> failedChildSetUp(const ProcessSpec& spec) {
  if (spec.in.kind == Redirect::Kind::File) {
    const int fd = ::open(spec.in.path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      return "cannot open its standard input " + text::printable(spec.in.path) + ": " + std::strerror(errno);
    }
    ::close(fd);
  }
  if (spec.workingDirectory) {
    const std::string& folder = *spec.workingDirectory;
    struct stat st {};
    int error = 0;
    if (::stat(folder.c_str(), &st) != 0) {
      error = errno;
    } else if (!S_ISDIR(st.st_mode)) {
      error = ENOTDIR;
    } else if (::access(folder.c_str(), X_OK) != 0) {
      error = errno;
    }
    if (error) return "cannot enter its working folder " + text::printable(folder) + ": " + std::strerror(error);
  }
  return std::nullopt;
}

}  // namespace

int statusCode(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 128;
}

Process Process::start(const ProcessSpec& spec) {
  if (spec.argv.empty()) throw IOError("Cannot run program \"\": empty command");
  FileActions fa;
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  const Redirect* redirects[3] = {&spec.in, &spec.out, &spec.err};
  auto cleanup = [&] {
    for (auto& p : pipes) {
      closeFd(p[0]);
      closeFd(p[1]);
    }
  };
  for (int fd = 0; fd < 3; ++fd) {
    const Redirect& r = *redirects[fd];
    switch (r.kind) {
      case Redirect::Kind::Inherit:
        break;
      case Redirect::Kind::Pipe:
        if (::pipe2(pipes[fd], O_CLOEXEC) != 0) {
          cleanup();
          throwErrno("pipe");
        }
        // the child's end: read end for stdin, write end for the outputs
        posix_spawn_file_actions_adddup2(&fa.actions, fd == 0 ? pipes[fd][0] : pipes[fd][1], fd);
        break;
      case Redirect::Kind::File:
        if (fd == 0) {
          posix_spawn_file_actions_addopen(&fa.actions, fd, r.path.c_str(), O_RDONLY, 0);
        } else {
          // Open in the parent, so that a failure is reported as an input/output error of the launcher.
          int f = openOutputFile(r.path);
          if (f < 0) {
            int err = errno;
            cleanup();
            throwErrno(r.path, err);
          }
          pipes[fd][1] = f;  // closed after the start like a pipe end
          posix_spawn_file_actions_adddup2(&fa.actions, f, fd);
        }
        break;
      case Redirect::Kind::Discard:
        posix_spawn_file_actions_addopen(&fa.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        break;
    }
  }
  if (spec.workingDirectory) {
    posix_spawn_file_actions_addchdir_np(&fa.actions, spec.workingDirectory->c_str());
  }
  // The child gets its three standard streams and nothing else: a descriptor the launcher's caller gave it
  // (a pipe at number 9, a process substitution) must not stay open in a daemon that lives for half an hour,
  // or the caller's pipeline never sees its end.
  posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);

  std::vector<char*> argv;
  for (const auto& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  std::vector<char*> envp;
  char** envArg = environ;
  if (spec.environment) {
    for (const auto& [k, v] : *spec.environment) envStrings.push_back(k + "=" + v);
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    envArg = envp.data();
  }

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Signals the launcher ignores for itself start with their default action in the child.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (spec.newSession) flags |= POSIX_SPAWN_SETSID;
  sigset_t noMask;
  sigemptyset(&noMask);
  posix_spawnattr_setsigmask(&attr, &noMask);
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, spec.argv[0].c_str(), &fa.actions, &attr, argv.data(), envArg);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    cleanup();
    const std::optional<std::string> setUp = failedChildSetUp(spec);
    throw IOError("Cannot run program \"" + text::printable(spec.argv[0]) + "\": " +
                  setUp.value_or(std::strerror(rc)));
  }
  Process p;
  p.pid_ = pid;
  if (spec.in.kind == Redirect::Kind::Pipe) {
    closeFd(pipes[0][0]);
    p.in_ = pipes[0][1];
    pipes[0][1] = -1;
  }
  for (int fd = 1; fd < 3; ++fd) {
    closeFd(pipes[fd][1]);
    if (redirects[fd]->kind == Redirect::Kind::Pipe) {
      (fd == 1 ? p.out_ : p.err_) = pipes[fd][0];
      pipes[fd][0] = -1;
    }
  }
  cleanup();
  return p;
}

Process::Process(Process&& o) noexcept
    : pid_(o.pid_), in_(o.in_), out_(o.out_), err_(o.err_), status_(o.status_) {
  o.pid_ = -1;
  o.in_ = o.out_ = o.err_ = -1;
}

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    closeAll();
    pid_ = o.pid_;
    in_ = o.in_;
    out_ = o.out_;
    err_ = o.err_;
    status_ = o.status_;
    o.pid_ = -1;
    o.in_ = o.out_ = o.err_ = -1;
  }
  return *this;
}

Process::~Process() { closeAll(); }

void Process::closeAll() {
  closeFd(in_);
  closeFd(out_);
  closeFd(err_);
}

void Process::closeStdin() { closeFd(in_); }

int Process::waitFor() {
  if (status_) return *status_;
  int ws = 0;
  while (true) {
    pid_t r = ::waitpid(pid_, &ws, 0);
    if (r == pid_) break;
    if (r < 0 && errno == EINTR) continue;
    throwErrno("waitpid");
  }
  status_ = statusCode(ws);
  return *status_;
}

bool Process::isAlive() {
  if (status_) return false;
  int ws = 0;
  pid_t r = ::waitpid(pid_, &ws, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) {
    status_ = statusCode(ws);
    return false;
  }
  return false;  // not our child any more (or an error): it cannot be running for us
}

std::string readAllFd(int fd) {
  std::string out;
  char buf[8192];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      throwErrno("read");
    }
  }
  return out;
}

std::string Process::readAllStdout() {
  if (out_ < 0) return {};
  std::string s = readAllFd(out_);
  closeFd(out_);
  return s;
}

}  // namespace platform
