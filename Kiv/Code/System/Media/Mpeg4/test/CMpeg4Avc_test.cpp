#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CBitStream.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/CBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcPpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Mpeg4TestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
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

Bytes FirstOfType(const std::vector<Bytes>& units, int type) {
    for (const Bytes& unit : units)
        if (!unit.empty() && (unit[0] & 0x1F) == type) return unit;
    return {};
}

std::map<std::string, std::string> ProbeStream(const std::string& path) {
    std::map<std::string, std::string> fields;
    const std::string text = RunCommand("ffprobe -v error -select_streams v:0 -show_streams '" + path + "'");
    std::regex line("([a-z_]+)=(.*)");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        fields[(*it)[1]] = (*it)[2];
    return fields;
}

// The value that ffmpeg's header tracer shows for the first occurrence of a syntax element.
long long TraceValue(const std::string& trace, const std::string& element) {
    std::regex pattern(element + R"(\s+[01]+ = (-?\d+))");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(trace, match, pattern)) << element;
    return match.empty() ? -1 : std::stoll(match[1]);
}

// A Main-profile 320x240 SPS as the writer makes it.
Bytes MainProfileSps() {
    RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
    sps->profile_idc = 77;
    sps->constraint_flags = 0x40;
    sps->level_idc = 30;
    sps->chroma_format_idc = 1;
    sps->log2_max_frame_num_minus4 = 4;
    sps->pic_order_cnt_type = 2;
    sps->max_num_ref_frames = 3;
    sps->pic_width_in_mbs_minus1 = 19;
    sps->pic_height_in_map_units_minus1 = 14;
    sps->frame_mbs_only_flag = 1;
    sps->direct_8x8_inference_flag = 1;
    RObject<CMpeg4AvcNalUnit> unit(new CMpeg4AvcNalUnit());
    unit->SetUnitType(7);
    EXPECT_EQ(sps->Write(unit), 0);
    return BufferOf(unit);
}

struct EncodedStream {
    const char* name;
    const char* options; // ffmpeg output options
    int width;
    int height;
    int profile;
    int chromaFormat;
    bool frameOnly;
    const char* sar; // ffprobe's sample_aspect_ratio, or empty when none signalled
    int primaries;   // GetColorPrimaries
    bool hrd;
};

const EncodedStream kStreams[] = {
    {"baseline", "-s 320x240 -pix_fmt yuv420p -profile:v baseline", 320, 240, 66, 1, true, "", 2, false},
    {"main_cropped", "-s 350x202 -pix_fmt yuv420p -profile:v main", 350, 202, 77, 1, true, "", 2, false},
    {"high_vui",
     "-vf scale=640:360,setsar=4/3 -pix_fmt yuv420p -profile:v high "
     "-color_primaries bt709 -color_trc bt709 -colorspace bt709",
     640, 360, 100, 1, true, "4:3", 1, false},
    {"high_hrd",
     "-s 320x240 -pix_fmt yuv420p -b:v 2000k -maxrate 2000k -bufsize 3000k "
     "-x264-params nal-hrd=vbr",
     320, 240, 100, 1, true, "", 2, true},
    {"high_interlaced", "-s 720x576 -pix_fmt yuv420p -flags +ildct -x264-params interlaced=1:tff=1", 720, 576,
     100, 1, false, "", 2, false},
    {"high10", "-s 320x240 -pix_fmt yuv420p10le", 320, 240, 110, 1, true, "", 2, false},
    {"high422", "-s 320x240 -pix_fmt yuv422p", 320, 240, 122, 2, true, "", 2, false},
    {"high444_cqm", "-s 330x240 -pix_fmt yuv444p -x264-params cqm=jvt", 330, 240, 244, 3, true, "", 2, false},
};

class CMpeg4AvcParameterSetsTest : public testing::TestWithParam<EncodedStream> {};

