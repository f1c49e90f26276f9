#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CPavoFrame;
class CPavoParameter;
class CPavoTrack;
class CStream;
template <typename T> class CList;

// Parses a Pavo file: the header into tracks and file parameters, then one
// frame record at a time. It keeps no stream: the caller hands it in and
// positions it for every call.
//
// Header (big-endian): "PAVO", the header length (i32: the bytes after this
// field up to the first frame), version (i32), track count (byte), the track
// records, from version 3 the file parameters, from version 4 the file
// duration (f64 seconds).
class CPavoReader : public CObject {
public:
    CPavoReader();
    ~CPavoReader() override;

    // From the stream's position; leaves it at the first frame record.
    // RESULT_ERROR for a wrong magic or an unknown track kind,
    // RESULT_END_OF_STREAM when the stream is shorter than the header says,
    // RESULT_ARGUMENT_OUT_OF_RANGE for a version outside 1 to 4 with tracks.
    int ReadHeader(CStream* stream);
    int GetVersion() const { return version; }
    int GetTrackCount() const;
    // With a reference added; null outside the list.
    CPavoTrack* GetTrack(int index) const;
    int GetParameterCount() const;
    CPavoParameter* GetParameter(int index) const;
    double GetDuration() const { return duration; }

    // The frame record at the stream's position; on success the stream is
    // at the frame's first payload byte, which is also its position. frame
    // holds the new frame (the caller's reference) as soon as it exists,
    // even when reading its record fails. RESULT_ERROR for an unknown track
    // or kind, or a format that is not the track's.
    int ReadFrame(CStream* stream, CPavoFrame*& frame);

private:
    int ParseHeader(CStream* block);

    int version = 1;
    CList<CPavoTrack>* tracks;
    CList<CPavoParameter>* parameters;
    double duration = 0;
};

} // namespace Orvelle::Kiv
