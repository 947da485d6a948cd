/*
 * Runs a Python HTTP server as a child process and talks to it through its standard output and two
 * files in a temporary folder. The constructor blocks until the child reports its port, so url()
 * works as soon as the object exists. From then on setRules() swaps the rules file, and requests()
 * rereads the log on each call, with count() filtering its result. The destructor reaps the child
 * in its body, hence before the member dir_ removes the folder that the child was given.
 */
#include "support/RepoServer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/Process.hpp"

namespace testsupport {

namespace fs = std::filesystem;

RepoServer::RepoServer(Options options) {
  std::vector<std::string> argv = {"python3",
                                   (sourceDir() / "tests" / "support" / "repo_server.py").string(),
                                   "--root",
                                   options.root.string(),
                                   "--latency-ms",
                                   std::to_string(options.latencyMs),
                                   "--rules",
                                   (dir_ / "rules.json").string(),
                                   "--log",
                                   (dir_ / "requests.log").string()};
  if (options.proxy) argv.push_back("--proxy");
  if (!options.proxyAuth.empty()) argv.insert(argv.end(), {"--proxy-auth", options.proxyAuth});
  int out[2];
  // Both ends close on exec; only the dup2 copy on descriptor 1, which lacks the flag, reaches the
  // server.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    ::execvp(cargv[0], cargv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  pid_ = pid;
  // If the child exits before a newline, the read sees end of file, because the parent has closed
  // its own write end, and the prefix check then fails.
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  if (!line.starts_with("PORT ")) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("repo_server.py did not start: " + line);
  }
  // "PORT 40123" leaves "40123" after its five-character prefix.
  port_ = std::stoi(line.substr(5));
}

RepoServer::~RepoServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string RepoServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void RepoServer::setRules(const std::string& json) {
  // Written beside and renamed, so the server never reads half a file; a fresh name changes the mtime too.
  fs::path tmp = dir_ / ("rules-" + std::to_string(++rulesVersion_) + ".tmp");
  writeFile(tmp, json);
  fs::rename(tmp, dir_ / "rules.json");
}

std::vector<std::string> RepoServer::requests() const {
  std::vector<std::string> lines;
  // With no log file the stream fails to open and the result is empty, as right after clearLog().
  std::ifstream in(dir_ / "requests.log");
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

int RepoServer::count(const std::string& pathPart) const {
  int n = 0;
  // A substring match: "/a.jar" also counts a request for "/a.jar.sha1".
  for (const auto& l : requests())
    if (l.find(pathPart) != std::string::npos) ++n;
  return n;
}

void RepoServer::clearLog() {
  std::error_code ec;
  fs::remove(dir_ / "requests.log", ec);
}

}  // namespace testsupport
