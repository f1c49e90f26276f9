#include "Media/Container/CDvContainerReader.h"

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
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>
#include <numeric>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool dvReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CDvContainerReader>(ComponentKind::ContainerReader);

// Offsets into the first DIF sequence.
constexpr int kSystemByte = 3;
constexpr unsigned char kSystem625 = 0xBF;
constexpr int kAudioFlagsByte = 5;
constexpr int kVideoTypeByte = 451;
constexpr int kDisplayByte = 455;
constexpr int kAudioTypeByte = 4326;
// In every frame: the AAUX source pack's first byte, which tells the frame's sample count.
// Its top bit only says whether the audio is locked to the video.
constexpr int kAudioCountByte = 4324;
constexpr unsigned char kFirstCount = 0x54;
constexpr unsigned char kLockFlag = 0x80;

// Where a channel's first audio byte lies in a frame, and the step between sequences and blocks.
constexpr int kAudioStart = 488;
constexpr int kBlockStep = 1280;

// Audio staging room for a channel: a second of 16-bit samples.
constexpr int kStagingPerChannel = 96000;
constexpr int kAudioRate = 48000;

struct DvFormat {
    uint32_t code;
    int64_t timeScale;
    int64_t frameDuration;
    int width;
    int height;
    int64_t bitRate;
    const int* sequence;
};

} // namespace

const int CDvContainerReader::ntscAudioSequence[5] = {1600, 1602, 1602, 1602, 1602};
const int CDvContainerReader::palAudioSequence[5] = {1920, 1920, 1920, 1920, 1920};
const int CDvContainerReader::sixtyHzAudioSequence[5] = {800, 801, 801, 801, 801};
const int CDvContainerReader::fiftyHzAudioSequence[5] = {960, 960, 960, 960, 960};

namespace {

// The 720-line formats are described at their frame rate (59.94 and 50 frames
// a second), the rate their frame sizes and audio counts are made for.
const DvFormat kDvFormats[] = {
    {FourCharCode("dvc "), 30000, 1001, 720, 480, 25000000, CDvContainerReader::ntscAudioSequence},
    {FourCharCode("dvpn"), 30000, 1001, 720, 480, 25000000, CDvContainerReader::ntscAudioSequence},
    {FourCharCode("dvcp"), 25, 1, 720, 576, 25000000, CDvContainerReader::palAudioSequence},
    {FourCharCode("dvpp"), 25, 1, 720, 576, 25000000, CDvContainerReader::palAudioSequence},
    {FourCharCode("dv5n"), 30000, 1001, 720, 480, 50000000, CDvContainerReader::ntscAudioSequence},
    {FourCharCode("dv5p"), 25, 1, 720, 576, 50000000, CDvContainerReader::palAudioSequence},
    {FourCharCode("dvh6"), 30000, 1001, 1920, 1080, 100000000, CDvContainerReader::ntscAudioSequence},
    {FourCharCode("dvh5"), 25, 1, 1920, 1080, 100000000, CDvContainerReader::palAudioSequence},
    {FourCharCode("dvhp"), 60000, 1001, 1280, 720, 100000000, CDvContainerReader::sixtyHzAudioSequence},
    {FourCharCode("dvhq"), 50, 1, 1280, 720, 100000000, CDvContainerReader::fiftyHzAudioSequence},
};

CValueList<uint32_t>* ListOf(std::initializer_list<uint32_t> codes) {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t code : codes)
        list->AddValue(code);
    return list;
}

} // namespace

CDvContainerReader::CDvContainerReader() : CContainerReader(ComponentID) {}

CDvContainerReader::~CDvContainerReader() {
    Release();
}

void CDvContainerReader::Release() {
    ReleaseReference(stream);
    stream = nullptr;
    ReleaseReference(videoProperties);
    videoProperties = nullptr;
    ReleaseReference(audioProperties);
    audioProperties = nullptr;
    ReleaseReference(staging);
    staging = nullptr;
}

int CDvContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CDvContainerReader>(name);
}

int CDvContainerReader::GetProperties(const unsigned char* bytes, int length, uint32_t& format, int& size,
                                      Rational<int>& aspect, int& channels) {
    if (bytes == nullptr || length < SequenceSize) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (bytes[0] != 0x1F || bytes[1] != 0x07 || bytes[2] != 0x00) return RESULT_ERROR;
    const bool is625 = bytes[kSystemByte] == kSystem625;
    format = 0;
    size = 0;
    switch (bytes[kVideoTypeByte] & 0x1F) {
    case 0:
        if (is625)
            format = (bytes[kAudioFlagsByte] & 0x0F) == 9 ? FourCharCode("dvpp") : FourCharCode("dvcp");
        else
            format = FourCharCode("dvpn");
        size = is625 ? 144000 : 120000;
        break;
    case 4:
        format = is625 ? FourCharCode("dv5p") : FourCharCode("dv5n");
        size = is625 ? 288000 : 240000;
        break;
    case 0x14:
        format = is625 ? FourCharCode("dvh5") : FourCharCode("dvh6");
        size = is625 ? 576000 : 480000;
        break;
    case 0x18:
        format = is625 ? FourCharCode("dvhq") : FourCharCode("dvhp");
        size = is625 ? 288000 : 240000;
        break;
    default:
        break;
    }
    aspect = (bytes[kDisplayByte] & 0x07) == 2 ? Rational<int>(16, 9) : Rational<int>(4, 3);
    channels = 0;
    if ((bytes[kAudioFlagsByte] & 0x80) == 0) {
        switch (bytes[kAudioTypeByte] & 0x1F) {
        case 0:
            channels = 2;
            break;
        case 2:
            channels = 4;
            break;
        default:
            break;
        }
    }
    return 0;
}

