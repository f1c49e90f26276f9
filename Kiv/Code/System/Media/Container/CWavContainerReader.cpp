#include "Media/Container/CWavContainerReader.h"

#include "CBinaryReader.h"
#include "CStream.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "CByteArray.h"
#include "Media/Audio/Acm/CWaveDecompressor.h"
#include "Media/Audio/CWindowsAudioFormat.h"
#include "Media/Audio/CWindowsAudioFormatExtension.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Container/CWavChunks.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cstdint>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool wavReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CWavContainerReader>(ComponentKind::ContainerReader);

constexpr uint32_t kRiff = FourCharCode("RIFF");
constexpr uint32_t kRf64 = FourCharCode("RF64");
constexpr uint32_t kWave = FourCharCode("WAVE");
constexpr uint32_t kFormatChunk = FourCharCode("fmt ");
constexpr uint32_t kFactChunk = FourCharCode("fact");
constexpr uint32_t kDs64Chunk = FourCharCode("ds64");
constexpr uint32_t kBextChunk = FourCharCode("bext");
constexpr uint32_t kMextChunk = FourCharCode("mext");
constexpr uint32_t kDataChunk = FourCharCode("data");
// WAVEFORMAT and the bits per sample.
constexpr uint32_t kPlainFormatSize = 16;
// A 32-bit size that says the 64-bit one of the 'ds64' chunk counts.
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFF;

// ADPCM tags whose decompressors the catalogue carries: whole blocks of a
// fixed number of frames, described by the 'fmt ' chunk itself.
constexpr unsigned kTagMsAdpcm = 0x0002;
constexpr unsigned kTagImaAdpcm = 0x0011;
// No real 'fmt ' chunk comes near this; a larger one is not kept in memory.
constexpr uint32_t kLargestFormatChunk = 65536;

bool IsBlockCoded(unsigned tag) {
    return tag == kTagMsAdpcm || tag == kTagImaAdpcm;
}

// The frames each block decodes to, from the format's extension; 0 when it gives none.
int FramesPerBlock(CWindowsAudioFormat* format) {
    if (format->GetFormat() == kTagImaAdpcm) {
        RObject<CImaAdpcmExtension> ima(format->GetExtension<CImaAdpcmExtension>());
        return ima != nullptr ? ima->GetSamplesPerBlock() : 0;
    }
    RObject<CAdpcmExtension> adpcm(format->GetExtension<CAdpcmExtension>());
    return adpcm != nullptr ? adpcm->GetSamplesPerBlock() : 0;
}

// The properties of a block-coded format: its tag's format code, and the 'fmt '
// chunk as the decoder configuration its decompressor reads.
int DescribeBlocks(CWindowsAudioFormat* format, CByteArray* chunk, CAudioProperties* properties) {
    const int frames = FramesPerBlock(format);
    if (frames <= 0 || format->GetBlockAlignment() <= 0 || format->GetChannels() <= 0 || chunk == nullptr ||
        format->GetSamplesPerSecond() == 0 ||
        format->GetSamplesPerSecond() > static_cast<uint32_t>(INT32_MAX)) {
        Console::SystemLog(1,
                           "CWavContainerReader::BeginIndex: ADPCM format 0x%04x without its block layout\n",
                           format->GetFormat());
        return RESULT_FORMAT_ERROR;
    }
    int result = 0;
    RObject<CDecoderBufferProperties> configuration(new CDecoderBufferProperties(chunk));
    if ((result = properties->AddExtension(configuration)) < 0) return result;
    if ((result = properties->SetFormat(WaveFormatCode(static_cast<uint16_t>(format->GetFormat())))) < 0 ||
        (result = properties->SetBitRate(static_cast<int64_t>(format->GetBytesPerSecond()) * 8)) < 0 ||
        (result = properties->SetSampleRate(static_cast<int>(format->GetSamplesPerSecond()))) < 0 ||
        (result = properties->SetChannels(format->GetChannels())) < 0 ||
        (result = properties->SetBitsPerSample(format->GetBitsPerSample())) < 0 ||
        (result = properties->SetBytesPerFrame(0)) < 0 ||
        (result = properties->SetFramesPerPacket(frames)) < 0 ||
        (result = properties->SetBytesPerPacket(format->GetBlockAlignment())) < 0)
        return result;
    return 0;
}

struct WavCode {
    char text[5];
    explicit WavCode(uint32_t code)
        : text{static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
               static_cast<char>(code), 0} {}
};

} // namespace

const _Guid CWavContainerReader::KSDATAFORMAT_SUBTYPE_PCM(0x00000001, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA,
                                                          0x00, 0x38, 0x9B, 0x71);

CWavContainerReader::CWavContainerReader() : CContainerReader(ComponentID) {}

CWavContainerReader::~CWavContainerReader() {
    ReleaseReference(stream);
    ReleaseReference(properties);
    ReleaseReference(formatChunk);
}

int CWavContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CWavContainerReader>(name);
}

CValueList<uint32_t>* CWavContainerReader::GetAudioFormats() {
    return CWavChunks::NewAudioFormats();
}

int CWavContainerReader::GetAudioMediaCount() {
    return 1;
}

CAudioProperties* CWavContainerReader::GetAudioProperties(int index) {
    return index == 0 ? AddReference(properties) : nullptr;
}

bool CWavContainerReader::IsAudioReady(int index) {
    return index == 0;
}

bool CWavContainerReader::WaitForMedia(int) {
    return true;
}

int CWavContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return 0;
    RObject<CBinaryReader> reader(new CBinaryReader(probed, CBinary::LittleEndian));
    uint32_t id = 0;
    uint32_t form = 0;
    if (reader->ReadFour(&id) < 0 || reader->Skip(4) < 0 || reader->ReadFour(&form) < 0) return 0;
    return (id == kRiff || id == kRf64) && form == kWave ? 128 : 0;
}

int CWavContainerReader::BeginIndex() {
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

    uint32_t id = 0;
    uint32_t form = 0;
    if ((result = reader->ReadFour(&id)) >= 0 && (result = reader->Skip(4)) >= 0)
        result = reader->ReadFour(&form);
    if (result < 0) {
        return result;
    }
    if (id != kRiff && id != kRf64) {
        Console::SystemLog(
            1, "CWavContainerReader::BeginIndex: incorrect chunk ID '%s' (expected 'RIFF' or 'RF64')\n",
            WavCode(id).text);
        return RESULT_ERROR;
    }
    if (form != kWave) {
        Console::SystemLog(1, "CWavContainerReader::BeginIndex: incorrect format '%s' (expected 'WAVE')\n",
                           WavCode(form).text);
        return RESULT_ERROR;
    }

    CWindowsAudioFormat* rawFormat = nullptr;
    int64_t dataSize = 0;
    int32_t factCount = 0;
    result = WalkChunks(reader, made, rawFormat, dataSize, factCount);
    RObject<CWindowsAudioFormat> format(rawFormat);
    if (result >= 0 && format == nullptr) {
        Console::SystemLog(1, "CWavContainerReader::BeginIndex: missing 'fmt ' chunk\n");
        result = RESULT_ERROR;
    }
    const bool blocks = result >= 0 && IsBlockCoded(format->GetFormat());
    if (result >= 0)
        result = blocks ? DescribeBlocks(format, formatChunk, made)
                        : CWavChunks::Describe("CWavContainerReader", format, true, made);
    if (result < 0) {
        return result;
    }
    dataLength = dataSize;
    const int64_t frameBytes = made->GetBytesPerFrame();
    int64_t duration = factCount > 0 ? factCount : frameBytes > 0 ? dataSize / frameBytes : 0;
    // Blocks count frames by the block; the fact chunk, when there is one, says how many of the last count.
    if (blocks && factCount <= 0)
        duration = (dataSize + made->GetBytesPerPacket() - 1) / made->GetBytesPerPacket() *
                   made->GetFramesPerPacket();
    if ((result = made->SetDuration(duration)) < 0) {
        return result;
    }
    totalPackets = duration;
    handedPackets = 0;
    properties = made.SafeAcquire();
    return 0;
}

int CWavContainerReader::WalkChunks(CBinaryReader* reader, CAudioProperties* described,
                                    CWindowsAudioFormat*& format, int64_t& dataSize, int32_t& factCount) {
    int64_t ds64DataSize = 0;
    bool hasDs64 = false;
    for (;;) {
        uint32_t id = 0;
        uint32_t size = 0;
        int result = reader->ReadFour(&id);
        if (result >= 0) result = reader->ReadInt32(&size);
        if (result < 0) return result;
        const int64_t contents = reader->GetPosition();
        if (contents < 0) return static_cast<int>(contents);
        const int64_t next = contents + size + (size & 1);

        switch (id) {
        case kFormatChunk: {
            // A shorter chunk would take its fields from the chunk after it.
            if (size < kPlainFormatSize) {
                Console::SystemLog(1, "CWavContainerReader::BeginIndex: 'fmt ' chunk of %u bytes\n", size);
                return RESULT_FORMAT_ERROR;
            }
            RObject<CWindowsAudioFormat> read(new CWindowsAudioFormat());
            if ((result = read->Read(reader, size > kPlainFormatSize)) < 0) return result;
            ReleaseReference(format);
            format = read.SafeAcquire();
            // The chunk as it stands, for the decompressors that read their layout from it.
            ReleaseReference(formatChunk);
            formatChunk = nullptr;
            if (size <= kLargestFormatChunk) {
                RObject<CByteArray> bytes(new CByteArray(static_cast<int>(size)));
                if ((result = reader->Seek(contents, CStream::Begin)) < 0) return result;
                if ((result = reader->ReadBytes(bytes->GetData(), static_cast<int>(size))) < 0) return result;
                formatChunk = bytes.SafeAcquire();
            }
            break;
        }
        case kFactChunk:
            if ((result = reader->ReadInt32(&factCount)) < 0) return result;
            break;
        case kDs64Chunk:
            if ((result = reader->Skip(8)) < 0) return result;
            if ((result = reader->ReadInt64(&ds64DataSize)) < 0) return result;
            hasDs64 = true;
            if ((result = reader->Skip(8)) < 0) return result;
            break;
        case kBextChunk:
            if ((result = CWavChunks::ReadBroadcastExtension(reader, size, this, described)) < 0)
                return result;
            break;
        case kMextChunk:
            break;
        case kDataChunk:
            dataSize = size;
            if (size == kSizeInDs64) {
                // A writer that could not go back to fill in the size (a pipe)
                // leaves it open: the sound then runs to the end of the file.
                const int64_t length = reader->GetLength();
                dataSize = hasDs64 ? ds64DataSize : length > contents ? length - contents : 0;
            }
            dataPosition = contents;
            return 0;
        default:
            Console::SystemLog(4, "CWavContainerReader::BeginIndex: skipping extension chunk '%s'\n",
                               WavCode(id).text);
            break;
        }
        if ((result = reader->Seek(next, CStream::Begin)) < 0) return result;
    }
}

