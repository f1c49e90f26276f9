#include "Media/Mpeg4/CMpeg4AudioMuxElement.h"

#include "CBitStream.h"
#include "CByteArray.h"
#include "Console.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfig.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// Reads a field of count bits that must be 0 (or 1 with expectOne); the
// text is logged when it is not.
int Require(CBitStream* bits, int count, bool expectOne, const char* refusal) {
    uint32_t value = 0;
    const int result = bits->Read(count, &value);
    if (result != RESULT_OK) return result;
    if ((value != 0) != expectOne) {
        Console::SystemLog(1, "%s", refusal);
        return RESULT_NOT_SUPPORTED;
    }
    return RESULT_OK;
}

} // namespace

// ---- StreamMuxConfig

CMpeg4AudioStreamMuxConfig::CMpeg4AudioStreamMuxConfig() : CObject(0) {}

CMpeg4AudioStreamMuxConfig::~CMpeg4AudioStreamMuxConfig() {
    ReleaseReference(config);
}

CMpeg4AudioSpecificConfig* CMpeg4AudioStreamMuxConfig::GetAudioSpecificConfig() const {
    return AddReference(config);
}

int CMpeg4AudioStreamMuxConfig::ReadValue(CBitStream* bits, uint32_t& value) {
    if (bits == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t count = 0;
    int result = bits->Read(2, &count);
    uint32_t sum = 0;
    for (int i = 0; i <= count && result == RESULT_OK; ++i) {
        uint8_t byte = 0;
        result = bits->Read(8, &byte);
        sum = sum << 8 | byte;
    }
    if (result == RESULT_OK) value = sum;
    return result;
}

int CMpeg4AudioStreamMuxConfig::Read(CBitStream* bits) {
    if (bits == nullptr) return RESULT_ARGUMENT_NULL;
    int result = bits->Read(1, &audioMuxVersion);
    if (result != RESULT_OK) return result;
    uint32_t value = 0;
    if (audioMuxVersion == 1) {
        result = Require(bits, 1, false,
                         "CMpeg4AudioStreamMuxConfig::Read: audioMuxVersionA == 1 not supported\n");
        if (result == RESULT_OK) result = ReadValue(bits, value); // taraBufferFullness
        if (result != RESULT_OK) return result;
    }
    result = Require(bits, 1, true,
                     "CMpeg4AudioStreamMuxConfig::Read: allStreamsSameTimeFraming == false not supported\n");
    if (result == RESULT_OK)
        result =
            Require(bits, 6, false, "CMpeg4AudioStreamMuxConfig::Read: numSubFrames > 0 not supported\n");
    if (result == RESULT_OK)
        result = Require(bits, 4, false, "CMpeg4AudioStreamMuxConfig::Read: numProgram > 0 not supported\n");
    if (result == RESULT_OK)
        result = Require(bits, 3, false, "CMpeg4AudioStreamMuxConfig::Read: numLayer > 0 not supported\n");
    if (result != RESULT_OK) return result;

    ReleaseReference(config);
    config = new CMpeg4AudioSpecificConfig();
    if (audioMuxVersion == 1) {
        Console::SystemLog(4, "CMpeg4AudioStreamMuxConfig::Read: audioMuxVersion == 1 not supported\n");
        return RESULT_NOT_SUPPORTED;
    }
    result = config->Read(bits, false);
    if (result == RESULT_OK)
        result =
            Require(bits, 3, false, "CMpeg4AudioStreamMuxConfig::Read: frameLengthType > 0 not supported\n");
    if (result == RESULT_OK) result = bits->Read(8, &value); // latmBufferFullness
    bool present = false;
    if (result == RESULT_OK) result = bits->Read(&present);
    if (result == RESULT_OK && present) {
        // otherDataLenBits, in escaped bytes for version 0 (version 1 was refused above).
        bool escape = true;
        while (escape && result == RESULT_OK) {
            result = bits->Read(&escape);
            if (result == RESULT_OK) result = bits->Read(8, &value);
        }
    }
    if (result == RESULT_OK) result = bits->Read(&present);
    if (result == RESULT_OK && present) result = bits->Read(8, &value); // crcCheckSum
    return result;
}

// ---- AudioMuxElement

CMpeg4AudioMuxElement::CMpeg4AudioMuxElement() : CObject(0) {}

CMpeg4AudioMuxElement::~CMpeg4AudioMuxElement() {
    ReleaseReference(muxConfig);
    ReleaseReference(payload);
}

int CMpeg4AudioMuxElement::Read(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBitStream> bits(new CBitStream(bytes));
    return Read(bits.ObjectPointer());
}

int CMpeg4AudioMuxElement::Read(CBitStream* bits) {
    if (bits == nullptr) return RESULT_ARGUMENT_NULL;
    bool useSameStreamMux = false;
    int result = bits->Read(&useSameStreamMux);
    if (result != RESULT_OK) return result;
    if (!useSameStreamMux) {
        ReleaseReference(muxConfig);
        muxConfig = new CMpeg4AudioStreamMuxConfig();
        result = muxConfig->Read(bits);
        if (result != RESULT_OK) return result;
    }
    int length = 0;
    uint8_t byte = 255;
    while (byte == 255 && result == RESULT_OK) {
        result = bits->Read(8, &byte);
        length += byte;
    }
    if (result != RESULT_OK) return result;
    // The payload can never outrun the bits left, so a lying length costs no memory.
    if (int64_t(length) * 8 > int64_t(bits->GetLength()) - bits->GetPosition())
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes(new CByteArray(nullptr, length));
    unsigned char* out = bytes->GetData();
    for (int i = 0; i < length; ++i) {
        result = bits->Read(8, &out[i]);
        if (result != RESULT_OK) return result;
    }
    ReleaseReference(payload);
    payload = bytes.SafeAcquire();
    return RESULT_OK;
}

CMpeg4AudioSpecificConfig* CMpeg4AudioMuxElement::GetAudioSpecificConfig() const {
    return muxConfig != nullptr ? muxConfig->GetAudioSpecificConfig() : nullptr;
}

CByteArray* CMpeg4AudioMuxElement::GetPayload() const {
    return AddReference(payload);
}

int CMpeg4AudioMuxElement::GetPayloadLength() const {
    return payload != nullptr ? payload->GetLength() : 0;
}

} // namespace Orvelle::Kiv