// Parameter sets of real encoder output read, checked against ffprobe, and
// written back byte for byte.
TEST_P(CMpeg4AvcParameterSetsTest, EncoderStreamsReadAndWriteBackIdentically) {
    const EncodedStream& stream = GetParam();
    TempFolder folder;
    const std::string path = folder.Path("s.264");
    RunCommand(
        std::string("ffmpeg -v error -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 4 -c:v libx264 ") +
        stream.options + " -f h264 '" + path + "'");
    const std::vector<Bytes> units = SplitAnnexB(ReadFile(path));
    const Bytes spsBytes = FirstOfType(units, 7);
    const Bytes ppsBytes = FirstOfType(units, 8);
    ASSERT_FALSE(spsBytes.empty());
    ASSERT_FALSE(ppsBytes.empty());

    RObject<CMpeg4AvcNalUnit> spsUnit = UnitOf(spsBytes);
    RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
    ASSERT_EQ(sps->Read(spsUnit), 0);
    EXPECT_EQ(sps->GetWidth(), stream.width);
    EXPECT_EQ(sps->GetHeight(), stream.height);
    EXPECT_EQ(sps->GetProfile(), stream.profile);
    EXPECT_EQ(sps->GetChromaFormat(), stream.chromaFormat);
    EXPECT_EQ(sps->frame_mbs_only_flag != 0, stream.frameOnly);
    EXPECT_EQ(sps->GetColorPrimaries(), stream.primaries);
    EXPECT_EQ(sps->nal_hrd.present_flag != 0, stream.hrd);
    ASSERT_EQ(sps->timing_info_present_flag, 1);
    EXPECT_EQ(sps->time_scale / sps->num_units_in_tick, 50u);

    std::map<std::string, std::string> probe = ProbeStream(path);
    EXPECT_EQ(probe["width"], std::to_string(stream.width));
    EXPECT_EQ(probe["height"], std::to_string(stream.height));
    EXPECT_EQ(probe["level"], std::to_string(sps->GetLevel()));
    Rational<int> ratio(99, 98);
    const bool hasRatio = sps->GetPixelAspectRatio(ratio);
    if (stream.sar[0] != 0) {
        ASSERT_TRUE(hasRatio);
        EXPECT_EQ(std::to_string(ratio.numerator) + ":" + std::to_string(ratio.denominator), stream.sar);
        EXPECT_EQ(probe["sample_aspect_ratio"], stream.sar);
    }

    RObject<CMpeg4AvcNalUnit> rewritten(new CMpeg4AvcNalUnit());
    rewritten->SetUnitType(7);
    ASSERT_EQ(sps->Write(rewritten), 0);
    EXPECT_EQ(BufferOf(rewritten), spsBytes);

    RObject<CMpeg4AvcNalUnit> ppsUnit = UnitOf(ppsBytes);
    RObject<CMpeg4AvcPpsNalUnit> pps(new CMpeg4AvcPpsNalUnit());
    ASSERT_EQ(pps->Read(sps, ppsUnit), 0);
    RObject<CMpeg4AvcNalUnit> ppsOut(new CMpeg4AvcNalUnit());
    ppsOut->SetUnitType(8);
    ASSERT_EQ(pps->Write(sps, ppsOut), 0);
    if (pps->extension_present_flag != 0) {
        EXPECT_EQ(BufferOf(ppsOut), ppsBytes);
    } else {
        // Without the extension the writer adds its inferred values, which read back alike.
        RObject<CMpeg4AvcPpsNalUnit> again(new CMpeg4AvcPpsNalUnit());
        ASSERT_EQ(again->Read(sps, ppsOut), 0);
        EXPECT_EQ(again->extension_present_flag, 1);
        EXPECT_EQ(again->transform_8x8_mode_flag, 0);
        EXPECT_EQ(again->second_chroma_qp_index_offset, pps->chroma_qp_index_offset);
        EXPECT_EQ(again->entropy_coding_mode_flag, pps->entropy_coding_mode_flag);
        EXPECT_EQ(again->pic_init_qp_minus26, pps->pic_init_qp_minus26);
        EXPECT_EQ(again->deblocking_filter_control_present_flag, pps->deblocking_filter_control_present_flag);
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, CMpeg4AvcParameterSetsTest, testing::ValuesIn(kStreams),
                         [](const testing::TestParamInfo<EncodedStream>& info) { return info.param.name; });

// The raised HRD rate, spliced back into the stream, is what ffmpeg's header
// tracer reads, and the stream still decodes.
TEST(CMpeg4AvcHrdTest, RaisedNalHrdRateIsReadBackByFfmpeg) {
    TempFolder folder;
    const std::string path = folder.Path("hrd.264");
    RunCommand(
        "ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 10 -c:v libx264 -b:v 2000k "
        "-maxrate 2000k -bufsize 3000k -x264-params nal-hrd=vbr -f h264 '" +
        path + "'");
    Bytes file = ReadFile(path);
    const Bytes spsBytes = FirstOfType(SplitAnnexB(file), 7);
    RObject<CMpeg4AvcNalUnit> unit = UnitOf(spsBytes);
    RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
    ASSERT_EQ(sps->Read(unit), 0);
    const long long before = sps->GetBitRate();
    const double cpbBefore =
        double(sps->nal_hrd.cpb_size_value_minus1[0] + 1) * double(1u << (4 + sps->nal_hrd.cpb_size_scale));
    ASSERT_GT(before, 1900000);
    ASSERT_EQ(sps->AdjustNalHrdBitrate(500000), 0);
    const long long after = sps->GetBitRate();
    EXPECT_LE(std::llabs(after - (before + 500000)), 64);
    ASSERT_EQ(sps->Write(unit), 0);
    const Bytes raised = BufferOf(unit);

    // Splice the new SPS in place of the old one.
    auto at = std::search(file.begin(), file.end(), spsBytes.begin(), spsBytes.end());
    ASSERT_NE(at, file.end());
    at = file.erase(at, at + static_cast<long>(spsBytes.size()));
    file.insert(at, raised.begin(), raised.end());
    const std::string spliced = folder.Path("raised.264");
    FILE* out = std::fopen(spliced.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);

    const std::string trace =
        RunCommand("ffmpeg -v debug -i '" + spliced + "' -c copy -bsf:v trace_headers -f null - 2>&1");
    const long long scale = TraceValue(trace, "bit_rate_scale");
    const long long value = TraceValue(trace, "bit_rate_value_minus1\\[0\\]");
    EXPECT_EQ((value + 1) << (6 + scale), after);
    const long long cpbScale = TraceValue(trace, "cpb_size_scale");
    const long long cpbValue = TraceValue(trace, "cpb_size_value_minus1\\[0\\]");
    const double cpbAfter = double(cpbValue + 1) * double(1LL << (4 + cpbScale));
    // The buffer keeps its duration at the new rate.
    EXPECT_NEAR(cpbAfter / double(after), cpbBefore / double(before), 0.001);
    const std::string frames = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                          "stream=nb_read_frames -of csv=p=0 '" +
                                          spliced + "'");
    EXPECT_EQ(std::stoi(frames), 10);
}

