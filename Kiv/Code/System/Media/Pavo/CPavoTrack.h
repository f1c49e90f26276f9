#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CPavoParameter;
template <typename T> class CList;

// One track of a Pavo file. Its object type is its kind ('vide', 'audi',
// 'meta'); its version, set when it joins a file reader or writer, fixes
// which fields its record carries:
//   kind, format (4cc each), the kind's fields,
//   from version 2 the parameter count and parameters,
//   from version 4 the offset and duration (f64 seconds).
// Read takes the record after the kind and format, which the file reader
// reads to choose the class; Write writes the whole record.
class CPavoTrack : public CObject {
public:
    static constexpr uint32_t VideoKind = FourCharCode("vide");
    static constexpr uint32_t AudioKind = FourCharCode("audi");
    static constexpr uint32_t MetaKind = FourCharCode("meta");
    static constexpr int MinimumVersion = 1;
    static constexpr int MaximumVersion = 4;
    static constexpr unsigned char Unnumbered = 255;

    CPavoTrack(uint32_t kind, uint32_t format);
    ~CPavoTrack() override;

    virtual int GetVersion() const { return version; }
    virtual unsigned char GetTrackNumber() const { return trackNumber; }
    virtual uint32_t GetFormat() const { return format; }
    virtual double GetRate() const = 0;
    virtual int GetParameterCount() const;
    // With a reference added; null outside the list.
    virtual CPavoParameter* GetParameter(int index) const;
    // The first parameter of exactly that name, with a reference; null when none.
    virtual CPavoParameter* GetParameter(const char* name) const;
    // Appends (duplicates are kept); RESULT_ARGUMENT_NULL for none.
    virtual int AddParameter(CPavoParameter* parameter);
    virtual double GetOffset() const { return offset; }
    virtual int SetOffset(double value);
    virtual double GetDuration() const { return duration; }
    virtual int SetDuration(double value);
    // The running frame number: the current value, then one more.
    virtual uint32_t GetSequence();
    // Bytes of the record.
    virtual int GetSize() const;
    virtual int Read(CBinaryReader* reader);
    virtual int Write(CBinaryWriter* writer);

    // 1 to 4; RESULT_ARGUMENT_OUT_OF_RANGE, nothing changed, otherwise.
    int SetVersion(int value);
    int SetTrackNumber(unsigned char value);
    uint32_t GetKind() const { return GetType(); }

protected:
    // Kind and format.
    int WriteHead(CBinaryWriter* writer);
    // Parameters and times, as far as the version has them.
    int ReadTail(CBinaryReader* reader);
    int WriteTail(CBinaryWriter* writer);

private:
    int version = 1;
    unsigned char trackNumber = Unnumbered;
    uint32_t format;
    CList<CPavoParameter>* parameters;
    uint32_t sequence = 0;
    double offset = 0;
    double duration = 0;
};

class CPavoVideoTrack : public CPavoTrack {
public:
    // 0 unknown, 1 upper field first, 2 lower field first, 3 progressive.
    enum FieldOrder : int32_t { Unknown = 0, UpperFieldFirst = 1, LowerFieldFirst = 2, Progressive = 3 };

    explicit CPavoVideoTrack(uint32_t format);
    CPavoVideoTrack(uint32_t format, int32_t width, int32_t height, float horizontal, float vertical,
                    double rate, FieldOrder fieldOrder);

    double GetRate() const override { return rate; }
    int GetSize() const override;
    // Width, height (i32), aspect terms (f32), rate (f64), field order (i32), then the tail.
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    float GetHorizontal() const { return horizontal; }
    float GetVertical() const { return vertical; }
    FieldOrder GetFieldOrder() const { return fieldOrder; }

private:
    int32_t width = 0;
    int32_t height = 0;
    float horizontal = 1.0f;
    float vertical = 1.0f;
    double rate = 0;
    FieldOrder fieldOrder = Unknown;
};

class CPavoAudioTrack : public CPavoTrack {
public:
    explicit CPavoAudioTrack(uint32_t format);
    CPavoAudioTrack(uint32_t format, int32_t channels, int32_t bitsPerSample, int32_t bytesPerSample,
                    double rate);

    double GetRate() const override { return rate; }
    int GetSize() const override;
    // Channels, bits and bytes per sample (i32), rate (f64), then the tail.
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int32_t GetChannels() const { return channels; }
    int32_t GetBitsPerSample() const { return bitsPerSample; }
    int32_t GetBytesPerSample() const { return bytesPerSample; }

private:
    int32_t channels = 0;
    int32_t bitsPerSample = 0;
    int32_t bytesPerSample = 0;
    double rate = 0;
};

// A metadata track: only ever read from a file, and passed over.
class CPavoMetaTrack : public CPavoTrack {
public:
    explicit CPavoMetaTrack(uint32_t format);

    double GetRate() const override { return rate; }

private:
    double rate = 0;
};

} // namespace Orvelle::Kiv
