// Output targets, their buffers and the shim streams that let the render
// engine's consumers write to them.
#include "OutputTarget.h"
#include "ShimStream.h"
#include "moMediaIDs.h"
#include "moStreamBuffer.h"
#include "output_test_support.h"
#include "moOutputAccessor.h"
#include "zBuffer.h"
#include "zMemoryStream.h"
#include "zRecord.h"
#include "zTrace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

struct Releaser {
    void operator()(moStream* s) const { s->Release(); }
};
using Shim = std::unique_ptr<ShimStream, Releaser>;
Shim MakeShim(unsigned int kind, OutputTarget* target) {
    return Shim(new ShimStream(kind, target));
}

moMediaRecord AudioFormat(int rate) {
    moMediaRecord format(static_cast<int>(kMoAudio));
    format.SetInt32(kMoSampleRate, rate);
    format.SetInt32(kMoChannels, 2);
    format.SetInt32(kMoBitsPerSample, 16);
    return format;
}

zRecord Preset(const char* system) {
    zRecord media("movie");
    media.SetCString("output_system", system);
    return media;
}

TEST(OutputTarget, StartsWithTheDefaultEncodedFormatsAndServesOnlyItsOwnSystem) {
    RecordingFactory factory("replay", false);
    OutputTarget* target = nullptr;
    ASSERT_EQ(factory.CreateCompatibleOutputTarget("G", Preset("replay"), &target), 0);
    const moMediaRecord& video = target->GetEncodedVideoFormat();
    EXPECT_EQ(video.MediaType(), static_cast<int>(kMoVideo));
    EXPECT_EQ(video.AsInt64(kMoTimescale, 0), 3000);
    EXPECT_EQ(video.Width(), 1920);
    EXPECT_EQ(video.Height(), 1080);
    EXPECT_FLOAT_EQ(video.AsFloat(kMoFPS, 0), 30.0f);
    EXPECT_EQ(static_cast<unsigned>(video.ColourSpace()), z4CC("2vuy"));
    EXPECT_EQ(video.BytesPerRow(), 3840);
    const moMediaRecord& audio = target->GetEncodedAudioFormat();
    EXPECT_EQ(audio.MediaType(), static_cast<int>(kMoAudio));
    EXPECT_EQ(audio.SampleRate(), 44100);
    EXPECT_EQ(audio.Channels(), 2);
    EXPECT_EQ(audio.BitsPerSample(), 16);
    EXPECT_EQ(target->GetInputVideoFormat().VariableCount(), 0);
    EXPECT_TRUE(target->SupportsOutputSystem("newgen"));
    EXPECT_FALSE(target->SupportsOutputSystem("replay"));
    EXPECT_FALSE(target->SupportsOutputSystem(nullptr));
    OutputTarget* other = nullptr;
    EXPECT_EQ(factory.CreateCompatibleOutputTarget("G", Preset("virtual-capture"), &other), -1);
    EXPECT_EQ(other, nullptr);
    target->Release();
}

TEST(OutputTarget, TheLastReleaseTellsTheFactorySoTheNextRecordGetsANewTarget) {
    RecordingFactory factory("virtual-capture", true);
    OutputTarget *a = nullptr, *b = nullptr;
    ASSERT_EQ(factory.CreateCompatibleOutputTarget("A", Preset("virtual-capture"), &a), 0);
    ASSERT_EQ(factory.CreateCompatibleOutputTarget("B", Preset("virtual-capture"), &b), 0);
    EXPECT_EQ(a, b) << "shared while it lives";
    {
        Shim shim = MakeShim(kMoVideo, a);
        a->Release();
        b->Release();
        EXPECT_EQ(factory.m_removed, 0) << "the shim still holds the target";
        EXPECT_EQ(shim->Target(), a);
    }
    EXPECT_EQ(factory.m_removed, 1);
    EXPECT_EQ(factory.m_target, nullptr);
    OutputTarget* c = nullptr;
    ASSERT_EQ(factory.CreateCompatibleOutputTarget("C", Preset("virtual-capture"), &c), 0);
    EXPECT_EQ(factory.m_made, 2);
    c->Release();
}