// The worked example: 2,000,000 bit/s plus 500,000 is 39062 units of 64.
TEST(CMpeg4AvcHrdTest, RaisedRateIsStoredInTheLargestScale) {
    CMpeg4AvcSpsNalUnit::hrd_parameters hrd;
    hrd.present_flag = 1;
    hrd.cpb_cnt_minus1 = 0;
    hrd.bit_rate_scale = 0;
    hrd.bit_rate_value_minus1[0] = 31249;
    hrd.cpb_size_scale = 0;
    hrd.cpb_size_value_minus1[0] = 187499; // 3,000,000 bits: 1.5 s
    ASSERT_EQ(CMpeg4AvcSpsNalUnit::AdjustHrdBitrate(&hrd, 500000), 0);
    EXPECT_EQ(hrd.bit_rate_scale, 1u);
    EXPECT_EQ(hrd.bit_rate_value_minus1[0], 19530u);
    const double size = double(hrd.cpb_size_value_minus1[0] + 1) * double(1u << (4 + hrd.cpb_size_scale));
    EXPECT_NEAR(size, 3750000, 16);
    // A rate that cannot be coded leaves the fields alone.
    CMpeg4AvcSpsNalUnit::hrd_parameters tiny = hrd;
    EXPECT_EQ(CMpeg4AvcSpsNalUnit::AdjustHrdBitrate(&tiny, -2499990), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(tiny.bit_rate_value_minus1[0], 19530u);
}

// ffmpeg's own avcC in an MP4 file reads and writes back (without the
// High-profile extension bytes), and one built from the stream's parameter
// sets agrees with it.
TEST(CMpeg4AvcDecoderConfigurationTest, RecordsAgreeWithFfmpegsMp4) {
    struct Case {
        const char* options;
        bool highExtension;
    };
    for (const Case& c : {Case{"-profile:v main", false}, Case{"-profile:v high", true}}) {
        SCOPED_TRACE(c.options);
        TempFolder folder;
        const std::string mp4 = folder.Path("v.mp4");
        const std::string annexB = folder.Path("v.264");
        RunCommand(
            std::string("ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 3 -pix_fmt "
                        "yuv420p -c:v libx264 ") +
            c.options + " '" + mp4 + "' && ffmpeg -v error -i '" + mp4 +
            "' -c copy -bsf:v h264_mp4toannexb '" + annexB + "'");
        const Bytes file = ReadFile(mp4);
        const char tag[] = {'a', 'v', 'c', 'C'};
        auto at = std::search(file.begin(), file.end(), tag, tag + 4);
        ASSERT_NE(at, file.end());
        const size_t start = static_cast<size_t>(at - file.begin()) - 4;
        const size_t boxSize = size_t(file[start]) << 24 | size_t(file[start + 1]) << 16 |
                               size_t(file[start + 2]) << 8 | file[start + 3];
        const Bytes theirs(file.begin() + long(start + 8), file.begin() + long(start + boxSize));

        RObject<CMpeg4AvcDecoderConfiguration> read(new CMpeg4AvcDecoderConfiguration());
        RObject<CByteArray> theirArray = ArrayOf(theirs);
        ASSERT_EQ(read->Read(theirArray), 0);
        EXPECT_EQ(read->GetNalUnitLengthSize(), 4);
        ASSERT_EQ(read->GetSequenceParameterSetCount(), 1);
        ASSERT_EQ(read->GetPictureParameterSetCount(), 1);
        RObject<CByteArray> written;
        ASSERT_EQ(read->Write(written), 0);
        const Bytes ours = BytesOfArray(written);
        ASSERT_EQ(ours.size() + (c.highExtension ? 4 : 0), theirs.size());
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), theirs.begin()));

        // Built as the encoder wrapper does, from the Annex B parameter sets.
        const std::vector<Bytes> units = SplitAnnexB(ReadFile(annexB));
        const Bytes sps = FirstOfType(units, 7);
        RObject<CMpeg4AvcDecoderConfiguration> built(new CMpeg4AvcDecoderConfiguration());
        built->SetProfile(sps[1]);
        built->SetCompatibility(sps[2]);
        built->SetLevel(sps[3]);
        built->SetNalUnitLengthSize(4);
        RObject<CByteArray> spsArray = ArrayOf(sps);
        RObject<CByteArray> ppsArray = ArrayOf(FirstOfType(units, 8));
        built->AddSequenceParameterSet(spsArray);
        built->AddPictureParameterSet(ppsArray);
        RObject<CByteArray> builtBytes;
        ASSERT_EQ(built->Write(builtBytes), 0);
        EXPECT_EQ(BytesOfArray(builtBytes), ours);

        // The properties extension rebuilt from the record parses both sets.
        RObject<CMpeg4AvcProperties> properties;
        ASSERT_EQ(CMpeg4AvcProperties::Create(builtBytes.ObjectPointer(), *&properties), 0);
        RObject<CMpeg4AvcSpsNalUnit> parsed(properties->GetSequenceParameterSet());
        EXPECT_EQ(parsed->GetWidth(), 320);
        CByteArray* info = nullptr;
        ASSERT_EQ(properties->GetDecoderSpecificInfo(info), 0);
        EXPECT_EQ(BytesOfArray(info), ours);
        info->Release();
    }
}

