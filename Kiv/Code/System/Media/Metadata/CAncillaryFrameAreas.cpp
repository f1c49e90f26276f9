// The ancillary areas of ProRes and DNxHD frames.
#include "CByteArray.h"
#include "CList.h"
#include "Console.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaProperties.h"
#include "Media/CMediaSample.h"
#include "Media/CMetadata.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CAncillaryPacket.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

enum class FrameKind { None, ProRes, DNxHD };

FrameKind KindOfFormat(uint32_t format, bool writing) {
    switch (format) {
    case FourCharCode("ap4h"):
    case FourCharCode("apch"):
    case FourCharCode("apcn"):
    case FourCharCode("apco"):
    case FourCharCode("apcs"):
        return FrameKind::ProRes;
    case FourCharCode("dn81"):
        return writing ? FrameKind::DNxHD : FrameKind::None;
    case FourCharCode("AVdn"):
    case FourCharCode("dn10"):
    case FourCharCode("dn8h"):
    case FourCharCode("dn8l"):
    case FourCharCode("dn8s"):
        return FrameKind::DNxHD;
    default:
        return FrameKind::None;
    }
}

uint32_t Big32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void PutBig32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// One packet as the frame areas write it.
struct PacketBytes {
    int line = 0;
    int code = 0;
    uint8_t did = 0, sdid = 0, dc = 0;
    uint16_t checksum = 0;
    std::vector<unsigned char> words;
};

int CollectPackets(CAncillaryMetadata* ancillary, std::vector<PacketBytes>& out) {
    ancillary->ResetPackets();
    while (ancillary->MoveNextPacket()) {
        PacketBytes packet;
        CByteArray* rawWords = nullptr;
        const int result = ancillary->GetCurrentPacket(packet.line, packet.code, packet.did, packet.sdid,
                                                       packet.dc, rawWords, packet.checksum);
        if (result < 0) return result;
        RObject<CByteArray> words = rawWords;
        if (words != nullptr) packet.words.assign(words->GetData(), words->GetData() + words->length);
        out.push_back(std::move(packet));
    }
    return RESULT_OK;
}

// Makes the packet from its DID form and appends it; made is the caller's reference.
int AppendPacket(const unsigned char* didForm, int dc, CAncillaryMetadata* element, CAncillaryPacket*& made) {
    RObject<CByteArray> words = new CByteArray(didForm + 3, dc);
    CAncillaryPacket* raw = nullptr;
    int result = CAncillaryPacket::Create(didForm[0], didForm[1], didForm[2], words.ObjectPointer(),
                                          didForm[3 + dc], raw);
    if (result < 0) return result;
    RObject<CAncillaryPacket> packet = raw;
    if ((result = element->AddPacket(raw)) < 0) return result;
    made = packet.SafeAcquire();
    return RESULT_OK;
}

// The element when it holds packets, else null.
CAncillaryMetadata* Found(const RObject<CAncillaryMetadata>& element) {
    return element->GetPacketCount() > 0 ? element.SafeAcquire() : nullptr;
}

} // namespace

int CAncillaryMetadata::SeekToProResAncillaryDataPos(const unsigned char* frame, int length, int& position) {
    if (frame == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 21 || Big32(frame + 4) != FourCharCode("icpf")) {
        Console::SystemLog(
            2, "CAncillaryMetadata::SeekToProResAncillaryDataPos: samples does not contain ProRes data\n");
        return RESULT_TYPE_MISMATCH;
    }
    const int headerSize = (frame[8] << 8) | frame[9];
    const int interlace = (frame[20] >> 2) & 3;
    const int pictures = interlace == 1 || interlace == 2 ? 2 : 1;
    int64_t p = headerSize + 8;
    for (int i = 0; i < pictures; ++i) {
        if (p + 5 > length) return RESULT_FORMAT_ERROR;
        p += Big32(frame + p + 1);
    }
    if (p > length) return RESULT_FORMAT_ERROR;
    position = static_cast<int>(p);
    return (frame[20] & 1) == 0 ? 1 : RESULT_OK;
}

