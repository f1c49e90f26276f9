#pragma once

class akView;
class akWindow;
struct grContext;

// The platform handles of a window, handed down a view tree so that native
// views find the window and view they live in.
struct eOSData {
    akWindow* window = nullptr; // the platform window, null before it exists
    akView* view = nullptr;     // the window's content view
    int windowID = 0;           // the framework's window id, 0 for none
    // While a view draws: the context it draws into (made current for the
    // platform's drawing calls) and the same surface for direct fills.
    // Null outside drawing.
    grContext* graphicsContext = nullptr;
    grContext* cgContext = nullptr;
};
