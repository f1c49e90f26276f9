#pragma once

#include "zRecord.h"
#include "zRect.h"

#include <cstdint>

// What the grabber asks of the capture focus: its rectangle in global
// coordinates, 0 when it is valid.
class gnFocus {
public:
    virtual ~gnFocus() = default;
    virtual int Rect(zRect& rect) = 0;
};

// A whole display or a region preset on it.
class gnFocusRect : public gnFocus {
public:
    // Preset options.
    static constexpr uint32_t kWholeDisplay = 1;
    static constexpr uint32_t kCentered = 2;
    static constexpr uint32_t kRegionSelection = 4;

    gnFocusRect();

    // Always 0: the display rectangle, the preset's rectangle, or the preset
    // centred on the display.
    int Rect(zRect& rect) override;

    void InitializeFocusRectPresets();
    // Copies the record and stamps a new "preset_id"; answers the id.
    int AddPreset(const zRecord& preset);
    void ChangePreset(const zRecord& preset);
    void Presets(zRecord& out) const { out.Copy(fPresets, true, false); }
    void SetCurrent(const zRecord& preset) { fCurrent.Copy(preset, false, false); }
    void Current(zRecord& out) const { out.Copy(fCurrent, false, false); }
    void SetMaximumRect(const zRect& display) { fDisplayRect = display; }
    void SetCurrentDisplayIndex(int index) { fDisplayIndex = index; }
    void SetCurrentScreenRegionDisplayIndex(int index) { fRegionDisplayIndex = index; }
    int GetCurrentDisplayIndex() const { return fDisplayIndex; }
    int GetCurrentScreenRegionDisplayIndex() const { return fRegionDisplayIndex; }

    static void SetTitle(zRecord& preset, const char* title) { preset.SetCString("title", title); }
    static void SetRect(zRecord& preset, const zRect& rect) { preset.SetRect("rect", rect); }
    static void SetOptions(zRecord& preset, uint32_t options) { preset.SetUInt32("options", options); }
    static const char* Title(const zRecord& preset) { return preset.AsCString("title", ""); }
    static zRect Rect(const zRecord& preset) { return preset.AsRect("rect", zRect(0, 0, -1, -1)); }
    static uint32_t Options(const zRecord& preset) { return preset.AsUInt32("options", 0); }
    static bool IsCustomCentered(const zRecord& preset) { return (Options(preset) & 6) == 6; }
    static bool IsRegionSelection(const zRecord& preset) { return (Options(preset) & 6) == 4; }

private:
    zRecord fPresets;
    zRecord fCurrent;
    zRect fDisplayRect;
    int fDisplayIndex = 0;
    int fRegionDisplayIndex = -1;
};

// One window of another program. An application record holds "title",
// "id", "pid_high" and "pid_low"; a window record "title" and "window_id".
class gnFocusWindow : public gnFocus {
public:
    static gnFocusWindow* Factory();

    int Rect(zRect& rect) override = 0;
    virtual void FocusOnWindow(const zRecord& application, const zRecord& window);
    virtual void GetFocus(zRecord& application, zRecord& window) const;
    virtual bool CanFocusOnWindows() = 0;
    virtual void Applications(zRecord& out) = 0;
    virtual bool FrontmostApplication(zRecord* out) = 0;
    virtual void MakeFrontmost(const zRecord& application, const zRecord& window) = 0;
    virtual int WindowsForApplication(const zRecord& application, zRecord& out) = 0;

protected:
    zRecord fApplication;
    zRecord fWindow;
};

// Windows of the X server: top-level windows with a title, grouped into
// applications by the process that owns them.
class gnFocusWindow_x11 : public gnFocusWindow {
public:
    int Rect(zRect& rect) override;
    bool CanFocusOnWindows() override;
    void Applications(zRecord& out) override;
    bool FrontmostApplication(zRecord* out) override;
    // Raises the window record's window.
    void MakeFrontmost(const zRecord& application, const zRecord& window) override;
    int WindowsForApplication(const zRecord& application, zRecord& out) override;
};

// Switches between the display/region focus ('rect') and the window focus
// ('wind'); the rectangle it gives is at most 2048 pixels a side.
class gnFocusManager : public gnFocus {
public:
    static constexpr uint32_t kFocusRect = 0x72656374;   // 'rect'
    static constexpr uint32_t kFocusWindow = 0x77696E64; // 'wind'

    gnFocusManager();
    ~gnFocusManager() override;
    gnFocusManager(const gnFocusManager&) = delete;
    gnFocusManager& operator=(const gnFocusManager&) = delete;

    int Rect(zRect& rect) override;
    bool CanFocusOn(uint32_t kind);
    void SetFocus(uint32_t kind) { fKind = kind; }
    uint32_t Focused() const { return fKind; }
    gnFocusWindow* FocusWindow() { return fWindow; }
    gnFocusRect* FocusRect() { return fRect; }

private:
    gnFocusWindow* fWindow;
    gnFocusRect* fRect;
    uint32_t fKind = kFocusRect;
    int fMaxWidth = 2048;
    int fMaxHeight = 2048;
};
