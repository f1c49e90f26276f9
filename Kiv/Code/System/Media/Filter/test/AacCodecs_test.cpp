// The AAC components and the system audio converter's: decoding what ffmpeg
// encoded, and ffmpeg decoding what they encode.
#include "AudioTestSupport.h"
#include "ComponentCatalogue.h"
#include "Media/Filter/AudioCodecResults.h"
#include "Media/Filter/AudioCompressors/CAacCompressor.h"
#include "Media/Filter/AudioDecompressors/AacChannelLayout.h"
#include "Media/Filter/AudioDecompressors/CAacDecompressor.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/PropertyKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace Orvelle::Kiv;
using namespace audiotest;

std::vector<int16_t> Tones(int frames, int channels, int rate) {
    std::vector<int16_t> s(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[size_t(i) * channels + c] = int16_t(9000 * std::sin(2 * M_PI * (330.0 * (c + 1)) * i / rate) +
                                                  2500 * std::sin(2 * M_PI * (3100.0 + 200 * c) * i / rate));
    return s;
}

// The raw access units of an ADTS stream.
std::vector<std::vector<uint8_t>> AdtsUnits(const std::vector<uint8_t>& s) {
    std::vector<std::vector<uint8_t>> units;
    for (size_t at = 0; at + 7 <= s.size();) {
        if (s[at] != 0xFF || (s[at + 1] & 0xF0) != 0xF0) break;
        const size_t header = (s[at + 1] & 1) ? 7 : 9;
        const size_t length = size_t((s[at + 3] & 3) << 11 | s[at + 4] << 3 | s[at + 5] >> 5);
        if (length < header || at + length > s.size()) break;
        units.emplace_back(s.begin() + long(at + header), s.begin() + long(at + length));
        at += length;
    }
    return units;
}

// ADTS around raw AAC-LC access units, so ffmpeg can read them.
std::vector<uint8_t> Adts(const std::vector<std::vector<uint8_t>>& units, int rateIndex, int channels) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& unit : units) {
        const size_t length = unit.size() + 7;
        const uint8_t header[7] = {0xFF,
                                   0xF1,
                                   uint8_t(1 << 6 | rateIndex << 2 | channels >> 2),
                                   uint8_t((channels & 3) << 6 | length >> 11),
                                   uint8_t(length >> 3),
                                   uint8_t((length & 7) << 5 | 0x1F),
                                   0xFC};
        out.insert(out.end(), header, header + 7);
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

RObject<CAudioProperties> AacProperties(const std::vector<uint8_t>& config, int channels, int rate) {
    RObject<CAudioProperties> p = Properties(FourCharCode("mp4a"), channels, rate);
    RObject<CMpeg4AudioSpecificConfigData> data(new CMpeg4AudioSpecificConfigData());
    EXPECT_EQ(data->Read(config.data(), int(config.size())), 0);
    RObject<CMpeg4AudioProperties> extension(new CMpeg4AudioProperties(data.ObjectPointer()));
    p->AddExtension(extension.ObjectPointer());
    return p;
}

std::vector<int16_t> DecodeUnits(CAudioDecompressor* d, const std::vector<std::vector<uint8_t>>& units) {
    std::vector<int16_t> pcm;
    auto read = [&] { ReadPcm(d, pcm); };
    for (const std::vector<uint8_t>& unit : units) {
        EXPECT_EQ(d->WriteSample(Sample(unit, 1, 1024).ObjectPointer()), 0);
        read();
    }
    d->WriteSample(nullptr);
    read();
    return pcm;
}

struct Stream {
    std::vector<std::vector<uint8_t>> units;
    std::vector<int16_t> reference;
};

Stream FfmpegAac(const TempDir& dir, int channels, const char* layout) {
    WriteFile(dir / "in.raw", Raw(Tones(44100, channels, 44100)));
    audiotest::Run("ffmpeg -y -f s16le -ar 44100 -ac " + std::to_string(channels) + " -channel_layout '" +
                   layout + "' -i " + (dir / "in.raw") + " -c:a aac -b:a 192k -f adts " + (dir / "out.aac"));
    audiotest::Run("ffmpeg -y -i " + (dir / "out.aac") + " -f s16le " + (dir / "ref.raw"));
    return {AdtsUnits(ReadFile(dir / "out.aac")), Values<int16_t>(ReadFile(dir / "ref.raw"))};
}

TEST(AacCodecs, BothDecodersMatchFfmpegAndLabelTheLayout) {
    struct Case {
        int channels;
        const char* layout;
        std::vector<int> labels;
        std::vector<int> fromFfmpeg;
    };
    const Case cases[] = {{2, "stereo", {1, 2}, {0, 1}},
                          // Configuration 6: C L R Ls Rs LFE, where ffmpeg writes L R C LFE Ls Rs.
                          {6, "5.1", {3, 1, 2, 5, 6, 4}, {2, 0, 1, 4, 5, 3}}};
    for (const Case& k : cases) {
        TempDir dir;
        const Stream s = FfmpegAac(dir, k.channels, k.layout);
        ASSERT_GT(s.units.size(), 40u);
        const std::vector<uint8_t> config = CMpeg4AudioSpecificConfigData::Make(2, 44100, k.channels);
        for (int which = 0; which < 2; ++which) {
            SCOPED_TRACE(std::string(k.layout) + (which == 0 ? " MP4A" : " CORA"));
            RObject<CAudioDecompressor> d(which == 0
                                              ? static_cast<CAudioDecompressor*>(new CAacDecompressor())
                                              : new CCoreAudioDecompressor());
            ASSERT_EQ(d->SetInputProperties(AacProperties(config, k.channels, 44100).ObjectPointer()), 0);
            ASSERT_EQ(d->Begin(), 0);
            const CAudioProperties* out = d->GetOutputProperties();
            ASSERT_EQ(out->GetChannels(), k.channels);
            for (int c = 0; c < k.channels; ++c) {
                int label = 0;
                out->GetChannelLabel(c, label);
                EXPECT_EQ(label, k.labels[size_t(c)]);
            }
            const std::vector<int16_t> pcm = DecodeUnits(d.ObjectPointer(), s.units);
            ASSERT_EQ(pcm.size(), s.reference.size());
            bool same = true;
            for (size_t i = 0; i < pcm.size() && same; ++i) {
                const size_t frame = i / size_t(k.channels), channel = i % size_t(k.channels);
                same = pcm[i] == s.reference[frame * size_t(k.channels) + size_t(k.fromFfmpeg[channel])];
            }
            EXPECT_TRUE(same);
        }
    }
}

TEST(AacCodecs, DamagedUnitsFailAloneAndConfigurationsAreRequired) {
    TempDir dir;
    const Stream s = FfmpegAac(dir, 2, "stereo");
    const std::vector<uint8_t> config = CMpeg4AudioSpecificConfigData::Make(2, 44100, 2);
    RObject<CAudioDecompressor> d(new CAacDecompressor());
    ASSERT_EQ(d->SetInputProperties(AacProperties(config, 2, 44100).ObjectPointer()), 0);
    ASSERT_EQ(d->Begin(), 0);
    std::vector<uint8_t> damaged(s.units[5].size(), 0xA5);
    std::vector<uint8_t> truncated(s.units[6].begin(), s.units[6].begin() + long(s.units[6].size() / 3));
    for (size_t i = 0; i < 12; ++i) {
        const std::vector<uint8_t>& unit = i == 5 ? damaged : i == 6 ? truncated : s.units[i];
        const int result = d->WriteSample(Sample(unit, 1, 1024).ObjectPointer());
        if (i == 5) {
            EXPECT_EQ(result, RESULT_ERROR);
        } else if (i != 6) {
            EXPECT_EQ(result, 0) << i;
        }
    }
    // The units after the damage decode again.
    int decoded = 0;
    ReadReady(d.ObjectPointer(), [&](CAudioSample* out) {
        EXPECT_EQ(out->GetDuration(), 1024);
        ++decoded;
    });
    EXPECT_GE(decoded, 10);

    // No configuration: nothing to decode with.
    RObject<CAudioDecompressor> bare(new CAacDecompressor());
    ASSERT_EQ(bare->SetInputProperties(Properties(FourCharCode("mp4a"), 2, 44100).ObjectPointer()), 0);
    EXPECT_EQ(bare->Begin(), RESULT_FILTER_NO_CONFIGURATION);
}

TEST(AacCodecs, ParametricStereoAnnouncesStereoAndPriming) {
    // AOT 29, 24 kHz core, one channel, extension at 48 kHz, core AOT 2.
    const std::vector<uint8_t> ps = {0xEB, 0x09, 0x88, 0x00};
    RObject<CAacDecompressor> d(new CAacDecompressor());
    ASSERT_EQ(d->SetInputProperties(AacProperties(ps, 1, 24000).ObjectPointer()), 0);
    ASSERT_EQ(d->SetOutputFormat(FourCharCode("sowt")), 0);
    const CAudioProperties* out = d->GetOutputProperties();
    EXPECT_EQ(out->GetChannels(), 2);
    EXPECT_EQ(out->GetSampleRate(), 48000);
    int left = 0, right = 0;
    out->GetChannelLabel(0, left);
    out->GetChannelLabel(1, right);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 2);
    int32_t priming = -1;
    out->GetProperty(AudioPrimingProperty, priming);
    EXPECT_EQ(priming, 480);
}

