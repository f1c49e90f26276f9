#include "Media/Caption/CaptionDecoder.h"

#include "CString.h"
#include "Console.h"
#include "Media/Caption/C608Caption.h"
#include "Media/Caption/C708Caption.h"
#include "Media/Caption/CaptionRenderer.h"
#include "ObjectReferences.h"

#include <algorithm>
#include <cstring>

namespace Orvelle::Kiv {

CCaptionDecoder::CCaptionDecoder() : CObject(FourCharCode("ccdc")) {
    memset(packet, 0, sizeof(packet));
    for (int i = 0; i < kServiceCount; ++i) {
        services[i] = new CC708Service(this, i + 1);
        services[i]->SetVisibleServices(&visible708Services);
    }
    xds = new CXdsDecoder(this);
    fields[0] = new CC608Field(this, 0, xds);
    fields[1] = new CC608Field(this, 1, xds);
}

CCaptionDecoder::~CCaptionDecoder() {
    // Parts a renderer still holds must not report to a decoder that is gone.
    for (const RObject<CC708Service>& service : services)
        service->DetachDecoder();
    fields[0]->DetachDecoder();
    fields[1]->DetachDecoder();
    xds->DetachDecoder();
    for (CCaptionRenderer* renderer : renderers) {
        renderer->SetDecoder(nullptr);
        ReleaseReference(renderer);
    }
}

int CCaptionDecoder::ConnectRenderer(CCaptionRenderer* renderer) {
    if (renderer == nullptr) return 0;
    renderer->SetDecoder(this);
    renderers.push_back(AddReference(renderer));
    return 0;
}

int CCaptionDecoder::DisconnectRenderer(CCaptionRenderer* renderer) {
    auto found = std::find(renderers.begin(), renderers.end(), renderer);
    if (renderer == nullptr || found == renderers.end()) return 0;
    renderers.erase(found);
    renderer->SetDecoder(nullptr);
    ReleaseReference(renderer);
    return 0;
}

CC708Service* CCaptionDecoder::Get708Service(int index) const {
    if (index < 0 || index >= kServiceCount) {
        Console::SystemLog(2, "CCaptionDecoder::Get708Service: requested invalid service: %d\n", index);
        return nullptr;
    }
    return services[index].SafeAcquire();
}

CC608Field* CCaptionDecoder::Get608Field(int field) const {
    if (field != 0 && field != 1) {
        Console::SystemLog(2, "CCaptionDecoder::Get608Field: requested invalid field: %d\n", field);
        return nullptr;
    }
    return fields[field].SafeAcquire();
}

CC608Channel* CCaptionDecoder::Get608Channel(int channel) const {
    if (channel < 0 || channel > 3) {
        Console::SystemLog(2, "CCaptionDecoder::Get608Field: requested invalid field: %d\n", channel / 2);
        return nullptr;
    }
    return fields[channel / 2]->GetChannel(channel & 1);
}

CXdsDecoder* CCaptionDecoder::GetXdsDecoder() const {
    return xds.SafeAcquire();
}

CString* CCaptionDecoder::GetTextFor608Channel(int channel) const {
    RObject<CC608Channel> found = Get608Channel(channel);
    return found != nullptr ? found->GetAllText() : new CString("");
}

CString* CCaptionDecoder::GetTextFor708Service(int index) const {
    RObject<CC708Service> found = Get708Service(index);
    return found != nullptr ? found->GetAllText() : new CString("");
}

void CCaptionDecoder::DecodeTriplet(int64_t frame, uint8_t marker, uint8_t data1, uint8_t data2) {
    if (frame > lastFrame) {
        UpdateActiveFrames(frame);
        lastFrame = frame;
    }
    if ((marker & 0x04) == 0) {
        if (packetLength > 0) ProcessPacket(frame);
        return;
    }
    switch (marker & 3) {
    case 0:
        fields[0]->Decode(frame, data1, data2);
        break;
    case 1:
        fields[1]->Decode(frame, data1, data2);
        break;
    case 3:
        if (packetLength > 0) ProcessPacket(frame);
        [[fallthrough]];
    case 2:
        AppendPacketByte(data1);
        AppendPacketByte(data2);
        break;
    }
}

void CCaptionDecoder::AppendPacketByte(uint8_t byte) {
    if (packetLength >= kPacketSize) {
        Console::SystemLog(2, "CCaptionDecoder::dtvccpkt_append() buffer is full\n");
        return;
    }
    packet[packetLength++] = byte;
}

void CCaptionDecoder::ProcessPacket(int64_t frame) {
    // Byte 0 is the packet header; the bytes received count, not its size field.
    int position = 1;
    while (position < packetLength) {
        const uint8_t header = packet[position++];
        int service = header >> 5;
        const int size = header & 0x1F;
        if (service == 7 && size != 0 && position < packetLength) service = packet[position++];
        const int start = position;
        // A block that claims more than the packet holds is cut at its end.
        const int end = std::min(start + size, packetLength);
        if (service >= 1 && service <= kServiceCount && start < end)
            services[service - 1]->Decode(frame, packet, start, end);
        position = start + size;
    }
    memset(packet, 0, sizeof(packet));
    packetLength = 0;
}

void CCaptionDecoder::DecodeRawData(int64_t frame, const uint8_t* bytes, int length) {
    if (bytes == nullptr) return;
    for (int i = 0; i + 3 <= length; i += 3)
        DecodeTriplet(frame, bytes[i], bytes[i + 1], bytes[i + 2]);
}

void CCaptionDecoder::Decode708(int64_t frame, const uint8_t* bytes, int length) {
    if (bytes == nullptr || length < 3) return;
    const int count = bytes[0] & 0x1F;
    for (int i = 0, position = 2; i < count && position + 3 <= length; ++i, position += 3)
        DecodeTriplet(frame, bytes[position], bytes[position + 1], bytes[position + 2]);
}

void CCaptionDecoder::DecodeCDP(int64_t frame, const uint8_t* bytes, int length) {
    if (bytes == nullptr || length < 8) return;
    const uint8_t flags = bytes[4];
    int section = 7;
    if ((flags & 0x80) != 0) {
        if (length < 15) return;
        section = 12;
    }
    if ((flags & 0x40) == 0 || section + 1 >= length || bytes[section] != 0x72) return;
    const int count = bytes[section + 1] & 0x1F;
    for (int i = 0, position = section + 2; i < count && position + 3 <= length; ++i, position += 3)
        DecodeTriplet(frame, bytes[position], bytes[position + 1], bytes[position + 2]);
}

void CCaptionDecoder::DecodeVBI(int64_t frame, int field, uint8_t byte1, uint8_t byte2) {
    if (field == 0)
        DecodeTriplet(frame, 0xFC, byte1, byte2);
    else if (field == 1)
        DecodeTriplet(frame, 0xFD, byte1, byte2);
}

void CCaptionDecoder::UpdateActiveFrames(int64_t frame) {
    // Only services with a visible window have frames to count. The mask is
    // read again after each service, as a window shown while another one
    // counts is counted in the same pass, in service order.
    for (int i = 0; i < kServiceCount; ++i) {
        const uint64_t pending = visible708Services >> i;
        if (pending == 0) break;
        i += __builtin_ctzll(pending);
        services[i]->UpdateActiveFrames(frame);
    }
}

void CCaptionDecoder::Reset(int64_t frame) {
    memset(packet, 0, sizeof(packet));
    packetLength = 0;
    for (const RObject<CC708Service>& service : services)
        service->Reset(frame);
    fields[0]->Reset(frame);
    fields[1]->Reset(frame);
    xds->Reset(frame);
}

void CCaptionDecoder::UpdateState(int channel, int64_t frame, int event) {
    // A renderer may disconnect itself (or another) while drawing: the event
    // goes to every renderer connected when it came, each held for its call.
    std::vector<RObject<CCaptionRenderer>> held;
    held.reserve(renderers.size());
    for (CCaptionRenderer* renderer : renderers)
        held.emplace_back(AddReference(renderer));
    for (const RObject<CCaptionRenderer>& renderer : held)
        renderer->Render(channel, frame, event);
}

} // namespace Orvelle::Kiv
