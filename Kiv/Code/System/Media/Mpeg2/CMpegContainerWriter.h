#pragma once

#include "RObject.h"

namespace Orvelle::Kiv {

class CAudioProperties;
class CMpeg4AlacSpecificBox;
class CMpeg4Ac3SpecificBox;
class CMpeg4AppleAudioChannelLayout;
class CMpeg4Ec3SpecificBox;
class CMpeg4ElementaryStreamDescriptor;

// The boxes of a sound sample entry that the MP4 and QuickTime writers build
// from audio properties. out receives the box (whatever it held is released
// first); the codec boxes are the ones the properties' extensions hold,
// shared.
class CMpegContainerWriter {
public:
    // 'esds' of an 'mp4a' track: audio object type 0x40, stream type 5 and
    // the AudioSpecificConfig of its MPEG-4 audio extension.
    static int GetExtension(CAudioProperties* properties, RObject<CMpeg4ElementaryStreamDescriptor>& out);
    // 'dac3' of an 'ac-3' track, 'dec3' of an 'ec-3' track, 'alac' of an
    // 'alac' track.
    static int GetExtension(CAudioProperties* properties, RObject<CMpeg4Ac3SpecificBox>& out);
    static int GetExtension(CAudioProperties* properties, RObject<CMpeg4Ec3SpecificBox>& out);
    static int GetExtension(CAudioProperties* properties, RObject<CMpeg4AlacSpecificBox>& out);
    // 'chan' with one channel description a channel from the channel
    // labels; out stays empty (result 0) when no channel is labelled.
    static int GetExtension(CAudioProperties* properties, RObject<CMpeg4AppleAudioChannelLayout>& out);

    // The Core Audio channel label of a media-library channel label (0 for
    // one it has none for).
    static unsigned GetAppleChannelLabel(int label);
};

} // namespace Orvelle::Kiv
