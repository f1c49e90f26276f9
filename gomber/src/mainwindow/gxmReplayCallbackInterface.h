#pragma once

class bShot;

// Told when the replay output made a new replay shot and put it into the preview.
class gxmReplayCallbackInterface {
public:
    virtual void NewReplayShotCreated(bShot& shot, int assetID) = 0;
    virtual ~gxmReplayCallbackInterface() = default;
};
