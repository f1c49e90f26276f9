#pragma once

// Keeps the desktop's screen saver and screen blanking away while held,
// through the session bus's screen-saver service
// (org.freedesktop.ScreenSaver Inhibit / UnInhibit). The inhibition lasts
// while this object keeps its bus connection, so a process that dies lets
// it go on its own.
namespace hsys {

class ScreenSaverInhibit {
public:
    ScreenSaverInhibit() = default;
    ~ScreenSaverInhibit();
    ScreenSaverInhibit(const ScreenSaverInhibit&) = delete;
    ScreenSaverInhibit& operator=(const ScreenSaverInhibit&) = delete;

    // Asks the service for an inhibition: true when one is held (already
    // held counts). False without a session bus or without the service.
    bool Hold(const char* application, const char* reason);
    // Gives the inhibition back; nothing when none is held.
    void Release();
    bool Held() const { return fConnection != nullptr; }
    unsigned Cookie() const { return fCookie; }

private:
    void* fConnection = nullptr; // DBusConnection*, private to this object
    unsigned fCookie = 0;
};

} // namespace hsys
