#pragma once
// Every process that a test starts, directly or through the launcher, the daemons it starts and whatever
// those start, inherits the test program's tag: the variable ZARN_TEST_PROCESS_TAG of its environment, with a
// value of this test program's own. After each test every tagged process is ended (so a test leaves none
// behind on success or failure), and a guardian process does the same when the test program ends however it
// ends (a crash, a sanitizer abort, a CTest timeout). Test programs get this from the shared main routine;
// tests only call endTaggedProcesses() when they need the processes gone before the test ends.

#include <string>

namespace testsupport {

inline constexpr const char* kProcessTagVariable = "ZARN_TEST_PROCESS_TAG";

// Tags this program's environment (unless a test program that runs this one as its helper tagged it already:
// then that one owns the clean-up), starts the guardian and ends the tagged processes after every test.
// Called once by main, before any thread starts.
void installTaggedProcessCleanUp();

// Ends every tagged process but this one and the guardian: SIGTERM, so that a JVM removes its files under
// /tmp, then SIGKILL for those still there after a bound; returns when none is left. Does nothing in a program
// that does not own the tag.
void endTaggedProcesses();

// Ends, in the same way, every process whose command line contains the text (a folder of the test, say).
void endProcessesNaming(const std::string& text);

}  // namespace testsupport