TEST(CMpeg4AvcDecoderConfigurationTest, RecordLayout) {
    RObject<CMpeg4AvcDecoderConfiguration> fresh(new CMpeg4AvcDecoderConfiguration());
    RObject<CByteArray> bytes;
    ASSERT_EQ(fresh->Write(bytes), 0);
    EXPECT_EQ(BytesOfArray(bytes), (Bytes{0x01, 0x4D, 0x40, 0x1F, 0xFC, 0xE0, 0x00}));
    fresh->SetNalUnitLengthSize(2);
    ASSERT_EQ(fresh->Write(bytes), 0);
    EXPECT_EQ(bytes->GetData()[4], 0xFD);
    EXPECT_EQ(fresh->GetNalUnitLengthSize(), 2);

    // A short record keeps what it read before failing.
    RObject<CMpeg4AvcDecoderConfiguration> shortRecord(new CMpeg4AvcDecoderConfiguration());
    RObject<CByteArray> truncated =
        ArrayOf({0x01, 0x64, 0x00, 0x28, 0xFF, 0xE2, 0x00, 0x02, 0x67, 0x64, 0x00, 0x05, 0x67});
    EXPECT_EQ(shortRecord->Read(truncated), RESULT_END_OF_STREAM);
    EXPECT_EQ(shortRecord->GetSequenceParameterSetCount(), 1);
    EXPECT_EQ(shortRecord->GetNalUnitLengthSize(), 4);
    CByteArray* none = nullptr;
    EXPECT_EQ(shortRecord->GetPictureParameterSet(0, none), RESULT_ARGUMENT_OUT_OF_RANGE);
    // Cut inside the fixed fields: those before the cut are kept, the rest keep their defaults.
    RObject<CMpeg4AvcDecoderConfiguration> cut(new CMpeg4AvcDecoderConfiguration());
    RObject<CByteArray> threeBytes = ArrayOf({0x01, 0x64, 0x00});
    EXPECT_EQ(cut->Read(threeBytes), RESULT_END_OF_STREAM);
    EXPECT_EQ(cut->GetProfile(), 100);
    EXPECT_EQ(cut->GetCompatibility(), 0x00);
    EXPECT_EQ(cut->GetLevel(), 31);

    // The 'avcC' and 'btrt' boxes, written and read back.
    const Bytes record = {0x01, 0x64, 0x00, 0x28, 0xFF, 0xE1, 0x00, 0x04, 0x67, 0x64,
                          0x00, 0x28, 0x01, 0x00, 0x04, 0x68, 0xEE, 0x3C, 0x80};
    RObject<CMpeg4AvcDecoderConfiguration> held(new CMpeg4AvcDecoderConfiguration());
    RObject<CByteArray> recordArray = ArrayOf(record);
    ASSERT_EQ(held->Read(recordArray), 0);
    RObject<CMpeg4AvcConfiguration> box(new CMpeg4AvcConfiguration());
    box->SetDecoderConfiguration(held);
    EXPECT_EQ(box->GetSize(), 8u + record.size());
    RObject<CMpeg4BitRate> rate(new CMpeg4BitRate());
    rate->SetMaximumBitRate(5000000);
    rate->SetAverageBitRate(4000000);
    CMemoryStream* out = new CMemoryStream();
    {
        CBinaryWriter writer(out, CBinary::BigEndian);
        ASSERT_GE(box->Write(&writer), 0);
        ASSERT_GE(rate->Write(&writer), 0);
    }
    Bytes written = BytesOf(out);
    out->Release();
    ASSERT_EQ(written.size(), 8 + record.size() + 20);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), written.begin() + 8));
    CStream* in = StreamOf(written);
    {
        CBinaryReader reader(in, CBinary::BigEndian);
        int64_t position = 0;
        uint32_t size = 0, type = 0;
        ASSERT_GE(CMpeg4Box::ReadChildHeader(&reader, &position, &size, &type), 0);
        EXPECT_EQ(type, FourCharCode("avcC"));
        RObject<CMpeg4AvcConfiguration> readBox(new CMpeg4AvcConfiguration(position, size));
        ASSERT_GE(readBox->Read(&reader), 0);
        RObject<CMpeg4AvcDecoderConfiguration> readRecord(readBox->GetDecoderConfiguration());
        EXPECT_EQ(readRecord->GetProfile(), 100);
        EXPECT_EQ(readRecord->GetLevel(), 40);
        EXPECT_EQ(readRecord->GetPictureParameterSetCount(), 1);
        ASSERT_GE(CMpeg4Box::ReadChildHeader(&reader, &position, &size, &type), 0);
        EXPECT_EQ(type, FourCharCode("btrt"));
        RObject<CMpeg4BitRate> readRate(new CMpeg4BitRate(position, size));
        ASSERT_GE(readRate->Read(&reader), 0);
        EXPECT_EQ(readRate->GetMaximumBitRate(), 5000000u);
        EXPECT_EQ(readRate->GetAverageBitRate(), 4000000u);
    }
    in->Release();
    // A box without a record cannot be written.
    RObject<CMpeg4AvcConfiguration> emptyBox(new CMpeg4AvcConfiguration());
    CMemoryStream* sink = new CMemoryStream();
    {
        CBinaryWriter writer(sink, CBinary::BigEndian);
        EXPECT_EQ(emptyBox->Write(&writer), RESULT_NULL_POINTER);
    }
    sink->Release();
}

// The built-in AVC-Intra parameter sets: sizes and rates per format id, and
// ffmpeg's header tracer reads them as they are meant.
TEST(CMpeg4AvcDecoderConfigurationTest, AvcIntraRecords) {
    struct Case {
        const char* id;
        int profile;
        int level;
        int width;
        int height;
        long long rateNumerator;
        long long rateDenominator;
        int secondChromaQpOffset;
    };
    const Case cases[] = {
        {"ai12", 122, 41, 1920, 1080, 50, 2, 3},       {"ai13", 122, 41, 1920, 1080, 60000, 2002, 3},
        {"ai15", 122, 41, 1920, 1080, 50, 2, 3},       {"ai16", 122, 41, 1920, 1080, 60000, 2002, 3},
        {"ai1p", 122, 41, 1280, 720, 120000, 2002, 4}, {"ai1q", 122, 41, 1280, 720, 100, 2, 4},
        {"ai52", 110, 40, 1440, 1080, 50, 2, 4},       {"ai53", 110, 40, 1440, 1080, 60000, 2002, 4},
        {"ai55", 110, 40, 1440, 1080, 50, 2, 4},       {"ai56", 110, 40, 1440, 1080, 60000, 2002, 4},
        {"ai5p", 110, 32, 960, 720, 120000, 2002, 4},  {"ai5q", 110, 32, 960, 720, 100, 2, 4},
    };
    auto code = [](const char* id) {
        return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 |
               uint32_t(uint8_t(id[2])) << 8 | uint8_t(id[3]);
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CMpeg4AvcDecoderConfiguration* made = nullptr;
        ASSERT_EQ(CMpeg4AvcDecoderConfiguration::Create(code(c.id), made), 0);
        ASSERT_NE(made, nullptr);
        RObject<CMpeg4AvcDecoderConfiguration> record(made);
        EXPECT_EQ(record->GetProfile(), c.profile);
        EXPECT_EQ(record->GetCompatibility(), 0x10);
        EXPECT_EQ(record->GetLevel(), c.level);
        EXPECT_EQ(record->GetNalUnitLengthSize(), 4);
        RObject<CByteArray> spsBytes;
        RObject<CByteArray> ppsBytes;
        ASSERT_EQ(record->GetSequenceParameterSet(0, *&spsBytes), 0);
        ASSERT_EQ(record->GetPictureParameterSet(0, *&ppsBytes), 0);
        EXPECT_EQ(spsBytes->GetData(0), 0x67);
        EXPECT_EQ(spsBytes->GetData(1), c.profile);
        EXPECT_EQ(ppsBytes->GetData(0), 0x68);

        RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
        ASSERT_EQ(sps->Read(UnitOf(BytesOfArray(spsBytes))), 0);
        EXPECT_EQ(sps->GetWidth(), c.width);
        EXPECT_EQ(sps->GetHeight(), c.height);
        long long numerator = 0, denominator = 0;
        ASSERT_TRUE(sps->GetFrameRate(numerator, denominator));
        EXPECT_EQ(numerator, c.rateNumerator);
        EXPECT_EQ(denominator, c.rateDenominator);
        // Lists are kept in zig-zag order: the second entry is the matrix's second column.
        RObject<CMpeg4AvcSpsNalUnit> builtIn(CMpeg4AvcSpsNalUnit::Create(code(c.id)));
        EXPECT_EQ(sps->ScalingList8x8[0][1], builtIn->ScalingList8x8[0][1]);
        EXPECT_EQ(sps->ScalingList4x4[1][2], builtIn->ScalingList4x4[1][2]);
        RObject<CMpeg4AvcPpsNalUnit> pps(new CMpeg4AvcPpsNalUnit());
        ASSERT_EQ(pps->Read(sps, UnitOf(BytesOfArray(ppsBytes))), 0);
        EXPECT_EQ(pps->second_chroma_qp_index_offset, c.secondChromaQpOffset);
        EXPECT_EQ(pps->transform_8x8_mode_flag, 1);

        Bytes stream = {0, 0, 0, 1};
        const Bytes spsOut = BytesOfArray(spsBytes);
        const Bytes ppsOut = BytesOfArray(ppsBytes);
        stream.insert(stream.end(), spsOut.begin(), spsOut.end());
        stream.insert(stream.end(), {0, 0, 0, 1});
        stream.insert(stream.end(), ppsOut.begin(), ppsOut.end());
        const std::string path = folder.Path(std::string(c.id) + ".264");
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(stream.data(), 1, stream.size(), out);
        std::fclose(out);
        // Without pictures ffmpeg cannot open its output, but it traces the headers first.
        const std::string trace =
            RunCommand("ffmpeg -v debug -i '" + path + "' -c copy -bsf:v trace_headers -f null - 2>&1; true");
        EXPECT_EQ(TraceValue(trace, "pic_width_in_mbs_minus1"), (c.width + 15) / 16 - 1);
        EXPECT_EQ(TraceValue(trace, "second_chroma_qp_index_offset"), c.secondChromaQpOffset);
        EXPECT_EQ(TraceValue(trace, "aspect_ratio_idc"), c.profile == 122 ? 1 : 255);
        EXPECT_EQ(TraceValue(trace, "bit_depth_luma_minus8"), 2);
        EXPECT_EQ(TraceValue(trace, "time_scale"), c.rateNumerator);
    }
    CMpeg4AvcDecoderConfiguration* none = nullptr;
    EXPECT_EQ(CMpeg4AvcDecoderConfiguration::Create(FourCharCode("avc1"), none), 0);
    EXPECT_EQ(none, nullptr);
}

