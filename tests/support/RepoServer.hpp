#pragma once
// A loopback HTTP server for tests (repo_server.py beside this file): serves a folder, optionally slowed,
// broken by rules, or acting as a forward proxy, and records every request. Started by the constructor,
// stopped by the destructor. Compile RepoServer.cpp into the test executable that uses it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"

namespace testsupport {

class RepoServer {
 public:
  struct Options {
    std::filesystem::path root = ".";
    int latencyMs = 0;
    bool proxy = false;          // also forward absolute-form requests
    std::string proxyAuth;       // "user:password" that the proxy requires, empty: none
  };

  explicit RepoServer(Options options);
  ~RepoServer();
  RepoServer(const RepoServer&) = delete;
  RepoServer& operator=(const RepoServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string url() const;

  // Replaces the rules (the JSON text of repo_server.py's rules file, for example
  // R"({"rules":[{"match":"*.sha1","status":404}]})").
  void setRules(const std::string& json);
  void clearRules() { setRules(R"({"rules":[]})"); }

  // The requests so far, one "<METHOD> <path> <status>" (or "PROXY <url> <status>") each.
  std::vector<std::string> requests() const;
  // How many requests so far have a path (or proxied URL) that contains the text.
  int count(const std::string& pathPart) const;
  void clearLog();

 private:
  TempDir dir_;
  int pid_ = -1;
  int port_ = 0;
  int rulesVersion_ = 0;
};

}  // namespace testsupport
