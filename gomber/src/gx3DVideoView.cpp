#include "gx3DVideoView.h"

#include "roOGLHeadlessView.h"

eView* gx3DVideoView::Factory(ePurse* purse, const char*, const zRecord& element) {
    return new gx3DVideoView(purse, element);
}

gx3DVideoView::gx3DVideoView(ePurse* purse, const zRecord& element)
    : eView(purse, element), fSurface(new roOGLHeadlessView) {}

gx3DVideoView::~gx3DVideoView() {
    fSurface->Release();
}

int gx3DVideoView::QueryInterface(const char* name, void** out) {
    if (xCUnknown::CompareInterfaceName(name, "roXIDisplay") ||
        xCUnknown::CompareInterfaceName(name, "roXIDOutputView_oglmac"))
        return fSurface->QueryInterface(name, out);
    return eView::QueryInterface(name, out);
}
