#include "roRenderer.h"

#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roRenderPlug.h"
#include "zCritical.h"
#include "zIDGenerator.h"

roRenderer::roRenderer()
    : m_lock(zCritical::Factory(0)), m_rendererID(static_cast<int>(zIDGenerator::Generate('R'))) {}

roRenderer::~roRenderer() {
    delete m_lock;
}

long long roRenderer::Timescale() {
    return 0;
}

long long roRenderer::Duration() {
    return 0;
}

void roRenderer::Sleep() {}

void roRenderer::Wake() {}

roRenderer* roRenderer::Duplicate() {
    return nullptr;
}

bool roRenderer::HasCueImplemenation() {
    return false;
}

bool roRenderer::ShouldCallCueForParameters(ro_render_plug*, int, ro_render_settings&) {
    return true;
}

int roRenderer::AllocateBuffer(roBufferGroup& group, const moMediaRecord& format, int sampleCount, int flags,
                               int bufferID, roBuffer** out) {
    return group.RequestBuffer(format, sampleCount, bufferID, m_rendererID, out, flags);
}

int roRenderer::Render(ro_render_plug*, int, ro_render_plug*, int, ro_render_settings&) {
    return 0;
}

bool roRenderer::CanOutputFormat(const moMediaRecord&) {
    return false;
}

long long roRenderer::LastTime(ro_time_type) {
    return 0;
}

int roRenderer::OutputFormat(moMediaRecord&, int) {
    return 0;
}

bool roRenderer::CanMixDuringRender() {
    return false;
}

int roRenderer::AttachedToBufferGroup(roBufferGroup*) {
    return 0;
}

void roRenderer::DetachFromBufferGroup() {}

void roRenderer::OutputDeviceGoingAway(roOutputDevice&) {}

int roRenderer::BufferFlags() {
    return 0;
}

bool roRenderer::DescribeReference(zRecord&, bool) {
    return false;
}

int roRenderer::ChangeReference(const zRecord&) {
    return 0;
}

int roRenderer::ChangeQuality(const zRecord&, const moMediaRecord*) {
    return -28;
}

int roRenderer::QueryInterface(const char* name, void** out) {
    return Concrete_QueryInterface(name, out);
}

int roRenderer::AddRef() {
    return Concrete_AddRef();
}

int roRenderer::Release() {
    return Concrete_Release();
}

int roRenderer::Cue(ro_render_plug* outputs, int count, ro_render_settings& settings) {
    m_lock->Begin();
    const int result = DoCue(outputs, count, settings);
    m_lock->End();
    return result;
}

int roRenderer::DoCue(ro_render_plug*, int, ro_render_settings&) {
    return 0;
}

unsigned char* roRenderer::LockImagePlug(ro_render_plug& plug, int* width, int* height, int* colourSpace,
                                         int* rowBytes) {
    if (!plug.buffer || !plug.format) return nullptr;
    if (width) *width = plug.format->Width();
    if (height) *height = plug.format->Height();
    if (colourSpace) *colourSpace = plug.format->ColourSpace();
    unsigned char* address = plug.buffer->Lock();
    if (rowBytes) *rowBytes = plug.buffer->BytesPerRow();
    return address;
}

void roRenderer::UnlockImagePlug(ro_render_plug& plug) {
    if (plug.buffer) plug.buffer->Unlock();
}

unsigned char* roRenderer::LockImagePlugForReading(ro_render_plug& plug, int* width, int* height,
                                                   int* colourSpace, int* rowBytes) {
    if (!plug.buffer || !plug.format) return nullptr;
    if (width) *width = plug.format->Width();
    if (height) *height = plug.format->Height();
    if (colourSpace) *colourSpace = plug.format->ColourSpace();
    unsigned char* address = plug.buffer->LockForReading();
    if (rowBytes) {
        *rowBytes = plug.buffer->BytesPerRow();
        if (colourSpace) *colourSpace = plug.buffer->ColourSpace();
    }
    return address;
}

void roRenderer::UnlockImagePlugForReading(ro_render_plug& plug) {
    if (plug.buffer) plug.buffer->UnlockForReading();
}
