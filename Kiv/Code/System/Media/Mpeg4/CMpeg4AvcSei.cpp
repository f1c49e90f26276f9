#include "Media/Mpeg4/CMpeg4AvcSei.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CBitStream.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/CTimeCode.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

#define SEI_TRY(expression)                                                                                  \
    do {                                                                                                     \
        const int seiResult = (expression);                                                                  \
        if (seiResult < 0) return seiResult;                                                                 \
    } while (0)

namespace Orvelle::Kiv {

namespace {

constexpr int PictureTimingType = 1;
constexpr int UserDataUnregisteredType = 5;
constexpr unsigned char SeiUnitType = 6;

// A type or size: bytes summed up to the first one that is not 0xFF.
int ReadCodedValue(CBinaryReader* reader, int& value) {
    value = 0;
    for (;;) {
        uint8_t byte = 0;
        SEI_TRY(reader->ReadByte(&byte));
        // Past any size a payload can have: the unit is damaged.
        if (value > CNalUnit::MaximumLength) return RESULT_END_OF_STREAM;
        value += byte;
        if (byte != 0xFF) return RESULT_OK;
    }
}

int CodedValueLength(int value) {
    return value / 255 + 1;
}

int WriteCodedValue(CBinaryWriter* writer, int value) {
    while (value >= 255) {
        SEI_TRY(writer->WriteByte(0xFF));
        value -= 255;
    }
    return writer->WriteByte(static_cast<uint8_t>(value));
}

int ReadFlag(CBitStream* bits, uint8_t& flag) {
    bool bit = false;
    const int result = bits->Read(&bit);
    if (result >= 0) flag = bit ? 1 : 0;
    return result;
}

} // namespace

// ---- CMpeg4AvcSeiMessage

CMpeg4AvcSeiMessage::CMpeg4AvcSeiMessage() : CObject(FourCharCode("asei")) {}

CMpeg4AvcSeiMessage::~CMpeg4AvcSeiMessage() {
    ReleaseReference(payload);
}

int CMpeg4AvcSeiMessage::SetPayloadType(int type) {
    if (type < 0 || type > 255) return RESULT_ARGUMENT_OUT_OF_RANGE;
    payloadType = type;
    return RESULT_OK;
}

CByteArray* CMpeg4AvcSeiMessage::GetPayload() const {
    return AddReference(payload);
}

int CMpeg4AvcSeiMessage::SetPayload(CByteArray* value) {
    AddReference(value);
    ReleaseReference(payload);
    payload = value;
    return RESULT_OK;
}

int CMpeg4AvcSeiMessage::GetLength() const {
    const int size = payload != nullptr ? payload->GetLength() : 0;
    return CodedValueLength(payloadType) + CodedValueLength(size) + size;
}

int CMpeg4AvcSeiMessage::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int type = 0;
    int size = 0;
    SEI_TRY(ReadCodedValue(reader, type));
    SEI_TRY(ReadCodedValue(reader, size));
    const int64_t left = reader->GetLength() - reader->GetPosition();
    if (size > left) return RESULT_END_OF_STREAM;
    RObject<CByteArray> bytes(new CByteArray(size));
    if (size > 0) SEI_TRY(reader->ReadBytes(bytes->GetData(), size));
    payloadType = type;
    return SetPayload(bytes);
}

int CMpeg4AvcSeiMessage::Write(CBinaryWriter* writer) const {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int size = payload != nullptr ? payload->GetLength() : 0;
    SEI_TRY(WriteCodedValue(writer, payloadType));
    SEI_TRY(WriteCodedValue(writer, size));
    if (size > 0) SEI_TRY(writer->WriteBytes(payload->GetData(), size));
    return RESULT_OK;
}

// ---- CMpeg4AvcSeiNalUnit