// Annex B splitting, emulation prevention and the header byte.
TEST(CMpeg4AvcNalUnitTest, AnnexBSearchAndEmulationPrevention) {
    const Bytes stream = {0, 0, 1, 0x67, 0xAA, 0xBB, 0, 0, 0, 1, 0x68, 0xCC, 0xDD};
    RObject<CByteArray> array = ArrayOf(stream);
    CMemoryStream* memory = new CMemoryStream(array.ObjectPointer());
    CMpeg4AvcNalUnit* unit = nullptr;
    ASSERT_EQ(CMpeg4AvcNalUnit::Read(memory, false, unit), 0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(BufferOf(unit), (Bytes{0x67, 0xAA, 0xBB}));
    EXPECT_FALSE(unit->HasFourByteStartCode());
    EXPECT_EQ(unit->GetPosition(), 0);
    unit->Release();
    // The last unit only with the at-end flag; without it nothing is consumed.
    const int64_t here = memory->GetPosition();
    ASSERT_EQ(CMpeg4AvcNalUnit::Read(memory, false, unit), 0);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(memory->GetPosition(), here);
    ASSERT_EQ(CMpeg4AvcNalUnit::Read(memory, true, unit), 0);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->HasFourByteStartCode());
    EXPECT_EQ(unit->GetPosition(), 6);
    EXPECT_EQ(BufferOf(unit), (Bytes{0x68, 0xCC, 0xDD}));
    unit->Release();
    memory->Release();

    // Nothing between two start codes is a damaged unit.
    RObject<CByteArray> empty = ArrayOf({0, 0, 1, 0, 0, 1, 0x65, 0x88});
    memory = new CMemoryStream(empty.ObjectPointer());
    EXPECT_EQ(CMpeg4AvcNalUnit::Read(memory, true, unit), RESULT_ARGUMENT_OUT_OF_RANGE);
    ReleaseReference(unit);
    memory->Release();

    // Too few bytes, or a start code only within the last three: no unit, nothing consumed.
    for (const Bytes& tooShort : {Bytes{0, 0, 1}, Bytes{0x55, 0x55, 0x55, 0, 0, 1}}) {
        RObject<CByteArray> shortArray = ArrayOf(tooShort);
        memory = new CMemoryStream(shortArray.ObjectPointer());
        EXPECT_EQ(CMpeg4AvcNalUnit::Read(memory, true, unit), 0);
        EXPECT_EQ(unit, nullptr);
        EXPECT_EQ(memory->GetPosition(), 0);
        memory->Release();
    }

    RObject<CMpeg4AvcNalUnit> bare(new CMpeg4AvcNalUnit());
    RObject<CByteArray> none;
    EXPECT_EQ(bare->GetPayload(none), RESULT_NULL_POINTER);
    EXPECT_EQ(bare->SetBuffer(nullptr), RESULT_ARGUMENT_NULL);
    RObject<CByteArray> emptyArray(new CByteArray(0));
    EXPECT_EQ(bare->SetBuffer(emptyArray), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(bare->SetPosition(-1), RESULT_ARGUMENT_OUT_OF_RANGE);

    RObject<CMpeg4AvcNalUnit> escaped = UnitOf({0x67, 0, 0, 3, 1});
    RObject<CByteArray> payload;
    ASSERT_EQ(escaped->GetPayload(payload), 0);
    EXPECT_EQ(BytesOfArray(payload), (Bytes{0, 0, 1}));
    ASSERT_EQ(escaped->SetPayload(payload), 0);
    EXPECT_EQ(BufferOf(escaped), (Bytes{0x67, 0, 0, 3, 1}));
    RObject<CByteArray> zeros = ArrayOf({0, 0, 0, 0, 0});
    ASSERT_EQ(escaped->SetPayload(zeros), 0);
    EXPECT_EQ(BufferOf(escaped), (Bytes{0x67, 0, 0, 3, 0, 0, 3, 0}));

    struct TypeCase {
        unsigned char header;
        unsigned char type;
        int result;
        unsigned char expected;
    };
    for (const TypeCase& c : {TypeCase{0, 7, 0, 0x67}, TypeCase{0, 6, 0, 0x06}, TypeCase{0x65, 1, 0, 0x65},
                              TypeCase{0, 32, RESULT_ARGUMENT_OUT_OF_RANGE, 0}}) {
        RObject<CMpeg4AvcNalUnit> typed(new CMpeg4AvcNalUnit());
        if (c.header != 0) typed = UnitOf({c.header, 0x80});
        EXPECT_EQ(typed->SetUnitType(c.type), c.result);
        EXPECT_EQ(typed->GetHeader(), c.expected);
        if (c.header != 0) {
            EXPECT_EQ(BufferOf(typed)[0], c.expected);
        }
    }
}

// Damaged parameter sets give the reader's errors, never a crash.
TEST(CMpeg4AvcNalUnitTest, DamagedParameterSetsAreRefused) {
    const Bytes good = MainProfileSps();
    RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
    ASSERT_EQ(sps->Read(UnitOf(good)), 0);
    EXPECT_EQ(sps->GetChromaFormat(), 1);
    EXPECT_EQ(sps->GetWidth(), 320);
    EXPECT_EQ(sps->GetHeight(), 240);

    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    };
    const Case cases[] = {
        {"truncated SPS", Bytes(good.begin(), good.begin() + 6), RESULT_ARGUMENT_OUT_OF_RANGE},
        {"PPS given as SPS", {0x68, 0xEE, 0x3C, 0x80}, RESULT_BAD_ORDER_ERROR},
        {"header only", {0x67}, RESULT_ARGUMENT_OUT_OF_RANGE},
        // High profile with chroma_format_idc 5 (ue 00110).
        {"bad chroma format", {0x67, 0x64, 0x00, 0x1E, 0xAC, 0xC0}, RESULT_ARGUMENT_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        RObject<CMpeg4AvcSpsNalUnit> damaged(new CMpeg4AvcSpsNalUnit());
        EXPECT_EQ(damaged->Read(UnitOf(c.bytes)), c.result) << c.name;
    }

    // PPS: ids 0, 0, CAVLC, 2 slice groups of map type 1 (not handled).
    RObject<CBitStream> bits(new CBitStream(64));
    bits->Write(uint32_t(0));
    bits->Write(uint32_t(0));
    bits->Write(false);
    bits->Write(false);
    bits->Write(uint32_t(1));
    bits->Write(uint32_t(1));
    bits->Write(true);
    while (bits->GetLength() % 8 != 0)
        bits->Write(false);
    RObject<CByteArray> rbsp(bits->ToByteArray());
    RObject<CMpeg4AvcNalUnit> ppsUnit(new CMpeg4AvcNalUnit());
    ppsUnit->SetUnitType(8);
    ASSERT_EQ(ppsUnit->SetPayload(rbsp), 0);
    RObject<CMpeg4AvcPpsNalUnit> pps(new CMpeg4AvcPpsNalUnit());
    EXPECT_EQ(pps->Read(sps, ppsUnit), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(pps->Read(sps, UnitOf(good)), RESULT_BAD_ORDER_ERROR);

    // Length-prefixed samples whose lengths overrun.
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    RObject<CByteArray> overrun = ArrayOf({0, 0, 0, 9, 0x65, 0x88});
    EXPECT_EQ(unit->ReadAvc1(4, overrun, overrun->GetLength()), RESULT_END_OF_STREAM);
    RObject<CByteArray> zeroLength = ArrayOf({0, 0, 0, 0});
    EXPECT_EQ(unit->ReadAvc1(4, zeroLength, zeroLength->GetLength()), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(unit->ReadAvc1(5, zeroLength, zeroLength->GetLength()), RESULT_NOT_SUPPORTED);
}

// Damaged copies of real parameter sets, records and access units: every
// reader answers a result (never a crash), and what reads writes back stably.
TEST(CMpeg4AvcNalUnitTest, MutatedInputNeverBreaksTheReaders) {
    TempFolder folder;
    const std::string path = folder.Path("m.264");
    RunCommand(
        "ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 2 -c:v libx264 -pix_fmt yuv444p "
        "-x264-params cqm=jvt:nal-hrd=vbr:bitrate=800:vbv-maxrate=800:vbv-bufsize=1200 -f h264 '" +
        path + "'");
    const Bytes file = ReadFile(path);
    const std::vector<Bytes> units = SplitAnnexB(file);
    const Bytes sps = FirstOfType(units, 7);
    const Bytes pps = FirstOfType(units, 8);
    ASSERT_FALSE(sps.empty());
    Bytes record = {0x01, sps[1], sps[2], sps[3], 0xFF, 0xE1, 0, static_cast<unsigned char>(sps.size())};
    record.insert(record.end(), sps.begin(), sps.end());
    record.insert(record.end(), {0x01, 0, static_cast<unsigned char>(pps.size())});
    record.insert(record.end(), pps.begin(), pps.end());
    const Bytes head(file.begin(), file.begin() + std::min<long>(long(file.size()), 400));

    std::mt19937 random(20261217);
    auto mutate = [&](Bytes bytes) {
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] ^= static_cast<unsigned char>(1u << (random() % 8));
                break;
            case 1:
                bytes[at] = static_cast<unsigned char>(random());
                break;
            case 2:
                bytes.resize(std::max<size_t>(at, 1));
                break;
            default:
                bytes.insert(bytes.begin() + long(at), {0, 0, static_cast<unsigned char>(random() % 4)});
                break;
            }
        }
        return bytes;
    };
    int spsRead = 0;
    for (int round = 0; round < 3000; ++round) {
        const Bytes damagedSps = mutate(sps);
        RObject<CMpeg4AvcSpsNalUnit> parsed(new CMpeg4AvcSpsNalUnit());
        RObject<CMpeg4AvcNalUnit> unit = UnitOf(damagedSps);
        if (parsed->Read(unit) >= 0) {
            ++spsRead;
            RObject<CMpeg4AvcNalUnit> written(new CMpeg4AvcNalUnit());
            written->SetUnitType(7);
            if (parsed->Write(written) >= 0) {
                RObject<CMpeg4AvcSpsNalUnit> again(new CMpeg4AvcSpsNalUnit());
                ASSERT_GE(again->Read(written), 0);
                RObject<CMpeg4AvcNalUnit> rewritten(new CMpeg4AvcNalUnit());
                rewritten->SetUnitType(7);
                ASSERT_GE(again->Write(rewritten), 0);
                EXPECT_EQ(BufferOf(rewritten), BufferOf(written));
            }
            RObject<CMpeg4AvcPpsNalUnit> picture(new CMpeg4AvcPpsNalUnit());
            RObject<CMpeg4AvcNalUnit> ppsUnit = UnitOf(mutate(pps));
            if (picture->Read(parsed, ppsUnit) >= 0) {
                RObject<CMpeg4AvcNalUnit> ppsOut(new CMpeg4AvcNalUnit());
                ppsOut->SetUnitType(8);
                picture->Write(parsed, ppsOut);
            }
        }
        RObject<CByteArray> damagedRecord = ArrayOf(mutate(record));
        RObject<CMpeg4AvcProperties> properties;
        CMpeg4AvcProperties::Create(damagedRecord.ObjectPointer(), *&properties);

        RObject<CByteArray> damagedStream = ArrayOf(mutate(head));
        RObject<CMpeg4AvcAccessUnit> accessUnit(new CMpeg4AvcAccessUnit());
        accessUnit->ReadH264(damagedStream, damagedStream->GetLength());
        accessUnit->ReadAvc1(4, damagedStream, damagedStream->GetLength());
        RObject<CByteArray> out(new CByteArray(std::max(accessUnit->GetH264Length(), 1)));
        EXPECT_GE(accessUnit->WriteH264(out), 0);
    }
    // The mutations leave a share of the sets readable, so writing is exercised too.
    EXPECT_GT(spsRead, 100);
}

