#pragma once

#include "CObject.h"
#include "_Guid.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;

// The format-specific bytes that follow a WAVEFORMATEX header (its cbSize
// bytes). The class is chosen by the format tag; every integer is little-endian.
class CWindowsAudioFormatExtension : public CObject {
public:
    explicit CWindowsAudioFormatExtension(uint32_t typeId);

    // A new extension of the class that serves the format tag (the caller's reference).
    static CWindowsAudioFormatExtension* New(uint16_t formatTag);

    // Bytes the extension takes when written.
    virtual unsigned short GetSize() const = 0;
    // Reads the fields from the bytes through a little-endian reader.
    virtual int Read(CByteArray* bytes);
    // RESULT_NOT_IMPLEMENTED here.
    virtual int Read(CBinaryReader* reader);
    // A new array of GetSize() bytes holding the fields (the caller's
    // reference); out is set only on success.
    virtual int Write(CByteArray*& out);
    // RESULT_NOT_IMPLEMENTED here.
    virtual int Write(CBinaryWriter* writer);
};

// ADPCMWAVEFORMAT (tag 0x0002): samples per block and up to 17 coefficient pairs.
class CAdpcmExtension : public CWindowsAudioFormatExtension {
public:
    static constexpr int MaxPredictors = 17;

    CAdpcmExtension();

    unsigned short GetSize() const override { return static_cast<unsigned short>(4 + 4 * count); }
    using CWindowsAudioFormatExtension::Read;
    using CWindowsAudioFormatExtension::Write;
    // RESULT_FORMAT_ERROR for more than MaxPredictors pairs.
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetSamplesPerBlock() const { return samplesPerBlock; }
    int GetPredictorCount() const { return count; }
    // The i-th coefficient pair, or null outside 0 .. count - 1.
    const int16_t* GetPredictor(int i) const;

private:
    uint16_t samplesPerBlock = 0;
    uint16_t count = 0;
    int16_t coefficients[MaxPredictors][2] = {};
};

// IMAADPCMWAVEFORMAT (tag 0x0011).
class CImaAdpcmExtension : public CWindowsAudioFormatExtension {
public:
    CImaAdpcmExtension();

    unsigned short GetSize() const override { return 2; }
    using CWindowsAudioFormatExtension::Read;
    using CWindowsAudioFormatExtension::Write;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetSamplesPerBlock() const { return samplesPerBlock; }

private:
    uint16_t samplesPerBlock = 0;
};

// MPEG1WAVEFORMAT (tag 0x0050).
class CMpeg1AudioExtension : public CWindowsAudioFormatExtension {
public:
    CMpeg1AudioExtension();

    unsigned short GetSize() const override { return 22; }
    using CWindowsAudioFormatExtension::Read;
    using CWindowsAudioFormatExtension::Write;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetHeadLayer() const { return headLayer; }
    uint32_t GetHeadBitRate() const { return headBitRate; }
    int GetHeadMode() const { return headMode; }
    int GetHeadModeExtension() const { return headModeExtension; }
    int GetHeadEmphasis() const { return headEmphasis; }
    int GetHeadFlags() const { return headFlags; }
    uint64_t GetPresentationTimeStamp() const { return presentationTimeStamp; }

private:
    uint16_t headLayer = 0;
    uint32_t headBitRate = 0;
    uint16_t headMode = 0;
    uint16_t headModeExtension = 0;
    uint16_t headEmphasis = 0;
    uint16_t headFlags = 0;
    uint64_t presentationTimeStamp = 0;
};

// MPEGLAYER3WAVEFORMAT (tag 0x0055).
class CMpegLayer3Extension : public CWindowsAudioFormatExtension {
public:
    CMpegLayer3Extension();

    unsigned short GetSize() const override { return 12; }
    using CWindowsAudioFormatExtension::Read;
    using CWindowsAudioFormatExtension::Write;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetId() const { return id; }
    uint32_t GetFlags() const { return flags; }
    int GetBlockSize() const { return blockSize; }
    int GetFramesPerBlock() const { return framesPerBlock; }
    int GetCodecDelay() const { return codecDelay; }

private:
    uint16_t id = 0;
    uint32_t flags = 0;
    uint16_t blockSize = 0;
    uint16_t framesPerBlock = 0;
    uint16_t codecDelay = 0;
};

// Windows Media Audio 1 (tag 0x0160).
class CWma1Extension : public CWindowsAudioFormatExtension {
public:
    CWma1Extension();

    unsigned short GetSize() const override { return 4; }
    using CWindowsAudioFormatExtension::Read;
    using CWindowsAudioFormatExtension::Write;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetSamplesPerBlock() const { return samplesPerBlock; }
    int GetEncodeOptions() const { return encodeOptions; }

private:
    uint16_t samplesPerBlock = 0;
    uint16_t encodeOptions = 0;
};

// Windows Media Audio 2 (tag 0x0161).
class CWma2Extension : public CWindowsAudioFormatExtension {
public:
    CWma2Extension();

    unsigned short GetSize() const override { return 10; }
    using CWindowsAudioFormatExtension::Read;
    using CWindowsAudioFormatExtension::Write;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    uint32_t GetSamplesPerBlock() const { return samplesPerBlock; }
    int GetEncodeOptions() const { return encodeOptions; }
    uint32_t GetSuperBlockAlignment() const { return superBlockAlignment; }

private:
    uint32_t samplesPerBlock = 0;
    uint16_t encodeOptions = 0;
    uint32_t superBlockAlignment = 0;
};

// Windows Media Audio 9 (tags 0x0162 and 0x0163). Reserved fields are
// skipped when read and written as 0.
class CWma3Extension : public CWindowsAudioFormatExtension {
public:
    CWma3Extension();

    unsigned short GetSize() const override { return 18; }
    using CWindowsAudioFormatExtension::Read;
    using CWindowsAudioFormatExtension::Write;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetValidBitsPerSample() const { return validBitsPerSample; }
    uint32_t GetChannelMask() const { return channelMask; }
    int GetEncodeOptions() const { return encodeOptions; }

private:
    uint16_t validBitsPerSample = 0;
    uint32_t channelMask = 0;
    uint16_t encodeOptions = 0;
};

// WAVEFORMATEXTENSIBLE (tag 0xFFFE).
class CWindowsAudioFormatExtensible : public CWindowsAudioFormatExtension {
public:
    CWindowsAudioFormatExtensible();

    unsigned short GetSize() const override { return 22; }
    using CWindowsAudioFormatExtension::Read;
    using CWindowsAudioFormatExtension::Write;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetValidBitsPerSample() const { return validBitsPerSample; }
    uint32_t GetChannelMask() const { return channelMask; }
    const _Guid& GetSubFormat() const { return subFormat; }

private:
    uint16_t validBitsPerSample = 0;
    uint32_t channelMask = 0;
    _Guid subFormat;
};

// Any other tag: the bytes are kept as they came and written back unchanged.
class CDefaultWaveFormatExtension : public CWindowsAudioFormatExtension {
public:
    CDefaultWaveFormatExtension();
    ~CDefaultWaveFormatExtension() override;

    unsigned short GetSize() const override;
    // Keeps the array itself.
    int Read(CByteArray* bytes) override;
    using CWindowsAudioFormatExtension::Read;
    // The kept array with a reference added (null when none).
    int Write(CByteArray*& out) override;
    // The kept bytes.
    int Write(CBinaryWriter* writer) override;

private:
    CByteArray* bytes = nullptr;
};

} // namespace Orvelle::Kiv
