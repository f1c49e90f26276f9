#include "Media/Mpeg2/Mpeg2ElementaryStream.h"

#include "CStream.h"

#include <algorithm>

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/CMpeg2DvdSubstream.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// Replaces what holder held by array, with a reference of its own.
void Hold(CByteArray*& holder, CByteArray* array) {
    AddReference(array);
    ReleaseReference(holder);
    holder = array;
}

// The substream header that the id byte of a private stream 1 payload names.
CMpeg2DvdSubstream* MakeSubstream(unsigned char id) {
    switch (id & 0xF8) {
    case 0xA0:
        return new CMpeg2DvdPcmSubstream(id);
    case 0x88:
        return new CMpeg2DvdDtsSubstream(id);
    case 0x80:
        return new CMpeg2DvdAc3Substream(id);
    default:
        return new CMpeg2DvdSubstream(id);
    }
}

// Header bytes still to come of PES_header_data_length; a field that does
// not fit is a broken header, not a reason to eat into the payload.
bool Take(int& left, int count) {
    if (left < count) return false;
    left -= count;
    return true;
}

} // namespace

// ---- PES packet

CMpeg2ElementaryPacket::CMpeg2ElementaryPacket(unsigned char streamId)
    : CMpeg2CodingUnit(FourCharCode("pesp")), streamId(streamId) {}

CMpeg2ElementaryPacket::~CMpeg2ElementaryPacket() {
    ReleaseReference(substream);
    ReleaseReference(payload);
    ReleaseReference(privateData);
}

long long CMpeg2ElementaryPacket::DecodeTimestamp(const unsigned char* b) {
    return (static_cast<long long>(b[0] & 0x0E) << 29) | (static_cast<long long>(b[1]) << 22) |
           (static_cast<long long>(b[2] >> 1) << 15) | (static_cast<long long>(b[3]) << 7) | (b[4] >> 1);
}

void CMpeg2ElementaryPacket::EncodeTimestamp(long long t, unsigned char* b) {
    b[0] = static_cast<unsigned char>(((t >> 29) & 0x0E) | 1);
    b[1] = static_cast<unsigned char>(t >> 22);
    b[2] = static_cast<unsigned char>((t >> 14) | 1);
    b[3] = static_cast<unsigned char>(t >> 7);
    b[4] = static_cast<unsigned char>((t << 1) | 1);
}

long long CMpeg2ElementaryPacket::GetPresentationTimestamp() const {
    return (flags & FlagPts) != 0 ? DecodeTimestamp(pts) : -1;
}

int CMpeg2ElementaryPacket::SetPresentationTimestamp(long long value) {
    flags |= FlagPts;
    EncodeTimestamp(value, pts);
    return RESULT_OK;
}

long long CMpeg2ElementaryPacket::GetDecodingTimestamp() const {
    return (flags & FlagDts) != 0 ? DecodeTimestamp(dts) : GetPresentationTimestamp();
}

int CMpeg2ElementaryPacket::SetDecodingTimestamp(long long value) {
    flags |= FlagDts;
    EncodeTimestamp(value, dts);
    return RESULT_OK;
}

void CMpeg2ElementaryPacket::SetDataAlignmentIndicator(bool on) {
    if (on)
        flags |= FlagDataAlignment;
    else
        flags &= static_cast<unsigned short>(~FlagDataAlignment);
}

unsigned char CMpeg2ElementaryPacket::GetSubstreamIdentifier() const {
    return substream != nullptr ? substream->GetIdentifier() : 0;
}

CMpeg2DvdSubstream* CMpeg2ElementaryPacket::GetSubstream() const {
    return AddReference(substream);
}

void CMpeg2ElementaryPacket::SetSubstream(CMpeg2DvdSubstream* value) {
    AddReference(value);
    ReleaseReference(substream);
    substream = value;
}

int CMpeg2ElementaryPacket::SetPayload(CByteArray* array) {
    Hold(payload, array);
    return RESULT_OK;
}

