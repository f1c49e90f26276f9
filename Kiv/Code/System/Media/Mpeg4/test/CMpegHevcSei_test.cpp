#include "CBitStream.h"
#include "CByteArray.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "Media/Mpeg4/CMpegHevcParameterSets.h"
#include "Media/Mpeg4/CMpegHevcSei.h"
#include "Media/Mpeg4/CMpegHevcSliceNalUnit.h"
#include "Mpeg4TestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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

RObject<CMpegHevcNalUnit> UnitOf(const Bytes& bytes) {
    RObject<CMpegHevcNalUnit> unit(new CMpegHevcNalUnit());
    RObject<CByteArray> array = ArrayOf(bytes);
    EXPECT_GE(unit->SetBuffer(array), 0);
    return unit;
}

Bytes BufferOf(CMpegHevcNalUnit* unit) {
    RObject<CByteArray> buffer(unit->GetBuffer());
    return BytesOfArray(buffer);
}

Bytes PayloadOf(CMpeg4AvcSeiMessage* message) {
    RObject<CByteArray> payload(message->GetPayload());
    return BytesOfArray(payload);
}

RObject<CMpegHevcSeiMessage> MessageOf(int type, const Bytes& payload) {
    RObject<CMpegHevcSeiMessage> message(new CMpegHevcSeiMessage());
    EXPECT_EQ(message->SetPayloadType(type), 0);
    RObject<CByteArray> array = ArrayOf(payload);
    EXPECT_EQ(message->SetPayload(array), 0);
    return message;
}

std::vector<RObject<CMpegHevcSeiMessage>> MessagesOf(CMpegHevcSeiNalUnit* sei) {
    std::vector<RObject<CMpegHevcSeiMessage>> messages;
    sei->ResetMessages();
    while (sei->MoveNextMessage())
        messages.push_back(RObject<CMpegHevcSeiMessage>(sei->GetCurrentMessage()));
    return messages;
}

// The unit types of the access unit's list, in order.
std::vector<int> TypesOf(CMpegHevcAccessUnit* access) {
    std::vector<int> types;
    access->ResetNalUnits();
    while (access->MoveNextNalUnit()) {
        RObject<CMpegHevcNalUnit> unit(access->GetCurrentNalUnit());
        types.push_back(unit->GetUnitType());
    }
    return types;
}

std::vector<Bytes> SeiPayloadsOf(CMpegHevcNalUnit* unit) {
    RObject<CMpegHevcSeiNalUnit> sei(new CMpegHevcSeiNalUnit());
    EXPECT_EQ(sei->Read(unit), 0);
    std::vector<Bytes> payloads;
    for (auto& message : MessagesOf(sei))
        payloads.push_back(PayloadOf(message));
    return payloads;
}

// Units of the given types with two header bytes and one payload byte; a
// prefix or suffix SEI holds one message of type 5 and payload {0xAA}.
RObject<CMpegHevcAccessUnit> AccessUnitOf(std::initializer_list<int> types) {
    RObject<CMpegHevcAccessUnit> access(new CMpegHevcAccessUnit());
    for (int type : types) {
        Bytes bytes = {static_cast<unsigned char>(type << 1), 0x01};
        if (type == 39 || type == 40)
            bytes.insert(bytes.end(), {0x05, 0x01, 0xAA, 0x80});
        else
            bytes.push_back(0xAF);
        EXPECT_EQ(access->AddNalUnit(UnitOf(bytes)), 0);
    }
    return access;
}

} // namespace

