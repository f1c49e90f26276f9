#include "CBitStream.h"
#include "CByteArray.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcPpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSei.h"
#include "Media/Mpeg4/CMpeg4AvcSliceHeader.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Mpeg4TestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

RObject<CByteArray> ArrayOf(const Bytes& bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

Bytes BytesOfArray(CByteArray* array) {
    if (array == nullptr) return {};
    return Bytes(array->GetData(), array->GetData() + array->GetLength());
}

RObject<CMpeg4AvcNalUnit> UnitOf(const Bytes& bytes) {
    RObject<CMpeg4AvcNalUnit> unit(new CMpeg4AvcNalUnit());
    RObject<CByteArray> array = ArrayOf(bytes);
    EXPECT_GE(unit->SetBuffer(array), 0);
    return unit;
}

Bytes BufferOf(CMpeg4AvcNalUnit* unit) {
    RObject<CByteArray> buffer(unit->GetBuffer());
    return BytesOfArray(buffer);
}

Bytes PayloadOf(CMpeg4AvcSeiMessage* message) {
    RObject<CByteArray> payload(message->GetPayload());
    return BytesOfArray(payload);
}

std::vector<RObject<CMpeg4AvcSeiMessage>> MessagesOf(CMpeg4AvcSeiNalUnit* sei) {
    std::vector<RObject<CMpeg4AvcSeiMessage>> messages;
    sei->ResetMessages();
    while (sei->MoveNextMessage())
        messages.push_back(RObject<CMpeg4AvcSeiMessage>(sei->GetCurrentMessage()));
    return messages;
}

RObject<CMpeg4AvcSeiMessage> MessageOf(int type, const Bytes& payload) {
    RObject<CMpeg4AvcSeiMessage> message(new CMpeg4AvcSeiMessage());
    EXPECT_EQ(message->SetPayloadType(type), 0);
    RObject<CByteArray> array = ArrayOf(payload);
    EXPECT_EQ(message->SetPayload(array), 0);
    return message;
}

// Bits written in order, most significant first; ue and se as Exp-Golomb codes.
class Bits {
public:
    Bits& U(int count, uint32_t value) {
        EXPECT_EQ(bits->Write(count, value), 0);
        return *this;
    }
    Bits& Ue(uint32_t value) {
        EXPECT_EQ(bits->Write(value), 0);
        return *this;
    }
    Bits& Se(int32_t value) {
        EXPECT_EQ(bits->Write(value), 0);
        return *this;
    }
    // Stop bit and alignment, as a slice's data would follow.
    Bytes Done() {
        U(1, 1);
        while (bits->GetLength() % 8 != 0)
            U(1, 0);
        RObject<CByteArray> array(bits->ToByteArray());
        return BytesOfArray(array);
    }
    // The bits padded with zeros to whole bytes.
    Bytes Padded() {
        while (bits->GetLength() % 8 != 0)
            U(1, 0);
        RObject<CByteArray> array(bits->ToByteArray());
        return BytesOfArray(array);
    }

private:
    RObject<CBitStream> bits{new CBitStream(4096)};
};

const Bytes kMdpmUuid = {0x17, 0xEE, 0x8C, 0x60, 0xF8, 0x4D, 0x11, 0xD9,
                         0x8C, 0xD6, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

// Message framing: type and size runs, the trailing bits, write-back order.
TEST(CMpeg4AvcSeiTest, MessagesAreSplitAndRebuilt) {
    // One unregistered message of 17 bytes; the final 0x80 is not a message.
    {
        RObject<CMpeg4AvcNalUnit> unit = UnitOf(Concat({{0x06, 0x05, 0x11}, kMdpmUuid, {0x01, 0x80}}));
        RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
        ASSERT_EQ(sei->Read(unit), 0);
        auto messages = MessagesOf(sei);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]->GetPayloadType(), 5);
        EXPECT_EQ(PayloadOf(messages[0]), Concat({kMdpmUuid, {0x01}}));
        EXPECT_EQ(messages[0]->GetLength(), 19);
    }
    // A size of 300 is coded FF 2D; a type of 255 FF 00.
    {
        Bytes payload(300);
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<unsigned char>(i * 7 + 1);
        RObject<CMpeg4AvcNalUnit> unit = UnitOf(Concat({{0x06, 0xFF, 0x00, 0xFF, 0x2D}, payload, {0x80}}));
        RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
        ASSERT_EQ(sei->Read(unit), 0);
        auto messages = MessagesOf(sei);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]->GetPayloadType(), 255);
        EXPECT_EQ(PayloadOf(messages[0]), payload);
    }
    // A 255-byte payload is written with size bytes FF 00 and reads back whole;
    // two messages keep their order and share one trailing 0x80.
    {
        Bytes big(255, 0xAB);
        RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
        RObject<CMpeg4AvcSeiMessage> first = MessageOf(5, big);
        RObject<CMpeg4AvcSeiMessage> second = MessageOf(1, {0x12, 0x34});
        EXPECT_EQ(first->GetLength(), 258);
        sei->Add(first);
        sei->Add(second);
        RObject<CMpeg4AvcNalUnit> unit(new CMpeg4AvcNalUnit());
        ASSERT_EQ(sei->Write(unit), 0);
        Bytes written = BufferOf(unit);
        EXPECT_EQ(written, Concat({{0x06, 0x05, 0xFF, 0x00}, big, {0x01, 0x02, 0x12, 0x34, 0x80}}));
        RObject<CMpeg4AvcSeiNalUnit> again(new CMpeg4AvcSeiNalUnit());
        ASSERT_EQ(again->Read(unit), 0);
        auto messages = MessagesOf(again);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0]->GetPayloadType(), 5);
        EXPECT_EQ(PayloadOf(messages[0]).size(), 255u);
        EXPECT_EQ(messages[1]->GetPayloadType(), 1);
        EXPECT_EQ(PayloadOf(messages[1]), Bytes({0x12, 0x34}));
        // Reading appends to what the list holds.
        ASSERT_EQ(again->Read(unit), 0);
        EXPECT_EQ(again->GetCount(), 4);
    }
    // Errors: another unit type, a payload cut short, type out of range.
    {
        RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
        RObject<CMpeg4AvcNalUnit> slice = UnitOf({0x65, 0x88, 0x80});
        EXPECT_EQ(sei->Read(slice), RESULT_ARGUMENT_OUT_OF_RANGE);
        RObject<CMpeg4AvcNalUnit> cut = UnitOf({0x06, 0x05, 0x10, 0x01, 0x02, 0x80});
        EXPECT_EQ(sei->Read(cut), RESULT_END_OF_STREAM);
        RObject<CMpeg4AvcNalUnit> endless = UnitOf({0x06, 0xFF, 0xFF, 0xFF, 0xFF});
        EXPECT_LT(sei->Read(endless), 0);
        RObject<CMpeg4AvcSeiMessage> message(new CMpeg4AvcSeiMessage());
        EXPECT_EQ(message->SetPayloadType(256), RESULT_ARGUMENT_OUT_OF_RANGE);
        EXPECT_EQ(message->SetPayloadType(-1), RESULT_ARGUMENT_OUT_OF_RANGE);
        // A message without payload is written with size 0.
        EXPECT_EQ(message->GetLength(), 2);
    }
}

