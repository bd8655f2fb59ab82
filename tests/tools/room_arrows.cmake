# Checks the include lines of src/ against the arrows of the house: each room includes only its
# own headers, the rooms it may use and its own third-party libraries, and only platform
# includes the headers of one operating system (POSIX or Windows).
# Run: cmake -DKX_SOURCE_DIR=src -P tests/tools/room_arrows.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT KX_SOURCE_DIR)
  message(FATAL_ERROR "set KX_SOURCE_DIR to the source tree to check")
endif()
file(REAL_PATH ${KX_SOURCE_DIR} KX_SOURCE_DIR)

# The arrows themselves are written once, beside the build that links along them.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/rooms.cmake)

# The headers of POSIX (and of Linux, macOS and the BSDs) and of Windows: everything outside
# the C and C++ standard libraries that one system has and another lacks.
set(system_headers
    "(sys|netinet|arpa|net|mach|linux)/[^>]+"
    "(unistd|fcntl|poll|netdb|termios|pwd|grp|dirent|dlfcn|pthread|spawn|syslog|libgen|glob|fnmatch)\\.h"
    "(windows|winsock|winsock2|ws2tcpip|mswsock|io|direct|process|conio|shellapi|shlobj|wincrypt|winbase|windef|winnt|wincon|winternl|iphlpapi|bcrypt|ntstatus|tchar|share)\\.h")
string(REPLACE ";" "|" system_headers "${system_headers}")

file(GLOB_RECURSE sources RELATIVE ${KX_SOURCE_DIR} ${KX_SOURCE_DIR}/*.h ${KX_SOURCE_DIR}/*.cpp
     ${KX_SOURCE_DIR}/*.h.in)
if(NOT sources)
  message(FATAL_ERROR "no sources under ${KX_SOURCE_DIR}")
endif()
set(violations 0)
foreach(source ${sources})
  if(source MATCHES "^([^/]+)/")
    set(room ${CMAKE_MATCH_1})
  else()
    set(room main)
  endif()
  if(NOT room IN_LIST KX_ROOMS)
    message(SEND_ERROR "${source}: ${room} is not a room of the house")
    math(EXPR violations "${violations} + 1")
    continue()
  endif()
  file(STRINGS ${KX_SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    # Windows headers are often spelt in mixed case (<Windows.h>); the file system takes any.
    string(TOLOWER "${line}" lower_line)
    if(line MATCHES "include[ \t]*\"(([^/\"]+)/[^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      set(used ${CMAKE_MATCH_2})
      if(NOT used STREQUAL room AND NOT used IN_LIST KX_ROOM_USES_${room})
        string(REPLACE ";" ", " allowed "${KX_ROOM_USES_${room}}")
        message(SEND_ERROR "${source} includes ${header}, but ${room} may use only ${allowed}")
        math(EXPR violations "${violations} + 1")
      endif()
    elseif(lower_line MATCHES "include[ \t]*<(${system_headers})>")
      if(NOT room STREQUAL "platform")
        message(SEND_ERROR "${source} includes <${CMAKE_MATCH_1}>, a header of one operating system, "
                           "but only platform may include those")
        math(EXPR violations "${violations} + 1")
      endif()
    elseif(line MATCHES "include[ \t]*<((nlohmann|curl|openssl)/[^>]+|(yaml)\\.h)>")
      set(header ${CMAKE_MATCH_1})
      set(library ${CMAKE_MATCH_2}${CMAKE_MATCH_3})
      if(NOT library IN_LIST KX_ROOM_LIBRARIES_${room})
        string(REPLACE ";" ", " allowed "${KX_ROOM_LIBRARIES_${room}}")
        message(SEND_ERROR "${source} includes <${header}>, but the libraries of ${room} are: ${allowed}")
        math(EXPR violations "${violations} + 1")
      endif()
    endif()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "${violations} include(s) against the arrows of the house")
endif()
list(LENGTH sources count)
message(STATUS "room arrows: ${count} files, every include allowed")
