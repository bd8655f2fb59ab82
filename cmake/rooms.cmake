# The rooms of the house and the arrows between them, written once. The room libraries
# (CMakeLists.txt), the unit tests' links (tests/CMakeLists.txt) and the include check
# (tests/tools/room_arrows.cmake, run in script mode) all read this file.
#   KX_ROOM_USES_<room>       the rooms whose headers it may include and whose library it links
#   KX_ROOM_LIBRARIES_<room>  the third-party libraries it may include, by their include name
# "main" is src/main.cpp, the kx executable itself.
set(KX_ROOMS common platform host jsons profile plugin main)
set(KX_ROOM_USES_common "")
set(KX_ROOM_USES_platform common)
set(KX_ROOM_USES_host platform common)
set(KX_ROOM_USES_jsons platform common)
set(KX_ROOM_USES_profile platform common)
set(KX_ROOM_USES_plugin host jsons profile platform common)
set(KX_ROOM_USES_main host plugin platform common)
set(KX_ROOM_LIBRARIES_common "")
# OpenSSL is the TLS library of every build but Windows' (Schannel), where platform has none.
set(KX_ROOM_LIBRARIES_platform openssl)
set(KX_ROOM_LIBRARIES_host "")
set(KX_ROOM_LIBRARIES_jsons nlohmann)
set(KX_ROOM_LIBRARIES_profile nlohmann yaml)
set(KX_ROOM_LIBRARIES_plugin nlohmann curl)
set(KX_ROOM_LIBRARIES_main "")

# The CMake target behind each library's include name (<nlohmann/...>, <yaml.h>, <curl/...>,
# <openssl/...>).
set(KX_LIBRARY_TARGET_nlohmann nlohmann_json::nlohmann_json)
set(KX_LIBRARY_TARGET_yaml PkgConfig::YAML)
set(KX_LIBRARY_TARGET_curl CURL::libcurl)
if(WIN32)
  set(KX_LIBRARY_TARGET_openssl "")
else()
  set(KX_LIBRARY_TARGET_openssl OpenSSL::SSL)
endif()

# The targets behind a room's arrows: the libraries of the rooms it uses, and its own
# third-party libraries.
function(kx_room_links room rooms_out libraries_out)
  set(rooms "")
  foreach(used ${KX_ROOM_USES_${room}})
    list(APPEND rooms kx_${used})
  endforeach()
  set(libraries "")
  foreach(library ${KX_ROOM_LIBRARIES_${room}})
    list(APPEND libraries ${KX_LIBRARY_TARGET_${library}})
  endforeach()
  set(${rooms_out} ${rooms} PARENT_SCOPE)
  set(${libraries_out} ${libraries} PARENT_SCOPE)
endfunction()
