#include "roOGLSolFilterHandler.h"

#include "roBuffer.h"
#include "roInstruction.h"
#include "roOutputDevice.h"
#include "roRenderer.h"
#include "roXIOGLTexture.h"
#include "soOGL.h"
#include "soObject.h"
#include "soXIRenderTarget.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace {

template <class T> T* query(roBuffer* buffer, const char* name) {
    void* found = nullptr;
    if (!buffer || buffer->QueryInterface(name, &found) != 0 || !found) return nullptr;
    return static_cast<T*>(static_cast<xIUnknown*>(found));
}

// The filter's render target and its result.
roBuffer* target_buffer(roInstruction& in) {
    return in.outputCount > 0 ? in.outputPlugs[0].buffer : nullptr;
}

roBuffer* output_buffer(roInstruction& in) {
    return in.outputCount > 1 ? in.outputPlugs[1].buffer : nullptr;
}

} // namespace

void roOGLSolFilterHandler::SetFilterStack(roBufferGroup* group, roOutputDevice* device,
                                           roInstruction** filters, int count) {
    m_group = group;
    m_device = device;
    m_filters = filters;
    m_count = filters ? count : 0;
}

void roOGLSolFilterHandler::ClearFilterStack() {
    m_current = nullptr;
    m_targetActive = false;
    m_count = 0;
    m_filters = nullptr;
}

roInstruction* roOGLSolFilterHandler::find(int filterID, const zRecord* record) const {
    for (int i = 0; i < m_count; ++i) {
        roInstruction* in = m_filters[i];
        if (!in || in->inputCount < 1 || in->inputPlugs[0].layerZOrder != filterID) continue;
        for (int p = 0; p < in->inputCount; ++p)
            if (in->inputPlugs[p].record == record) return in;
    }
    return nullptr;
}

void roOGLSolFilterHandler::HandleObjectDraw(soObject& object, so_drawing_state& state, bool lastObject,
                                             const zRecord* record, int filterID, float* callerMatrix,
                                             float* modelViewMatrix) {
    if (m_count == 0) {
        soOGLUtils::TransformTo(state.vectors);
        object.Draw(state);
        return;
    }
    const float* matrix = callerMatrix ? callerMatrix : modelViewMatrix;
    soXIRenderTarget* target = nullptr;
    if (roInstruction* match = find(filterID, record)) {
        if (match != m_current) finish(matrix);
        m_current = match;
        if (match->kind == kRenderTargetFilter) {
            target = query<soXIRenderTarget>(target_buffer(*match), "soXIRenderTarget");
            if (target) {
                target->BeginRenderTarget(2);
                glMatrixMode(GL_MODELVIEW);
                if (modelViewMatrix) glLoadMatrixf(modelViewMatrix);
                m_targetActive = true;
            }
        }
    }
    soOGLUtils::TransformTo(state.vectors);
    object.Draw(state);
    if (target) {
        target->EndRenderTarget();
        target->Release();
    }
    if (lastObject) {
        finish(matrix);
        m_current = nullptr;
        m_targetActive = false;
    }
}

void roOGLSolFilterHandler::finish(const float* matrix) {
    if (!m_targetActive || !m_current) return;
    // Finished once: a later object of another layer must not run it again.
    m_targetActive = false;
    roInstruction& in = *m_current;
    if (matrix) {
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(matrix);
    }
    roBuffer* output = output_buffer(in);
    if (in.kind == kRenderTargetFilter && in.renderer) {
        ro_render_plug input = in.outputPlugs[0], result = in.outputPlugs[1];
        ro_render_settings settings = in.settings;
        settings.device = m_device;
        in.renderer->Render(&input, 1, &result, 1, settings);
    }
    roXIOGLTexture* texture = query<roXIOGLTexture>(output, "roXIOGLTexture");
    if (!texture) return;
    const unsigned name = texture->GetSurfaceTextureID();
    texture->Release();
    const float w = float(output->Width()), h = float(output->Height());
    // The result is premultiplied: laid over the scene on the screen object's rectangle.
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, name);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, h), glVertex2f(-3.6f, 2.4f);
    glTexCoord2f(0, 0), glVertex2f(-3.6f, -2.4f);
    glTexCoord2f(w, 0), glVertex2f(3.6f, -2.4f);
    glTexCoord2f(w, h), glVertex2f(3.6f, 2.4f);
    glEnd();
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glDisable(GL_TEXTURE_RECTANGLE);
}
