#include "roOGLVideoRenderer.h"

#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roRenderPlug.h"
#include "roXIOGLTexture.h"
#include "soOGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

int roOGLVideoRenderer::Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
                               ro_render_settings& settings) {
    // More inputs than texture interfaces would overrun the table: refused.
    if (inCount > kMaxInputs || inCount < 0) return -22;
    roXIOGLTexture* textures[kMaxInputs] = {};
    int result = 0;
    for (int i = 0; i < inCount; ++i) {
        roBuffer* buffer = inputs[i].buffer;
        if (buffer == nullptr ||
            buffer->QueryInterface("roXIOGLTexture", reinterpret_cast<void**>(&textures[i])) != 0 ||
            textures[i] == nullptr)
            result = kErrNoTexture;
    }
    if (result == 0)
        result = DoOGLRender(textures, inputs, inCount, outCount > 0 ? outputs[0].format : nullptr, settings);
    for (int i = 0; i < inCount; ++i)
        if (textures[i] != nullptr) textures[i]->Release();
    return result;
}

int roOGLVideoRenderer::OutputFormat(moMediaRecord& out, int) {
    out.SetInt32(kMoType, static_cast<int>(kMoVideo));
    return 0;
}

int roOGLTransformRenderer::ClassID() {
    return static_cast<int>(z4CC("rTOG"));
}

int roOGLTransformRenderer::DoOGLRender(roXIOGLTexture** textures, ro_render_plug* inputs, int count,
                                        const moMediaRecord*, ro_render_settings&) {
    if (count < 1 || textures[0] == nullptr) return 0;
    const moMediaRecord* format = inputs[0].format != nullptr ? inputs[0].format : inputs[0].buffer;
    const float w = static_cast<float>(format->Width()), h = static_cast<float>(format->Height());
    const bool cleared = m_cleared;
    m_cleared = false;
    // A buffer that was never a render target has no surface texture: its
    // picture is the texture committed from its memory.
    unsigned texture = textures[0]->GetSurfaceTextureID();
    if (texture == 0) texture = textures[0]->GetTextureID();
    // Over transparent black the blending leaves the picture as it is: a picture of the
    // target's size and storage is copied rather than drawn, as is an opaque one.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const unsigned cs = static_cast<unsigned>(format->ColourSpace());
    const bool premultiplied = cs == z4CC("RGBA") || cs == z4CC("abgr") || cs == z4CC("rgba");
    if ((cleared || !premultiplied) && viewport[0] == 0 && viewport[1] == 0 &&
        viewport[2] == format->Width() && viewport[3] == format->Height() &&
        soOGLUtils::CopyWholeTexture(texture, GL_TEXTURE_RECTANGLE, format->Width(), format->Height(), false))
        return 0;
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, h), glVertex2f(0, h);
    glTexCoord2f(0, 0), glVertex2f(0, 0);
    glTexCoord2f(w, 0), glVertex2f(w, 0);
    glTexCoord2f(w, h), glVertex2f(w, h);
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_RECTANGLE);
    // The context's default, which the scene's drawing modulates by each object's opacity.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return 0;
}
