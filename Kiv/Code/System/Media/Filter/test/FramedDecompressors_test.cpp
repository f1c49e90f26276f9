// The MP3, AC-3 and SMPTE 331M decompressors; MP3 and AC-3 against ffmpeg's
// own decoding of streams that ffmpeg encoded.
#include "AudioTestSupport.h"
#include "ComponentCatalogue.h"
#include "Media/Filter/AudioDecompressors/CFramedAudioDecompressor.h"
#include "Media/Mpeg4/CMpeg4Ac3Properties.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Orvelle::Kiv;
using namespace audiotest;

std::vector<int16_t> Tones(int frames, int channels, int rate) {
    std::vector<int16_t> s(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[size_t(i) * channels + c] = int16_t(8000 * std::sin(2 * M_PI * (220.0 * (c + 1)) * i / rate) +
                                                  3000 * std::sin(2 * M_PI * (2500.0 + 300 * c) * i / rate));
    return s;
}

// Byte lengths of the MPEG-1 Layer III frames of a stream without tags.
std::vector<int> Mp3Frames(const std::vector<uint8_t>& s) {
    static const int rates[3] = {44100, 48000, 32000};
    static const int bitRates[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    std::vector<int> lengths;
    for (size_t at = 0; at + 4 <= s.size();) {
        if (s[at] != 0xFF || (s[at + 1] & 0xFE) != 0xFA) break;
        const int length =
            144 * bitRates[s[at + 2] >> 4] * 1000 / rates[(s[at + 2] >> 2) & 3] + ((s[at + 2] >> 1) & 1);
        lengths.push_back(length);
        at += size_t(length);
    }
    return lengths;
}

struct Decoded {
    std::vector<int16_t> pcm;
    std::vector<int64_t> times;
};

// Writes each piece as one sample and reads everything out, then drains.
Decoded DecodePieces(CAudioDecompressor* d, const std::vector<std::vector<uint8_t>>& pieces,
                     int framesPerPiece) {
    Decoded out;
    auto read = [&] {
        ReadReady(d, [&](CAudioSample* s) {
            const std::vector<int16_t> v = Values<int16_t>(Bytes(s));
            out.pcm.insert(out.pcm.end(), v.begin(), v.end());
            out.times.push_back(s->GetTime());
        });
    };
    int64_t time = 0;
    for (const std::vector<uint8_t>& piece : pieces) {
        RObject<CAudioSample> sample = Sample(piece, framesPerPiece);
        sample->SetTime(time);
        time += framesPerPiece;
        EXPECT_EQ(d->WriteSample(sample.ObjectPointer()), 0);
        read();
    }
    EXPECT_EQ(d->WriteSample(nullptr), 0);
    read();
    return out;
}

TEST(FramedDecompressors, Mp3MatchesFfmpegAndQueuesFrameByFrame) {
    TempDir dir;
    WriteFile(dir / "in.raw", Raw(Tones(44100, 2, 44100)));
    audiotest::Run("ffmpeg -y -f s16le -ar 44100 -ac 2 -i " + (dir / "in.raw") +
                   " -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3 " + (dir / "out.mp3"));
    audiotest::Run("ffmpeg -y -i " + (dir / "out.mp3") + " -f s16le " + (dir / "ref.raw"));
    const std::vector<uint8_t> stream = ReadFile(dir / "out.mp3");
    const std::vector<int16_t> reference = Values<int16_t>(ReadFile(dir / "ref.raw"));
    const std::vector<int> frames = Mp3Frames(stream);
    ASSERT_GT(frames.size(), 30u);

    // Three frames per input sample.
    std::vector<std::vector<uint8_t>> pieces;
    size_t at = 0;
    for (size_t f = 0; f < frames.size(); f += 3) {
        size_t end = at;
        for (size_t k = f; k < std::min(frames.size(), f + 3); ++k)
            end += size_t(frames[k]);
        pieces.emplace_back(stream.begin() + long(at), stream.begin() + long(end));
        at = end;
    }
    RObject<CAudioDecompressor> d(new CMp3Decompressor());
    ASSERT_EQ(d->SetInputProperties(Properties(FourCharCode(".mp3"), 2, 44100).ObjectPointer()), 0);
    ASSERT_EQ(d->Begin(), 0);
    const Decoded out = DecodePieces(d.ObjectPointer(), pieces, 3 * 1152);
    ASSERT_EQ(out.pcm.size(), reference.size());
    EXPECT_TRUE(out.pcm == reference);
    // One sample per frame, each 1152 frames after the one before.
    ASSERT_EQ(out.times.size(), frames.size());
    for (size_t i = 1; i < out.times.size(); ++i)
        ASSERT_EQ(out.times[i] - out.times[i - 1], 1152) << i;

    // The step hands out one frame and says more are waiting.
    RObject<CMp3Decompressor> e(new CMp3Decompressor());
    ASSERT_EQ(e->SetInputProperties(Properties(FourCharCode(".mp3"), 2, 44100).ObjectPointer()), 0);
    ASSERT_EQ(e->Begin(), 0);
    CAudioSample* first = nullptr;
    int status = 0;
    ASSERT_EQ(e->Decompress(Sample(pieces[1], 3456).ObjectPointer(), first, status), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDuration(), 1152);
    EXPECT_EQ(status, CFramedAudioDecompressor::StatusMore);
    EXPECT_EQ(e->GetDecodedCount(), 2);
    first->Release();
}

TEST(FramedDecompressors, Mp3CopesWithTruncatedAndDamagedInput) {
    TempDir dir;
    WriteFile(dir / "in.raw", Raw(Tones(22050, 2, 44100)));
    audiotest::Run("ffmpeg -y -f s16le -ar 44100 -ac 2 -i " + (dir / "in.raw") +
                   " -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3 " + (dir / "out.mp3"));
    const std::vector<uint8_t> stream = ReadFile(dir / "out.mp3");
    const std::vector<int> frames = Mp3Frames(stream);
    ASSERT_GT(frames.size(), 6u);
    RObject<CMp3Decompressor> d(new CMp3Decompressor());
    ASSERT_EQ(d->SetInputProperties(Properties(FourCharCode(".mp3"), 2, 44100).ObjectPointer()), 0);
    ASSERT_EQ(d->Begin(), 0);
    // Two frames and half of a third: two come out, no error.
    const size_t two = size_t(frames[0] + frames[1]);
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + long(two) + frames[2] / 2);
    CAudioSample* out = nullptr;
    int status = 0;
    ASSERT_EQ(d->Decompress(Sample(cut, 3456).ObjectPointer(), out, status), 0);
    ASSERT_NE(out, nullptr);
    out->Release();
    out = nullptr;
    EXPECT_EQ(d->GetDecodedCount(), 1);
    ASSERT_EQ(d->Decompress(nullptr, out, status), 0);
    out->Release();
    out = nullptr;
    // Garbage and a broken header before a frame: skipped to the next frame.
    const size_t third = two + size_t(frames[2]);
    std::vector<uint8_t> noisy(stream.begin() + long(third), stream.begin() + long(third) + frames[3]);
    const uint8_t garbage[] = {0x12, 0xFF, 0x00, 0x34};
    noisy.insert(noisy.begin(), std::begin(garbage), std::end(garbage));
    ASSERT_EQ(d->Decompress(Sample(noisy, 1152).ObjectPointer(), out, status), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetDuration(), 1152);
    out->Release();
    out = nullptr;
    // An empty sample of 1152 frames is 1152 frames of silence.
    ASSERT_EQ(d->Decompress(Sample({}, 1152).ObjectPointer(), out, status), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Values<int16_t>(Bytes(out)), std::vector<int16_t>(2 * 1152, 0));
    out->Release();
}

TEST(FramedDecompressors, Ac3KeepsTheStreamLayoutAndMatchesFfmpeg) {
    struct Case {
        int channels;
        const char* layout;
        CMpeg4Ac3SpecificBox box;
        std::vector<int> labels;
        std::vector<int> fromFfmpeg; // which reference channel each output channel is
    };
    const Case cases[] = {
        {2, "stereo", {0, 8, 0, 2, 0, 0}, {1, 2}, {0, 1}},
        // 3/2 with LFE: L C R Ls Rs LFE, where ffmpeg writes L R C LFE Ls Rs.
        {6, "5.1(side)", {0, 8, 0, 7, 1, 0}, {1, 3, 2, 5, 6, 4}, {0, 2, 1, 4, 5, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.layout);
        TempDir dir;
        WriteFile(dir / "in.raw", Raw(Tones(48000, k.channels, 48000)));
        audiotest::Run("ffmpeg -y -f s16le -ar 48000 -ac " + std::to_string(k.channels) +
                       " -channel_layout '" + k.layout + "' -i " + (dir / "in.raw") +
                       " -c:a ac3 -b:a 384k -f ac3 " + (dir / "out.ac3"));
        audiotest::Run("ffmpeg -y -i " + (dir / "out.ac3") + " -f s16le " + (dir / "ref.raw"));
        const std::vector<uint8_t> stream = ReadFile(dir / "out.ac3");
        const std::vector<int16_t> reference = Values<int16_t>(ReadFile(dir / "ref.raw"));
        // 384 kbit/s at 48 kHz: 1536-byte frames; two per sample.
        std::vector<std::vector<uint8_t>> pieces;
        for (size_t at = 0; at < stream.size(); at += 2 * 1536)
            pieces.emplace_back(stream.begin() + long(at),
                                stream.begin() + long(std::min(stream.size(), at + 2 * 1536)));

        RObject<CAudioDecompressor> d(new CAc3Decompressor());
        RObject<CAudioProperties> p = Properties(FourCharCode("ac-3"), k.channels, 48000);
        RObject<CMpeg4Ac3SpecificBox> box(new CMpeg4Ac3SpecificBox(k.box));
        RObject<CMpeg4Ac3Properties> extension(new CMpeg4Ac3Properties(box));
        p->AddExtension(extension.ObjectPointer());
        ASSERT_EQ(d->SetInputProperties(p.ObjectPointer()), 0);
        ASSERT_EQ(d->Begin(), 0);
        ASSERT_EQ(d->GetOutputProperties()->GetChannels(), k.channels);
        for (int c = 0; c < k.channels; ++c) {
            int label = 0;
            d->GetOutputProperties()->GetChannelLabel(c, label);
            EXPECT_EQ(label, k.labels[size_t(c)]);
        }
        const Decoded out = DecodePieces(d.ObjectPointer(), pieces, 2 * 1536);
        ASSERT_EQ(out.pcm.size(), reference.size());
        bool same = true;
        for (size_t i = 0; i < out.pcm.size() && same; ++i) {
            const size_t frame = i / size_t(k.channels), channel = i % size_t(k.channels);
            same = out.pcm[i] == reference[frame * size_t(k.channels) + size_t(k.fromFfmpeg[channel])];
        }
        EXPECT_TRUE(same);
    }
    // Without the AC-3 specific box there is no layout to announce.
    RObject<CAudioDecompressor> d(new CAc3Decompressor());
    RObject<CAudioProperties> p = Properties(FourCharCode("ac-3"), 2, 48000);
    RObject<CMpeg4Ac3Properties> empty(new CMpeg4Ac3Properties(nullptr));
    p->AddExtension(empty.ObjectPointer());
    ASSERT_EQ(d->SetInputProperties(p.ObjectPointer()), 0);
    EXPECT_EQ(d->Begin(), RESULT_UNEXPECTED);
}

TEST(FramedDecompressors, Smpte331UnpacksTheFirstChannelsOfEachFrame) {
    const int frames = 1920;
    std::vector<uint8_t> element(4 + size_t(frames) * 32);
    element[1] = frames & 0xFF;
    element[2] = frames >> 8;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 8; ++c) {
            // A 24-bit sample in bits 4-27 with other bits set around it.
            const uint32_t sample = uint32_t(i * 8 + c) * 2654435761u & 0xFFFFFF;
            const uint32_t word = (sample << 4) | 0xF000000Bu;
            std::memcpy(&element[4 + size_t(i) * 32 + size_t(c) * 4], &word, 4);
        }
    RObject<CAudioDecompressor> d(new CSmpte331Decompressor());
    ASSERT_EQ(d->SetInputProperties(Properties(FourCharCode("331m"), 4, 48000).ObjectPointer()), 0);
    ASSERT_EQ(d->Begin(), 0);
    RObject<CAudioSample> in = Sample(element, frames);
    in->SetTime(96000);
    ASSERT_EQ(d->WriteSample(in.ObjectPointer()), 0);
    CAudioSample* out = nullptr;
    ASSERT_EQ(d->ReadSample(out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetTime(), 96000);
    const std::vector<uint32_t> v = Values<uint32_t>(Bytes(out));
    ASSERT_EQ(v.size(), size_t(frames) * 4);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(v[size_t(i) * 4 + c], (uint32_t(i * 8 + c) * 2654435761u & 0xFFFFFF) << 8)
                << i << " " << c;
    out->Release();
    // An element shorter than its count: the frames that are there, silence after.
    RObject<CAudioSample> shortElement =
        Sample(std::vector<uint8_t>(element.begin(), element.begin() + 4 + 32 * 10), frames);
    ASSERT_EQ(d->WriteSample(shortElement.ObjectPointer()), 0);
    out = nullptr;
    ASSERT_EQ(d->ReadSample(out), 0);
    const std::vector<uint32_t> w = Values<uint32_t>(Bytes(out));
    EXPECT_EQ(w[9 * 4], v[9 * 4]);
    EXPECT_EQ(w[10 * 4], 0u);
    out->Release();
    for (uint32_t id : {FourCharCode("MP3 "), FourCharCode("AC3 "), FourCharCode("331M")})
        EXPECT_TRUE(ComponentCatalogue::Register(ComponentKind::AudioDecompressor, id, "decoder"));
}

} // namespace
