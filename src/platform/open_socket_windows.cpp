#include <winsock2.h>

#include "platform/open_socket.h"
#include "platform/text_windows.h"

namespace platform {

common::Result<intptr_t> OpenSocket(int family, int type, int protocol) {
  // Overlapped, as socket() makes them and libcurl expects; not inherited by child processes.
  const SOCKET s = WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return common::Error{WindowsErrorText(static_cast<unsigned long>(WSAGetLastError()))};
  return static_cast<intptr_t>(s);
}

}  // namespace platform
