// H.265 NAL units, parameter sets, the hvcC record and access units: streams
// made by ffmpeg with x265, checked against ffmpeg's own header trace.
#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CBitStream.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDataReference.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "Media/Mpeg4/CMpegHevcParameterSets.h"
#include "Media/Mpeg4/CMpegHevcProperties.h"
#include "Media/CMemoryDataReference.h"
#include "Mpeg4TestFiles.h"
#include "RObject.h"
#include "Rational.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

RObject<CByteArray> ArrayOf(const Bytes& bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), int(bytes.size())));
}

Bytes BytesOfArray(CByteArray* array) {
    return Bytes(array->GetData(), array->GetData() + array->GetLength());
}

// The payload of the 'hvcC' box inside the file's sample entry.
Bytes HvcCOf(const Bytes& file) {
    static const char type[] = "hvcC";
    for (size_t i = 4; i + 4 <= file.size(); ++i) {
        if (std::memcmp(&file[i], type, 4) != 0) continue;
        const size_t size =
            size_t(file[i - 4]) << 24 | size_t(file[i - 3]) << 16 | size_t(file[i - 2]) << 8 | file[i - 1];
        if (size >= 8 && i - 4 + size <= file.size())
            return Bytes(file.begin() + i + 4, file.begin() + i - 4 + size);
    }
    return {};
}

// The first value of every element of each parameter set in ffmpeg's trace of
// the stream's configuration record.
using Trace = std::map<std::string, std::map<std::string, long long>>;
Trace TraceHeaders(const std::string& path) {
    const std::string text = RunCommand("ffmpeg -nostdin -hide_banner -i '" + path +
                                        "' -c copy -bsf:v trace_headers -f null - 2>&1");
    Trace trace;
    std::istringstream lines(text);
    std::string line, section;
    bool extradata = false;
    while (std::getline(lines, line)) {
        const size_t close = line.find("] ");
        if (line.find("[trace_headers") != 0 || close == std::string::npos) continue;
        const std::string body = line.substr(close + 2);
        if (body == "Extradata") {
            extradata = true;
            continue;
        }
        if (!extradata) continue;
        if (body.rfind("Packet", 0) == 0) break;
        if (body.find(" = ") == std::string::npos) {
            // A structure's title: only the three parameter sets are kept.
            const bool set = body.size() > 13 && body.compare(body.size() - 13, 13, "Parameter Set") == 0;
            section = set ? body : std::string();
            continue;
        }
        if (section.empty()) continue;
        std::istringstream fields(body);
        std::string offset, name, bits, equals;
        long long value = 0;
        if (!(fields >> offset >> name >> bits >> equals >> value) || equals != "=") continue;
        trace[section].emplace(name, value);
    }
    return trace;
}

RObject<CMpegHevcNalUnit> UnitOf(const Bytes& bytes) {
    RObject<CMpegHevcNalUnit> unit(new CMpegHevcNalUnit());
    EXPECT_EQ(unit->SetBuffer(ArrayOf(bytes).ObjectPointer()), 0);
    return unit;
}

