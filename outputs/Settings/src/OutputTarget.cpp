#include "OutputTarget.h"

#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moOutputAccessor.h"
#include "moStreamBuffer.h"
#include "zBuffer.h"
#include "zCriticalRW.h"
#include "zTrace.h"
#include "zXML.h"

#include <cstring>

namespace {

void trace_record(const char* what, const zRecord& record) {
    zBuffer text;
    if (zXML::RecordToBuffer(text, record, zXML::kAttributes, true) == 0 && text.GetData())
        zTrace::Default()->TraceNote("OutputTarget::%s %s\n", what,
                                     reinterpret_cast<const char*>(text.GetData()));
    else
        zTrace::Default()->TraceNote("OutputTarget::%s\n", what);
}

} // namespace

int OutputTarget::Buffer::Retain() {
    return fCount.fetch_add(1) + 1;
}

int OutputTarget::Buffer::Release() {
    const int left = fCount.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

OutputTarget::OutputTarget(OutputTargetFactory* factory)
    : fEncodedVideo(static_cast<int>(kMoVideo)), fEncodedAudio(static_cast<int>(kMoAudio)),
      fLock(new zCriticalRW), fFactory(factory) {
    fEncodedVideo.SetInt64(kMoTimescale, 3000);
    fEncodedVideo.SetInt32(kMoWidth, 1920);
    fEncodedVideo.SetInt32(kMoHeight, 1080);
    fEncodedVideo.SetFloat(kMoFPS, 30.0f);
    fEncodedVideo.SetInt32(kMoColourSpace, static_cast<int>(z4CC("2vuy")));
    fEncodedVideo.SetBytesPerRowBasedOnFormat();
    fEncodedAudio.SetInt32(kMoSampleRate, 44100);
    fEncodedAudio.SetInt32(kMoChannels, 2);
    fEncodedAudio.SetInt32(kMoBitsPerSample, 16);
}

OutputTarget::~OutputTarget() {
    if (fFactory) fFactory->remove_output_target(this);
    if (fSink) fSink->Release();
    delete fLock;
}

int OutputTarget::CanOutputFormat(moMediaRecord& format, bool) {
    trace_record("CanOutputFormat", format);
    return 0;
}

int OutputTarget::SetFormat(const moMediaRecord& format) {
    trace_record("SetFormat", format);
    return 0;
}

bool OutputTarget::SupportsOutputSystem(const char* name) const {
    return name && std::strcmp(name, "newgen") == 0;
}

int OutputTarget::Create(const std::vector<const create_record*>& records, zRecord&) {
    for (const create_record* record : records)
        if (record) trace_record("Create", record->media);
    WriteLock();
    WriteUnlock();
    return 0;
}

int OutputTarget::Destroy(const char*) {
    WriteLock();
    WriteUnlock();
    return 0;
}

int OutputTarget::Connect(const char*, const zRecord& destination, zRecord&) {
    // The destination's credentials stay out of the log.
    zRecord shown(destination);
    shown.RemoveID(moOutputAccessor::kPassword);
    shown.RemoveID(moOutputAccessor::kUsername);
    trace_record("Connect", shown);
    WriteLock();
    WriteUnlock();
    return 0;
}

int OutputTarget::Disconnect(const char*, zRecord&) {
    WriteLock();
    WriteUnlock();
    return 0;
}

void OutputTarget::BeginOutputWrite() {
    fLock->LockRead(false);
}
void OutputTarget::EndOutputWrite() {
    fLock->UnlockRead();
}
void OutputTarget::WriteLock() {
    fLock->LockWrite(false);
}
void OutputTarget::WriteUnlock() {
    fLock->UnlockWrite();
}

int OutputTarget::VideoBufferProduced(Buffer* buffer) {
    if (buffer) trace_record("VideoBufferProduced", *buffer);
    return 0;
}

int OutputTarget::AudioBufferProduced(Buffer* buffer, long long, unsigned) {
    if (buffer) trace_record("AudioBufferProduced", *buffer);
    return 0;
}

void OutputTarget::SetNotificationSink(OutputTargetNotificationSink* sink) {
    if (sink) sink->AddRef();
    if (fSink) fSink->Release();
    fSink = sink;
}

zBufferWrapper::zBufferWrapper(const moMediaRecord& format, const void* data, unsigned size)
    : Buffer(format) {
    if (data && size) fBytes.SetAndCopyData(data, size, 0);
}

StreamBufferWrapper::StreamBufferWrapper(const moMediaRecord& format, moStreamBuffer& buffer)
    : Buffer(format), fBuffer(buffer) {}

StreamBufferWrapper::~StreamBufferWrapper() {
    fBuffer.ReleaseWriting();
}

void* StreamBufferWrapper::Data() {
    return fBuffer.GetPointer();
}

// The consumer's buffers are rounded up to whole pages: the frame is what the
// format says, never more than the buffer holds.
unsigned StreamBufferWrapper::Size() {
    const unsigned held = fBuffer.GetDataSize();
    const long long frame = static_cast<long long>(BytesPerRow()) * Height();
    return frame > 0 && frame < held ? static_cast<unsigned>(frame) : held;
}