TEST(AacCodecs, CoreAudioDecodesMpegLayerThreeAndRefusesLayerTwo) {
    RObject<CCoreAudioDecompressor> d(new CCoreAudioDecompressor());
    RObject<CAudioProperties> two = Properties(FourCharCode("mpga"), 2, 44100);
    two->SetProperty(AudioProperty::MpegLayer, uint8_t(2));
    EXPECT_EQ(d->Evaluate(two.ObjectPointer()), 0);

    TempDir dir;
    WriteFile(dir / "in.raw", Raw(Tones(22050, 2, 44100)));
    audiotest::Run("ffmpeg -y -f s16le -ar 44100 -ac 2 -i " + (dir / "in.raw") +
                   " -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3 " + (dir / "out.mp3"));
    audiotest::Run("ffmpeg -y -i " + (dir / "out.mp3") + " -f s16le " + (dir / "ref.raw"));
    const std::vector<uint8_t> stream = ReadFile(dir / "out.mp3");
    const std::vector<int16_t> reference = Values<int16_t>(ReadFile(dir / "ref.raw"));
    RObject<CAudioProperties> three = Properties(FourCharCode("mpga"), 2, 44100);
    three->SetProperty(AudioProperty::MpegLayer, uint8_t(1));
    EXPECT_EQ(d->Evaluate(three.ObjectPointer()), 128);
    ASSERT_EQ(d->SetInputProperties(three.ObjectPointer()), 0);
    ASSERT_EQ(d->Begin(), 0);
    // Four frames of 417 or 418 bytes at a time (128 kbit/s at 44.1 kHz).
    std::vector<int16_t> pcm;
    size_t at = 0;
    while (at + 4 <= stream.size()) {
        size_t end = at;
        for (int k = 0; k < 4 && end + 4 <= stream.size(); ++k)
            end += 417 + ((stream[end + 2] >> 1) & 1);
        end = std::min(end, stream.size());
        ASSERT_EQ(
            d->WriteSample(
                Sample(std::vector<uint8_t>(stream.begin() + long(at), stream.begin() + long(end)), 4 * 1152)
                    .ObjectPointer()),
            0);
        ReadPcm(d.ObjectPointer(), pcm);
        at = end;
    }
    ASSERT_EQ(pcm.size(), reference.size());
    EXPECT_TRUE(pcm == reference);
}