int CMpeg2ElementaryPacket::SetPrivateData(CByteArray* array) {
    Hold(privateData, array);
    return RESULT_OK;
}

int CMpeg2ElementaryPacket::GetPayloadLength() const {
    return payload != nullptr ? payload->GetLength() : 0;
}

unsigned char CMpeg2ElementaryPacket::GetHeaderDataLength() const {
    int length = 0;
    if (flags & FlagPts) length += 5;
    if (flags & FlagDts) length += 5;
    if (flags & FlagEscr) length += 6;
    if (flags & FlagEsRate) length += 3;
    if (flags & FlagTrickMode) length += 1;
    if (flags & FlagCopyInfo) length += 1;
    if (flags & FlagCrc) length += 2;
    if (flags & FlagExtension) {
        length += 1;
        if (extensionFlags & ExtensionPrivateData) length += 16;
        if (extensionFlags & ExtensionPackHeader) length += packFieldLength + 1;
        if (extensionFlags & ExtensionSequenceCounter) length += 2;
        if (extensionFlags & ExtensionPstdBuffer) length += 2;
        if (extensionFlags & ExtensionField2) length += extension2Length + 1;
    }
    length += stuffingCount;
    return static_cast<unsigned char>(length);
}

int CMpeg2ElementaryPacket::GetPacketLength() {
    int length = GetHeaderDataLength() + 3 + GetPayloadLength();
    if (substream != nullptr) length += substream->GetLength();
    return length;
}

int CMpeg2ElementaryPacket::Read(CBinaryReader* reader, unsigned int streamType) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint16_t packetLength = 0;
    int result = reader->ReadInt16(&packetLength);
    if (result < 0) return result;
    long long remaining = packetLength;
    if (packetLength == 0) {
        // Unbounded: the packet runs to the end of what the reader holds.
        remaining = reader->GetLength() - 6;
        if (remaining < 0) return RESULT_FORMAT_ERROR;
    }
    if ((result = reader->ReadInt16(&flags)) < 0) return result;
    uint8_t headerLength = 0;
    if ((result = reader->ReadByte(&headerLength)) < 0) return result;
    remaining -= 3 + headerLength;
    if (remaining < 0) return RESULT_FORMAT_ERROR;
    int left = headerLength;

    auto field = [&](unsigned short flag, unsigned char* bytes, int size) {
        if ((flags & flag) == 0) return RESULT_OK;
        if (!Take(left, size)) return RESULT_FORMAT_ERROR;
        int r = reader->ReadBytes(bytes, size);
        return r < 0 ? r : RESULT_OK;
    };
    unsigned char word[2];
    if ((result = field(FlagPts, pts, 5)) < 0) return result;
    if ((result = field(FlagDts, dts, 5)) < 0) return result;
    if ((result = field(FlagEscr, escr, 6)) < 0) return result;
    if ((result = field(FlagEsRate, esRate, 3)) < 0) return result;
    if ((result = field(FlagTrickMode, &trickMode, 1)) < 0) return result;
    if ((result = field(FlagCopyInfo, &copyInfo, 1)) < 0) return result;
    if ((result = field(FlagCrc, word, 2)) < 0) return result;
    if (flags & FlagCrc) previousCrc = static_cast<unsigned short>(word[0] << 8 | word[1]);
    if (flags & FlagExtension) {
        if (!Take(left, 1)) return RESULT_FORMAT_ERROR;
        if ((result = reader->ReadByte(&extensionFlags)) < 0) return result;
        auto part = [&](unsigned char flag, unsigned char* bytes, int size) {
            if ((extensionFlags & flag) == 0) return RESULT_OK;
            if (!Take(left, size)) return RESULT_FORMAT_ERROR;
            int r = reader->ReadBytes(bytes, size);
            return r < 0 ? r : RESULT_OK;
        };
        if ((result = part(ExtensionPrivateData, pesPrivateData, 16)) < 0) return result;
        if (extensionFlags & ExtensionPackHeader) {
            if (!Take(left, 1)) return RESULT_FORMAT_ERROR;
            if ((result = reader->ReadByte(&packFieldLength)) < 0) return result;
            if ((result = part(ExtensionPackHeader, packField, packFieldLength)) < 0) return result;
        }
        if ((result = part(ExtensionSequenceCounter, word, 2)) < 0) return result;
        if (extensionFlags & ExtensionSequenceCounter)
            sequenceCounter = static_cast<unsigned short>(word[0] << 8 | word[1]);
        if ((result = part(ExtensionPstdBuffer, word, 2)) < 0) return result;
        if (extensionFlags & ExtensionPstdBuffer)
            pstdBuffer = static_cast<unsigned short>(word[0] << 8 | word[1]);
        if (extensionFlags & ExtensionField2) {
            if (!Take(left, 1)) return RESULT_FORMAT_ERROR;
            uint8_t length = 0;
            if ((result = reader->ReadByte(&length)) < 0) return result;
            extension2Length = length & 0x7F;
            if ((result = part(ExtensionField2, extension2, extension2Length)) < 0) return result;
        }
    }
    // What is left of the header is stuffing.
    stuffingCount = static_cast<unsigned char>(left);
    if (left > 0) {
        unsigned char skip[255];
        if ((result = reader->ReadBytes(skip, left)) < 0) return result;
    }

    if (streamType == kMpeg2ProgramStreamType && streamId == 0xBD) {
        uint8_t id = 0;
        if ((result = reader->ReadByte(&id)) < 0) return result;
        CMpeg2DvdSubstream* header = MakeSubstream(id);
        result = header->Read(reader);
        if (result < 0) {
            header->Release();
            return result;
        }
        remaining -= header->GetLength();
        SetSubstream(header);
        header->Release();
        if (remaining < 0) return RESULT_FORMAT_ERROR;
    }

    // Never allocate for bytes the reader cannot hold.
    const int64_t length = reader->GetLength();
    const int64_t position = reader->GetPosition();
    if (length >= 0 && position >= 0 && remaining > length - position) return RESULT_END_OF_STREAM;
    // A memory stream shares its bytes with the payload instead of copying them.
    CByteArray* bytes = new CByteArray(static_cast<int>(remaining));
    if (remaining > 0 && (result = reader->ReadBytes(bytes)) < 0) {
        bytes->Release();
        return result;
    }
    SetPayload(bytes);
    bytes->Release();
    return RESULT_OK;
}

