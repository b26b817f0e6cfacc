#pragma once
// What a child process uses, read from /proc: resident memory and CPU time, for end-to-end runs
// that report or bound them.

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace quorvel::standin::e2e {

struct ProcessUse {
  double rss_mb = 0.0;
  double cpu_s = 0.0;  // user and system time
};

inline ProcessUse process_use(pid_t pid) {
  ProcessUse use;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) use.rss_mb = std::stod(line.substr(6)) / 1024.0;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return use;
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double ticks = 0.0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  use.cpu_s = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  return use;
}

}  // namespace quorvel::standin::e2e
