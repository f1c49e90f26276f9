// The panels of the main window that other glasses provide: the shot bins
// handed to the window, the preview controls and the output controls, and
// what the window asks of them.
#include "gxmWindowGlass.h"

#include "gxActions.h"
#include "gxBasket.h"
#include "gxmExportGlass.h"
#include "gxmPreviewControlGlass.h"
#include "gxmShotGlass.h"

namespace {

// A glass joins its window's glass list once its handlers are installed, so
// the panels the window embeds while it installs come before the window
// itself. The output controls take an output's start and stop messages; the
// window acts on them first (it forgets the output's old queue level).
class WindowOutputControls : public gxmExportGlass {
public:
    WindowOutputControls(gxmWindowGlass& window, gxBasket& basket, gxmReplayCallbackInterface* replay)
        : gxmExportGlass(basket, replay), fWindow(window) {}
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override {
        if ((what == gxActions::kOutputStarted || what == gxActions::kOutputStopped) &&
            fWindow.handle_Default(what, message, child0, child1))
            return true;
        return gxmExportGlass::handle_Default(what, message, child0, child1);
    }

private:
    gxmWindowGlass& fWindow;
};

} // namespace

void gxmWindowGlass::add_panels() {
    // In command order after the two video views, each embedded right after
    // it is made: the shot bins, the preview controls, then the output
    // controls, which hand the preview controls' replay callback to the
    // replay shots they create.
    if (fShotGlass) EmbedGlass(fShotGlass);
    fPreviewControls = new gxmPreviewControlGlass(Basket());
    EmbedGlass(fPreviewControls);
    fExportGlass = new WindowOutputControls(*this, Basket(), fPreviewControls->ReplayCallbackInterface());
    EmbedGlass(fExportGlass);
}

std::vector<const char*> gxmWindowGlass::MissingPanels() const {
    std::vector<const char*> missing;
    if (!fShotGlass) missing.push_back("gxmShotGlass");
    if (!fPreviewControls) missing.push_back("gxmPreviewControlGlass");
    if (!fExportGlass) missing.push_back("gxmExportGlass");
    return missing;
}

gx_master_layer gxmWindowGlass::shot_glass_selected_layer() {
    // The shot bins' selected layer; the normal layer without them.
    return fShotGlass ? fShotGlass->SelectedLayerID() : kgxMasterLayerNormal;
}

void gxmWindowGlass::shot_glass_update_auto_live() {
    if (!fShotGlass) return;
    LockWrite();
    fShotGlass->UpdateAutoLiveUI();
    UnlockWrite();
}

void gxmWindowGlass::shot_glass_optional_auto_live_dialog() {
    if (fShotGlass) fShotGlass->ThrowOptionalAutoLiveDialog();
}

void gxmWindowGlass::shot_glass_prepare_splash_replacement() {
    if (fShotGlass) fShotGlass->PrepareSplashShotReplacement();
}

bool gxmWindowGlass::output_controls_reconnecting() {
    return fExportGlass && fExportGlass->isAnyOutputReconnecting();
}

void gxmWindowGlass::output_controls_tick() {
    if (!fExportGlass) return;
    LockWrite();
    fExportGlass->HandleStatsDisplay();
    UnlockWrite();
    fExportGlass->HandleReconnect();
}
