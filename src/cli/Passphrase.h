#pragma once

#include <string_view>

#include "cli/CommandLine.h"
#include "platform/seal/PassphraseInput.h"
#include "platform/seal/Secret.h"

namespace velkast::cli {

// The passphrase of a sealed message, from where the command line says: the first line of
// --passphrase-file (standard input for "-") or of --passphrase-fd, without its line
// break; otherwise asked on the terminal (/dev/tty, whatever the standard streams are)
// without echo, twice when `confirm`. Never from an argument or the environment. A
// source that is the command's own input (standard input when that carries it, or its
// file, by any name) is refused; a passphrase file that others may read gets one warning
// line. Throws CliError (kExitUsage) for an empty passphrase, one that is not UTF-8 or is
// too long, two that differ, no terminal, a source that cannot be read.
Secret ReadPassphrase(const Invocation& inv, bool confirm);

}  // namespace velkast::cli