TEST(HevcParameterSets, StreamsMadeByX265ParseAsFfmpegTracesThem) {
    struct Case {
        const char* name;
        const char* options;
        int chroma, depth;
    };
    const Case cases[] = {
        {"Main with B-frames", "-pix_fmt yuv420p -x265-params log-level=error:bframes=3", 1, 8},
        {"Main 10, odd size cropped", "-pix_fmt yuv420p10le -x265-params log-level=error", 1, 10},
        {"4:2:2 10-bit", "-pix_fmt yuv422p10le -x265-params log-level=error", 2, 10},
        {"VUI: aspect, colour, HRD, tiles-free wavefront",
         "-pix_fmt yuv420p -vf setsar=64/45 -color_primaries bt709 -color_trc bt709 -colorspace bt709 "
         "-x265-params log-level=error:hrd=1:vbv-bufsize=800:vbv-maxrate=800:wpp=1:range=full",
         1, 8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempFolder folder;
        const std::string path = folder.Path("stream.mp4");
        const std::string size = std::string(k.name).find("odd") != std::string::npos ? "322x186" : "320x240";
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size +
                   ":rate=25 -frames:v 8 -c:v libx265 " + k.options + " '" + path + "'");
        const Bytes file = ReadFile(path);
        const Bytes hvcC = HvcCOf(file);
        ASSERT_GT(hvcC.size(), 23u);
        const Trace trace = TraceHeaders(path);
        ASSERT_EQ(trace.size(), 3u);
        const auto& vpsTrace = trace.at("Video Parameter Set");
        const auto& spsTrace = trace.at("Sequence Parameter Set");
        const auto& ppsTrace = trace.at("Picture Parameter Set");

        // The record reads and writes back to the very bytes ffmpeg stored.
        RObject<CMpegHevcDecoderConfiguration> record(new CMpegHevcDecoderConfiguration());
        ASSERT_EQ(record->Read(ArrayOf(hvcC).ObjectPointer()), 0);
        RObject<CByteArray> written;
        ASSERT_EQ(record->Write(written), 0);
        EXPECT_EQ(BytesOfArray(written.ObjectPointer()), hvcC);
        EXPECT_EQ(record->GetLength(), int(hvcC.size()));
        // The box: the same bytes as in the file, and read back from them.
        Bytes box = {uint8_t((hvcC.size() + 8) >> 24),
                     uint8_t((hvcC.size() + 8) >> 16),
                     uint8_t((hvcC.size() + 8) >> 8),
                     uint8_t(hvcC.size() + 8),
                     'h',
                     'v',
                     'c',
                     'C'};
        box.insert(box.end(), hvcC.begin(), hvcC.end());
        RObject<CMpegHevcConfiguration> configurationBox(new CMpegHevcConfiguration());
        configurationBox->SetDecoderConfiguration(record.ObjectPointer());
        EXPECT_EQ(configurationBox->GetSize(), uint32_t(box.size()));
        RObject<CMemoryStream> sink(new CMemoryStream());
        {
            CBinaryWriter writer(sink.ObjectPointer(), CBinary::BigEndian);
            ASSERT_GE(configurationBox->Write(&writer), 0);
        }
        EXPECT_EQ(BytesOf(sink.ObjectPointer()), box);
        RObject<CStream> source(StreamOf(box));
        {
            CBinaryReader reader(source.ObjectPointer(), CBinary::BigEndian);
            int64_t position = 0;
            uint32_t boxSize = 0, boxType = 0;
            ASSERT_GE(CMpeg4Box::ReadChildHeader(&reader, &position, &boxSize, &boxType), 0);
            EXPECT_EQ(boxType, Code("hvcC"));
            RObject<CMpegHevcConfiguration> readBox(new CMpegHevcConfiguration(position, boxSize));
            ASSERT_EQ(readBox->Read(&reader), 0);
            RObject<CMpegHevcDecoderConfiguration> readRecord(readBox->GetDecoderConfiguration());
            ASSERT_TRUE(readRecord != nullptr);
            RObject<CByteArray> again;
            ASSERT_EQ(readRecord->Write(again), 0);
            EXPECT_EQ(BytesOfArray(again.ObjectPointer()), hvcC);
        }
        EXPECT_EQ(record->GetProfile(), spsTrace.at("general_profile_idc"));
        EXPECT_EQ(record->GetLevel(), spsTrace.at("general_level_idc"));
        EXPECT_EQ(record->GetChromaFormat(), k.chroma);
        EXPECT_EQ(record->GetLumaBitDepth(), k.depth);
        EXPECT_EQ(record->GetNalUnitLengthSize(), 4);
        EXPECT_EQ(record->GetVideoParameterSetCount(), 1);
        EXPECT_EQ(record->GetSequenceParameterSetCount(), 1);
        EXPECT_EQ(record->GetPictureParameterSetCount(), 1);

        CMpegHevcProperties* made = nullptr;
        ASSERT_EQ(CMpegHevcProperties::Create(ArrayOf(hvcC).ObjectPointer(), made), 0);
        RObject<CMpegHevcProperties> properties(made);
        RObject<CMpegHevcVpsNalUnit> vps(properties->GetVideoParameterSet());
        RObject<CMpegHevcSpsNalUnit> sps(properties->GetSequenceParameterSet());
        RObject<CMpegHevcPpsNalUnit> pps(properties->GetPictureParameterSet());
        ASSERT_TRUE(vps != nullptr && sps != nullptr && pps != nullptr);

        struct Value {
            const std::map<std::string, long long>* section;
            const char* name;
            long long ours;
        };
        const Value values[] = {
            {&vpsTrace, "vps_max_sub_layers_minus1", vps->vps_max_sub_layers_minus1},
            {&vpsTrace, "vps_temporal_id_nesting_flag", vps->vps_temporal_id_nesting_flag},
            {&vpsTrace, "general_profile_idc", vps->GetProfile()},
            {&vpsTrace, "general_level_idc", vps->GetLevel()},
            {&vpsTrace, "vps_max_dec_pic_buffering_minus1[0]", vps->ordering.maxDecPicBufferingMinus1[0]},
            {&vpsTrace, "vps_max_num_reorder_pics[0]", vps->ordering.maxNumReorderPics[0]},
            {&vpsTrace, "vps_timing_info_present_flag", vps->vps_timing_info_present_flag},
            {&vpsTrace, "vps_extension_flag", vps->vps_extension_flag},
            {&spsTrace, "chroma_format_idc", sps->chroma_format_idc},
            {&spsTrace, "pic_width_in_luma_samples", sps->pic_width_in_luma_samples},
            {&spsTrace, "pic_height_in_luma_samples", sps->pic_height_in_luma_samples},
            {&spsTrace, "conformance_window_flag", sps->conformance_window_flag},
            {&spsTrace, "bit_depth_luma_minus8", sps->bit_depth_luma_minus8},
            {&spsTrace, "bit_depth_chroma_minus8", sps->bit_depth_chroma_minus8},
            {&spsTrace, "log2_max_pic_order_cnt_lsb_minus4", sps->log2_max_pic_order_cnt_lsb_minus4},
            {&spsTrace, "log2_diff_max_min_luma_coding_block_size",
             sps->log2_diff_max_min_luma_coding_block_size},
            {&spsTrace, "max_transform_hierarchy_depth_intra", sps->max_transform_hierarchy_depth_intra},
            {&spsTrace, "amp_enabled_flag", sps->amp_enabled_flag},
            {&spsTrace, "sample_adaptive_offset_enabled_flag", sps->sample_adaptive_offset_enabled_flag},
            {&spsTrace, "num_short_term_ref_pic_sets", sps->num_short_term_ref_pic_sets},
            {&spsTrace, "long_term_ref_pics_present_flag", sps->long_term_ref_pics_present_flag},
            {&spsTrace, "sps_temporal_mvp_enabled_flag", sps->sps_temporal_mvp_enabled_flag},
            {&spsTrace, "strong_intra_smoothing_enabled_flag", sps->strong_intra_smoothing_enabled_flag},
            {&spsTrace, "vui_parameters_present_flag", sps->vui_parameters_present_flag},
            {&spsTrace, "vui_timing_info_present_flag", sps->vui.vuiTimingInfoPresentFlag},
            {&spsTrace, "vui_num_units_in_tick", sps->vui.vuiNumUnitsInTick},
            {&spsTrace, "vui_time_scale", sps->vui.vuiTimeScale},
            {&spsTrace, "bitstream_restriction_flag", sps->vui.bitstreamRestrictionFlag},
            {&spsTrace, "sps_extension_present_flag", sps->sps_extension_flag},
            {&ppsTrace, "pps_pic_parameter_set_id", pps->pps_pic_parameter_set_id},
            {&ppsTrace, "sign_data_hiding_enabled_flag", pps->sign_data_hiding_enabled_flag},
            {&ppsTrace, "num_ref_idx_l0_default_active_minus1", pps->num_ref_idx_l0_default_active_minus1},
            {&ppsTrace, "init_qp_minus26", pps->init_qp_minus26},
            {&ppsTrace, "pps_cb_qp_offset", pps->pps_cb_qp_offset},
            {&ppsTrace, "weighted_pred_flag", pps->weighted_pred_flag},
            {&ppsTrace, "entropy_coding_sync_enabled_flag", pps->entropy_coding_sync_enabled_flag},
            {&ppsTrace, "pps_loop_filter_across_slices_enabled_flag",
             pps->pps_loop_filter_across_slices_enabled_flag},
            {&ppsTrace, "log2_parallel_merge_level_minus2", pps->log2_parallel_merge_level_minus2},
            {&ppsTrace, "pps_extension_present_flag", pps->pps_extension_flag},
        };
        for (const Value& v : values) {
            auto found = v.section->find(v.name);
            ASSERT_NE(found, v.section->end()) << v.name;
            EXPECT_EQ(v.ours, found->second) << v.name;
        }
        // Elements that only some streams carry, and the last ones of the VUI
        // (they show the whole structure was walked).
        const std::pair<const char*, long long> optional[] = {
            {"conf_win_bottom_offset", sps->conf_win_bottom_offset},
            {"conf_win_right_offset", sps->conf_win_right_offset},
            {"aspect_ratio_idc", sps->vui.aspectRatioIdc},
            {"sar_width", sps->vui.sarWidth},
            {"sar_height", sps->vui.sarHeight},
            {"video_full_range_flag", sps->vui.videoFullRangeFlag},
            {"colour_primaries", sps->vui.colourPrimaries},
            {"matrix_coefficients", sps->vui.matrixCoeffs},
            {"vui_hrd_parameters_present_flag", sps->vui.vuiHrdParametersPresentFlag},
            {"nal_hrd_parameters_present_flag", sps->vui.hrd.nalHrdParametersPresentFlag},
            {"bit_rate_scale", sps->vui.hrd.bitRateScale},
            {"min_spatial_segmentation_idc", sps->vui.minSpatialSegmentationIdc},
            {"log2_max_mv_length_vertical", sps->vui.log2MaxMvLengthVertical},
        };
        for (const auto& [name, ours] : optional) {
            auto found = spsTrace.find(name);
            if (found != spsTrace.end()) {
                EXPECT_EQ(ours, found->second) << name;
            }
        }
        EXPECT_EQ(sps->GetWidth(), std::stoi(size.substr(0, 3)));
        EXPECT_EQ(sps->GetHeight(), std::stoi(size.substr(4)));
        EXPECT_EQ(sps->GetLumaBitDepth(), k.depth);
        long long scale = 0, duration = 0;
        ASSERT_TRUE(sps->GetFrameRate(scale, duration));
        EXPECT_EQ(scale / duration, 25);
        if (spsTrace.count("sar_width")) {
            Rational<int> ratio(1, 1);
            ASSERT_TRUE(sps->GetPixelAspectRatio(ratio));
            EXPECT_EQ(ratio.numerator, 64);
            EXPECT_EQ(ratio.denominator, 45);
            EXPECT_EQ(sps->GetColorPrimaries(), 1);
        }
        // The record the extension builds from an access unit of these sets.
        RObject<CMpegHevcAccessUnit> unit(new CMpegHevcAccessUnit());
        for (int i = 0; i < 3; ++i) {
            CByteArray* set = nullptr;
            const int got = i == 0   ? record->GetVideoParameterSet(0, set)
                            : i == 1 ? record->GetSequenceParameterSet(0, set)
                                     : record->GetPictureParameterSet(0, set);
            ASSERT_EQ(got, 0);
            RObject<CByteArray> hold(set);
            RObject<CMpegHevcNalUnit> nal(new CMpegHevcNalUnit());
            nal->SetBuffer(set);
            unit->AddNalUnit(nal.ObjectPointer());
        }
        made = nullptr;
        ASSERT_EQ(CMpegHevcProperties::Create(unit.ObjectPointer(), made), 0);
        RObject<CMpegHevcProperties> fromUnit(made);
        RObject<CMpegHevcDecoderConfiguration> rebuilt(fromUnit->GetDecoderConfiguration());
        EXPECT_EQ(rebuilt->GetProfile(), record->GetProfile());
        EXPECT_EQ(rebuilt->GetProfileCompatibility(), record->GetProfileCompatibility());
        EXPECT_EQ(rebuilt->GetContraints(), record->GetContraints());
        EXPECT_EQ(rebuilt->GetLevel(), record->GetLevel());
        EXPECT_EQ(rebuilt->GetChromaFormat(), record->GetChromaFormat());
        EXPECT_EQ(rebuilt->GetLumaBitDepth(), record->GetLumaBitDepth());
        EXPECT_EQ(rebuilt->GetChromaBitDepth(), record->GetChromaBitDepth());
        EXPECT_EQ(rebuilt->GetTemporalIdNested(), record->GetTemporalIdNested());
        EXPECT_EQ(rebuilt->GetNalUnitLengthSize(), 4);
        // Writing parameter sets from fields is not offered, and the unit keeps its sets.
        EXPECT_EQ(fromUnit->Write(unit.ObjectPointer()), RESULT_NOT_IMPLEMENTED);
        RObject<CList<CMpegHevcNalUnit>> kept(unit->GetNalUnits());
        EXPECT_EQ(kept->GetCount(), 3);
    }
}

