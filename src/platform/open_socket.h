// Sockets opened for libcurl, so that a failure keeps its reason: libcurl's own opener drops
// it ("Couldn't connect to server" when the process has run out of descriptors).
#pragma once

#include <cstdint>

#include "common/result.h"

namespace platform {

// A new socket (family, type and protocol as socket() takes them) that no program started
// later inherits: a descriptor, or a Winsock SOCKET. The error is the system's words alone
// ("too many open files").
common::Result<intptr_t> OpenSocket(int family, int type, int protocol);

}  // namespace platform
