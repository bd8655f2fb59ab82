/*
 * Copies argv as it stands; with SIGPIPE ignored, write gives EPIPE instead.
 */
#include <csignal>

#include "platform/process.h"

namespace platform {

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
