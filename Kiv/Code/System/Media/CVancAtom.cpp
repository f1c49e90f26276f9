#include "Media/CVancAtom.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Media/ByteReads.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <climits>

namespace Orvelle::Kiv {

CVancAtom::CSpace::CSpace(SpaceType type, int line)
    : CObject(0), type(type), line(line), packets(new CList<CByteArray>()) {}

CVancAtom::CSpace::~CSpace() {
    packets->Release();
}

int CVancAtom::CSpace::GetPackets(CList<CByteArray>*& out) const {
    out = AddReference(packets);
    return RESULT_OK;
}

int CVancAtom::CSpace::AddPacket(CByteArray* packet) {
    return packets->Add(packet);
}

int CVancAtom::CSpace::GetPacketCount() const {
    return packets->GetCount();
}

CVancAtom::CVancAtom(CBinary::ByteOrder order, uint32_t type)
    : CAtom(order, type), spaces(new CList<CSpace>()) {}

CVancAtom::~CVancAtom() {
    spaces->Release();
}

CList<CVancAtom::CSpace>* CVancAtom::GetSpaces() const {
    return AddReference(spaces);
}

int CVancAtom::Add(CByteArray* packet, SpaceType type, int line) {
    if (packet == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < spaces->GetCount(); ++i) {
        RObject<CSpace> space = spaces->Get(i);
        if (space->GetSpaceType() == type && space->GetLine() == line) return space->AddPacket(packet);
    }
    RObject<CSpace> space = new CSpace(type, line);
    space->AddPacket(packet);
    return spaces->Add(space.ObjectPointer());
}

int CVancAtom::Parse(CByteArray* payload) {
    if (payload == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream = new CMemoryStream(payload);
    RObject<CBinaryReader> reader = new CBinaryReader(stream.ObjectPointer(), GetByteOrder());
    int32_t version = 0, length = 0, spaceCount = 0;
    if (reader->ReadInt32(&version) < 0 || reader->ReadInt32(&length) < 0 ||
        reader->ReadInt32(&spaceCount) < 0)
        return RESULT_OK;
    // Every space takes at least 12 bytes, so a lying count ends with the data.
    for (int32_t s = 0; s < spaceCount; ++s) {
        int32_t line = 0, type = 0, packetCount = 0;
        if (reader->ReadInt32(&line) < 0 || reader->ReadInt32(&type) < 0 ||
            reader->ReadInt32(&packetCount) < 0)
            return RESULT_OK;
        RObject<CSpace> space = new CSpace(static_cast<SpaceType>(type), line);
        spaces->Add(space.ObjectPointer());
        for (int32_t p = 0; p < packetCount; ++p) {
            int32_t packetLength = 0;
            if (reader->ReadInt32(&packetLength) < 0) return RESULT_OK;
            CByteArray* packet = nullptr;
            if (ByteReads::ReadNewArray(reader.ObjectPointer(), packetLength, packet) < 0) return RESULT_OK;
            RObject<CByteArray> held = packet;
            space->AddPacket(held.ObjectPointer());
        }
    }
    return RESULT_OK;
}

namespace {

CList<CByteArray>* PacketsOf(CVancAtom::CSpace* space) {
    CList<CByteArray>* packets = nullptr;
    space->GetPackets(packets);
    return packets;
}

} // namespace

int CVancAtom::CreateBufferAndWrite(CByteArray*& out) {
    int64_t size = 12;
    for (int s = 0; s < spaces->GetCount(); ++s) {
        RObject<CSpace> space = spaces->Get(s);
        RObject<CList<CByteArray>> packets = PacketsOf(space.ObjectPointer());
        size += 12;
        for (int p = 0; p < packets->GetCount(); ++p) {
            RObject<CByteArray> packet = packets->Get(p);
            size += 4 + (packet != nullptr ? packet->length : 0);
        }
    }
    if (size > INT_MAX) return RESULT_OVERFLOW;
    RObject<CByteArray> bytes = new CByteArray(static_cast<int>(size));
    RObject<CMemoryStream> stream = new CMemoryStream(bytes.ObjectPointer());
    RObject<CBinaryWriter> writer = new CBinaryWriter(stream.ObjectPointer(), GetByteOrder());
    int result = 0;
    auto put = [&](int32_t value) {
        if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(value));
    };
    put(2);
    put(static_cast<int32_t>(size));
    put(spaces->GetCount());
    for (int s = 0; s < spaces->GetCount(); ++s) {
        RObject<CSpace> space = spaces->Get(s);
        RObject<CList<CByteArray>> packets = PacketsOf(space.ObjectPointer());
        put(space->GetLine());
        put(space->GetSpaceType());
        put(packets->GetCount());
        for (int p = 0; p < packets->GetCount(); ++p) {
            RObject<CByteArray> packet = packets->Get(p);
            put(packet != nullptr ? packet->length : 0);
            if (result >= 0) result = writer->WriteBytes(packet.ObjectPointer());
        }
    }
    if (result < 0) return result;
    out = bytes.SafeAcquire();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