TEST(HevcSeiTest, MessagesFramingAndUnitErrors) {
    // A 255-byte payload of type 255: both coded FF 00, read back whole.
    RObject<CMpegHevcSeiNalUnit> sei(new CMpegHevcSeiNalUnit());
    sei->Add(MessageOf(255, Bytes(255, 0x11)));
    sei->Add(MessageOf(4, {0xB5, 0x00}));
    RObject<CMpegHevcNalUnit> unit(new CMpegHevcNalUnit());
    ASSERT_EQ(sei->Write(unit), 0);
    Bytes written = BufferOf(unit);
    ASSERT_EQ(written.size(), 2u + 4 + 255 + 4 + 1);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 6), Bytes({0x4E, 0x01, 0xFF, 0x00, 0xFF, 0x00}));
    EXPECT_EQ(written.back(), 0x80);
    RObject<CMpegHevcSeiNalUnit> again(new CMpegHevcSeiNalUnit());
    ASSERT_EQ(again->Read(unit), 0);
    auto messages = MessagesOf(again);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->GetPayloadType(), 255);
    EXPECT_EQ(PayloadOf(messages[0]), Bytes(255, 0x11));
    EXPECT_EQ(messages[1]->GetPayloadType(), 4);

    // Suffix SEI units are not read; a cut second message keeps the first.
    RObject<CMpegHevcSeiNalUnit> other(new CMpegHevcSeiNalUnit());
    EXPECT_EQ(other->Read(UnitOf({0x50, 0x01, 0x05, 0x01, 0xAA, 0x80})), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(other->Read(UnitOf({0x4E, 0x01, 0x05, 0x01, 0xAA, 0x04, 0x09, 0x01, 0x80})), RESULT_END_OF_STREAM);
    ASSERT_EQ(other->GetCount(), 1);
    // A message without payload: type byte and a size of 0.
    RObject<CMpegHevcSeiMessage> empty(new CMpegHevcSeiMessage());
    empty->SetPayloadType(300 % 256);
    EXPECT_EQ(empty->GetLength(), 2);
    EXPECT_EQ(empty->SetPayloadType(256), RESULT_ARGUMENT_OUT_OF_RANGE);

    // The delimiter writer.
    CMpegHevcAccessUnitDelimiter delimiter;
    ASSERT_EQ(delimiter.SetPictureType(2), 0);
    RObject<CMpegHevcNalUnit> aud(new CMpegHevcNalUnit());
    ASSERT_EQ(delimiter.Write(aud), 0);
    EXPECT_EQ(BufferOf(aud), Bytes({0x46, 0x01, 0x50}));
}

