#include "roQuartzPDFRenderer.h"

#include "graphics/grContext.h"
#include "graphics/grPDF.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "roBuffer.h"
#include "roRenderPlug.h"
#include "zFSPath.h"
#include "zRecord.h"

#include <algorithm>
#include <cstring>

roQuartzPDFRenderer::roQuartzPDFRenderer(grPDFDocument* document)
    : m_document(document), m_pageCount(grPDFDocumentGetNumberOfPages(document)),
      m_format(static_cast<int>(kMoVideo)) {
    float width = 0, height = 0;
    grPDFDocumentGetPageSize(document, 1, &width, &height);
    m_format.SetInt32(kMoWidth, static_cast<int>(width));
    m_format.SetInt32(kMoHeight, static_cast<int>(height));
    m_format.SetInt32(kMoColourSpace, static_cast<int>(z4CC("rgb ")));
}

roQuartzPDFRenderer::~roQuartzPDFRenderer() {
    grPDFDocumentRelease(m_document);
    grContextRelease(m_context);
}

int roQuartzPDFRenderer::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "moXIStreamMarkers"))
        return GetInterface(static_cast<moXIStreamMarkers*>(this), out);
    if (out) *out = nullptr;
    return -1;
}

roRenderer* roQuartzPDFRenderer::Duplicate() {
    return new roQuartzPDFRenderer(grPDFDocumentRetain(m_document));
}

bool roQuartzPDFRenderer::ShouldCallCueForParameters(ro_render_plug* outputs, int count,
                                                     ro_render_settings& settings) {
    if (!outputs || count < 1 || !outputs[0].buffer) return true;
    const roBuffer& buffer = *outputs[0].buffer;
    return !(buffer.m_lastUser == RendererID() && buffer.m_sampleNumber == settings.renderTime);
}

long long roQuartzPDFRenderer::LastTime(ro_time_type type) {
    return type == kRoRenderTime ? m_lastRenderTime : m_lastLocalTime;
}

int roQuartzPDFRenderer::OutputFormat(moMediaRecord& out, int) {
    out = m_format;
    return 0;
}

int roQuartzPDFRenderer::ClassID() {
    return static_cast<int>(z4CC("Rqua"));
}

int roQuartzPDFRenderer::MarkerAt(int index, long long* start, long long* end, long long* timescale) {
    if (start) *start = index;
    if (end) *end = static_cast<long long>(index) + 1;
    if (timescale) *timescale = 1;
    return 0;
}

int roQuartzPDFRenderer::DoCue(ro_render_plug* outputs, int count, ro_render_settings& settings) {
    if (!outputs || count < 1 || !outputs[0].buffer) return -22;
    roBuffer& buffer = *outputs[0].buffer;
    const long long t = settings.renderTime;
    if (buffer.m_lastUser == RendererID() && buffer.m_sampleNumber == t) return 0;

    unsigned char* address = buffer.Lock();
    if (!address) return -2066;
    int rowBytes = buffer.BytesPerRow();
    if (rowBytes == 0) rowBytes = buffer.Width() * 4;

    // The context has the first page's size, but never reaches past the
    // buffer's rows or memory.
    const int width = std::min(m_format.Width(), rowBytes / 4);
    const int height = std::min(m_format.Height(), buffer.Height());
    if (address != m_target || rowBytes != m_targetRowBytes || width != m_targetWidth ||
        height != m_targetHeight) {
        grContextRelease(m_context);
        m_context = grContextCreateBitmap(address, width, height, rowBytes);
        m_target = address;
        m_targetRowBytes = rowBytes;
        m_targetWidth = width;
        m_targetHeight = height;
    }

    m_pageNumber = static_cast<long long>(static_cast<uint32_t>(t)) + 1;
    if (m_context) {
        const float w = static_cast<float>(buffer.Width());
        const float h = static_cast<float>(buffer.Height());
        const bool keepsAlpha =
            outputs[0].format && outputs[0].format->ColourSpace() == static_cast<int>(moColourSpace::krgba);
        // The page's bottom stands on the bottom of the first page's area.
        const float top = static_cast<float>(m_format.Height());
        if (keepsAlpha)
            grContextClearRect(m_context, 0, top - h, w, h);
        else
            grContextFillRect(m_context, grRect{0, top - h, w, h}, 0xFFFFFFFFu);
        float pageWidth = 0, pageHeight = 0;
        if (m_pageNumber <= m_pageCount &&
            grPDFDocumentGetPageSize(m_document, static_cast<int>(m_pageNumber), &pageWidth, &pageHeight))
            grContextDrawPDFPage(m_context, m_document, static_cast<int>(m_pageNumber), 0, top - pageHeight);
    }

    buffer.Unlock();
    buffer.SetSampleNumber(t);
    m_lastLocalTime = settings.localTime;
    m_lastRenderTime = t;
    return 0;
}

roXIFactoryMold* roQuartzPDFRenderer::FactoryMaker() {
    return new roQuartzPDFFactoryMaker;
}

int roQuartzPDFFactoryMaker::GetNextDescription(zRecord& out) {
    if (m_descriptions > 0) return -2044;
    out.SetCString("name", "quartz pdf renderer");
    out.SetCString(z4CC("type"), "file");
    ++m_descriptions;
    return 0;
}

int roQuartzPDFFactoryMaker::CreateRenderer(const zRecord& description, zList<roRenderer*>& out,
                                            roBufferGroup*, zMetricsXI*, zRecord&, bool* handled,
                                            zRecord* extra) {
    const char* type = description.AsCString(z4CC("type"), nullptr);
    const char* url = description.AsCString("url", nullptr);
    if (!type || !url) return -2067;
    const char* extension = zFSPath::GetExtension(url, -1);
    if (!extension || std::strcmp(type, "file") != 0 || std::strcmp(extension, "pdf") != 0) return -2070;
    if (handled) *handled = true;
    if (!*url) return -2068;
    grPDFDocument* document = grPDFDocumentCreateWithPath(url);
    if (!document) return -2069;
    out.Append(new roQuartzPDFRenderer(document));
    if (extra) {
        extra->SetInt32(kMoVideoTracks, 1);
        extra->SetInt32(kMoStillImageTracks, 1);
    }
    return 0;
}
