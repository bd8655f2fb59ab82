# Cross-compiles for Windows x86-64 with Debian's mingw-w64 (the posix-threads variant, which
# std::thread and std::mutex need) against the static libraries that scripts/win64-deps builds.
#
#   scripts/win64-deps
#   cmake -S . -B build-win64/kx -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Every program is linked statically (C and C++ runtimes and winpthreads included), so one .exe
# runs on a bare Windows. Test programs run under Wine through scripts/win64-run, which CTest
# uses as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KX_WIN64_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KX_WIN64_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KX_WIN64_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KX_WIN64_TRIPLE}-windres)
set(CMAKE_AR ${KX_WIN64_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KX_WIN64_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${KX_WIN64_TRIPLE}-strip CACHE FILEPATH "")

# The prefix of scripts/win64-deps; the default is its default.
get_filename_component(_kx_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
# An empty prefix (a preset run without KX_WIN64_PREFIX in its environment) means the default.
if(NOT KX_WIN64_PREFIX)
  set(KX_WIN64_PREFIX "${_kx_root}/build-win64/deps/prefix" CACHE PATH
      "Static third-party libraries for Windows (scripts/win64-deps)" FORCE)
endif()
# try_compile projects get a fresh cache: hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KX_WIN64_PREFIX)

# Libraries, headers and CMake packages come only from the prefix and mingw-w64's own root;
# programs (go, the build tools) are the build machine's.
set(CMAKE_FIND_ROOT_PATH "${KX_WIN64_PREFIX}" "/usr/${KX_WIN64_TRIPLE}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config (libyaml) reads only the prefix's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${KX_WIN64_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR "${_kx_root}/scripts/win64-run")
