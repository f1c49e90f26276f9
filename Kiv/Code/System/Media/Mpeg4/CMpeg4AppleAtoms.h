#pragma once

#include "Media/Mpeg4/CMpeg4Box.h"
#include "ObjectReferences.h"
#include "Rational.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMpeg4ElementaryStreamDescriptor;

// --- video sample-entry atoms ---

// 'clap': the clean aperture as four rationals.
class CMpeg4AppleCleanAperture : public CMpeg4Box {
public:
    CMpeg4AppleCleanAperture();
    CMpeg4AppleCleanAperture(int64_t position, uint32_t size);

    uint32_t GetSize() override { return 40; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    Rational<int32_t> GetWidth() const { return values[0]; }
    Rational<int32_t> GetHeight() const { return values[1]; }
    Rational<int32_t> GetHorizontalOffset() const { return values[2]; }
    Rational<int32_t> GetVerticalOffset() const { return values[3]; }
    // Width and height: numerator 0 or more; all: denominator 1 or more.
    int SetWidth(Rational<int32_t> value);
    int SetHeight(Rational<int32_t> value);
    int SetHorizontalOffset(Rational<int32_t> value);
    int SetVerticalOffset(Rational<int32_t> value);

private:
    Rational<int32_t> values[4];
};

// 'pasp': horizontal and vertical spacing.
class CMpeg4ApplePixelAspectRatio : public CMpeg4Box {
public:
    CMpeg4ApplePixelAspectRatio();
    CMpeg4ApplePixelAspectRatio(int64_t position, uint32_t size);

    uint32_t GetSize() override { return 16; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    Rational<int32_t> GetPixelAspectRatio() const { return {horizontal, vertical}; }
    int SetHorizontalSpacing(int32_t value);
    int SetVerticalSpacing(int32_t value);

private:
    int32_t horizontal;
    int32_t vertical;
};

// 'colr': parameter type, primaries, transfer function and matrix.
class CMpeg4AppleColorInformation : public CMpeg4Box {
public:
    CMpeg4AppleColorInformation();
    CMpeg4AppleColorInformation(int64_t position, uint32_t size);

    uint32_t GetSize() override { return 18; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    uint32_t GetParameterType() const { return parameterType; }
    uint16_t GetPrimaries() const { return primaries; }
    uint16_t GetTransferFunction() const { return transferFunction; }
    uint16_t GetMatrix() const { return matrix; }
    // RESULT_NOT_SUPPORTED for a value the system does not write.
    int SetPrimaries(uint16_t value);
    int SetTransferFunction(uint16_t value);
    int SetMatrix(uint16_t value);

private:
    uint32_t parameterType;
    uint16_t primaries = 0;
    uint16_t transferFunction = 0;
    uint16_t matrix = 0;
};

// 'fiel': field count and field detail.
class CMpeg4AppleFieldInformation : public CMpeg4Box {
public:
    CMpeg4AppleFieldInformation();
    CMpeg4AppleFieldInformation(int64_t position, uint32_t size);

    uint32_t GetSize() override { return 10; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    uint8_t GetFields() const { return fields; }
    uint8_t GetDetail() const { return detail; }
    int SetFields(uint8_t value);
    int SetDetail(uint8_t value);

private:
    uint8_t fields = 0;
    uint8_t detail = 0;
};

// 'ACLR' and 'APRG': constant atoms Avid tools expect.
class CMpeg4AvidColor : public CMpeg4Box {
public:
    CMpeg4AvidColor();
    uint32_t GetSize() override { return 24; }
    int Write(CBinaryWriter* writer) override;
};

class CMpeg4AvidProgram : public CMpeg4Box {
public:
    CMpeg4AvidProgram();
    uint32_t GetSize() override { return 24; }
    int Write(CBinaryWriter* writer) override;
};

// 'ARES': the Avid resolution of a sample entry.
class CMpeg4AvidResolution : public CMpeg4Box {
public:
    struct Profile {
        uint32_t format;
        uint32_t codec;
        int32_t width;
        int32_t height;
        bool interlaced;
        int32_t compressionId;
        int32_t value1;
        int32_t value2;
    };
    // Ended by a row of zeros.
    static const Profile Profiles[];

    CMpeg4AvidResolution(int32_t compressionId, int32_t width, int32_t height, int32_t fieldCount,
                         int32_t value1, int32_t value2);
    CMpeg4AvidResolution(int64_t position, uint32_t size);