TEST(CMpeg4AvcSeiTest, RemoveMessagesByTypeAndPrefix) {
    RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
    sei->Add(MessageOf(4, {0xB5, 0x00, 0x31, 0x47, 0x41}));
    sei->Add(MessageOf(5, {0x01, 0x02}));
    sei->Add(MessageOf(4, {0xB5, 0x00, 0x2F}));
    sei->Add(MessageOf(4, {0xB5}));
    const unsigned char prefix[] = {0xB5, 0x00, 0x31};
    ASSERT_EQ(sei->RemoveMessages(4, prefix, 3), 0);
    auto left = MessagesOf(sei);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(PayloadOf(left[0]), Bytes({0x01, 0x02}));
    EXPECT_EQ(PayloadOf(left[1]), Bytes({0xB5, 0x00, 0x2F}));
    // The shorter payload does not start with the whole prefix: kept.
    EXPECT_EQ(PayloadOf(left[2]), Bytes({0xB5}));
    ASSERT_EQ(sei->RemoveMessages(4, nullptr, 0), 0);
    left = MessagesOf(sei);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->GetPayloadType(), 5);
}

namespace {

RObject<CMpeg4AvcSpsNalUnit> TimingSps(bool picStruct, bool nalHrd, bool vclHrd) {
    RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
    sps->pic_struct_present_flag = picStruct ? 1 : 0;
    if (nalHrd) {
        sps->nal_hrd.present_flag = 1;
        sps->nal_hrd.cpb_removal_delay_length_minus1 = 23;
        sps->nal_hrd.dpb_output_delay_length_minus1 = 9;
        sps->nal_hrd.time_offset_length = 0;
    }
    if (vclHrd) {
        sps->vcl_hrd.present_flag = 1;
        sps->vcl_hrd.cpb_removal_delay_length_minus1 = 4;
        sps->vcl_hrd.dpb_output_delay_length_minus1 = 6;
        sps->vcl_hrd.time_offset_length = 5;
    }
    return sps;
}

} // namespace

