#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velkast {

// The program: creates the application object and the six windows, runs the event loop
// until the main window has closed, and returns 0. Of the command line --help and
// --version print their text and end at once, display or none; a file named on it is
// opened once the main window shows, as if it had been chosen in the open dialog. Every
// other argument is ignored, and Qt is given none of them. Without a display to open the
// windows on, it says so in one line on standard error and returns 1.
int VelkastMain(int argc, char** argv);

// What the command line asks for: the first of --help (-h) and --version (-V) decides;
// otherwise the first argument that is no option (or the first after "--") names the
// file to open. Other options and arguments are ignored.
enum class TStartRequest { Run, Help, Version };
struct TCommandLine {
  TStartRequest request = TStartRequest::Run;
  std::optional<std::string> file;  // as given, in the file system's encoding
};
TCommandLine ReadCommandLine(int argc, const char* const* argv);

// The texts --help and --version print.
const char* UsageText();
const char* VersionText();

// Runs once the six windows exist, before the main window is shown, inside the start-up
// guard: an exception from it is a start-up error. Lets a test drive the whole program.
void SetStartupHook(std::function<void()> hook);

// Creates the six windows in their start-up order: Form1 first, then AboutBox,
// HelpForm, OldMsg, NewMsg and LicenseForm, all owned by Form1 and hidden.
void CreateWindows();

// Deletes Form1, which takes the other five with it, and empties the six globals.
void DestroyWindows();

}  // namespace velkast
