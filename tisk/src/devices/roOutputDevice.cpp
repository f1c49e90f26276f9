#include "roOutputDevice.h"

roOutputDevice::roOutputDevice() : m_currentUse{} {
    m_currentUse.media_time = -1;
    m_currentUse.warped_time = -1.0;
    set_buffer_id(-1);
}

roOutputDevice::~roOutputDevice() = default;

void roOutputDevice::BeginUse(const mo_time_rec& tick) {
    m_currentUse = tick;
}
void roOutputDevice::EndUse(bool) {}
void roOutputDevice::BeginCue() {}
void roOutputDevice::EndCue() {}
void roOutputDevice::Show() {}
void roOutputDevice::Hide() {}
bool roOutputDevice::IsHidden() {
    return false;
}
void roOutputDevice::Present() {}
void roOutputDevice::Start() {}
void roOutputDevice::Stop() {}
void roOutputDevice::FinishDrawingOnDevice(roBuffer*) {}

void roOutputDevice::SetDisplayFlags(uint32_t set, uint32_t clear) {
    m_displayFlags = set | (m_displayFlags & ~clear);
}

bool roOutputDevice::GetPreferredOutputFormat(moMediaRecord& format, int index) {
    if (index > 0) return false;
    format = *this;
    return true;
}

int roOutputDevice::ReadOutput(void*, int, int*) {
    return kErrUnsupported;
}
int roOutputDevice::BeginReadOutput(void*, int, int*, int*) {
    return kErrUnsupported;
}
int roOutputDevice::CompleteOutput(void*, int) {
    return kErrUnsupported;
}
bool roOutputDevice::IsAsyncReadOutputSupported() {
    return false;
}
int roOutputDevice::TransformReadableOutput(const moMediaRecord&) {
    return kErrUnsupported;
}
long long roOutputDevice::ReadableOutputStamp() {
    return -1;
}
void roOutputDevice::FreeTransformOutputResources() {}
int roOutputDevice::Resize(const moMediaRecord&) {
    return kErrUnsupported;
}
roRenderer* roOutputDevice::DefaultMixerRenderer() {
    return nullptr;
}
roRenderer* roOutputDevice::GetSceneRenderer() {
    return nullptr;
}

long long roOutputDevice::ticks_to_skip(const mo_time_rec& tick) const {
    if (m_currentUse.media_time == -1) return 0;
    return tick.tick - m_currentUse.tick - 1;
}
