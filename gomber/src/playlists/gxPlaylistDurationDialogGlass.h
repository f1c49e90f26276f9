#pragma once

#include "eDialog.h"

class gxBasket;

// Edits one shot's duration in hours, minutes and seconds. Its answer
// ('sDUR') carries "playlist_duration_ok", "playlist_duration_assetID" and,
// when the fields hold a valid time, "playlist_duration_results" (uint64
// microseconds). Window-modal on the playlist editor for one request.
class gxPlaylistDurationDialogGlass : public eDialogGlass {
public:
    static constexpr unsigned kRequest = 0x73445552; // 'sDUR'

    gxPlaylistDurationDialogGlass(gxBasket& basket, int replyObserverID, int asset);

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    bool DialogStopsApplicationClose() override { return false; }
    zRecord* BuildResultRecord() override;

    // The shot's duration into the three fields ("--" for leading zeros).
    void Show();
    // A field gained focus: "--" is emptied for typing.
    void FieldFocused(const char* name);
    bool Cancelled() const { return fCancelled; }

    // Asks whether to forget the shot's own duration (true: yes).
    virtual bool confirm_reset();
    // Tells that a field holds a negative number.
    virtual void invalid_alert();

private:
    gxBasket& fBasket;
    int fAsset;
    bool fCancelled = false;
    int fHour = 0, fMinute = 0, fSecond = 0;
};