int CMpeg4AvcSeiNalUnit::Read(CMpeg4AvcNalUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit->GetUnitType() != SeiUnitType) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> rbsp;
    SEI_TRY(unit->GetPayload(rbsp));
    if (rbsp == nullptr) return RESULT_OK;
    RObject<CMemoryStream> stream(new CMemoryStream(rbsp.ObjectPointer()));
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));
    while (reader->GetLength() - reader->GetPosition() >= 2) {
        RObject<CMpeg4AvcSeiMessage> message(new CMpeg4AvcSeiMessage());
        SEI_TRY(message->Read(reader));
        SEI_TRY(Add(message));
    }
    // What is left is the trailing bits, not checked.
    return RESULT_OK;
}

int CMpeg4AvcSeiNalUnit::Write(CMpeg4AvcNalUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t length = 1;
    for (CNode* node = GetHead(); node != nullptr; node = node->next)
        if (node->element != nullptr) length += node->element->GetLength();
    if (length > CNalUnit::MaximumLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> rbsp(new CByteArray(static_cast<int>(length)));
    RObject<CMemoryStream> stream(new CMemoryStream(rbsp.ObjectPointer()));
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::BigEndian));
    for (CNode* node = GetHead(); node != nullptr; node = node->next)
        if (node->element != nullptr) SEI_TRY(node->element->Write(writer));
    SEI_TRY(writer->WriteByte(0x80));
    SEI_TRY(unit->SetUnitType(SeiUnitType));
    return unit->SetPayload(rbsp);
}

int CMpeg4AvcSeiNalUnit::RemoveMessages(unsigned char type, unsigned char const* prefix, int length) {
    if (length < 0 || (length > 0 && prefix == nullptr)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    int index = 0;
    for (CNode* node = GetHead(); node != nullptr;) {
        CMpeg4AvcSeiMessage* message = node->element;
        node = node->next;
        bool drop = false;
        if (message != nullptr && message->GetPayloadType() == type) {
            RObject<CByteArray> payload(message->GetPayload());
            drop = length == 0 || (payload != nullptr && payload->StartsWith(prefix, length));
        }
        if (drop)
            SEI_TRY(Remove(index));
        else
            ++index;
    }
    return RESULT_OK;
}

void CMpeg4AvcSeiNalUnit::ResetMessages() {
    ResetCursor();
}

bool CMpeg4AvcSeiNalUnit::MoveNextMessage() {
    return MoveCursor();
}

CMpeg4AvcSeiMessage* CMpeg4AvcSeiNalUnit::GetCurrentMessage() const {
    return GetCursor()->GetCurrent();
}

// ---- Access-unit operations on SEI messages

int CMpeg4AvcAccessUnit::InsertSeiMessage(CMpeg4AvcSeiMessage* message) {
    if (message == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CList<CMpeg4AvcNalUnit>> rebuilt(new CList<CMpeg4AvcNalUnit>());
    bool inserted = false;
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg4AvcNalUnit> unit(units->Get(i));
        if (unit == nullptr) continue;
        const unsigned char type = unit->GetUnitType();
        if (!inserted && type != 7 && type != 8 && type != 9) {
            inserted = true;
            RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
            if (type == SeiUnitType) {
                SEI_TRY(sei->Read(unit));
                SEI_TRY(sei->Add(message));
                SEI_TRY(sei->Write(unit));
            } else {
                SEI_TRY(sei->Add(message));
                RObject<CMpeg4AvcNalUnit> added(new CMpeg4AvcNalUnit());
                SEI_TRY(sei->Write(added));
                SEI_TRY(rebuilt->Add(added));
            }
        }
        SEI_TRY(rebuilt->Add(unit));
    }
    units->Clear();
    return units->AddRange(rebuilt);
}

int CMpeg4AvcAccessUnit::RemoveSeiMessages(unsigned char type, const unsigned char* prefix, int length) {
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg4AvcNalUnit> unit(units->Get(i));
        if (unit == nullptr || unit->GetUnitType() != SeiUnitType) continue;
        RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
        SEI_TRY(sei->Read(unit));
        SEI_TRY(sei->RemoveMessages(type, prefix, length));
        if (sei->GetCount() == 0) {
            SEI_TRY(units->Remove(i));
            --i;
            continue;
        }
        SEI_TRY(sei->Write(unit));
    }
    return RESULT_OK;
}

// ---- CMpeg4AvcPictureTimingMessage

