#pragma once

#include <fstream>
#include <string>

namespace velkast::test {

// Why a core file would not land in the working folder of the process that dumps it (a
// pipe to a program, or a path elsewhere, in core_pattern); empty where it would.
inline std::string CoreFilesElsewhere() {
  std::ifstream patternFile("/proc/sys/kernel/core_pattern");
  std::string pattern;
  std::getline(patternFile, pattern);
  if (pattern.empty() || pattern[0] == '|' || pattern.find('/') != std::string::npos)
    return "core files are not written to the working folder here (core_pattern '" + pattern + "')";
  return {};
}

}  // namespace velkast::test
