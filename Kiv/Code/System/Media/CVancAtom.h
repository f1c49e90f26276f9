#pragma once

#include "Media/CAtom.h"

#include <cstdint>

namespace Orvelle::Kiv {

template <typename T> class CList;

// The 'vanc' atom: ancillary packets (each in its form behind the ancillary
// data flag 00 FF FF) grouped into spaces by line and line-type code.
// Payload, integers 32-bit in the atom's byte order: version 2, payload
// length, space count, then per space its line, type and packet count, and
// per packet its length and bytes.
class CVancAtom : public CAtom {
public:
    // The two-bit line-type code: bit 0 luma samples, bit 1 horizontal space.
    enum SpaceType : int {
        VerticalChroma = 0,
        VerticalLuma = 1,
        HorizontalChroma = 2,
        HorizontalLuma = 3,
    };

    class CSpace : public CObject {
    public:
        CSpace(SpaceType type, int line);
        ~CSpace() override;

        SpaceType GetSpaceType() const { return type; }
        int GetLine() const { return line; }
        // The packet list with a reference for the caller.
        int GetPackets(CList<CByteArray>*& out) const;
        int AddPacket(CByteArray* packet);
        int GetPacketCount() const;

    private:
        SpaceType type;
        int line;
        CList<CByteArray>* packets;
    };

    CVancAtom(CBinary::ByteOrder order, uint32_t type);
    ~CVancAtom() override;

    // Appends what it reads to the spaces already held. Data that end early
    // are not an error: reading stops there and keeps what was complete.
    int Parse(CByteArray* payload) override;
    int CreateBufferAndWrite(CByteArray*& out) override;

    // Appends the packet (a reference added) to the space of that type and
    // line, made at the end when there is none.
    int Add(CByteArray* packet, SpaceType type, int line);
    // The space list with a reference for the caller.
    CList<CSpace>* GetSpaces() const;

private:
    CList<CSpace>* spaces;
};

} // namespace Orvelle::Kiv
