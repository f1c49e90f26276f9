#pragma once

#include "CList.h"
#include "Media/Mpeg4/CMpeg4AvcSei.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMpegHevcNalUnit;

// One message of an H.265 SEI unit; framed as in H.264.
class CMpegHevcSeiMessage : public CMpeg4AvcSeiMessage {
public:
    CMpegHevcSeiMessage() = default;
};

// The messages of one prefix SEI unit, in coded order.
class CMpegHevcSeiNalUnit : public CList<CMpegHevcSeiMessage> {
public:
    CMpegHevcSeiNalUnit() = default;

    // Appends the unit's messages; RESULT_ARGUMENT_OUT_OF_RANGE for any unit
    // but a prefix SEI (suffix units are not read). A cut message ends reading
    // with the reader's error, the messages before it kept.
    int Read(CMpegHevcNalUnit* unit);
    // Makes the unit a prefix SEI unit holding the listed messages and the trailing bits.
    int Write(CMpegHevcNalUnit* unit);
    // Drops the messages of that type whose payload starts with the given
    // bytes (every payload when length is 0).
    int RemoveMessages(unsigned char type, const unsigned char* prefix, int length);

    void ResetMessages() { ResetCursor(); }
    bool MoveNextMessage() { return MoveCursor(); }
    // The current message with a reference for the caller, or null.
    CMpegHevcSeiMessage* GetCurrentMessage() const { return GetCursor()->GetCurrent(); }
};

} // namespace Orvelle::Kiv
