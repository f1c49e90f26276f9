#pragma once

#include "Media/Filter/AudioConverters/CAudioConverter.h"
#include "Media/Filter/AudioConverters/CConverterTrack.h"

namespace Orvelle::Kiv {

// A converter with several input tracks and one output; its full step gets
// each input sample with the index of its track.
class CAudioFanInConverter : public CAudioConverter {
public:
    // The number of tracks added.
    virtual int GetTrackCount() = 0;
    // A new track with those input properties under the next index, counted, in track.
    virtual int AddTrack(CConverterTrack*& track, const CAudioProperties* properties) = 0;
};

} // namespace Orvelle::Kiv
