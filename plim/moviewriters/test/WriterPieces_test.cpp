// The writer's own rules, checked without a server: addresses, containers,
// the AAC configuration, bad formats and inputs, and an output that starts
// while the movie is already being written. The bundles are loaded from the
// build tree, HALVANE_BINARY_DIR.
#include "MwHarness.h"
#include "mwAudioEncoder.h"
#include "mwMuxer.h"
#include "mwWriteMovie.h"

namespace {

using namespace mwtest;

const testing::Environment* const kBooted = testing::AddGlobalTestEnvironment(new BootedTestEnvironment);

TEST(WriterAddresses, PublishAddressJoinsServerStreamNameAndCredentials) {
    struct Case {
        const char* url;
        const char* location;
        const char* user;
        const char* password;
        const char* expected; // "" when the output gives no usable address
        bool credentials;
    };
    const Case cases[] = {
        {"rtmp://host/live", "key", nullptr, nullptr, "rtmp://host/live/key", false},
        {"rtmp://host:1936/live/", "/key", nullptr, nullptr, "rtmp://host:1936/live/key", false},
        {"RTMP://host/live", "", nullptr, nullptr, "RTMP://host/live", false},
        {"rtmp://host/live", "key", "me", "secret", "rtmp://me:secret@host/live/key", true},
        {"rtmp://host/live", "key", "me", "", "rtmp://me@host/live/key", true},
        {"rtmp://host/live", "key", "me", "se/cret", "", false},
        {"rtmp://host/live", "key", "m:e", "secret", "", false},
        {"rtsp://host/live", "key", nullptr, nullptr, "", false},
        {"", "key", nullptr, nullptr, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.location);
        zRecord record;
        NetworkOutput(record, c.url, c.location);
        moOutputAccessor output(&record);
        if (c.user) output.SetUsername(c.user);
        if (c.password) output.SetPassword(c.password);
        bool credentials = !c.credentials;
        EXPECT_EQ(mwWriteMovie::PublishURL(output, &credentials), c.expected);
        EXPECT_EQ(credentials, c.credentials);
    }
}

TEST(WriterAddresses, LogsSeeNoCredentials) {
    EXPECT_EQ(mwRedactedURL("rtmp://me:secret@host:1935/live/key"), "rtmp://host:1935/live/key");
    EXPECT_EQ(mwRedactedURL("rtmp://host/live/a@b"), "rtmp://host/live/a@b");
    EXPECT_EQ(mwRedactedURL("rtmp://me:p@ss@host/live"), "rtmp://host/live");
    EXPECT_EQ(mwRedactedURL("/tmp/show.mp4"), "/tmp/show.mp4");
}

TEST(WriterFiles, ContainerFollowsTheWriterAndTheExtension) {
    struct Case {
        mwWriterKind kind;
        const char* path;
        const char* container;
    };
    for (const Case& c :
         {Case{mwWriterKind::Flash, "/a/show.mp4", "mp4"}, Case{mwWriterKind::Flash, "/a/show.MOV", "mov"},
          Case{mwWriterKind::Flash, "/a/show.flv", "flv"}, Case{mwWriterKind::Flash, "/a.mov/show", "mp4"},
          Case{mwWriterKind::QuickTime, "/a/show.mp4", "mov"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(mwWriteMovie::ContainerForPath(c.kind, c.path), c.container);
    }
    EXPECT_EQ(mwWriteMovie::ContainerForPath(mwWriterKind::Flash, ""), nullptr);
}

TEST(WriterAudio, ConfigurationNamesRateAndChannels) {
    using Bytes = std::vector<uint8_t>;
    EXPECT_EQ(mwAudioEncoder::AudioSpecificConfig(44100, 2), (Bytes{0x12, 0x10}));
    EXPECT_EQ(mwAudioEncoder::AudioSpecificConfig(48000, 2), (Bytes{0x11, 0x90}));
    EXPECT_EQ(mwAudioEncoder::AudioSpecificConfig(22050, 1), (Bytes{0x13, 0x88}));
    // A rate outside the table goes after the escape index: 2, 15, 44000, 1 channel.
    EXPECT_EQ(mwAudioEncoder::AudioSpecificConfig(44000, 1), (Bytes{0x17, 0x80, 0x55, 0xF0, 0x08}));
}

TEST(WriterStreams, PresetsTheWriterCannotEncodeAreRefused) {
    ASSERT_TRUE(LoadWriters());
    struct Case {
        const char* what;
        Preset preset;
        int expected;
    };
    Preset vp6, odd, none;
    vp6.videoCodec = "VP6";
    odd.width = 321;
    none.video = none.audio = false;
    for (const Case& c : {Case{"another codec", vp6, -28}, Case{"odd width", odd, -1302}}) {
        SCOPED_TRACE(c.what);
        Writer w;
        EXPECT_EQ(w.Create("Flash", c.preset), c.expected);
    }
    Writer empty;
    EXPECT_EQ(empty.Create("Flash", none), -1022) << "a movie without tracks cannot begin";
}

TEST(WriterStreams, BadFormatsAndShortBuffersAreRefusedWithoutHarm) {
    ASSERT_TRUE(LoadWriters());
    Writer w;
    ASSERT_EQ(w.Create("Flash", Preset{}), 0);
    moMediaRecord grey(w.video->EncodedFormat());
    grey.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::kgry8));
    EXPECT_NE(w.video->CanOutputFormat(grey, false), 0);
    EXPECT_EQ(w.video->SetFormat(grey), -28);
    moMediaRecord eight(static_cast<int>(kMoAudio));
    eight.SetInt32(kMoSampleRate, 48000);
    eight.SetInt32(kMoChannels, 2);
    eight.SetInt32(kMoBitsPerSample, 8);
    EXPECT_NE(w.audio->CanOutputFormat(eight, false), 0);
    EXPECT_EQ(w.audio->SetFormat(eight), -28);

    zRecord errors;
    std::vector<uint8_t> half(320 * 2 * 120);
    EXPECT_EQ(w.video->WriteSample(half.data(), static_cast<unsigned>(half.size()), 0, 1, 100, errors), -22);
    EXPECT_EQ(w.video->WriteSample(nullptr, 0, 100, 1, 100, errors), -22);
    // The earlier layout still holds: whole pictures are taken.
    EXPECT_EQ(w.WriteFrame(2, errors), 0);
}

TEST(WriterFiles, ARecordingThatCannotBeCreatedIsReported) {
    ASSERT_TRUE(LoadWriters());
    Writer w;
    ASSERT_EQ(w.Create("Flash", Preset{}), 0);
    zRecord output, errors;
    FileOutput(output, "/nonexistent-folder-for-tests/show.mp4");
    EXPECT_EQ(w.Start(output, errors), -1001);
    EXPECT_FALSE(w.movie->IsOutputActive(moOutputAccessor::kFileRecording));
}

TEST(WriterFiles, ARecordingStartedLateBeginsOnAKeyFrameAtTimeZero) {
    ASSERT_TRUE(LoadWriters());
    Folder folder;
    Preset p;
    p.keyFrames = 250; // no key frame of its own within the test
    Writer w;
    ASSERT_EQ(w.Create("Flash", p), 0);
    zRecord errors;
    for (int n = 0; n < 25; ++n)
        ASSERT_EQ(w.WriteFrame(n, errors), 0);
    zRecord output;
    FileOutput(output, folder.Path("late.mp4"));
    ASSERT_EQ(w.Start(output, errors), 0);
    for (int n = 25; n < 70; ++n)
        ASSERT_EQ(w.WriteFrame(n, errors), 0);
    ASSERT_EQ(w.Stop(output, errors), 0);
    const std::string path = folder.Path("late.mp4");
    // Every picture written while the output ran, the last one included.
    EXPECT_EQ(DecodedFrames(path), 45);
    const std::string first =
        Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of "
              "csv=p=0 '" +
              path + "' | head -n 1");
    EXPECT_EQ(first.substr(0, first.find(',')), "0.000000") << first;
    EXPECT_NE(first.find('K'), std::string::npos) << first;
    auto v = Probe(path, "v:0");
    EXPECT_NEAR(std::atof(v["duration"].c_str()), 1.5, 1.0 / 30);
    EXPECT_EQ(w.movie->FinishWriting(), 0);
}

