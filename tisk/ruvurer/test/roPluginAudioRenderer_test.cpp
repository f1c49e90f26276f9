// The plug-in renderer bases cued through a real buffer group: the cut of
// each cue out of the ring, priming, latency trimming, quiet resets, the
// user's delay, un-mute silence, rate conversion and the delay interface.
#include "ComponentCatalogue.h"
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roPluginRenderer.h"
#include "roPluginRingBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kCue = roPluginAudioRenderer::kFramesPerCue * 4; // 5,880 bytes
constexpr long long kStart = 10000000;

// Bytes whose values tell where they were in the stream.
std::vector<unsigned char> Pattern(int first, int count) {
    std::vector<unsigned char> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        bytes[static_cast<size_t>(i)] =
            static_cast<unsigned char>(((first + i) * 7 + (first + i) / 251) & 0xFF);
    return bytes;
}

class roPluginAudioRendererTest : public testing::Test {
protected:
    void SetUp() override {
        group = new roBufferGroup2;
        renderer = new roPluginAudioRenderer(*group);
    }
    void TearDown() override {
        renderer->Release();
        group->Release();
    }
    void Feed(int count) {
        std::vector<unsigned char> bytes = Pattern(fed, count);
        ASSERT_TRUE(renderer->OnReceive(bytes.data(), count, 44100, kRoPcmLittleEndian));
        fed += count;
    }
    // One cue's bytes (with the buffer's checks).
    // A stall of the test machine must not read as a quiet source: unless
    // told otherwise the write time is stamped just before the cue.
    std::vector<unsigned char> Cue(long long time, int latency = 3, bool fresh = true) {
        if (fresh) renderer->Ring().Write(nullptr, 0);
        roBuffer2* buffer = nullptr;
        EXPECT_EQ(renderer->Cue(&buffer, ro_renderer_params{time}, 48000, latency), 0);
        if (!buffer) return {};
        EXPECT_EQ(buffer->StorageSize(), kCue);
        EXPECT_EQ(buffer->DirtiedTime(), time);
        EXPECT_EQ(buffer->SampleRate(), 44100);
        std::vector<unsigned char> bytes(buffer->GetStorage(), buffer->GetStorage() + buffer->StorageSize());
        buffer->Release();
        return bytes;
    }
    static bool Silent(const std::vector<unsigned char>& bytes) {
        for (unsigned char b : bytes)
            if (b) return false;
        return !bytes.empty();
    }
    roBufferGroup2* group = nullptr;
    roPluginAudioRenderer* renderer = nullptr;
    int fed = 0;
};

TEST_F(roPluginAudioRendererTest, FormatsOfBothKindsAndNoOther) {
    moMediaRecord video;
    EXPECT_EQ(renderer->OutputFormat(static_cast<int>(kMoVideo), video, 0), 0);
    EXPECT_EQ(video.Width(), 320);
    EXPECT_EQ(video.Height(), 240);
    EXPECT_EQ(static_cast<unsigned>(video.ColourSpace()), z4CC("rgb "));
    moMediaRecord audio;
    EXPECT_EQ(renderer->OutputFormat(static_cast<int>(kMoAudio), audio, 0), 0);
    EXPECT_EQ(audio.SampleRate(), 44100);
    EXPECT_EQ(audio.Channels(), 2);
    EXPECT_EQ(audio.BitsPerSample(), 16);
    moMediaRecord other;
    other.SetInt32(kMoWidth, 9);
    EXPECT_EQ(renderer->OutputFormat(static_cast<int>(z4CC("text")), other, 0), -1);
    EXPECT_EQ(other.Width(), 9);
    EXPECT_EQ(other.MediaType(), 0);
}

TEST_F(roPluginAudioRendererTest, PlaybackStartsBehindTheNewestSoundAndFollowsTheRenderTime) {
    // Until 9,600 bytes wait, cues are silent and nothing is anchored.
    Feed(9599);
    EXPECT_TRUE(Silent(Cue(kStart)));
    EXPECT_FALSE(renderer->Primed());
    Feed(1);
    // Anchored 9,600 bytes behind the write position: the stream from byte 0.
    EXPECT_EQ(Cue(kStart), Pattern(0, kCue));
    EXPECT_TRUE(renderer->Primed());
    // A repeated cue reads the same stretch again: nothing is consumed.
    EXPECT_EQ(Cue(kStart), Pattern(0, kCue));
    // Render times before the anchor give silence.
    EXPECT_TRUE(Silent(Cue(kStart - 1)));
    // Half a second later in render time is 88,200 bytes further on.
    Feed(88600);
    EXPECT_EQ(Cue(kStart + 500000), Pattern(88200, kCue));
    // An odd position moves up to the even byte after it (33,333 µs: 5,879 -> 5,880).
    EXPECT_EQ(Cue(kStart + 33333), Pattern(5880, kCue));
}

