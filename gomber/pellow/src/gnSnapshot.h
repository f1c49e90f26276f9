#pragma once

#include "zRect.h"

#include <cstdint>

class gnSnapshotBuffer;
class zBuffer;
class zRecord;

// Base of every grabber: turns a request rectangle into pixels of the screen
// and reports the cursor. Opened and closed by count.
class gnSnapshot {
public:
    gnSnapshot() = default;
    virtual ~gnSnapshot() = default;
    gnSnapshot(const gnSnapshot&) = delete;
    gnSnapshot& operator=(const gnSnapshot&) = delete;

    virtual gnSnapshotBuffer* NewBuffer() = 0;
    virtual bool IsScreenSaverActive() = 0;
    virtual void SetIgnoreScreenDiffs(bool ignore) { fIgnoreScreenDiffs = ignore; }
    virtual bool IgnoreScreenDiffs() { return fIgnoreScreenDiffs; }
    virtual bool IsPaused() { return fPaused; }
    virtual bool VideoIsEnabled() { return fVideoEnabled; }
    virtual bool AudioIsEnabled() { return fAudioEnabled; }
    virtual void SetPaused(bool paused) { fPaused = paused; }
    virtual void EnableVideo(bool enable) { fVideoEnabled = enable; }
    virtual void EnableAudio(bool enable) { fAudioEnabled = enable; }
    // The cursor picture's rectangle (global, top-left at position − hot
    // spot), its rows bottom-up, row bytes and colour-space code: 0, or -1
    // when there is no cursor to report.
    virtual int MouseInfo(zRect& rect, zBuffer& pixels, int& rowBytes, int& colorSpace) = 0;
    // Grabs into *buffer (made when null, replaced when of another kind); see
    // each grabber for the request's form. 0, or -1.
    virtual int Grab(gnSnapshotBuffer** buffer, const zRect& request, zRect* grabbed) = 0;
    virtual zRect MaximumRect() = 0;

    // The insets a receiver asks for ("crop_left", "crop_top", "crop_right",
    // "crop_bottom"). They only ever cut: a negative inset counts as 0, so no
    // request reaches beyond the capture focus, and values are kept far from
    // overflowing the rectangle arithmetic.
    static zRect CropFromRequest(const zRecord& fields);

    int Open();
    void Close();
    bool is_open() const { return fOpenCount > 0; }

protected:
    virtual int do_open() = 0;
    virtual void do_close() = 0;

private:
    int fOpenCount = 0;
    bool fPaused = false;
    bool fVideoEnabled = true;
    bool fAudioEnabled = true;
    bool fIgnoreScreenDiffs = false;
};
