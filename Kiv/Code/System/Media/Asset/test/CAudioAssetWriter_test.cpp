// The older audio track writer into container writers, read back by ffprobe
// and ffmpeg: PCM converted into the stored byte order bit for bit, PCM
// compressed to AAC, and the inputs it refuses.
#include "AssetTestFiles.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/Asset/CAssetReader.h"
#include "Media/Asset/CAudioAssetWriter.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/Container/CContainer.h"
#include "CByteArray.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

CAudioProperties* Pcm(uint32_t format, int channels, int rate) {
    auto* out = new CAudioProperties();
    out->SetFormat(format);
    out->SetSampleRate(rate);
    out->SetChannels(channels);
    out->SetBitsPerSample(16);
    out->SetBytesPerFrame(2 * channels);
    out->SetFramesPerPacket(1);
    out->SetBytesPerPacket(2 * channels);
    return out;
}

// Two tones, interleaved 16-bit.
std::vector<int16_t> Tones(int frames) {
    std::vector<int16_t> values(2 * static_cast<size_t>(frames));
    for (int f = 0; f < frames; f++) {
        values[2 * static_cast<size_t>(f)] =
            static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * f / 48000.0));
        values[2 * static_cast<size_t>(f) + 1] =
            static_cast<int16_t>(6000 * std::sin(2 * M_PI * 660 * f / 48000.0));
    }
    return values;
}

// A container of the code at path with one audio track of output, fed
// frames of tones in chunks through the writer.
void WriteTones(const std::string& path, uint32_t code, CAudioProperties* output, int frames, int chunk) {
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerWriter> container(CContainerWriter::Create(name, code));
    ASSERT_NE(container, nullptr);
    RObject<CAudioProperties> source(Pcm(FourCharCode("sowt"), 2, 48000));
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    RObject<CAudioAssetWriter> writer(new CAudioAssetWriter(container, 0, codecs, source, output));
    ASSERT_EQ(writer->Begin(), 0);
    // The track takes the writer's description: for a compressor, with its configuration.
    CAudioProperties* raw = nullptr;
    ASSERT_EQ(writer->GetProperties(raw), 0);
    RObject<CAudioProperties> stored(raw);
    EXPECT_EQ(stored->GetFormat(), output->GetFormat());
    ASSERT_GE(container->AddAudioMedia(stored), 0);
    ASSERT_EQ(container->BeginIndex(), 0);
    const std::vector<int16_t> tones = Tones(frames);
    for (int at = 0; at < frames; at += chunk) {
        const int n = std::min(chunk, frames - at);
        ASSERT_EQ(writer->AddSamples(reinterpret_cast<const unsigned char*>(tones.data() + 2 * at), 4 * n, n),
                  2);
    }
    ASSERT_EQ(writer->End(), 0);
    ASSERT_EQ(container->EndIndex(), 0);
}

class AudioAssetWriterFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool registered =
            ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("mov "),
                                         "Mov Container Writer") &&
            ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("mp4 "),
                                         "Mpeg4 Container Writer") &&
            ComponentCatalogue::Register(ComponentKind::AudioCompressor, FourCharCode("mp4a"), "aac");
        EXPECT_TRUE(registered);
    }
};

} // namespace

TEST_F(AudioAssetWriterFiles, PcmIsStoredInTheOutputByteOrderBitForBit) {
    TempFolder folder;
    RObject<CAudioProperties> output(Pcm(FourCharCode("twos"), 2, 48000));
    WriteTones(folder.Path("pcm.mov"), FourCharCode("mov "), output, 48000, 1000);
    const std::string streams =
        RunCommand("ffprobe -v error -show_entries stream=codec_name,channels,sample_rate,duration "
                   "-of csv=p=0 " +
                   folder.Path("pcm.mov"));
    EXPECT_EQ(streams, "pcm_s16be,48000,2,1.000000\n");
    RunCommand("ffmpeg -nostdin -v error -y -i " + folder.Path("pcm.mov") + " -f s16le " +
               folder.Path("pcm.raw"));
    EXPECT_EQ(ReadPcm16(folder.Path("pcm.raw")), Tones(48000));
}

