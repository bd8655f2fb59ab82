// What the unit tests need from the system beyond standard C++, for POSIX and Windows alike:
// setting and removing environment variables, and a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kxtest {

inline void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  // _putenv_s with an empty value would remove the variable; no test sets an empty one.
  _putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

inline void UnsetEnv(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

// A new, empty directory under the system's temporary directory, named after `prefix`; empty
// (with a test failure) when none could be made.
inline std::string MakeTempDir(const std::string& prefix) {
  static std::atomic<unsigned> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  const auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto path = base / (prefix + "-" + std::to_string(seed % 1000000007ULL) + "-" +
                              std::to_string(counter.fetch_add(1)));
    std::error_code ec;
    // create_directory is false for a directory that already exists: someone else's, try again.
    if (std::filesystem::create_directory(path, ec)) return path.string();
  }
  ADD_FAILURE() << "cannot make a temporary directory under " << base.string();
  return "";
}

}  // namespace kxtest

// Skips the current test on Windows, saying why; the reason names what Windows lacks.
#ifdef _WIN32
#define KX_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "Windows: " reason
#else
#define KX_SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif
