#include "ShimStream.h"

#include "OutputTarget.h"
#include "moMediaIDs.h"
#include "moStreamBuffer.h"

ShimStream::ShimStream(unsigned int kind, OutputTarget* target) : fKind(kind), fTarget(target) {
    fTarget->AddRef();
}

ShimStream::~ShimStream() {
    fTarget->Release();
}

bool ShimStream::is_audio() const {
    return fKind == kMoAudio;
}

int ShimStream::SetFormat(const moMediaRecord& format) {
    return fTarget->SetFormat(format);
}

int ShimStream::CanOutputFormat(moMediaRecord& format, bool flag) const {
    return fTarget->CanOutputFormat(format, flag);
}

const moMediaRecord& ShimStream::DisplayFormat() const {
    return is_audio() ? fTarget->GetInputAudioFormat() : fTarget->GetInputVideoFormat();
}

const moMediaRecord& ShimStream::EncodedFormat() const {
    return is_audio() ? fTarget->GetEncodedAudioFormat() : fTarget->GetEncodedVideoFormat();
}

int ShimStream::GetInFlightWriteBufferCount(int* count, bool* keepsBuffers) {
    if (count) *count = 2;
    if (keepsBuffers) *keepsBuffers = false;
    return 0;
}

bool ShimStream::OutputDoesAutoReconnectOnError(int) const {
    return false;
}

bool ShimStream::LastSeekRendered() const {
    return true;
}

int ShimStream::WriteSample(void* data, unsigned size, long long time, unsigned sampleCount,
                            long long duration, zRecord&) {
    // A target that takes no audio still lets the consumer's writes succeed.
    if (!fTarget->OutputsAudio()) return 0;
    auto* buffer = new zBufferWrapper(DisplayFormat(), data, size);
    buffer->SetUInt64(OutputTarget::Buffer::kTime, static_cast<unsigned long long>(time));
    buffer->SetUInt64(OutputTarget::Buffer::kDuration, static_cast<unsigned long long>(duration));
    const int result = is_audio() ? fTarget->AudioBufferProduced(buffer, time, sampleCount)
                                  : fTarget->VideoBufferProduced(buffer);
    buffer->Release();
    return result;
}

int ShimStream::WriteSample(moStreamBuffer& streamBuffer, long long time, zRecord&, int) {
    // The wrapper takes over the writing reference the consumer handed us.
    auto* buffer = new StreamBufferWrapper(DisplayFormat(), streamBuffer);
    buffer->SetUInt64(OutputTarget::Buffer::kTime, static_cast<unsigned long long>(time));
    buffer->SetUInt64(OutputTarget::Buffer::kDuration,
                      static_cast<unsigned long long>(streamBuffer.GetDurationForData()));
    const int result = fTarget->VideoBufferProduced(buffer);
    buffer->Release();
    return result;
}
