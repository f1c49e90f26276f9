#pragma once

#include "CObject.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CByteArray;
class CMpeg2DvbSubtitleSegment;

// The typed form of one raw subtitling segment of a display set. Only
// reading is offered.
class CDvbSubtitleSegment : public CObject {
public:
    ~CDvbSubtitleSegment() override;

    virtual uint8_t GetSegmentType() const = 0;
    // Checks the raw segment's type, takes its page and reads its data; what
    // was read before a failure stays.
    virtual int Read(CMpeg2DvbSubtitleSegment* segment);
    // RESULT_NOT_IMPLEMENTED.
    virtual int Write(CMpeg2DvbSubtitleSegment*& segment);

    uint16_t GetPageIdentifier() const { return pageId; }

protected:
    explicit CDvbSubtitleSegment(uint32_t type);
    // Reads the fields from the segment data; length is the data's length.
    virtual int ReadData(CBinaryReader* reader, int length) = 0;

private:
    uint16_t pageId = 0;
};

// Display definition: the size of the display the page is authored for and
// an optional window inside it.
class CDvbSubtitleDisplayDefinition : public CDvbSubtitleSegment {
public:
    static constexpr uint8_t SegmentType = 0x14;
    CDvbSubtitleDisplayDefinition();

    uint8_t GetSegmentType() const override { return SegmentType; }
    void GetExtent(uint16_t& width, uint16_t& height) const;
    // The window's top-left corner; (0, 0) without a window.
    void GetWindowOrigin(uint16_t& x, uint16_t& y) const;

protected:
    int ReadData(CBinaryReader* reader, int length) override;

private:
    uint8_t flags = 0;
    uint16_t width = 0, height = 0;
    uint16_t windowMinX = 0, windowMaxX = 0, windowMinY = 0, windowMaxY = 0;
};

// Page composition: the page's state and where its regions sit.
class CDvbSubtitlePageComposition : public CDvbSubtitleSegment {
public:
    static constexpr uint8_t SegmentType = 0x10;
    static constexpr int MaximumRegions = 256;
    CDvbSubtitlePageComposition();

    uint8_t GetSegmentType() const override { return SegmentType; }
    // 0 normal case, 1 acquisition point, 2 mode change.
    int GetPageState() const { return (versionState >> 2) & 3; }
    int GetRegionCount() const { return regionCount; }
    bool ContainsRegion(uint8_t id) const;
    // RESULT_INDEX_OUT_OF_RANGE when the page does not list the region.
    int GetRegionOrigin(uint8_t id, uint16_t& x, uint16_t& y) const;

protected:
    int ReadData(CBinaryReader* reader, int length) override;

private:
    struct Region {
        uint8_t id;
        uint16_t x, y;
    };
    uint8_t timeOut = 0;
    uint8_t versionState = 0;
    int regionCount = 0;
    Region regions[MaximumRegions] = {};
};

// Region composition: a region's size, depth, colour table and the objects
// placed in it.
class CDvbSubtitleRegionComposition : public CDvbSubtitleSegment {
public:
    static constexpr uint8_t SegmentType = 0x11;
    static constexpr int MaximumObjects = 16;
    CDvbSubtitleRegionComposition();

    uint8_t GetSegmentType() const override { return SegmentType; }
    uint8_t GetIdentifier() const { return regionId; }
    void GetExtent(uint16_t& w, uint16_t& h) const;
    uint8_t GetClutIdentifier() const { return clutId; }
    // Bits per pixel the region is decoded at: 2, 4 or 8 for the
    // compatibility levels 1 to 3 (1 for level 0).
    int GetPixelDepth() const;
    // The background pixel code at the region's depth.
    int GetFillColor() const;
    int GetObjectCount() const { return objectCount; }
    bool ContainsObject(uint16_t id) const;
    // The object's position in the region; RESULT_INDEX_OUT_OF_RANGE when not listed.
    int GetObjectOrigin(uint16_t id, uint16_t& x, uint16_t& y) const;

protected:
    int ReadData(CBinaryReader* reader, int length) override;

private:
    struct Object {
        uint16_t id;
        uint16_t horizontal, vertical;
        uint8_t foreground, background;
    };
    uint8_t regionId = 0;
    uint8_t versionFill = 0;
    uint16_t width = 0, height = 0;
    uint8_t depthByte = 0;
    uint8_t clutId = 0;
    uint16_t pixelCodes = 0;
    int objectCount = 0;
    Object objects[MaximumObjects] = {};
};

// CLUT definition: colours for some entries of the 4-, 16- and 256-entry
// tables. Colours are words A << 24 | R << 16 | G << 8 | B ('BGRA' in memory).
class CDvbSubtitleColorDefinition : public CDvbSubtitleSegment {
public:
    static constexpr uint8_t SegmentType = 0x12;
    // One entry for every id of each of the three tables.
    static constexpr int MaximumEntries = 4 + 16 + 256;
    static constexpr uint8_t Flag2Bit = 0x80;
    static constexpr uint8_t Flag4Bit = 0x40;
    static constexpr uint8_t Flag8Bit = 0x20;
    static constexpr uint8_t FlagFullRange = 0x01;
    CDvbSubtitleColorDefinition();

