#include "Media/Container/CWav64ContainerReader.h"

#include "CBinaryReader.h"
#include "CStream.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/Audio/CWindowsAudioFormat.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CMemoryDataReference.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Container/CWavChunks.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool wav64ReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CWav64ContainerReader>(ComponentKind::ContainerReader);

// Identifier and 64-bit size.
constexpr int64_t kChunkHeader = 24;
// WAVEFORMAT and the bits per sample.
constexpr int64_t kPlainFormatSize = 16;
// The smallest size the header may give.
constexpr int64_t kSmallestRiff = 19;

int ReadId(CBinaryReader* reader, unsigned char id[16]) {
    const int result = reader->ReadBytes(id, 16);
    return result < 0 ? result : 0;
}

bool IsId(const unsigned char id[16], const unsigned char wanted[16]) {
    return std::memcmp(id, wanted, 16) == 0;
}

} // namespace

// "riff" and "wave" ... with the tails that make them identifiers of their own.
const unsigned char CWav64ContainerReader::riff[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                                       0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
const unsigned char CWav64ContainerReader::wave[16] = {'w',  'a',  'v',  'e',  0xF3, 0xAC, 0xD3, 0x11,
                                                       0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
const unsigned char CWav64ContainerReader::fmt[16] = {'f',  'm',  't',  ' ',  0xF3, 0xAC, 0xD3, 0x11,
                                                      0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
const unsigned char CWav64ContainerReader::bext[16] = {'b',  'e',  'x',  't',  0xF3, 0xAC, 0xD3, 0x11,
                                                       0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
const unsigned char CWav64ContainerReader::data[16] = {'d',  'a',  't',  'a',  0xF3, 0xAC, 0xD3, 0x11,
                                                       0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

CWav64ContainerReader::CWav64ContainerReader() : CContainerReader(ComponentID) {}

CWav64ContainerReader::~CWav64ContainerReader() {
    ReleaseReference(stream);
    ReleaseReference(properties);
}

int CWav64ContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CWav64ContainerReader>(name);
}

CValueList<uint32_t>* CWav64ContainerReader::GetAudioFormats() {
    return CWavChunks::NewAudioFormats();
}

int CWav64ContainerReader::GetAudioMediaCount() {
    return 1;
}

CAudioProperties* CWav64ContainerReader::GetAudioProperties(int index) {
    return index == 0 ? AddReference(properties) : nullptr;
}

bool CWav64ContainerReader::IsAudioReady(int index) {
    return index == 0;
}

bool CWav64ContainerReader::WaitForMedia(int) {
    return true;
}

int CWav64ContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return 0;
    RObject<CBinaryReader> reader(new CBinaryReader(probed, CBinary::LittleEndian));
    unsigned char first[16] = {};
    unsigned char form[16] = {};
    if (ReadId(reader, first) < 0 || reader->Skip(8) < 0 || ReadId(reader, form) < 0) return 0;
    return IsId(first, riff) && IsId(form, wave) ? 128 : 0;
}

int CWav64ContainerReader::BeginIndex() {
    ReleaseReference(stream);
    stream = nullptr;
    ReleaseReference(properties);
    properties = nullptr;
    handedPackets = 0;
    totalPackets = 0;
    int result = OpenStream(stream);
    if (result < 0) return result;
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::LittleEndian));
    RObject<CAudioProperties> made(new CAudioProperties());

    unsigned char id[16] = {};
    int64_t size = 0;
    if ((result = ReadId(reader, id)) < 0) return result;
    if (!IsId(id, riff)) {
        Console::SystemLog(
            1, "CWav64ContainerReader::BeginIndex: incorrect chunk identifier (expected 'riff')\n");
        return RESULT_ERROR;
    }
    if ((result = reader->ReadInt64(&size)) < 0) return result;
    if (size <= kSmallestRiff) {
        Console::SystemLog(1, "CWav64ContainerReader::BeginIndex: invalid 'riff'\n");
        return RESULT_ERROR;
    }
    if ((result = ReadId(reader, id)) < 0) return result;
    if (!IsId(id, wave)) {
        Console::SystemLog(1, "CWav64ContainerReader::BeginIndex: incorrect format (expected 'wave')\n");
        return RESULT_ERROR;
    }

    CWindowsAudioFormat* rawFormat = nullptr;
    int64_t dataSize = 0;
    result = WalkChunks(reader, made, rawFormat, dataSize);
    RObject<CWindowsAudioFormat> format(rawFormat);
    if (result >= 0 && format == nullptr) {
        Console::SystemLog(1, "CWav64ContainerReader::BeginIndex: missing 'fmt ' chunk\n");
        result = RESULT_ERROR;
    }
    if (result >= 0) result = CWavChunks::Describe("CWav64ContainerReader", format, false, made);
    if (result < 0) return result;
    const int64_t frameBytes = made->GetBytesPerFrame();
    const int64_t duration = frameBytes > 0 ? dataSize / frameBytes : 0;
    if ((result = made->SetDuration(duration)) < 0) return result;
    totalPackets = duration;
    handedPackets = 0;
    properties = made.SafeAcquire();
    return 0;
}

int CWav64ContainerReader::WalkChunks(CBinaryReader* reader, CAudioProperties* described,
                                      CWindowsAudioFormat*& format, int64_t& dataSize) {
    for (;;) {
        unsigned char id[16] = {};
        int64_t size = 0;
        int result = ReadId(reader, id);
        if (result >= 0) result = reader->ReadInt64(&size);
        if (result < 0) return result;
        // The size counts the chunk's own header: a smaller one would walk backwards.
        if (size < kChunkHeader) {
            Console::SystemLog(1, "CWav64ContainerReader::BeginIndex: chunk of invalid size %lld\n",
                               static_cast<long long>(size));
            return RESULT_FORMAT_ERROR;
        }
        const int64_t contents = reader->GetPosition();
        if (contents < 0) return static_cast<int>(contents);
        const int64_t length = size - kChunkHeader;
        if (IsId(id, data)) {
            dataSize = length;
            dataPosition = contents;
            return 0;
        }
        if (IsId(id, fmt)) {
            if (length < kPlainFormatSize) {
                Console::SystemLog(1, "CWav64ContainerReader::BeginIndex: 'fmt ' chunk of %lld bytes\n",
                                   static_cast<long long>(length));
                return RESULT_FORMAT_ERROR;
            }
            RObject<CWindowsAudioFormat> read(new CWindowsAudioFormat());
            if ((result = read->Read(reader, length > kPlainFormatSize)) < 0) return result;
            ReleaseReference(format);
            format = read.SafeAcquire();
        } else if (IsId(id, bext)) {
            if ((result = CWavChunks::ReadBroadcastExtension(reader, length, this, described)) < 0)
                return result;
        }
        // Chunks start on multiples of 8; a size near the 64-bit limit is no chunk the file holds.
        if (length > INT64_MAX - 8 - contents) return RESULT_END_OF_STREAM;
        const int64_t next = contents + ((length + 7) & ~int64_t{7});
        if ((result = reader->Seek(next, CStream::Begin)) < 0) return result;
    }
}

int CWav64ContainerReader::EndIndex() {
    ReleaseReference(stream);
    stream = nullptr;
    return 0;
}

int CWav64ContainerReader::ReadAudioSample(int media, CAudioSample*& sample) {
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    sample = nullptr;
    CAutoLock lock(this);
    if (stream == nullptr || properties == nullptr) return RESULT_BAD_ORDER_ERROR;
    return CWavChunks::CutPcmSample(stream, properties, dataPosition, totalPackets, handedPackets, sample);
}

int CWav64ContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                         CMemoryDataReference*& out) {
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

} // namespace Orvelle::Kiv
