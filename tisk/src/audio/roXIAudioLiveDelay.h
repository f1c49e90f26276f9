#pragma once

#include "xIUnknown.h"

// "roXIAudioLiveDelay": answered by the audio renderers of plug-in sources,
// whose sound is played this many seconds late.
class roXIAudioLiveDelay : public xIUnknown {
public:
    virtual void SetAudioDelay(double seconds) = 0;
};