TEST_F(AudioAssetWriterFiles, PcmIsCompressedWhenTheOutputIsNot) {
    TempFolder folder;
    RObject<CAudioProperties> output(new CAudioProperties());
    output->SetFormat(FourCharCode("mp4a"));
    output->SetSampleRate(48000);
    output->SetChannels(2);
    output->SetFramesPerPacket(1024);
    WriteTones(folder.Path("aac.mp4"), FourCharCode("mp4 "), output, 48000, 700);
    const std::string streams =
        RunCommand("ffprobe -v error -show_entries stream=codec_name,channels,sample_rate "
                   "-of csv=p=0 " +
                   folder.Path("aac.mp4"));
    EXPECT_EQ(streams, "aac,48000,2\n");
    // Every frame is in a packet: 48,000 frames are 47 packets of 1,024 at least.
    std::istringstream packets(RunCommand("ffprobe -v error -select_streams a -show_entries packet=duration "
                                          "-of csv=p=0 " +
                                          folder.Path("aac.mp4")));
    int count = 0;
    std::string line;
    while (std::getline(packets, line))
        count++;
    EXPECT_GE(count, 47);
    EXPECT_LE(count, 49);
    // The tones are there: ffmpeg's decoding matches the source closely at
    // the best alignment (the encoder's delay may or may not be removed).
    RunCommand("ffmpeg -nostdin -v error -y -i " + folder.Path("aac.mp4") + " -f s16le " +
               folder.Path("aac.raw"));
    const std::vector<int16_t> decoded = ReadPcm16(folder.Path("aac.raw"));
    const std::vector<int16_t> source = Tones(48000);
    ASSERT_GE(decoded.size(), 2u * 44000);
    double best = -100.0;
    for (int lag = 0; lag <= 4096; lag++) {
        double signal = 0;
        double noise = 0;
        for (size_t f = 10000; f < 30000; f++)
            for (size_t c = 0; c < 2; c++) {
                const double want = source[2 * f + c];
                const double got = decoded[2 * (f + static_cast<size_t>(lag)) + c];
                signal += want * want;
                noise += (got - want) * (got - want);
            }
        best = std::max(best, 10 * std::log10(signal / std::max(noise, 1.0)));
    }
    EXPECT_GT(best, 20.0);
}

TEST_F(AudioAssetWriterFiles, RefusedInputs) {
    TempFolder folder;
    RObject<CString> name(new CString(folder.Path("refused.mov").c_str()));
    RObject<CContainerWriter> container(CContainerWriter::Create(name, FourCharCode("mov ")));
    ASSERT_NE(container, nullptr);
    RObject<CAudioProperties> pcm(Pcm(FourCharCode("sowt"), 2, 48000));
    RObject<CAudioProperties> aac(new CAudioProperties());
    aac->SetFormat(FourCharCode("mp4a"));
    aac->SetSampleRate(48000);
    aac->SetChannels(2);
    RObject<CAssetCodecs> codecs(new CAssetCodecs());
    struct Case {
        const char* name;
        CAssetCodecs* inventory;
        CAudioProperties* source;
        CAudioProperties* output;
        bool passThru;
        int begin;
    };
    for (const Case c : {Case{"no codecs", nullptr, pcm, pcm, false, RESULT_NULL_POINTER},
                         Case{"no source", codecs, nullptr, pcm, false, RESULT_NULL_POINTER},
                         Case{"coded source", codecs, aac, pcm, false, RESULT_UNEXPECTED},
                         Case{"pass-through across kinds", codecs, aac, pcm, true, RESULT_UNEXPECTED},
                         Case{"pass-through of packets", codecs, aac, aac, true, 0}}) {
        SCOPED_TRACE(c.name);
        RObject<CAudioAssetWriter> writer(
            new CAudioAssetWriter(container, 0, c.inventory, c.source, c.output));
        writer->SetPassThruMode(c.passThru);
        EXPECT_EQ(writer->Begin(), c.begin);
    }
    RObject<CAudioAssetWriter> writer(new CAudioAssetWriter(container, 0, codecs, pcm, pcm));
    ASSERT_EQ(writer->Begin(), 0);
    const unsigned char bytes[40] = {};
    struct Add {
        const char* name;
        const unsigned char* bytes;
        int length;
        int packets;
        int expected;
    };
    for (const Add a :
         {Add{"no bytes", nullptr, 40, 10, RESULT_NULL_POINTER},
          Add{"empty", bytes, 0, 10, RESULT_UNEXPECTED}, Add{"no packets", bytes, 40, 0, RESULT_UNEXPECTED},
          Add{"more packets than bytes", bytes, 40, 11, RESULT_UNEXPECTED},
          Add{"fewer packets than bytes", bytes, 40, 9, RESULT_UNEXPECTED}}) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(writer->AddSamples(a.bytes, a.length, a.packets), a.expected);
    }
    // Pass-through takes samples of the output format only.
    RObject<CAudioAssetWriter> through(new CAudioAssetWriter(container, 0, codecs, pcm, pcm));
    through->SetPassThruMode(true);
    ASSERT_EQ(through->Begin(), 0);
    RObject<CAudioAssetSample> sample(new CAudioAssetSample());
    RObject<CAudioSample> audio(new CAudioSample(10, 1));
    sample->SetAudioSample(0.0, audio, FourCharCode("twos"));
    EXPECT_EQ(through->AddSample(sample), RESULT_FORMAT_ERROR);
    EXPECT_EQ(through->AddSample(nullptr), RESULT_NULL_POINTER);
    EXPECT_EQ(through->SetSourceProperties(nullptr), RESULT_NULL_POINTER);
}
