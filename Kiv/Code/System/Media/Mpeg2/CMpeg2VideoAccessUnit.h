#pragma once

#include "CObject.h"
#include "ObjectReferences.h"
#include "Rational.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryStream;
class CStream;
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

    // The scanner: the unit from the first start code at or after the
    // stream's position up to the next one, within the first length bytes.
    // 0 with out null while no unit is complete (the position unchanged);
    // with noMoreData the last unit runs to the end. out gets a new unit.
    static int Read(CMemoryStream* stream, int64_t length, bool noMoreData, CMpeg2VideoCodingUnit*& out);
    static int Read(CMemoryStream* stream, bool noMoreData, CMpeg2VideoCodingUnit*& out);
    // A new unit of length bytes (start code included) at offset.
    static int Read(CStream* stream, int64_t offset, int length, CMpeg2VideoCodingUnit*& out);
    // length bytes at the stream's position: 00 00 01, the type, the buffer;
    // RESULT_IO_ERROR when the start code or the bytes are not there.
    int Read(CStream* stream, int length);
    // Records the stream's position as the unit's, then writes the unit.
    int Write(CStream* stream);

    // Where the start code lay in the stream the unit came from or was last
    // written to; -1 until known.
    int64_t GetPosition() const { return position; }
    // RESULT_ARGUMENT_OUT_OF_RANGE for a negative position.
    int SetPosition(int64_t value);
    unsigned char GetUnitType() const { return unitType; }
    void SetUnitType(unsigned char value) { unitType = value; }
    // The bytes after the start code with a reference for the caller; null when none.
    CByteArray* GetBuffer() const;
    int SetBuffer(CByteArray* value);
    // For an extension unit its extension_start_code_identifier, else -1.
    int GetExtensionIdentifier() const;
    // An extension unit of that extension_start_code_identifier.
    bool IsExtension(int identifier) const {
        return identifier >= 0 && GetExtensionIdentifier() == identifier;
    }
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
    int64_t position = -1;
    unsigned char unitType = 0;
    CByteArray* buffer = nullptr;
};

// The start-code units of one MPEG-1 or MPEG-2 picture and the headers that
// lead into it, in stream order. The cursor is the list's own: a lookup by
// type or extension while walking with MoveNextCodingUnit does not disturb
// the walk, but the cursor is one per object, not per thread.
//
// Read keeps the slices as the bytes they came in (one copy, their start
// codes noted) and makes unit objects of them only when a caller asks for a
// unit by index or walks the list: lookups by type, counting and writing
// the picture out need no objects, so a picture that is only read and
// handed on costs one copy. Making them is safe while other threads read.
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
    // The scanner's units from the stream's position to its end (the last
    // one running to the end); no start code leaves the list empty.
    int Read(CMemoryStream* stream, bool headersOnly);
    // length bytes read at the stream's position, then as above.
    int Read(CStream* stream, int length, bool headersOnly);
    // As Read(bytes, length, false) where a scanner has already found every
    // start code: starts holds, in order, the offset of each 00 00 01 (the
    // first at 0) of the count in bytes.
    int Read(const unsigned char* bytes, int length, const int* starts, int count);
    // As the Read above, but the slices are measured, not kept: the units
    // before the first slice are kept, and of the slices only their start
    // codes and bytes are noted, so that lookups, the count and the written
    // length are those of the whole unit. Such a unit cannot be written
    // (RESULT_NOT_SUPPORTED) and its slices give no unit objects: it is for
    // an index, which reads the headers and hands on where the picture lies.
    // Any other unit behind the first slice has the whole unit kept instead.
    int ReadMeasured(const unsigned char* bytes, int length, const int* starts, int count);
    // Whether the slices were measured and not kept.
    bool IsMeasured() const { return measured; }
    // Clears the units and takes those of another unit, sharing its units'
    // objects and the bytes of its slices, in its order.
    int ShareUnitsOf(const CMpeg2VideoAccessUnit* other);

    int GetCount() const;
    // With a reference for the caller, or null.
    CMpeg2VideoCodingUnit* GetCodingUnit(int index) const;
    bool ContainsCodingUnit(unsigned char unitType) const;
    // The first unit of the start code, with a reference for the caller, or null.
    CMpeg2VideoCodingUnit* GetCodingUnitOfType(unsigned char unitType) const;
    // The first extension unit of that extension id, with a reference, or null.
    CMpeg2VideoCodingUnit* GetExtension(int identifier) const;
    int AddCodingUnit(CMpeg2VideoCodingUnit* unit);
    // Appends every unit of the list, in its order.
    int AddCodingUnits(CList<CMpeg2VideoCodingUnit>* list);
    void ClearCodingUnits();
    void ResetCodingUnits();
    bool MoveNextCodingUnit();
    // With a reference for the caller; null before the first or after the last unit.
    CMpeg2VideoCodingUnit* GetCurrentCodingUnit() const;
    // The first unit's position; -1 when there is none.
    int64_t GetPosition() const;
    // Bytes of every unit with its start code.
    int GetWrittenLength() const;
    int GetLength() const { return GetWrittenLength(); }
    // Writes every unit with its start code at out, which holds GetWrittenLength() bytes.
    void Write(unsigned char* out) const;
    // Every unit in list order (positions recorded); the first error ends it.
    int Write(CStream* stream);
    // Into a memory stream over the array, which must hold GetLength() bytes.
    int Write(CByteArray* bytes);

