#pragma once

#ifdef _WIN32
#include <winsock2.h>
#endif

#include <chrono>
#include <cstddef>

namespace ravonde::testing {

// A socket of the tests' own loopback servers: an int on Linux, a SOCKET on Windows.
#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
#endif

// A TCP socket bound to a free loopback port, its port in port, listening when backlog is above
// 0. Throws std::runtime_error.
Socket LoopbackSocket(int& port, int backlog);
// A connection taken from a listener, or kNoSocket.
Socket Accept(Socket listener);
void CloseSocket(Socket s);
// Waits up to timeout until s can be read (or written); true also when the peer is gone, which
// the next call then tells.
bool Ready(Socket s, bool forWriting, std::chrono::milliseconds timeout);
// Sends without blocking and without a signal when the peer is gone: the bytes sent, 0 when
// none could be sent now, -1 when the connection is broken.
long SendSome(Socket s, const char* data, size_t size);
// Receives what is there (blocking until something is): the bytes, 0 at the end, -1 on error.
long ReceiveSome(Socket s, char* buffer, size_t size);

}  // namespace ravonde::testing