TEST(CMpeg4AvcSeiTest, PictureTimingAndTimeCode) {
    // pic_struct 3: two timestamps, the first a full 10:59:59;29 drop-frame
    // time, the second with only seconds.
    {
        RObject<CMpeg4AvcSpsNalUnit> sps = TimingSps(true, true, false);
        Bits bits;
        bits.U(24, 0x123456).U(10, 0x2AB).U(4, 3);
        bits.U(1, 1).U(2, 1).U(1, 0).U(5, 4).U(1, 1).U(1, 0).U(1, 1).U(8, 29).U(6, 59).U(6, 59).U(5, 10);
        bits.U(1, 1).U(2, 0).U(1, 1).U(5, 0).U(1, 0).U(1, 1).U(1, 0).U(8, 3).U(1, 1).U(6, 7).U(1, 0);
        RObject<CMpeg4AvcSeiMessage> message = MessageOf(1, bits.Padded());
        RObject<CMpeg4AvcPictureTimingMessage> timing(new CMpeg4AvcPictureTimingMessage());
        ASSERT_EQ(timing->Read(message, sps), 0);
        EXPECT_EQ(timing->cpb_removal_delay, 0x123456u);
        EXPECT_EQ(timing->dpb_output_delay, 0x2ABu);
        EXPECT_EQ(timing->GetPictureStructure(), 3);
        ASSERT_EQ(timing->GetTimeStampCount(), 2);
        unsigned char h = 0, m = 0, s = 0, f = 0;
        ASSERT_TRUE(timing->GetTimeCode(0, h, m, s, f));
        EXPECT_EQ(h, 0x10);
        EXPECT_EQ(m, 0x59);
        EXPECT_EQ(s, 0x59);
        EXPECT_EQ(f, 0x69);
        EXPECT_EQ(timing->timestamps[0].cnt_dropped_flag, 1);
        EXPECT_EQ(timing->timestamps[1].seconds_value, 7);
        EXPECT_EQ(timing->timestamps[1].discontinuity_flag, 1);
        EXPECT_FALSE(timing->GetTimeCode(1, h, m, s, f)); // no minutes, no hours
        EXPECT_FALSE(timing->GetTimeCode(2, h, m, s, f));
        EXPECT_FALSE(timing->GetTimeCode(-1, h, m, s, f));
    }
    // Only VCL HRD parameters: both delay lengths and the time offset come from them.
    {
        RObject<CMpeg4AvcSpsNalUnit> sps = TimingSps(true, false, true);
        Bits bits;
        bits.U(5, 17).U(7, 100).U(4, 0);
        bits.U(1, 1).U(2, 0).U(1, 0).U(5, 0).U(1, 1).U(1, 0).U(1, 0).U(8, 12).U(6, 1).U(6, 2).U(5, 3).U(5, 0x1E);
        RObject<CMpeg4AvcPictureTimingMessage> timing(new CMpeg4AvcPictureTimingMessage());
        RObject<CMpeg4AvcSeiMessage> message = MessageOf(1, bits.Padded());
        ASSERT_EQ(timing->Read(message, sps), 0);
        EXPECT_EQ(timing->cpb_removal_delay, 17u);
        EXPECT_EQ(timing->dpb_output_delay, 100u);
        EXPECT_EQ(timing->GetTimeStampCount(), 1);
        EXPECT_EQ(timing->timestamps[0].time_offset, -2);
        unsigned char h = 0, m = 0, s = 0, f = 0;
        ASSERT_TRUE(timing->GetTimeCode(0, h, m, s, f));
        EXPECT_EQ(h, 0x03);
        EXPECT_EQ(m, 0x02);
        EXPECT_EQ(s, 0x01);
        EXPECT_EQ(f, 0x12);
    }
    // Without pic_struct_present_flag: structure 15, no timestamps.
    {
        RObject<CMpeg4AvcSpsNalUnit> sps = TimingSps(false, true, false);
        RObject<CMpeg4AvcPictureTimingMessage> timing(new CMpeg4AvcPictureTimingMessage());
        RObject<CMpeg4AvcSeiMessage> message = MessageOf(1, Bits().U(24, 1).U(10, 2).Padded());
        ASSERT_EQ(timing->Read(message, sps), 0);
        EXPECT_EQ(timing->GetPictureStructure(), 15);
        EXPECT_EQ(timing->GetTimeStampCount(), 0);
    }
    // Structures and their timestamp counts; 9 and above are refused.
    const int counts[] = {1, 1, 1, 2, 2, 3, 3, 2, 3};
    for (int structure = 0; structure <= 10; ++structure) {
        RObject<CMpeg4AvcSpsNalUnit> sps = TimingSps(true, false, false);
        Bits bits;
        bits.U(4, static_cast<uint32_t>(structure)).U(3, 0);
        RObject<CMpeg4AvcSeiMessage> message = MessageOf(1, bits.Padded());
        RObject<CMpeg4AvcPictureTimingMessage> timing(new CMpeg4AvcPictureTimingMessage());
        const int result = timing->Read(message, sps);
        if (structure > 8) {
            EXPECT_EQ(result, RESULT_NOT_SUPPORTED) << structure;
            continue;
        }
        ASSERT_EQ(result, 0) << structure;
        EXPECT_EQ(timing->GetPictureStructure(), structure);
        EXPECT_EQ(timing->GetTimeStampCount(), counts[structure]);
    }
    // Another payload type; a payload cut inside a timestamp.
    {
        RObject<CMpeg4AvcSpsNalUnit> sps = TimingSps(true, false, false);
        RObject<CMpeg4AvcPictureTimingMessage> timing(new CMpeg4AvcPictureTimingMessage());
        RObject<CMpeg4AvcSeiMessage> other = MessageOf(5, {0x00});
        EXPECT_EQ(timing->Read(other, sps), RESULT_ARGUMENT_OUT_OF_RANGE);
        RObject<CMpeg4AvcSeiMessage> cut = MessageOf(1, Bits().U(4, 0).U(1, 1).U(3, 0).Padded());
        EXPECT_LT(timing->Read(cut, sps), 0);
    }
}

