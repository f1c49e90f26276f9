#pragma once

#include "CObject.h"
#include "ObjectReferences.h"
#include "Rational.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CVideoProperties;
template <typename T> class CList;

// One start-code unit of an MPEG-2 video stream (MPEG-1 data references and
// properties keep theirs in this form too): the start code's
// last byte and the bytes behind it up to the next start code.
class CMpeg2VideoCodingUnit : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("m2cu");

    static constexpr unsigned char PictureStartCode = 0x00;
    static constexpr unsigned char SliceStartCode = 0x01;
    static constexpr unsigned char SequenceHeaderCode = 0xB3;
    static constexpr unsigned char ExtensionStartCode = 0xB5;
    static constexpr unsigned char SequenceEndCode = 0xB7;
    static constexpr unsigned char GroupStartCode = 0xB8;

    CMpeg2VideoCodingUnit();
    CMpeg2VideoCodingUnit(unsigned char unitType, const unsigned char* bytes, int length);
    ~CMpeg2VideoCodingUnit() override;

    unsigned char GetUnitType() const { return unitType; }
    void SetUnitType(unsigned char value) { unitType = value; }
    // The bytes after the start code with a reference for the caller; null when none.
    CByteArray* GetBuffer() const;
    int SetBuffer(CByteArray* value);
    // For an extension unit its extension_start_code_identifier, else -1.
    int GetExtensionIdentifier() const;
    // The unit's bytes with their start code: 4 + the buffer's length.
    int GetLength() const;
    // Writes 00 00 01, the type and the buffer at out, which holds GetLength() bytes.
    void Write(unsigned char* out) const;

    // Raises the bit rate and VBV buffer size of a sequence header whose
    // buffer goes on into its sequence extension, by what the caption data
    // that the properties ask for adds to every picture. The first header
    // fixes the amounts (kept on the properties); a later one is rewritten
    // only while it carries the stream's own values. RESULT_NOT_SUPPORTED
    // when the extension is not where the header says.
    int AdjustBitrate(CVideoProperties* properties);

private:
    unsigned char unitType = 0;
    CByteArray* buffer = nullptr;
};

// The start-code units of one MPEG-1 or MPEG-2 picture and the headers that
// lead into it, in stream order.
class CMpeg2VideoAccessUnit : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("m2au");

    CMpeg2VideoAccessUnit();
    ~CMpeg2VideoAccessUnit() override;

    // Clears the units and cuts the first length bytes at their start codes.
    // With headersOnly the scan stops at the first slice, which is not kept.
    // Bytes before the first start code are passed over; RESULT_FORMAT_ERROR
    // when there is no start code at all.
    int Read(const unsigned char* bytes, int length, bool headersOnly);
    int Read(CByteArray* bytes, int length, bool headersOnly);

    int GetCount() const;
    // With a reference for the caller, or null.
    CMpeg2VideoCodingUnit* GetCodingUnit(int index) const;
    bool ContainsCodingUnit(unsigned char unitType) const;
    // The first unit of the start code, with a reference for the caller, or null.
    CMpeg2VideoCodingUnit* GetCodingUnitOfType(unsigned char unitType) const;
    // The first extension unit of that extension id, with a reference, or null.
    CMpeg2VideoCodingUnit* GetExtension(int identifier) const;
    int AddCodingUnit(CMpeg2VideoCodingUnit* unit);
    void ClearCodingUnits();
    // Bytes of every unit with its start code.
    int GetWrittenLength() const;
    // Writes every unit with its start code at out, which holds GetWrittenLength() bytes.
    void Write(unsigned char* out) const;

private:
    CList<CMpeg2VideoCodingUnit>* units;
};

// sequence_header(): the fields a reader describes a track with.
struct CMpeg2VideoSequenceHeader {
    int horizontalSize = 0;
    int verticalSize = 0;
    int aspectRatioInformation = 0;
    int frameRateCode = 0;
    int bitRateValue = 0;
    int vbvBufferSizeValue = 0;
    bool constrainedParameters = false;

    // RESULT_ARGUMENT_NULL for null, RESULT_ARGUMENT_OUT_OF_RANGE for another
    // unit type, RESULT_FORMAT_ERROR for a missing marker bit or short unit.
    // MPEG-1 streams are read without checking the marker bit, which some
    // encoders leave 0.
    int Read(const CMpeg2VideoCodingUnit* unit, bool checkMarker = true);
    // From frame_rate_code (1: 24000/1001 ... 8: 60/1); 0/1 for other codes.
    Rational<int> GetFrameRate() const;
};

// sequence_extension() (extension id 1).
struct CMpeg2VideoSequenceExtension {
    int profileAndLevel = 0;
    bool progressiveSequence = false;
    int chromaFormat = 0;
    int horizontalSizeExtension = 0;
    int verticalSizeExtension = 0;
    int bitRateExtension = 0;
    int vbvBufferSizeExtension = 0;
    bool lowDelay = false;
    int frameRateExtensionN = 0;
    int frameRateExtensionD = 0;

    int Read(const CMpeg2VideoCodingUnit* unit);
};

// sequence_display_extension() (extension id 2).
struct CMpeg2VideoSequenceDisplayExtension {
    int videoFormat = 5;
    bool colourDescription = false;
    int colourPrimaries = 0;
    int transferCharacteristics = 0;
    int matrixCoefficients = 0;
    int displayHorizontalSize = 0;
    int displayVerticalSize = 0;

    int Read(const CMpeg2VideoCodingUnit* unit);
};

// group_of_pictures_header().
struct CMpeg2VideoGopHeader {
    bool dropFrame = false;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int pictures = 0;
    bool closedGop = false;
    bool brokenLink = false;

    int Read(const CMpeg2VideoCodingUnit* unit);
    // RESULT_ARGUMENT_OUT_OF_RANGE, nothing changed, for hours above 23 or
    // minutes, seconds or pictures above 59.
    int SetTimeCode(int hours, int minutes, int seconds, int pictures);
    // Puts the fields back into the unit's first four bytes (a new buffer;
    // the bits behind the fields are kept).
    int Write(CMpeg2VideoCodingUnit* unit) const;
};

// picture_header(): temporal_reference and picture_coding_type (1 I, 2 P, 3 B).
struct CMpeg2VideoPictureHeader {
    int temporalReference = 0;
    int pictureCodingType = 0;

    int Read(const CMpeg2VideoCodingUnit* unit);
};

// picture_coding_extension() (extension id 8).
struct CMpeg2VideoPictureCodingExtension {
    int intraDcPrecision = 0;
    int pictureStructure = 0;
    bool topFieldFirst = false;
    bool framePredFrameDct = false;
    bool repeatFirstField = false;
    bool progressiveFrame = false;

    int Read(const CMpeg2VideoCodingUnit* unit);
};

} // namespace Orvelle::Kiv
