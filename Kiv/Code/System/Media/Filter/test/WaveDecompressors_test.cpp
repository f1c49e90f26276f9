// The WAVE codec decompressors against ffmpeg's decoding of streams that
// ffmpeg encoded.
#include "AudioTestSupport.h"
#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "ComponentCatalogue.h"
#include "Media/Audio/Acm/CAdpcmDecompressor.h"
#include "Media/Audio/Acm/CG711Decompressor.h"
#include "Media/Audio/Acm/CG726Decompressor.h"
#include "Media/Audio/Acm/CImaAdpcmDecompressor.h"
#include "Media/CDecoderBufferProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

using namespace Orvelle::Kiv;
using namespace audiotest;

// A test signal: two tones, a sweep and some noise, 16-bit interleaved.
std::vector<int16_t> Signal(int frames, int channels, int rate) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 600);
    std::vector<int16_t> s(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const double t = double(i) / rate;
            const double v = 9000 * std::sin(2 * M_PI * (300 + 200 * c) * t) +
                             6000 * std::sin(2 * M_PI * (100 + 1500 * t) * t) + noise(random);
            s[size_t(i) * channels + c] = int16_t(std::clamp(v, -32768.0, 32767.0));
        }
    return s;
}

struct Wave {
    std::vector<uint8_t> format; // the WAVEFORMATEX bytes
    std::vector<uint8_t> data;
};

// The fmt and data chunks of a RIFF WAVE file.
Wave ReadWave(const std::vector<uint8_t>& file) {
    Wave wave;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::string id(file.begin() + long(at), file.begin() + long(at) + 4);
        const uint32_t size =
            file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | uint32_t(file[at + 7]) << 24;
        const size_t end = std::min(file.size(), at + 8 + size);
        if (id == "fmt ") wave.format.assign(file.begin() + long(at) + 8, file.begin() + long(end));
        if (id == "data") wave.data.assign(file.begin() + long(at) + 8, file.begin() + long(end));
        at = at + 8 + size + (size & 1);
    }
    return wave;
}

int Le16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8;
}

RObject<CAudioDecompressor> Begin(CAudioDecompressor* made, unsigned format, const std::vector<uint8_t>& wave,
                                  int bits = 0) {
    RObject<CAudioDecompressor> d(made);
    RObject<CAudioProperties> p = Properties(format, Le16(wave, 2), Le16(wave, 4) | Le16(wave, 6) << 16);
    if (bits != 0) p->SetBitsPerSample(bits);
    RObject<CByteArray> bytes(new CByteArray(wave.data(), int(wave.size())));
    RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes.ObjectPointer()));
    EXPECT_EQ(p->AddExtension(extension.ObjectPointer()), 0);
    EXPECT_EQ(d->SetInputProperties(p.ObjectPointer()), 0);
    EXPECT_EQ(d->Begin(), 0);
    return d;
}

// Feeds the data in samples of blocksPerSample blocks of framesPerBlock frames; answers all the PCM.
std::vector<int16_t> DecodeAll(CAudioDecompressor* d, const std::vector<uint8_t>& data, int blockBytes,
                               int framesPerBlock, int blocksPerSample) {
    std::vector<int16_t> pcm;
    auto read = [&] { ReadPcm(d, pcm); };
    const size_t step = size_t(blockBytes) * blocksPerSample;
    for (size_t at = 0; at < data.size(); at += step) {
        const size_t n = std::min(step, data.size() - at);
        const int blocks = int((n + blockBytes - 1) / blockBytes);
        std::vector<uint8_t> part(data.begin() + long(at), data.begin() + long(at + n));
        EXPECT_EQ(d->WriteSample(Sample(part, blocks * framesPerBlock).ObjectPointer()), 0);
        read();
    }
    d->WriteSample(nullptr);
    read();
    return pcm;
}

struct Encoded {
    Wave wave;
    std::vector<int16_t> reference;
};

