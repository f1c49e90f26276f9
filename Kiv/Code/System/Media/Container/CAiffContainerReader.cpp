#include "Media/Container/CAiffContainerReader.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CStream.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/Container/CContainerInventories.h"
#include "RObject.h"
#include "Result.h"

#include <climits>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool aiffReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CAiffContainerReader>(ComponentKind::ContainerReader);

constexpr uint32_t kAiffForm = FourCharCode("FORM");
constexpr uint32_t kAiffType = FourCharCode("AIFF");
constexpr uint32_t kAiffCommon = FourCharCode("COMM");
constexpr uint32_t kAiffSound = FourCharCode("SSND");
// channels (2), frames (4), sample size (2), sample rate (10)
constexpr uint32_t kAiffCommonSize = 18;

constexpr uint32_t kAiffFormats[] = {FourCharCode("raw "), FourCharCode("twos"), FourCharCode("in24"),
                                     FourCharCode("in32")};

// Channel labels by channel count (1 L, 2 R, 3 C, 4 LFE, 5 Ls, 6 Rs, 7 Lc, 8 Rc).
constexpr int kAiffLabels1[] = {3};
constexpr int kAiffLabels2[] = {1, 2};
constexpr int kAiffLabels3[] = {1, 2, 3};
constexpr int kAiffLabels4[] = {1, 2, 5, 6};
constexpr int kAiffLabels6[] = {1, 7, 3, 2, 8, 4};

struct AiffCode {
    char text[5];
    explicit AiffCode(uint32_t code)
        : text{static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
               static_cast<char>(code), 0} {}
};

// A chunk's data and its pad byte.
int64_t AiffPadded(uint32_t size) {
    return static_cast<int64_t>(size) + (size & 1);
}

// The format of a sample size; 0 for none that is read.
uint32_t AiffFormatFor(uint16_t sampleSize) {
    switch (sampleSize) {
    case 8:
        return FourCharCode("raw ");
    case 16:
        return FourCharCode("twos");
    case 24:
        return FourCharCode("in24");
    case 32:
        return FourCharCode("in32");
    default:
        return 0;
    }
}

// Skips chunks until one of the id; size is that chunk's size.
int AiffFindChunk(CBinaryReader* reader, uint32_t wanted, uint32_t& size) {
    for (;;) {
        uint32_t id = 0;
        int result = reader->ReadFour(&id);
        if (result < 0) return result;
        if ((result = reader->ReadInt32(&size)) < 0) return result;
        if (id == wanted) return 0;
        if ((result = reader->Skip(AiffPadded(size))) < 0) return result;
    }
}

} // namespace

CAiffContainerReader::CAiffContainerReader() : CContainerReader(ComponentID) {}

CAiffContainerReader::~CAiffContainerReader() {
    ReleaseReference(properties);
    ReleaseReference(stream);
}

int CAiffContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CAiffContainerReader>(name);
}

int CAiffContainerReader::Validate(CStream* probed) {
    RObject<CBinaryReader> reader(new CBinaryReader(probed, CBinary::BigEndian));
    uint32_t form = 0;
    uint32_t type = 0;
    int result = reader->ReadFour(&form);
    if (result >= 0) result = reader->Skip(4);
    if (result >= 0) result = reader->ReadFour(&type);
    if (result < 0) return result;
    return form == kAiffForm && type == kAiffType ? 128 : 0;
}

CValueList<uint32_t>* CAiffContainerReader::GetAudioFormats() {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t format : kAiffFormats)
        list->AddValue(format);
    return list;
}

int CAiffContainerReader::GetAudioMediaCount() {
    return 1;
}

CAudioProperties* CAiffContainerReader::GetAudioProperties(int index) {
    return index == 0 ? AddReference(properties) : nullptr;
}

bool CAiffContainerReader::IsAudioReady(int index) {
    return index == 0;
}

bool CAiffContainerReader::WaitForMedia(int) {
    return true;
}

