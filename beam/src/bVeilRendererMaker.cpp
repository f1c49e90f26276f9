#include "bVeilRendererMaker.h"

#include "bShowKeys.h"
#include "bVeilRenderer.h"
#include "clPathPictureProvider.h"
#include "zRecord.h"

#include <cstring>

bVeilRendererMaker::bVeilRendererMaker(const zList<zString*>& folders, clFontManager* fonts)
    : fPictures(new clPathPictureProvider(folders)), fFonts(fonts) {}

bVeilRendererMaker::~bVeilRendererMaker() {
    delete fPictures;
}

int bVeilRendererMaker::CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*,
                                       zMetricsXI*, zRecord&, bool* handled, zRecord*) {
    char buffer[64];
    const char* type = description.AsCString(kBeType, nullptr, &buffer);
    if (!type || (std::strcmp(type, "veil") != 0 && std::strcmp(type, "veil_template") != 0)) return -1;
    if (handled) *handled = true;
    out.Append(new bVeilRenderer(description, fPictures, fFonts));
    return 0;
}

int bVeilRendererMaker::GetNextDescription(zRecord& out) {
    if (fDescriptions > 0) return -1;
    out.SetCString("name", "veil renderer");
    out.SetCString(kBeType, "veil");
    ++fDescriptions;
    return 0;
}
