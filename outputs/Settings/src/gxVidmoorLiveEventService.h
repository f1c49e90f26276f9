#pragma once

#include "gxmLiveEventService.h"

class gxVidmoorDestinationGlass;

// The output panel's live-event automation over a video-service destination
// glass that the panel created (with its error dialogs off) and embedded in
// its window, so that the glass's requests report back to it. The glass is
// not owned.
class gxVidmoorLiveEventService : public gxmLiveEventService {
public:
    explicit gxVidmoorLiveEventService(gxVidmoorDestinationGlass& glass);

    bool IsLoggedIn() override;
    bool GetEventForID(const char* eventID, zRecord& out) override;
    void StartLiveEvent(const char* eventID) override;
    void StopLiveEvent(const char* eventID) override;
    void GetLastStatus(zString& out, bool clear) override;
    void ReloadEvent() override;
    void SetGlassSettings(const zRecord& output) override;
    void GetGlassSettings(zRecord& output) override;
    bool FullyConfigured(const zRecord& output) override;

private:
    gxVidmoorDestinationGlass& fGlass;
};
