#pragma once
// Descriptor reads and writes of the console relay, which reports failures as results rather than
// errors: the pumps end quietly on them.

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

namespace zarn::constants::streamio {

// Reads up to size bytes, waiting for input also on a non-blocking descriptor; interruptions are resumed.
// Gives the count, 0 at the end of the stream, -1 on a failure.
ssize_t readSome(int fd, void* data, std::size_t size);

// Whether the descriptor is a socket (asked once per stream, so that writes need no extra call).
bool isSocket(int fd);

// Writes all bytes, also to a non-blocking descriptor; interruptions are resumed. False on a failure.
// On a socket (socket: the result of isSocket), a closed peer gives a failure and no SIGPIPE.
bool writeAll(int fd, bool socket, const void* data, std::size_t size);

// Writes all the pieces in order with as few calls as the system allows (at most IOV_MAX pieces each);
// the pieces are consumed (advanced) as they are written. Gives 0, or the error number of the failure
// (EPIPE: the reader is gone).
int writeAllPieces(int fd, struct iovec* pieces, std::size_t count);

}  // namespace zarn::constants::streamio