TEST(CMpeg4AvcNalUnitTest, DerivedValuesAndWriteBackOfEditedFields) {
    RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
    sps->profile_idc = 100;
    sps->chroma_format_idc = 1;
    sps->level_idc = 40;
    sps->pic_width_in_mbs_minus1 = 119;
    sps->pic_height_in_map_units_minus1 = 33;
    sps->frame_mbs_only_flag = 0;
    sps->frame_cropping_flag = 1;
    sps->frame_crop_bottom_offset = 2;
    sps->vui_parameters_present_flag = 1;
    sps->aspect_ratio_info_present_flag = 1;
    sps->aspect_ratio_idc = 255;
    sps->sar_width = 3;
    sps->sar_height = 4;
    sps->timing_info_present_flag = 1;
    sps->time_scale = 60000;
    sps->num_units_in_tick = 1001;
    sps->fixed_frame_rate_flag = 1;
    sps->seq_scaling_matrix_present_flag = 1;
    sps->seq_scaling_list_present_flag[0] = 1;
    sps->UseDefaultScalingMatrix[0] = 1;
    for (int& v : sps->ScalingList4x4[0])
        v = 8;
    sps->seq_scaling_list_present_flag[1] = 1;
    for (int i = 0; i < 16; ++i)
        sps->ScalingList4x4[1][i] = 6 + i * 15; // deltas above 127 wrap
    EXPECT_EQ(sps->GetHeight(), 1080);
    RObject<CMpeg4AvcNalUnit> unit(new CMpeg4AvcNalUnit());
    unit->SetUnitType(7);
    ASSERT_EQ(sps->Write(unit), 0);

    RObject<CMpeg4AvcSpsNalUnit> back(new CMpeg4AvcSpsNalUnit());
    ASSERT_EQ(back->Read(unit), 0);
    EXPECT_EQ(back->GetWidth(), 1920);
    EXPECT_EQ(back->GetHeight(), 1080);
    Rational<int> ratio;
    ASSERT_TRUE(back->GetPixelAspectRatio(ratio));
    EXPECT_EQ(ratio.numerator, 4);
    EXPECT_EQ(ratio.denominator, 3);
    long long numerator = 0, denominator = 0;
    ASSERT_TRUE(back->GetFrameRate(numerator, denominator));
    EXPECT_EQ(numerator, 60000);
    EXPECT_EQ(denominator, 2002);
    EXPECT_EQ(back->UseDefaultScalingMatrix[0], 1);
    EXPECT_EQ(back->ScalingList4x4[0][15], 8);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back->ScalingList4x4[1][i], 6 + i * 15);
    EXPECT_EQ(back->seq_scaling_list_present_flag[2], 0);

    // More than 8,192 bits does not fit: the unit keeps its bytes.
    const Bytes before = BufferOf(unit);
    back->pic_order_cnt_type = 1;
    back->num_ref_frames_in_pic_order_cnt_cycle = 255;
    for (int32_t& offset : back->offset_for_ref_frame)
        offset = 1 << 29;
    EXPECT_EQ(back->Write(unit), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(BufferOf(unit), before);
    back->pic_order_cnt_type = 0;

    // Extended SAR 16:12 reduces to 4:3; idc 0 leaves the caller's ratio.
    back->sar_width = 16;
    back->sar_height = 12;
    ASSERT_TRUE(back->GetPixelAspectRatio(ratio));
    EXPECT_EQ(ratio.numerator, 4);
    back->aspect_ratio_idc = 0;
    Rational<int> untouched(7, 5);
    EXPECT_TRUE(back->GetPixelAspectRatio(untouched));
    EXPECT_EQ(untouched.numerator, 7);
    // A non-fixed rate gives one only for 25 / 1000.
    back->fixed_frame_rate_flag = 0;
    EXPECT_FALSE(back->GetFrameRate(numerator, denominator));
    back->time_scale = 25;
    back->num_units_in_tick = 1000;
    ASSERT_TRUE(back->GetFrameRate(numerator, denominator));
    EXPECT_EQ(numerator, 50000);
}

