#pragma once

#include "CObject.h"
#include "RObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CCaptionRenderer;
class CC608Channel;
class CC608Field;
class CC708Service;
class CString;
class CXdsDecoder;

// The entry point for the caption data of a video stream: cc_data triplets
// (or line-21 pairs) one frame at a time go to the two line-21 fields, the
// XDS decoder and the 63 digital caption services, and every visible change
// is passed on to the connected renderers.
//
// Channel numbers: -1 XDS or every channel, 0-3 CC1-CC4, service n as n + 9.
class CCaptionDecoder : public CObject {
public:
    enum EventType {
        EventShown = 1,
        EventChanged = 2,
        EventAboutToScroll = 3,
        EventAboutToBeRemoved = 4,
        EventErased = 5,
        EventRefresh = 6,
    };

    enum CaptionType {
        CaptionLine21 = 1,
        CaptionDvdStyle = 2,
        CaptionScte20 = 4,
        CaptionUserdata = 8,
        CaptionTrack = 16,
    };

    static constexpr int kServiceCount = 63;
    static constexpr int kPacketSize = 256;
    static constexpr int kServiceChannelOffset = 9;

    CCaptionDecoder();
    ~CCaptionDecoder() override;

    int ConnectRenderer(CCaptionRenderer* renderer);
    int DisconnectRenderer(CCaptionRenderer* renderer);

    CC708Service* Get708Service(int index) const;
    CC608Field* Get608Field(int field) const;
    CC608Channel* Get608Channel(int channel) const;
    CXdsDecoder* GetXdsDecoder() const;
    CString* GetTextFor608Channel(int channel) const;
    CString* GetTextFor708Service(int index) const;

    void DecodeTriplet(int64_t frame, uint8_t marker, uint8_t data1, uint8_t data2);
    void DecodeRawData(int64_t frame, const uint8_t* bytes, int length);
    // A cc_data() block: count in the low five bits of byte 0, triplets from byte 2.
    void Decode708(int64_t frame, const uint8_t* bytes, int length);
    // A caption distribution packet.
    void DecodeCDP(int64_t frame, const uint8_t* bytes, int length);
    // One line-21 pair of field 0 or 1.
    void DecodeVBI(int64_t frame, int field, uint8_t byte1, uint8_t byte2);

    void UpdateActiveFrames(int64_t frame);
    void Reset(int64_t frame);
    void UpdateState(int channel, int64_t frame, int event);

private:
    void AppendPacketByte(uint8_t byte);
    void ProcessPacket(int64_t frame);

    std::vector<CCaptionRenderer*> renderers;
    RObject<CC708Service> services[kServiceCount];
    RObject<CXdsDecoder> xds;
    RObject<CC608Field> fields[2];
    uint8_t packet[kPacketSize];
    int packetLength = 0;
    int64_t lastFrame = 0;
    // Bit n: service n + 1 has a visible window (the services keep it).
    uint64_t visible708Services = 0;
};

} // namespace Orvelle::Kiv