TEST(CMpeg4AvcSeiTest, UnregisteredUserDataAndMdpm) {
    // Count 3 with data for two entries keeps two.
    const Bytes userData = Concat({{'M', 'D', 'P', 'M', 3}, {0x18, 0x02, 0x20, 0x11, 0x04},
                                   {0x19, 0x15, 0x30, 0x45, 0x00}, {0x70, 0x01}});
    RObject<CMpeg4AvcSeiMessage> message = MessageOf(5, Concat({kMdpmUuid, userData}));
    RObject<CMpeg4AvcUserDataUnregisteredMessage> unregistered(new CMpeg4AvcUserDataUnregisteredMessage());
    ASSERT_EQ(unregistered->Read(message), 0);
    EXPECT_TRUE(unregistered->GetIdentifier().Equals(CMpeg4AvcMdpm::Identifier));
    char text[_Guid::MaxStringLength + 1];
    EXPECT_STREQ(unregistered->GetIdentifier().ToString('D', text), "17ee8c60-f84d-11d9-8cd6-0800200c9a66");
    RObject<CByteArray> data(unregistered->GetUserData());
    EXPECT_EQ(BytesOfArray(data), userData);

    RObject<CMpeg4AvcMdpm> mdpm(new CMpeg4AvcMdpm());
    ASSERT_EQ(mdpm->Read(unregistered), 0);
    EXPECT_EQ(mdpm->GetEntryCount(), 2);
    unsigned char b0 = 0, b1 = 0, b2 = 0, b3 = 0;
    ASSERT_TRUE(mdpm->GetTag(0x19, b0, b1, b2, b3));
    EXPECT_EQ(Bytes({b0, b1, b2, b3}), Bytes({0x15, 0x30, 0x45, 0x00}));
    EXPECT_FALSE(mdpm->GetTag(0x70, b0, b1, b2, b3));

    // Another UUID is refused; a block without the "MDPM" mark is not supported.
    Bytes otherUuid = kMdpmUuid;
    otherUuid[15] ^= 1;
    RObject<CMpeg4AvcSeiMessage> other = MessageOf(5, Concat({otherUuid, userData}));
    RObject<CMpeg4AvcUserDataUnregisteredMessage> otherData(new CMpeg4AvcUserDataUnregisteredMessage());
    ASSERT_EQ(otherData->Read(other), 0);
    RObject<CMpeg4AvcMdpm> refused(new CMpeg4AvcMdpm());
    EXPECT_EQ(refused->Read(otherData), RESULT_ARGUMENT_OUT_OF_RANGE);
    RObject<CMpeg4AvcSeiMessage> unmarked = MessageOf(5, Concat({kMdpmUuid, {'M', 'D', 'P', 'X', 0}}));
    ASSERT_EQ(otherData->Read(unmarked), 0);
    EXPECT_EQ(refused->Read(otherData), RESULT_NOT_SUPPORTED);

    // A payload shorter than the identifier; a message of another type.
    RObject<CMpeg4AvcSeiMessage> shortPayload = MessageOf(5, Bytes(15, 0));
    EXPECT_EQ(otherData->Read(shortPayload), RESULT_END_OF_STREAM);
    RObject<CMpeg4AvcSeiMessage> timing = MessageOf(1, Bytes(20, 0));
    EXPECT_EQ(otherData->Read(timing), RESULT_ARGUMENT_OUT_OF_RANGE);
}