TEST(WriterFiles, ADisabledRecordingSkipsWhatWasWrittenMeanwhile) {
    ASSERT_TRUE(LoadWriters());
    Folder folder;
    Preset p;
    p.keyFrames = 250;
    Writer w;
    ASSERT_EQ(w.Create("Flash", p), 0);
    zRecord output, errors;
    FileOutput(output, folder.Path("paused.mp4"));
    ASSERT_EQ(w.Start(output, errors), 0);
    int n = 0;
    for (; n < 20; ++n)
        ASSERT_EQ(w.WriteFrame(n, errors), 0);
    moOutputAccessor(&output).SetOutputEnabled(false);
    ASSERT_EQ(w.movie->UpdateOutput(moOutputAccessor(&output), nullptr, errors, kMoOutputUpdateEnabled), 0);
    EXPECT_FALSE(w.movie->IsOutputActive(moOutputAccessor::kFileRecording));
    for (; n < 35; ++n)
        ASSERT_EQ(w.WriteFrame(n, errors), 0);
    moOutputAccessor(&output).SetOutputEnabled(true);
    ASSERT_EQ(w.movie->UpdateOutput(moOutputAccessor(&output), nullptr, errors, kMoOutputUpdateEnabled), 0);
    for (; n < 50; ++n)
        ASSERT_EQ(w.WriteFrame(n, errors), 0);
    ASSERT_EQ(w.movie->FinishWriting(), 0);
    const std::string path = folder.Path("paused.mp4");
    EXPECT_EQ(DecodedFrames(path), 35);
    // The picture after the pause is a key frame, so nothing is missing its reference.
    const std::string keys =
        Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags -of "
              "csv=p=0 '" +
              path + "' | grep K | cut -d, -f1 | tr '\\n' ' '");
    EXPECT_EQ(keys, "0.000000 1.166667 ") << keys;
}