uint32_t CAiffContainerReader::SampleRateFromExtended(uint16_t exponent, uint32_t mantissa) {
    const uint8_t low = static_cast<uint8_t>(exponent);
    if (low == 30) return mantissa;
    // The count wraps like the byte it is kept in: exponents above 30 shift everything out.
    const uint8_t shifts = static_cast<uint8_t>(30 - low);
    uint32_t last = 0;
    for (int i = 0; i < shifts; i++) {
        last = mantissa & 1;
        mantissa >>= 1;
    }
    return mantissa + last;
}

int CAiffContainerReader::BeginIndex() {
    ReleaseReference(stream);
    stream = nullptr;
    int result = OpenStream(stream);
    if (result < 0) return result;
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));

    uint32_t id = 0;
    uint32_t size = 0;
    if ((result = reader->ReadFour(&id)) < 0) return result;
    if (id != kAiffForm) {
        Console::SystemLog(1, "CAiffContainerReader::BeginIndex: incorrect chunk ID '%s' (expected 'FORM')\n",
                           AiffCode(id).text);
        return RESULT_ERROR;
    }
    if ((result = reader->ReadInt32(&size)) < 0) return result;
    if ((result = reader->ReadFour(&id)) < 0) return result;
    if (id != kAiffType) {
        Console::SystemLog(1,
                           "CAiffContainerReader::BeginIndex: incorrect form type '%s' (expected 'AIFF')\n",
                           AiffCode(id).text);
        return RESULT_ERROR;
    }

    if ((result = AiffFindChunk(reader, kAiffCommon, size)) < 0) return result;
    if ((result = ReadCommon(reader, size)) < 0) return result;

    if ((result = AiffFindChunk(reader, kAiffSound, size)) < 0) return result;
    uint32_t offset = 0;
    uint32_t blockSize = 0;
    if ((result = reader->ReadInt32(&offset)) < 0) return result;
    if ((result = reader->ReadInt32(&blockSize)) < 0) return result;
    if ((result = reader->Skip(offset)) < 0) return result;
    const int64_t position = reader->GetPosition();
    if (position < 0) return static_cast<int>(position);
    dataPosition = position;
    cursor = 0;
    return 0;
}

int CAiffContainerReader::ReadCommon(CBinaryReader* reader, uint32_t size) {
    // A shorter chunk would be filled from the next one's header.
    if (size < kAiffCommonSize) {
        Console::SystemLog(1, "CAiffContainerReader::BeginIndex: COMM chunk of %u bytes (expected 18)\n",
                           size);
        return RESULT_FORMAT_ERROR;
    }
    uint16_t channels = 0;
    uint32_t frames = 0;
    uint16_t sampleSize = 0;
    uint16_t exponent = 0;
    uint32_t mantissa = 0;
    int result = reader->ReadInt16(&channels);
    if (result >= 0) result = reader->ReadInt32(&frames);
    if (result >= 0) result = reader->ReadInt16(&sampleSize);
    if (result >= 0) result = reader->ReadInt16(&exponent);
    if (result >= 0) result = reader->ReadInt32(&mantissa);
    // The low half of the mantissa holds no whole hertz.
    if (result >= 0) result = reader->Skip(4);
    if (result < 0) return result;
    result = SetProperties(channels, frames, sampleSize, SampleRateFromExtended(exponent, mantissa));
    if (result < 0) return result;
    // A longer chunk carries more than the fields read; the next chunk starts behind all of it.
    if (size > kAiffCommonSize) result = reader->Skip(AiffPadded(size) - kAiffCommonSize);
    return result < 0 ? result : 0;
}