TEST(HevcSeiTest, AccessUnitInsertAndRemove) {
    // Into the prefix SEI unit ahead of the slice.
    {
        RObject<CMpegHevcAccessUnit> access = AccessUnitOf({32, 33, 34, 39, 19});
        ASSERT_EQ(access->InsertSeiMessage(MessageOf(4, {0xB5, 0x31})), 0);
        EXPECT_EQ(TypesOf(access), std::vector<int>({32, 33, 34, 39, 19}));
        RObject<CMpegHevcNalUnit> sei(access->GetNalUnit(39));
        EXPECT_EQ(SeiPayloadsOf(sei), std::vector<Bytes>({{0xAA}, {0xB5, 0x31}}));
    }
    // A new prefix unit between the parameter sets and the slice; the suffix unit is left alone.
    {
        RObject<CMpegHevcAccessUnit> access = AccessUnitOf({32, 33, 34, 1, 40});
        ASSERT_EQ(access->InsertSeiMessage(MessageOf(4, {0xB5, 0x31})), 0);
        EXPECT_EQ(TypesOf(access), std::vector<int>({32, 33, 34, 39, 1, 40}));
        RObject<CMpegHevcNalUnit> sei(access->GetNalUnit(39));
        EXPECT_EQ(BufferOf(sei), Bytes({0x4E, 0x01, 0x04, 0x02, 0xB5, 0x31, 0x80}));
        RObject<CMpegHevcNalUnit> suffix(access->GetNalUnit(40));
        EXPECT_EQ(BufferOf(suffix), Bytes({0x50, 0x01, 0x05, 0x01, 0xAA, 0x80}));
    }
    // Empty and parameter-set-only access units get nothing.
    for (auto types : {std::initializer_list<int>{}, std::initializer_list<int>{32, 33, 34}}) {
        RObject<CMpegHevcAccessUnit> access = AccessUnitOf(types);
        const std::vector<int> before = TypesOf(access);
        ASSERT_EQ(access->InsertSeiMessage(MessageOf(4, {0xB5})), 0);
        EXPECT_EQ(TypesOf(access), before);
    }
    // Removal by prefix; a unit left empty is taken out.
    {
        RObject<CMpegHevcAccessUnit> access = AccessUnitOf({32, 39, 19});
        ASSERT_EQ(access->InsertSeiMessage(MessageOf(4, {0xB5, 0x31})), 0);
        ASSERT_EQ(access->InsertSeiMessage(MessageOf(4, {0xB5, 0x2F})), 0);
        const unsigned char prefix[] = {0xB5, 0x31};
        ASSERT_EQ(access->RemoveSeiMessages(4, prefix, 2), 0);
        RObject<CMpegHevcNalUnit> sei(access->GetNalUnit(39));
        EXPECT_EQ(SeiPayloadsOf(sei), std::vector<Bytes>({{0xAA}, {0xB5, 0x2F}}));
        ASSERT_EQ(access->RemoveSeiMessages(4, nullptr, 0), 0);
        RObject<CMpegHevcNalUnit> left(access->GetNalUnit(39));
        EXPECT_EQ(SeiPayloadsOf(left), std::vector<Bytes>({{0xAA}}));
        ASSERT_EQ(access->RemoveSeiMessages(5, nullptr, 0), 0);
        EXPECT_EQ(TypesOf(access), std::vector<int>({32, 19}));
    }
    // Delimiters, enumeration, positions and lengths.
    {
        RObject<CMpegHevcAccessUnit> access = AccessUnitOf({33, 19});
        EXPECT_EQ(access->SetAccessUnitDelimiter(UnitOf({0x26, 0x01, 0xAF})), RESULT_ARGUMENT_OUT_OF_RANGE);
        ASSERT_EQ(access->AddNalUnit(UnitOf({0x46, 0x01, 0x50})), 0);
        EXPECT_EQ(TypesOf(access), std::vector<int>({33, 19}));
        RObject<CMpegHevcNalUnit> delimiter(access->GetAccessUnitDelimiter());
        ASSERT_NE(delimiter, nullptr);
        EXPECT_TRUE(access->ContainsVideoCodingLayer());
        EXPECT_EQ(access->SetLength(-1), RESULT_ARGUMENT_OUT_OF_RANGE);
        ASSERT_EQ(access->SetLength(40), 0);
        EXPECT_EQ(access->GetLength(), 40);
        RObject<CMpegHevcAccessUnit> parameters = AccessUnitOf({32, 33});
        EXPECT_FALSE(parameters->ContainsVideoCodingLayer());
        EXPECT_EQ(RObject<CMpegHevcAccessUnit>(new CMpegHevcAccessUnit())->GetPosition(), -1);
        RObject<CByteArray> bytes = ArrayOf({0x00, 0x00, 0x00, 0x02, 0x40, 0x01});
        ASSERT_EQ(parameters->ReadHvc1(4, bytes, 6), 0);
        EXPECT_EQ(parameters->GetPosition(), 0);
        EXPECT_EQ(TypesOf(parameters), std::vector<int>({32}));
    }
}

