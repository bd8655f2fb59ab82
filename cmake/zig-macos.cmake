# Cross-compiles for macOS 11 and later with Zig (scripts/zig-install), for one architecture,
# against the static libraries that scripts/cross-deps lays out for it. Zig brings macOS's C
# headers, the libSystem stubs and libc++ (linked statically), so no Apple SDK is needed.
#
#   scripts/cross-deps macos-arm64
#   cmake -S . -B build-cross/macos-arm64/kx -DCMAKE_TOOLCHAIN_FILE=cmake/zig-macos.cmake \
#         -DKX_MACOS_ARCH=arm64
#
# KX_MACOS_ARCH is arm64 or x86_64. The compilers are the wrappers that scripts/cross-deps
# writes into build-cross/macos-ARCH/bin (Zig's clang with -target ARCH-macos.11.0).
set(CMAKE_SYSTEM_NAME Darwin)
set(KX_MACOS_ARCH "arm64" CACHE STRING "arm64 or x86_64")
if(KX_MACOS_ARCH STREQUAL "arm64")
  set(CMAKE_SYSTEM_PROCESSOR arm64)
elseif(KX_MACOS_ARCH STREQUAL "x86_64")
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
else()
  message(FATAL_ERROR "KX_MACOS_ARCH must be arm64 or x86_64, not ${KX_MACOS_ARCH}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KX_MACOS_ARCH KX_CROSS_PREFIX)

get_filename_component(_kx_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_kx_top "${_kx_root}/build-cross/macos-${KX_MACOS_ARCH}")
# An empty prefix (a preset run without KX_CROSS_PREFIX in its environment) means the default.
if(NOT KX_CROSS_PREFIX)
  set(KX_CROSS_PREFIX "${_kx_top}/prefix" CACHE PATH
      "Static third-party libraries for macOS (scripts/cross-deps macos-ARCH)" FORCE)
endif()
get_filename_component(_kx_bin "${KX_CROSS_PREFIX}/../bin" ABSOLUTE)

set(CMAKE_C_COMPILER "${_kx_bin}/cc")
set(CMAKE_CXX_COMPILER "${_kx_bin}/c++")
set(CMAKE_AR "${_kx_bin}/ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${_kx_bin}/ranlib" CACHE FILEPATH "")
# No SDK and no xcrun: the target and its minimum version are in the wrappers' -target.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "")
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "")

set(CMAKE_FIND_ROOT_PATH "${KX_CROSS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_FIND_FRAMEWORK NEVER)
set(OPENSSL_ROOT_DIR "${KX_CROSS_PREFIX}")

set(ENV{PKG_CONFIG_LIBDIR} "${KX_CROSS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
