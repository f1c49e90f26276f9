#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CCaptionDecoder;

// The base of everything that shows decoded captions: connected to one
// decoder, it passes on the notifications of the channel it shows (and those
// meant for every channel) to its subclass.
class CCaptionRenderer : public CObject {
public:
    CCaptionRenderer();
    ~CCaptionRenderer() override;

    // Draws when the channel is -1 (every channel) or the decode channel.
    void Render(int channel, int64_t frame, int event);
    virtual void RenderCaption(int64_t frame, int event);

    int GetDecodeChannel() const { return decodeChannel; }
    // A change logs and redraws with the refresh event.
    int SetDecodeChannel(int channel);

    CCaptionDecoder* GetDecoder() const { return decoder; }
    // Set by the decoder's ConnectRenderer and cleared by DisconnectRenderer.
    void SetDecoder(CCaptionDecoder* decoder) { this->decoder = decoder; }

private:
    CCaptionDecoder* decoder = nullptr;
    int decodeChannel = -1;
};

} // namespace Orvelle::Kiv
