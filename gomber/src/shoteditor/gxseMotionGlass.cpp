#include "gxseMotionGlass.h"

#include "roPositionSettings.h"
#include "soObjectSettings.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"
#include "zRect.h"

#include <cstring>

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kSelected = z4CC("sele");
constexpr int kFlags[] = {gxseMotionGlass::kFade, gxseMotionGlass::kSpin, gxseMotionGlass::kScale,
                          gxseMotionGlass::kAccel};
constexpr const char* kIn[] = {"motion_fade_in", "motion_spin_in", "motion_scale_in", "motion_accel_in"};
constexpr const char* kOut[] = {"motion_fade_out", "motion_spin_out", "motion_scale_out", "motion_accel_out"};

class Changed : public zObserverRouterBase {
public:
    explicit Changed(gxseMotionGlass& glass) : fGlass(glass) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fGlass.ControlChanged();
        return true;
    }

private:
    gxseMotionGlass& fGlass;
};

void set_build(bShot::Channel& channel, const zRect& build) {
    channel.LockWrite();
    roMotionSettings motion;
    if (channel.AssignToMotionSettings(motion) == 0) motion.SetBuildInOut(build);
    channel.UnlockWrite();
}

} // namespace

void gxseMotionGlass::InstallHandlers() {
    for (int i = 0; i < 4; ++i) {
        AddViewHandler(new Changed(*this), kIn[i], kValue);
        AddViewHandler(new Changed(*this), kOut[i], kValue);
    }
    AddViewHandler(new Changed(*this), "motion_position_in", kSelected);
    AddViewHandler(new Changed(*this), "motion_position_out", kSelected);
    LockWrite();
    ListenToRadioGroup("when_finished_grp");
    UnlockWrite();
    DataToScreen();
}

void gxseMotionGlass::ControlChanged() {
    Undo_Mark();
    ScreenToData(false);
}

bool gxseMotionGlass::HandleCommand(const char* command) {
    if (!command || std::strcmp(command, "cmd_apply_to_all") != 0) return false;
    ScreenToData(true);
    return true;
}

void gxseMotionGlass::DataToScreen() {
    zRect build{0, 0, 0, 0};
    bShot::Channel channel;
    if (GetSelectedChannel(channel) == 0) {
        channel.LockRead();
        roMotionSettings motion;
        if (channel.AssignToMotionSettings(motion) == 0) build = motion.GetBuildInOut();
        channel.UnlockRead();
    }
    LockWrite();
    for (int i = 0; i < 4; ++i) {
        DataToScreen_Checkbox(ViewIDByName(kIn[i]), (build.right & kFlags[i]) != 0);
        DataToScreen_Checkbox(ViewIDByName(kOut[i]), (build.bottom & kFlags[i]) != 0);
    }
    DataToScreen_Popup(ViewIDByName("motion_position_in"), PopupIndexForPosition(build.left));
    DataToScreen_Popup(ViewIDByName("motion_position_out"), PopupIndexForPosition(build.top));
    UnlockWrite();
}

void gxseMotionGlass::ScreenToData(bool allChannels) {
    LockRead();
    int inFlags = 0, outFlags = 0;
    for (int i = 0; i < 4; ++i) {
        if (ScreenToData_Checkbox(ViewIDByName(kIn[i]), false)) inFlags += kFlags[i];
        if (ScreenToData_Checkbox(ViewIDByName(kOut[i]), false)) outFlags += kFlags[i];
    }
    const int inCode = PositionForPopup(ScreenToData_Popup(ViewIDByName("motion_position_in"), -1));
    const int outCode = PositionForPopup(ScreenToData_Popup(ViewIDByName("motion_position_out"), -1));
    UnlockRead();
    const zRect build{inCode, outCode, inFlags, outFlags};
    bShot& shot = Shot();
    if (allChannels) {
        const int layers = shot.LayerCount();
        for (int l = 0; l < layers; ++l) {
            bShot::Layer layer;
            if (shot.LayerByIndex(layer, l) != 0) continue;
            bShot::Channel channel;
            for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c)
                set_build(channel, build);
        }
    } else {
        bShot::Channel channel;
        if (GetSelectedChannel(channel) != 0) return;
        set_build(channel, build);
    }
    const unsigned ids[] = {kSoBuildInOut};
    MergeShotChannelsToLive(shot, ids, 1, false);
}