TEST(OutputTarget, NotificationSinkIsRetainedAndTheOldOneReleased) {
    RecordingFactory factory("replay", false);
    OutputTarget* target = nullptr;
    ASSERT_EQ(factory.CreateCompatibleOutputTarget("G", Preset("replay"), &target), 0);
    auto* first = new OutputTargetNotificationSink;
    auto* second = new OutputTargetNotificationSink;
    target->SetNotificationSink(first);
    EXPECT_EQ(first->RefCount(), 2);
    target->SetNotificationSink(second);
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_EQ(second->RefCount(), 2);
    first->Release();
    target->Release();
    EXPECT_EQ(second->RefCount(), 1) << "the target gives its reference back when it goes";
    second->Release();
}

TEST(OutputTarget, TheBaseLogsWhatItIsGivenButNeverTheCredentials) {
    zMemoryStream log(256);
    zStream* saved = zTrace::Default()->set_stream(&log);
    RecordingFactory factory("replay", false);
    OutputTarget* target = nullptr;
    ASSERT_EQ(factory.CreateCompatibleOutputTarget("G", Preset("replay"), &target), 0);
    zRecord destination("output");
    moOutputAccessor a(destination);
    a.SetURL("rtmp://example.invalid/live");
    a.SetUsername("operator");
    a.SetPassword("s3cret-pass");
    zRecord error;
    EXPECT_EQ(target->OutputTarget::Connect("G", destination, error), 0);
    zTrace::Default()->set_stream(saved);
    zBuffer bytes;
    log.Seek(0, 0);
    log.ReadAll(&bytes);
    const std::string text(reinterpret_cast<char*>(bytes.GetData()), bytes.GetSize());
    EXPECT_NE(text.find("rtmp://example.invalid/live"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret-pass"), std::string::npos) << text;
    EXPECT_EQ(text.find("operator"), std::string::npos) << text;
    EXPECT_STREQ(a.Password(), "s3cret-pass") << "the caller's record is untouched";
    target->Release();
}

TEST(ShimStream, PassesFormatsToTheTargetAndAnswersForAWriteStream) {
    RecordingFactory factory("replay", false);
    OutputTarget* target = nullptr;
    ASSERT_EQ(factory.CreateCompatibleOutputTarget("G", Preset("replay"), &target), 0);
    Shim video = MakeShim(kMoVideo, target), audio = MakeShim(kMoAudio, target);
    target->Release();
    moMediaRecord frames(static_cast<int>(kMoVideo));
    frames.SetInt32(kMoWidth, 64);
    ASSERT_EQ(video->SetFormat(frames), 0);
    ASSERT_EQ(audio->SetFormat(AudioFormat(48000)), 0);
    EXPECT_EQ(video->DisplayFormat().Width(), 64);
    EXPECT_EQ(audio->DisplayFormat().SampleRate(), 48000);
    EXPECT_EQ(video->EncodedFormat().Width(), 1920);
    EXPECT_EQ(audio->EncodedFormat().SampleRate(), 44100);
    int count = 0;
    bool keeps = true;
    EXPECT_EQ(video->GetInFlightWriteBufferCount(&count, &keeps), 0);
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(keeps);
    EXPECT_FALSE(video->OutputDoesAutoReconnectOnError(-1));
    EXPECT_TRUE(audio->LastSeekRendered());
    EXPECT_EQ(video->CanOutputFormat(frames, false), 0);
}

TEST(ShimStream, RawWritesReachTheTargetAsCopiesWithTimeAndDuration) {
    struct Case {
        const char* what;
        unsigned int kind;
        bool outputsAudio;
        int targetResult;
        int expected;
        size_t video, audio;
    };
    const Case cases[] = {
        {"audio block", kMoAudio, true, 0, 0, 0, 1},
        {"the target's error is the write's", kMoAudio, true, -7, -7, 0, 1},
        {"a target without audio drops it and the write succeeds", kMoAudio, false, -7, 0, 0, 0},
        {"a raw video frame", kMoVideo, true, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingFactory factory("replay", false);
        OutputTarget* made = nullptr;
        ASSERT_EQ(factory.CreateCompatibleOutputTarget("G", Preset("replay"), &made), 0);
        auto* target = static_cast<RecordingTarget*>(made);
        target->m_outputsAudio = c.outputsAudio;
        target->m_writeResult = c.targetResult;
        Shim shim = MakeShim(c.kind, target);
        target->Release();
        shim->SetFormat(c.kind == kMoAudio ? AudioFormat(48000) : moMediaRecord(static_cast<int>(kMoVideo)));
        unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
        zRecord metadata;
        EXPECT_EQ(shim->WriteSample(bytes, sizeof bytes, 4800, 1600, 1600, metadata), c.expected);
        bytes[0] = 99; // the target got a copy
        ASSERT_EQ(target->video().size(), c.video);
        ASSERT_EQ(target->audio().size(), c.audio);
        const auto got = c.video ? target->video() : target->audio();
        if (got.empty()) continue;
        EXPECT_EQ(got[0].bytes, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(got[0].time, 4800u);
        EXPECT_EQ(got[0].duration, 1600u);
        if (c.kind == kMoAudio) {
            EXPECT_EQ(got[0].argTime, 4800);
            EXPECT_EQ(got[0].frames, 1600u);
            EXPECT_EQ(got[0].sampleRate, 48000) << "the buffer carries the stream's display format";
        }
    }
}

TEST(ShimStream, AStreamBufferKeptByTheTargetStaysOutOfItsGroupUntilReleased) {
    moStreamBufferGroup group;
    ASSERT_EQ(group.CreateBuffers(2, 32, false), 0);
    RecordingFactory factory("replay", false);
    OutputTarget* made = nullptr;
    ASSERT_EQ(factory.CreateCompatibleOutputTarget("G", Preset("replay"), &made), 0);
    auto* target = static_cast<RecordingTarget*>(made);
    Shim shim = MakeShim(kMoVideo, target);
    target->Release();

    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        target->m_keep = keep;
        moStreamBuffer* buffer = nullptr;
        ASSERT_EQ(group.GetBuffer(&buffer, false), 0);
        std::memset(buffer->GetPointer(), keep ? 0xAB : 0xCD, 32);
        buffer->SetDurationForData(100);
        buffer->AddWritingRef(); // the consumer's reference, handed to the write
        EXPECT_EQ(group.FreeBufferCount(), 1u);
        zRecord metadata;
        EXPECT_EQ(shim->WriteSample(*buffer, 300, metadata, 0), 0);
        const auto got = target->video().back();
        EXPECT_EQ(got.bytes, std::vector<unsigned char>(32, keep ? 0xAB : 0xCD));
        EXPECT_EQ(got.time, 300u);
        EXPECT_EQ(got.duration, 100u);
        EXPECT_EQ(group.FreeBufferCount(), keep ? 1u : 2u);
        target->releaseKept();
        EXPECT_EQ(group.FreeBufferCount(), 2u);
    }
}

TEST(OutputTarget, ChangesWaitForABufferHandlerAndHandlersRunSideBySide) {
    RecordingFactory factory("replay", false);
    OutputTarget* made = nullptr;
    ASSERT_EQ(factory.CreateCompatibleOutputTarget("G", Preset("replay"), &made), 0);
    auto* target = static_cast<RecordingTarget*>(made);
    Shim video = MakeShim(kMoVideo, target), audio = MakeShim(kMoAudio, target);
    target->Release();
    target->blockNext();
    std::thread second([&] {
        unsigned char b = 2;
        zRecord m;
        video->WriteSample(&b, 1, 100, 1, 100, m);
    });
    ASSERT_TRUE(target->waitForBlocked());
    unsigned char a = 3;
    zRecord m;
    EXPECT_EQ(audio->WriteSample(&a, 1, 0, 1, 1, m), 0) << "an audio block while a video frame is handled";
    std::atomic<bool> connected{false};
    std::thread connector([&] {
        zRecord destination, error;
        target->Connect("G", destination, error);
        connected = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(connected.load()) << "a connect waits for the handler";
    target->unblock();
    second.join();
    connector.join();
    EXPECT_TRUE(connected.load());
}

} // namespace