TEST_F(roPluginAudioRendererTest, AnUnderrunMovesTheTimelineBackOneCue) {
    Feed(9600);
    EXPECT_EQ(Cue(kStart), Pattern(0, kCue));
    // The next cue's stretch (from 5,880) is not all there yet: silence.
    EXPECT_TRUE(Silent(Cue(kStart + 33333)));
    // The anchor moved back by one cue, so the same render time now starts at 0 again.
    Feed(9600);
    EXPECT_EQ(Cue(kStart + 33333), Pattern(0, kCue));
}

TEST_F(roPluginAudioRendererTest, PiledUpSoundReanchorsAtTheNextCue) {
    Feed(9600);
    EXPECT_EQ(Cue(kStart), Pattern(0, kCue));
    // More than three cues of sound wait after the seek: this cue still plays
    // from the old anchor, the next starts 9,600 bytes behind the newest sound.
    Feed(40000);
    EXPECT_EQ(Cue(kStart), Pattern(0, kCue));
    EXPECT_FALSE(renderer->Primed());
    EXPECT_EQ(Cue(kStart + 1000000), Pattern(40000, kCue));
    EXPECT_TRUE(renderer->Primed());
}

// The programme and the preview cue one renderer with their own render times, the preview a cue
// behind at times, while the source's blocks come a little early or late. Each hears the stretch of
// its own time: the one behind, which sees more sound waiting, never moves the timeline under the
// other.
TEST_F(roPluginAudioRendererTest, AConsumerACueBehindHearsItsOwnStretchAndMovesNothing) {
    constexpr long long kTick = 50000; // 8,820 bytes of sound
    constexpr int kTickBytes = 8820;
    Feed(9600);
    EXPECT_EQ(Cue(kStart), Pattern(0, kCue));
    for (int tick = 1; tick <= 40; ++tick) {
        // Blocks of 10 ms arrive a block early or late around the render time.
        Feed(kTickBytes + (tick % 2 ? 1764 : -1764) * (tick == 1 ? 0 : 1));
        const long long now = kStart + tick * kTick;
        ASSERT_EQ(Cue(now), Pattern(tick * kTickBytes, kCue)) << "the programme at cue " << tick;
        ASSERT_EQ(Cue(now - kTick), Pattern((tick - 1) * kTickBytes, kCue)) << "the preview at cue " << tick;
    }
}

TEST_F(roPluginAudioRendererTest, TheDelayReadsFurtherBackUnlessTheRingHasNoRoomForIt) {
    Feed(40000);
    renderer->SetAudioDelay(0.1);
    EXPECT_DOUBLE_EQ(renderer->GetAudioDelay(), 0.1);
    // Anchored at 30,400; 0.1 s is 17,640 bytes back.
    EXPECT_EQ(Cue(kStart), Pattern(30400 - 17640, kCue));
    // 11 s back does not fit between the data and the free room: no delay this cue.
    renderer->SetAudioDelay(11.0);
    EXPECT_EQ(Cue(kStart), Pattern(30400, kCue));
}

TEST_F(roPluginAudioRendererTest, AReadBeforeTheStartOfTheRingWrapsToItsEnd) {
    // Fill the ring to its end and 2,000 bytes round, consuming as we go so it never overflows.
    const int ring = static_cast<int>(roPluginAudioRenderer::kRingSize);
    std::vector<unsigned char> sink(200000);
    while (fed < ring - 200000) {
        Feed(200000);
        renderer->Ring().ReadAndSeek(sink.data(), 200000);
    }
    Feed(ring - fed);
    // Leave 7,600 bytes before the end of the storage, then 2,000 round the start.
    renderer->Ring().ReadAndSeek(sink.data(), renderer->Ring().AvailableData() - 7600);
    Feed(2000);
    EXPECT_EQ(renderer->Ring().CurrentWritePosition(), 2000u);
    // The anchor lies 7,600 bytes before the end of the storage.
    EXPECT_EQ(Cue(kStart), Pattern(ring - 7600, kCue));
}

TEST_F(roPluginAudioRendererTest, MutingAndTwelveSilentCuesAfterEveryUnmute) {
    Feed(100000);
    EXPECT_EQ(Cue(kStart), Pattern(100000 - 9600, kCue));
    renderer->SetChangingResolution(true);
    EXPECT_TRUE(Silent(Cue(kStart)));
    for (int round = 0; round < 2; ++round) {
        renderer->SetChangingResolution(false);
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(Silent(Cue(kStart))) << "round " << round << " cue " << i;
        EXPECT_EQ(Cue(kStart), Pattern(100000 - 9600, kCue)) << "round " << round;
    }
}