Encoded Encode(const TempDir& dir, const std::string& codec, int channels, int rate) {
    WriteFile(dir / "in.raw", Raw(Signal(rate, channels, rate)));
    audiotest::Run("ffmpeg -y -f s16le -ar " + std::to_string(rate) + " -ac " + std::to_string(channels) +
                   " -i " + (dir / "in.raw") + " -c:a " + codec + " " + (dir / "out.wav"));
    audiotest::Run("ffmpeg -y -i " + (dir / "out.wav") + " -f s16le " + (dir / "ref.raw"));
    return {ReadWave(ReadFile(dir / "out.wav")), Values<int16_t>(ReadFile(dir / "ref.raw"))};
}

TEST(WaveDecompressors, MicrosoftAdpcmAndG711MatchFfmpegExactlyImaClosely) {
    struct Case {
        const char* codec;
        int channels;
        std::function<CAudioDecompressor*()> make;
    };
    const Case cases[] = {
        {"adpcm_ima_wav", 1, [] { return new CImaAdpcmDecompressor(); }},
        {"adpcm_ima_wav", 2, [] { return new CImaAdpcmDecompressor(); }},
        {"adpcm_ms", 1, [] { return new CAdpcmDecompressor(); }},
        {"adpcm_ms", 2, [] { return new CAdpcmDecompressor(); }},
        {"pcm_mulaw", 2, [] { return new CG711Decompressor(); }},
        {"pcm_alaw", 1, [] { return new CG711Decompressor(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.codec) + " x" + std::to_string(k.channels));
        TempDir dir;
        const Encoded e = Encode(dir, k.codec, k.channels, 22050);
        ASSERT_GE(e.wave.format.size(), 16u);
        const int tag = Le16(e.wave.format, 0);
        const int align = Le16(e.wave.format, 12);
        int perBlock = 1;
        if (tag == 0x11 || tag == 0x02) perBlock = Le16(e.wave.format, 18);
        RObject<CAudioDecompressor> d = Begin(k.make(), WaveFormatCode(uint16_t(tag)), e.wave.format);
        EXPECT_EQ(d->GetOutputFormat(), FourCharCode("sowt"));
        EXPECT_EQ(d->GetOutputProperties()->GetChannels(), k.channels);
        const std::vector<int16_t> pcm = DecodeAll(d.ObjectPointer(), e.wave.data, align, perBlock, 5);
        ASSERT_GE(pcm.size(), e.reference.size());
        if (tag != 0x11) {
            // ffmpeg stops at the end of the data; so do whole blocks.
            EXPECT_TRUE(std::equal(e.reference.begin(), e.reference.end(), pcm.begin()));
            continue;
        }
        // IMA: this decoder adds the step's shifted parts one by one, as the
        // format's reference does, where ffmpeg multiplies; each block's header
        // value is exact and the rest stays close.
        double signal = 0, noise = 0;
        int worst = 0;
        for (size_t i = 0; i < e.reference.size(); ++i) {
            const int error = std::abs(pcm[i] - e.reference[i]);
            if ((i / size_t(k.channels)) % size_t(perBlock) == 0) {
                ASSERT_EQ(error, 0) << i;
            }
            worst = std::max(worst, error);
            signal += double(e.reference[i]) * e.reference[i];
            noise += double(error) * error;
        }
        EXPECT_LE(worst, 200);
        EXPECT_GT(10 * std::log10(signal / noise), 45.0);
    }
}

TEST(WaveDecompressors, G726DecodesWithinTheALawStepOfFfmpeg) {
    for (int bits = 2; bits <= 5; ++bits) {
        SCOPED_TRACE(bits);
        TempDir dir;
        const std::vector<int16_t> input = Signal(8000, 1, 8000);
        WriteFile(dir / "in.raw", Raw(input));
        audiotest::Run("ffmpeg -y -f s16le -ar 8000 -ac 1 -i " + (dir / "in.raw") + " -c:a g726 -b:a " +
                       std::to_string(8 * bits) + "k -f g726 " + (dir / "out.g726"));
        audiotest::Run("ffmpeg -y -f g726 -code_size " + std::to_string(bits) + " -sample_rate 8000 -i " +
                       (dir / "out.g726") + " -f s16le " + (dir / "ref.raw"));
        const std::vector<uint8_t> codes = ReadFile(dir / "out.g726");
        const std::vector<int16_t> reference = Values<int16_t>(ReadFile(dir / "ref.raw"));
        // A WAVEFORMATEX of tag 0x45, mono, 8 kHz, one-byte blocks.
        std::vector<uint8_t> format = {0x45, 0, 1, 0, 0x40, 0x1F, 0, 0, 0, 0, 0, 0, 1, 0, uint8_t(bits), 0};
        RObject<CAudioDecompressor> d = Begin(new CG726Decompressor(), WaveFormatCode(0x45), format, bits);
        std::vector<int16_t> pcm;
        for (size_t at = 0; at < codes.size(); at += size_t(bits) * 50) {
            const size_t n = std::min(size_t(bits) * 50, codes.size() - at);
            std::vector<uint8_t> part(codes.begin() + long(at), codes.begin() + long(at + n));
            ASSERT_EQ(d->WriteSample(Sample(part, int(n * 8 / size_t(bits))).ObjectPointer()), 0);
            CAudioSample* out = nullptr;
            ASSERT_EQ(d->ReadSample(out), 0);
            const std::vector<int16_t> v = Values<int16_t>(Bytes(out));
            pcm.insert(pcm.end(), v.begin(), v.end());
            out->Release();
        }
        ASSERT_EQ(pcm.size(), reference.size());
        // ffmpeg writes the reconstructed signal; this decoder goes through A-law
        // with the synchronous coding adjustment, so the two differ by about an
        // A-law step at that level. At 40 kbit/s ffmpeg leaks the zero predictor
        // as the lower rates do (2^-8) where the recommendation has 2^-9, so the
        // two drift apart after the first frames.
        const size_t compared = bits == 5 ? 60 : pcm.size();
        double signal = 0, noise = 0;
        int outside = 0;
        for (size_t i = 0; i < compared; ++i) {
            const int magnitude = std::abs(reference[i]);
            const int step = magnitude < 512 ? 16 : 16 << std::min(7, int(std::log2(magnitude / 256.0)));
            if (std::abs(pcm[i] - reference[i]) > 2 * step) ++outside;
            signal += double(reference[i]) * reference[i];
            noise += double(pcm[i] - reference[i]) * (pcm[i] - reference[i]);
        }
        EXPECT_GT(10 * std::log10(signal / noise), bits == 5 ? 25.0 : 30.0);
        EXPECT_LT(outside, int(compared / 10));

        // After a flush the decoder starts again from its reset state.
        d->Flush();
        std::vector<uint8_t> head(codes.begin(), codes.begin() + bits * 10);
        ASSERT_EQ(d->WriteSample(Sample(head, 80).ObjectPointer()), 0);
        CAudioSample* out = nullptr;
        ASSERT_EQ(d->ReadSample(out), 0);
        EXPECT_EQ(Values<int16_t>(Bytes(out)), std::vector<int16_t>(pcm.begin(), pcm.begin() + 80));
        out->Release();
    }
}

// The decoder's A-law output pinned for every rate over two code streams: codes
// drawn evenly (the adaptation runs to its limits, tone and transition detection
// fire) and codes of small magnitude with random signs (the predictors settle).
// Any change of arithmetic in the decoder changes one of these.
TEST(WaveDecompressors, G726KeepsItsALawBytesForEveryRate) {
    struct Case {
        int bits;
        bool small;
        uint64_t hash;
    };
    const Case cases[] = {
        {2, false, 0xf7657c26f923ca24}, {2, true, 0xb244c1efbba3cb78}, {3, false, 0x4b3b246bdbe9724b},
        {3, true, 0xb6673cf1241b2750},  {4, false, 0x7f207ba8cb6d9d0a}, {4, true, 0x1d6157924bdaae7e},
        {5, false, 0xc7300630e2d58555}, {5, true, 0xfeb63127403fb943},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << (c.small ? " small" : " even"));
        std::mt19937 random(uint32_t(c.bits * 2 + (c.small ? 1 : 0)));
        G726State state;
        G726Reset(state);
        const int sign = 1 << (c.bits - 1);
        uint64_t hash = 1469598103934665603ull;
        for (int n = 0; n < 40000; ++n) {
            const uint32_t r = random();
            const int code = c.small ? int((r >> 8) % 3u) | ((r & 1) != 0 ? sign : 0) : int(r >> 27) & (2 * sign - 1);
            hash = (hash ^ G726DecodeALaw(state, code, c.bits)) * 1099511628211ull;
        }
        EXPECT_EQ(hash, c.hash) << std::hex << "0x" << hash;
    }
}