TEST(HevcParameterSets, DamagedUnitsAndDerivedValues) {
    TempFolder folder;
    const std::string path = folder.Path("stream.mp4");
    RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 2 -c:v libx265 "
        "-x265-params log-level=error '" +
        path + "'");
    RObject<CMpegHevcDecoderConfiguration> record(new CMpegHevcDecoderConfiguration());
    ASSERT_EQ(record->Read(ArrayOf(HvcCOf(ReadFile(path))).ObjectPointer()), 0);
    CByteArray* set = nullptr;
    ASSERT_EQ(record->GetSequenceParameterSet(0, set), 0);
    RObject<CByteArray> spsBytes(set);
    const Bytes sps = BytesOfArray(set);

    // Every cut of the SPS short of its VUI fails with the bit reader's error.
    for (size_t cut = 3; cut < 20; ++cut) {
        SCOPED_TRACE(cut);
        RObject<CMpegHevcSpsNalUnit> parsed(new CMpegHevcSpsNalUnit());
        EXPECT_EQ(parsed->Read(UnitOf(Bytes(sps.begin(), sps.begin() + cut)).ObjectPointer()),
                  RESULT_ARGUMENT_OUT_OF_RANGE);
    }
    // Each reader wants its own type.
    RObject<CMpegHevcVpsNalUnit> vps(new CMpegHevcVpsNalUnit());
    RObject<CMpegHevcPpsNalUnit> pps(new CMpegHevcPpsNalUnit());
    EXPECT_EQ(vps->Read(UnitOf(sps).ObjectPointer()), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(pps->Read(UnitOf(sps).ObjectPointer()), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(vps->Write(UnitOf(sps).ObjectPointer()), RESULT_NOT_IMPLEMENTED);
    RObject<CMpegHevcNalUnit> empty(new CMpegHevcNalUnit());
    empty->SetUnitType(33);
    EXPECT_EQ(RObject<CMpegHevcSpsNalUnit>(new CMpegHevcSpsNalUnit())->Read(empty.ObjectPointer()),
              RESULT_NULL_POINTER);

    // Conformance window by chroma format: 1088 rows less 4 bottom offsets.
    struct Window {
        uint32_t chroma;
        int height;
        int width;
    };
    for (const Window& w : {Window{1, 1080, 1916}, Window{2, 1084, 1916}, Window{3, 1084, 1918}}) {
        CMpegHevcSpsNalUnit window;
        window.chroma_format_idc = w.chroma;
        window.pic_width_in_luma_samples = 1920;
        window.pic_height_in_luma_samples = 1088;
        window.conformance_window_flag = true;
        window.conf_win_bottom_offset = 4;
        window.conf_win_right_offset = 2;
        EXPECT_EQ(window.GetHeight(), w.height) << w.chroma;
        EXPECT_EQ(window.GetWidth(), w.width) << w.chroma;
    }
    // Pixel aspect ratios.
    struct Aspect {
        bool vui;
        uint8_t idc;
        uint16_t width, height;
        bool result;
        int numerator, denominator;
    };
    const Aspect aspects[] = {
        {true, 255, 64, 48, true, 4, 3}, {true, 0, 0, 0, true, 1, 1},   {true, 2, 0, 0, true, 12, 11},
        {true, 16, 0, 0, true, 2, 1},    {true, 100, 0, 0, true, 1, 1}, {false, 1, 0, 0, false, 1, 1},
        {true, 255, 1, 7, true, 1, 7},
    };
    for (const Aspect& a : aspects) {
        CMpegHevcSpsNalUnit aspect;
        aspect.vui_parameters_present_flag = a.vui;
        aspect.vui.aspectRatioInfoPresentFlag = true;
        aspect.vui.aspectRatioIdc = a.idc;
        aspect.vui.sarWidth = a.width;
        aspect.vui.sarHeight = a.height;
        Rational<int> ratio(1, 1);
        EXPECT_EQ(aspect.GetPixelAspectRatio(ratio), a.result) << int(a.idc);
        EXPECT_EQ(ratio.numerator, a.numerator) << int(a.idc);
        EXPECT_EQ(ratio.denominator, a.denominator) << int(a.idc);
    }
    CMpegHevcSpsNalUnit plain;
    long long scale = 7, duration = 9;
    EXPECT_FALSE(plain.GetFrameRate(scale, duration));
    EXPECT_EQ(scale, 7);
    EXPECT_EQ(plain.GetColorPrimaries(), 2);
    EXPECT_EQ(plain.GetVideoFormat(), 5);
    plain.vui_parameters_present_flag = true;
    EXPECT_EQ(plain.GetColorPrimaries(), 2);
}

// A VPS written bit by bit with two HRD entries, the second without common
// parameters; cpbCount is the first entry's cpb_cnt_minus1.
Bytes VpsWithTwoHrdEntries(uint32_t cpbCount) {
    RObject<CBitStream> bits(new CBitStream(1024));
    auto u = [&](int count, uint32_t value) { bits->Write(count, value); };
    auto ue = [&](uint32_t value) { bits->Write(value); };
    u(4, 0), u(2, 3), u(6, 0), u(3, 0), u(1, 1), u(16, 0xFFFF);
    u(2, 0), u(1, 0), u(5, 1), u(32, 0x60000000), u(16, 0x9000), u(32, 0), u(8, 93);
    u(1, 1), ue(4), ue(2), ue(0);
    u(6, 0), ue(0);
    u(1, 1), u(32, 1), u(32, 25), u(1, 0), ue(2);
    // Entry 0: NAL parameters, a fixed rate and cpbCount + 1 schedules.
    ue(0);
    u(1, 1), u(1, 0), u(1, 0), u(4, 3), u(4, 5), u(5, 23), u(5, 23), u(5, 23);
    u(1, 1), ue(0), ue(cpbCount);
    for (uint32_t i = 0; i <= cpbCount; ++i)
        ue(1000 + i), ue(2000 + i), u(1, i & 1);
    // Entry 1: sub-layer fields only, low delay.
    ue(0), u(1, 0);
    u(1, 0), u(1, 0), u(1, 1);
    u(1, 0); // vps_extension_flag
    u(1, 1); // stop bit
    while (bits->GetLength() % 8 != 0)
        u(1, 0);
    RObject<CByteArray> rbsp(bits->ToByteArray());
    RObject<CMpegHevcNalUnit> unit(new CMpegHevcNalUnit());
    unit->SetUnitType(32);
    unit->SetPayload(rbsp.ObjectPointer());
    RObject<CByteArray> stored(unit->GetBuffer());
    return BytesOfArray(stored.ObjectPointer());
}

TEST(HevcParameterSets, MutatedSetsAndRecordsFailCleanly) {
    TempFolder folder;
    const std::string path = folder.Path("stream.mp4");
    RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 2 -c:v libx265 "
        "-x265-params log-level=error:hrd=1:vbv-bufsize=800:vbv-maxrate=800 '" +
        path + "'");
    const Bytes hvcC = HvcCOf(ReadFile(path));
    ASSERT_FALSE(hvcC.empty());
    std::mt19937 random(20261217);
    for (int round = 0; round < 3000; ++round) {
        Bytes mutated = hvcC;
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f)
            mutated[random() % mutated.size()] ^= uint8_t(1u << (random() % 8));
        if (round % 5 == 0) mutated.resize(random() % mutated.size());
        RObject<CMpegHevcDecoderConfiguration> record(new CMpegHevcDecoderConfiguration());
        const int read = record->Read(ArrayOf(mutated).ObjectPointer());
        ASSERT_TRUE(read == 0 || read == RESULT_END_OF_STREAM || read == RESULT_NOT_SUPPORTED ||
                    read == RESULT_ARGUMENT_OUT_OF_RANGE)
            << read;
        if (read < 0) continue;
        // What reads writes back and reads again to the same bytes.
        RObject<CByteArray> once, twice;
        ASSERT_EQ(record->Write(once), 0);
        RObject<CMpegHevcDecoderConfiguration> again(new CMpegHevcDecoderConfiguration());
        ASSERT_EQ(again->Read(once.ObjectPointer()), 0);
        ASSERT_EQ(again->Write(twice), 0);
        ASSERT_EQ(BytesOfArray(once.ObjectPointer()), BytesOfArray(twice.ObjectPointer()));
        CMpegHevcProperties* properties = nullptr;
        const int made = CMpegHevcProperties::Create(record.ObjectPointer(), properties);
        ReleaseReference(properties);
        ASSERT_TRUE(made == 0 || made == RESULT_ARGUMENT_OUT_OF_RANGE || made == RESULT_NOT_IMPLEMENTED ||
                    made == RESULT_ERROR || made == RESULT_BAD_ORDER_ERROR)
            << made;
    }
}