// Access units between the two byte forms, and the data reference's conversions.
TEST(CMpeg4AvcDataReferenceTest, FormsAndConversions) {
    const Bytes sps = MainProfileSps();
    const Bytes pps = {0x68, 0xEE, 0x3C, 0x80};
    const Bytes slice = {0x65, 0x88, 0x80, 0x40, 0x00};
    Bytes annexB = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1};
    annexB.insert(annexB.end(), sps.begin(), sps.end());
    annexB.insert(annexB.end(), {0, 0, 1});
    annexB.insert(annexB.end(), pps.begin(), pps.end());
    annexB.insert(annexB.end(), {0, 0, 1});
    annexB.insert(annexB.end(), slice.begin(), slice.end());

    RObject<CMpeg4AvcDecoderConfiguration> record(new CMpeg4AvcDecoderConfiguration());
    record->SetNalUnitLengthSize(4);
    RObject<CByteArray> spsArray = ArrayOf(sps);
    RObject<CByteArray> ppsArray = ArrayOf(pps);
    record->AddSequenceParameterSet(spsArray);
    record->AddPictureParameterSet(ppsArray);

    RObject<CByteArray> input = ArrayOf(annexB);
    CMpeg4AvcDataReference* reference = nullptr;
    ASSERT_EQ(CMpeg4AvcDataReference::Create(FourCharCode("h264"), record, input, reference), 0);
    RObject<CMpeg4AvcDataReference> held(reference);
    RObject<CMpeg4AvcAccessUnit> unit(held->GetAccessUnit());
    EXPECT_EQ(unit->GetH264Length(), int((4 + 2) + (4 + sps.size()) + (4 + pps.size()) + (3 + slice.size())));
    EXPECT_EQ(held->GetLength(), unit->GetH264Length());
    ASSERT_EQ(held->Lock(), 0);
    // Written back, SPS and PPS gain four-byte start codes.
    Bytes locked(held->GetData(), held->GetData() + held->GetLength());
    held->Unlock();
    Bytes expected = annexB;
    expected.insert(expected.begin() + 6, 0);
    expected.insert(expected.begin() + 6 + 4 + long(sps.size()), 0);
    EXPECT_EQ(locked, expected);

    // 'avc1' without delimiter or sets comes back the same units.
    CMemoryDataReference* converted = nullptr;
    ASSERT_EQ(held->ToDataReference(FourCharCode("avc1"), record, false, false, converted), 0);
    RObject<CMemoryDataReference> avc1(converted);
    RObject<CByteArray> avc1Bytes(static_cast<CBufferDataReference*>(converted)->GetBuffer());
    CMpeg4AvcDataReference* parsed = nullptr;
    ASSERT_EQ(CMpeg4AvcDataReference::Create(FourCharCode("avc1"), record, avc1Bytes, parsed), 0);
    RObject<CMpeg4AvcDataReference> reparsed(parsed);
    RObject<CMpeg4AvcAccessUnit> again(reparsed->GetAccessUnit());
    ASSERT_EQ(again->GetH264Length(), unit->GetH264Length());
    RObject<CByteArray> rewritten(new CByteArray(again->GetH264Length()));
    ASSERT_EQ(again->WriteH264(rewritten), 0);
    EXPECT_EQ(BytesOfArray(rewritten), expected);

    // A bare slice converted with parameter sets and a delimiter.
    Bytes bareSlice = {0, 0, 0, 1};
    bareSlice.insert(bareSlice.end(), slice.begin(), slice.end());
    RObject<CByteArray> bareArray = ArrayOf(bareSlice);
    ASSERT_EQ(CMpeg4AvcDataReference::Create(bareArray, parsed), 0);
    RObject<CMpeg4AvcDataReference> bare(parsed);
    ASSERT_EQ(bare->ToDataReference(FourCharCode("h264"), record, true, true, converted), 0);
    RObject<CMemoryDataReference> withSets(converted);
    RObject<CByteArray> withSetsBytes(static_cast<CBufferDataReference*>(converted)->GetBuffer());
    Bytes expectedSets = {0, 0, 0, 1, 0x09, 0x50, 0, 0, 0, 1};
    expectedSets.insert(expectedSets.end(), sps.begin(), sps.end());
    expectedSets.insert(expectedSets.end(), {0, 0, 0, 1});
    expectedSets.insert(expectedSets.end(), pps.begin(), pps.end());
    // The slice keeps the four-byte start code it was read behind.
    expectedSets.insert(expectedSets.end(), {0, 0, 0, 1});
    expectedSets.insert(expectedSets.end(), slice.begin(), slice.end());
    EXPECT_EQ(BytesOfArray(withSetsBytes), expectedSets);

    // Without sets in the record the conversion fails and out stays empty.
    RObject<CMpeg4AvcDecoderConfiguration> emptyRecord(new CMpeg4AvcDecoderConfiguration());
    CMemoryDataReference* none = nullptr;
    EXPECT_EQ(bare->ToDataReference(FourCharCode("h264"), emptyRecord, false, true, none),
              RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(bare->ToDataReference(FourCharCode("mp4v"), record, false, false, none), RESULT_NOT_SUPPORTED);
    ASSERT_EQ(CMpeg4AvcDataReference::Create(FourCharCode("mp4v"), record, bareArray, parsed),
              RESULT_NOT_SUPPORTED);
    ASSERT_NE(parsed, nullptr);
    parsed->Release();

    // The properties built from the access unit.
    RObject<CMpeg4AvcProperties> properties;
    ASSERT_EQ(CMpeg4AvcProperties::Create(unit.ObjectPointer(), *&properties), 0);
    RObject<CMpeg4AvcDecoderConfiguration> fromUnit(properties->GetDecoderConfiguration());
    EXPECT_EQ(fromUnit->GetProfile(), 0x4D);
    EXPECT_EQ(fromUnit->GetCompatibility(), 0x40);
    EXPECT_EQ(fromUnit->GetLevel(), 0x1E);
    EXPECT_EQ(fromUnit->GetNalUnitLengthSize(), 4);
    // Samples of properties carrying the extension are made into access units.
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetFormat(FourCharCode("avc1"));
    ASSERT_EQ(video->AddExtension(properties), 0);
    CMemoryDataReference* made = nullptr;
    ASSERT_EQ(CMemoryDataReference::Create(video, avc1Bytes, made), 0);
    RObject<CMemoryDataReference> madeHeld(made);
    ASSERT_TRUE(made->IsType(FourCharCode("h264")));
    RObject<CMpeg4AvcAccessUnit> madeUnit(static_cast<CMpeg4AvcDataReference*>(made)->GetAccessUnit());
    EXPECT_EQ(madeUnit->GetH264Length(), unit->GetH264Length());

    RObject<CMpeg4AvcAccessUnit> bareUnit(bare->GetAccessUnit());
    RObject<CMpeg4AvcProperties> missing;
    EXPECT_EQ(CMpeg4AvcProperties::Create(bareUnit.ObjectPointer(), *&missing), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(missing, nullptr);
}

} // namespace