CMpeg4AvcPictureTimingMessage::CMpeg4AvcPictureTimingMessage() : CObject(FourCharCode("aptm")) {}

int CMpeg4AvcPictureTimingMessage::Read(CMpeg4AvcSeiMessage* message, CMpeg4AvcSpsNalUnit* sps) {
    if (message == nullptr || sps == nullptr) return RESULT_ARGUMENT_NULL;
    if (message->GetPayloadType() != PictureTimingType) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> payload(message->GetPayload());
    if (payload == nullptr) payload = new CByteArray(0);
    RObject<CBitStream> bits(new CBitStream(payload.ObjectPointer()));

    const CMpeg4AvcSpsNalUnit::hrd_parameters* hrd = nullptr;
    if (sps->nal_hrd.present_flag != 0)
        hrd = &sps->nal_hrd;
    else if (sps->vcl_hrd.present_flag != 0)
        hrd = &sps->vcl_hrd;
    cpb_removal_delay = 0;
    dpb_output_delay = 0;
    if (hrd != nullptr) {
        SEI_TRY(bits->Read(static_cast<int>(hrd->cpb_removal_delay_length_minus1 + 1), &cpb_removal_delay));
        SEI_TRY(bits->Read(static_cast<int>(hrd->dpb_output_delay_length_minus1 + 1), &dpb_output_delay));
    }
    pic_struct = 15;
    timeStampCount = 0;
    for (ClockTimestamp& timestamp : timestamps)
        timestamp = ClockTimestamp();
    if (sps->pic_struct_present_flag == 0) return RESULT_OK;

    uint8_t structure = 0;
    SEI_TRY(bits->Read(4, &structure));
    if (structure > 8) return RESULT_NOT_SUPPORTED;
    static const int CountOf[9] = {1, 1, 1, 2, 2, 3, 3, 2, 3};
    const int count = CountOf[structure];
    for (int i = 0; i < count; ++i) {
        ClockTimestamp& t = timestamps[i];
        SEI_TRY(ReadFlag(bits, t.clock_timestamp_flag));
        if (t.clock_timestamp_flag == 0) continue;
        SEI_TRY(bits->Read(2, &t.ct_type));
        SEI_TRY(ReadFlag(bits, t.nuit_field_based_flag));
        SEI_TRY(bits->Read(5, &t.counting_type));
        SEI_TRY(ReadFlag(bits, t.full_timestamp_flag));
        SEI_TRY(ReadFlag(bits, t.discontinuity_flag));
        SEI_TRY(ReadFlag(bits, t.cnt_dropped_flag));
        SEI_TRY(bits->Read(8, &t.n_frames));
        if (t.full_timestamp_flag != 0) {
            SEI_TRY(bits->Read(6, &t.seconds_value));
            SEI_TRY(bits->Read(6, &t.minutes_value));
            SEI_TRY(bits->Read(5, &t.hours_value));
        } else {
            SEI_TRY(ReadFlag(bits, t.seconds_flag));
            if (t.seconds_flag != 0) {
                SEI_TRY(bits->Read(6, &t.seconds_value));
                SEI_TRY(ReadFlag(bits, t.minutes_flag));
                if (t.minutes_flag != 0) {
                    SEI_TRY(bits->Read(6, &t.minutes_value));
                    SEI_TRY(ReadFlag(bits, t.hours_flag));
                    if (t.hours_flag != 0) SEI_TRY(bits->Read(5, &t.hours_value));
                }
            }
        }
        if (hrd != nullptr && hrd->time_offset_length > 0) {
            const int width = static_cast<int>(hrd->time_offset_length);
            uint32_t raw = 0;
            SEI_TRY(bits->Read(width, &raw));
            // A two's-complement field of that width.
            if (width < 32 && (raw & (1u << (width - 1))) != 0) raw |= ~((1u << width) - 1);
            t.time_offset = static_cast<int32_t>(raw);
        }
    }
    pic_struct = structure;
    timeStampCount = count;
    return RESULT_OK;
}