TEST(WaveDecompressors, NamedValuesAndBlockLayouts) {
    {
        // µ-law 0xFF is 0 and 0x00 is -32124.
        std::vector<uint8_t> format = {7, 0, 1, 0, 0x40, 0x1F, 0, 0, 0, 0, 0, 0, 1, 0, 8, 0};
        RObject<CAudioDecompressor> d = Begin(new CG711Decompressor(), WaveFormatCode(7), format);
        CAudioSample* out = nullptr;
        ASSERT_EQ(d->Decompress(Sample({0xFF, 0x00}, 2).ObjectPointer(), out), 0);
        EXPECT_EQ(Values<int16_t>(Bytes(out)), (std::vector<int16_t>{0, -32124}));
        ReleaseReference(out);
        out = nullptr;
    }
    {
        // A mono IMA block of 256 bytes and 505 samples: the header predictor, then 63 rounds.
        std::vector<uint8_t> format = {0x11, 0, 1, 0, 0x22, 0x56, 0, 0, 0,    0,
                                       0,    0, 0, 1, 4,    0,    2, 0, 0xF9, 1};
        RObject<CAudioDecompressor> d = Begin(new CImaAdpcmDecompressor(), WaveFormatCode(0x11), format);
        std::vector<uint8_t> block(256, 0x00);
        block[0] = 0x34;
        block[1] = 0x12; // predictor 0x1234, step index 0
        CAudioSample* out = nullptr;
        ASSERT_EQ(d->Decompress(Sample(block, 505).ObjectPointer(), out), 0);
        const std::vector<int16_t> v = Values<int16_t>(Bytes(out));
        ASSERT_EQ(v.size(), 505u);
        EXPECT_EQ(v[0], 0x1234);
        // Nibble 0 adds step / 8 and lowers the index: 7 / 8 is 0 at index 0.
        EXPECT_EQ(v[504], 0x1234);
        ReleaseReference(out);
        out = nullptr;
    }
    {
        // Microsoft ADPCM stereo: sample 2 of both channels, then sample 1, then nibbles high-left.
        // Block align 18, 6 samples per block, coefficient pairs (256, 0) and (512, -256).
        std::vector<uint8_t> format = {2, 0,  2, 0, 0x22, 0x56, 0, 0, 0,    0, 0, 0, 18,   0, 4,
                                       0, 12, 0, 6, 0,    2,    0, 0, 0x01, 0, 0, 0, 0x02, 0, 0xFF};
        // Predictor pair 0 = (256, 0); delta 16; samples 1 = 100 / -100, samples 2 = 7 / -7.
        std::vector<uint8_t> block = {0, 0, 16, 0, 16, 0, 100, 0, 0x9C, 0xFF, 7, 0, 0xF9, 0xFF, 0x1F, 0x00};
        block.resize(18);
        RObject<CAudioDecompressor> d = Begin(new CAdpcmDecompressor(), WaveFormatCode(2), format);
        CAudioSample* out = nullptr;
        ASSERT_EQ(d->Decompress(Sample(block, 6).ObjectPointer(), out), 0);
        const std::vector<int16_t> v = Values<int16_t>(Bytes(out));
        ASSERT_GE(v.size(), 6u);
        EXPECT_EQ(std::vector<int16_t>(v.begin(), v.begin() + 6),
                  (std::vector<int16_t>{7, -7, 100, -100, 116, -116}));
        ReleaseReference(out);
        out = nullptr;
        // A predictor index beyond the table is refused; the next good block decodes.
        std::vector<uint8_t> bad = block;
        bad[0] = 9;
        EXPECT_EQ(d->Decompress(Sample(bad, 6).ObjectPointer(), out), RESULT_ERROR);
        ASSERT_EQ(d->Decompress(Sample(block, 6).ObjectPointer(), out), 0);
        EXPECT_EQ(Values<int16_t>(Bytes(out))[4], 116);
        ReleaseReference(out);
        out = nullptr;
    }
}

