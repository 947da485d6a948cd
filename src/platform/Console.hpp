#pragma once
// Writing to the standard streams and ending the process.

#include <string_view>

namespace platform::console {

// Writes all bytes to a file descriptor, retrying short writes and interruptions. Throws IOError.
void writeAll(int fd, std::string_view bytes);

// Writes a text followed by a line feed to standard error; failures are ignored (there is nowhere to
// report them).
void printErrLine(std::string_view text);

// Writes a text to standard error as it is; failures are ignored.
void printErr(std::string_view text);

// Opens each of the standard descriptors 0, 1 and 2 that is closed on /dev/null (reading for 0, writing for 1
// and 2), so that nothing the process opens later takes a standard stream's number: a connection at number 1
// would receive the console output meant for the caller. Costs three fcntl calls when all are open.
void ensureStandardStreamsOpen();

// Ends the process with the code after flushing the C standard streams. Never waits for other
// threads and runs no static destructors, so that daemon threads still running are not disturbed.
[[noreturn]] void exitProcess(int code);

}  // namespace platform::console
