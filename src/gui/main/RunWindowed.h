#pragma once
// The desktop program: the main window and its message loop.
#include "app/CommandLine.h"

namespace tellmark {

// Runs the main window until it closes; returns the process exit code. Without a display (no
// QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY) it says so, points to --headless and returns 2.
int RunWindowed(int& argc, char** argv, const CommandLine& cmd);

}  // namespace tellmark
