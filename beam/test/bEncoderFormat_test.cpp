// Encoder formats of every output system written as their record trees and
// read back, through the XML text the preset files hold.
#include <gtest/gtest.h>

#include "bEncoderFormat.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moPlim.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zXML.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// The media names, as the program registers them at start-up.
class MediaNamesEnv : public testing::Environment {
public:
    void SetUp() override { moPlim::string_defines(); }
};
testing::Environment* const gMediaNamesEnv = testing::AddGlobalTestEnvironment(new MediaNamesEnv);

std::string as_xml(const zRecord& record) {
    zBuffer text;
    zXML::RecordToBuffer(text, record, 1, true);
    return text.GetData() ? reinterpret_cast<const char*>(text.GetData()) : "";
}

// The preset record that holds the format's "movie" record, passed through XML text.
std::unique_ptr<zRecord> written_through_xml(bEncoderFormat& format) {
    zRecord preset("preset");
    auto* movie = new zRecord;
    EXPECT_EQ(format.Write(*movie, false), 0);
    preset.AddChild(movie);
    const std::string xml = as_xml(preset);
    auto parsed = std::make_unique<zRecord>();
    EXPECT_EQ(zXML::ParseBuffer(1, parsed.get(), xml.c_str()), 0) << xml;
    // The parser's outer record holds the document element.
    if (parsed->ChildCount() == 1 && !parsed->ExistsID(zXML::kTagID)) {
        zRecord* top = parsed->RemoveChild(0);
        parsed.reset(top);
    }
    return parsed;
}

const zRecord* child_tagged(const zRecord& record, const char* tag, int nth = 0) {
    for (const zRecord* child : record.ChildList()) {
        const char* own = child->AsCString(zXML::kTagID, "");
        if (own && std::strcmp(own, tag) == 0 && nth-- == 0) return child;
    }
    return nullptr;
}

moMediaRecord video_record() {
    moMediaRecord record(static_cast<int>(kMoVideo));
    return record;
}

