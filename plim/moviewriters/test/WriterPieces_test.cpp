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

TEST(WriterAudio, SoundThatComesLateIsPrecededBySilenceOnlyForAHoleItCanFill) {
    struct Case {
        const char* what;
        std::vector<int64_t> times; // of blocks of 1,600 frames at 48 kHz
        int64_t silenced;
    };
    const int64_t far = int64_t(mwAudioEncoder::kMostSilenceSeconds + 1) * 48000;
    const Case cases[] = {
        {"in step", {0, 1600, 3200}, 0},
        {"a frame either way", {0, 1601, 3199, 4801}, 0},
        {"a block lost", {0, 3200, 4800}, 1600},
        {"two holes", {0, 1600, 4800, 8000}, 3200},
        {"a hole of a part of a block", {0, 2000}, 400},
        // Times that start again, or leap far ahead, are no hole: the sound is joined.
        {"times back to the start", {0, 1600, 3200, 0, 1600}, 0},
        {"a leap beyond what is filled", {0, far, far + 1600}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mwAudioEncoder encoder;
        ASSERT_EQ(encoder.Open(48000, 2, 128), 0);
        ASSERT_EQ(encoder.SetSource(48000, 2, 16), 0);
        std::vector<int16_t> pcm(1600 * 2, 1000);
        std::vector<mwPacketRef> packets;
        for (int64_t t : c.times)
            ASSERT_EQ(encoder.Encode(pcm.data(), pcm.size() * 2, t, 1600, packets), 0) << t;
        ASSERT_EQ(encoder.Flush(packets), 0);
        EXPECT_EQ(encoder.SilencedFrames(), c.silenced);
        // Every frame given and every one put in is coded, the packets one after another.
        ASSERT_FALSE(packets.empty());
        const int64_t frames = int64_t(c.times.size()) * 1600 + c.silenced;
        const int64_t end = packets.back()->pts + packets.back()->duration;
        EXPECT_GE(end, frames - encoder.Setup().initialPadding);
        for (size_t i = 1; i < packets.size(); ++i)
            ASSERT_EQ(packets[i]->pts, packets[i - 1]->pts + 1024) << i;
    }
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
