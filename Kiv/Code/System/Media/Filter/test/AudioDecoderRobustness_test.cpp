// Every audio decoder fed random bytes with random durations: answers a
// result, never writes past its output, and decodes again afterwards.
#include "AudioTestSupport.h"
#include "Media/Audio/Acm/CAdpcmDecompressor.h"
#include "Media/Audio/Acm/CG711Decompressor.h"
#include "Media/Audio/Acm/CG726Decompressor.h"
#include "Media/Audio/Acm/CImaAdpcmDecompressor.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/Filter/AudioDecompressors/CAacDecompressor.h"
#include "Media/Filter/AudioDecompressors/CFramedAudioDecompressor.h"
#include "Media/Mpeg4/CMpeg4Ac3Properties.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using namespace Orvelle::Kiv;
using namespace audiotest;

RObject<CAudioProperties> WithWave(unsigned format, int channels, int rate, std::vector<uint8_t> wave) {
    RObject<CAudioProperties> p = Properties(format, channels, rate);
    RObject<CByteArray> bytes(new CByteArray(wave.data(), int(wave.size())));
    RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes.ObjectPointer()));
    p->AddExtension(extension.ObjectPointer());
    return p;
}

// AAC-LC stereo at 44.1 kHz with its configuration.
RObject<CAudioProperties> AacStereo() {
    RObject<CAudioProperties> p = Properties(FourCharCode("mp4a"), 2, 44100);
    const std::vector<uint8_t> config = CMpeg4AudioSpecificConfigData::Make(2, 44100, 2);
    RObject<CMpeg4AudioSpecificConfigData> data(new CMpeg4AudioSpecificConfigData());
    data->Read(config.data(), int(config.size()));
    RObject<CMpeg4AudioProperties> extension(new CMpeg4AudioProperties(data.ObjectPointer()));
    p->AddExtension(extension.ObjectPointer());
    return p;
}

struct Decoder {
    const char* name;
    std::function<CAudioDecompressor*()> make;
    std::function<RObject<CAudioProperties>()> properties;
};

std::vector<Decoder> Decoders() {
    return {
        {"IMA", [] { return new CImaAdpcmDecompressor(); },
         [] {
             return WithWave(WaveFormatCode(0x11), 2, 22050,
                             {0x11, 0, 2, 0, 0x22, 0x56, 0, 0, 0, 0, 0, 0, 0, 2, 4, 0, 2, 0, 0xF9, 1});
         }},
        {"MS ADPCM", [] { return new CAdpcmDecompressor(); },
         [] {
             return WithWave(WaveFormatCode(2), 2, 22050,
                             {2, 0,  2, 0,    0x22, 0x56, 0, 0, 0, 0, 0, 0, 0, 2, 4,
                              0, 12, 0, 0xF4, 1,    2,    0, 0, 1, 0, 0, 0, 2, 0, 0xFF});
         }},
        {"G.711", [] { return new CG711Decompressor(); },
         [] {
             return WithWave(WaveFormatCode(7), 2, 8000,
                             {7, 0, 2, 0, 0x40, 0x1F, 0, 0, 0, 0, 0, 0, 2, 0, 8, 0});
         }},
        {"G.726", [] { return new CG726Decompressor(); },
         [] {
             return WithWave(WaveFormatCode(0x45), 1, 8000,
                             {0x45, 0, 1, 0, 0x40, 0x1F, 0, 0, 0, 0, 0, 0, 1, 0, 3, 0});
         }},
        {"MP3", [] { return new CMp3Decompressor(); },
         [] { return Properties(FourCharCode(".mp3"), 2, 44100); }},
        {"AC-3", [] { return new CAc3Decompressor(); },
         [] {
             RObject<CAudioProperties> p = Properties(FourCharCode("ac-3"), 2, 48000);
             RObject<CMpeg4Ac3SpecificBox> box(new CMpeg4Ac3SpecificBox());
             RObject<CMpeg4Ac3Properties> extension(new CMpeg4Ac3Properties(box));
             p->AddExtension(extension.ObjectPointer());
             return p;
         }},
        {"AAC", [] { return new CAacDecompressor(); }, AacStereo},
        {"CoreAudio", [] { return new CCoreAudioDecompressor(); }, AacStereo},
        {"331M", [] { return new CSmpte331Decompressor(); },
         [] { return Properties(FourCharCode("331m"), 8, 48000); }},
    };
}