TEST(bEncoderFormat, EveryOutputSystemWritesItsMovieRecordAndReadsItBack) {
    struct Case {
        const char* name;
        std::function<bEncoderFormat*()> make;
        unsigned type;
    };
    const Case cases[] = {
        {"Flash", [] { return new bEncoderFormatFlash; }, 10},
        {"QuickTime", [] { return new bEncoderFormatQt; }, 11},
        {"Windows Media", [] { return new bEncoderFormatWm; }, 12},
        {"Replay", [] { return new bEncoderFormatReplay; }, z4CC("rply")},
        {"Virtual Camera", [] { return new bEncoderFormatVirtualCamera; }, z4CC("vcmo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<bEncoderFormat> format(c.make());
        EXPECT_EQ(format->FormatType(), c.type);
        EXPECT_STREQ(format->FormatName(), c.name);
        format->SetOutputSystem("rtmp-push");
        bEncoderFormatVideo* video = format->GetVideoFormat(0);
        bEncoderFormatAudio* audio = format->GetAudioFormat(0);
        ASSERT_NE(video, nullptr);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(video->FormatType(), c.type);
        EXPECT_EQ(audio->FormatType(), c.type);
        video->SetSize(1280, 720);
        video->SetFrameRate(29.97f);
        video->SetBitRate(2500);
        video->SetCodecName("x264");
        video->SetCodecQuality("veryfast");
        video->SetProfile(z4CC("high"));
        video->SetColourModel(z4CC("yuvs"));
        video->SetStrictCBR(true);
        video->SetTimecode(true, 12);
        audio->SetBitRate(96);
        audio->SetSampleRate(48000);
        audio->SetChannels(1);
        audio->SetBitsPerSample(24);
        audio->SetAudioEnabled(false);

        auto preset = written_through_xml(*format);
        const zRecord* movie = child_tagged(*preset, "movie");
        ASSERT_NE(movie, nullptr) << as_xml(*preset);
        EXPECT_STREQ(movie->AsCString("format", ""), c.name);
        EXPECT_STREQ(movie->AsCString("output_system", ""), "rtmp-push");
        // Tracks: directly below the movie, or one stream of two tracks.
        const zRecord* holder = c.type == 12 ? child_tagged(*movie, "stream") : movie;
        ASSERT_NE(holder, nullptr) << as_xml(*preset);
        ASSERT_EQ(holder->ChildCount(), 2) << as_xml(*preset);
        EXPECT_EQ(static_cast<unsigned>(holder->Child(0)->AsInt32(kMoType, 0)), kMoVideo) << as_xml(*preset);
        EXPECT_EQ(static_cast<unsigned>(holder->Child(1)->AsInt32(kMoType, 0)), kMoAudio);
        EXPECT_STREQ(holder->Child(0)->AsCString(zXML::kTagID, ""), "track");
        EXPECT_EQ(holder->Child(0)->AsInt64(kMoTimescale, 0), 2997);
        EXPECT_EQ(holder->Child(1)->AsInt64(kMoTimescale, 0), 48000);
        EXPECT_FALSE(holder->Child(0)->ExistsName("x264_preset"));

        std::unique_ptr<bEncoderFormat> back(c.make());
        ASSERT_EQ(back->Read(*preset, 0), 0) << as_xml(*preset);
        EXPECT_STREQ(back->OutputSystem(), "rtmp-push");
        bEncoderFormatVideo* v = back->GetVideoFormat(0);
        bEncoderFormatAudio* a = back->GetAudioFormat(0);
        ASSERT_NE(v, nullptr);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(v->IsEnabled());
        EXPECT_EQ(v->Width(), 1280u);
        EXPECT_EQ(v->Height(), 720u);
        EXPECT_FLOAT_EQ(v->FrameRate(), 29.97f);
        EXPECT_EQ(v->Timescale(), 2997);
        EXPECT_EQ(v->BitRate(), 2500);
        EXPECT_STREQ(v->CodecName(), "x264");
        EXPECT_STREQ(v->CodecQuality(), "veryfast");
        EXPECT_EQ(v->Profile(), z4CC("high"));
        EXPECT_EQ(v->ColourModel(), z4CC("yuvs"));
        EXPECT_TRUE(v->StrictCBR());
        EXPECT_TRUE(v->TimecodeOn());
        EXPECT_EQ(v->TimecodeInterval(), 12);
        EXPECT_FALSE(a->IsAudioEnabled());
        EXPECT_EQ(a->BitRate(), 96);
        EXPECT_EQ(a->SampleRate(), 48000);
        EXPECT_EQ(a->Channels(), 1);
        EXPECT_EQ(a->BitsPerSample(), 24);
    }
}

TEST(bEncoderFormat, AppendingIsRefusedAndWritesNothing) {
    bEncoderFormatQt qt;
    bEncoderFormatWm wm;
    for (bEncoderFormat* format : {static_cast<bEncoderFormat*>(&qt), static_cast<bEncoderFormat*>(&wm)}) {
        zRecord record;
        EXPECT_EQ(format->Write(record, true), -1);
        EXPECT_EQ(record.VariableCount(), 0);
        EXPECT_EQ(record.ChildCount(), 0);
    }
    moMediaRecord track(static_cast<int>(kMoVideo));
    EXPECT_EQ(qt.GetVideoFormat(0)->Write(track, true), -1);
    EXPECT_FALSE(track.ExistsID(kMoWidth));
}

TEST(bEncoderFormat, BadRecordsReadAsErrors) {
    bEncoderFormatFlash flash;
    // No "movie" child.
    zRecord empty("preset");
    empty.AddChild(new zRecord("film"));
    EXPECT_EQ(flash.Read(empty, 0), -1);

    // Only a video track.
    zRecord onlyVideo("preset");
    auto* movie = new zRecord("movie");
    auto* video = new moMediaRecord(static_cast<int>(kMoVideo));
    video->SetCString(zXML::kTagID, "track");
    movie->AddChild(video);
    onlyVideo.AddChild(movie);
    EXPECT_EQ(flash.Read(onlyVideo, 0), -1);

    // A track of the wrong kind.
    moMediaRecord audio(static_cast<int>(kMoAudio));
    EXPECT_EQ(flash.GetVideoFormat(0)->Read(audio, 0), -1);
    moMediaRecord picture = video_record();
    EXPECT_EQ(flash.GetAudioFormat(0)->Read(picture, 0), -1);
}

TEST(bEncoderFormat, VideoTrackKeysAndTheirDefaults) {
    struct Case {
        const char* what;
        std::function<void(zRecord&)> fill;
        std::function<void(const bEncoderFormatVideo&)> check;
    };
    const Case cases[] = {
        {"missing keys take the read defaults", [](zRecord&) {},
         [](const bEncoderFormatVideo& v) {
             EXPECT_FALSE(v.IsEnabled());
             EXPECT_FLOAT_EQ(v.FrameRate(), 0.0f);
             EXPECT_EQ(v.BitRate(), 0);
             EXPECT_EQ(v.ColourModel(), z4CC("2vuy"));
             EXPECT_EQ(v.Profile(), z4CC("main"));
             EXPECT_EQ(v.KeyFrameRate(), 240);
             EXPECT_EQ(v.TimecodeInterval(), 30);
             EXPECT_EQ(v.Timescale(), 0);
             EXPECT_STREQ(v.CodecQuality(), "");
         }},
        {"a zero colour model is '2vuy'", [](zRecord& r) { r.SetInt32(kMoColourSpace, 0); },
         [](const bEncoderFormatVideo& v) { EXPECT_EQ(v.ColourModel(), z4CC("2vuy")); }},
        {"x264 preset 5 is medium", [](zRecord& r) { r.SetInt32("x264_preset", 5); },
         [](const bEncoderFormatVideo& v) { EXPECT_STREQ(v.CodecQuality(), "medium"); }},
        {"x264 preset 1 and 9", [](zRecord& r) { r.SetInt32("x264_preset", 9); },
         [](const bEncoderFormatVideo& v) { EXPECT_STREQ(v.CodecQuality(), "placebo"); }},
        {"x264 preset 0 and 10 leave the quality", [](zRecord& r) { r.SetInt32("x264_preset", 10); },
         [](const bEncoderFormatVideo& v) { EXPECT_STREQ(v.CodecQuality(), ""); }},
        {"codec_quality wins over x264_preset",
         [](zRecord& r) {
             r.SetInt32("x264_preset", 5);
             r.SetCString("codec_quality", "fast");
         },
         [](const bEncoderFormatVideo& v) { EXPECT_STREQ(v.CodecQuality(), "fast"); }},
        {"named keys",
         [](zRecord& r) {
             r.SetBool("FlashVideoDisableH264BFrames", true);
             r.SetBool("x264_gpu_on", true);
             r.SetCString("x264_commandline", "--ref 2");
             r.SetBool("absolute_time_stamps", true);
             r.SetBool("key_frame_aligned", true);
             r.SetInt32("key_frame_rate", 60);
             r.SetInt64(kMoTimescale, 3000);
         },
         [](const bEncoderFormatVideo& v) {
             EXPECT_TRUE(v.BFramesDisabled());
             EXPECT_TRUE(v.GPUEncoding());
             EXPECT_STREQ(v.EncoderCommandLine(), "--ref 2");
             EXPECT_TRUE(v.AbsoluteTimeStamps());
             EXPECT_TRUE(v.KeyFramesAligned());
             EXPECT_EQ(v.KeyFrameRate(), 60);
             EXPECT_EQ(v.Timescale(), 3000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        moMediaRecord record(static_cast<int>(kMoVideo));
        c.fill(record);
        bEncoderFormatVideo video;
        ASSERT_EQ(video.Read(record, 0), 0);
        c.check(video);
    }
}

TEST(bEncoderFormat, AudioBitsOtherThanTheFourWidthsReadAsSixteen) {
    const struct {
        int stored;
        int read;
    } cases[] = {{8, 8}, {16, 16}, {20, 16}, {24, 24}, {32, 32}, {0, 16}, {-8, 16}, {64, 16}};
    for (const auto& c : cases) {
        moMediaRecord record(static_cast<int>(kMoAudio));
        record.SetInt32(kMoBitsPerSample, c.stored);
        bEncoderFormatAudio audio;
        ASSERT_EQ(audio.Read(record, 0), 0);
        EXPECT_EQ(audio.BitsPerSample(), c.read) << c.stored;
    }
}

TEST(bEncoderFormat, QuickTimeTracksWriteTheirOptionalKeysOnlyWhenOn) {
    bEncoderFormatQt qt;
    auto* video = static_cast<bEncoderFormatVideoQt*>(qt.GetVideoFormat(0));
    auto* audio = static_cast<bEncoderFormatAudioQt*>(qt.GetAudioFormat(0));
    {
        zRecord movie;
        ASSERT_EQ(qt.Write(movie, false), 0);
        const zRecord& v = *movie.Child(0);
        const zRecord& a = *movie.Child(1);
        for (const char* key : {"qt_kfe_enabled", "qt_kfe", "qt_ldr_enabled", "qt_limitdr", "qt_hard_limit",
                                "qt_packetizer_4cc", "qt_max_packet_size", "qt_specific"})
            EXPECT_FALSE(v.ExistsName(key)) << key;
        for (const char* key : {"qt_quality", "qt_lock_ar", "compressed", "qt_codec_4cc"})
            EXPECT_TRUE(v.ExistsName(key)) << key;
        EXPECT_FALSE(a.ExistsName("qt_packetizer_4cc"));
        EXPECT_TRUE(a.ExistsName("compressed"));
    }
    video->fKeyFrameEveryEnabled = true;
    video->fKeyFrameEvery = 48;
    video->fLimitDataRateEnabled = true;
    video->fLimitDataRate = 900;
    video->fHardLimit = true;
    video->fPacketizer4cc = static_cast<int>(z4CC("rtp "));
    video->fMaxPacketSize = 1200;
    video->fSpecific = "AAEC";
    video->fQuality = 512;
    audio->fCompressed = true;
    audio->fPacketizer4cc = 7;
    audio->fSpecific = "BBB";
    auto preset = written_through_xml(qt);
    bEncoderFormatQt back;
    ASSERT_EQ(back.Read(*preset, 0), 0);
    auto* v = static_cast<bEncoderFormatVideoQt*>(back.GetVideoFormat(0));
    auto* a = static_cast<bEncoderFormatAudioQt*>(back.GetAudioFormat(0));
    EXPECT_TRUE(v->fKeyFrameEveryEnabled);
    EXPECT_EQ(v->fKeyFrameEvery, 48);
    EXPECT_TRUE(v->fLimitDataRateEnabled);
    EXPECT_EQ(v->fLimitDataRate, 900);
    EXPECT_TRUE(v->fHardLimit);
    EXPECT_EQ(v->fPacketizer4cc, static_cast<int>(z4CC("rtp ")));
    EXPECT_EQ(v->fMaxPacketSize, 1200);
    EXPECT_EQ(v->fMaxPacketDurationMs, 500);
    EXPECT_STREQ(v->fSpecific.Str(), "AAEC");
    EXPECT_EQ(v->fQuality, 512);
    EXPECT_TRUE(a->fCompressed);
    EXPECT_EQ(a->fPacketizer4cc, 7);
    EXPECT_STREQ(a->fSpecific.Str(), "BBB");
}

TEST(bEncoderFormat, VirtualCameraFlagsSurviveTheRecord) {
    bEncoderFormatVirtualCamera camera;
    auto* v = static_cast<bEncoderFormatVideoVirtualCamera*>(camera.GetVideoFormat(0));
    auto* a = static_cast<bEncoderFormatAudioVirtualCamera*>(camera.GetAudioFormat(0));
    EXPECT_FALSE(v->MatchCanvas());
    v->SetMatchCanvas(true);
    a->SetOutputVirtualMicrophone(true);
    auto preset = written_through_xml(camera);
    bEncoderFormatVirtualCamera back;
    ASSERT_EQ(back.Read(*preset, 0), 0);
    EXPECT_TRUE(static_cast<bEncoderFormatVideoVirtualCamera*>(back.GetVideoFormat(0))->MatchCanvas());
    auto* ba = static_cast<bEncoderFormatAudioVirtualCamera*>(back.GetAudioFormat(0));
    EXPECT_TRUE(ba->OutputVirtualMicrophone());
    EXPECT_FALSE(ba->OutputSharedMemory());
}

TEST(bEncoderFormat, WindowsMediaStreams) {
    bEncoderFormatWm wm;
    wm.fVideoCodec = "WMV3";
    wm.fAudioEnabled = false;
    auto* second = new bEncoderFormatVideoWm;
    second->SetSize(640, 360);
    second->fBitRate = 800000;
    // Three video formats, two audio formats: the third stream gets the audio defaults.
    wm.AddStream(second, new bEncoderFormatAudioWm, false);
    wm.AddStream(new bEncoderFormatVideoWm, nullptr, true);
    auto preset = written_through_xml(wm);
    const zRecord* movie = child_tagged(*preset, "movie");
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->ChildCount(), 3) << as_xml(*preset);
    EXPECT_FALSE(movie->Child(1)->AsBool(kMoEnabled, true));

    bEncoderFormatWm back;
    ASSERT_EQ(back.Read(*preset, 0), 0) << as_xml(*preset);
    EXPECT_STREQ(back.fVideoCodec.Str(), "WMV3");
    EXPECT_FALSE(back.fAudioEnabled);
    EXPECT_TRUE(back.fVideoEnabled);
    EXPECT_EQ(back.VideoFormatCount(), 3);
    EXPECT_EQ(back.AudioFormatCount(), 3);
    EXPECT_TRUE(back.StreamEnabled(0));
    EXPECT_FALSE(back.StreamEnabled(1));
    EXPECT_EQ(back.GetVideoFormat(1)->Width(), 640u);
    EXPECT_EQ(static_cast<bEncoderFormatVideoWm*>(back.GetVideoFormat(1))->fBitRate, 800000);
    EXPECT_EQ(back.GetVideoFormat(3), nullptr);
    EXPECT_EQ(back.GetAudioFormat(3), nullptr);
    auto* audio = static_cast<bEncoderFormatAudioWm*>(back.GetAudioFormat(2));
    EXPECT_TRUE(audio->fCompressed);
    EXPECT_EQ(audio->fBitRate, 32000);

    // A stream without children ends the read: the streams before it stay.
    zRecord* bad =
        child_tagged(*preset, "movie") ? const_cast<zRecord*>(child_tagged(*preset, "movie")) : nullptr;
    ASSERT_NE(bad, nullptr);
    bad->AddChild(new zRecord("stream"), 1);
    bEncoderFormatWm partial;
    EXPECT_EQ(partial.Read(*preset, 0), -1);
    EXPECT_EQ(partial.VideoFormatCount(), 1);

    // Audio tracks read without their keys take the "missing" defaults.
    moMediaRecord plain(static_cast<int>(kMoAudio));
    bEncoderFormatAudioWm missing;
    ASSERT_EQ(missing.Read(plain, 0), 0);
    EXPECT_FALSE(missing.fCompressed);
    EXPECT_EQ(missing.fBitRate, 0);
    EXPECT_EQ(missing.fBufferDuration, 0);
}

TEST(bEncoderFormat, FormatNamesOfTypes) {
    EXPECT_STREQ(bEncoderFormat::NameForType(99), "");
    bEncoderFormat::SetPluginNameProc(
        [](unsigned type) -> const char* { return type == 99 ? "NDI Out" : nullptr; });
    EXPECT_STREQ(bEncoderFormat::NameForType(99), "NDI Out");
    EXPECT_STREQ(bEncoderFormat::NameForType(98), "");
    EXPECT_STREQ(bEncoderFormat::NameForType(11), "QuickTime");
    bEncoderFormat::SetPluginNameProc(nullptr);
}

} // namespace
