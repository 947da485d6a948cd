#pragma once
// A test leaves nothing behind, on success or failure.
//
// Processes: every process that a test starts, directly or through the launcher, the daemons it starts and
// whatever those start, inherits the test program's tag, the variable ZARN_TEST_PROCESS_TAG of its
// environment with a value of this program's own. After each test every tagged process is ended.
//
// A guardian process, started with the program, waits for the program to end, however it ends (a crash, a
// sanitizer abort, a CTest timeout): then it ends the tagged processes that are left, removes the temporary
// folders of the tests that are left (TempDir registers each one), and the files that JVMs killed by the tests
// left under /tmp.
//
// Test programs get all this from the shared main routine; tests only call endTaggedProcesses() or
// endProcessesNaming() when they need processes gone before the test ends.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr const char* kProcessTagVariable = "ZARN_TEST_PROCESS_TAG";

// Tags this program's environment (unless a test program that runs this one as its helper tagged it already:
// then that one owns the clean-up), starts the guardian and ends the tagged processes after every test.
// Called once by main, before any thread starts.
void installTestCleanUp();

// Ends every tagged process but this one and the guardian: SIGTERM, so that a JVM removes its files under
// /tmp, then SIGKILL for those still there after a bound; returns when none is left. Does nothing in a program
// that does not own the tag.
void endTaggedProcesses();

// Ends, in the same way, every process whose command line contains the text (a folder of the test, say).
void endProcessesNaming(const std::string& text);

// The live processes (but this program's own and the guardian) whose command line contains the text.
std::vector<pid_t> processesNaming(const std::string& text);

// Has the guardian remove the folder (if it is still there) when the program ends.
void removeAtProgramEnd(const std::filesystem::path& folder);

// Removes a folder with its content, read-only parts included; errors are ignored.
void removeFolder(const std::filesystem::path& folder);

}  // namespace testsupport
