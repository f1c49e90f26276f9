#include "gxmPreviewZoomGlass.h"

#include "eView.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"

#include <cstring>

namespace {

constexpr unsigned kZoomValue = z4CC("valu");

class ZoomHandler : public zObserverRouterBase {
public:
    explicit ZoomHandler(gxmPreviewZoomGlass* glass) : fGlass(glass) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fGlass->slider_moved();
        return true;
    }

private:
    gxmPreviewZoomGlass* fGlass;
};

float clamped(float value) {
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

} // namespace

gxmPreviewZoomGlass::gxmPreviewZoomGlass(ePurse& purse, int replyObserverID,
                                         gxmPreviewControlGlass::Variables* vars)
    : ePopupWindowGlass(purse, replyObserverID), fVars(vars) {}

void gxmPreviewZoomGlass::InstallHandlers() {
    ePopupWindowGlass::InstallHandlers();
    fSliderID = AddViewHandler(new ZoomHandler(this), kSlider, kZoomValue);
}

void gxmPreviewZoomGlass::RemoveHandlers() {
    // Closing the popup opens the range slider to its widest span again.
    if (fVars) fVars->adjustSliderZoom(0.0f);
    if (fSliderID) RemoveViewHandlerByID(fSliderID);
    fSliderID = 0;
    ePopupWindowGlass::RemoveHandlers();
}

bool gxmPreviewZoomGlass::HandleCommand(const char* command) {
    if (command && std::strcmp(command, "gxm_preview_zoom_slider_100") == 0) {
        setRelativeSliderValue(0.1f);
        return true;
    }
    return ePopupWindowGlass::HandleCommand(command);
}

void gxmPreviewZoomGlass::setSliderValue(float value) {
    LockWrite();
    if (eView* slider = ViewFindByName(kSlider)) slider->SetFloat(kZoomValue, clamped(value), 2);
    UnlockWrite();
}

void gxmPreviewZoomGlass::setRelativeSliderValue(float delta) {
    LockRead();
    eView* slider = ViewFindByName(kSlider);
    const float value = slider ? slider->AsFloat(kZoomValue, 0.0f) : 0.0f;
    UnlockRead();
    setSliderValue(value + delta);
    slider_moved();
}

void gxmPreviewZoomGlass::slider_moved() {
    LockRead();
    eView* slider = ViewFindByName(kSlider);
    const float zoom = slider ? slider->AsFloat(kZoomValue, 0.0f) : 0.0f;
    UnlockRead();
    if (!fVars) return;
    const float used = fVars->adjustSliderZoom(zoom);
    if (used != zoom) setSliderValue(used);
}
