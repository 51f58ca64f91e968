#pragma once

#include <httplib.h>

#include <chrono>

namespace ravonde::service {

// The few socket calls that differ between POSIX and Winsock.

// Waits until the socket can be read (or written, with forWriting) or until `until`; false at the
// time limit or on an error.
bool WaitReady(socket_t sock, bool forWriting, std::chrono::steady_clock::time_point until);
// send() without SIGPIPE on a closed connection; without wait, only what fits in the buffer now.
ssize_t SendBytes(socket_t sock, const char* data, size_t size, bool wait);
// Shuts the connection down both ways and closes the socket.
void CloseConnection(socket_t sock);

}  // namespace ravonde::service
