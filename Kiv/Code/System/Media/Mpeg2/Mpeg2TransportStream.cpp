#include "Media/Mpeg2/Mpeg2TransportStream.h"

#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "RObject.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2ProgramMap.h"
#include "Result.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace Orvelle::Kiv {

namespace {

constexpr unsigned char kSyncByte = 0x47;
constexpr uint32_t kMemoryStreamType = FourCharCode("mems");

// The payload's bytes, by the C library's copy: inlined for a count the compiler knows to be
// small, the copy becomes a string move, several times slower on unaligned packets.
__attribute__((noipa)) void CopyPayload(unsigned char* to, const unsigned char* from, size_t count) {
    std::memcpy(to, from, count);
}

} // namespace

// Buffers a transport stream collects its PES packets into: those of packets
// let go come back here, from whichever thread lets them go last.
struct CMpeg2TransportStream::SpareBuffers {
    // Few are in use at once: a parser holds a PES packet or two.
    static constexpr size_t Kept = 4;
    // A buffer grown past this is let go rather than kept.
    static constexpr size_t Largest = 4 * 1024 * 1024;

    std::mutex lock;
    std::vector<std::vector<unsigned char>> buffers;

    void Give(std::vector<unsigned char>&& buffer) {
        if (buffer.capacity() == 0 || buffer.capacity() > Largest) return;
        buffer.clear();
        std::lock_guard<std::mutex> held(lock);
        if (buffers.size() < Kept) buffers.push_back(std::move(buffer));
    }
    // An empty buffer, of room for wanted bytes where one kept has it.
    std::vector<unsigned char> Take(size_t wanted) {
        std::vector<unsigned char> taken;
        {
            std::lock_guard<std::mutex> held(lock);
            size_t best = buffers.size();
            for (size_t i = 0; i < buffers.size(); ++i)
                if (best == buffers.size() || buffers[i].capacity() > buffers[best].capacity()) best = i;
            if (best < buffers.size()) {
                taken = std::move(buffers[best]);
                buffers.erase(buffers.begin() + static_cast<std::ptrdiff_t>(best));
            }
        }
        taken.reserve(wanted);
        return taken;
    }
};

