#include "moStream.h"

#include "moStreamBuffer.h"

moStream::~moStream() = default;

long long moStream::Timescale() const {
    return 0;
}

long long moStream::Duration() const {
    return 0;
}

long long moStream::CurrentTime() const {
    return 0;
}

long long moStream::CurrentSample() const {
    return 0;
}

long long moStream::SampleForTime(long long) const {
    return 0;
}

int moStream::ID() const {
    return 0;
}

int moStream::SetFormat(const moMediaRecord&) {
    return -28;
}

int moStream::SeekToTime(long long, unsigned) {
    return -28;
}

void moStream::Sleep() {}

void moStream::Wake() {}

int moStream::GetNextSampleTime(long long, long long*) {
    return -28;
}

int moStream::ReadSample(void*, unsigned, unsigned*, int) {
    return -28;
}

int moStream::InitalizeWritingWithGroup(moStreamBufferGroup&) {
    return 0;
}

int moStream::WriteSample(void*, unsigned, long long, unsigned, long long, zRecord&) {
    return -28;
}

int moStream::WriteSample(moStreamBuffer& buffer, long long time, zRecord& metadata, int) {
    int result = WriteSample(buffer.GetPointer(), buffer.GetDataSize(), time, buffer.GetNumberOfSamples(),
                             buffer.GetDurationForData(), metadata);
    // The caller handed us one writing reference; it goes back whatever happened.
    buffer.ReleaseWriting();
    return result;
}

int moStream::GetInFlightWriteBufferCount(int* count, bool* keepsBuffers) {
    if (count) *count = 1;
    if (keepsBuffers) *keepsBuffers = true;
    return 0;
}

int moStream::InsertMetaData(const zRecord&) {
    return -28;
}

int moStream::SetRawSamples(bool) {
    return -28;
}

int moStream::CanOutputFormat(moMediaRecord&, bool) const {
    return -28;
}

int moStream::GetLastStatistics(mo_perf_stats&) const {
    return -28;
}

int moStream::GetOutputStatistics(mo_output_statistics&) {
    return -28;
}

bool moStream::OutputDoesAutoReconnectOnError(int) const {
    return false;
}

int moStream::QueryInterface(const char* name, void** out) {
    return Concrete_QueryInterface(name, out);
}

int moStream::AddRef() {
    return Concrete_AddRef();
}

int moStream::Release() {
    return Concrete_Release();
}

bool moStream::LastSeekRendered() const {
    return true;
}

int moStream::GetOutputUniqueID(mo_output type) const {
    if (type == 1) return fRecordUniqueID;
    if (type == 2) return fStreamUniqueID;
    return 0;
}

void moStream::SetOutputUniqueID(mo_output type, int id) {
    if (type == 1)
        fRecordUniqueID = id;
    else if (type == 2)
        fStreamUniqueID = id;
}