namespace {

struct SliceSpec {
    unsigned char header; // NAL header byte
    uint32_t frameNum;
    uint32_t lsb;
    int field; // 0 frame, 1 top, 2 bottom
};

// A slice header of an SPS with 4-bit frame_num and lsb fields.
Bytes SliceOf(CMpeg4AvcSpsNalUnit* sps, CMpeg4AvcPpsNalUnit* pps, const SliceSpec& spec, uint32_t sliceType) {
    Bits bits;
    bits.Ue(0).Ue(sliceType).Ue(0);
    if (sps->separate_colour_plane_flag != 0) bits.U(2, 2);
    bits.U(static_cast<int>(sps->log2_max_frame_num_minus4) + 4, spec.frameNum);
    if (sps->frame_mbs_only_flag == 0) {
        bits.U(1, spec.field != 0 ? 1 : 0);
        if (spec.field != 0) bits.U(1, spec.field == 2 ? 1 : 0);
    }
    if ((spec.header & 0x1F) == 5) bits.Ue(7);
    if (sps->pic_order_cnt_type == 0) {
        bits.U(static_cast<int>(sps->log2_max_pic_order_cnt_lsb_minus4) + 4, spec.lsb);
        if (pps->bottom_field_pic_order_in_frame_present_flag != 0 && spec.field == 0) bits.Se(-1);
    }
    if (sps->pic_order_cnt_type == 1 && sps->delta_pic_order_always_zero_flag == 0) {
        bits.Se(-3);
        if (pps->bottom_field_pic_order_in_frame_present_flag != 0 && spec.field == 0) bits.Se(5);
    }
    if (pps->redundant_pic_cnt_present_flag != 0) bits.Ue(2);
    return Concat({{spec.header}, bits.Done()});
}

std::vector<int32_t> PictureOrders(CMpeg4AvcSpsNalUnit* sps, CMpeg4AvcPpsNalUnit* pps,
                                   const std::vector<SliceSpec>& slices) {
    std::vector<int32_t> orders;
    for (const SliceSpec& spec : slices) {
        RObject<CMpeg4AvcNalUnit> unit = UnitOf(SliceOf(sps, pps, spec, 0));
        RObject<CMpeg4AvcSliceHeader> header(new CMpeg4AvcSliceHeader());
        EXPECT_EQ(header->Read(sps, pps, unit), 0);
        orders.push_back(header->GetPictureOrder());
    }
    return orders;
}

} // namespace