    uint8_t GetSegmentType() const override { return SegmentType; }
    uint8_t GetIdentifier() const { return clutId; }
    int GetEntryCount() const { return entryCount; }

    // Fills the entries meant for a table of count words; the others keep
    // what the table held. Only 'BGRA'.
    int GetTable(uint32_t format, uint32_t* table, int count) const;
    // The standard's default table of 4, 16 or 256 words. Only 'BGRA'.
    static int GetDefaultTable(uint32_t format, uint32_t* table, int count);
    static int GetDefaultTable4(uint32_t format, uint32_t* table);
    // A colour word from Y, Cr, Cb and T.
    static uint32_t ToColor(uint8_t y, uint8_t cr, uint8_t cb, uint8_t t);

protected:
    int ReadData(CBinaryReader* reader, int length) override;

private:
    struct Entry {
        uint8_t id;
        uint8_t flags;
        uint8_t y, cr, cb, t;
    };
    uint8_t clutId = 0;
    uint8_t version = 0;
    int entryCount = 0;
    Entry entries[MaximumEntries] = {};
};

// A run of bits read most significant first; reads past the end fail with
// RESULT_ARGUMENT_OUT_OF_RANGE and leave the position alone.
// Up to 24 bits a read. Inline: the pixel strings call it for every code.
struct DvbPixelBits {
    const uint8_t* data;
    int64_t length; // in bits
    int64_t position;
    int Read(int count, uint32_t& value) {
        if (count < 0 || count > 24 || position + count > length) return RESULT_ARGUMENT_OUT_OF_RANGE;
        // Up to four bytes from the one holding the position, zeros past the end.
        const int64_t at = position >> 3;
        const int64_t left = (length + 7) / 8 - at;
        uint32_t word = 0;
        if (left >= 4) {
            word = static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16 |
                   static_cast<uint32_t>(data[at + 2]) << 8 | data[at + 3];
        } else {
            for (int64_t i = 0; i < left; ++i)
                word |= static_cast<uint32_t>(data[at + i]) << (24 - 8 * i);
        }
        value = count == 0 ? 0 : (word << (position & 7)) >> (32 - count);
        position += count;
        return 0;
    }
};

// Object data: a picture coded as pixel-code strings for the top and bottom
// fields, or a string of character codes.
class CDvbSubtitleObjectData : public CDvbSubtitleSegment {
public:
    static constexpr uint8_t SegmentType = 0x13;
    // Pixel codes a line may hold.
    static constexpr int MaximumLineLength = 4096;
    CDvbSubtitleObjectData();
    ~CDvbSubtitleObjectData() override;

    uint8_t GetSegmentType() const override { return SegmentType; }
    uint16_t GetIdentifier() const { return objectId; }
    // 0 pixels, 1 characters.
    int GetObjectCoding() const { return (coding >> 2) & 3; }
    // The character codes, 0 after the last (256 slots).
    const uint32_t* GetCharacterCodes() const { return characters; }

    // The whole object as words of the colour table (1 << depth entries),
    // the fields' lines interleaved, top first. lineRoom is what the region
    // leaves for a line right of the object (see ReadPixelString8).
    int GetFrame(int depth, const uint32_t* table, int& width, int& height, CByteArray*& pixels,
                 int lineRoom = MaximumLineLength);
    // One field's block as pixel codes (one byte each), line after line.
    int ReadPixelData(CByteArray* block, int depth, int& width, int& lines, CByteArray*& codes,
                      int lineRoom = MaximumLineLength);

    static int ReadPixelString2(DvbPixelBits& bits, const uint8_t* map, uint8_t* line, int& count);
    static int ReadPixelString4(DvbPixelBits& bits, const uint8_t* map, uint8_t* line, int& count);
    // Once the line holds lineRoom codes, a zero byte ends the string whether
    // or not the zero run length that completes the end code follows it:
    // some writers end full lines with the zero byte alone.
    static int ReadPixelString8(DvbPixelBits& bits, uint8_t* line, int& count,
                                int lineRoom = MaximumLineLength);

protected:
    int ReadData(CBinaryReader* reader, int length) override;

private:
    // Decodes a field into a buffer of pixel codes.
    int DecodeField(const uint8_t* data, int length, int depth, int lineRoom, int& width, int& lines,
                    uint8_t*& codes, int& capacity);

    uint16_t objectId = 0;
    uint8_t coding = 0;
    CByteArray* topField = nullptr;
    CByteArray* bottomField = nullptr;
    uint32_t characters[256] = {};
    uint8_t map2to4[4] = {0, 7, 8, 15};
    uint8_t map2to8[4] = {0x00, 0x77, 0x88, 0xFF};
    uint8_t map4to8[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                           0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
};

} // namespace Orvelle::Kiv
