#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBitStream;
class CByteArray;
class CMpeg4AudioSpecificConfig;

// A LATM StreamMuxConfig of one program, one layer and one subframe with
// byte-length payloads; every other layout is refused (RESULT_NOT_SUPPORTED).
class CMpeg4AudioStreamMuxConfig : public CObject {
public:
    CMpeg4AudioStreamMuxConfig();
    ~CMpeg4AudioStreamMuxConfig() override;

    int Read(CBitStream* bits);
    // LatmGetValue: a 2-bit byte count less one, then those bytes.
    int ReadValue(CBitStream* bits, uint32_t& value);
    uint8_t GetAudioMuxVersion() const { return audioMuxVersion; }
    // With a reference for the caller; null before a read.
    CMpeg4AudioSpecificConfig* GetAudioSpecificConfig() const;

private:
    uint8_t audioMuxVersion = 0;
    CMpeg4AudioSpecificConfig* config = nullptr;
};

// A LOAS AudioMuxElement (muxConfigPresent 1): its StreamMuxConfig, unless
// it reuses the one before, and the bytes of its one payload.
class CMpeg4AudioMuxElement : public CObject {
public:
    CMpeg4AudioMuxElement();
    ~CMpeg4AudioMuxElement() override;

    int Read(CByteArray* bytes);
    int Read(CBitStream* bits);
    // With a reference for the caller; null when the element reused the
    // configuration before it or was not read.
    CMpeg4AudioSpecificConfig* GetAudioSpecificConfig() const;
    CByteArray* GetPayload() const;
    int GetPayloadLength() const;

private:
    CMpeg4AudioStreamMuxConfig* muxConfig = nullptr;
    CByteArray* payload = nullptr;
};

} // namespace Orvelle::Kiv
