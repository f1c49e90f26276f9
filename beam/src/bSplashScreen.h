#pragma once

// The start-up sequence reports its progress through these. The program has no
// splash window of its own (the splash is a shot in the live show), so they
// show nothing.
class bSplashScreen {
public:
    static void Show(const char* appName, unsigned textColour, unsigned backgroundColour, int pictureNumber);
    static void Status(const char* first, const char* second);
    static void Hide();
};

namespace hsys {
class ScreenSaverInhibit;
}

// Keeps the desktop's screen saver and blanking away while something is
// output, through the session bus's screen-saver service. Both operations
// answer 0 whether or not a desktop service is there to ask.
class bScreenSaverDisabler {
public:
    // The process-wide object, made on first use.
    static bScreenSaverDisabler* Default();
    // Deletes the process-wide object; the application does this once at exit.
    static void DeleteDefault();

    virtual ~bScreenSaverDisabler();
    virtual int Disable();
    virtual int Restore();

    // Whether an inhibition is held now.
    bool IsDisabled() const;

private:
    bScreenSaverDisabler();
    hsys::ScreenSaverInhibit* fInhibit;
};
