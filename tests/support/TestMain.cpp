// The main routine of every test program: a child mode when one is asked for, else GoogleTest with the
// clean-up of every process the tests start.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>

#include "support/ChildModes.hpp"
#include "support/TestCleanUp.hpp"
#include "support/TestSupport.hpp"

namespace testsupport {

namespace {

constexpr const char* kChildModeOption = "--zarn-test-child-mode=";

// Built on the first call, so a mode registered during static initialisation finds the map ready,
// whatever order the source files initialise in.
std::map<std::string, ChildModeFunction>& childModes() {
  static std::map<std::string, ChildModeFunction> modes;
  return modes;
}

}  // namespace

// A second registration under the same name replaces the first.
bool registerChildMode(const char* name, ChildModeFunction function) {
  childModes()[name] = function;
  return true;
}

std::vector<std::string> childModeCommand(const std::string& name) {
  // Resolves the link in this process: handed on as it is, /proc/self/exe would name whatever
  // program opens it.
  return programCommand(std::filesystem::read_symlink("/proc/self/exe"), {kChildModeOption + name});
}

bool runChildModeIfAsked(int argc, char** argv, int& exitCode) {
  // The option must be the sole argument; with others beside it the program goes on to its tests.
  if (argc != 2 || std::strncmp(argv[1], kChildModeOption, std::strlen(kChildModeOption)) != 0) return false;
  const std::string name = argv[1] + std::strlen(kChildModeOption);
  const auto mode = childModes().find(name);
  if (mode == childModes().end()) {
    std::cerr << "no child mode " << name << "\n";
    exitCode = 2;
    return true;
  }
  try {
    exitCode = mode->second();
  } catch (const std::exception& e) {
    std::cerr << "child mode " << name << " failed: " << e.what() << "\n";
    exitCode = 1;
  }
  return true;
}

}  // namespace testsupport

int main(int argc, char** argv) {
  // Comes before the clean-up is installed, so a child mode runs without it unless it calls
  // installTestCleanUp itself.
  if (int code = 0; testsupport::runChildModeIfAsked(argc, argv, code)) return code;
  testsupport::installTestCleanUp();
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
