#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCodes.h"

namespace velkast::cli {

// Each command writes its results to standard output and returns the exit code; a
// failure that ends it is thrown as CliError. Each is a road of steps, one file each
// (ProbeCommand.cpp, HideCommand.cpp, ExtractCommand.cpp, CapacityCommand.cpp,
// ExposureCommand.cpp; unseal's is Sealing.cpp's).
ExitCode RunProbe(const Invocation& inv);
ExitCode RunHide(const Invocation& inv);
ExitCode RunExtract(const Invocation& inv);
ExitCode RunCapacity(const Invocation& inv);
ExitCode RunExposure(const Invocation& inv);

}  // namespace velkast::cli
