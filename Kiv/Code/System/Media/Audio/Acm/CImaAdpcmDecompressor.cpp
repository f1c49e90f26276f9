#include "Media/Audio/Acm/CImaAdpcmDecompressor.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "ComponentCatalogue.h"
#include "Media/Audio/CWindowsAudioFormat.h"
#include "RObject.h"

#include <algorithm>
#include "Console.h"

namespace Orvelle::Kiv {

namespace {

const bool registered =
    ComponentCatalogue::AddClass<CAudioDecompressor, CImaAdpcmDecompressor>(ComponentKind::AudioDecompressor);

constexpr int16_t StepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int IndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

} // namespace

int CImaAdpcmDecodeChannel::Initialize(CBinaryReader* reader, int16_t* first) {
    int16_t header = 0;
    uint16_t index = 0;
    int result = reader->ReadInt16(&header);
    if (result >= 0) result = reader->ReadInt16(&index);
    if (result < 0) {
        Console::SystemLog(1, "CImaAdpcmDecodeChannel::Initialize: Error %d.\n", result);
        return result;
    }
    predictor = header;
    // The reserved byte shares the read; a header index outside the table is clamped.
    stepIndex = std::min<int>(index, 88);
    *first = header;
    position = first + channels;
    return RESULT_OK;
}

int CImaAdpcmDecodeChannel::Decode(CBinaryReader* reader) {
    uint32_t word = 0;
    const int result = reader->ReadInt32(&word);
    if (result < 0) {
        Console::SystemLog(1, "CImaAdpcmDecodeChannel::Decode: Error %d.\n", result);
        return result;
    }
    for (int i = 0; i < 8; ++i) {
        // Low nibble of each byte first.
        const int nibble = int(word >> (4 * i)) & 0x0F;
        const int step = StepTable[stepIndex];
        int diff = step >> 3;
        if (nibble & 1) diff += step >> 2;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 4) diff += step;
        predictor = (nibble & 8) ? predictor - diff : predictor + diff;
        predictor = std::clamp(predictor, -32768, 32767);
        *position = int16_t(predictor);
        position += channels;
        stepIndex = std::clamp(stepIndex + IndexTable[nibble], 0, 88);
    }
    return RESULT_OK;
}

CImaAdpcmDecode::CImaAdpcmDecode(CWindowsAudioFormat* format, CImaAdpcmExtension* extension)
    : CWaveDecode(format), extension(AddReference(extension)) {}

CImaAdpcmDecode::~CImaAdpcmDecode() {
    ReleaseReference(extension);
}

int CImaAdpcmDecode::Decode(int16_t* output, int frameCapacity, int& count, const uint8_t* input,
                            int length) {
    count = 0;
    const int channels = format->GetChannels();
    const int align = format->GetBlockAlignment();
    const int perBlock = extension->GetSamplesPerBlock();
    const int rounds = (perBlock - 1) / 8;
    // A block must hold its headers and every round it claims.
    if (channels < 1 || channels > MaximumChannels || perBlock < 1 || align < 4 * channels * (1 + rounds))
        return RESULT_FORMAT_ERROR;
    const int blocks = length / align;
    RObject<CByteArray> bytes(new CByteArray(length, const_cast<uint8_t*>(input), nullptr));
    RObject<CMemoryStream> stream(new CMemoryStream(bytes.ObjectPointer()));
    RObject<CBinaryReader> reader(new CBinaryReader(stream.ObjectPointer(), CBinary::LittleEndian));
    CImaAdpcmDecodeChannel* decoders[MaximumChannels] = {};
    RObject<CImaAdpcmDecodeChannel> owned[MaximumChannels];
    for (int c = 0; c < channels; ++c) {
        owned[c] = new CImaAdpcmDecodeChannel(channels);
        decoders[c] = owned[c].ObjectPointer();
    }
    for (int b = 0; b < blocks; ++b) {
        // Blocks the output cannot hold are left out whole.
        if (int64_t(b + 1) * perBlock > frameCapacity) break;
        int result = reader->Seek(int64_t(b) * align, CStream::Begin);
        int16_t* block = output + size_t(b) * perBlock * channels;
        for (int c = 0; result >= 0 && c < channels; ++c)
            result = decoders[c]->Initialize(reader.ObjectPointer(), block + c);
        for (int r = 0; result >= 0 && r < rounds; ++r)
            for (int c = 0; result >= 0 && c < channels; ++c)
                result = decoders[c]->Decode(reader.ObjectPointer());
        if (result < 0) return result;
        count += perBlock;
    }
    return RESULT_OK;
}

CValueList<unsigned int>* CImaAdpcmDecompressor::GetInputFormats() const {
    return ListOf({WaveFormatCode(0x0011)});
}

int CImaAdpcmDecompressor::MakeDecoder(CWindowsAudioFormat* format, CWaveDecode*& out) {
    out = nullptr;
    CImaAdpcmExtension* extension = format->GetExtension<CImaAdpcmExtension>();
    if (extension == nullptr) return RESULT_FILTER_NO_CONFIGURATION;
    out = NewFilterObject<CImaAdpcmDecode>(format, extension);
    extension->Release();
    return out != nullptr ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

} // namespace Orvelle::Kiv