int CAiffContainerReader::SetProperties(uint16_t channels, uint32_t frames, uint16_t sampleSize,
                                        uint32_t rate) {
    const uint32_t format = AiffFormatFor(sampleSize);
    if (format == 0) {
        Console::SystemLog(1, "CAiffContainerReader::BeginIndex: unsupported sample_size %d\n", sampleSize);
        return RESULT_ERROR;
    }
    // Sample rates are kept as int: a larger one would turn negative.
    if (rate > static_cast<uint32_t>(INT_MAX)) {
        Console::SystemLog(1, "CAiffContainerReader::BeginIndex: unsupported sample rate %u\n", rate);
        return RESULT_FORMAT_ERROR;
    }
    ReleaseReference(properties);
    properties = new CAudioProperties();
    totalFrames = frames;
    const int bytesPerFrame = channels * sampleSize / 8;
    int result = 0;
    if ((result = properties->SetDuration(frames)) < 0) return result;
    if ((result = properties->SetBitRate(static_cast<int64_t>(rate) * channels * sampleSize)) < 0)
        return result;
    if ((result = properties->SetFormat(format)) < 0) return result;
    if ((result = properties->SetSampleRate(static_cast<int>(rate))) < 0) return result;
    if ((result = properties->SetChannels(channels)) < 0) return result;
    if ((result = properties->SetBitsPerSample(sampleSize)) < 0) return result;
    if ((result = properties->SetBytesPerFrame(bytesPerFrame)) < 0) return result;
    if ((result = properties->SetFramesPerPacket(1)) < 0) return result;
    if ((result = properties->SetBytesPerPacket(bytesPerFrame)) < 0) return result;

    const int* labels = nullptr;
    switch (channels) {
    case 1:
        labels = kAiffLabels1;
        break;
    case 2:
        labels = kAiffLabels2;
        break;
    case 3:
        labels = kAiffLabels3;
        break;
    case 4:
        labels = kAiffLabels4;
        break;
    case 6:
        labels = kAiffLabels6;
        break;
    default:
        return 0;
    }
    for (int i = 0; i < channels; i++) {
        if ((result = properties->SetChannelLabel(i, labels[i])) < 0) return result;
    }
    return 0;
}

int CAiffContainerReader::EndIndex() {
    ReleaseReference(stream);
    stream = nullptr;
    return 0;
}

int CAiffContainerReader::ReadAudioSample(int media, CAudioSample*& sample) {
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    sample = nullptr;
    if (properties == nullptr) return RESULT_BAD_ORDER_ERROR;
    int64_t frames = properties->GetTimeScale();
    if (frames > totalFrames - cursor) frames = totalFrames - cursor;
    const int64_t frameBytes = properties->GetBytesPerPacket();
    // Frames without channels hold no sound.
    if (frames <= 0 || frameBytes <= 0) return 0;
    // A reference holds an int length: a second at a rate no file plays is cut shorter.
    if (frames * frameBytes > INT_MAX) frames = INT_MAX / frameBytes;
    const int64_t position = dataPosition + cursor * frameBytes;
    if (stream != nullptr) {
        // A header may count far more frames than the file holds: samples
        // take only whole frames that are in it.
        CAutoLock lock(stream);
        const int64_t fileLength = stream->GetLength();
        if (fileLength >= 0) {
            const int64_t held = fileLength > position ? (fileLength - position) / frameBytes : 0;
            if (held <= 0) return 0;
            if (frames > held) frames = held;
        }
    }
    const int length = static_cast<int>(frames * frameBytes);
    cursor += frames;
    RObject<CAudioSample> made(new CAudioSample(static_cast<int>(frames), 1));
    RObject<CContainerDataReference> reference(new CContainerDataReference(position, length));
    const int result = made->SetDataReference(reference);
    if (result < 0) return result;
    sample = made.SafeAcquire();
    return 0;
}

int CAiffContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                        CMemoryDataReference*& out) {
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    out = nullptr;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t position = reference->GetPosition();
    const int length = reference->GetLength();
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    // Bytes the file no longer holds (it was cut after the samples were made)
    // read as silence; the rest is read as it stands.
    CByteArray* bytes = new CByteArray(length);
    const int result = ReadDataPadded(stream, position, bytes);
    if (result >= 0) out = new CBufferDataReference(bytes);
    ReleaseReference(bytes);
    return result < 0 ? result : 0;
}

} // namespace Orvelle::Kiv