namespace {

// An SPS for slice headers: 64x64 picture of 16x16 blocks, an 8-bit lsb.
RObject<CMpegHevcSpsNalUnit> SliceSps() {
    RObject<CMpegHevcSpsNalUnit> sps(new CMpegHevcSpsNalUnit());
    sps->pic_width_in_luma_samples = 64;
    sps->pic_height_in_luma_samples = 48;
    sps->log2_min_luma_coding_block_size_minus3 = 0;
    sps->log2_diff_max_min_luma_coding_block_size = 1;
    sps->log2_max_pic_order_cnt_lsb_minus4 = 4;
    sps->num_short_term_ref_pic_sets = 3;
    return sps;
}

Bytes SliceBytes(int type, bool first, uint32_t lsb, uint32_t address = 0) {
    RObject<CBitStream> bits(new CBitStream(512));
    bits->Write(first);
    if (type >= 16 && type <= 23) bits->Write(false);
    bits->Write(uint32_t(0));
    if (!first) bits->Write(4, address); // 4x3 blocks of 16: 4 bits
    bits->Write(uint32_t(1));             // P
    if (type != 19 && type != 20) {
        bits->Write(8, lsb);
        bits->Write(true); // the SPS's set
        bits->Write(2, 2);
    }
    bits->Write(true);
    while (bits->GetLength() % 8 != 0)
        bits->Write(false);
    RObject<CByteArray> array(bits->ToByteArray());
    Bytes bytes = {static_cast<unsigned char>(type << 1), 0x01};
    Bytes body = BytesOfArray(array);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

} // namespace

TEST(HevcSliceTest, HeaderFieldsAndPictureOrderCount) {
    RObject<CMpegHevcSpsNalUnit> sps = SliceSps();
    RObject<CMpegHevcPpsNalUnit> pps(new CMpegHevcPpsNalUnit());
    RObject<CMpegHevcSliceNalUnit> slice(new CMpegHevcSliceNalUnit());
    // lsb 200 from a fresh state counts back; an IDR gives 0, lsb 4 after it 4;
    // a drop of half the range or more wraps forward past 255.
    const struct {
        int type;
        uint32_t lsb;
        int32_t order;
    } steps[] = {{1, 200, -56}, {19, 0, 0}, {1, 4, 4}, {1, 250, -6}, {1, 100, 100}, {1, 200, 200}, {1, 40, 296}};
    for (const auto& step : steps) {
        ASSERT_EQ(slice->Read(sps, pps, UnitOf(SliceBytes(step.type, true, step.lsb))), 0);
        EXPECT_EQ(slice->GetPictureOrder(), step.order) << step.lsb;
        EXPECT_EQ(slice->GetSliceType(), 1u);
    }
    // A segment that is not the first: address in 4 bits, then the set index in 2 bits.
    ASSERT_EQ(slice->Read(sps, pps, UnitOf(SliceBytes(1, false, 12, 9))), 0);
    EXPECT_EQ(slice->header.slice_segment_address, 9u);
    EXPECT_TRUE(slice->header.short_term_ref_pic_set_sps_flag);
    EXPECT_EQ(slice->header.short_term_ref_pic_set_idx, 2u);
    EXPECT_EQ(slice->header.slice_pic_order_cnt_lsb, 12u);
    // Not a slice; a header cut short.
    EXPECT_EQ(slice->Read(sps, pps, UnitOf({0x4E, 0x01, 0x80})), RESULT_BAD_ORDER_ERROR);
    EXPECT_LT(slice->Read(sps, pps, UnitOf({0x02, 0x01, 0x80})), 0);
}

namespace {

std::vector<long long> TraceValues(const std::string& trace, const std::string& element) {
    std::vector<long long> values;
    std::regex pattern(" " + element + R"(\s+[01]+ = (-?\d+))");
    for (std::sregex_iterator it(trace.begin(), trace.end(), pattern), end; it != end; ++it)
        values.push_back(std::stoll((*it)[1]));
    return values;
}

// The access units of an Annex B file.
std::vector<RObject<CMpegHevcAccessUnit>> AccessUnitsOf(const Bytes& file) {
    RObject<CMpegHevcAccessUnit> all(new CMpegHevcAccessUnit());
    RObject<CByteArray> array = ArrayOf(file);
    EXPECT_EQ(all->ReadH265(array, array->GetLength()), 0);
    std::vector<RObject<CMpegHevcAccessUnit>> accessUnits;
    RObject<CMpegHevcAccessUnit> current;
    all->ResetNalUnits();
    while (all->MoveNextNalUnit()) {
        RObject<CMpegHevcNalUnit> unit(all->GetCurrentNalUnit());
        if (current == nullptr || (unit->IsAccessUnitDelimiter() && current->ContainsVideoCodingLayer())) {
            current = new CMpegHevcAccessUnit();
            accessUnits.push_back(current);
        }
        current->AddNalUnit(unit);
    }
    return accessUnits;
}

Bytes AnnexBOf(const std::vector<RObject<CMpegHevcAccessUnit>>& accessUnits) {
    Bytes file;
    for (const auto& access : accessUnits) {
        RObject<CByteArray> bytes(new CByteArray(access->GetH265Length()));
        EXPECT_EQ(access->WriteH265(bytes), 0);
        Bytes part = BytesOfArray(bytes);
        file.insert(file.end(), part.begin(), part.end());
    }
    return file;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

// A real encoder's stream: SEI messages and slice headers as the peer's tracer
// shows them; messages we insert and remove are seen by the peer.
TEST(HevcSeiTest, EncoderStreamAgreesWithTheTracer) {
    TempFolder folder;
    const std::string path = folder.Path("s.265");
    RunCommand("ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 10 -c:v libx265 "
               "-x265-params log-level=error:bframes=2:keyint=5 -f hevc '" + path + "'");
    const std::string trace = RunCommand("ffmpeg -v trace -i '" + path + "' -c copy -bsf:v trace_headers -f null - 2>&1");
    auto accessUnits = AccessUnitsOf(ReadFile(path));
    ASSERT_EQ(accessUnits.size(), 10u);

    RObject<CMpegHevcSpsNalUnit> sps;
    RObject<CMpegHevcPpsNalUnit> pps;
    std::vector<long long> types, sizes, firsts, sliceTypes, lsbs, spsFlags;
    std::vector<int32_t> orders;
    for (auto& access : accessUnits) {
        access->ResetNalUnits();
        while (access->MoveNextNalUnit()) {
            RObject<CMpegHevcNalUnit> unit(access->GetCurrentNalUnit());
            const int type = unit->GetUnitType();
            if (type == 33) {
                sps = new CMpegHevcSpsNalUnit();
                ASSERT_EQ(sps->Read(unit), 0);
            } else if (type == 34) {
                pps = new CMpegHevcPpsNalUnit();
                ASSERT_EQ(pps->Read(unit), 0);
            } else if (type == 39) {
                RObject<CMpegHevcSeiNalUnit> sei(new CMpegHevcSeiNalUnit());
                ASSERT_EQ(sei->Read(unit), 0);
                for (auto& message : MessagesOf(sei)) {
                    types.push_back(message->GetPayloadType());
                    sizes.push_back(static_cast<long long>(PayloadOf(message).size() % 255));
                }
                RObject<CMpegHevcNalUnit> rebuilt(new CMpegHevcNalUnit());
                ASSERT_EQ(sei->Write(rebuilt), 0);
                EXPECT_EQ(BufferOf(rebuilt), BufferOf(unit));
            } else if (unit->IsVideoCodingLayer()) {
                RObject<CMpegHevcSliceNalUnit> slice(new CMpegHevcSliceNalUnit());
                ASSERT_EQ(slice->Read(sps, pps, unit), 0);
                firsts.push_back(slice->header.first_slice_segment_in_pic_flag ? 1 : 0);
                sliceTypes.push_back(slice->GetSliceType());
                if (type != 19 && type != 20) {
                    lsbs.push_back(slice->header.slice_pic_order_cnt_lsb);
                    spsFlags.push_back(slice->header.short_term_ref_pic_set_sps_flag ? 1 : 0);
                }
                orders.push_back(slice->GetPictureOrder());
            }
        }
    }
    EXPECT_EQ(types, TraceValues(trace, "last_payload_type_byte"));
    EXPECT_EQ(sizes, TraceValues(trace, "last_payload_size_byte"));
    EXPECT_EQ(firsts, TraceValues(trace, "first_slice_segment_in_pic_flag"));
    EXPECT_EQ(sliceTypes, TraceValues(trace, "slice_type"));
    EXPECT_EQ(lsbs, TraceValues(trace, "slice_pic_order_cnt_lsb"));
    EXPECT_EQ(spsFlags, TraceValues(trace, "short_term_ref_pic_set_sps_flag"));
    ASSERT_EQ(orders.size(), 10u);

    // Our message in every access unit, the encoder's own ones removed: the peer sees only ours.
    const Bytes ours = {0x08, 0x6f, 0x36, 0x93, 0xb7, 0xb3, 0x4f, 0x2c, 0x96,
                        0x53, 0x21, 0x49, 0x2f, 0xee, 0xe5, 0xb8, 'h', 'i'};
    for (auto& access : accessUnits) {
        ASSERT_EQ(access->RemoveSeiMessages(5, nullptr, 0), 0);
        ASSERT_EQ(access->InsertSeiMessage(MessageOf(5, ours)), 0);
    }
    const std::string edited = folder.Path("e.265");
    WriteBytes(edited, AnnexBOf(accessUnits));
    const std::string again = RunCommand("ffmpeg -v trace -i '" + edited + "' -c copy -bsf:v trace_headers -f null - 2>&1");
    EXPECT_EQ(TraceValues(again, "last_payload_type_byte"), std::vector<long long>(10, 5));
    EXPECT_EQ(TraceValues(again, "last_payload_size_byte"), std::vector<long long>(10, 18));
    EXPECT_EQ(TraceValues(again, "slice_pic_order_cnt_lsb"), lsbs);
    const std::string frames = RunCommand("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + edited + "'");
    EXPECT_EQ(std::stoi(frames), 10);
}

// Damaged SEI and slice units: errors or results, never a crash.
TEST(HevcSeiTest, DamagedUnitsNeverBreakTheReaders) {
    TempFolder folder;
    const std::string path = folder.Path("d.265");
    RunCommand("ffmpeg -v error -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 4 -c:v libx265 "
               "-x265-params log-level=error -f hevc '" + path + "'");
    auto accessUnits = AccessUnitsOf(ReadFile(path));
    RObject<CMpegHevcSpsNalUnit> sps;
    RObject<CMpegHevcPpsNalUnit> pps;
    std::vector<Bytes> targets;
    for (auto& access : accessUnits) {
        access->ResetNalUnits();
        while (access->MoveNextNalUnit()) {
            RObject<CMpegHevcNalUnit> unit(access->GetCurrentNalUnit());
            if (unit->GetUnitType() == 33) {
                sps = new CMpegHevcSpsNalUnit();
                ASSERT_EQ(sps->Read(unit), 0);
            } else if (unit->GetUnitType() == 34) {
                pps = new CMpegHevcPpsNalUnit();
                ASSERT_EQ(pps->Read(unit), 0);
            } else if (unit->GetUnitType() == 39 || unit->IsVideoCodingLayer()) {
                Bytes bytes = BufferOf(unit);
                bytes.resize(std::min<size_t>(bytes.size(), 80));
                targets.push_back(bytes);
            }
        }
    }
    ASSERT_NE(sps, nullptr);
    ASSERT_NE(pps, nullptr);
    ASSERT_FALSE(targets.empty());
    std::mt19937 random(11);
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = targets[round % targets.size()];
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i)
            bytes[2 + random() % (bytes.size() - 2)] ^= static_cast<unsigned char>(1u << (random() % 8));
        if (random() % 3 == 0) bytes.resize(2 + random() % (bytes.size() - 1));
        RObject<CMpegHevcNalUnit> unit = UnitOf(bytes);
        if (unit->GetUnitType() == 39) {
            RObject<CMpegHevcAccessUnit> access(new CMpegHevcAccessUnit());
            access->AddNalUnit(unit);
            if (access->RemoveSeiMessages(5, nullptr, 0) < 0) ++failures;
            access->InsertSeiMessage(MessageOf(4, {0xB5}));
        } else {
            RObject<CMpegHevcSliceNalUnit> slice(new CMpegHevcSliceNalUnit());
            if (slice->Read(sps, pps, unit) < 0) ++failures;
        }
    }
    EXPECT_GT(failures, 0);
}
