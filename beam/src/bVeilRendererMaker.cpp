#include "bVeilRendererMaker.h"

#include "bShowKeys.h"
#include "bVeilRenderer.h"
#include "clPathPictureProvider.h"
#include "zRecord.h"

#include <cstring>

bVeilRendererMaker::bVeilRendererMaker(const zList<zString*>& folders, clFontManager* fonts)
    : m_pictures(new clPathPictureProvider(folders)), m_fonts(fonts) {}

bVeilRendererMaker::~bVeilRendererMaker() {
    delete m_pictures;
}

int bVeilRendererMaker::CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*,
                                       zMetricsXI*, zRecord&, bool* handled, zRecord*) {
    char buffer[64];
    const char* type = description.AsCString(kBeType, nullptr, &buffer);
    if (!type || (std::strcmp(type, "veil") != 0 && std::strcmp(type, "veil_template") != 0)) return -1;
    if (handled) *handled = true;
    out.Append(new bVeilRenderer(description, m_pictures, m_fonts));
    return 0;
}

int bVeilRendererMaker::GetNextDescription(zRecord& out) {
    if (m_descriptions > 0) return -1;
    out.SetCString("name", "veil renderer");
    out.SetCString(kBeType, "veil");
    ++m_descriptions;
    return 0;
}
