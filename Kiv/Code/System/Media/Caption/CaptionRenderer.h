#pragma once

#include "CObject.h"
#include "Media/Metadata/CAfdDecoder.h"

#include <cstdint>
#include <string>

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

    // The name given with the type, or else the type's own description.
    const char* GetCaptionType() const;
    // Stores both and redraws unless both are unchanged.
    int SetCaptionType(int type, const char* name);

    bool GetDisplayXDS() const { return displayXDS; }
    int SetDisplayXDS(bool value);
    bool GetDisplayOSD() const { return displayOSD; }
    int SetDisplayOSD(bool value);
    bool GetDisplayAFD() const { return displayAFD; }
    int SetDisplayAFD(bool value);
    // The active format description code shown with the captions.
    CAfdDecoder::ACTIVE_FORMAT_TYPE GetActiveFormat() const { return activeFormat; }
    int SetActiveFormat(CAfdDecoder::ACTIVE_FORMAT_TYPE value);

    // Resets the decoder on every channel and redraws (nothing without a decoder).
    void Reset();
    bool Equals(const CCaptionRenderer* other) const { return this == other; }

    CCaptionDecoder* GetDecoder() const { return decoder; }
    // Set by the decoder's ConnectRenderer and cleared by DisconnectRenderer.
    void SetDecoder(CCaptionDecoder* decoder) { this->decoder = decoder; }

private:
    CCaptionDecoder* decoder = nullptr;
    int decodeChannel = -1;
    int captionType = 0;
    std::string captionTypeName;
    bool displayXDS = false;
    bool displayOSD = false;
    bool displayAFD = false;
    CAfdDecoder::ACTIVE_FORMAT_TYPE activeFormat = CAfdDecoder::Undefined;
};

} // namespace Orvelle::Kiv
