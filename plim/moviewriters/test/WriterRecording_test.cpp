// The writer plug-ins reached through the movie-file registry as the output
// sessions reach them: recordings to disk read back by ffprobe and mediainfo,
// and the format the system cannot write failing to create its movie. The
// bundles are loaded from the build tree, HALVANE_BINARY_DIR.
#include "MwHarness.h"
#include "zString.h"

namespace {

using namespace mwtest;

const testing::Environment* const kBooted = testing::AddGlobalTestEnvironment(new BootedTestEnvironment);

TEST(WriterPlugins, AnswerTheirFormatsAndOnlyTheWritableOnesCreateMovies) {
    ASSERT_TRUE(LoadWriters());
    struct Case {
        const char* name;
        unsigned id;
        bool creates;
    };
    for (const Case& c :
         {Case{"Flash", 10, true}, Case{"QuickTime", 11, true}, Case{"Windows Media", 12, false}}) {
        SCOPED_TRACE(c.name);
        unsigned id = 0;
        EXPECT_EQ(moFiles::GetFormatID(c.name, &id), 0);
        EXPECT_EQ(id, c.id);
        moMovie* movie = reinterpret_cast<moMovie*>(0x1);
        const int r = moFiles::CreateMovieWithName(&movie, c.name);
        if (c.creates) {
            ASSERT_EQ(r, 0);
            ASSERT_NE(movie, nullptr);
            EXPECT_STREQ(movie->FormatName(), c.name);
            EXPECT_EQ(movie->FormatID(), c.id);
            movie->Release();
        } else {
            // None of the plug-ins of that name could create it.
            EXPECT_EQ(r, -1017);
            EXPECT_EQ(movie, nullptr);
        }
    }
}

TEST(WriterPlugins, SayWhichOutputsTheyServe) {
    ASSERT_TRUE(LoadWriters());
    zRecord file, rtmp, rtsp;
    FileOutput(file, "/tmp/x.mp4");
    NetworkOutput(rtmp, "rtmp://127.0.0.1/live", "key");
    NetworkOutput(rtsp, "rtsp://127.0.0.1/live", "key");
    struct Case {
        const char* format;
        const zRecord* output;
        bool served;
    };
    for (const Case& c : {Case{"Flash", &file, true}, Case{"Flash", &rtmp, true}, Case{"Flash", &rtsp, false},
                          Case{"QuickTime", &file, true}, Case{"QuickTime", &rtmp, false},
                          Case{"Windows Media", &file, false}}) {
        SCOPED_TRACE(std::string(c.format) + " " + moOutputAccessor(c.output).URL());
        EXPECT_EQ(moFiles::IsOutputSupported(c.format, *c.output), c.served);
    }
}

TEST(WriterPlugins, DestinationSummariesShowNoCredentials) {
    ASSERT_TRUE(LoadWriters());
    moXIMovieFile* file = nullptr;
    ASSERT_EQ(moFiles::GetMovieFileInterface("Flash", &file), 0);
    zRecord record;
    NetworkOutput(record, "rtmp://me:secret@host:1935/live", "key");
    zString text;
    EXPECT_EQ(
        file->GenerateDestinationSummaryString(text, moOutputAccessor(&record), nullptr, nullptr, false), 0);
    EXPECT_STREQ(text.Str(), "rtmp://host:1935/live");
    file->Release();
}

TEST(WriterPlugins, EstimateTheBitRateOfTheEnabledTracks) {
    ASSERT_TRUE(LoadWriters());
    moXIMovieFile* file = nullptr;
    ASSERT_EQ(moFiles::GetMovieFileInterface("Flash", &file), 0);
    zRecord preset;
    Preset p;
    p.videoKbps = 800;
    p.audioKbps = 96;
    FillPreset(preset, p);
    int bits = 0;
    EXPECT_EQ(file->GetEstimatedBitRate(preset, &bits), 0);
    EXPECT_EQ(bits, 896000);
    preset.Child(1)->SetBool(kMoEnabled, false);
    EXPECT_EQ(file->GetEstimatedBitRate(preset, &bits), 0);
    EXPECT_EQ(bits, 800000);
    file->Release();
}

struct RecordingCase {
    const char* format;
    const char* file;
    const char* mediainfoFormat; // the container as mediainfo names it
    const char* ffprobeFormat;   // part of ffprobe's format_name
    bool trackDurations = true;  // FLV keeps none per track
};

class Recording : public testing::TestWithParam<RecordingCase> {};

TEST_P(Recording, IsReadBackWithItsCodecsSizeRateAndDuration) {
    ASSERT_TRUE(LoadWriters());
    const RecordingCase& c = GetParam();
    Folder folder;
    const std::string path = folder.Path(c.file);
    Writer w;
    ASSERT_EQ(w.Create(c.format, Preset{}), 0);
    zRecord output, errors;
    FileOutput(output, path);
    ASSERT_EQ(w.Start(output, errors), 0);
    EXPECT_TRUE(w.movie->IsOutputActive(moOutputAccessor::kFileRecording));
    EXPECT_FALSE(w.movie->IsOutputActive(moOutputAccessor::kNetworkStream));
    EXPECT_EQ(w.video->GetOutputUniqueID(moOutputAccessor::kFileRecording), 11);
    constexpr int kFrames = 60; // two seconds
    for (int n = 0; n < kFrames; ++n)
        ASSERT_EQ(w.WriteFrame(n, errors), 0) << "frame " << n;
    ASSERT_EQ(w.movie->FinishWriting(), 0);
    // What the output consumers add up for the session's statistics.
    mo_output_statistics stats;
    ASSERT_EQ(w.video->GetOutputStatistics(stats), 0);
    EXPECT_EQ(stats.flags, kMoOutputStatsHasSecondCounter);
    EXPECT_GT(stats.counter, 1000);
    mo_perf_stats perf;
    ASSERT_EQ(w.video->GetLastStatistics(perf), 0);
    EXPECT_EQ(perf.samples_written, kFrames);
    EXPECT_EQ(perf.bytes_written, stats.counter);

    auto v = Probe(path, "v:0");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(v["height"], "240");
    EXPECT_EQ(v["r_frame_rate"], "30/1");
    if (c.trackDurations) {
        EXPECT_NEAR(std::atof(v["duration"].c_str()), 2.0, 1.0 / 30);
    }
    EXPECT_EQ(DecodedFrames(path), kFrames);
    auto a = Probe(path, "a:0");
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "2");
    if (c.trackDurations) {
        EXPECT_NEAR(std::atof(a["duration"].c_str()), 2.0, 1.0 / 30);
    }
    auto f = Probe(path, "");
    EXPECT_NE(f["format_name"].find(c.ffprobeFormat), std::string::npos) << f["format_name"];
    EXPECT_NEAR(std::atof(f["duration"].c_str()), 2.0, 1.0 / 30);

