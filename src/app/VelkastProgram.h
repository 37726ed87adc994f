#pragma once

#include <functional>

namespace velkast {

// The program: creates the application object and the six windows, runs the event loop
// until the main window has closed, and returns 0. Of the command line only --help and
// --version are read, which print their text and end at once, display or none; every
// other argument is ignored, and Qt is given none of them. Without a display to open the
// windows on, it says so in one line on standard error and returns 1.
int VelkastMain(int argc, char** argv);

// What the command line asks for: the first of --help (-h) and --version (-V) decides.
enum class TStartRequest { Run, Help, Version };
TStartRequest ReadCommandLine(int argc, const char* const* argv);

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