int CMpeg2ElementaryPacket::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char start[4] = {0, 0, 1, streamId};
    int result = writer->WriteBytes(start, 4);
    if (result < 0) return result;
    const int packetLength = GetPacketLength();
    if ((result = writer->WriteInt16(static_cast<uint16_t>(packetLength > 0xFFFF ? 0 : packetLength))) < 0)
        return result;
    if ((result = writer->WriteInt16(flags)) < 0) return result;
    if ((result = writer->WriteByte(GetHeaderDataLength())) < 0) return result;

    // The prefix nibbles say which timestamps follow.
    const bool hasPts = (flags & FlagPts) != 0, hasDts = (flags & FlagDts) != 0;
    if (hasPts) {
        pts[0] = static_cast<unsigned char>((pts[0] & 0x0F) | (hasDts ? 0x30 : 0x20));
        if ((result = writer->WriteBytes(pts, 5)) < 0) return result;
    }
    if (hasDts) {
        dts[0] = static_cast<unsigned char>((dts[0] & 0x0F) | 0x10);
        if ((result = writer->WriteBytes(dts, 5)) < 0) return result;
    }
    if ((flags & FlagEscr) && (result = writer->WriteBytes(escr, 6)) < 0) return result;
    if ((flags & FlagEsRate) && (result = writer->WriteBytes(esRate, 3)) < 0) return result;
    if ((flags & FlagTrickMode) && (result = writer->WriteByte(trickMode)) < 0) return result;
    if ((flags & FlagCopyInfo) && (result = writer->WriteByte(copyInfo)) < 0) return result;
    if ((flags & FlagCrc) && (result = writer->WriteInt16(previousCrc)) < 0) return result;
    if (flags & FlagExtension) {
        if ((result = writer->WriteByte(extensionFlags)) < 0) return result;
        if ((extensionFlags & ExtensionPrivateData) && (result = writer->WriteBytes(pesPrivateData, 16)) < 0)
            return result;
        if (extensionFlags & ExtensionPackHeader) {
            if ((result = writer->WriteByte(packFieldLength)) < 0) return result;
            if ((result = writer->WriteBytes(packField, packFieldLength)) < 0) return result;
        }
        if ((extensionFlags & ExtensionSequenceCounter) && (result = writer->WriteInt16(sequenceCounter)) < 0)
            return result;
        if ((extensionFlags & ExtensionPstdBuffer) && (result = writer->WriteInt16(pstdBuffer)) < 0)
            return result;
        if (extensionFlags & ExtensionField2) {
            // The marker bit above the 7-bit length.
            if ((result = writer->WriteByte(static_cast<uint8_t>(0x80 | extension2Length))) < 0)
                return result;
            if ((result = writer->WriteBytes(extension2, extension2Length)) < 0) return result;
        }
    }
    if (stuffingCount > 0) {
        unsigned char fill[255];
        for (int i = 0; i < stuffingCount; ++i)
            fill[i] = 0xFF;
        if ((result = writer->WriteBytes(fill, stuffingCount)) < 0) return result;
    }
    if (substream != nullptr && (result = substream->Write(writer)) < 0) return result;
    if ((result = writer->WriteBytes(payload)) < 0) return result;
    return RESULT_OK;
}