TEST(WaveDecompressors, MissingConfigurationAndTruncatedBlocks) {
    RObject<CAudioDecompressor> d(new CImaAdpcmDecompressor());
    ASSERT_EQ(d->SetInputProperties(Properties(WaveFormatCode(0x11), 1, 22050).ObjectPointer()), 0);
    EXPECT_EQ(d->Begin(), RESULT_FILTER_NO_CONFIGURATION);
    // An IMA record without its extension.
    std::vector<uint8_t> plain = {0x11, 0, 1, 0, 0x22, 0x56, 0, 0, 0, 0, 0, 0, 0, 1, 4, 0};
    RObject<CAudioDecompressor> e(new CImaAdpcmDecompressor());
    RObject<CAudioProperties> p = Properties(WaveFormatCode(0x11), 1, 22050);
    RObject<CByteArray> bytes(new CByteArray(plain.data(), int(plain.size())));
    RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes.ObjectPointer()));
    p->AddExtension(extension.ObjectPointer());
    ASSERT_EQ(e->SetInputProperties(p.ObjectPointer()), 0);
    EXPECT_EQ(e->Begin(), RESULT_FILTER_NO_CONFIGURATION);

    // Half a block decodes nothing and stays silent; the whole block after it decodes.
    std::vector<uint8_t> format = {0x11, 0, 1, 0, 0x22, 0x56, 0, 0, 0, 0, 0, 0, 0, 1, 4, 0, 2, 0, 0xF9, 1};
    RObject<CAudioDecompressor> f = Begin(new CImaAdpcmDecompressor(), WaveFormatCode(0x11), format);
    std::vector<uint8_t> block(256, 0x77);
    block[0] = 0x10;
    block[1] = 0;
    block[2] = 20;
    block[3] = 0;
    CAudioSample* out = nullptr;
    ASSERT_EQ(f->Decompress(
                  Sample(std::vector<uint8_t>(block.begin(), block.begin() + 128), 505).ObjectPointer(), out),
              0);
    EXPECT_EQ(Values<int16_t>(Bytes(out)), std::vector<int16_t>(505, 0));
    ReleaseReference(out);
    out = nullptr;
    ASSERT_EQ(f->Decompress(Sample(block, 505).ObjectPointer(), out), 0);
    EXPECT_EQ(Values<int16_t>(Bytes(out))[0], 0x10);
    ReleaseReference(out);
    out = nullptr;

    for (uint32_t id :
         {FourCharCode("IMA "), FourCharCode("DPCM"), FourCharCode("G711"), FourCharCode("G726")})
        EXPECT_TRUE(ComponentCatalogue::Register(ComponentKind::AudioDecompressor, id, "wave codec"));
}

} // namespace