TEST(CMpeg4AvcSliceHeaderTest, FieldsAndPictureOrder) {
    RObject<CMpeg4AvcPpsNalUnit> pps(new CMpeg4AvcPpsNalUnit());
    // Type 0 with a 4-bit lsb: the wrap from 12 to 0 moves on to 16.
    {
        RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
        sps->frame_mbs_only_flag = 1;
        EXPECT_EQ(PictureOrders(sps, pps, {{0x65, 0, 0, 0}, {0x41, 1, 4, 0}, {0x41, 2, 8, 0}, {0x41, 3, 12, 0},
                                           {0x41, 4, 0, 0}}),
                  std::vector<int32_t>({0, 4, 8, 12, 16}));
        // Going back by more than half the range counts down; an IDR starts again.
        EXPECT_EQ(PictureOrders(sps, pps, {{0x41, 5, 14, 0}, {0x65, 0, 2, 0}}), std::vector<int32_t>({14, 2}));
    }
    // Odd lsb values on frames: the second frame turns the scale to 2 first.
    {
        RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
        sps->frame_mbs_only_flag = 1;
        EXPECT_EQ(PictureOrders(sps, pps, {{0x65, 0, 0, 0}, {0x41, 1, 1, 0}, {0x41, 2, 2, 0}}),
                  std::vector<int32_t>({0, 2, 4}));
        EXPECT_EQ(sps->pictureOrderScale, 2);
    }
    // Type 2: IDR, a reference frame and a non-reference frame; frame_num wraps.
    {
        RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
        sps->frame_mbs_only_flag = 1;
        sps->pic_order_cnt_type = 2;
        EXPECT_EQ(PictureOrders(sps, pps, {{0x65, 0, 0, 0}, {0x41, 1, 0, 0}, {0x01, 2, 0, 0}, {0x41, 15, 0, 0},
                                           {0x41, 0, 0, 0}}),
                  std::vector<int32_t>({0, 2, 3, 30, 32}));
    }
    // Fields, colour planes, type 1 deltas, the bottom delta and redundant_pic_cnt.
    {
        RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
        sps->separate_colour_plane_flag = 1;
        sps->frame_mbs_only_flag = 0;
        sps->pic_order_cnt_type = 1;
        RObject<CMpeg4AvcPpsNalUnit> full(new CMpeg4AvcPpsNalUnit());
        full->bottom_field_pic_order_in_frame_present_flag = 1;
        full->redundant_pic_cnt_present_flag = 1;
        RObject<CMpeg4AvcNalUnit> unit = UnitOf(SliceOf(sps, full, {0x25, 9, 0, 0}, 7));
        RObject<CMpeg4AvcSliceHeader> header(new CMpeg4AvcSliceHeader());
        ASSERT_EQ(header->Read(sps, full, unit), 0);
        EXPECT_EQ(header->GetSliceType(), 7u);
        EXPECT_EQ(header->colour_plane_id, 2u);
        EXPECT_EQ(header->frame_num, 9u);
        EXPECT_EQ(header->idr_pic_id, 7u);
        EXPECT_EQ(header->GetPictureStructure(), 0);
        EXPECT_EQ(header->delta_pic_order_cnt[0], -3);
        EXPECT_EQ(header->delta_pic_order_cnt[1], 5);
        EXPECT_EQ(header->redundant_pic_cnt, 2u);
        EXPECT_EQ(header->GetPictureOrder(), 0);

        RObject<CMpeg4AvcNalUnit> bottom = UnitOf(SliceOf(sps, full, {0x21, 3, 0, 2}, 0));
        ASSERT_EQ(header->Read(sps, full, bottom), 0);
        EXPECT_EQ(header->GetPictureStructure(), 2);
        EXPECT_EQ(header->delta_pic_order_cnt[1], 0);
        RObject<CMpeg4AvcNalUnit> top = UnitOf(SliceOf(sps, full, {0x21, 3, 0, 1}, 0));
        ASSERT_EQ(header->Read(sps, full, top), 0);
        EXPECT_EQ(header->GetPictureStructure(), 1);
    }
    // Without an SPS only the first three fields; another unit type is refused;
    // a cut header gives the bit reader's error.
    {
        RObject<CMpeg4AvcSliceHeader> header(new CMpeg4AvcSliceHeader());
        RObject<CMpeg4AvcNalUnit> unit = UnitOf(Concat({{0x41}, Bits().Ue(4).Ue(2).Ue(1).U(4, 0xF).Done()}));
        ASSERT_EQ(header->Read(nullptr, nullptr, unit), 0);
        EXPECT_EQ(header->first_mb_in_slice, 4u);
        EXPECT_EQ(header->GetSliceType(), 2u);
        EXPECT_EQ(header->pic_parameter_set_id, 1u);
        RObject<CMpeg4AvcNalUnit> sei = UnitOf({0x06, 0x05, 0x00, 0x80});
        EXPECT_EQ(header->Read(nullptr, nullptr, sei), RESULT_BAD_ORDER_ERROR);
        RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
        RObject<CMpeg4AvcNalUnit> cut = UnitOf({0x41, 0x80});
        EXPECT_LT(header->Read(sps, pps, cut), 0);
    }
}

namespace {

// Every NAL unit of an Annex B file, in order.
std::vector<Bytes> SplitAnnexB(const Bytes& file) {
    RObject<CMpeg4AvcAccessUnit> all(new CMpeg4AvcAccessUnit());
    RObject<CByteArray> array = ArrayOf(file);
    EXPECT_GE(all->ReadH264(array, array->GetLength()), 0);
    std::vector<Bytes> units;
    RObject<CMpeg4AvcNalUnit> delimiter(all->GetAccessUnitDelimiter());
    if (delimiter != nullptr) units.push_back(BufferOf(delimiter));
    RObject<CList<CMpeg4AvcNalUnit>> list(all->GetNalUnits());
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CMpeg4AvcNalUnit> unit(list->Get(i));
        units.push_back(BufferOf(unit));
    }
    return units;
}

