// The panels of the main window that other glasses provide: the preview
// controls and the output controls, and what the window asks of the shot
// bins. A panel that this build has not got is left out; the layout keeps
// working without it.
#include "gxmWindowGlass.h"

#include "gxBasket.h"

void gxmWindowGlass::add_panels() {
    // In command order after the two video views: the shot bins handed to
    // the window, then the preview controls (gxmPreviewControlGlass), then
    // the output controls (gxmExportGlass over the preview controls' replay
    // callback). Each is embedded right after it is made.
}

std::vector<const char*> gxmWindowGlass::MissingPanels() {
    return {"gxmShotGlass", "gxmPreviewControlGlass", "gxmExportGlass"};
}

gx_master_layer gxmWindowGlass::shot_glass_selected_layer() {
    // The shot bins' selected layer; the normal layer without them.
    return kgxMasterLayerNormal;
}

void gxmWindowGlass::shot_glass_update_auto_live() {}

void gxmWindowGlass::shot_glass_optional_auto_live_dialog() {}

void gxmWindowGlass::shot_glass_prepare_splash_replacement() {}

bool gxmWindowGlass::output_controls_reconnecting() {
    // The output controls' reconnect list (gxmExportGlass::isAnyOutputReconnecting).
    return false;
}
