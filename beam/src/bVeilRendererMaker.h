#pragma once

#include "roRendererFactory.h"
#include "xCUnknown.h"

class clFontManager;
class clPathPictureProvider;
class zString;

// The renderer family of titles: makes a bVeilRenderer for every asset
// description of type "veil" or "veil_template". Its titles find their
// pictures in the title folders given at construction, in that order.
class bVeilRendererMaker : public roXIFactoryMold, public xCUnknown {
public:
    // The font manager is not owned; the folders are copied.
    bVeilRendererMaker(const zList<zString*>& folders, clFontManager* fonts);
    ~bVeilRendererMaker() override;
    bVeilRendererMaker(const bVeilRendererMaker&) = delete;
    bVeilRendererMaker& operator=(const bVeilRendererMaker&) = delete;

    XCUNKNOWN_FORWARD_IUNKNOWN
    void Refresh() override {}
    // -1 for a description of another type.
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup* group,
                       zMetricsXI* metrics, zRecord& result, bool* handled, zRecord* extra) override;
    void InitDescriptions() override { fDescriptions = 0; }
    void DoneDescriptions() override {}
    // One description ("veil renderer", "veil"), then -1 until InitDescriptions.
    int GetNextDescription(zRecord& out) override;

    clPathPictureProvider* Pictures() const { return fPictures; }

private:
    int fDescriptions = 0;
    clPathPictureProvider* fPictures;
    clFontManager* fFonts;
};