namespace {

// The collected bytes of one PES packet, kept alive by the arrays that show them;
// the buffer goes back to the stream's spares once none shows it.
class CPesBytes : public CObject {
public:
    CPesBytes(std::vector<unsigned char>&& taken, std::shared_ptr<CMpeg2TransportStream::SpareBuffers> spare)
        : CObject(0), bytes(std::move(taken)), spare(std::move(spare)) {}
    ~CPesBytes() override { spare->Give(std::move(bytes)); }
    std::vector<unsigned char> bytes;
    std::shared_ptr<CMpeg2TransportStream::SpareBuffers> spare;
};

int Underflow() {
    Console::SystemLog(1, "CMpeg2TransportPacket: packet length underflow\n");
    return RESULT_ERROR;
}

// The stream ids whose PES packets have no optional header: program stream
// map, padding, private stream 2, ECM, EMM, DSM-CC, H.222.1 type E, directory.
bool CarriesNoStreamHeader(unsigned char id) {
    switch (id) {
    case 0xBC:
    case 0xBE:
    case 0xBF:
    case 0xF0:
    case 0xF1:
    case 0xF2:
    case 0xF8:
    case 0xFF:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- transport packet

CMpeg2TransportPacket::CMpeg2TransportPacket() : CObject(0) {}

CMpeg2TransportPacket::~CMpeg2TransportPacket() = default;

void CMpeg2TransportPacket::SetPayloadStartIndicator(bool on) {
    if (on)
        header |= PayloadStart;
    else
        header &= static_cast<unsigned short>(~PayloadStart);
}

void CMpeg2TransportPacket::SetPacketIdentifier(unsigned short pid) {
    header = static_cast<unsigned short>((header & 0xE000) | (pid & 0x1FFF));
}

void CMpeg2TransportPacket::SetAdaptationFieldControl(int value) {
    control = static_cast<unsigned char>((control & 0xCF) | ((value & 3) << 4));
}

void CMpeg2TransportPacket::SetContinuityCounter(unsigned char counter) {
    control = static_cast<unsigned char>((control & 0xF0) | (counter & 0x0F));
}

void CMpeg2TransportPacket::SetAdaptationFlags(unsigned char flags) {
    adaptationFlags = flags;
    control |= AdaptationField;
}

long long CMpeg2TransportPacket::GetProgramClockReference() const {
    if ((control & AdaptationField) == 0 || (adaptationFlags & PcrFlag) == 0) return -1;
    const long long base = (static_cast<long long>(pcr[0]) << 25) | (static_cast<long long>(pcr[1]) << 17) |
                           (static_cast<long long>(pcr[2]) << 9) | (static_cast<long long>(pcr[3]) << 1) |
                           (pcr[4] >> 7);
    const int extension = ((pcr[4] & 1) << 8) | pcr[5];
    return base * 300 + extension;
}

void CMpeg2TransportPacket::SetProgramClockReference(long long base, int extension) {
    SetAdaptationFlags(adaptationFlags | PcrFlag);
    pcr[0] = static_cast<unsigned char>(base >> 25);
    pcr[1] = static_cast<unsigned char>(base >> 17);
    pcr[2] = static_cast<unsigned char>(base >> 9);
    pcr[3] = static_cast<unsigned char>(base >> 1);
    pcr[4] = static_cast<unsigned char>((base << 7) | 0x7E | ((extension >> 8) & 1));
    pcr[5] = static_cast<unsigned char>(extension);
}

int CMpeg2TransportPacket::SetPrivateData(const unsigned char* data, int count) {
    // The flags byte and the length byte leave 181 bytes of an adaptation field.
    if (count < 0 || count > 181) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (count > 0 && data == nullptr) return RESULT_ARGUMENT_NULL;
    if (count > 0) std::memcpy(privateData, data, static_cast<size_t>(count));
    privateDataLength = static_cast<unsigned char>(count);
    SetAdaptationFlags(adaptationFlags | PrivateDataFlag);
    return RESULT_OK;
}

unsigned char CMpeg2TransportPacket::ExtensionLength() const {
    return static_cast<unsigned char>(1 + ((extensionFlags & LtwFlag) ? 2 : 0) +
                                      ((extensionFlags & PiecewiseRateFlag) ? 3 : 0) +
                                      ((extensionFlags & SeamlessSpliceFlag) ? 5 : 0));
}

unsigned char CMpeg2TransportPacket::GetAdaptationFieldLength() const {
    if (GetAdaptationFieldControl() == 2) return 183;
    return static_cast<unsigned char>(FieldsLength());
}

int CMpeg2TransportPacket::FieldsLength() const {
    int length = 0;
    if (adaptationFlags != 0) length += 1;
    if (adaptationFlags & PcrFlag) length += 6;
    if (adaptationFlags & OpcrFlag) length += 6;
    if (adaptationFlags & SplicingPoint) length += 1;
    if (adaptationFlags & PrivateDataFlag) length += 1 + privateDataLength;
    if (adaptationFlags & ExtensionFlag) length += 1 + ExtensionLength();
    return length;
}

int CMpeg2TransportPacket::GetAvailableLength() const {
    const int adaptation = (control & AdaptationField) ? GetAdaptationFieldLength() + 1 : 0;
    return MaxPayload - adaptation - GetPayloadLength();
}

int CMpeg2TransportPacket::AddPayloadData(unsigned char byte) {
    return AddPayloadData(&byte, 1);
}

int CMpeg2TransportPacket::AddPayloadData(const unsigned char* data, int count) {
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (count > 0 && data == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char before = control;
    control |= PayloadPresent;
    if (count > GetAvailableLength()) {
        control = before;
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    Keep();
    if (count > 0) std::memcpy(payload + payloadLength, data, static_cast<size_t>(count));
    payloadLength = static_cast<unsigned char>(payloadLength + count);
    return RESULT_OK;
}

int CMpeg2TransportPacket::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t start = stream->GetPosition();
    position = start - 1;
    // A memory stream's bytes are parsed where they lie, and the stream is left where the
    // copying read below leaves it.
    if (stream->GetType() == kMemoryStreamType) {
        auto* memory = static_cast<CMemoryStream*>(stream);
        const unsigned char* data = memory->GetData();
        const int64_t length = memory->GetLength();
        if (data != nullptr && start >= 0 && start <= length) {
            const int got = static_cast<int>(std::min<int64_t>(PacketSize - 1, length - start));
            int consumed = 0;
            const int result = Parse(data + start, got, consumed);
            const bool search = result < 0 && result != RESULT_END_OF_STREAM && consumed < got;
            memory->Seek(start + (search ? consumed : got), CStream::Begin);
            return result;
        }
    }
    // One read for the whole packet; the parse works on the bytes.
    unsigned char bytes[PacketSize - 1];
    const int got = stream->Read(bytes, PacketSize - 1);
    if (got < 0) return got;
    int consumed = 0;
    const int result = Parse(bytes, got, consumed);
    if (result < 0 && result != RESULT_END_OF_STREAM && consumed < got && stream->CanSeek()) {
        // A search goes on from where the parse stopped, not after the bytes read ahead.
        stream->Seek(start + consumed, CStream::Begin);
    }
    return result;
}

int CMpeg2TransportPacket::Parse(const unsigned char* bytes, int available, int& at, bool inPlace) {
    // Takes count bytes from the packet, or fails for a short stream.
    auto take = [&](int count) -> const unsigned char* {
        if (at + count > available) return nullptr;
        const unsigned char* from = bytes + at;
        at += count;
        return from;
    };
    const unsigned char* word = take(2);
    if (word == nullptr) return RESULT_END_OF_STREAM;
    header = static_cast<unsigned short>(word[0] << 8 | word[1]);
    if (header & TransportError) {
        Console::SystemLog(1,
                           "CMpeg2TransportPacket::Read: packet contains uncorrectable transport errors\n");
        return RESULT_ERROR;
    }
    const unsigned char* byte = take(1);
    if (byte == nullptr) return RESULT_END_OF_STREAM;
    control = *byte;
    if (GetAdaptationFieldControl() == 0) {
        Console::SystemLog(
            1, "CMpeg2TransportPacket::Read: packet using reserved (b00) adaptation field control\n");
        return RESULT_ERROR;
    }
    int length = MaxPayload;
    if (control & AdaptationField) {
        if ((byte = take(1)) == nullptr) return RESULT_END_OF_STREAM;
        const int fieldLength = *byte;
        length -= 1;
        if (length < fieldLength) return Underflow();
        length -= fieldLength;
        int left = fieldLength;
        if (left > 0) {
            if ((byte = take(1)) == nullptr) return RESULT_END_OF_STREAM;
            adaptationFlags = *byte;
            left -= 1;
            // A flagged field: checked against what is left of the field, then copied.
            auto field = [&](unsigned char* into, int size, int& room) {
                if (room < size) return Underflow();
                const unsigned char* from = take(size);
                if (from == nullptr) return RESULT_END_OF_STREAM;
                std::memcpy(into, from, static_cast<size_t>(size));
                room -= size;
                return RESULT_OK;
            };
            int result;
            if ((adaptationFlags & PcrFlag) && (result = field(pcr, 6, left)) < 0) return result;
            if ((adaptationFlags & OpcrFlag) && (result = field(opcr, 6, left)) < 0) return result;
            if ((adaptationFlags & SplicingPoint) && (result = field(&spliceCountdown, 1, left)) < 0)
                return result;
            if (adaptationFlags & PrivateDataFlag) {
                if ((result = field(&privateDataLength, 1, left)) < 0) return result;
                if (privateDataLength > left) return Underflow();
                if ((result = field(privateData, privateDataLength, left)) < 0) return result;
            }
            if (adaptationFlags & ExtensionFlag) {
                unsigned char extension = 0;
                if ((result = field(&extension, 1, left)) < 0) return result;
                if (extension > left) return Underflow();
                left -= extension;
                int e = extension;
                if (e > 0) {
                    if ((result = field(&extensionFlags, 1, e)) < 0) return result;
                    unsigned char ltwBytes[2];
                    if ((extensionFlags & LtwFlag) && (result = field(ltwBytes, 2, e)) < 0) return result;
                    if (extensionFlags & LtwFlag)
                        ltw = static_cast<unsigned short>(ltwBytes[0] << 8 | ltwBytes[1]);
                    if ((extensionFlags & PiecewiseRateFlag) && (result = field(piecewiseRate, 3, e)) < 0)
                        return result;
                    if ((extensionFlags & SeamlessSpliceFlag) && (result = field(seamlessSplice, 5, e)) < 0)
                        return result;
                }
                if (take(e) == nullptr) return RESULT_END_OF_STREAM;
            }
            // The rest is stuffing.
            if (take(left) == nullptr) return RESULT_END_OF_STREAM;
        }
    }
    // A packet without payload still fills its 188 bytes, so the next search
    // starts at the next sync byte, not inside this packet.
    const unsigned char* data = take(length);
    if (data == nullptr) return RESULT_END_OF_STREAM;
    if (control & PayloadPresent) {
        if (inPlace)
            shown = data;
        else
            CopyPayload(payload, data, static_cast<size_t>(length));
        payloadLength = static_cast<unsigned char>(length);
    }
    return RESULT_OK;
}

void CMpeg2TransportPacket::Keep() {
    if (shown == nullptr) return;
    CopyPayload(payload, shown, payloadLength);
    shown = nullptr;
}

int CMpeg2TransportPacket::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    Keep();
    // A short payload alone would make a short packet: stuffing in an
    // adaptation field keeps every packet at 188 bytes.
    if (GetAdaptationFieldControl() == 1 && payloadLength < MaxPayload && GetPacketIdentifier() != NullPid)
        control |= AdaptationField;
    CBinaryWriter writer(stream, CBinary::BigEndian);
    int result = writer.WriteByte(kSyncByte);
    if (result < 0) return result;
    if ((result = writer.WriteInt16(header)) < 0) return result;
    if ((result = writer.WriteByte(control)) < 0) return result;
    if (control & ScramblingMask) {
        Console::SystemLog(1, "CMpeg2TransportPacket::Write: transport scrambling is not supported\n");
        return RESULT_NOT_SUPPORTED;
    }
    if (GetAdaptationFieldControl() == 0) {
        Console::SystemLog(
            1, "CMpeg2TransportPacket::Write: packet using reserved (b00) adaptation field control\n");
        return RESULT_ERROR;
    }
    const bool isNull = GetPacketIdentifier() == NullPid;
    if ((control & AdaptationField) && isNull) {
        Console::SystemLog(1,
                           "CMpeg2TransportPacket::Write: null packet may not contain an adaptation field\n");
        return RESULT_ERROR;
    }
    if (control & AdaptationField) {
        const int fieldLength = 183 - ((control & PayloadPresent) ? payloadLength : 0);
        const int fields = FieldsLength();
        if (fields > fieldLength) {
            // The flagged fields and the payload do not fit in one packet.
            Console::SystemLog(
                1, "CMpeg2TransportPacket::Write: adaptation field does not fit: %d bytes, room %d\n", fields,
                fieldLength);
            return RESULT_OVERFLOW;
        }
        if ((result = writer.WriteByte(static_cast<uint8_t>(fieldLength))) < 0) return result;
        if (fieldLength > 0) {
            unsigned char field[183];
            int n = 0;
            field[n++] = adaptationFlags;
            if (adaptationFlags & PcrFlag) {
                std::memcpy(field + n, pcr, 6);
                n += 6;
            }
            if (adaptationFlags & OpcrFlag) {
                std::memcpy(field + n, opcr, 6);
                n += 6;
            }
            if (adaptationFlags & SplicingPoint) field[n++] = spliceCountdown;
            if (adaptationFlags & PrivateDataFlag) {
                field[n++] = privateDataLength;
                std::memcpy(field + n, privateData, privateDataLength);
                n += privateDataLength;
            }
            if (adaptationFlags & ExtensionFlag) {
                field[n++] = ExtensionLength();
                field[n++] = extensionFlags;
                if (extensionFlags & LtwFlag) {
                    field[n++] = static_cast<unsigned char>(ltw >> 8);
                    field[n++] = static_cast<unsigned char>(ltw);
                }
                if (extensionFlags & PiecewiseRateFlag) {
                    std::memcpy(field + n, piecewiseRate, 3);
                    n += 3;
                }
                if (extensionFlags & SeamlessSpliceFlag) {
                    std::memcpy(field + n, seamlessSplice, 5);
                    n += 5;
                }
            }
            std::memset(field + n, 0xFF, static_cast<size_t>(fieldLength - n));
            if ((result = writer.WriteBytes(field, fieldLength)) < 0) return result;
        }
    }
    if (control & PayloadPresent) {
        if (isNull) {
            std::memset(payload, 0x5A, MaxPayload);
            payloadLength = MaxPayload;
        }
        if ((result = writer.WriteBytes(payload, payloadLength)) < 0) return result;
    }
    return RESULT_OK;
}

void CMpeg2TransportPacket::Clear() {
    header = NullPid;
    control = PayloadPresent;
    position = -1;
    adaptationFlags = 0;
    std::memset(pcr, 0, sizeof pcr);
    std::memset(opcr, 0, sizeof opcr);
    spliceCountdown = 0;
    privateDataLength = 0;
    extensionFlags = 0;
    ltw = 0;
    std::memset(piecewiseRate, 0, sizeof piecewiseRate);
    std::memset(seamlessSplice, 0, sizeof seamlessSplice);
    payloadLength = 0;
    shown = nullptr;
}

int CMpeg2TransportPacket::Read(CStream* stream, CMpeg2TransportPacket*& packet) {
    return Read(stream, nullptr, packet);
}

int CMpeg2TransportPacket::ReadInto(CStream* stream, CMpeg2TransportPacket* into, bool& found) {
    found = false;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (into == nullptr) return RESULT_ARGUMENT_NULL;
    int tries = 0;
    // The common case in memory: a sync byte where the stream stands and a whole packet after it,
    // parsed where it lies. The stream ends where the search below would leave it, and a packet
    // that does not parse goes on with that search.
    if (stream->GetType() == kMemoryStreamType) {
        auto* memory = static_cast<CMemoryStream*>(stream);
        const unsigned char* data = memory->GetData();
        const int64_t start = memory->GetPosition();
        if (data != nullptr && start >= 0 && start + PacketSize <= memory->GetLength() &&
            data[start] == kSyncByte) {
            into->Clear();
            into->position = start;
            int consumed = 0;
            const int result = into->Parse(data + start + 1, PacketSize - 1, consumed);
            const bool search = result < 0 && result != RESULT_END_OF_STREAM && consumed < PacketSize - 1;
            memory->Seek(start + 1 + (search ? consumed : PacketSize - 1), CStream::Begin);
            if (result >= 0) {
                found = true;
                return RESULT_OK;
            }
            tries = 1;
        }
    }
    return Search(stream, into, found, tries);
}

int CMpeg2TransportPacket::ReadInto(CMemoryStream* stream, const unsigned char* data, int64_t length,
                                    int64_t& at, CMpeg2TransportPacket* into, bool& found) {
    found = false;
    if (stream == nullptr || into == nullptr || (data == nullptr && length > 0)) return RESULT_ARGUMENT_NULL;
    int tries = 0;
    if (at >= 0 && at + PacketSize <= length && data[at] == kSyncByte) {
        into->Clear();
        into->position = at;
        int consumed = 0;
        const int result = into->Parse(data + at + 1, PacketSize - 1, consumed, true);
        if (result >= 0) {
            at += PacketSize;
            found = true;
            return RESULT_OK;
        }
        // As the stream's own search goes on: behind what the parse took, or the whole packet.
        const bool search = result != RESULT_END_OF_STREAM && consumed < PacketSize - 1;
        at += 1 + (search ? consumed : PacketSize - 1);
        tries = 1;
    }
    int result = stream->Seek(at, CStream::Begin);
    if (result < 0) return result;
    result = Search(stream, into, found, tries);
    at = stream->GetPosition();
    return result;
}

int CMpeg2TransportPacket::Search(CStream* stream, CMpeg2TransportPacket* into, bool& found, int tries) {
    for (; tries < PacketSize; ++tries) {
        const int byte = stream->ReadByte();
        if (byte < 0) return RESULT_OK;
        if (byte == kSyncByte) {
            into->Clear();
            if (into->Read(stream) >= 0) {
                found = true;
                return RESULT_OK;
            }
            continue;
        }
        if (tries == 0) {
            // The prefix of a 192-byte packet.
            unsigned char prefix[3];
            if (stream->Read(prefix, 3) < 3) return RESULT_OK;
        }
    }
    return RESULT_OK;
}

int CMpeg2TransportPacket::Read(CStream* stream, CMpeg2TransportPacket* reuse,
                                CMpeg2TransportPacket*& packet) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (reuse != nullptr) {
        bool found = false;
        const int result = ReadInto(stream, reuse, found);
        if (found) packet = AddReference(reuse);
        return result;
    }
    for (int tries = 0; tries < PacketSize; ++tries) {
        const int byte = stream->ReadByte();
        if (byte < 0) return RESULT_OK;
        if (byte == kSyncByte) {
            CMpeg2TransportPacket* made =
                reuse != nullptr ? AddReference(reuse) : new CMpeg2TransportPacket();
            if (reuse != nullptr) reuse->Clear();
            if (made->Read(stream) >= 0) {
                packet = made;
                return RESULT_OK;
            }
            made->Release();
            continue;
        }
        if (tries == 0) {
            // The prefix of a 192-byte packet.
            unsigned char prefix[3];
            if (stream->Read(prefix, 3) < 3) return RESULT_OK;
        }
    }
    return RESULT_OK;
}

int CMpeg2TransportPacket::Read(CStream* stream, bool backward, CMpeg2TransportPacket*& packet) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t position = stream->GetPosition();
    const int64_t length = stream->GetLength();
    for (;;) {
        if (position < 0 || position >= length) return RESULT_OK;
        const int result = stream->Seek(position, CStream::Begin);
        if (result < 0) return result;
        const int byte = stream->ReadByte();
        if (byte < 0) return RESULT_OK;
        if (byte == kSyncByte) break;
        position += backward ? -1 : 1;
    }
    CMpeg2TransportPacket* made = new CMpeg2TransportPacket();
    if (made->Read(stream) < 0) {
        made->Release();
        return RESULT_OK;
    }
    packet = made;
    return RESULT_OK;
}

// ---- PES packets by PID

CMpeg2TransportStream::CMpeg2TransportStream(CMpeg2ProgramMapSection* section,
                                             CMpeg2ProgramMapElement* element)
    : CObject(0), section(AddReference(section)), element(AddReference(element)),
      spare(std::make_shared<SpareBuffers>()), transportPackets(new CList<CMpeg2TransportPacket>()),
      elementaryPackets(new CList<CMpeg2ElementaryPacket>()) {}

CMpeg2TransportStream::~CMpeg2TransportStream() {
    ReleaseReference(section);
    ReleaseReference(element);
    transportPackets->Release();
    elementaryPackets->Release();
}

unsigned char CMpeg2TransportStream::GetStreamType() const {
    return element != nullptr ? element->GetStreamType() : 0;
}

unsigned short CMpeg2TransportStream::GetPacketIdentifier() const {
    return element != nullptr ? element->GetPacketIdentifier() : CMpeg2TransportPacket::NullPid;
}

int CMpeg2TransportStream::BuildElementaryPacket() {
    if (!pesStarted) return RESULT_OK;
    pesStarted = false;
    // The PES packet's payload shows the bytes of its stream where they were
    // collected: the buffer goes to the packet, and the next PES collects into
    // a new one, as large as this one was.
    // Padding, private stream 2, ECM, EMM, DSM-CC and the like are PES packets
    // without the header of a stream's own: a multiplexer may put them on any
    // PID, and they carry nothing for its stream.
    if (pesBytes.size() >= 4 && pesBytes[0] == 0 && pesBytes[1] == 0 && pesBytes[2] == 1 &&
        CarriesNoStreamHeader(pesBytes[3])) {
        Console::SystemLog(2, "CMpeg2TransportStream::Assemble: PES packet of stream 0x%02x passed over\n",
                           pesBytes[3]);
        pesBytes.clear();
        return RESULT_OK;
    }
    const size_t collected = pesBytes.size();
    RObject<CByteArray> bytes;
    if (collected == 0) {
        bytes = new CByteArray(nullptr, 0);
    } else {
        RObject<CPesBytes> taken(new CPesBytes(std::move(pesBytes), spare));
        bytes = new CByteArray(static_cast<int>(collected), taken->bytes.data(), taken);
        pesBytes = spare->Take(collected);
    }
    RObject<CMemoryStream> stream(new CMemoryStream(bytes));
    CMpeg2CodingUnit* unit = nullptr;
    const int result = CMpeg2CodingUnit::Read(stream, kMpeg2TransportStreamType, unit);
    if (result < 0) return result;
    if (unit == nullptr) {
        Console::SystemLog(2, "CMpeg2TransportStream::Assemble: empty PES packet\n");
        return RESULT_OK;
    }
    if (pesPosition >= 0) unit->SetPosition(pesPosition);
    if (unit->GetType() == FourCharCode("pesp"))
        elementaryPackets->Add(static_cast<CMpeg2ElementaryPacket*>(unit));
    else
        Console::SystemLog(2, "CMpeg2TransportStream::Assemble: unexpected PES packet type 0x%02x\n",
                           unit->GetUnitType());
    unit->Release();
    return RESULT_OK;
}

int CMpeg2TransportStream::Assemble(CMpeg2TransportPacket* packet) {
    if (packet == nullptr) {
        const int result = BuildElementaryPacket();
        if (result < 0) return result;
        elementaryPackets->Add(nullptr);
        return RESULT_OK;
    }
    if (packet->GetPacketIdentifier() != GetPacketIdentifier()) {
        Console::SystemLog(1, "CMpeg2TransportStream::Assemble: incorrect PID: %d\n",
                           packet->GetPacketIdentifier());
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    const unsigned char seen = packet->GetContinuityCounter();
    if (counter <= 15) {
        if (seen == counter) return RESULT_OK; // a duplicate
        if (seen != (counter + 1) % 16) {
            Console::SystemLog(1, "CMpeg2TransportStream::Assemble: packet discontinuity\n");
            elementaryPackets->Clear();
            // A PES packet that its collected bytes already complete lost nothing (two
            // recordings joined end to end): it is kept. Anything shorter is damaged.
            // One of no stated length (video) is whole when its last packet was stuffed, as the end
            // of a PES packet is, and the packet at the break begins the next.
            const unsigned stated = pesBytes.size() >= 6 ? (pesBytes[4] << 8 | pesBytes[5]) : 0;
            const bool whole = pesStarted && pesBytes.size() >= 6 &&
                               (stated != 0 ? pesBytes.size() >= 6u + stated
                                            : pesStuffed && packet->GetPayloadStartIndicator());
            if (whole) {
                const int result = BuildElementaryPacket();
                if (result < 0) return result;
            }
            pesBytes.clear();
            pesStarted = false;
        }
    }
    counter = seen;
    if (packet->GetPayloadStartIndicator()) {
        const int result = BuildElementaryPacket();
        if (result < 0) return result;
    }
    const int length = packet->GetPayloadLength();
    if (static_cast<int64_t>(pesBytes.size()) + length > MaxPesBytes) {
        // No start for too long: the bytes cannot be a PES worth keeping.
        Console::SystemLog(1, "CMpeg2TransportStream::Assemble: PES packet too long\n");
        pesBytes.clear();
        pesStarted = false;
        return RESULT_OK;
    }
    if (!pesStarted) pesPosition = packet->GetPosition();
    pesStarted = true;
    const unsigned char* bytes = packet->GetPayloadData();
    if (length > 0) pesBytes.insert(pesBytes.end(), bytes, bytes + length);
    pesStuffed = length > 0 && packet->GetAdaptationFieldControl() == 3 &&
                 (packet->GetAdaptationFlags() == 0 ||
                  length + 1 + packet->GetAdaptationFieldLength() < CMpeg2TransportPacket::MaxPayload);
    return RESULT_OK;
}

void CMpeg2TransportStream::ResetElementaryPackets() {
    elementaryPackets->ResetCursor();
}

bool CMpeg2TransportStream::NextElementaryPacket() {
    return elementaryPackets->MoveCursor();
}

CMpeg2ElementaryPacket* CMpeg2TransportStream::GetElementaryPacket() {
    return elementaryPackets->GetCursor()->GetCurrent();
}

int CMpeg2TransportStream::GetElementaryPacket(CMpeg2ElementaryPacket*& packet) {
    return elementaryPackets->GetCursor()->GetCurrent(&packet);
}

void CMpeg2TransportStream::ClearElementaryPackets() {
    elementaryPackets->Clear();
}

int CMpeg2TransportStream::GetElementaryPacketCount() const {
    return elementaryPackets->GetCount();
}

int CMpeg2TransportStream::Fragment(CMpeg2ElementaryPacket* packet) {
    if (packet == nullptr) return transportPackets->Add(nullptr);
    const int length = packet->GetLength();
    RObject<CMemoryStream> stream(new CMemoryStream(length));
    int result = packet->Write(static_cast<CStream*>(stream.ObjectPointer()));
    if (result < 0) return result;
    stream->Seek(0, CStream::Begin);

    const unsigned short pid = GetPacketIdentifier();
    RObject<CMpeg2TransportPacket> current(new CMpeg2TransportPacket());
    current->SetPayloadStartIndicator(true);
    if (section != nullptr && section->GetProgramClockReferencePacketIdentifier() == pid)
        current->SetProgramClockReference(packet->GetDecodingTimestamp() - pcrOffset, 0);
    RObject<CByteArray> privateData(packet->GetPrivateData());
    if (privateData != nullptr) {
        const int count = privateData->GetLength();
        if (count > 0) result = current->SetPrivateData(privateData->GetData(), count);
        if (result < 0) return result;
    }
    unsigned char bytes[CMpeg2TransportPacket::MaxPayload];
    for (int left = length; left > 0;) {
        if (current == nullptr) current = new CMpeg2TransportPacket();
        current->SetPacketIdentifier(pid);
        counter = static_cast<unsigned char>((counter + 1) % 16);
        current->SetContinuityCounter(counter);
        const int n = std::min(current->GetAvailableLength(), left);
        if (n <= 0) return RESULT_OVERFLOW;
        result = stream->Read(bytes, n);
        if (result < 0) return result;
        if (result < n) return RESULT_END_OF_STREAM;
        current->AddPayloadData(bytes, n);
        left -= n;
        // The last packet: Write fills the rest with adaptation-field stuffing.
        if (current->GetAvailableLength() > 0) current->SetAdaptationFieldControl(3);
        transportPackets->Add(current);
        current = nullptr;
    }
    return RESULT_OK;
}

void CMpeg2TransportStream::ResetTransportPackets() {
    transportPackets->ResetCursor();
}

bool CMpeg2TransportStream::NextTransportPacket() {
    return transportPackets->MoveCursor();
}

CMpeg2TransportPacket* CMpeg2TransportStream::GetTransportPacket() {
    return transportPackets->GetCursor()->GetCurrent();
}

int CMpeg2TransportStream::GetTransportPacketsCount() const {
    return transportPackets->GetCount();
}

void CMpeg2TransportStream::ClearTransportPackets() {
    transportPackets->Clear();
}

} // namespace Orvelle::Kiv