bool CMpeg4AvcPictureTimingMessage::GetTimeCode(int index, unsigned char& hours, unsigned char& minutes,
                                                unsigned char& seconds, unsigned char& frames) const {
    if (index < 0 || index >= timeStampCount) return false;
    const ClockTimestamp& t = timestamps[index];
    if (t.clock_timestamp_flag == 0) return false;
    if (t.full_timestamp_flag == 0 && (t.seconds_flag == 0 || t.minutes_flag == 0 || t.hours_flag == 0))
        return false;
    hours = CTimeCode::BinaryToDecimal(t.hours_value);
    minutes = CTimeCode::BinaryToDecimal(t.minutes_value);
    seconds = CTimeCode::BinaryToDecimal(t.seconds_value);
    frames = CTimeCode::BinaryToDecimal(t.n_frames);
    if (t.counting_type == 4) frames |= 0x40;
    return true;
}

// ---- CMpeg4AvcUserDataUnregisteredMessage

CMpeg4AvcUserDataUnregisteredMessage::CMpeg4AvcUserDataUnregisteredMessage() : CObject(FourCharCode("audu")) {}

CMpeg4AvcUserDataUnregisteredMessage::~CMpeg4AvcUserDataUnregisteredMessage() {
    ReleaseReference(userData);
}

int CMpeg4AvcUserDataUnregisteredMessage::Read(CMpeg4AvcSeiMessage* message) {
    if (message == nullptr) return RESULT_ARGUMENT_NULL;
    if (message->GetPayloadType() != UserDataUnregisteredType) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> payload(message->GetPayload());
    if (payload == nullptr || payload->GetLength() < 16) return RESULT_END_OF_STREAM;
    RObject<CMemoryStream> stream(new CMemoryStream(payload.ObjectPointer()));
    RObject<CBinaryReader> reader(new CBinaryReader(stream, CBinary::BigEndian));
    _Guid guid;
    SEI_TRY(reader->ReadGuid(&guid));
    CByteArray* data = new CByteArray(payload->GetData() + 16, payload->GetLength() - 16);
    ReleaseReference(userData);
    userData = data;
    identifier = guid;
    return RESULT_OK;
}

CByteArray* CMpeg4AvcUserDataUnregisteredMessage::GetUserData() const {
    return AddReference(userData);
}

// ---- CMpeg4AvcMdpm

const _Guid CMpeg4AvcMdpm::Identifier(0x17EE8C60, 0xF84D, 0x11D9, 0x8C, 0xD6, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66);

CMpeg4AvcMdpm::CMpeg4AvcMdpm() : CObject(FourCharCode("mdpm")) {}

int CMpeg4AvcMdpm::Read(CMpeg4AvcUserDataUnregisteredMessage* message) {
    if (message == nullptr) return RESULT_ARGUMENT_NULL;
    if (!message->GetIdentifier().Equals(Identifier)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> data(message->GetUserData());
    const int length = data != nullptr ? data->GetLength() : 0;
    if (length < 4 || std::memcmp(data->GetData(), "MDPM", 4) != 0) return RESULT_NOT_SUPPORTED;
    entryCount = 0;
    if (length < 5) return RESULT_OK;
    const unsigned char* bytes = data->GetData();
    const int declared = bytes[4];
    int at = 5;
    while (entryCount < declared && at + 5 <= length) {
        std::memcpy(entries[entryCount], bytes + at, 5);
        const unsigned char* e = entries[entryCount];
        Console::SystemLog(3, "CMpeg4AvcMdpm::Read: tag: 0x%02x: %02x %02x %02x %02x", e[0], e[1], e[2], e[3],
                           e[4]);
        ++entryCount;
        at += 5;
    }
    return RESULT_OK;
}

bool CMpeg4AvcMdpm::GetTag(unsigned char tag, unsigned char& b0, unsigned char& b1, unsigned char& b2,
                           unsigned char& b3) const {
    for (int i = 0; i < entryCount; ++i) {
        if (entries[i][0] != tag) continue;
        b0 = entries[i][1];
        b1 = entries[i][2];
        b2 = entries[i][3];
        b3 = entries[i][4];
        return true;
    }
    return false;
}

} // namespace Orvelle::Kiv
