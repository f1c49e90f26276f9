#pragma once

#include "gxGlass.h"
#include "zString.h"

class bMediaDisplay;
class bShot;
class bTheaterShow;
class ePhoenix;
class moClock;
class moMediaRecord;
class roOutputDevice;

// Shows a rendered show in one video view of its window: the view's display
// interface gets an output device of the document's video buffer group, and
// a media display renders the show on a clock into it. A display of its own
// is made (and deleted here), or a shared one is joined, such as the
// document's program display.
class gx3DViewGlass : public gxGlass {
public:
    static constexpr const char* kOwnTickerName = "preview ticker";
    static constexpr const char* kSharedTickerName = "master3d ticker";
    static constexpr int kTickerPriority = 4;
    // The proportion a video view starts with.
    static constexpr float kDefaultProportion = 1.5f;
    // The height a view's minimum width is computed for.
    static constexpr int kMinimumHeight = 240;
    static constexpr unsigned kShadow = 0x73686454; // 'shdT'
    // The element name of the video view kind.
    static constexpr const char* kVideoViewKind = "eVideoView";
    static constexpr const char* kScreenViewKind = "vistrel";

    // Makes the video view kind known to a description store.
    static int RegisterVideoView(ePhoenix& store);

    explicit gx3DViewGlass(gxBasket& basket);
    ~gx3DViewGlass() override;

    // Binds the named view to a new output device and to the display (given,
    // or made here): 0, -1 when the buffer group, the scene list, the view or
    // its display interface is missing, else the device's or the display's
    // error. No device from the group answers 0 and leaves the glass without
    // a display.
    int Initalize(const char* viewName, bTheaterShow& show, const moMediaRecord& format, moClock& clock,
                  int displayFlags, roOutputDevice* audioDevice, bMediaDisplay* display);

    void StartTicking();
    // Stops the tickers, then silences the shared audio buffers in any case.
    void StopTicking();
    // Stops the tickers and deletes a display of its own; the view then has none.
    void TakeDownDisplay();
    void SetPlayingEvent(int eventID);
    void SetPlayingShot(const bShot& shot);
    void ClearVideoDisplay();
    void SetAudioMutedToSpeaker(bool muted);
    bMediaDisplay* MediaDisplay() const { return fDisplay; }
    roOutputDevice* OutputDevice() const { return fDevice; }
    void SetPreviewViewDimensions(bool half) { fPreviewDimensions = half; }
    // Fits the display and the view to the document's canvas.
    void DocumentAspectRatioChanged();

    bool OwnsDisplay() const { return fOwnsDisplay; }
    bool SharedDisplay() const { return fSharedDisplay; }
    const char* TickerName() const { return fTickerName.Str(); }
    int TickerPriority() const { return fTickerPriority; }
    int VideoViewID() const { return fViewID; }

    // eGlass
    void Activate(bool active) override;
    void InstallHandlers() override {}
    void RemoveHandlers() override;
    bool HandleCommand(const char*) override { return false; }
    void Prefs_Changed(zRecord& prefs) override;

private:
    // Under the GUI write lock: the view's proportion and minimum width follow the document.
    void fit_view_to_document();

    bMediaDisplay* fDisplay = nullptr;
    roOutputDevice* fDevice = nullptr; // one reference
    bool fOwnsDisplay = true;
    zString fTickerName;
    int fTickerPriority = 0;
    bool fSharedDisplay = false;
    int fViewID = 0;
    bool fPreviewDimensions = false;
};