    uint32_t GetSize() override { return 120; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int32_t GetCompressionId() const { return values[0]; }
    int32_t GetWidth() const { return values[1]; }
    int32_t GetHeight() const { return values[2]; }
    int32_t GetFieldCount() const { return values[3]; }
    int32_t GetValue1() const { return values[4]; }
    int32_t GetValue2() const { return values[5]; }
    // The first row for the compression id and picture, or null.
    static const Profile* FindProfile(int32_t compressionId, int32_t width, int32_t height, bool interlaced);

private:
    int32_t values[6] = {};
};

// --- sound sample-entry atoms ---

// 'frma': the underlying data format.
class CMpeg4AppleAudioFormat : public CMpeg4Box {
public:
    explicit CMpeg4AppleAudioFormat(uint32_t format);
    CMpeg4AppleAudioFormat(int64_t position, uint32_t size);
    uint32_t GetSize() override { return 12; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    uint32_t GetFormat() const { return format; }

private:
    uint32_t format;
};

// 'enda': non-zero for little-endian samples.
class CMpeg4AppleAudioEndian : public CMpeg4Box {
public:
    explicit CMpeg4AppleAudioEndian(bool littleEndian);
    CMpeg4AppleAudioEndian(int64_t position, uint32_t size);
    uint32_t GetSize() override { return 10; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    int16_t GetLittleEndian() const { return littleEndian; }

private:
    int16_t littleEndian;
};

// The 8-byte atom of type 0 that ends a 'wave' list.
class CMpeg4AppleAudioTerminator : public CMpeg4Box {
public:
    CMpeg4AppleAudioTerminator();
    CMpeg4AppleAudioTerminator(int64_t position, uint32_t size);
};

// 'wave': the decompression parameters of a sound entry.
class CMpeg4AppleAudioDecompressionParams : public CMpeg4Box {
public:
    explicit CMpeg4AppleAudioDecompressionParams(uint32_t format);
    CMpeg4AppleAudioDecompressionParams(uint32_t format, bool littleEndian);
    CMpeg4AppleAudioDecompressionParams(int64_t position, uint32_t size);
    ~CMpeg4AppleAudioDecompressionParams() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // -1 without 'enda'; else the binary reader's order code (1 little, 2 big).
    int GetByteOrder() const;
    uint32_t GetFormat() const;
    // With a reference added, or null.
    CMpeg4ElementaryStreamDescriptor* GetElementaryStreamDescriptor() const;
    void SetElementaryStreamDescriptor(CMpeg4ElementaryStreamDescriptor* descriptor);
    CMpeg4Box* GetAc3SpecificBox() const { return AddReference(ac3); }
    CMpeg4Box* GetAlacSpecificBox() const { return AddReference(alac); }
    CMpeg4Box* GetEc3SpecificBox() const { return AddReference(ec3); }

private:
    CMpeg4AppleAudioFormat* format = nullptr;
    CMpeg4AppleAudioEndian* endian = nullptr;
    CMpeg4ElementaryStreamDescriptor* esds = nullptr;
    // The codec-configuration boxes are kept as their bytes.
    CMpeg4Box* ac3 = nullptr;
    CMpeg4Box* alac = nullptr;
    CMpeg4Box* ec3 = nullptr;
    CMpeg4AppleAudioTerminator* terminator = nullptr;
};

// The channel layout record as the sound APIs lay it out.
struct AudioChannelDescription {
    uint32_t mChannelLabel;
    uint32_t mChannelFlags;
    float mCoordinates[3];
};

struct AudioChannelLayout {
    uint32_t mChannelLayoutTag;
    uint32_t mChannelBitmap;
    uint32_t mNumberChannelDescriptions;
    AudioChannelDescription mChannelDescriptions[1];
};

// 'chan': a channel layout.
class CMpeg4AppleAudioChannelLayout : public CMpeg4FullBox {
public:
    CMpeg4AppleAudioChannelLayout();
    CMpeg4AppleAudioChannelLayout(int64_t position, uint32_t size);
    ~CMpeg4AppleAudioChannelLayout() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // Copies the layout; always 0.
    int SetAudioChannelLayout(const AudioChannelLayout* value);
    // The held record (not a copy), or null.
    const AudioChannelLayout* GetAudioChannelLayout() const { return layout; }

private:
    static size_t RecordBytes(uint32_t descriptions);

    AudioChannelLayout* layout = nullptr;
};

// 'absd': a stream basic description, kept as read.
class CMpeg4AppleAudioStreamBasicDescription : public CMpeg4Box {
public:
    CMpeg4AppleAudioStreamBasicDescription(int64_t position, uint32_t size);
    uint32_t GetSize() override { return 48; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    double sampleRate = 0;
    uint32_t words[8] = {};
};

// --- track atoms ---

// 'load': preload settings and default hints.
class CMpeg4AppleTrackLoadSettings : public CMpeg4Box {
public:
    CMpeg4AppleTrackLoadSettings();
    CMpeg4AppleTrackLoadSettings(int64_t position, uint32_t size);
    uint32_t GetSize() override { return 24; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    void SetHints(int32_t value) { words[3] = value; }
    int32_t GetHints() const { return words[3]; }

private:
    int32_t words[4] = {};
};

// 'clef', 'prof' or 'enof': aperture dimensions in 16.16.
class CMpeg4AppleTrackApertureDimensions : public CMpeg4FullBox {
public:
    explicit CMpeg4AppleTrackApertureDimensions(uint32_t type);
    CMpeg4AppleTrackApertureDimensions(int64_t position, uint32_t size, uint32_t type);
    uint32_t GetSize() override { return 20; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    // Whole pixels.
    void SetWidth(uint32_t pixels) { width = pixels << 16; }
    void SetHeight(uint32_t pixels) { height = pixels << 16; }
    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }

private:
    uint32_t width = 0;
    uint32_t height = 0;
};

// 'tapt': the clean, production and encoded apertures.
class CMpeg4AppleTrackApertureMode : public CMpeg4Box {
public:
    CMpeg4AppleTrackApertureMode();
    CMpeg4AppleTrackApertureMode(int64_t position, uint32_t size);
    ~CMpeg4AppleTrackApertureMode() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    CMpeg4AppleTrackApertureDimensions* GetCleanDimensions() const { return AddReference(dimensions[0]); }
    CMpeg4AppleTrackApertureDimensions* GetProductionDimensions() const {
        return AddReference(dimensions[1]);
    }
    CMpeg4AppleTrackApertureDimensions* GetEncodedDimensions() const { return AddReference(dimensions[2]); }

private:
    CMpeg4AppleTrackApertureDimensions* dimensions[3] = {};
};

} // namespace Orvelle::Kiv
