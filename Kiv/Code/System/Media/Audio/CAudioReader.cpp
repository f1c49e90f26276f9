#include "Media/Audio/CAudioReader.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Audio/PcmLayout.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr float FloatScale = 1.0f / 2147483648.0f;

} // namespace

CAudioReader* CAudioReader::GetReader(unsigned format, int channels, CByteArray* buffer) {
    if (buffer == nullptr) return nullptr;
    return GetReader(format, channels, buffer, buffer->length);
}

CAudioReader* CAudioReader::GetReader(unsigned format, int channels, CByteArray* buffer, int length) {
    if (buffer == nullptr || channels < 1 || length < 0 || length > buffer->length) return nullptr;
    switch (PcmLayoutOf(format)) {
    case PcmLayout::Int16Little:
        return new CAudioReaderInt16Little(channels, buffer, length);
    case PcmLayout::Int16Big:
        return new CAudioReaderInt16Big(channels, buffer, length);
    case PcmLayout::Int24Little:
        return new CAudioReaderInt24Little(channels, buffer, length);
    case PcmLayout::Int24Big:
        return new CAudioReaderInt24Big(channels, buffer, length);
    case PcmLayout::Int32Little:
        return new CAudioReaderInt32Little(channels, buffer, length);
    case PcmLayout::Int32Big:
        return new CAudioReaderInt32Big(channels, buffer, length);
    case PcmLayout::Smpte331M:
        return new CAudioReader331M(channels, buffer, length);
    case PcmLayout::None:
        break;
    }
    return nullptr;
}

CAudioReader::CAudioReader(uint32_t typeId, int channels, CByteArray* buffer, int length)
    : CObject(typeId), channels(channels), buffer(AddReference(buffer)), length(length) {
    CByteArray* window = nullptr;
    // The factory keeps length within the buffer, so the window always exists.
    buffer->GetData(0, length, &window);
    stream = new CMemoryStream(window);
    ReleaseReference(window);
}

CAudioReader::~CAudioReader() {
    stream->Release();
    ReleaseReference(buffer);
}

CByteArray* CAudioReader::GetBuffer() const {
    return AddReference(buffer);
}

int CAudioReader::GetPosition() const {
    return static_cast<int>(stream->GetPosition());
}

int CAudioReader::GetSamples() const {
    return length / (channels * GetSampleSize());
}

int CAudioReader::GetChannels() const {
    return channels;
}

int CAudioReader::SeekBytes(int64_t offset) {
    if (offset < 0 || offset > INT32_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return stream->Seek(offset, CStream::Begin);
}

int CAudioReader::Seek(int n) {
    return SeekBytes(static_cast<int64_t>(n) * GetSampleSize());
}

int CAudioReader::Skip(int n) {
    return SeekBytes(stream->GetPosition() + static_cast<int64_t>(n) * GetSampleSize());
}

int CAudioReader::Take(unsigned char* bytes, int count) {
    if (stream->GetPosition() + count > length) return RESULT_END_OF_STREAM;
    const int got = stream->Read(bytes, count);
    if (got < 0) return got;
    return got == count ? got : RESULT_END_OF_STREAM;
}

int CAudioReader::ReadFloat(float& out) {
    int value = 0;
    const int result = ReadInt32(value);
    if (result < 0) return result;
    out = static_cast<float>(value) * FloatScale;
    return result;
}

template <int Size, bool BigEndian> int CAudioReader::ReadSample(int& out) {
    unsigned char bytes[Size];
    const int result = Take(bytes, Size);
    if (result < 0) return result;
    uint32_t value = 0;
    for (int i = 0; i < Size; ++i)
        value = (value << 8) | bytes[BigEndian ? i : Size - 1 - i];
    out = static_cast<int>(value << (32 - 8 * Size));
    return result;
}

CAudioReaderInt16Little::CAudioReaderInt16Little(int channels, CByteArray* buffer, int length)
    : CAudioReader(FourCharCode("sowt"), channels, buffer, length) {}

int CAudioReaderInt16Little::ReadInt32(int& out) {
    return ReadSample<2, false>(out);
}

CAudioReaderInt16Big::CAudioReaderInt16Big(int channels, CByteArray* buffer, int length)
    : CAudioReader(FourCharCode("twos"), channels, buffer, length) {}

int CAudioReaderInt16Big::ReadInt32(int& out) {
    return ReadSample<2, true>(out);
}

CAudioReaderInt24Little::CAudioReaderInt24Little(int channels, CByteArray* buffer, int length)
    : CAudioReader(FourCharCode("42ni"), channels, buffer, length) {}

int CAudioReaderInt24Little::ReadInt32(int& out) {
    return ReadSample<3, false>(out);
}

CAudioReaderInt24Big::CAudioReaderInt24Big(int channels, CByteArray* buffer, int length)
    : CAudioReader(FourCharCode("in24"), channels, buffer, length) {}

int CAudioReaderInt24Big::ReadInt32(int& out) {
    return ReadSample<3, true>(out);
}

CAudioReaderInt32Little::CAudioReaderInt32Little(int channels, CByteArray* buffer, int length)
    : CAudioReader(FourCharCode("23ni"), channels, buffer, length) {}

int CAudioReaderInt32Little::ReadInt32(int& out) {
    return ReadSample<4, false>(out);
}

CAudioReaderInt32Big::CAudioReaderInt32Big(int channels, CByteArray* buffer, int length)
    : CAudioReader(FourCharCode("in32"), channels, buffer, length) {}

int CAudioReaderInt32Big::ReadInt32(int& out) {
    return ReadSample<4, true>(out);
}

CAudioReader331M::CAudioReader331M(int channels, CByteArray* buffer, int length)
    : CAudioReader(FourCharCode("331m"), channels, buffer, length) {}

int CAudioReader331M::GetSamples() const {
    return GetLength() < HeaderSize ? 0 : (GetLength() - HeaderSize) / (Channels * 4);
}

int CAudioReader331M::SkipHeader() {
    if (GetPosition() != 0) return RESULT_OK;
    if (GetLength() < HeaderSize) return RESULT_END_OF_STREAM;
    return SeekBytes(HeaderSize);
}

int CAudioReader331M::Seek(int n) {
    if (n < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return SeekBytes(HeaderSize + static_cast<int64_t>(n) * 4);
}

int CAudioReader331M::Skip(int n) {
    const int result = SkipHeader();
    if (result < 0) return result;
    return CAudioReader::Skip(n);
}

int CAudioReader331M::ReadInt32(int& out) {
    int result = SkipHeader();
    if (result < 0) return result;
    unsigned char bytes[4];
    if ((result = Take(bytes, 4)) < 0) return result;
    const uint32_t word =
        bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    // Bits 4-27 carry the sample; the channel number and the top four bits drop out.
    out = static_cast<int>((word & 0xFFFFFFF0u) << 4);
    return result;
}

} // namespace Orvelle::Kiv
