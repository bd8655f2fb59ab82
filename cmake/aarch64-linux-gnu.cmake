# Cross-compiles for Linux arm64 with Debian's cross compiler (g++-aarch64-linux-gnu) against
# the static libraries that scripts/cross-deps linux-arm64 lays out.
#
#   scripts/cross-deps linux-arm64
#   cmake -S . -B build-cross/linux-arm64/kx -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# Every program is linked statically, test programs too, so that the emulator that runs them
# here (qemu-aarch64-static, called explicitly: no binfmt registration is needed) needs no
# arm64 root of shared libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KX_CROSS_TRIPLE aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${KX_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KX_CROSS_TRIPLE}-g++)
set(CMAKE_AR ${KX_CROSS_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KX_CROSS_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${KX_CROSS_TRIPLE}-strip CACHE FILEPATH "")

get_filename_component(_kx_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
# An empty prefix (a preset run without KX_CROSS_PREFIX in its environment) means the default.
if(NOT KX_CROSS_PREFIX)
  set(KX_CROSS_PREFIX "${_kx_root}/build-cross/linux-arm64/prefix" CACHE PATH
      "Static third-party libraries for Linux arm64 (scripts/cross-deps linux-arm64)" FORCE)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KX_CROSS_PREFIX)

# Libraries, headers and CMake packages only from the prefix and the cross compiler's root;
# programs are the build machine's.
set(CMAKE_FIND_ROOT_PATH "${KX_CROSS_PREFIX}" "/usr/${KX_CROSS_TRIPLE}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(OPENSSL_ROOT_DIR "${KX_CROSS_PREFIX}")

set(ENV{PKG_CONFIG_LIBDIR} "${KX_CROSS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(KX_QEMU_AARCH64 qemu-aarch64-static)
if(KX_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KX_QEMU_AARCH64}")
endif()