private:
    // The list to read: the headers' while the slices are bytes, the whole one
    // once made.
    CList<CMpeg2VideoCodingUnit>* List() const;
    // Makes the slices' unit objects, once.
    CList<CMpeg2VideoCodingUnit>* Expand() const;
    // Before a change: one list holding every unit, no bytes kept aside.
    void Settle();
    // The units from offsets (start codes in bytes) into the list, the first
    // slice and what follows it kept as bytes (or, measuring, only noted).
    int Build(const unsigned char* bytes, int length, const std::vector<int>& offsets, bool measure = false);
    // The checks of the Read that takes start codes, then Build.
    int BuildFromStarts(const unsigned char* bytes, int length, const int* starts, int count, bool measure);
    // The type of tail unit k, or of its extension for an extension unit.
    bool TailHolds(unsigned char unitType, int identifier) const;
    int TailLength() const;

    CList<CMpeg2VideoCodingUnit>* units;
    // The first slice's start code on: bytes and the offsets of their start codes.
    CByteArray* tail = nullptr;
    std::vector<int> tailStarts;
    // Measured slices: no bytes, their start codes' types and their length.
    bool measured = false;
    std::vector<unsigned char> tailTypes;
    int measuredLength = 0;
    // Every unit once the tail was asked for by index (units' objects first).
    mutable std::atomic<CList<CMpeg2VideoCodingUnit>*> expanded{nullptr};
};

struct CMpeg2VideoSequenceExtension;
struct CMpeg2VideoSequenceDisplayExtension;

// sequence_header(): the fields a reader describes a track with.
struct CMpeg2VideoSequenceHeader {
    int horizontalSize = 0;
    int verticalSize = 0;
    int aspectRatioInformation = 0;
    int frameRateCode = 0;
    int bitRateValue = 0;
    int vbvBufferSizeValue = 0;
    bool constrainedParameters = false;
    bool loadIntraQuantiserMatrix = false;
    unsigned char intraQuantiserMatrix[64] = {};
    bool loadNonIntraQuantiserMatrix = false;
    unsigned char nonIntraQuantiserMatrix[64] = {};

    // RESULT_ARGUMENT_NULL for null, RESULT_ARGUMENT_OUT_OF_RANGE for another
    // unit type, RESULT_FORMAT_ERROR for a missing marker bit or short unit.
    // MPEG-1 streams are read without checking the marker bit, which some
    // encoders leave 0. Loaded quantiser matrices are logged at level 5.
    int Read(const CMpeg2VideoCodingUnit* unit, bool checkMarker = true);
    // From frame_rate_code (1: 24000/1001 ... 8: 60/1) in the standard's
    // unreduced form (3: 50/2, 4: 60000/2002, 5: 60/2); 0/1 for other codes.
    Rational<int> GetFrameRate() const;
    // With the extension's size extensions when one is given.
    int GetWidth(const CMpeg2VideoSequenceExtension* extension = nullptr) const;
    int GetHeight(const CMpeg2VideoSequenceExtension* extension = nullptr) const;
    // Bits per second, with the extension's high bits when one is given.
    uint32_t GetBitRate(const CMpeg2VideoSequenceExtension* extension = nullptr) const;
    // Bits, with the extension's high bits when one is given.
    uint32_t GetVbvBufferSize(const CMpeg2VideoSequenceExtension* extension = nullptr) const;
    // The sample aspect ratio from aspect_ratio_information and the display
    // size (the display extension's where it gives one), lowest terms; 0/1
    // for a code without a ratio. Frames coded with 32 lines above a
    // 576- or 480-line picture (608, 512 at 704 or 720 wide) count as it.
    Rational<int> GetPixelAspectRatio(const CMpeg2VideoSequenceDisplayExtension* display = nullptr) const;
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

    // RESULT_ERROR for an extension of another id.
    int Read(const CMpeg2VideoCodingUnit* unit);
    int GetProfileAndLevel() const { return profileAndLevel; }
    bool IsProgressiveSequence() const { return progressiveSequence; }
    int GetChromaFormat() const { return chromaFormat; }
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

    // RESULT_ERROR for an extension of another id. display_vertical_size is
    // read only behind a marker bit of 1 (0 otherwise): streams that leave
    // the marker 0 are still described.
    int Read(const CMpeg2VideoCodingUnit* unit);
    int GetColorPrimaries() const { return colourPrimaries; }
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

    // RESULT_BAD_ORDER_ERROR for a unit of another type; the marker bit is
    // not checked (streams leave it 0).
    int Read(const CMpeg2VideoCodingUnit* unit);
    bool GetDropFrame() const { return dropFrame; }
    void SetDropFrame(bool value) { dropFrame = value; }
    void GetTimeCode(int& h, int& m, int& s, int& p) const {
        h = hours;
        m = minutes;
        s = seconds;
        p = pictures;
    }
    // RESULT_ARGUMENT_OUT_OF_RANGE, nothing changed, for hours above 23 or
    // minutes, seconds or pictures above 59.
    int SetTimeCode(int hours, int minutes, int seconds, int pictures);
    // Makes the unit a GOP header: type 0xB8 and a new 4-byte buffer of the
    // fields, a marker bit of 1 and 5 zero bits.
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