int CWavContainerReader::EndIndex() {
    ReleaseReference(stream);
    stream = nullptr;
    return 0;
}

int CWavContainerReader::ReadAudioSample(int media, CAudioSample*& sample) {
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    sample = nullptr;
    if (stream == nullptr || properties == nullptr) return RESULT_BAD_ORDER_ERROR;
    CAutoLock lock(stream);
    if (properties->GetFormat() == FourCharCode("mpga")) return ReadMpegSample(sample);
    if (RObject<CDecoderBufferProperties>(properties->GetExtension<CDecoderBufferProperties>()) != nullptr)
        return ReadBlockSample(sample);
    return CWavChunks::CutPcmSample(stream, properties, dataPosition, totalPackets, handedPackets, sample);
}

int CWavContainerReader::ReadMpegSample(CAudioSample*& sample) {
    int result = stream->Seek(dataPosition, CStream::Begin);
    if (result < 0) return result;
    unsigned char header[4] = {};
    const int got = stream->Read(header, 4);
    if (got < 4 || header[0] != 0xFF || header[1] < 0xE0) return 0;
    int length = GetMpegFrameLength(header);
    // A header that gives no length would never move on.
    if (length <= 0) return 0;
    // A last frame cut short holds only the bytes the file has.
    const int64_t fileLength = stream->GetLength();
    if (fileLength >= 0 && dataPosition + length > fileLength)
        length = static_cast<int>(fileLength - dataPosition);
    RObject<CAudioSample> made(new CAudioSample(1, properties->GetFramesPerPacket()));
    RObject<CContainerDataReference> reference(new CContainerDataReference(dataPosition, length));
    if ((result = made->SetDataReference(reference)) < 0) return result;
    dataPosition += length;
    sample = made.SafeAcquire();
    return 0;
}

int CWavContainerReader::ReadBlockSample(CAudioSample*& sample) {
    const int64_t blockBytes = properties->GetBytesPerPacket();
    const int64_t blockFrames = properties->GetFramesPerPacket();
    if (blockBytes <= 0 || blockFrames <= 0) return 0;
    // The data chunk, as far as the file holds it; a last block cut short is still decoded.
    int64_t end = dataPosition + dataLength;
    const int64_t fileLength = stream->GetLength();
    if (fileLength >= 0 && end > fileLength) end = fileLength;
    const int64_t position = dataPosition + handedPackets * blockBytes;
    if (position >= end) return 0;
    int64_t count = std::max<int64_t>(1, properties->GetSampleRate() / blockFrames);
    count = std::min(count, (end - position + blockBytes - 1) / blockBytes);
    const int64_t length = std::min(count * blockBytes, end - position);
    if (length > INT32_MAX || count * blockFrames > INT32_MAX) return RESULT_FORMAT_ERROR;
    RObject<CAudioSample> made(new CAudioSample(static_cast<int>(count), static_cast<int>(blockFrames)));
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(position, static_cast<int>(length)));
    const int result = made->SetDataReference(reference);
    if (result < 0) return result;
    handedPackets += count;
    sample = made.SafeAcquire();
    return 0;
}

int CWavContainerReader::GetMpegFrameLength(const unsigned char header[4]) {
    int sampleRate = 0, channels = 0, frameSamples = 0;
    return CMpeg2AudioSample::GetFrameLength(header, sampleRate, channels, frameSamples);
}

int CWavContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                       CMemoryDataReference*& out) {
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

} // namespace Orvelle::Kiv
