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

// Keeps the machine from blanking the screen while something is output. The
// desktop's own idle handling is left alone, so both operations only answer.
class bScreenSaverDisabler {
public:
    // The process-wide object, made on first use.
    static bScreenSaverDisabler* Default();
    // Deletes the process-wide object; the application does this once at exit.
    static void DeleteDefault();

    virtual ~bScreenSaverDisabler();
    virtual int Disable();
    virtual int Restore();

private:
    bScreenSaverDisabler() = default;
};
