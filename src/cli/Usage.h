#pragma once

#include <string>

#include "cli/CommandLine.h"

namespace velkast::cli {

// The --help text of the program (Command::None) or of one command.
std::string UsageText(Command command);

}  // namespace velkast::cli
