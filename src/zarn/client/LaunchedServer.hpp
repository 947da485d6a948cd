#pragma once
// A daemon that a client run started or found.

#include <string>

namespace zarn::client {

class LaunchedServer {
 public:
  virtual ~LaunchedServer() = default;
  virtual bool isAlive() = 0;
  virtual std::string toString() const = 0;
};

}  // namespace zarn::client
