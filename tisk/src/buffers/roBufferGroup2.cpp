#include "roBufferGroup2.h"

#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roUtils.h"

roBufferGroup2::roBufferGroup2() = default;

roBufferGroup2::~roBufferGroup2() = default;

int roBufferGroup2::CreateBuffer(const moMediaRecord& format, int sampleCount, int unused, roBuffer2** out) {
    return allocate_buffer(format, sampleCount, unused, out);
}

int roBufferGroup2::QueryInterface(const char* name, void** out) {
    return Concrete_QueryInterface(name, out);
}

int roBufferGroup2::AddRef() {
    return Concrete_AddRef();
}

int roBufferGroup2::Release() {
    return Concrete_Release();
}

int roBufferGroup2::allocate_buffer(const moMediaRecord& format, int sampleCount, int, roBuffer2** out) {
    if (!out) return -22;
    const int size = calculate_buffer_size(format, sampleCount);
    if (size == 0) return -1;
    roBuffer2* buffer = new roBuffer2;
    const int result = buffer->AllocateStorage(size);
    if (result != 0) {
        buffer->Release();
        return result;
    }
    buffer->Copy(format, false, false);
    if (static_cast<unsigned>(format.MediaType()) == kMoVideo && format.BytesPerRow() == 0)
        buffer->SetInt32(kMoBytesPerRow,
                         moColourSpace::BytesPerRow(format.Width(), format.ColourSpace(), false), 2);
    *out = buffer;
    return 0;
}

int roBufferGroup2::calculate_buffer_size(const moMediaRecord& format, int sampleCount) {
    return roUtils::CalculateBufferSize(format, sampleCount);
}