// Every value the header tracer shows for a syntax element, in order.
std::vector<long long> TraceValues(const std::string& trace, const std::string& element) {
    std::vector<long long> values;
    std::regex pattern(" " + element + R"(\s+[01]+ = (-?\d+))");
    for (std::sregex_iterator it(trace.begin(), trace.end(), pattern), end; it != end; ++it)
        values.push_back(std::stoll((*it)[1]));
    return values;
}

struct PeerStream {
    const char* name;
    const char* options;
};

const PeerStream kPeerStreams[] = {
    {"progressive_bframes", "-bf 2 -x264-params pic-struct=1:nal-hrd=vbr -b:v 500k -maxrate 500k -bufsize 1000k"},
    {"interlaced", "-flags +ildct -x264-params interlaced=1:tff=1:pic-struct=1"},
    {"baseline_poc2", "-profile:v baseline -x264-params pic-struct=1"},
};

class CMpeg4AvcSeiPeerTest : public testing::TestWithParam<PeerStream> {};

} // namespace

// Streams of a real encoder: every SEI message and slice header field as the
// peer's header tracer shows them, and unregistered user data the peer inserted.
TEST_P(CMpeg4AvcSeiPeerTest, MessagesAndSliceHeadersMatchTheTracer) {
    const PeerStream& stream = GetParam();
    TempFolder folder;
    const std::string path = folder.Path("s.264");
    RunCommand(std::string("ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 12 -c:v libx264 ") +
               stream.options +
               " -bsf:v h264_metadata=sei_user_data=086f3693-b7b3-4f2c-9653-21492feee5b8+hello -f h264 '" + path +
               "'");
    const std::string trace =
        RunCommand("ffmpeg -v trace -i '" + path + "' -c copy -bsf:v trace_headers -f null - 2>&1");
    const std::vector<Bytes> units = SplitAnnexB(ReadFile(path));
    ASSERT_FALSE(units.empty());

    RObject<CMpeg4AvcSpsNalUnit> sps;
    RObject<CMpeg4AvcPpsNalUnit> pps;
    std::vector<long long> types, sizes, structures, sliceTypes, frameNums, lsbs, firstMbs;
    int userDataFound = 0;
    std::vector<int32_t> orders;
    for (const Bytes& bytes : units) {
        RObject<CMpeg4AvcNalUnit> unit = UnitOf(bytes);
        switch (unit->GetUnitType()) {
        case 7:
            sps = new CMpeg4AvcSpsNalUnit();
            ASSERT_EQ(sps->Read(unit), 0);
            break;
        case 8:
            pps = new CMpeg4AvcPpsNalUnit();
            ASSERT_EQ(pps->Read(sps, unit), 0);
            break;
        case 6: {
            RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
            ASSERT_EQ(sei->Read(unit), 0);
            for (auto& message : MessagesOf(sei)) {
                types.push_back(message->GetPayloadType());
                // The tracer shows the last byte of the size run.
                sizes.push_back(static_cast<long long>(PayloadOf(message).size() % 255));
                if (message->GetPayloadType() == 1) {
                    RObject<CMpeg4AvcPictureTimingMessage> timing(new CMpeg4AvcPictureTimingMessage());
                    ASSERT_EQ(timing->Read(message, sps), 0);
                    structures.push_back(timing->GetPictureStructure());
                } else if (message->GetPayloadType() == 5) {
                    RObject<CMpeg4AvcUserDataUnregisteredMessage> data(new CMpeg4AvcUserDataUnregisteredMessage());
                    ASSERT_EQ(data->Read(message), 0);
                    char text[_Guid::MaxStringLength + 1];
                    if (std::string(data->GetIdentifier().ToString('D', text)) ==
                        "086f3693-b7b3-4f2c-9653-21492feee5b8") {
                        RObject<CByteArray> userData(data->GetUserData());
                        // The inserter stores the text with its terminating zero.
                        EXPECT_EQ(BytesOfArray(userData), Bytes({'h', 'e', 'l', 'l', 'o', 0}));
                        ++userDataFound;
                    }
                }
            }
            // Rebuilt from its messages the unit is the same.
            RObject<CMpeg4AvcNalUnit> rebuilt(new CMpeg4AvcNalUnit());
            ASSERT_EQ(sei->Write(rebuilt), 0);
            EXPECT_EQ(BufferOf(rebuilt), bytes);
            break;
        }
        case 1:
        case 5: {
            RObject<CMpeg4AvcSliceHeader> header(new CMpeg4AvcSliceHeader());
            ASSERT_EQ(header->Read(sps, pps, unit), 0);
            firstMbs.push_back(header->first_mb_in_slice);
            sliceTypes.push_back(header->GetSliceType());
            frameNums.push_back(header->frame_num);
            if (sps->pic_order_cnt_type == 0) lsbs.push_back(header->pic_order_cnt_lsb);
            if (header->first_mb_in_slice == 0) orders.push_back(header->GetPictureOrder());
            break;
        }
        default:
            break;
        }
    }
    EXPECT_EQ(userDataFound, 1);
    // The tracer shows the last type and size byte of each message; all are below 255 here.
    EXPECT_EQ(types, TraceValues(trace, "last_payload_type_byte"));
    EXPECT_EQ(sizes, TraceValues(trace, "last_payload_size_byte"));
    EXPECT_EQ(structures, TraceValues(trace, "pic_struct"));
    EXPECT_EQ(firstMbs, TraceValues(trace, "first_mb_in_slice"));
    EXPECT_EQ(sliceTypes, TraceValues(trace, "slice_type"));
    EXPECT_EQ(frameNums, TraceValues(trace, "frame_num"));
    EXPECT_EQ(lsbs, TraceValues(trace, "pic_order_cnt_lsb"));
    EXPECT_EQ(static_cast<int>(structures.size()), 12);

    // Picture orders put the twelve frames in presentation order: sorted,
    // they are evenly spaced, with no two alike.
    std::vector<int32_t> sorted = orders;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted.size(), 12u);
    const int32_t step = sorted[1] - sorted[0];
    EXPECT_GT(step, 0);
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_EQ(sorted[i] - sorted[i - 1], step) << stream.name;
}