    const std::string info = Shell("mediainfo --Inform='General;%Format%|%Format_Profile%' '" + path + "'");
    EXPECT_NE(info.find(c.mediainfoFormat), std::string::npos) << info;
    const std::string tracks = Shell("mediainfo --Inform='Video;%Format% %Width%x%Height%' '" + path + "'");
    EXPECT_NE(tracks.find("AVC 320x240"), std::string::npos) << tracks;
}

INSTANTIATE_TEST_SUITE_P(Writers, Recording,
                         testing::Values(RecordingCase{"Flash", "show.mp4", "MPEG-4", "mp4"},
                                         RecordingCase{"Flash", "show.mov", "QuickTime", "mov"},
                                         RecordingCase{"QuickTime", "show.mov", "QuickTime", "mov"},
                                         RecordingCase{"Flash", "show.flv", "Flash Video", "flv", false}),
                         [](const testing::TestParamInfo<RecordingCase>& info) {
                             return std::string(info.param.format) + "_" +
                                    (std::strrchr(info.param.file, '.') + 1);
                         });

TEST(OneTrackRecording, StartsWithWhatItHas) {
    ASSERT_TRUE(LoadWriters());
    struct Case {
        const char* what;
        bool video;
        bool audio;
    };
    for (const Case& c : {Case{"video only", true, false}, Case{"sound only", false, true}}) {
        SCOPED_TRACE(c.what);
        Folder folder;
        const std::string path = folder.Path("one.mp4");
        Preset p;
        p.video = c.video;
        p.audio = c.audio;
        Writer w;
        ASSERT_EQ(w.Create("Flash", p), 0);
        zRecord output, errors;
        FileOutput(output, path);
        ASSERT_EQ(w.Start(output, errors), 0);
        for (int n = 0; n < 45; ++n)
            ASSERT_EQ(w.WriteFrame(n, errors), 0);
        ASSERT_EQ(w.movie->FinishWriting(), 0);
        auto v = Probe(path, "v:0");
        auto a = Probe(path, "a:0");
        EXPECT_EQ(v["codec_name"], c.video ? "h264" : "");
        EXPECT_EQ(a["codec_name"], c.audio ? "aac" : "");
        EXPECT_NEAR(std::atof(Probe(path, "")["duration"].c_str()), 1.5, 1.0 / 30);
    }
}

