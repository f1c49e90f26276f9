// The sound of an MP4 clip as playback reads it, through the main application's
// AAC decoder and the stereo mix: every frame of the track's edit, as many as
// ffprobe counts, the same frames ffmpeg decodes, whatever length the last
// packet is cut to.
#include "AssetTestFiles.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetAudioComposition.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/CAudioProperties.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

constexpr uint32_t Sowt = FourCharCode("sowt");

// Every frame the mix gives, read in the application's ticks of 1470 frames.
std::vector<int16_t> ReadAll(CAssetAudioComposition* audio) {
    std::vector<int16_t> all;
    std::vector<int16_t> block(2 * 1470);
    for (;;) {
        int count = 0;
        const int result = audio->ReadSamples(reinterpret_cast<unsigned char*>(block.data()),
                                              static_cast<int>(block.size() * 2), 1470, &count);
        all.insert(all.end(), block.begin(), block.begin() + 2 * count);
        if (result < 0 || count == 0) break;
    }
    return all;
}

// Root mean square of the left channel over frames [first, first + count).
double Level(const std::vector<int16_t>& stereo, size_t first, size_t count) {
    double sum = 0;
    for (size_t f = first; f < first + count; f++)
        sum += double(stereo[2 * f]) * double(stereo[2 * f]);
    return std::sqrt(sum / double(count));
}

} // namespace

TEST(PlaybackSoundLength, EveryFrameOfTheEditAsFfmpegDecodesIt) {
    ASSERT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("mp4 "),
                                             "Mpeg4 Container Reader"));
    // The decoder the application's list names for AAC.
    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::AudioDecompressor, FourCharCode("CORA"), "CoreAudio"));
    const struct Case {
        const char* what;
        int trackRate;
        int frames;
        int readRate;
        int lastPacket; // frames the edit leaves of the last packet
    } cases[] = {
        {"48 kHz, two seconds, read at 44.1 kHz", 48000, 96000, 44100, 768},
        {"48 kHz, two seconds, read at its rate", 48000, 96000, 48000, 768},
        {"44.1 kHz, one second", 44100, 44100, 44100, 68},
        {"44.1 kHz, one and a half seconds", 44100, 66150, 44100, 614},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rate = std::to_string(c.trackRate);
        const std::string clip = MediaTest::SharedMadeFile(
            "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=1000:sample_rate=" + rate +
                ":duration=3 -af atrim=end_sample=" + std::to_string(c.frames) +
                " -ac 2 -c:a aac -b:a 160k \"$OUT\"",
            ".mp4");
        ASSERT_FALSE(clip.empty());
        const int64_t length = ProbeStreamLength(clip, "a:0");
        ASSERT_EQ(length, c.frames);
        ASSERT_EQ(length % 1024, c.lastPacket);
        const int64_t expected = (length * c.readRate + c.trackRate / 2) / c.trackRate;

        RObject<CAssetReader2> reader(MediaTest::OpenIndexed(clip));
        ASSERT_NE(reader, nullptr);
        RObject<CAssetAudioComposition> audio(reader->CreateDecompressedStereoAudioReader(Sowt, c.readRate));
        ASSERT_NE(audio, nullptr);
        ASSERT_EQ(audio->Begin(), 0);
        EXPECT_EQ(audio->GetDuration(), expected);
        const std::vector<int16_t> ours = ReadAll(audio);
        ASSERT_EQ(int64_t(ours.size()), 2 * expected);

        // ffmpeg decodes the last packet whole: its first frames are the edit's.
        std::vector<int16_t> theirs = ReadPcm16(
            MediaTest::SharedMadeFile("ffmpeg -nostdin -v error -i '" + clip + "' -f s16le -ac 2 -ar " +
                                          std::to_string(c.readRate) + " \"$OUT\"",
                                      ".raw"));
        ASSERT_GE(theirs.size(), ours.size());
        theirs.resize(ours.size());
        if (c.readRate == c.trackRate) {
            EXPECT_EQ(FirstDifference(ours, theirs), -1);
        } else {
            // Two resamplers: the same tone, to the last frames.
            const size_t tail = size_t(c.readRate) / 100;
            const double level = Level(theirs, size_t(expected) - tail, tail);
            ASSERT_GT(level, 1000);
            EXPECT_NEAR(Level(ours, size_t(expected) - tail, tail), level, 0.05 * level);
        }
    }
}
