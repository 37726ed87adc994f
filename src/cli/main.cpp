#include <clocale>
#include <exception>
#include <new>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/Io.h"
#include "cli/Sealing.h"
#include "cli/Usage.h"
#include "platform/file/File.h"
#include "platform/seal/NonDumpable.h"

using namespace velkast::cli;

int main(int argc, char** argv) {
  // Only the collation is the user's (probe -r sorts names by it); every other text the
  // program reads or writes is UTF-8 whatever the locale.
  std::setlocale(LC_COLLATE, "");
  try {
    const Invocation inv = ParseCommandLine(argc, argv);
    if (inv.help) {
      WriteStdout(UsageText(inv.command));
      return kExitOk;
    }
    if (inv.version) {
      WriteStdout("velkast-cli " VELKAST_VERSION "\n");
      return kExitOk;
    }
    // From before the first passphrase or message to seal or open is read, no core file
    // or other process of the user sees this one's memory.
    const bool holdsSecrets = (inv.command == Command::Hide && inv.seal) ||
                              (inv.command == Command::Extract && !inv.sealed) || inv.command == Command::Unseal;
    if (holdsSecrets) velkast::MakeNonDumpable();
    switch (inv.command) {
      case Command::Probe: return RunProbe(inv);
      case Command::Hide: return RunHide(inv);
      case Command::Extract: return RunExtract(inv);
      case Command::Capacity: return RunCapacity(inv);
      case Command::Unseal: return RunUnseal(inv);
      case Command::Exposure: return RunExposure(inv);
      case Command::None: break;
    }
    return kExitUsage;
  } catch (const CliError& e) {
    ReportError(e.what());
    return e.Code();
  } catch (const std::bad_alloc&) {
    ReportError("there is not enough memory to complete the command");
    return kExitUsage;
  } catch (const velkast::EFileError& e) {
    ReportError(e.Path() + ": " + Reason(e));
    return kExitUsage;
  } catch (const std::exception& e) {
    ReportError(Reason(e));
    return kExitUsage;
  }
}
