// Runs the profile document on one YAML file as profile validate does (read the whole file,
// read YAML, validate, write the JSON form to a file) and prints wall and CPU seconds and
// peak memory (KB).
//   profile_bench FILE.yaml OUT.json
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "profile/document.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE.yaml OUT.json\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  common::Result<profile::Document> doc = [&] {
    std::string bytes;
    {
      // One read into a buffer of the file's size, as profile validate reads.
      std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
      bytes.resize(static_cast<size_t>(in.tellg()));
      in.seekg(0);
      in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return profile::ReadYaml(std::move(bytes));  // the document keeps them, as in validate
  }();
  if (!doc) {
    std::fprintf(stderr, "%s\n", doc.error().text.c_str());
    return 1;
  }
  if (common::Status invalid = profile::Validate(*doc); !invalid.ok()) {
    std::fprintf(stderr, "%s\n", invalid.error().text.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  profile::WriteJson(*doc, [out](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), out); });
  std::fclose(out);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%.3f %.3f %ld\n", seconds, cpu, usage.ru_maxrss);
  return 0;
}
