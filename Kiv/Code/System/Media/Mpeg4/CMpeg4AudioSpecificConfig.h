#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

// An MPEG-4 audio stream's AudioSpecificConfig. So far it carries what the
// audio properties ask of it: the decoder delay in sample frames, which is
// only stored and handed out (2112 for a new configuration).
class CMpeg4AudioSpecificConfig : public CObject {
public:
    static constexpr int DefaultDecodeDelay = 2112;

    CMpeg4AudioSpecificConfig() : CObject(0) {}

    int GetDecodeDelay() const { return decodeDelay; }
    int SetDecodeDelay(int value) {
        decodeDelay = value;
        return 0;
    }

private:
    int decodeDelay = DefaultDecodeDelay;
};

} // namespace Orvelle::Kiv
