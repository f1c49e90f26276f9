// The panels of the main window that other glasses provide: the shot bins
// handed to the window, the preview controls and the output controls, and
// what the window asks of them.
#include "gxmWindowGlass.h"

#include "gxBasket.h"
#include "gxmExportGlass.h"
#include "gxmPreviewControlGlass.h"
#include "gxmShotGlass.h"

void gxmWindowGlass::add_panels() {
    // In command order after the two video views, each embedded right after
    // it is made: the shot bins, the preview controls, then the output
    // controls, which hand the preview controls' replay callback to the
    // replay shots they create.
    if (fShotGlass) EmbedGlass(fShotGlass);
    fPreviewControls = new gxmPreviewControlGlass(Basket());
    EmbedGlass(fPreviewControls);
    fExportGlass = new gxmExportGlass(Basket(), fPreviewControls->ReplayCallbackInterface());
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