// ---- media sample

CMpeg2MediaSample::CMpeg2MediaSample(unsigned int type) : CObject(type) {}

CMpeg2MediaSample::~CMpeg2MediaSample() {
    ReleaseReference(privateData);
}

bool CMpeg2MediaSample::IsReference() {
    return pts >= 0;
}

int CMpeg2MediaSample::Read(CByteArray* array) {
    if (array == nullptr) return RESULT_ARGUMENT_NULL;
    CMemoryStream* stream = new CMemoryStream(array);
    const int result = Read(static_cast<CStream*>(stream), array->GetLength());
    stream->Release();
    return result;
}

int CMpeg2MediaSample::Read(CMemoryStream*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CMpeg2MediaSample::Write(CByteArray* array) {
    if (array == nullptr) return RESULT_ARGUMENT_NULL;
    CMemoryStream* stream = new CMemoryStream(array);
    const int result = Write(static_cast<CStream*>(stream));
    stream->Release();
    return result;
}

int CMpeg2MediaSample::SetPresentationTimestamp(long long value) {
    pts = value;
    return RESULT_OK;
}

int CMpeg2MediaSample::SetDecodingTimestamp(long long value) {
    dts = value;
    return RESULT_OK;
}

int CMpeg2MediaSample::SetPrivateData(CByteArray* array) {
    Hold(privateData, array);
    return RESULT_OK;
}

int CMpeg2MediaSample::SetPosition(long long value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    position = value;
    return RESULT_OK;
}

int CMpeg2MediaSample::SetOffset(int value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    offset = value;
    return RESULT_OK;
}

long long CMpeg2MediaSample::SubtractTimestamp(long long a, long long b) {
    constexpr long long wrap = 1LL << 33;
    long long d = a - b;
    if (d > 0x7FFFFFFFLL) d -= wrap;
    if (d < -0x80000000LL) d += wrap;
    return d;
}

// ---- elementary stream

CMpeg2ElementaryStream::CMpeg2ElementaryStream(unsigned int type)
    : CObject(type), packets(new CList<CMpeg2ElementaryPacket>()), samples(new CList<CMpeg2MediaSample>()) {}

CMpeg2ElementaryStream::~CMpeg2ElementaryStream() {
    packets->Release();
    samples->Release();
}

bool CMpeg2ElementaryStream::CanAssemble(CMpeg2ElementaryPacket*) {
    return true;
}

bool CMpeg2ElementaryStream::CanFragment(CMpeg2MediaSample*) {
    return true;
}

int CMpeg2ElementaryStream::SetStreamIdentifier(unsigned char id) {
    if (id != 0xBD && (id < 0xC0 || id > 0xEF)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    streamId = id;
    return RESULT_OK;
}

int CMpeg2ElementaryStream::SetSubstreamIdentifier(unsigned char id) {
    substreamId = id;
    return RESULT_OK;
}

int CMpeg2ElementaryStream::AssemblePacket(CMpeg2ElementaryPacket* packet) {
    if (packet != nullptr) {
        packets->Add(packet);
        return CanAssemble(packet) ? Assemble(false) : RESULT_OK;
    }
    const int result = Assemble(true);
    if (result < 0) return result;
    samples->Add(nullptr);
    return RESULT_OK;
}

int CMpeg2ElementaryStream::FragmentSample(CMpeg2MediaSample* sample) {
    if (sample != nullptr) {
        samples->Add(sample);
        return CanFragment(sample) ? Fragment() : RESULT_OK;
    }
    const int result = Fragment();
    if (result < 0) return result;
    packets->Add(nullptr);
    return RESULT_OK;
}

// ---- payload window

CMpeg2ElementaryPacketPayload::CMpeg2ElementaryPacketPayload()
    : CObject(0), packets(new CList<CMpeg2ElementaryPacket>()) {}

CMpeg2ElementaryPacketPayload::~CMpeg2ElementaryPacketPayload() {
    packets->Release();
}

int CMpeg2ElementaryPacketPayload::AddPacket(CMpeg2ElementaryPacket* packet) {
    return packets->Add(packet);
}

int CMpeg2ElementaryPacketPayload::Begin(RObject<CMemoryStream>& stream) {
    if (mark == -1) return RESULT_BAD_ORDER_ERROR;
    // Only the packets added since the window last opened are copied in.
    long long total = static_cast<long long>(bytes.size() - front);
    int index = 0;
    packets->ForEach([&](CMpeg2ElementaryPacket* packet) {
        if (index++ >= copied && packet != nullptr) total += packet->GetPayloadLength();
    });
    if (total > 0x7FFFFFFF) return RESULT_OVERFLOW;
    index = 0;
    packets->ForEach([&](CMpeg2ElementaryPacket* packet) {
        if (index++ < copied || packet == nullptr) return;
        RObject<CByteArray> payload(packet->GetPayload());
        if (payload == nullptr || payload->GetLength() <= 0) return;
        const unsigned char* from = payload->GetData();
        bytes.insert(bytes.end(), from, from + payload->GetLength());
    });
    copied = packets->GetCount();
    // The stream shows the buffer, which does not change until End.
    if (total > 0)
        stream = new CMemoryStream(static_cast<int>(total), bytes.data() + front);
    else
        stream = new CMemoryStream(0);
    const int result = stream->Seek(mark, CStream::Begin);
    if (result >= 0) mark = -1;
    return result;
}

int CMpeg2ElementaryPacketPayload::GetPacket(long long windowOffset, RObject<CMpeg2ElementaryPacket>& packet,
                                             int& packetOffset) {
    long long offset = windowOffset;
    packets->ResetCursor();
    while (packets->MoveCursor()) {
        packet = packets->GetCursor()->GetCurrent();
        const int length = packet != nullptr ? packet->GetPayloadLength() : 0;
        if (offset < length) {
            packetOffset = static_cast<int>(offset);
            return RESULT_OK;
        }
        offset -= length;
    }
    packet = nullptr;
    packetOffset = static_cast<int>(offset > 0x7FFFFFFF ? 0x7FFFFFFF : offset);
    return RESULT_OK;
}

int CMpeg2ElementaryPacketPayload::End(CMemoryStream* stream) {
    if (mark != -1) return RESULT_BAD_ORDER_ERROR;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    mark = stream->GetPosition();
    while (packets->GetCount() > 0) {
        RObject<CMpeg2ElementaryPacket> first(packets->Get(0));
        const int length = first != nullptr ? first->GetPayloadLength() : 0;
        if (mark < length) break;
        mark -= length;
        packets->Remove(0);
        if (copied > 0) {
            --copied;
            front += static_cast<size_t>(length);
        }
    }
    // The bytes let go are dropped once they are many beside those kept, so
    // that moving what is kept costs little against what was copied in.
    constexpr size_t kCompactFrom = 64 * 1024;
    const size_t kept = bytes.size() - front;
    if (kept == 0) {
        bytes.clear();
        front = 0;
    } else if (front >= kCompactFrom && front >= 4 * kept) {
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(front));
        front = 0;
    }
    return RESULT_OK;
}

void CMpeg2PresentationEnd::Add(long long pts, long long bytes) {
    if (pts < 0) {
        if (!recent.empty()) lastBytes += bytes;
        return;
    }
    if (earliest < 0 || CMpeg2MediaSample::SubtractTimestamp(pts, earliest) < 0) earliest = pts;
    if (latest < 0 || CMpeg2MediaSample::SubtractTimestamp(pts, latest) > 0) latest = pts;
    constexpr size_t kRecent = 16;
    recent.push_back(pts);
    if (recent.size() > kRecent) recent.erase(recent.begin());
    previousBytes = lastBytes;
    lastBytes = bytes;
}

bool CMpeg2PresentationEnd::Continues(long long pts) const {
    if (latest < 0) return true;
    // As the samples' gaps take it: a step further on than this is a new time base.
    constexpr long long kLongestGap = 10 * 90000;
    constexpr long long kReordered = 90000;
    const long long step = CMpeg2MediaSample::SubtractTimestamp(pts, latest);
    return step >= -kReordered && step <= kLongestGap;
}

int CMpeg2PresentationEnd::MeasureWith(CStream* stream, size_t count,
                                       std::vector<CMpeg2PresentationEnd>& ends, Scanner& scanner) {
    const long long length = stream->GetLength();
    const long long resume = stream->GetPosition();
    for (long long window = 512 * 1024;; window *= 2) {
        const long long from = length > window ? length - window : 0;
        ends.assign(count, CMpeg2PresentationEnd());
        int result = stream->Seek(from, CStream::Begin);
        if (result < 0 || (result = scanner.Read(from, ends)) < 0) return result;
        const bool all = std::all_of(ends.begin(), ends.end(), [](const auto& e) { return e.IsKnown(); });
        if (all || from == 0 || window >= 3 * length / 10) break;
    }
    const int result = stream->Seek(resume, CStream::Begin);
    return result < 0 ? result : RESULT_OK;
}

int64_t CMpeg2PresentationEnd::Span(long long reference, int64_t timeScale, bool video, int64_t frame,
                                    long long frameBytes) const {
    if (recent.empty() || timeScale <= 0) return -1;
    long long latest = recent.front();
    for (long long pts : recent)
        if (CMpeg2MediaSample::SubtractTimestamp(pts, latest) > 0) latest = pts;
    int64_t last = frame;
    if (!video && frame > 0) {
        double bytesPerFrame = static_cast<double>(frameBytes);
        if (recent.size() >= 2 && previousBytes > 0) {
            const int64_t before =
                CMpeg2MediaSample::SubtractTimestamp(recent.back(), recent[recent.size() - 2]) * timeScale /
                90000;
            if (before >= frame)
                bytesPerFrame = static_cast<double>(previousBytes) * static_cast<double>(frame) / before;
        }
        const int64_t frames =
            bytesPerFrame > 0 ? static_cast<int64_t>(static_cast<double>(lastBytes) / bytesPerFrame + 0.5)
                              : 1;
        last = (frames > 0 ? frames : 1) * frame;
    }
    return CMpeg2MediaSample::SubtractTimestamp(latest, reference) * timeScale / 90000 + last;
}

} // namespace Orvelle::Kiv