// RGB pictures are coded with the matrix the file names: BT.709 for HD, the
// BT.601 one (SMPTE 170M) for SD. A 75% magenta picture decodes to the
// standard tables' Y'CbCr for that matrix; coded with the other, Y is 20 off.
TEST(ColourRecording, RGBIsCodedWithTheMatrixTheFileNames) {
    ASSERT_TRUE(LoadWriters());
    struct Case {
        int width, height;
        const char* tags; // color_space,color_primaries,color_transfer
        int y, cb, cr;
    };
    const Case cases[] = {{1280, 720, "bt709,bt709,bt709", 63, 193, 204},
                          {640, 480, "smpte170m,smpte170m,smpte170m", 84, 184, 198}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Folder folder;
        const std::string path = folder.Path("bars.mp4");
        Preset p;
        p.width = c.width;
        p.height = c.height;
        p.audio = false;
        p.videoKbps = 4000;
        Writer w;
        ASSERT_EQ(w.Create("Flash", p), 0);
        moMediaRecord rgb(w.video->EncodedFormat());
        rgb.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::krgb_));
        rgb.SetInt32(kMoBytesPerRow, c.width * 4);
        ASSERT_EQ(w.video->SetFormat(rgb), 0);
        zRecord output, errors;
        FileOutput(output, path);
        ASSERT_EQ(w.Start(output, errors), 0);
        // B, G, R, A in memory.
        std::vector<uint8_t> picture(static_cast<size_t>(c.width) * 4 * c.height);
        for (size_t i = 0; i < picture.size(); i += 4)
            picture[i] = 191, picture[i + 1] = 0, picture[i + 2] = 191, picture[i + 3] = 255;
        for (int n = 0; n < 10; ++n)
            ASSERT_EQ(w.video->WriteSample(picture.data(), static_cast<unsigned>(picture.size()), n * 100, 1,
                                           100, errors),
                      0);
        ASSERT_EQ(w.movie->FinishWriting(), 0);
        const std::string tags = Shell("ffprobe -v error -select_streams v:0 -show_entries "
                                       "stream=color_space,color_primaries,color_transfer -of csv=p=0 '" +
                                       path + "'");
        EXPECT_EQ(tags.substr(0, tags.find('\n')), c.tags);
        // The centre pixel of the last picture as coded (8-bit 4:2:0 planes).
        const std::string yuv =
            Shell("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt yuv420p - 2>/dev/null");
        const size_t frame = static_cast<size_t>(c.width) * c.height * 3 / 2;
        ASSERT_GE(yuv.size(), frame);
        const uint8_t* last = reinterpret_cast<const uint8_t*>(yuv.data()) + (yuv.size() / frame - 1) * frame;
        const size_t luma = static_cast<size_t>(c.width) * c.height;
        const size_t chroma = static_cast<size_t>(c.height / 4) * (c.width / 2) + c.width / 4;
        EXPECT_NEAR(last[static_cast<size_t>(c.height / 2) * c.width + c.width / 2], c.y, 2);
        EXPECT_NEAR(last[luma + chroma], c.cb, 2);
        EXPECT_NEAR(last[luma + luma / 4 + chroma], c.cr, 2);
    }
}

} // namespace