TEST(AudioDecoderRobustness, RandomInputGivesResultsNotCrashes) {
    std::mt19937 random(1234);
    for (const Decoder& k : Decoders()) {
        SCOPED_TRACE(k.name);
        RObject<CAudioDecompressor> d(k.make());
        ASSERT_EQ(d->SetInputProperties(k.properties().ObjectPointer()), 0);
        ASSERT_EQ(d->Begin(), 0);
        const int channels = d->GetOutputProperties()->GetChannels();
        const int width = CAudioProperties::GetBytesPerSample(d->GetOutputFormat());
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bytes(random() % 3000);
            for (uint8_t& b : bytes)
                b = uint8_t(random());
            // Now and then something that looks like a frame header.
            if (bytes.size() > 8 && round % 3 == 0) {
                bytes[0] = round % 2 ? 0xFF : 0x0B;
                bytes[1] = round % 2 ? 0xFB : 0x77;
            }
            const int duration = int(random() % 5000);
            const int result = d->WriteSample(Sample(bytes, duration).ObjectPointer());
            EXPECT_LE(result, 0);
            ReadReady(d.ObjectPointer(), [&](CAudioSample* out) {
                // Every output holds exactly what it says it holds.
                EXPECT_EQ(Bytes(out).size(), size_t(out->GetDuration()) * channels * width);
            });
        }
        d->WriteSample(nullptr);
        ReadReady(d.ObjectPointer(), [](CAudioSample*) {});
        // Still usable: a fresh start takes an empty packet of a known length.
        ASSERT_EQ(d->Begin(), 0);
        RObject<CAudioSample> empty(new CAudioSample(480, 1));
        ASSERT_EQ(d->WriteSample(empty.ObjectPointer()), 0);
        CAudioSample* out = nullptr;
        ASSERT_EQ(d->ReadSample(out), 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetDuration(), 480);
        out->Release();
    }
}

TEST(AudioDecoderRobustness, FormatRecordsThatCannotBeDecodedAreRefused) {
    // Block align 0, no channels, more channels than a frame holds, a record cut short.
    const std::vector<std::vector<uint8_t>> records = {
        {0x11, 0, 1, 0, 0x22, 0x56, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 0xF9, 1},
        {0x11, 0, 0, 0, 0x22, 0x56, 0, 0, 0, 0, 0, 0, 0, 1, 4, 0, 2, 0, 0xF9, 1},
        {0x11, 0, 200, 0, 0x22, 0x56, 0, 0, 0, 0, 0, 0, 0, 1, 4, 0, 2, 0, 0xF9, 1},
        {0x11, 0, 1, 0, 0x22},
    };
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        RObject<CAudioDecompressor> d(new CImaAdpcmDecompressor());
        ASSERT_EQ(d->SetInputProperties(WithWave(WaveFormatCode(0x11), 1, 22050, records[i]).ObjectPointer()),
                  0);
        EXPECT_LT(d->Begin(), 0);
    }
    // A block too small for the samples it claims decodes nothing rather than reading on.
    RObject<CAudioDecompressor> d(new CImaAdpcmDecompressor());
    ASSERT_EQ(d->SetInputProperties(
                  WithWave(WaveFormatCode(0x11), 1, 22050,
                           {0x11, 0, 1, 0, 0x22, 0x56, 0, 0, 0, 0, 0, 0, 8, 0, 4, 0, 2, 0, 0xF9, 1})
                      .ObjectPointer()),
              0);
    ASSERT_EQ(d->Begin(), 0);
    EXPECT_EQ(d->WriteSample(Sample(std::vector<uint8_t>(64, 1), 505).ObjectPointer()), RESULT_FORMAT_ERROR);
}

} // namespace
