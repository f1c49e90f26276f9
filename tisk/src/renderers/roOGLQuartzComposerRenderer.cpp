#include "roOGLQuartzComposerRenderer.h"

#include "gl/oglContext.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBufferGroup.h"
#include "roXIOGLGroupResources.h"
#include "roXIOGLTexture.h"
#include "zFSPath.h"
#include "zList.h"
#include "zRecord.h"

#include <cstring>

roOGLQuartzComposerRenderer::roOGLQuartzComposerRenderer(const char* path) : m_path(path ? path : "") {}

roOGLQuartzComposerRenderer::~roOGLQuartzComposerRenderer() {
    FreeResources();
    if (m_group) m_group->Release();
}

roRenderer* roOGLQuartzComposerRenderer::Duplicate() {
    if (!m_group) return nullptr;
    auto* copy = new roOGLQuartzComposerRenderer(m_path.c_str());
    if (copy->InitResources(m_group) != 0) {
        copy->Release();
        return nullptr;
    }
    return copy;
}

int roOGLQuartzComposerRenderer::OutputFormat(moMediaRecord& out, int) {
    out.SetInt32(kMoType, static_cast<int>(kMoVideo));
    out.SetInt32(kMoWidth, 720);
    out.SetInt32(kMoHeight, 480);
    out.SetInt32(kMoColourSpace, static_cast<int>(z4CC("rgba")));
    return 0;
}

int roOGLQuartzComposerRenderer::ClassID() {
    return static_cast<int>(z4CC("RquC"));
}

int roOGLQuartzComposerRenderer::AttachedToBufferGroup(roBufferGroup* group) {
    if (group) group->AddRef();
    if (m_group) m_group->Release();
    m_group = group;
    return 0;
}

int roOGLQuartzComposerRenderer::InitResources(roBufferGroup* group) {
    if (!group) return -1;
    roXIOGLGroupResources* resources = nullptr;
    if (group->QueryInterface("roXIOGLGroupResources", reinterpret_cast<void**>(&resources)) != 0 || !resources)
        return -1;
    m_context = oglContext::Create(resources->PixelFormat(), resources->SharedContext());
    resources->Release();
    if (!m_context) return -1;
    // No composition player exists on this system.
    m_player = false;
    FreeResources();
    return -1;
}

void roOGLQuartzComposerRenderer::FreeResources() {
    m_player = false;
    if (!m_context) return;
    oglContext* current = oglContext::Current();
    oglContext::SetCurrent(nullptr);
    oglContext::Destroy(m_context);
    m_context = nullptr;
    if (current) oglContext::SetCurrent(current);
}

int roOGLQuartzComposerRenderer::Render(ro_render_plug*, int, ro_render_plug*, int, ro_render_settings&) {
    // Without a player there is never a frame to render.
    return -1;
}

int roOGLQuartzComposerFactoryMaker::GetNextDescription(zRecord& out) {
    if (m_described) return -1;
    out.SetCString("name", "quartz composer renderer");
    out.SetCString(z4CC("type"), "file");
    m_described = true;
    return 0;
}

int roOGLQuartzComposerFactoryMaker::CreateRenderer(const zRecord& description, zList<roRenderer*>& out,
                                                    roBufferGroup* group, zMetricsXI*, zRecord&, bool* handled,
                                                    zRecord* extra) {
    if (!group) return -29;
    const char* type = description.AsCString(z4CC("type"), nullptr);
    const char* url = description.AsCString("url", nullptr);
    if (!type || std::strcmp(type, "file") != 0 || !url) return -1;
    const char* extension = zFSPath::GetExtension(url, -1);
    if (!extension || std::strcmp(extension, "qtz") != 0) return -1;
    if (handled) *handled = true;
    auto* renderer = new roOGLQuartzComposerRenderer(url);
    if (renderer->InitResources(group) != 0) {
        renderer->Release();
        return -1;
    }
    renderer->FreeResources();
    out.Append(renderer);
    if (extra) extra->SetInt32(z4CC("mvid"), 1);
    return 0;
}