TEST(HevcParameterSets, VideoParameterSetWithTwoHrdEntries) {
    RObject<CMpegHevcVpsNalUnit> vps(new CMpegHevcVpsNalUnit());
    ASSERT_EQ(vps->Read(UnitOf(VpsWithTwoHrdEntries(1)).ObjectPointer()), 0);
    EXPECT_EQ(vps->GetProfile(), 1);
    EXPECT_EQ(vps->GetProfileCompatibility(), 0x60000000u);
    EXPECT_EQ(vps->GetConstraints(), 0x9000);
    EXPECT_EQ(vps->GetLevel(), 93);
    EXPECT_EQ(vps->ordering.maxDecPicBufferingMinus1[0], 4u);
    EXPECT_EQ(vps->vps_num_hrd_parameters, 2u);
    EXPECT_TRUE(vps->cprms_present_flag[0]);
    EXPECT_FALSE(vps->cprms_present_flag[1]);
    const MpegHevcHrdParameters& first = vps->hrd[0];
    EXPECT_TRUE(first.nalHrdParametersPresentFlag);
    EXPECT_EQ(first.bitRateScale, 3);
    EXPECT_EQ(first.cpbSizeScale, 5);
    EXPECT_TRUE(first.subLayers[0].fixedPicRateWithinCvsFlag);
    EXPECT_EQ(first.subLayers[0].cpbCntMinus1, 1u);
    EXPECT_EQ(first.subLayers[0].nal[1].bitRateValueMinus1, 1001u);
    EXPECT_EQ(first.subLayers[0].nal[1].cpbSizeValueMinus1, 2001u);
    EXPECT_TRUE(first.subLayers[0].nal[1].cbrFlag);
    EXPECT_TRUE(vps->hrd[1].subLayers[0].lowDelayHrdFlag);
    EXPECT_FALSE(vps->vps_extension_flag);
    long long scale = 0, duration = 0;
    ASSERT_TRUE(vps->GetFrameRate(scale, duration));
    EXPECT_EQ(scale, 25);
    EXPECT_EQ(duration, 1);

    // More schedules than kept, and the set cut short.
    RObject<CMpegHevcVpsNalUnit> many(new CMpegHevcVpsNalUnit());
    EXPECT_EQ(many->Read(UnitOf(VpsWithTwoHrdEntries(8)).ObjectPointer()), RESULT_NOT_IMPLEMENTED);
    const Bytes whole = VpsWithTwoHrdEntries(1);
    RObject<CMpegHevcVpsNalUnit> cut(new CMpegHevcVpsNalUnit());
    EXPECT_EQ(cut->Read(UnitOf(Bytes(whole.begin(), whole.end() - 4)).ObjectPointer()),
              RESULT_ARGUMENT_OUT_OF_RANGE);
}

