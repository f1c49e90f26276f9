#pragma once

// The process-wide nesting count of main-thread work that must not be
// interrupted by a drain of the main-thread message queue (a drain itself,
// closing a window). Only the outermost entry drains. Made by the GUI
// framework's module start-up, freed by its shut-down; usable from then on
// on any thread.
class eEventProtection {
public:
    static void Startup();
    static void Shutdown();
    // Adds one; true when this is the outermost entry (the count became 1).
    static bool Enter();
    // Takes one away.
    static void Exit();
    // The current nesting (0 when not started).
    static int Depth();
};