// Encodes the signal with the compressor in blocks, drains it, and answers the packets.
std::vector<std::vector<uint8_t>> EncodeAll(CAudioCompressor* c, const std::vector<int16_t>& input,
                                            int channels, int block) {
    std::vector<std::vector<uint8_t>> packets;
    auto read = [&] {
        ReadReady(c, [&](CAudioSample* s) {
            EXPECT_EQ(s->GetDuration(), 1024);
            packets.push_back(Bytes(s));
        });
    };
    const int frames = int(input.size()) / channels;
    for (int first = 0; first < frames; first += block) {
        const int n = std::min(block, frames - first);
        std::vector<int16_t> part(input.begin() + long(first) * channels,
                                  input.begin() + long(first + n) * channels);
        EXPECT_EQ(c->WriteSample(Sample(Raw(part), n).ObjectPointer()), 0);
        read();
    }
    EXPECT_EQ(c->WriteSample(nullptr), 0);
    read();
    return packets;
}

// Signal-to-noise ratio of ffmpeg's decoding of the packets against the input,
// with the encoder's one frame of delay taken off.
double DecodedSnr(const TempDir& dir, const std::vector<std::vector<uint8_t>>& packets,
                  const std::vector<int16_t>& input, int channels) {
    WriteFile(dir / "ours.aac", Adts(packets, 4, channels));
    audiotest::Run("ffmpeg -y -i " + (dir / "ours.aac") + " -f s16le " + (dir / "ours.raw"));
    const std::vector<int16_t> decoded = Values<int16_t>(ReadFile(dir / "ours.raw"));
    const size_t delay = size_t(1024) * channels;
    double signal = 0, noise = 0;
    for (size_t i = 0; i < input.size() && i + delay < decoded.size(); ++i) {
        signal += double(input[i]) * input[i];
        noise += (double(decoded[i + delay]) - input[i]) * (double(decoded[i + delay]) - input[i]);
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

TEST(AacCodecs, EncodedStreamsDecodeWithFfmpeg) {
    const std::vector<int16_t> input = Tones(44100, 2, 44100);
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "Intel AAC" : "Core Audio Compressor");
        TempDir dir;
        RObject<CAudioCompressor> c(which == 0 ? static_cast<CAudioCompressor*>(new CAacCompressor())
                                               : new CCoreAudioCompressor());
        ASSERT_EQ(c->SetInputProperties(Properties(FourCharCode("sowt"), 2, 44100).ObjectPointer()), 0);
        ASSERT_EQ(c->SetOutputFormat(FourCharCode("mp4a")), 0);
        EXPECT_EQ(c->GetOutputProperties()->GetBitRate(), which == 0 ? 160000 : 192000);
        CMpeg4AudioSpecificConfigData* config = AacConfigOf(c->GetOutputProperties());
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->GetObjectType(), 2);
        EXPECT_EQ(config->GetSamplingFrequency(), 44100);
        EXPECT_EQ(config->GetChannelConfiguration(), 2);
        config->Release();
        ASSERT_EQ(c->Begin(), 0);
        const std::vector<std::vector<uint8_t>> packets = EncodeAll(c.ObjectPointer(), input, 2, 2500);
        // 44100 frames make 44 frames, the last completed with silence, plus the encoder's delay.
        EXPECT_GE(packets.size(), 44u);
        EXPECT_LE(packets.size(), 46u);
        const double snr = DecodedSnr(dir, packets, input, 2);
        RecordProperty("snr", std::to_string(snr));
        EXPECT_GT(snr, 25.0);
    }
}

TEST(AacCodecs, CompressorCarriesWhatIsShortOfAFrame) {
    RObject<CAacCompressor> c(new CAacCompressor());
    ASSERT_EQ(c->SetInputProperties(Properties(FourCharCode("sowt"), 1, 48000).ObjectPointer()), 0);
    ASSERT_EQ(c->Begin(), 0);
    ASSERT_EQ(c->WriteSample(Sample(Raw(Tones(2500, 1, 48000)), 2500).ObjectPointer()), 0);
    EXPECT_EQ(c->GetCarriedFrames(), 452);
    ASSERT_EQ(c->WriteSample(Sample(Raw(Tones(572, 1, 48000)), 572).ObjectPointer()), 0);
    EXPECT_EQ(c->GetCarriedFrames(), 0);
    for (uint32_t id : {FourCharCode("mp4a"), FourCharCode("caac")})
        EXPECT_TRUE(ComponentCatalogue::Register(ComponentKind::AudioCompressor, id, "aac"));
    for (uint32_t id : {FourCharCode("MP4A"), FourCharCode("CORA")})
        EXPECT_TRUE(ComponentCatalogue::Register(ComponentKind::AudioDecompressor, id, "aac"));
}

} // namespace