CValueList<uint32_t>* CDvContainerReader::GetVideoFormats() {
    return ListOf({FourCharCode("dv  "), FourCharCode("dvp "), FourCharCode("dv50"), FourCharCode("dvh1")});
}

int CDvContainerReader::GetVideoMediaCount() {
    return videoProperties != nullptr ? 1 : 0;
}

CVideoProperties* CDvContainerReader::GetVideoProperties(int index) {
    return index == 0 ? AddReference(videoProperties) : nullptr;
}

CValueList<uint32_t>* CDvContainerReader::GetAudioFormats() {
    return ListOf({FourCharCode("twos")});
}

int CDvContainerReader::GetAudioMediaCount() {
    return audioProperties != nullptr ? 1 : 0;
}

CAudioProperties* CDvContainerReader::GetAudioProperties(int index) {
    return index == 0 ? AddReference(audioProperties) : nullptr;
}

bool CDvContainerReader::IsVideoReady(int index) {
    return index == 0 && videoProperties != nullptr;
}

bool CDvContainerReader::IsAudioReady(int index) {
    return index == 0 && audioProperties != nullptr;
}

bool CDvContainerReader::WaitForMedia(int) {
    return true;
}

int CDvContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return 0;
    RObject<CByteArray> first(new CByteArray(SequenceSize));
    CAutoLock lock(probed);
    const int got = probed->Read(first->GetData(), SequenceSize);
    if (got < SequenceSize) return 0;
    uint32_t format = 0;
    int size = 0;
    Rational<int> aspect;
    int channels = 0;
    if (GetProperties(first->GetData(), got, format, size, aspect, channels) < 0) return 0;
    return format != 0 ? 128 : 0;
}

int CDvContainerReader::BeginIndex() {
    Release();
    carried = 0;
    nextVideoFrame = 0;
    nextAudioFrame = 0;
    int result = OpenStream(stream);
    if (result < 0) return result;
    RObject<CByteArray> first(new CByteArray(SequenceSize));
    first->Clear();
    if ((result = ReadDataPadded(stream, 0, first)) < 0) return result;
    const int64_t length = stream->GetLength();
    if (length < 0) return static_cast<int>(length);
    uint32_t format = 0;
    Rational<int> aspect;
    int channels = 0;
    // A file shorter than one sequence gives what the probe would refuse.
    result = GetProperties(first->GetData(), static_cast<int>(length < SequenceSize ? length : SequenceSize),
                           format, frameSize, aspect, channels);
    if (result < 0) return result;
    const DvFormat* kind = nullptr;
    for (const DvFormat& row : kDvFormats)
        if (row.code == format) kind = &row;
    // Without a frame size nothing can be cut.
    if (kind == nullptr || frameSize <= 0) {
        Console::SystemLog(1, "CDvContainerReader::BeginIndex: unsupported DIF stream type %d\n",
                           first->GetData()[kVideoTypeByte] & 0x1F);
        return RESULT_NOT_SUPPORTED;
    }
    system625 = first->GetData()[kSystemByte] == kSystem625;
    audioSequence = kind->sequence;

    RObject<CVideoProperties> video(new CVideoProperties());
    const int64_t duration = length / frameSize * kind->frameDuration;
    const int numerator = aspect.numerator * kind->height;
    const int denominator = aspect.denominator * kind->width;
    const int divisor = std::gcd(numerator, denominator);
    if ((result = video->SetFormat(format)) < 0) return result;
    if ((result = video->SetTimeScale(kind->timeScale)) < 0) return result;
    if ((result = video->SetFrameDuration(kind->frameDuration)) < 0) return result;
    if ((result = video->SetWidth(kind->width)) < 0) return result;
    if ((result = video->SetHeight(kind->height)) < 0) return result;
    if ((result = video->SetBitRate(kind->bitRate)) < 0) return result;
    if ((result = video->SetDuration(duration)) < 0) return result;
    if ((result = video->SetPixelAspectRatio(Rational<int>(numerator / divisor, denominator / divisor))) < 0)
        return result;

    RObject<CAudioProperties> audio;
    if (channels > 0) {
        audio = new CAudioProperties();
        if ((result = audio->SetFormat(FourCharCode("twos"))) < 0) return result;
        if ((result = audio->SetSampleRate(kAudioRate)) < 0) return result;
        if ((result = audio->SetChannels(channels)) < 0) return result;
        if ((result = audio->SetBitsPerSample(16)) < 0) return result;
        if ((result = audio->SetBytesPerFrame(2 * channels)) < 0) return result;
        if ((result = audio->SetBytesPerPacket(2 * channels)) < 0) return result;
        if ((result = audio->SetFramesPerPacket(1)) < 0) return result;
        if ((result = audio->SetDuration(duration * kAudioRate / kind->timeScale)) < 0) return result;
        staging = new CByteArray(channels * kStagingPerChannel);
    }
    videoProperties = video.SafeAcquire();
    audioProperties = audio.SafeAcquire();
    return 0;
}

