#pragma once

// The font chooser service. Only its process-wide set-up exists so far.
class eChooseFont {
public:
    static void Startup();
    static void Shutdown();
    static bool IsStarted();
};
