#include "Media/Container/CWavChunks.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CStream.h"
#include "CString.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/Audio/CWindowsAudioFormat.h"
#include "Media/ByteReads.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/Container/CContainer.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <climits>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kWavFormats[] = {FourCharCode("raw "), FourCharCode("sowt"), FourCharCode("02ni"),
                                    FourCharCode("23ni")};

constexpr unsigned kTagUnknown = 0;
constexpr unsigned kTagPcm = 1;
constexpr unsigned kTagFloat = 3;
constexpr unsigned kTagMpeg = 80;
constexpr unsigned kTagExtensible = 0xFFFE;

// The sub-formats of an extensible header that stand for a plain tag end in
// these 12 bytes (-0000-0010-8000-00AA00389B71).
constexpr uint16_t kBaseData2 = 0x0000;
constexpr uint16_t kBaseData3 = 0x0010;
constexpr uint8_t kBaseData4[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Where the fields of a broadcast extension chunk lie.
struct BextText {
    int offset;
    int length;
    const char* key;
};
const BextText kBextTexts[] = {
    {0, 256, ContainerProperty::WavDescription},          {256, 32, ContainerProperty::WavOriginator},
    {288, 32, ContainerProperty::WavOriginatorReference}, {320, 10, ContainerProperty::WavOriginationDate},
    {330, 8, ContainerProperty::WavOriginationTime},
};
constexpr int kBextUmid = 348;
constexpr int kBextUmidLength = 64;
constexpr int kBextLoudness = 412;
constexpr int kBextCodingHistory = 602;

// A text field: its bytes up to the first zero, at most length of them.
int SetText(CContainer* container, const char* key, const unsigned char* bytes, int length) {
    const void* zero = std::memchr(bytes, 0, static_cast<size_t>(length));
    const int used =
        zero != nullptr ? static_cast<int>(static_cast<const unsigned char*>(zero) - bytes) : length;
    RObject<CString> text(new CString(reinterpret_cast<const char*>(bytes), used));
    return container->SetProperty(key, static_cast<CString*>(text.ObjectPointer()));
}

} // namespace

CValueList<uint32_t>* CWavChunks::NewAudioFormats() {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t format : kWavFormats)
        list->AddValue(format);
    return list;
}

int CWavChunks::ReadBroadcastExtension(CBinaryReader* reader, int64_t size, CContainer* container,
                                       CAudioProperties* properties) {
    // The chunk is read whole: a size the file cannot hold is refused before
    // anything is allocated for it.
    if (size < 0 || size > INT_MAX) return RESULT_END_OF_STREAM;
    CByteArray* read = nullptr;
    int result = ByteReads::ReadNewArray(reader, static_cast<int>(size), read);
    if (result < 0) return result;
    RObject<CByteArray> chunk(read);
    const unsigned char* bytes = chunk->GetData();
    const int held = static_cast<int>(size);

    for (const BextText& field : kBextTexts) {
        if (field.offset + field.length > held) break;
        if ((result = SetText(container, field.key, bytes + field.offset, field.length)) < 0) return result;
    }
    if (kBextUmid + kBextUmidLength <= held) {
        result = container->SetProperty(ContainerProperty::WavUmid, kBextUmidLength, bytes + kBextUmid);
        if (result < 0) return result;
    }
    if (kBextCodingHistory <= held) {
        result = SetText(container, ContainerProperty::WavCodingHistory, bytes + kBextCodingHistory,
                         held - kBextCodingHistory);
        if (result < 0) return result;
    }
    const char* const loudness[] = {
        AudioProperty::WavLoudnessValue, AudioProperty::WavLoudnessRange, AudioProperty::WavMaxTruePeakLevel,
        AudioProperty::WavMaxMomentaryLoudness, AudioProperty::WavMaxShortTermLoudness};
    for (int i = 0; i < 5; i++) {
        const int offset = kBextLoudness + 2 * i;
        if (offset + 2 > held) break;
        if ((result = properties->SetProperty(loudness[i], 2, bytes + offset)) < 0) return result;
    }
    return 0;
}

unsigned CWavChunks::GetEffectiveTag(CWindowsAudioFormat* format) {
    const unsigned tag = format->GetFormat();
    if (tag != kTagExtensible) return tag;
    RObject<CWindowsAudioFormatExtensible> extensible(format->GetExtension<CWindowsAudioFormatExtensible>());
    if (extensible == nullptr) return kTagExtensible;
    const _Guid& sub = extensible->GetSubFormat();
    if (sub.Data2 != kBaseData2 || sub.Data3 != kBaseData3 || std::memcmp(sub.Data4, kBaseData4, 8) != 0 ||
        sub.Data1 > 0xFFFF)
        return kTagExtensible;
    return sub.Data1;
}

