#pragma once

#include "CObject.h"
#include "Media/CTimeCode.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;
class CPavoParameter;
class CPavoTrack;
template <typename T> class CList;

// One frame of a Pavo track: a fixed-layout record followed in the file by
// the frame's bytes. Record (big-endian):
//   size (i32: the record after this field, payload excluded), track number
//   (byte), kind and format (4cc), sequence (i32), display time, decode time
//   and duration (f64 seconds), from version 2 the parameters, the payload
//   length (i32), the kind's fields.
// A frame read from a file knows where its payload is (position, length);
// a frame to be written carries the payload in its buffer.
class CPavoFrame : public CObject {
public:
    explicit CPavoFrame(CPavoTrack* track);
    CPavoFrame(CPavoTrack* track, double displayTime, double decodeTime, double duration, int32_t length);
    ~CPavoFrame() override;

    virtual double GetDisplayTime() const { return displayTime; }
    virtual double GetDecodeTime() const { return decodeTime; }
    virtual double GetDuration() const { return duration; }
    virtual int32_t GetLength() const { return length; }
    // The stream offset of the first payload byte; -1 until read or written.
    virtual int64_t GetPosition() const { return position; }
    // With a reference added; null when none.
    virtual CByteArray* GetBuffer() const;
    virtual int GetParameterCount() const;
    virtual CPavoParameter* GetParameter(int index) const;
    virtual CPavoParameter* GetParameter(const char* name) const;
    virtual int AddParameter(CPavoParameter* parameter);
    // What the size field announces.
    virtual int GetSize() const;
    // The record from the format on (the file reader has read size, track
    // number and kind); a frame holding a buffer then reads its payload.
    virtual int Read(CBinaryReader* reader);
    // The whole record, then the buffer's first length bytes when there is one.
    virtual int Write(CBinaryWriter* writer);

    // The track's number; 255 without a track.
    unsigned char GetTrackNumber() const;
    // With a reference added; null without one.
    CPavoTrack* GetTrack() const;
    int SetBuffer(CByteArray* value);
    // For a record parsed from a copy of the file's bytes: where its payload
    // lies in the file.
    void SetPosition(int64_t value) { position = value; }

protected:
    // The kind's fields, after the length.
    virtual int ReadFields(CBinaryReader* reader);
    virtual int WriteFields(CBinaryWriter* writer);

    int GetTrackVersion() const;
    // The parameter list of the record, replacing the frame's.
    int ReadParameters(CBinaryReader* reader);

    CPavoTrack* track;

private:
    double displayTime = 0;
    double decodeTime = 0;
    double duration = 0;
    int32_t length = 0;
    int64_t position = -1;
    CByteArray* buffer = nullptr;
    // Made with the first parameter.
    CList<CPavoParameter>* parameters = nullptr;
};

class CPavoVideoFrame : public CPavoFrame {
public:
    enum PictureType : int32_t {
        Intra = static_cast<int32_t>(FourCharCode("___i")),
        Predicted = static_cast<int32_t>(FourCharCode("___p")),
        Bidirectional = static_cast<int32_t>(FourCharCode("___b")),
    };

    explicit CPavoVideoFrame(CPavoTrack* track);
    CPavoVideoFrame(CPavoTrack* track, PictureType pictureType, double displayTime, double decodeTime,
                    double duration, int32_t length);

    int GetSize() const override;

    PictureType GetPictureType() const { return pictureType; }
    CTimeCode GetTimeCode() const { return timeCode; }
    int SetTimeCode(const CTimeCode& value);

protected:
    // Picture type (4cc), then hours, minutes, seconds and frames as plain
    // numbers, bit 7 of the frames byte set for drop-frame.
    int ReadFields(CBinaryReader* reader) override;
    int WriteFields(CBinaryWriter* writer) override;

private:
    PictureType pictureType = static_cast<PictureType>(0);
    CTimeCode timeCode;
};

class CPavoAudioFrame : public CPavoFrame {
public:
    explicit CPavoAudioFrame(CPavoTrack* track);
    CPavoAudioFrame(CPavoTrack* track, int32_t packets, int32_t samples, double displayTime,
                    double decodeTime, double duration, int32_t length);

    int GetSize() const override;

    int32_t GetPackets() const { return packets; }
    int32_t GetSamples() const { return samples; }

protected:
    // Packets and samples (i32).
    int ReadFields(CBinaryReader* reader) override;
    int WriteFields(CBinaryWriter* writer) override;

private:
    int32_t packets = 0;
    int32_t samples = 0;
};

} // namespace Orvelle::Kiv