TEST_F(roPluginAudioRendererTest, QuietSourcesGoSilentAndAreEmptiedAfterTwoSeconds) {
    Feed(20000);
    EXPECT_FALSE(Silent(Cue(kStart, 3, false)));
    // Three cues' worth (99,999 µs) without a write: silent, still anchored.
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    EXPECT_TRUE(Silent(Cue(kStart, 3, false)));
    EXPECT_TRUE(renderer->Primed());
    EXPECT_EQ(renderer->Ring().AvailableData() > 0, true);
    // With a latency limit of 100 cues the same quiet still plays.
    EXPECT_FALSE(Silent(Cue(kStart, 100, false)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1950));
    EXPECT_TRUE(Silent(Cue(kStart, 3, false)));
    EXPECT_FALSE(renderer->Primed());
    EXPECT_EQ(renderer->Ring().AvailableData(), 0u);
    EXPECT_EQ(renderer->Ring().CurrentWritePosition(), 0u);
}

TEST_F(roPluginAudioRendererTest, OnlyLittleEndianSixteenBitSoundIsTakenAndOtherRatesAreConverted) {
    using Orvelle::Kiv::ComponentCatalogue;
    using Orvelle::Kiv::ComponentKind;
    ComponentCatalogue::Register(ComponentKind::AudioConverter, Orvelle::Kiv::FourCharCode("asrc"),
                                 "Audio Sample Rate Converter");
    std::vector<int16_t> block(2 * 4800);
    std::vector<unsigned char> bytes(block.size() * 2);
    // Big-endian samples are refused; nothing is stored.
    EXPECT_FALSE(renderer->OnReceive(bytes.data(), static_cast<int>(bytes.size()), 48000, z4CC("twos")));
    EXPECT_FALSE(renderer->OnReceive(nullptr, 100, 44100, kRoPcmLittleEndian));
    EXPECT_EQ(renderer->Ring().AvailableData(), 0u);

    // Ten blocks of a 1 kHz tone at 48 kHz: one second becomes 44,100 frames
    // of the same tone (give or take the converter's filter delay).
    int t = 0;
    for (int b = 0; b < 10; ++b) {
        for (int i = 0; i < 4800; ++i, ++t)
            block[2 * i] = block[2 * i + 1] =
                static_cast<int16_t>(std::lrint(10000 * std::sin(2 * M_PI * 1000.0 * t / 48000)));
        std::memcpy(bytes.data(), block.data(), bytes.size());
        ASSERT_TRUE(
            renderer->OnReceive(bytes.data(), static_cast<int>(bytes.size()), 48000, kRoPcmLittleEndian));
    }
    const unsigned stored = renderer->Ring().AvailableData();
    EXPECT_NEAR(static_cast<double>(stored) / 4, 44100, 200);
    std::vector<int16_t> out(stored / 2);
    renderer->Ring().Read(out.data(), stored);
    // Past the filter's start-up the output is the tone at 44.1 kHz: find the
    // phase that fits one stretch, then compare sample by sample.
    const int from = 4410, length = 30000;
    double bestError = 1e18;
    for (int shift = 0; shift < 200; ++shift) {
        double error = 0;
        for (int i = from; i < from + length; ++i) {
            const double expected = 10000 * std::sin(2 * M_PI * 1000.0 * (i - shift) / 44100);
            error = std::max(error, std::fabs(out[2 * static_cast<size_t>(i)] - expected));
        }
        bestError = std::min(bestError, error);
    }
    EXPECT_LT(bestError, 250); // within 2.5 % of full swing
    for (size_t i = 0; i + 1 < out.size(); i += 2)
        ASSERT_EQ(out[i], out[i + 1]);
    // Straight 44.1 kHz sound goes in unchanged.
    renderer->Ring().MakeEmpty();
    std::vector<unsigned char> plain = Pattern(0, 4000);
    ASSERT_TRUE(renderer->OnReceive(plain.data(), 4000, 44100, kRoPcmLittleEndian));
    std::vector<unsigned char> back(4000);
    EXPECT_EQ(renderer->Ring().Read(back.data(), 4000), 4000u);
    EXPECT_EQ(back, plain);
}

TEST_F(roPluginAudioRendererTest, TheDelayInterfaceIsTheOnlyNameAnswered) {
    void* iface = nullptr;
    ASSERT_EQ(renderer->QueryInterface("roXIAudioLiveDelay", &iface), 0);
    ASSERT_NE(iface, nullptr);
    auto* delay = static_cast<roXIAudioLiveDelay*>(iface);
    EXPECT_EQ(renderer->RefCount(), 2);
    delay->SetAudioDelay(0.25);
    EXPECT_DOUBLE_EQ(renderer->GetAudioDelay(), 0.25);
    EXPECT_EQ(delay->Release(), 1);
    // The host finds the interface by a cast from the plain renderer.
    roRenderer2* plain = renderer;
    EXPECT_EQ(dynamic_cast<roXIAudioLiveDelay*>(plain), delay);
    iface = reinterpret_cast<void*>(1);
    EXPECT_EQ(renderer->QueryInterface("roXIAudioLiveDelayX", &iface), -1);
    EXPECT_EQ(iface, nullptr);
    EXPECT_EQ(renderer->QueryInterface("roXISourceSDKPlugs", nullptr), -1);
    EXPECT_EQ(renderer->GetSession(), nullptr);
}

} // namespace
