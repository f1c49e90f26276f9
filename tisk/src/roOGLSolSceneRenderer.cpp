#include "roOGLSolSceneRenderer.h"

#include "gl/oglContext.h"
#include "moMediaIDs.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roOGLSolFilterHandler.h"
#include "roRenderPlug.h"
#include "roRendererFunctions.h"
#include "roXIOGLTexture.h"
#include "roXIOGLTextureContent.h"
#include "roXISolAssets.h"
#include "soOGLTextureManager.h"
#include "zRecord.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace {

roXIOGLTexture* texture_of(roBuffer* buffer, int* error) {
    void* found = nullptr;
    const int result = buffer ? buffer->QueryInterface("roXIOGLTexture", &found) : -1;
    if (error) *error = result != 0 ? result : (found ? 0 : -1);
    return result == 0 && found ? static_cast<roXIOGLTexture*>(static_cast<xIUnknown*>(found)) : nullptr;
}

} // namespace

so_alpha_type roOGLSolSceneRenderer::AlphaTypeOf(int pixelFormat) {
    if (pixelFormat == static_cast<int>(z4CC("rgba"))) return so_alpha_straight;
    // A title's 'abgr' holds the same premultiplied words as 'RGBA'.
    if (pixelFormat == static_cast<int>(z4CC("RGBA")) || pixelFormat == static_cast<int>(z4CC("abgr")))
        return so_alpha_premultiplied;
    return so_alpha_opaque;
}

roOGLSolSceneRenderer::roOGLSolSceneRenderer(int width, int height)
    : m_renderer(new soOGLSceneRenderer), m_filterHandler(new roOGLSolFilterHandler) {
    m_renderer->Initalize(width, height);
    // Made with the device's context current: its first programme picture finds the
    // drawing made ready.
    m_renderer->PrepareDrawing();
    m_renderer->SetDrawingCallbacks(m_filterHandler);
}

roOGLSolSceneRenderer::~roOGLSolSceneRenderer() {
    DetachFromBufferGroup();
    FreeDrawingTargets();
    delete m_renderer;
    delete m_filterHandler;
}

void roOGLSolSceneRenderer::SetFilterStack(roBufferGroup* group, roOutputDevice* device,
                                           roInstruction** filters, int count) {
    m_filterHandler->SetFilterStack(group, device, filters, count);
}

void roOGLSolSceneRenderer::ClearFilterStack() {
    m_filterHandler->ClearFilterStack();
}

int roOGLSolSceneRenderer::Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
                                  ro_render_settings& settings) {
    m_session = settings.session;
    return roSceneRenderer::Render(inputs, inCount, outputs, outCount, settings);
}

int roOGLSolSceneRenderer::AttachedToBufferGroup(roBufferGroup* group) {
    // The device's one scene renderer serves every session of its group, and a session made on a
    // worker (a warmed preview) attaches while the ticker renders: the group it already holds
    // leaves it as it is.
    if (group && group == m_group) return 0;
    DetachFromBufferGroup();
    if (!group) return 0;
    void* found = nullptr;
    if (group->QueryInterface("roXISolAssets", &found) == 0 && found) {
        auto* assets = static_cast<roXISolAssets*>(static_cast<xIUnknown*>(found));
        m_objects = assets->GetObjectManager();
        m_textures = assets->GetTextureManager();
        assets->Release();
    }
    group->Concrete_AddRef();
    m_group = group;
    return 0;
}

void roOGLSolSceneRenderer::DetachFromBufferGroup() {
    if (m_group) m_group->Concrete_Release();
    m_group = nullptr;
    m_objects = nullptr;
    m_textures = nullptr;
}

int roOGLSolSceneRenderer::QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "soXIOGLDrawingFunctions"))
        return GetInterface(static_cast<soXIOGLDrawingFunctions*>(this), out);
    return roSceneRenderer::QueryInterface(name, out);
}

int roOGLSolSceneRenderer::AddRef() {
    return roSceneRenderer::AddRef();
}

int roOGLSolSceneRenderer::Release() {
    return roSceneRenderer::Release();
}

