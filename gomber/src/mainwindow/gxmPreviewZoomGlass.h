#pragma once

#include "ePopupWindow.h"
#include "gxmPreviewControlGlass.h"

// The zoom popup of the preview controls: a slider that narrows the span
// the range slider shows around the marks.
class gxmPreviewZoomGlass : public ePopupWindowGlass {
public:
    static constexpr const char* kSlider = "gxm_preview_zoom_slider";

    gxmPreviewZoomGlass(ePurse& purse, int replyObserverID, gxmPreviewControlGlass::Variables* vars);

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    // Clamped to 0 ... 1.
    void setSliderValue(float value);
    void setRelativeSliderValue(float delta);
    void slider_moved();

private:
    gxmPreviewControlGlass::Variables* fVars;
    int fSliderID = 0;
};