int CWavChunks::Describe(const char* owner, CWindowsAudioFormat* format, bool allowMpeg,
                         CAudioProperties* properties) {
    const unsigned tag = GetEffectiveTag(format);
    const int bits = format->GetBitsPerSample();
    uint32_t code = 0;
    if (tag == kTagUnknown || tag == kTagPcm) {
        switch (bits) {
        case 8:
            code = FourCharCode("raw ");
            break;
        case 16:
            code = FourCharCode("sowt");
            break;
        case 24:
            code = FourCharCode("42ni");
            break;
        case 32:
            code = FourCharCode("23ni");
            break;
        default:
            Console::SystemLog(1, "%s::BeginIndex: unsupported wBitsPerSample %d\n", owner, bits);
            return RESULT_ERROR;
        }
    } else if (tag == kTagFloat) {
        // Doubles are eight bytes a sample: read as floats they would be noise.
        code = bits == 64 ? FourCharCode("46lf") : FourCharCode("23lf");
    } else if (tag == kTagMpeg && allowMpeg) {
        code = FourCharCode("mpga");
    } else {
        Console::SystemLog(1, "%s::BeginIndex: unsupported formatd\n", owner);
        return RESULT_ERROR;
    }
    // Rates are kept as int: a larger one would turn negative.
    if (format->GetSamplesPerSecond() > static_cast<uint32_t>(INT_MAX)) {
        Console::SystemLog(1, "%s::BeginIndex: unsupported nSamplesPerSec %u\n", owner,
                           format->GetSamplesPerSecond());
        return RESULT_ERROR;
    }

    int result = 0;
    if ((result = properties->SetBitRate(static_cast<int64_t>(format->GetBytesPerSecond()) * 8)) < 0)
        return result;
    if ((result = properties->SetFormat(code)) < 0) return result;
    if ((result = properties->SetSampleRate(static_cast<int>(format->GetSamplesPerSecond()))) < 0)
        return result;
    if ((result = properties->SetChannels(format->GetChannels())) < 0) return result;
    if ((result = properties->SetBitsPerSample(bits)) < 0) return result;
    if ((result = properties->SetBytesPerFrame(format->GetBlockAlignment())) < 0) return result;
    if ((result = properties->SetFramesPerPacket(1)) < 0) return result;
    if ((result = properties->SetBytesPerPacket(format->GetBlockAlignment())) < 0) return result;

    RObject<CWindowsAudioFormatExtensible> extensible(format->GetExtension<CWindowsAudioFormatExtensible>());
    if (format->GetFormat() == kTagExtensible && extensible != nullptr) {
        const uint32_t mask = extensible->GetChannelMask();
        int channel = 0;
        for (int bit = 0; bit < 32 && channel < format->GetChannels(); bit++) {
            if ((mask & (1u << bit)) == 0) continue;
            if ((result = properties->SetChannelLabel(channel++, bit + 1)) < 0) return result;
        }
    }
    return 0;
}

int CWavChunks::CutPcmSample(CStream* stream, CAudioProperties* properties, int64_t dataPosition,
                             int64_t total, int64_t& handed, CAudioSample*& sample) {
    sample = nullptr;
    if (properties == nullptr) return RESULT_BAD_ORDER_ERROR;
    int64_t count = properties->GetTimeScale();
    if (count > total - handed) count = total - handed;
    const int64_t packetBytes = properties->GetBytesPerPacket();
    // Packets without bytes hold no sound.
    if (count <= 0 || packetBytes <= 0) return 0;
    // A reference holds an int length: a second at a rate no file plays is cut shorter.
    if (count * packetBytes > INT_MAX) count = INT_MAX / packetBytes;
    const int64_t position = dataPosition + handed * packetBytes;
    if (stream != nullptr) {
        // A header may count more than the file holds: samples take only
        // whole packets that are in it.
        const int64_t fileLength = stream->GetLength();
        if (fileLength >= 0) {
            const int64_t inFile = fileLength > position ? (fileLength - position) / packetBytes : 0;
            if (inFile <= 0) return 0;
            if (count > inFile) count = inFile;
        }
    }
    RObject<CAudioSample> made(new CAudioSample(static_cast<int>(count), 1));
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(position, static_cast<int>(count * packetBytes)));
    const int result = made->SetDataReference(reference);
    if (result < 0) return result;
    handed += count;
    sample = made.SafeAcquire();
    return 0;
}

} // namespace Orvelle::Kiv
