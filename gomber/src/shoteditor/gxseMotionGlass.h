#pragma once

#include "gxseShotGlass.h"

// The motion tab: how the selected layer builds in and out (fade, spin,
// scale, acceleration and the edge it comes from or goes to), for channel A
// of the selected layer or for every channel of the shot. Changes reach the
// live copy of the shot at once.
class gxseMotionGlass : public gxseShotGlass {
public:
    static constexpr int kFade = 2, kSpin = 4, kScale = 8, kAccel = 16;

    explicit gxseMotionGlass(gxseInstanceData& data) : gxseShotGlass(data) {}

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    void DataToScreen() override;
    void ScreenToData() override { ScreenToData(false); }
    virtual void ScreenToData(bool allChannels);
    // A control of the tab changed.
    void ControlChanged();
};
