#pragma once

#include "CList.h"
#include "CObject.h"
#include "_Guid.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;
class CMpeg4AvcNalUnit;
class CMpeg4AvcSpsNalUnit;

// One message of an H.264 SEI unit: its payload type and payload bytes.
class CMpeg4AvcSeiMessage : public CObject {
public:
    CMpeg4AvcSeiMessage();
    ~CMpeg4AvcSeiMessage() override;

    int GetPayloadType() const { return payloadType; }
    // RESULT_ARGUMENT_OUT_OF_RANGE outside 0 to 255.
    int SetPayloadType(int type);
    // The payload with a reference for the caller, or null.
    CByteArray* GetPayload() const;
    int SetPayload(CByteArray* payload);
    // Bytes the message takes when written: type bytes, size bytes, payload.
    int GetLength() const;

    // Type and size as runs of 0xFF and a last byte, then the payload;
    // RESULT_END_OF_STREAM when the payload is cut short.
    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer) const;

private:
    int payloadType = 0;
    CByteArray* payload = nullptr;
};

// The messages of one SEI unit, in coded order.
class CMpeg4AvcSeiNalUnit : public CList<CMpeg4AvcSeiMessage> {
public:
    CMpeg4AvcSeiNalUnit() = default;

    // Appends the unit's messages; RESULT_ARGUMENT_OUT_OF_RANGE for a unit of another type.
    int Read(CMpeg4AvcNalUnit* unit);
    // Makes the unit an SEI unit holding the listed messages and the trailing bits.
    int Write(CMpeg4AvcNalUnit* unit);
    // Drops the messages of that type whose payload starts with the given
    // bytes (every payload when length is 0).
    int RemoveMessages(unsigned char type, unsigned char const* prefix, int length);

    void ResetMessages();
    bool MoveNextMessage();
    // The current message with a reference for the caller, or null.
    CMpeg4AvcSeiMessage* GetCurrentMessage() const;
};

// Picture timing (payload type 1): picture structure and clock timestamps.
class CMpeg4AvcPictureTimingMessage : public CObject {
public:
    struct ClockTimestamp {
        uint8_t clock_timestamp_flag = 0;
        uint8_t ct_type = 0;
        uint8_t nuit_field_based_flag = 0;
        uint8_t counting_type = 0;
        uint8_t full_timestamp_flag = 0;
        uint8_t discontinuity_flag = 0;
        uint8_t cnt_dropped_flag = 0;
        uint8_t n_frames = 0;
        uint8_t seconds_flag = 0;
        uint8_t seconds_value = 0;
        uint8_t minutes_flag = 0;
        uint8_t minutes_value = 0;
        uint8_t hours_flag = 0;
        uint8_t hours_value = 0;
        int32_t time_offset = 0;
    };

    CMpeg4AvcPictureTimingMessage();

    // The SPS of the stream says which fields are present.
    int Read(CMpeg4AvcSeiMessage* message, CMpeg4AvcSpsNalUnit* sps);

    int GetPictureStructure() const { return pic_struct; }
    int GetTimeStampCount() const { return timeStampCount; }
    // Timestamp index as BCD bytes; 0x40 in frames marks drop-frame counting.
    // False when there is no complete time in that timestamp.
    bool GetTimeCode(int index, unsigned char& hours, unsigned char& minutes, unsigned char& seconds,
                     unsigned char& frames) const;

    uint64_t cpb_removal_delay = 0;
    uint64_t dpb_output_delay = 0;
    int32_t pic_struct = 15;
    int timeStampCount = 0;
    ClockTimestamp timestamps[3];
};

// User data unregistered (payload type 5): a 16-byte identifier and the data after it.
class CMpeg4AvcUserDataUnregisteredMessage : public CObject {
public:
    CMpeg4AvcUserDataUnregisteredMessage();
    ~CMpeg4AvcUserDataUnregisteredMessage() override;

    int Read(CMpeg4AvcSeiMessage* message);
    _Guid GetIdentifier() const { return identifier; }
    // The data after the identifier with a reference for the caller, or null.
    CByteArray* GetUserData() const;

private:
    _Guid identifier{};
    CByteArray* userData = nullptr;
};

// The camcorder metadata block carried in unregistered user data: tagged
// entries of four data bytes.
class CMpeg4AvcMdpm : public CObject {
public:
    static const _Guid Identifier;

    CMpeg4AvcMdpm();

    int Read(CMpeg4AvcUserDataUnregisteredMessage* message);
    int GetEntryCount() const { return entryCount; }
    // The data bytes of the first entry with that tag; false when none.
    bool GetTag(unsigned char tag, unsigned char& b0, unsigned char& b1, unsigned char& b2,
                unsigned char& b3) const;

private:
    uint8_t entryCount = 0;
    unsigned char entries[255][5] = {};
};

} // namespace Orvelle::Kiv
