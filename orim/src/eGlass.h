#pragma once

class eSash;
class zRecord;
class zString;
class eView;
class zRect;
class zPoint;

// A window controller: moves data between records and views, takes
// commands, answers close requests and receives the window's timers. A
// glass belongs to the sash it is embedded in. Main thread (or the
// window's message thread) only.
class eGlass {
public:
    eGlass() = default;
    virtual ~eGlass() = default;
    eGlass(const eGlass&) = delete;
    eGlass& operator=(const eGlass&) = delete;

    void SetOwnerSash(eSash* sash) { fSash = sash; }
    eSash* Sash() const { return fSash; }

    // Called when embedded and when taken out of a sash.
    virtual void InstallHandlers() {}
    virtual void RemoveHandlers() {}

    // True when taken.
    virtual bool HandleCommand(const char*) { return false; }
    virtual bool handle_Default(unsigned, zRecord*, zRecord*, zRecord*) { return false; }
    virtual void WindowShown(bool) {}
    virtual void Activate(bool) {}
    virtual void Prefs_Changed(zRecord&) {}
    virtual void GetWindowInformation(zRecord&) {}
    virtual void SetWindowInformation(const zRecord&) {}
    virtual bool WindowPositionIsPointInPrefs() { return false; }
    virtual void Menu_RebuildItem(zRecord&, const char*, const char*) {}
    virtual bool TooltipForView(eView&, zString&, zRect&, zPoint&) { return false; }
    virtual void SwitchLanguage(const char*) {}

    // The window's ticker: the time in milliseconds since 1970.
    virtual void Ticker_Tick(long long) {}
    virtual void OneShot_Fire() {}
    // The window is asked to close: answer through State_CloseResponse,
    // now or later. The base agrees at once.
    virtual void State_CloseRequest();
    void State_CloseResponse(bool mayClose);

    // The window's timers through the sash: 0, or -1 when another glass holds it.
    int Ticker_Start(int intervalMs);
    void Ticker_Stop();
    int OneShot_Start(int delayMs);

private:
    eSash* fSash = nullptr;
};
