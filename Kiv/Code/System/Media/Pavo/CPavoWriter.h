#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CPavoFrame;
class CPavoParameter;
class CPavoTrack;
class CStream;
template <typename T> class CList;

// Writes a Pavo file: the header from the tracks and file parameters it
// was given, then frame records. It keeps no stream: the caller hands it in
// and positions it for every call. The header may be written again over
// the first one at the end, since its size does not change.
class CPavoWriter : public CObject {
public:
    // 0 or less writes version 1, above 4 version 4.
    explicit CPavoWriter(int version);
    ~CPavoWriter() override;

    int GetVersion() const { return version; }
    // Gives the track the writer's version and the next track number;
    // RESULT_ARGUMENT_OUT_OF_RANGE once 255 tracks are held.
    int AddTrack(CPavoTrack* track);
    int GetTrackCount() const;
    int AddParameter(CPavoParameter* parameter);

    // At the stream's position; the first failure is returned.
    int WriteHeader(CStream* stream);
    // The record and, when the frame carries one, its buffer;
    // RESULT_INDEX_OUT_OF_RANGE after the record when the buffer is shorter
    // than the frame's length.
    int WriteFrame(CStream* stream, CPavoFrame* frame);

private:
    int version;
    CList<CPavoTrack>* tracks;
    CList<CPavoParameter>* parameters;
    double duration = 0;
};

} // namespace Orvelle::Kiv