INSTANTIATE_TEST_SUITE_P(Encoders, CMpeg4AvcSeiPeerTest, testing::ValuesIn(kPeerStreams),
                         [](const testing::TestParamInfo<PeerStream>& info) { return info.param.name; });

// Damaged SEI and slice units of a real stream give errors or results, never a crash.
TEST(CMpeg4AvcSeiTest, DamagedUnitsNeverBreakTheReaders) {
    TempFolder folder;
    const std::string path = folder.Path("d.264");
    RunCommand("ffmpeg -v error -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 4 -c:v libx264 "
               "-x264-params pic-struct=1:nal-hrd=vbr -b:v 300k -maxrate 300k -bufsize 600k -f h264 '" +
               path + "'");
    const std::vector<Bytes> units = SplitAnnexB(ReadFile(path));
    RObject<CMpeg4AvcSpsNalUnit> sps;
    RObject<CMpeg4AvcPpsNalUnit> pps;
    std::vector<Bytes> targets;
    for (const Bytes& bytes : units) {
        RObject<CMpeg4AvcNalUnit> unit = UnitOf(bytes);
        if (unit->GetUnitType() == 7) {
            sps = new CMpeg4AvcSpsNalUnit();
            ASSERT_EQ(sps->Read(unit), 0);
        } else if (unit->GetUnitType() == 8) {
            pps = new CMpeg4AvcPpsNalUnit();
            ASSERT_EQ(pps->Read(sps, unit), 0);
        } else if (unit->GetUnitType() == 6 || unit->IsVideoCodingLayer()) {
            targets.push_back(Bytes(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64)));
        }
    }
    ASSERT_NE(sps, nullptr);
    ASSERT_FALSE(targets.empty());
    std::mt19937 random(7);
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = targets[round % targets.size()];
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i)
            bytes[1 + random() % (bytes.size() - 1)] ^= static_cast<unsigned char>(1u << (random() % 8));
        if (random() % 3 == 0) bytes.resize(1 + random() % bytes.size());
        RObject<CMpeg4AvcNalUnit> unit = UnitOf(bytes);
        if (unit->GetUnitType() == 6) {
            RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
            if (sei->Read(unit) < 0) ++failures;
            for (auto& message : MessagesOf(sei)) {
                RObject<CMpeg4AvcPictureTimingMessage> timing(new CMpeg4AvcPictureTimingMessage());
                RObject<CMpeg4AvcUserDataUnregisteredMessage> data(new CMpeg4AvcUserDataUnregisteredMessage());
                if (timing->Read(message, sps) < 0) ++failures;
                if (data->Read(message) >= 0) {
                    RObject<CMpeg4AvcMdpm> mdpm(new CMpeg4AvcMdpm());
                    mdpm->Read(data);
                }
            }
        } else {
            RObject<CMpeg4AvcSliceHeader> header(new CMpeg4AvcSliceHeader());
            if (header->Read(sps, pps, unit) < 0) ++failures;
        }
    }
    // Damage is seen: some of the rounds must fail.
    EXPECT_GT(failures, 0);
}
