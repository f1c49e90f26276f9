#include "roBufferedFrameInfo.h"

#include "roBuffer2.h"

roBufferedFrameInfo::roBufferedFrameInfo(roBuffer2* buffer, bool ownsBuffer)
    : m_ownsBuffer(ownsBuffer), m_sampleBuffer(buffer) {}

roBufferedFrameInfo::~roBufferedFrameInfo() {
    if (m_ownsBuffer && m_sampleBuffer) m_sampleBuffer->Release();
}

void roBufferedFrameInfo::SetSampleBuffer(roBuffer2* buffer) {
    if (buffer == m_sampleBuffer) return;
    if (m_ownsBuffer && m_sampleBuffer) m_sampleBuffer->Release();
    m_sampleBuffer = buffer;
}

roBuffer2* roBufferedFrameInfo::GetSampleBuffer() const {
    return m_sampleBuffer;
}

void roBufferedFrameInfo::SetRelativeTimeStamp(long long time) {
    m_relativeTimeStamp = time;
}

long long roBufferedFrameInfo::GetRelativeTimeStamp() const {
    return m_relativeTimeStamp;
}
