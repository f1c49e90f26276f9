#pragma once

#include "eTrackingState.h"

class eWindowManager;

// The application's tracking state: its message loop makes the window
// manager deliver every queued main-thread message at once.
class eApp_TrackingState : public eTrackingState {
public:
    void SetWindowManager(eWindowManager* manager) { fManager = manager; }
    eWindowManager* WindowManager() const { return fManager; }

    void RunTrackingMessageLoop() override;

private:
    eWindowManager* fManager = nullptr;
};
