#include "Media/Audio/CAudioWriter.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Audio/PcmLayout.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <climits>

namespace Orvelle::Kiv {

namespace {

// Four bytes for layouts without a plain sample size.
int SampleSizeOf(PcmLayout layout) {
    const int size = PcmSampleSizeOf(layout);
    return size != 0 ? size : 4;
}

// Whether an element of that length can carry its frame count in the header.
bool FitsSmpte331M(int length) {
    return (length - CAudioWriter331M::HeaderSize) / (CAudioWriter331M::Channels * 4) <=
           CAudioWriter331M::MaxFrames;
}

} // namespace

CAudioWriter* CAudioWriter::GetWriter(unsigned format, int channels, int frames) {
    const PcmLayout layout = PcmLayoutOf(format);
    if (layout == PcmLayout::None || channels < 1 || frames < 0) return nullptr;
    int64_t size;
    if (layout == PcmLayout::Smpte331M) {
        if (frames > CAudioWriter331M::MaxFrames) return nullptr;
        size = static_cast<int64_t>(frames) * CAudioWriter331M::Channels * 4 + CAudioWriter331M::HeaderSize;
    } else {
        size = static_cast<int64_t>(frames) * channels * SampleSizeOf(layout);
    }
    if (size > INT_MAX) return nullptr;
    RObject<CByteArray> buffer = new CByteArray(static_cast<int>(size));
    buffer->Clear();
    return GetWriter(format, channels, buffer.ObjectPointer());
}

CAudioWriter* CAudioWriter::GetWriter(unsigned format, int channels, CByteArray* buffer) {
    if (buffer == nullptr) return nullptr;
    return GetWriter(format, channels, buffer, buffer->length);
}

CAudioWriter* CAudioWriter::GetWriter(unsigned format, int channels, CByteArray* buffer, int length) {
    if (buffer == nullptr || channels < 1 || length < 0 || length > buffer->length) return nullptr;
    switch (PcmLayoutOf(format)) {
    case PcmLayout::Int16Little:
        return new CAudioWriterInt16Little(channels, buffer, length);
    case PcmLayout::Int16Big:
        return new CAudioWriterInt16Big(channels, buffer, length);
    case PcmLayout::Int24Little:
        return new CAudioWriterInt24Little(channels, buffer, length);
    case PcmLayout::Int24Big:
        return new CAudioWriterInt24Big(channels, buffer, length);
    case PcmLayout::Int32Little:
        return new CAudioWriterInt32Little(channels, buffer, length);
    case PcmLayout::Int32Big:
        return new CAudioWriterInt32Big(channels, buffer, length);
    case PcmLayout::Smpte331M:
        // The header's flags hold eight channels and its count 16 bits of frames.
        if (channels > CAudioWriter331M::Channels || !FitsSmpte331M(length)) return nullptr;
        return new CAudioWriter331M(channels, buffer, length);
    case PcmLayout::None:
        break;
    }
    return nullptr;
}

CAudioWriter::CAudioWriter(uint32_t typeId, int channels, CByteArray* buffer, int length)
    : CObject(typeId), channels(channels), buffer(AddReference(buffer)), length(length) {
    CByteArray* window = nullptr;
    // The factory keeps length within the buffer, so the window always exists.
    buffer->GetData(0, length, &window);
    stream = new CMemoryStream(window);
    ReleaseReference(window);
}

CAudioWriter::~CAudioWriter() {
    stream->Release();
    ReleaseReference(buffer);
}

CByteArray* CAudioWriter::GetBuffer() const {
    return AddReference(buffer);
}

int CAudioWriter::GetPosition() const {
    return static_cast<int>(stream->GetPosition());
}

int CAudioWriter::GetSamples() const {
    return length / (channels * GetSampleSize());
}

int CAudioWriter::GetChannels() const {
    return channels;
}

int CAudioWriter::SeekBytes(int64_t offset) {
    if (offset < 0 || offset > INT32_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return stream->Seek(offset, CStream::Begin);
}

int CAudioWriter::Seek(int n) {
    return SeekBytes(static_cast<int64_t>(n) * GetSampleSize());
}

int CAudioWriter::Skip(int n) {
    return SeekBytes(stream->GetPosition() + static_cast<int64_t>(n) * GetSampleSize());
}

int CAudioWriter::Put(const unsigned char* bytes, int count) {
    if (stream->GetPosition() + count > length) return RESULT_END_OF_STREAM;
    const int written = stream->Write(bytes, count);
    if (written < 0) return written;
    return written == count ? written : RESULT_END_OF_STREAM;
}

int CAudioWriter::WriteFloat(float x) {
    const float v = x * 2147483648.0f;
    int sample;
    if (v >= 2147483648.0f)
        sample = INT_MAX;
    else if (!(v >= -2147483648.0f)) // below the range, or NaN
        sample = INT_MIN;
    else
        sample = static_cast<int>(v);
    return WriteInt32(sample);
}

template <int Size, bool BigEndian> int CAudioWriter::WriteSample(int sample) {
    const uint32_t value = static_cast<uint32_t>(sample) >> (32 - 8 * Size);
    unsigned char bytes[Size];
    for (int i = 0; i < Size; ++i)
        bytes[BigEndian ? Size - 1 - i : i] = static_cast<unsigned char>(value >> (8 * i));
    return Put(bytes, Size);
}

CAudioWriterInt16Little::CAudioWriterInt16Little(int channels, CByteArray* buffer, int length)
    : CAudioWriter(FourCharCode("sowt"), channels, buffer, length) {}

int CAudioWriterInt16Little::WriteInt32(int sample) {
    return WriteSample<2, false>(sample);
}

CAudioWriterInt16Big::CAudioWriterInt16Big(int channels, CByteArray* buffer, int length)
    : CAudioWriter(FourCharCode("twos"), channels, buffer, length) {}

int CAudioWriterInt16Big::WriteInt32(int sample) {
    return WriteSample<2, true>(sample);
}

CAudioWriterInt24Little::CAudioWriterInt24Little(int channels, CByteArray* buffer, int length)
    : CAudioWriter(FourCharCode("42ni"), channels, buffer, length) {}

int CAudioWriterInt24Little::WriteInt32(int sample) {
    return WriteSample<3, false>(sample);
}

CAudioWriterInt24Big::CAudioWriterInt24Big(int channels, CByteArray* buffer, int length)
    : CAudioWriter(FourCharCode("in24"), channels, buffer, length) {}

int CAudioWriterInt24Big::WriteInt32(int sample) {
    return WriteSample<3, true>(sample);
}

CAudioWriterInt32Little::CAudioWriterInt32Little(int channels, CByteArray* buffer, int length)
    : CAudioWriter(FourCharCode("23ni"), channels, buffer, length) {}

int CAudioWriterInt32Little::WriteInt32(int sample) {
    return WriteSample<4, false>(sample);
}

CAudioWriterInt32Big::CAudioWriterInt32Big(int channels, CByteArray* buffer, int length)
    : CAudioWriter(FourCharCode("in32"), channels, buffer, length) {}

int CAudioWriterInt32Big::WriteInt32(int sample) {
    return WriteSample<4, true>(sample);
}

CAudioWriter331M::CAudioWriter331M(int channels, CByteArray* buffer, int length)
    : CAudioWriter(FourCharCode("331m"), channels, buffer, length), validChannels(channels) {}

int CAudioWriter331M::GetSamples() const {
    return GetLength() < HeaderSize ? 0 : (GetLength() - HeaderSize) / (Channels * 4);
}

int CAudioWriter331M::WriteHeader() {
    const int frames = GetSamples();
    const unsigned char header[HeaderSize] = {0, static_cast<unsigned char>(frames & 0xFF),
                                              static_cast<unsigned char>(frames >> 8),
                                              static_cast<unsigned char>((1u << validChannels) - 1)};
    const int64_t position = GetPosition();
    int result = SeekBytes(0);
    if (result >= 0) result = Put(header, HeaderSize);
    if (result < 0) {
        SeekBytes(position);
        return result;
    }
    return RESULT_OK;
}

int CAudioWriter331M::Seek(int n) {
    if (n < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    // A writer that seeks before it writes still leaves a whole element behind.
    const int result = WriteHeader();
    if (result < 0) return result;
    return SeekBytes(HeaderSize + static_cast<int64_t>(n) * 4);
}

int CAudioWriter331M::Skip(int n) {
    if (GetPosition() == 0) {
        const int result = WriteHeader();
        if (result < 0) return result;
    }
    return CAudioWriter::Skip(n);
}

int CAudioWriter331M::WriteInt32(int sample) {
    int result;
    if (GetPosition() == 0 && (result = WriteHeader()) < 0) return result;
    const int channel = ((GetPosition() - HeaderSize) / 4) % Channels;
    const uint32_t word =
        ((static_cast<uint32_t>(sample) >> 4) & 0x0FFFFFF0u) | static_cast<uint32_t>(channel);
    const unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                    static_cast<unsigned char>(word >> 16),
                                    static_cast<unsigned char>(word >> 24)};
    return Put(bytes, 4);
}

} // namespace Orvelle::Kiv
