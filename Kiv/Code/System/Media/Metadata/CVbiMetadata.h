#pragma once

#include "Media/Metadata/COrderedMetadataElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CC608Metadata;
class CMetadata;
class CTimeCodeMetadata;
class CVideoProperties;
class CVideoSample;

// One line of the vertical blanking interval of a frame. The line system
// holds the lines per frame (525, 625, 750, 1125 or 0) in bits 0-14 and the
// interlace flag in bit 15; field-2 lines are counted on from field 1. The
// pixel format is the sample coding of the line (4: 8-bit luma samples).
// Stored header: line system, line number, line width (16 bits each) and
// the pixel format (8 bits).
class CVbiLine : public CMetadataElement {
public:
    static constexpr int LumaSamples = 4;
    static constexpr int MaxDecodedSamples = 4096;

    // 525, 625, 750 or 1125 for a frame height or lines-per-frame value, else 0.
    static int GetLinesPerFrame(int height);
    // The frame line of a field line; RESULT_ARGUMENT_OUT_OF_RANGE for an unknown height.
    static int GetAbsoluteLineNumber(int height, int field, int line, int& absolute);
    // The field (0 for a progressive system) and the line within it.
    static int GetRelativeLineNumber(int height, int line, int& field, int& relative);

    // A line for the samples: a caption line when they decode as line 21,
    // else a dark line holding them. A line already in out is kept.
    // RESULT_ARGUMENT_OUT_OF_RANGE when the width exceeds the samples.
    static int Create(int lineSystem, bool interlaced, int lineNumber, int lineWidth, int pixelFormat,
                      CByteArray* samples, CVbiLine*& out);
    // Smooths the samples, follows their extremes and slices them into
    // bits (0 or 1) at the middle. RESULT_ARGUMENT_OUT_OF_RANGE above MaxDecodedSamples.
    static int Quantize(const unsigned char* samples, int count, unsigned char* bits);

    bool IsInterlaced() const { return (lineSystem & 0x8000) != 0; }
    int GetLineSystem() const { return lineSystem & 0x7FFF; }
    int GetLineNumber() const { return lineNumber; }
    int GetLineWidth() const { return lineWidth; }
    int GetPixelFormat() const { return pixelFormat; }
    bool IsDisplayOrder() const override { return true; }

    // The line's payload bytes (the caller's reference); kinds without samples hand out nothing.
    virtual int GetLineData(CByteArray*& out) = 0;

    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

protected:
    static constexpr int HeaderLength = 7;
    CVbiLine(uint32_t typeId, int lineSystem, bool interlaced, int lineNumber, int lineWidth,
             int pixelFormat);

private:
    uint16_t lineSystem;
    uint16_t lineNumber;
    uint16_t lineWidth;
    uint8_t pixelFormat;
};

// A line-21 caption line ('vbi6') holding the decoded CEA-608 pair.
class CVbiC608Line : public CVbiLine {
public:
    CVbiC608Line();
    CVbiC608Line(int lineSystem, bool interlaced, int lineNumber, int lineWidth, int pixelFormat);
    ~CVbiC608Line() override;

    // A new line (the caller's) when the bits decode as line 21, else null.
    static CVbiC608Line* Create(int lineSystem, bool interlaced, int lineNumber, int lineWidth,
                                int pixelFormat, const unsigned char* bits);
    // Decodes the line width's bits: clock run-in, start bit, two bytes of
    // odd parity. RESULT_ERROR, the element unchanged, when they do not decode.
    int SetQuantizedLine(const unsigned char* bits);
    // Samples per bit of the clock run-in (0 when there is none) and where it ends.
    double GetClockPeriod(const unsigned char* bits, int& end) const;

    CMetadataElement* GetElement() override;
    // 'c618', 'c628' or 'c638'; RESULT_NOT_SUPPORTED for others.
    int SetElement(CMetadataElement* element) override;
    int Extract(uint32_t typeId, CMetadataElement*& out) override;
    // The two data bytes; RESULT_NULL_POINTER without an element.
    int GetLineData(CByteArray*& out) override;

    int GetLength() override;
    using CVbiLine::Read;
    using CVbiLine::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    CC608Metadata* element = nullptr;
};

// A vertical-interval time code line ('vbit').
class CVbiVitcLine : public CVbiLine {
public:
    CVbiVitcLine();
    CVbiVitcLine(int lineSystem, bool interlaced, int lineNumber, int lineWidth, int pixelFormat);
    ~CVbiVitcLine() override;

    CMetadataElement* GetElement() override;
    // 'vtc1', 'vtc2' or 'ltc '; RESULT_NOT_SUPPORTED for others.
    int SetElement(CMetadataElement* element) override;
    // Nothing: the line keeps no samples.
    int GetLineData(CByteArray*& out) override;

    int GetLength() override;
    using CVbiLine::Read;
    using CVbiLine::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    CTimeCodeMetadata* element = nullptr;
};

// Any other line ('vbi_'), kept as its samples.
class CVbiDarkLine : public CVbiLine {
public:
    CVbiDarkLine();
    CVbiDarkLine(int lineSystem, bool interlaced, int lineNumber, int lineWidth, int pixelFormat,
                 CByteArray* samples);
    ~CVbiDarkLine() override;

    int SetElement(CMetadataElement* element) override;
    int GetLineData(CByteArray*& out) override;

    int GetLength() override;
    using CVbiLine::Read;
    using CVbiLine::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    CByteArray* samples = nullptr;
};

// The VBI lines of one frame ('vbi '), in the order they were added. The
// body is the lines as consecutive records (type id, length, line body).
class CVbiMetadata : public COrderedMetadataElement {
public:
    CVbiMetadata();
    ~CVbiMetadata() override;

    CList<CMetadataElement>* GetElements() override;
    // Appends a 'vbi6', 'vbit' or 'vbi_' line; RESULT_NOT_SUPPORTED for others.
    int AddElement(CMetadataElement* element) override;
    bool RemoveElement(CMetadataElement* element) override;
    int AddVbiLine(CByteArray* samples, int lineSystem, bool interlaced, int lineNumber, int lineWidth,
                   int pixelFormat);

    int GetLineCount() const;
    void ResetLines();
    bool MoveNextLine();
    // With a reference; RESULT_NULL_POINTER when the cursor is on no line.
    int GetCurrentLine(CVbiLine*& out);
    void ClearLines();

    int Insert(CMetadataElement*) override { return 0; }
    int Extract(uint32_t, CMetadataElement*&) override { return 0; }

    using COrderedMetadataElement::Attach;
    // Lines are not written back into frames.
    int Attach(CVideoSample*, CVideoProperties*) { return 0; }
    using COrderedMetadataElement::Detach;
    // Cuts the VBI rows of a 486-, 512- or 608-row frame into lines and
    // adds them to the collection; other heights add nothing.
    static int Detach(CMediaProperties* properties, CMediaSample* sample, CMetadata* metadata);
    // One byte per pixel of a row in one of the packed or planar formats
    // the splitter knows; RESULT_NOT_SUPPORTED for others.
    static int NormalizeLine(uint32_t pixelFormat, const unsigned char* row, int width, unsigned char* out);

    int GetLength() override;
    using COrderedMetadataElement::Read;
    using COrderedMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    CList<CVbiLine>* lines;
};

} // namespace Orvelle::Kiv
