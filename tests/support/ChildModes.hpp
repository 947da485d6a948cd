#pragma once
// Helper processes of the tests that run the test program itself: a test starts
// childModeCommand("<name>") and the program runs the function registered under that name instead of the
// tests, exiting with its result. A child mode is not a test, so it is neither listed nor run as one.
//
//   ZARN_TEST_CHILD_MODE(RewriteTheSharedEntry) { ...; return 0; }

#include <string>
#include <vector>

namespace testsupport {

using ChildModeFunction = int (*)();

// Registers a child mode (at static initialisation); gives true.
bool registerChildMode(const char* name, ChildModeFunction function);

// The command line that runs this test program in the child mode of the name.
std::vector<std::string> childModeCommand(const std::string& name);

// Called by main: when the arguments ask for a child mode, runs it and gives its exit code.
bool runChildModeIfAsked(int argc, char** argv, int& exitCode);

}  // namespace testsupport

#define ZARN_TEST_CHILD_MODE(name)                                                                  \
  static int zarnTestChildMode_##name();                                                            \
  [[maybe_unused]] static const bool zarnTestChildModeRegistered_##name =                           \
      ::testsupport::registerChildMode(#name, &zarnTestChildMode_##name);                          \
  static int zarnTestChildMode_##name()