TEST(HevcParameterSets, ShortTermReferencePictureSetsExplicitAndPredicted) {
    struct Case {
        const char* name;
        bool negativeDelta;
        std::vector<int> s0, s1;
        std::vector<bool> used0, used1;
        int result;
    };
    // Set 0 is {-1, -3 | +2}; set 1 is predicted from it with a delta of -1 or +1.
    const Case cases[] = {
        {"delta -1", true, {-1, -2, -4}, {1}, {true, true, false}, {false}, 0},
        // +1 moves -1 onto the current picture: the flags then count one picture too many.
        {"delta +1", false, {}, {}, {}, {}, RESULT_ERROR},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RObject<CBitStream> bits(new CBitStream(256));
        auto u = [&](int count, uint32_t value) { bits->Write(count, value); };
        auto ue = [&](uint32_t value) { bits->Write(value); };
        ue(2), ue(1), ue(0), u(1, 1), ue(1), u(1, 1), ue(1), u(1, 0);
        u(1, 1), u(1, k.negativeDelta ? 1 : 0), ue(0);
        // Flags of the reference's pictures and of the reference itself: the
        // second is kept unused (use_delta_flag); with delta -1 so is the third.
        u(1, 1), u(1, 0), u(1, 1), u(1, k.negativeDelta ? 0 : 1), u(1, 1), u(1, 1), u(1, 1);
        RObject<CByteArray> array(bits->ToByteArray());
        RObject<CBitStream> reader(new CBitStream(array.ObjectPointer()));
        MpegHevcShortTermRefPicSet sets[2];
        ASSERT_EQ(sets[0].Read(reader.ObjectPointer(), 0, sets, 2), 0);
        EXPECT_EQ(sets[0].NumNegativePics, 2);
        EXPECT_EQ(sets[0].DeltaPocS0[1], -3);
        EXPECT_EQ(sets[0].DeltaPocS1[0], 2);
        EXPECT_FALSE(sets[0].UsedByCurrPicS1[0]);
        ASSERT_EQ(sets[1].Read(reader.ObjectPointer(), 1, sets, 2), k.result);
        if (k.result < 0) continue;
        ASSERT_EQ(sets[1].NumNegativePics, int(k.s0.size()));
        ASSERT_EQ(sets[1].NumPositivePics, int(k.s1.size()));
        for (size_t i = 0; i < k.s0.size(); ++i) {
            EXPECT_EQ(sets[1].DeltaPocS0[i], k.s0[i]) << i;
            EXPECT_EQ(sets[1].UsedByCurrPicS0[i], k.used0[i]) << i;
        }
        for (size_t i = 0; i < k.s1.size(); ++i) {
            EXPECT_EQ(sets[1].DeltaPocS1[i], k.s1[i]) << i;
            EXPECT_EQ(sets[1].UsedByCurrPicS1[i], k.used1[i]) << i;
        }
    }
    // A prediction from a set before the first.
    RObject<CBitStream> bits(new CBitStream(64));
    bits->Write(1, 1), bits->Write(uint32_t(3)), bits->Write(1, 0), bits->Write(uint32_t(0)),
        bits->Write(8, 0xFF);
    RObject<CByteArray> array(bits->ToByteArray());
    RObject<CBitStream> reader(new CBitStream(array.ObjectPointer()));
    MpegHevcShortTermRefPicSet sets[2];
    EXPECT_EQ(sets[1].Read(reader.ObjectPointer(), 1, sets, 1), RESULT_ERROR);
}

