#pragma once

#include <functional>

namespace velkast {

// The program: creates the application object and the six windows, runs the event loop
// until the main window has closed, and returns 0. The command line is left to Qt's own
// options; no argument of the program's is read.
int VelkastMain(int argc, char** argv);

// Runs once the six windows exist, before the main window is shown, inside the start-up
// guard: an exception from it is a start-up error. Lets a test drive the whole program.
void SetStartupHook(std::function<void()> hook);

// Creates the six windows in their start-up order: Form1 first, then AboutBox,
// HelpForm, OldMsg, NewMsg and LicenseForm, all owned by Form1 and hidden.
void CreateWindows();

// Deletes Form1, which takes the other five with it, and empties the six globals.
void DestroyWindows();

}  // namespace velkast