int CAncillaryMetadata::DetachProRes(const unsigned char* frame, int length, CAncillaryMetadata*& out) {
    out = nullptr;
    int position = 0;
    const int seek = SeekToProResAncillaryDataPos(frame, length, position);
    if (seek < 0) return seek;
    if (seek == 1 || position >= length - 2) return RESULT_OK;
    const int size = static_cast<int16_t>((frame[position] << 8) | frame[position + 1]);
    int end = position + 2 + size;
    if (end > length) end = length;
    int r = position + 2;
    RObject<CAncillaryMetadata> element = new CAncillaryMetadata();
    while (r + 6 <= end) {
        const unsigned char* head = frame + r;
        const int dc = head[5];
        if (r + 6 + dc >= end) break;
        CAncillaryPacket* packet = nullptr;
        const int result = AppendPacket(head + 3, dc, element.ObjectPointer(), packet);
        if (result < 0) return result;
        RObject<CAncillaryPacket> held = packet;
        if (head[0] & 0x80)
            held->SetLineWord(
                static_cast<uint16_t>(((head[1] >> 6) << 14) | ((head[1] & 0x0F) << 7) | (head[0] & 0x7F)));
        r += 7 + dc;
    }
    out = Found(element);
    return RESULT_OK;
}

int CAncillaryMetadata::DetachDNxHD(const unsigned char* frame, int length, CAncillaryMetadata*& out) {
    out = nullptr;
    if (frame == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 356 || frame[95] != 0x81) return 1;
    int r = 356 - frame[96];
    RObject<CAncillaryMetadata> element = new CAncillaryMetadata();
    while (r <= 355 && r + 7 <= length) {
        const unsigned char* head = frame + r;
        const int dc = head[5];
        if (r + 7 + dc > length) break;
        CAncillaryPacket* packet = nullptr;
        const int result = AppendPacket(head + 3, dc, element.ObjectPointer(), packet);
        if (result < 0) return result;
        RObject<CAncillaryPacket> held = packet;
        if (head[1] & 0x80) held->SetLineNumber(((head[2] & 0x0F) << 7) | (head[1] & 0x7F));
        held->SetLineType(((head[2] >> 4) & 1) | (((head[2] >> 5) & 1) << 1));
        r += 7 + dc;
    }
    out = Found(element);
    return RESULT_OK;
}