// The first time the decoded sound of the file reaches half the tone's
// level, in seconds from the file's start (-1: never).
double ToneOnset(const std::string& path) {
    const std::string pcm = path + ".pcm";
    Shell("ffmpeg -v error -y -i '" + path + "' -vn -ac 1 -f s16le -acodec pcm_s16le -ar 48000 '" + pcm +
          "'");
    std::ifstream in(pcm, std::ios::binary);
    int16_t sample = 0;
    for (long long i = 0; in.read(reinterpret_cast<char*>(&sample), sizeof sample); ++i)
        if (std::abs(int(sample)) > 4000) return double(i) / 48000.0;
    return -1.0;
}

TEST(WriterFiles, SoundThatComesBeforeItsPicturesStaysInStepWithThem) {
    // The video encoder hands out the pictures of a moment after the sound of
    // that moment; a recording started meanwhile starts its sound with its
    // first picture, not with the first sound that came after that picture.
    ASSERT_TRUE(LoadWriters());
    struct Case {
        const char* format;
        const char* file;
    };
    for (const Case& c :
         {Case{"Flash", "ahead.mp4"}, Case{"QuickTime", "ahead.mov"}, Case{"Flash", "ahead.flv"}}) {
        SCOPED_TRACE(c.file);
        Folder folder;
        Preset p;
        p.keyFrames = 250;
        Writer w;
        w.toneFrom = 2.0;
        ASSERT_EQ(w.Create(c.format, p), 0);
        zRecord output, errors;
        constexpr int kStart = 20, kAhead = 6;
        for (int n = 0; n < kStart; ++n)
            ASSERT_EQ(w.WriteFrame(n, errors), 0);
        FileOutput(output, folder.Path(c.file));
        ASSERT_EQ(w.Start(output, errors), 0);
        ASSERT_EQ(w.WriteSound(kStart + kAhead - 1, errors), 0);
        for (int n = kStart; n < 100; ++n) {
            ASSERT_EQ(w.WritePicture(n, errors), 0);
            ASSERT_EQ(w.WriteSound(n + kAhead, errors), 0);
        }
        ASSERT_EQ(w.Stop(output, errors), 0);
        EXPECT_EQ(w.movie->FinishWriting(), 0);
        // The file starts with picture 20, so the tone comes 2 s less 20 frames in.
        EXPECT_NEAR(ToneOnset(folder.Path(c.file)), 2.0 - kStart / 30.0, 0.010);
    }
}

} // namespace