TEST(HevcNalUnits, AnnexBSplittingEmulationPreventionAndAccessUnitStarts) {
    // 00 00 00 01 40 01 AA 00 00 00 00 01 42 01 BB: the extra zero stays with the first unit.
    const Bytes stream = {0, 0, 0, 1, 0x40, 1, 0xAA, 0, 0, 0, 0, 1, 0x42, 1, 0xBB, 0xCC};
    RObject<CMemoryStream> memory(new CMemoryStream(ArrayOf(stream).ObjectPointer()));
    CMpegHevcNalUnit* found = nullptr;
    ASSERT_EQ(CMpegHevcNalUnit::Read(memory.ObjectPointer(), false, found), 0);
    RObject<CMpegHevcNalUnit> first(found);
    ASSERT_TRUE(first != nullptr);
    EXPECT_EQ(first->GetPosition(), 0);
    EXPECT_EQ(first->GetUnitType(), 32);
    RObject<CByteArray> firstBytes(first->GetBuffer());
    EXPECT_EQ(BytesOfArray(firstBytes.ObjectPointer()), (Bytes{0x40, 1, 0xAA, 0}));
    // No next start code: nothing until the data is known to end there.
    const int64_t before = memory->GetPosition();
    ASSERT_EQ(CMpegHevcNalUnit::Read(memory.ObjectPointer(), false, found), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(memory->GetPosition(), before);
    ASSERT_EQ(CMpegHevcNalUnit::Read(memory.ObjectPointer(), true, found), 0);
    RObject<CMpegHevcNalUnit> second(found);
    ASSERT_TRUE(second != nullptr);
    EXPECT_EQ(second->GetPosition(), 8);
    EXPECT_EQ(second->GetUnitType(), 33);
    EXPECT_EQ(second->GetLength(), 4);
    // A unit of one byte after its start code is no NAL unit.
    RObject<CMemoryStream> shortUnit(
        new CMemoryStream(ArrayOf({0, 0, 1, 0x40, 0, 0, 1, 0x42, 1}).ObjectPointer()));
    EXPECT_EQ(CMpegHevcNalUnit::Read(shortUnit.ObjectPointer(), true, found), RESULT_ARGUMENT_OUT_OF_RANGE);
    ReleaseReference(found);

    // Emulation prevention round trip.
    const Bytes payloads[] = {{0, 0, 0, 0, 1}, {0, 0, 3, 0, 0, 2, 0}, {1, 2, 3}, {0, 0}, {}};
    for (const Bytes& payload : payloads) {
        RObject<CMpegHevcNalUnit> unit(new CMpegHevcNalUnit());
        unit->SetUnitType(39);
        ASSERT_EQ(unit->SetPayload(ArrayOf(payload).ObjectPointer()), 0);
        RObject<CByteArray> stored(unit->GetBuffer());
        const Bytes bytes = BytesOfArray(stored.ObjectPointer());
        EXPECT_EQ(bytes[0], 39 << 1);
        EXPECT_EQ(bytes[1], 1);
        for (size_t i = 2; i + 2 < bytes.size(); ++i)
            EXPECT_FALSE(bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] <= 2) << i;
        RObject<CByteArray> back;
        ASSERT_EQ(unit->GetPayload(back), 0);
        EXPECT_EQ(BytesOfArray(back.ObjectPointer()), payload);
    }
    RObject<CMpegHevcNalUnit> unit(new CMpegHevcNalUnit());
    RObject<CByteArray> none;
    EXPECT_EQ(unit->GetPayload(none), RESULT_NULL_POINTER);
    EXPECT_EQ(unit->SetUnitType(64), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(unit->SetBuffer(nullptr), RESULT_ARGUMENT_NULL);
    EXPECT_EQ(unit->SetBuffer(ArrayOf({0x40}).ObjectPointer()), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(unit->SetPosition(-1), RESULT_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(unit->SetBuffer(ArrayOf({0x02, 0x01, 0xAF}).ObjectPointer()), 0);
    ASSERT_EQ(unit->SetUnitType(19), 0);
    RObject<CByteArray> retyped(unit->GetBuffer());
    EXPECT_EQ(BytesOfArray(retyped.ObjectPointer()), (Bytes{19 << 1, 0x01, 0xAF}));
    EXPECT_TRUE(unit->IsIntraRandomAccessPoint());

    struct Start {
        unsigned char type;
        unsigned char third;
        bool begins;
    };
    const Start starts[] = {{40, 0, false},  {36, 0, false},   {38, 0, false},  {45, 0, false},
                            {39, 0, true},   {48, 0, true},    {32, 0, true},   {35, 0, true},
                            {1, 0x80, true}, {1, 0x7F, false}, {19, 0xC0, true}};
    for (const Start& s : starts) {
        RObject<CMpegHevcNalUnit> nal(UnitOf({static_cast<unsigned char>(s.type << 1), 1, s.third}));
        EXPECT_EQ(nal->IsAccessUnitDelimiter(), s.begins) << int(s.type) << " " << int(s.third);
        EXPECT_EQ(nal->IsVideoCodingLayer(), s.type < 32);
    }
}

TEST(HevcDecoderConfiguration, LayoutsSettersAndDamagedRecords) {
    RObject<CMpegHevcDecoderConfiguration> record(new CMpegHevcDecoderConfiguration());
    RObject<CByteArray> bytes;
    ASSERT_EQ(record->Write(bytes), 0);
    EXPECT_EQ(BytesOfArray(bytes.ObjectPointer()),
              (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0, 0xFC, 0xFC, 0xF8, 0xF8, 0, 0, 0, 0}));
    EXPECT_EQ(record->GetNalUnitLengthSize(), 1);

    record->SetTemporalLayerCount(3);
    record->SetTemporalIdNested(true);
    EXPECT_EQ(record->SetNalUnitLengthSize(4), 0);
    EXPECT_EQ(record->GetNalUnitLengthSize(), 4);
    EXPECT_EQ(record->GetTemporalLayerCount(), 3);
    EXPECT_TRUE(record->GetTemporalIdNested());
    struct Setter {
        const char* name;
        int result;
    };
    const Setter setters[] = {
        {"length 5", record->SetNalUnitLengthSize(5)},    {"length 0", record->SetNalUnitLengthSize(0)},
        {"space 4", record->SetProfileSpace(4)},          {"profile 32", record->SetProfile(32)},
        {"parallelism 4", record->SetParallelismType(4)}, {"chroma 4", record->SetChromaFormat(4)},
        {"luma 7", record->SetLumaBitDepth(7)},           {"chroma depth 16", record->SetChromaBitDepth(16)},
        {"layers 8", record->SetTemporalLayerCount(8)},
    };
    for (const Setter& s : setters)
        EXPECT_EQ(s.result, RESULT_ARGUMENT_OUT_OF_RANGE) << s.name;
    EXPECT_EQ(record->GetNalUnitLengthSize(), 4);
    EXPECT_EQ(record->GetTemporalLayerCount(), 3);

    const Bytes vps(24, 0x40), sps(40, 0x42), pps(7, 0x44);
    record->AddVideoParameterSet(ArrayOf(vps).ObjectPointer());
    record->AddSequenceParameterSet(ArrayOf(sps).ObjectPointer());
    record->AddPictureParameterSet(ArrayOf(pps).ObjectPointer());
    EXPECT_EQ(record->GetLength(), 109);
    ASSERT_EQ(record->Write(bytes), 0);
    EXPECT_EQ(bytes->GetLength(), 109);
    EXPECT_EQ(bytes->GetData(22), 3);
    EXPECT_EQ(bytes->GetData(21), 0x1F);
    CByteArray* out = nullptr;
    EXPECT_EQ(record->GetPictureParameterSet(1, out), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(record->GetSupplementalEnhancementInformation(0, out), RESULT_ARGUMENT_OUT_OF_RANGE);

    // Nonzero low constraint bits are read past and written as zeros.
    Bytes stored = {1,    0x01, 0x60, 0, 0, 0,    0x90, 0x00, 0x12, 0x34, 0x56, 0x78, 93,   0xF0, 0,   0xFC,
                    0xFD, 0xF8, 0xF8, 0, 0, 0x0F, 1,    0x20, 0,    1,    0,    3,    0x40, 1,    0x0C};
    RObject<CMpegHevcDecoderConfiguration> read(new CMpegHevcDecoderConfiguration());
    ASSERT_EQ(read->Read(ArrayOf(stored).ObjectPointer()), 0);
    EXPECT_EQ(read->GetContraints(), 0x9000);
    EXPECT_EQ(read->GetLevel(), 93);
    EXPECT_EQ(read->GetProfile(), 1);
    EXPECT_EQ(read->GetChromaFormat(), 1);
    EXPECT_EQ(read->GetVideoParameterSetCount(), 1);
    ASSERT_EQ(read->Write(bytes), 0);
    Bytes expected = stored;
    std::fill(expected.begin() + 8, expected.begin() + 12, 0);
    EXPECT_EQ(BytesOfArray(bytes.ObjectPointer()), expected);

    // The draft layout: one byte of segmentation and no skipped constraint bytes.
    const Bytes draft = {1,    0x01, 0x60, 0,    0, 0,    0x90, 0x00, 93, 0x05, 0xFC, 0xFD, 0xF8,
                         0xF8, 0,    0,    0x0F, 1, 0x20, 0,    1,    0,  3,    0x40, 1,    0x0C};
    RObject<CMpegHevcDecoderConfiguration> old(new CMpegHevcDecoderConfiguration());
    ASSERT_EQ(old->Read(ArrayOf(draft).ObjectPointer()), 0);
    EXPECT_EQ(old->GetLevel(), 93);
    EXPECT_EQ(old->GetMinimumSpatialSegmentation(), 5);
    EXPECT_EQ(old->GetChromaFormat(), 1);
    EXPECT_EQ(old->GetVideoParameterSetCount(), 1);
    ASSERT_EQ(old->Write(bytes), 0);
    EXPECT_EQ(bytes->GetLength(), int(draft.size()) + 5);
    EXPECT_EQ(bytes->GetData(14), 0x05);

    struct Damaged {
        const char* name;
        Bytes bytes;
        int result;
    };
    Bytes suffixSei = stored;
    suffixSei[23] = 40;
    Bytes cutUnit = stored;
    cutUnit.pop_back();
    const Damaged damaged[] = {
        {"suffix SEI array", suffixSei, RESULT_NOT_SUPPORTED},
        {"short record", Bytes{1, 1, 0x60, 0, 0, 0}, RESULT_END_OF_STREAM},
        {"unit cut short", cutUnit, RESULT_END_OF_STREAM},
        {"empty", Bytes{}, RESULT_END_OF_STREAM},
    };
    for (const Damaged& d : damaged) {
        RObject<CMpegHevcDecoderConfiguration> bad(new CMpegHevcDecoderConfiguration());
        EXPECT_EQ(bad->Read(ArrayOf(d.bytes).ObjectPointer()), d.result) << d.name;
    }
    CMpegHevcProperties* properties = nullptr;
    EXPECT_EQ(CMpegHevcProperties::Create(ArrayOf(suffixSei).ObjectPointer(), properties),
              RESULT_NOT_SUPPORTED);
    EXPECT_EQ(properties, nullptr);
}

TEST(HevcAccessUnits, SamplesMoveBetweenLengthPrefixesAndStartCodes) {
    TempFolder folder;
    const std::string path = folder.Path("stream.mp4");
    RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 4 -c:v libx265 "
        "-x265-params log-level=error:bframes=2 '" +
        path + "'");
    RunCommand("ffmpeg -nostdin -v error -y -i '" + path +
               "' -c copy -bsf:v hevc_mp4toannexb -frames:v 1 -f hevc '" + folder.Path("first.hevc") + "'");
    const Bytes file = ReadFile(path);
    const Bytes annexB = ReadFile(folder.Path("first.hevc"));
    RObject<CMpegHevcDecoderConfiguration> record(new CMpegHevcDecoderConfiguration());
    ASSERT_EQ(record->Read(ArrayOf(HvcCOf(file)).ObjectPointer()), 0);

    // The first Annex B access unit parses and locks back to the same bytes.
    CMpegHevcDataReference* made = nullptr;
    ASSERT_EQ(CMpegHevcDataReference::Create(ArrayOf(annexB).ObjectPointer(), made), 0);
    RObject<CMpegHevcDataReference> reference(made);
    RObject<CMpegHevcAccessUnit> unit(reference->GetAccessUnit());
    EXPECT_TRUE(unit->ContainsNalUnit(32) && unit->ContainsNalUnit(33) && unit->ContainsNalUnit(34));
    EXPECT_TRUE(reference->IsType(Code("h265")));
    ASSERT_EQ(reference->Lock(), 0);
    ASSERT_EQ(reference->GetLength(), int(annexB.size()));
    EXPECT_EQ(Bytes(reference->GetData(), reference->GetData() + reference->GetLength()), annexB);
    reference->Unlock();

    // As an 'hvc1' sample, without delimiter or sets, and back with them.
    CMemoryDataReference* converted = nullptr;
    ASSERT_EQ(reference->ToDataReference(Code("hvc1"), record.ObjectPointer(), false, false, converted), 0);
    RObject<CMemoryDataReference> sample(converted);
    sample->Lock();
    const Bytes prefixed(sample->GetData(), sample->GetData() + sample->GetLength());
    sample->Unlock();
    RObject<CByteArray> prefixedArray(ArrayOf(prefixed));
    ASSERT_EQ(CMpegHevcDataReference::Create(Code("hev1"), record.ObjectPointer(),
                                             prefixedArray.ObjectPointer(), made),
              0);
    RObject<CMpegHevcDataReference> again(made);
    CMemoryDataReference* withSets = nullptr;
    RObject<CMpegHevcAccessUnit> stripped(new CMpegHevcAccessUnit());
    RObject<CMpegHevcAccessUnit> againUnit(again->GetAccessUnit());
    RObject<CList<CMpegHevcNalUnit>> units(againUnit->GetNalUnits());
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpegHevcNalUnit> nal(units->Get(i));
        if (nal->IsVideoCodingLayer()) stripped->AddNalUnit(nal.ObjectPointer());
    }
    RObject<CMpegHevcDataReference> slicesOnly(new CMpegHevcDataReference(stripped.ObjectPointer()));
    ASSERT_EQ(slicesOnly->ToDataReference(Code("h265"), record.ObjectPointer(), true, true, withSets), 0);
    RObject<CMemoryDataReference> full(withSets);
    full->Lock();
    const Bytes rebuilt(full->GetData(), full->GetData() + full->GetLength());
    full->Unlock();
    ASSERT_GT(rebuilt.size(), 11u);
    EXPECT_EQ(Bytes(rebuilt.begin(), rebuilt.begin() + 7), (Bytes{0, 0, 0, 1, 0x46, 0x01, 0x50}));
    RObject<CMpegHevcAccessUnit> parsed(new CMpegHevcAccessUnit());
    ASSERT_EQ(parsed->ReadH265(ArrayOf(rebuilt).ObjectPointer(), int(rebuilt.size())), 0);
    RObject<CList<CMpegHevcNalUnit>> order(parsed->GetNalUnits());
    ASSERT_GE(order->GetCount(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RObject<CMpegHevcNalUnit>(order->Get(i))->GetUnitType(), 32 + i);
    EXPECT_TRUE(RObject<CMpegHevcNalUnit>(order->Get(3))->IsVideoCodingLayer());

    // Damaged forms.
    RObject<CMpegHevcAccessUnit> bad(new CMpegHevcAccessUnit());
    EXPECT_EQ(bad->ReadHvc1(4, ArrayOf({0, 0, 0, 9, 0x26, 1}).ObjectPointer(), 6), RESULT_END_OF_STREAM);
    EXPECT_EQ(bad->ReadHvc1(4, ArrayOf({0, 0, 0, 1, 0x26}).ObjectPointer(), 5), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(bad->ReadHvc1(4, ArrayOf({0, 0}).ObjectPointer(), 2), RESULT_END_OF_STREAM);
    EXPECT_EQ(CMpegHevcDataReference::Create(Code("avc1"), record.ObjectPointer(),
                                             prefixedArray.ObjectPointer(), made),
              RESULT_NOT_SUPPORTED);
    ReleaseReference(made);
    EXPECT_EQ(slicesOnly->ToDataReference(Code("avc1"), record.ObjectPointer(), false, false, converted),
              RESULT_NOT_SUPPORTED);
    RObject<CMpegHevcDecoderConfiguration> noSets(new CMpegHevcDecoderConfiguration());
    EXPECT_EQ(slicesOnly->ToDataReference(Code("h265"), noSets.ObjectPointer(), false, true, converted),
              RESULT_ARGUMENT_OUT_OF_RANGE);
}

} // namespace