int CAncillaryMetadata::Detach(CMediaProperties* properties, CMediaSample* sample, CMetadata* metadata) {
    if (properties == nullptr || sample == nullptr || metadata == nullptr) return RESULT_ARGUMENT_NULL;
    const FrameKind kind = KindOfFormat(properties->GetFormat(), false);
    if (kind == FrameKind::None) return RESULT_OK;
    RObject<CLockedDataReference> locked = sample->GetLockedDataReference();
    if (locked == nullptr || locked->GetData() == nullptr) return RESULT_OK;
    // The payload is copied so that the packets never point into the sample.
    RObject<CByteArray> bytes = new CByteArray(locked->GetData(), locked->GetLength());
    CAncillaryMetadata* raw = nullptr;
    int result = kind == FrameKind::ProRes ? DetachProRes(bytes->GetData(), bytes->length, raw)
                                           : DetachDNxHD(bytes->GetData(), bytes->length, raw);
    RObject<CAncillaryMetadata> found = raw;
    if (result < 0) return result;
    if (found == nullptr || found->GetPacketCount() == 0) return RESULT_OK;
    result = metadata->AddElement(found.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CAncillaryMetadata::Attach(CMediaProperties* properties, CMediaSample* sample) {
    if (properties == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    switch (KindOfFormat(properties->GetFormat(), true)) {
    case FrameKind::ProRes:
        return AttachProRes(sample);
    case FrameKind::DNxHD:
        return AttachDNxHD(sample);
    default:
        return RESULT_NOT_IMPLEMENTED;
    }
}

int CAncillaryMetadata::AttachProRes(CMediaSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMediaSampleDataReference> reference = sample->GetDataReference();
    if (reference == nullptr || !reference->IsType(FourCharCode("bdr "))) return RESULT_NOT_IMPLEMENTED;
    auto* buffer = static_cast<CBufferDataReference*>(reference.ObjectPointer());
    RObject<CLockedDataReference> locked = new CLockedDataReference(buffer);
    int position = 0;
    int result = SeekToProResAncillaryDataPos(locked->GetData(), locked->GetLength(), position);
    if (result < 0) return result;
    std::vector<PacketBytes> list;
    if ((result = CollectPackets(this, list)) < 0) return result;
    int total = 0;
    for (const PacketBytes& packet : list)
        total += 7 + static_cast<int>(packet.words.size());
    if (total > 0x7FFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int frameLength = position + 2 + (list.empty() ? 1 : total);
    RObject<CByteArray> array = buffer->GetBuffer();
    if (array == nullptr || array->length < frameLength) {
        RObject<CByteArray> grown = new CByteArray(frameLength);
        grown->Clear();
        std::memcpy(grown->GetData(), locked->GetData(), static_cast<size_t>(position));
        if ((result = buffer->SetBuffer(grown.ObjectPointer())) < 0) return result;
        array = grown;
    }
    if ((result = buffer->SetLength(frameLength)) < 0) return result;
    unsigned char* frame = array->GetData();
    PutBig32(frame, static_cast<uint32_t>(frameLength));
    unsigned char* w = frame + position + 2;
    for (const PacketBytes& packet : list) {
        *w++ = static_cast<unsigned char>(0x80 | (packet.line & 0x7F));
        *w++ = static_cast<unsigned char>((packet.code << 6) | ((packet.line >> 7) & 0x0F));
        *w++ = static_cast<unsigned char>((packet.checksum >> 8) & 1);
        *w++ = packet.did;
        *w++ = packet.sdid;
        *w++ = packet.dc;
        for (unsigned char word : packet.words)
            *w++ = word;
        *w++ = static_cast<unsigned char>(packet.checksum & 0xFF);
    }
    if (list.empty()) *w = 0;
    frame[position] = static_cast<unsigned char>(total >> 8);
    frame[position + 1] = static_cast<unsigned char>(total);
    frame[20] = static_cast<unsigned char>(total != 0 ? frame[20] | 1 : frame[20] & ~1);
    return RESULT_OK;
}

int CAncillaryMetadata::AttachDNxHD(CMediaSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CLockedDataReference> locked = sample->GetLockedDataReference();
    if (locked == nullptr || locked->GetData() == nullptr || locked->GetLength() < 356)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    std::vector<PacketBytes> list;
    int result = CollectPackets(this, list);
    if (result < 0) return result;
    int total = 0;
    for (const PacketBytes& packet : list)
        total += 7 + static_cast<int>(packet.words.size());
    // The count is one byte and the area ends at byte 355: refuse rather than cut packets.
    if (total > 255) return RESULT_ARGUMENT_OUT_OF_RANGE;
    unsigned char* frame = locked->GetData();
    unsigned char* w = frame + 356 - total;
    for (const PacketBytes& packet : list) {
        *w++ = 0xFF;
        *w++ = packet.line == 0 ? 0 : static_cast<unsigned char>(0x80 | (packet.line & 0x7F));
        *w++ = static_cast<unsigned char>(((packet.line >> 7) & 0x0F) | ((packet.code & 1) << 4) |
                                          ((packet.code >> 1) << 5));
        *w++ = packet.did;
        *w++ = packet.sdid;
        *w++ = packet.dc;
        for (unsigned char word : packet.words)
            *w++ = word;
        *w++ = static_cast<unsigned char>(packet.checksum & 0xFF);
    }
    frame[95] = total != 0 ? 0x81 : 0x01;
    frame[96] = static_cast<unsigned char>(total);
    frame[97] = frame[98] = frame[99] = 0;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
