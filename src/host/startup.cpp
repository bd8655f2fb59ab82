/*
 * Decides what a process start means and carries it out. A valid port in the first argument leads
 * to a connection check, then either the metadata is sent or the command runs, after a version
 * check if the plug-in names a minimum. Without a port the plug-in handles the start alone.
 * Failures before the command runs give status 1.
 */
#include "host/startup.h"

#include <chrono>
#include <new>
#include <optional>
#include <thread>

#include "host/socket_source.h"

namespace host {

namespace {

constexpr int kPortTries = 5;
constexpr std::chrono::milliseconds kPortPause{200};
constexpr std::chrono::milliseconds kPortTimeout{5000};

// Accepts digits only, with a value from 1 to 65535: "8080" gives 8080, while "0", "65536" and
// "+80" give nothing. The limit of five characters keeps the value at 99999 or less, so it cannot
// overflow.
std::optional<uint16_t> ParsePort(const std::string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// The host may still be getting its service ready when it starts us, so try a few times.
common::Status CheckPort(uint16_t port) {
  common::Status last;
  for (int attempt = 0; attempt < kPortTries; ++attempt) {
    // Pauses come between tries, not before the first: five tries have four pauses, 800 ms in all.
    if (attempt > 0) std::this_thread::sleep_for(kPortPause);
    auto socket = Socket::Connect(port, kPortTimeout);
    // The connection only proves that the port answers; later calls are given the port number, not
    // this socket.
    if (socket) return {};
    last = socket.error();
  }
  return last;
}

bool IsZero(const VersionType& v) { return v.Major == 0 && v.Minor == 0 && v.Build == 0; }

std::string VersionText(const VersionType& v) {
  return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Build);
}

int StartAndRun(const std::vector<std::string>& argv, Plugin& plugin, std::ostream& out) {
  std::optional<uint16_t> port = argv.size() > 1 ? ParsePort(argv[1]) : std::nullopt;
  if (!port) return plugin.RunWithoutHost(argv);
  if (auto error = CheckPort(*port); !error.ok()) {
    out << plugin.Shown(error.error().text) << std::endl;
    return 1;
  }

  PluginMetadata metadata = plugin.GetMetadata();
  RpcCliConnection connection(*port);
  // A port was parsed from argv[1], so there are at least two elements and begin() + 2 is valid;
  // with exactly two, the list is empty.
  std::vector<std::string> args(argv.begin() + 2, argv.end());

  // Only a lone SendMetadata is the host's request; with further arguments it goes to Run like any
  // command.
  if (args.size() == 1 && args[0] == "SendMetadata") {
    auto accepted = connection.SetPluginMetadata(metadata);
    if (!accepted) {
      out << plugin.Shown(accepted.error().text) << std::endl;
      return 1;
    }
    return *accepted ? 0 : 1;
  }

  // Version 0.0.0 stands for no minimum and saves the call to the host.
  if (!IsZero(metadata.MinCliVersion)) {
    const std::string wanted = VersionText(metadata.MinCliVersion);
    auto recent = connection.IsMinCliVersion(wanted);
    if (!recent) {
      out << plugin.Shown(recent.error().text) << std::endl;
      return 1;
    }
    if (!*recent) {
      out << "Minimum CLI version " << wanted << " is required to run this plugin command" << std::endl;
      return 1;
    }
  }
  return plugin.Run(connection, args);
}

}  // namespace

int Start(const std::vector<std::string>& argv, Plugin& plugin, std::ostream& out) {
  try {
    return StartAndRun(argv, plugin, out);
  } catch (const std::bad_alloc&) {
    // The plug-in's code guards its commands; this holds for everything around them (the
    // metadata, the host's checks, the guard's own texts). Nothing here may allocate.
    out << common::kNotEnoughMemory << '\n';
    // The text ends in a plain newline, so the flush is made explicitly.
    out.flush();
    return 1;
  }
}

}  // namespace host
