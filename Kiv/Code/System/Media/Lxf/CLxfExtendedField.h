#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;

// One entry of a clip header's extended-field list: a length byte, then
// that many bytes of content. The entry's place in the list is its type.
class CLxfExtendedField : public CObject {
public:
    static constexpr int VideoInfoType = 4;
    static constexpr int AudioTrackInfoType = 23;

    CLxfExtendedField() : CObject(0) {}

    // Bytes the entry takes in the list, its length byte included.
    virtual int GetLength() = 0;
    // The content after the length byte; length is that byte.
    virtual int Read(CBinaryReader* reader, int length) = 0;
    // Fields are only read: RESULT_NOT_IMPLEMENTED.
    virtual int Write(CBinaryWriter* writer);

    // The object for a field type (one reference, the caller's).
    static CLxfExtendedField* Create(int fieldType);
};

// Picture description: frame rate, scan type, picture height, chroma format
// and pixel aspect ratio, each as a code.
class CLxfVideoInfoField : public CLxfExtendedField {
public:
    // Always 16 content bytes, whatever the length byte says.
    int GetLength() override { return 17; }
    int Read(CBinaryReader* reader, int length) override;

    int GetFrameRateCode() const { return frameRateCode; }
    // 0 interlaced, 1 progressive.
    int GetScanType() const { return scanType; }
    int GetVerticalSizeCode() const { return verticalSizeCode; }
    uint8_t GetChromaFormat() const { return chromaFormat; }
    uint8_t GetPixelAspectRatio() const { return pixelAspectRatio; }

private:
    int frameRateCode = 0;
    int scanType = 0;
    int verticalSizeCode = 0;
    uint8_t chromaFormat = 0;
    uint8_t pixelAspectRatio = 0;
    uint8_t lowBits = 0;
};

// Two bytes for each of 16 audio tracks.
class CLxfAudioTrackInfo : public CLxfExtendedField {
public:
    static constexpr int TrackCount = 16;

    int GetLength() override { return 33; }
    // Keeps the first 32 bytes and skips the rest of a longer entry.
    int Read(CBinaryReader* reader, int length) override;
    // The low and high nibbles of the track's first byte and its second
    // byte; RESULT_ARGUMENT_OUT_OF_RANGE outside tracks 0-15.
    int GetAudioTrackInfo(int track, uint8_t& low, uint8_t& high, uint8_t& second) const;

private:
    uint8_t bytes[2 * TrackCount] = {};
};

// Any other entry, kept as its bytes.
class CLxfDefaultExtendedField : public CLxfExtendedField {
public:
    int GetLength() override { return length + 1; }
    int Read(CBinaryReader* reader, int length) override;

    const uint8_t* GetData() const { return data; }

private:
    int length = 0;
    uint8_t data[255] = {};
};

} // namespace Orvelle::Kiv
