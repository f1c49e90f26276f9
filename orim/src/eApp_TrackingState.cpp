#include "eApp_TrackingState.h"

#include "eWindowManager.h"

void eApp_TrackingState::RunTrackingMessageLoop() {
    if (!fManager) return;
    Start();
    fManager->KickMainMessageLoop(false);
    Stop();
}
