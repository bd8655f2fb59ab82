// profile validate: checks a YAML or JSON profile against the profile's rules and writes the
// JSON form of a YAML profile beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/flags.h"
#include "plugin/kx_cli.h"
#include "profile/document.h"

namespace kx {
namespace {

constexpr char kFileUsage[] = "Specify the service profile yaml file('PATH/filename').";

// The system's wording of an errno value, starting in lower case ("no such file or directory").
std::string Reason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Error FileError(const std::string& op, const std::string& path, int error) {
  return Error{op + " " + path + ": " + Reason(error)};
}

// Reads at most one byte more than the readers accept, so that they refuse an oversized file
// (or an endless one such as a device) without it being read whole into memory.
Result<std::string> ReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileError("open", path, errno);
  constexpr size_t kLimit = profile::kMaxInputBytes + 1;
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.reserve(std::min(static_cast<size_t>(st.st_size), kLimit));
  }
  char buf[1 << 16];
  while (bytes.size() < kLimit) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, kLimit - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return FileError("read", path, error);
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Reads the profile as its extension says; any other extension leaves the document empty.
Result<profile::Document> Load(const std::string& path, const std::string& extension) {
  Result<std::string> bytes = ReadFile(path);
  if (!bytes) return bytes.error();
  if (extension == "yaml") return profile::ReadYaml(std::move(*bytes));
  if (extension == "json") return profile::ReadJson(*bytes);
  return profile::Document();
}

// Writes a whole file so that it is never seen half-written: the text goes to a temporary
// file in the same directory, which then replaces the target in one rename. A replaced file
// keeps its permission bits; a new one gets 0644 less the umask.
class FileReplacer {
 public:
  explicit FileReplacer(std::string target) : shown_(std::move(target)), path_(shown_) {
    // Writing through a symbolic link replaces the file it points to, as an in-place
    // rewrite would, rather than the link.
    struct stat link {};
    if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      if (char* real = ::realpath(path_.c_str(), nullptr)) {
        path_ = real;
        std::free(real);
      }
    }
  }

  // Writes the document's JSON form; `input` names the profile read, which must stay as it is.
  Status Write(const profile::Document& document, const std::string& input) {
    if (Status refused = Refuse(input)) return refused;
    const size_t slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path_.substr(0, std::max<size_t>(slash, 1));
    const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    std::string temp = dir + "/." + base + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return FileError("write", shown_, errno);
    temp = name.data();

    int error = SetMode(fd);
    if (error == 0) {
      profile::WriteJson(document, [&](std::string_view piece) {
        if (error == 0) error = WriteAll(fd, piece);
      });
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), path_.c_str()) != 0) error = errno;
    if (error != 0) {
      ::unlink(temp.c_str());
      return FileError("write", shown_, error);
    }
    return std::nullopt;
  }

 private:
  Status Refuse(const std::string& input) const {
    // A link from the JSON name to the profile itself would have it overwritten.
    struct stat target {}, source {};
    if (::stat(path_.c_str(), &target) == 0 && ::stat(input.c_str(), &source) == 0 &&
        target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
      return Fail("write " + shown_ + ": it is the profile being validated");
    }
    // Replacing is no licence to overwrite a file that could not be opened for writing.
    if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0) {
      return FileError("write", shown_, errno);
    }
    return std::nullopt;
  }

  int SetMode(int fd) const {
    struct stat st {};
    mode_t mode = 0;
    if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      mode = st.st_mode & 07777;
      // Keep the owner too where that is allowed (as root); elsewhere the file becomes ours.
      if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      }
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0644 & ~mask;
    }
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
  }

  static int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
  }

  std::string shown_;  // the name as the user knows it
  std::string path_;   // the file actually replaced
};

}  // namespace

Status KestrixCmd::profile_validate() {
  std::string file;
  FlagSet flags("kx profile validate", console.err);
  flags.StringVar(file, "file", kFileUsage);
  flags.StringVar(file, "f", kFileUsage);
  if (Status parsed = flags.Parse(wordsFrom(3))) return parsed;

  // Exactly one "." in the whole name, directory part included.
  const size_t dot = file.find('.');
  if (dot == std::string::npos || file.find('.', dot + 1) != std::string::npos) {
    return Fail("Error: (" + file + ") is not a valid file name.");
  }
  const std::string stem = file.substr(0, dot);
  std::string extension = file.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  Result<profile::Document> document = Load(file, extension);
  if (!document) return document.error();
  if (Status invalid = profile::Validate(*document)) return invalid;

  console.out << console.Success("OK") << "\n";
  if (extension != "yaml") {
    console.out << "Validatiton passed!\n";
    return std::nullopt;
  }
  if (Status written = FileReplacer(stem + ".json").Write(*document, file)) return written;
  console.out << "Validation passed to: " << stem << ".json\n";
  return std::nullopt;
}

}  // namespace kx