void roOGLSolSceneRenderer::UpdateProjectionSize(int width, int height) {
    m_renderer->UpdateProjectionSize(width, height);
}

void roOGLSolSceneRenderer::FreeDrawingTargets() {
    m_renderer->FreeTargets(oglContext::Current());
}

void roOGLSolSceneRenderer::draw_scene(soScene* scene, const so_screen_data* screens, int screenCount,
                                       float t, unsigned value, int group) {
    m_renderer->SetDrawingContext(oglContext::Current());
    m_renderer->Draw(scene, screens, screenCount, t, 1.0f, value, this, group, nullptr);
}

void roOGLSolSceneRenderer::set_texture(roBuffer* buffer, const moMediaRecord* format,
                                        const ro_render_plug& plug, int sourceID, int textureIndex) {
    int error = 0;
    roXIOGLTexture* texture = texture_of(buffer, &error);
    m_lastTextureResult = error;
    if (!texture) return;
    auto* textures = dynamic_cast<soOGLTextureManager*>(m_textures);
    if (textures) {
        const moMediaRecord& f = format ? *format : *buffer;
        const int height = texture->IsTextureUpsideDown() ? -f.Height() : f.Height();
        const unsigned name = texture->GetTextureID();
        // Known only for pictures of the buffer's own size, the right way up.
        int content[4] = {};
        bool known = false, opaque = false;
        void* found = nullptr;
        if (height > 0 && f.Width() == buffer->Width() && f.Height() == buffer->Height() &&
            buffer->QueryInterface("roXIOGLTextureContent", &found) == 0 && found) {
            auto* c = static_cast<roXIOGLTextureContent*>(static_cast<xIUnknown*>(found));
            known = c->GetContentRect(content);
            opaque = c->IsOpaque();
            c->Release();
        }
        textures->SetTexture(sourceID, textureIndex, name, AlphaTypeOf(f.ColourSpace()), f.Width(),
                             plug.horizontalScale, plug.verticalScale, height, GL_TEXTURE_RECTANGLE,
                             known ? content : nullptr, opaque);
    }
    texture->Release();
}

void roOGLSolSceneRenderer::clear_zbuffer() {}

void roOGLSolSceneRenderer::set_target_fresh(bool fresh) {
    if (auto* textures = dynamic_cast<soOGLTextureManager*>(m_textures)) textures->SetTargetFresh(fresh);
}

void roOGLSolSceneRenderer::unbind_all_textures() {
    if (m_textures) m_textures->UnbindAll();
}

int roOGLSolSceneRenderer::BorrowOpenGLTexture(int assetID, const zRecord* layerRecord, int* name, int* alpha,
                                               float* coords, int stride, bool* usePictureCoords,
                                               void** token) {
    if (!m_session) return kErrNoSession;
    int sourceID = 0;
    if (layerRecord)
        for (int i = 0; i < layerRecord->ChildCount(); ++i) {
            const zRecord* child = layerRecord->Child(static_cast<unsigned>(i));
            if (child && child->AsInt32(kRoMediaType, 0) == static_cast<int>(kMoVideo)) {
                sourceID = child->AsInt32(kRoSourceID, 0);
                break;
            }
        }
    roBuffer* lent = nullptr;
    bool usePicture = false;
    if (m_session->BorrowVideoBuffer(assetID, &lent, sourceID, &usePicture) != 0) lent = nullptr;
    if (name) *name = 0;
    if (lent) {
        if (roXIOGLTexture* texture = texture_of(lent, nullptr)) {
            if (name) *name = static_cast<int>(texture->GetTextureID());
            if (alpha) *alpha = AlphaTypeOf(lent->ColourSpace());
            soOGLTextureManager::GenerateTextureCoords(coords, stride, static_cast<float>(lent->Width()),
                                                       static_cast<float>(lent->Height()));
            texture->Release();
        }
    }
    if (usePictureCoords) *usePictureCoords = usePicture;
    if (token) *token = lent;
    return 0;
}

int roOGLSolSceneRenderer::ReturnOpenGLTexture(void* token) {
    if (!m_session) return kErrNoSession;
    if (!token) return -22;
    return m_session->ReturnVideoBuffer(static_cast<roBuffer*>(token));
}