int CDvContainerReader::EndIndex() {
    ReleaseReference(stream);
    stream = nullptr;
    return 0;
}

int CDvContainerReader::ReadVideoSample(int media, CVideoSample*& sample) {
    if (media != 0 || videoProperties == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    sample = nullptr;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    const int64_t position = nextVideoFrame * frameSize;
    const int64_t length = stream->GetLength();
    if (length < 0) return static_cast<int>(length);
    if (position + frameSize > length) return 0;
    RObject<CVideoSample> made(new CVideoSample(0, static_cast<int>(videoProperties->GetFrameDuration()), 0));
    RObject<CContainerDataReference> reference(new CContainerDataReference(position, frameSize));
    int result = made->SetPictureStructure(0);
    if (result >= 0) result = made->SetDataReference(reference);
    if (result < 0) return result;
    nextVideoFrame++;
    sample = made.SafeAcquire();
    return 0;
}

int CDvContainerReader::ReadVideoData(int media, CContainerDataReference* reference,
                                      CMemoryDataReference*& out) {
    if (media != 0 || videoProperties == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

int CDvContainerReader::ReadAudioSample(int media, CAudioSample*& sample) {
    if (media != 0 || audioProperties == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    sample = nullptr;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    const int64_t position = nextAudioFrame * frameSize;
    const int64_t length = stream->GetLength();
    if (length < 0) return static_cast<int>(length);
    if (position >= length) return 0;
    const int packets = audioSequence[nextAudioFrame % 5];
    RObject<CAudioSample> made(new CAudioSample(packets, 1));
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(position, packets * audioProperties->GetBytesPerPacket()));
    const int result = made->SetDataReference(reference);
    if (result < 0) return result;
    nextAudioFrame++;
    sample = made.SafeAcquire();
    return 0;
}

int CDvContainerReader::Deshuffle(const unsigned char* frame, int count) {
    const int channels = audioProperties->GetChannels();
    const bool shuffle625 = audioSequence == palAudioSequence;
    const int sequences = shuffle625 ? 6 : 5;
    const int perBlock = shuffle625 ? 18 : 15;
    const int channelStep = system625 ? 72000 : 60000;
    unsigned char* out = staging->GetData();
    for (int n = 0; n < count; n++) {
        const int sequence = (n / 3 + 2 * (n % 3)) % sequences;
        const int block = 3 * (n % 3) + (n % (3 * perBlock)) / perBlock;
        const int slot = n / (3 * perBlock);
        const int at = kAudioStart + sequence * SequenceSize + kBlockStep * block + 2 * slot;
        for (int c = 0; c < channels; c++) {
            const int from = at + c * channelStep;
            unsigned char* to = out + 2 * (n * channels + c);
            // A frame too small for the channels its header claims gives silence, not what lies beyond it.
            if (from + 1 < frameSize) {
                to[0] = frame[from];
                to[1] = frame[from + 1];
            } else {
                to[0] = to[1] = 0;
            }
        }
    }
    return 2 * channels * count;
}

int CDvContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                      CMemoryDataReference*& out) {
    if (media != 0 || audioProperties == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    const int wanted = reference->GetLength();
    if (wanted < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> output(new CByteArray(wanted));
    output->Clear();
    out = new CBufferDataReference(output);

    // A last frame cut short reads as zeros beyond the end of the file.
    RObject<CByteArray> frame(new CByteArray(frameSize));
    frame->Clear();
    int result = ReadDataPadded(stream, reference->GetPosition(), frame);
    if (result < 0) return result;
    if (carried > wanted) return RESULT_INDEX_OUT_OF_RANGE;
    const unsigned char* bytes = frame->GetData();
    const int count =
        (bytes[kAudioCountByte] & ~kLockFlag) == kFirstCount ? audioSequence[0] : audioSequence[1];
    unsigned char* to = output->GetData();
    if (carried > 0) std::memcpy(to, staging->GetData(), static_cast<size_t>(carried));
    const int made = Deshuffle(bytes, count);
    const int room = wanted - carried;
    const int used = made < room ? made : room;
    if (used > 0) std::memcpy(to + carried, staging->GetData(), static_cast<size_t>(used));
    carried = made - used;
    if (carried > 0)
        std::memmove(staging->GetData(), staging->GetData() + used, static_cast<size_t>(carried));
    return 0;
}

} // namespace Orvelle::Kiv
