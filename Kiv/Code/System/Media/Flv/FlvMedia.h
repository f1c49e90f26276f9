#pragma once

#include "Media/Flv/FlvTypes.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;

// An audio or video tag: a media header, then a payload of length bytes at
// position in the file. The payload is held in memory only when a buffer was
// set, or when the tag is a codec sequence header.
class CFlvMediaTag : public CFlvTag {
public:
    explicit CFlvMediaTag(unsigned char tagType);
    ~CFlvMediaTag() override;

    int64_t GetPosition() const { return position; }
    int GetLength() const { return length; }
    void SetLength(int value) { length = value; }
    // With a reference for the caller, or null.
    CByteArray* GetBuffer() const;
    void SetBuffer(CByteArray* buffer);

protected:
    // After the media header: notes where the payload lies and reads it
    // into the buffer when one is held.
    int ReadPayload(CBinaryReader* reader);
    int WritePayload(CBinaryWriter* writer);

    int64_t position = -1;
    int length = 0;
    CByteArray* buffer = nullptr;
};

class CFlvAudioTag : public CFlvMediaTag {
public:
    enum SoundFormat : uint8_t {
        LinearPcm = 0,
        Adpcm = 1,
        Mp3 = 2,
        LinearPcmLittleEndian = 3,
        Nellymoser16kMono = 4,
        Nellymoser8kMono = 5,
        Nellymoser = 6,
        Aac = 10,
    };
    enum SoundRate : uint8_t { Rate5500 = 0, Rate11025 = 1, Rate22050 = 2, Rate44100 = 3 };
    enum SoundSize : uint8_t { Size8Bit = 0, Size16Bit = 1 };
    enum SoundType : uint8_t { Mono = 0, Stereo = 1 };
    enum AacPacketType : uint8_t { AacSequenceHeader = 0, AacRaw = 1 };

    CFlvAudioTag();

    uint8_t GetSoundFormat() const { return header >> 4; }
    int SetSoundFormat(uint8_t value) { return SetBits(4, 0x0F, value); }
    uint8_t GetSoundRate() const { return (header >> 2) & 0x03; }
    int SetSoundRate(uint8_t value) { return SetBits(2, 0x03, value); }
    uint8_t GetSoundSize() const { return (header >> 1) & 0x01; }
    int SetSoundSize(uint8_t value) { return SetBits(1, 0x01, value); }
    uint8_t GetSoundType() const { return header & 0x01; }
    int SetSoundType(uint8_t value) { return SetBits(0, 0x01, value); }
    uint8_t GetAacPacketType() const { return aacPacketType; }
    int SetAacPacketType(uint8_t value) {
        aacPacketType = value;
        return 0;
    }
    bool IsAac() const { return GetSoundFormat() == Aac; }

    int GetDataSize() override;
    // RESULT_FORMAT_ERROR for a DataSize too small for the media header.
    int ReadData(CBinaryReader* reader) override;
    int WriteData(CBinaryWriter* writer) override;

private:
    int SetBits(int shift, uint8_t mask, uint8_t value) {
        header = static_cast<uint8_t>((header & ~(mask << shift)) | (value & mask) << shift);
        return 0;
    }

    uint8_t header = 0;
    uint8_t aacPacketType = 0;
};

class CFlvVideoTag : public CFlvMediaTag {
public:
    enum PictureType : uint8_t { KeyFrame = 1, InterFrame = 2, DisposableInterFrame = 3 };
    enum VideoFormat : uint8_t { SorensonH263 = 2, ScreenVideo = 3, On2Vp6 = 4, Avc = 7 };
    enum AvcPacketType : uint8_t { AvcSequenceHeader = 0, AvcNalUnits = 1, AvcEndOfSequence = 2 };

    CFlvVideoTag();

    // The frame type.
    uint8_t GetPictureType() const { return header >> 4; }
    int SetPictureType(uint8_t value) { return SetBits(4, value); }
    // The codec id.
    uint8_t GetVideoFormat() const { return header & 0x0F; }
    int SetVideoFormat(uint8_t value) { return SetBits(0, value); }
    uint8_t GetAvcPacketType() const { return avcPacketType; }
    int SetAvcPacketType(uint8_t value) {
        avcPacketType = value;
        return 0;
    }
    int GetCompositionOffset() const { return compositionOffset; }
    int SetCompositionOffset(int value) {
        compositionOffset = value;
        return 0;
    }
    bool IsAvc() const { return GetVideoFormat() == Avc; }

    int GetDataSize() override;
    // RESULT_FORMAT_ERROR for a DataSize too small for the media header.
    int ReadData(CBinaryReader* reader) override;
    int WriteData(CBinaryWriter* writer) override;

private:
    int SetBits(int shift, uint8_t value) {
        header = static_cast<uint8_t>((header & ~(0x0F << shift)) | (value & 0x0F) << shift);
        return 0;
    }

    uint8_t header = 0;
    uint8_t avcPacketType = 0;
    int compositionOffset = 0;
};

} // namespace Orvelle::Kiv
