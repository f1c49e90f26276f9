#include "Media/Mpeg2/Mpeg2ProgramInformation.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/Mpeg2/Mpeg2TransportStream.h"
#include "Result.h"

#include <algorithm>
#include <cstring>

namespace Orvelle::Kiv {

// ---- CRC stream

CMpeg2ProgramInformationStream::CMpeg2ProgramInformationStream(CStream* inner) : inner(AddReference(inner)) {}

CMpeg2ProgramInformationStream::~CMpeg2ProgramInformationStream() {
    ReleaseReference(inner);
}

uint32_t CMpeg2ProgramInformationStream::UpdateCrc(uint32_t crc, const unsigned char* data, int count) {
    for (int i = 0; i < count; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

void CMpeg2ProgramInformationStream::ComputeCrc(const unsigned char* data, int count) {
    if (data != nullptr && count > 0) crc = UpdateCrc(crc, data, count);
}

bool CMpeg2ProgramInformationStream::CanRead() {
    return inner != nullptr && inner->CanRead();
}

bool CMpeg2ProgramInformationStream::CanSeek() {
    return inner != nullptr && inner->CanSeek();
}

bool CMpeg2ProgramInformationStream::CanWrite() {
    return inner != nullptr && inner->CanWrite();
}

int64_t CMpeg2ProgramInformationStream::GetLength() {
    return inner != nullptr ? inner->GetLength() : -1;
}

int CMpeg2ProgramInformationStream::SetLength(int64_t length) {
    return inner != nullptr ? inner->SetLength(length) : RESULT_NULL_POINTER;
}

int64_t CMpeg2ProgramInformationStream::GetAvailableLength() {
    return inner != nullptr ? inner->GetAvailableLength() : -1;
}

int64_t CMpeg2ProgramInformationStream::GetPosition() {
    return inner != nullptr ? inner->GetPosition() : -1;
}

int CMpeg2ProgramInformationStream::Read(unsigned char* data, int count) {
    if (inner == nullptr) return RESULT_NULL_POINTER;
    const int result = inner->Read(data, count);
    if (result > 0) ComputeCrc(data, result);
    return result;
}

int CMpeg2ProgramInformationStream::Read(CByteArray* array) {
    if (array == nullptr) return RESULT_ARGUMENT_NULL;
    return Read(array->GetData(), array->GetLength());
}

int CMpeg2ProgramInformationStream::ReadByte() {
    if (inner == nullptr) return RESULT_NULL_POINTER;
    const int result = inner->ReadByte();
    if (result >= 0) {
        const unsigned char byte = static_cast<unsigned char>(result);
        ComputeCrc(&byte, 1);
    }
    return result;
}

int CMpeg2ProgramInformationStream::Seek(int64_t, SeekOrigin, int64_t*) {
    return RESULT_NOT_SUPPORTED;
}

int CMpeg2ProgramInformationStream::Write(const unsigned char* data, int count) {
    if (inner == nullptr) return RESULT_NULL_POINTER;
    if (data != nullptr) ComputeCrc(data, count);
    return inner->Write(data, count);
}

int CMpeg2ProgramInformationStream::Write(CByteArray* array) {
    if (array == nullptr) return RESULT_ARGUMENT_NULL;
    return Write(array->GetData(), array->GetLength());
}

int CMpeg2ProgramInformationStream::WriteByte(unsigned char value) {
    if (inner == nullptr) return RESULT_NULL_POINTER;
    ComputeCrc(&value, 1);
    return inner->WriteByte(value);
}

int CMpeg2ProgramInformationStream::Flush() {
    return inner != nullptr ? inner->Flush() : RESULT_NULL_POINTER;
}

int CMpeg2ProgramInformationStream::Close() {
    return inner != nullptr ? inner->Close() : RESULT_NULL_POINTER;
}

// ---- section

CMpeg2ProgramInformationSection::CMpeg2ProgramInformationSection(uint32_t type) : CObject(type) {}

CMpeg2ProgramInformationSection::~CMpeg2ProgramInformationSection() = default;

// ---- table

CMpeg2ProgramInformationTable::CMpeg2ProgramInformationTable(unsigned short pid)
    : CObject(0), pid(pid), packets(new CList<CMpeg2TransportPacket>()) {}

CMpeg2ProgramInformationTable::~CMpeg2ProgramInformationTable() {
    packets->Release();
}

int CMpeg2ProgramInformationTable::Assemble(CMpeg2TransportPacket* packet) {
    if (packet == nullptr) return RESULT_ARGUMENT_NULL;
    if (packet->GetPacketIdentifier() != pid) {
        Console::SystemLog(1, "CMpeg2ProgramInformationTable::Assemble: incorrect PID: %d, expected: %d\n",
                           packet->GetPacketIdentifier(), pid);
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    const int control = packet->GetAdaptationFieldControl();
    if (control == 0) {
        Console::SystemLog(1, "CMpeg2ProgramInformationTable::Assemble: invalid adaptation field\n");
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    if (control == 2) {
        Console::SystemLog(1, "CMpeg2ProgramInformationTable::Assemble: packet has no payload\n");
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    const unsigned char seen = packet->GetContinuityCounter();
    if (counter <= 15) {
        if (seen == counter) return RESULT_OK; // a duplicate
        if (seen != (counter + 1) % 16) {
            Console::SystemLog(2, "CMpeg2ProgramInformationTable::Assemble: packet discontinuity\n");
            packets->Clear();
            ClearSections();
        }
    }
    counter = seen;
    int result;
    if (packet->GetPayloadStartIndicator() && packets->GetCount() > 0) {
        // Its bytes before the pointer field's target end the section in progress.
        packets->Add(packet);
        if ((result = AssembleSection()) < 0) return result;
        packets->Clear();
    }
    packets->Add(packet);
    bool complete = false;
    if ((result = CanAssembleSection(complete)) < 0) return result;
    if (complete) {
        if ((result = AssembleSection()) < 0) return result;
        packets->Clear();
    }
    return RESULT_OK;
}

int CMpeg2ProgramInformationTable::AssembleSection(RObject<CStream>& out) {
    const int count = packets->GetCount();
    CMemoryStream* stream = new CMemoryStream(CMpeg2TransportPacket::MaxPayload * count);
    out = stream;
    packets->ResetCursor();
    while (packets->MoveCursor()) {
        RObject<CMpeg2TransportPacket> packet(packets->GetCursor()->GetCurrent());
        if (packet == nullptr) continue;
        const unsigned char* data = packet->GetPayloadData();
        const int length = packet->GetPayloadLength();
        int from = 0, take = length;
        if (packet->GetPayloadStartIndicator()) {
            if (length < 1) continue;
            const int pointer = data[0];
            if (stream->GetLength() == 0) {
                // A pointer past the payload leaves nothing of this packet.
                from = std::min(1 + pointer, length);
                take = length - from;
            } else {
                from = 1;
                take = std::min(pointer, length - 1);
            }
        }
        if (take <= 0) continue;
        const int result = stream->Write(data + from, take);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMpeg2ProgramInformationTable::CanAssembleSection(bool& complete) {
    complete = false;
    RObject<CStream> stream;
    int result = AssembleSection(stream);
    if (result < 0) return result;
    const int64_t length = stream->GetLength();
    if (length < 4) return RESULT_OK;
    if ((result = stream->Seek(0, CStream::Begin)) < 0) return result;
    CBinaryReader reader(stream, CBinary::BigEndian);
    uint8_t tableId = 0;
    uint16_t word = 0;
    if ((result = reader.ReadByte(&tableId)) < 0) return result;
    if ((result = reader.ReadInt16(&word)) < 0) return result;
    complete = (length - 3) >= (word & 0x0FFF);
    return RESULT_OK;
}

int CMpeg2ProgramInformationTable::FragmentSection(CStream* section) {
    if (section == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t left = section->GetLength() - section->GetPosition();
    RObject<CMpeg2TransportPacket> current(new CMpeg2TransportPacket());
    current->SetPayloadStartIndicator(true);
    current->AddPayloadData(static_cast<unsigned char>(0)); // pointer_field
    unsigned char buffer[CMpeg2TransportPacket::MaxPayload];
    while (left > 0) {
        if (current == nullptr) current = new CMpeg2TransportPacket();
        current->SetPacketIdentifier(pid);
        counter = static_cast<unsigned char>((counter + 1) % 16);
        current->SetContinuityCounter(counter);
        const int room = current->GetAvailableLength();
        const int n = static_cast<int>(std::min<int64_t>(room, left));
        std::memset(buffer, 0xFF, sizeof buffer);
        const int result = section->Read(buffer, n);
        if (result < 0) return result;
        if (result < n) return RESULT_END_OF_STREAM;
        // The last packet is filled up with 0xFF.
        current->AddPayloadData(buffer, room);
        left -= n;
        packets->Add(current);
        current = nullptr;
    }
    return RESULT_OK;
}

void CMpeg2ProgramInformationTable::ResetPackets() {
    packets->ResetCursor();
}

bool CMpeg2ProgramInformationTable::NextPacket() {
    return packets->MoveCursor();
}

CMpeg2TransportPacket* CMpeg2ProgramInformationTable::GetPacket() {
    return packets->GetCursor()->GetCurrent();
}

void CMpeg2ProgramInformationTable::ClearPackets() {
    packets->Clear();
}

int CMpeg2ProgramInformationTable::GetPacketCount() const {
    return packets->GetCount();
}

} // namespace Orvelle::Kiv
