#pragma once

#include "eView.h"

class roOGLHeadlessView;

// A video view: the surface output devices draw into ("roXIDisplay", and the
// OpenGL view interface for OpenGL devices). The surface is reference
// counted, so a device that outlives the view still draws safely.
class gx3DVideoView : public eView {
public:
    static eView* Factory(ePurse* purse, const char* tag, const zRecord& element);

    gx3DVideoView(ePurse* purse, const zRecord& element);
    ~gx3DVideoView() override;

    int QueryInterface(const char* name, void** out) override;
    const char* TypeName() const override { return "eVideoView"; }

    // The surface the devices present into.
    roOGLHeadlessView& Surface() const { return *fSurface; }

private:
    roOGLHeadlessView* fSurface; // one reference
};
