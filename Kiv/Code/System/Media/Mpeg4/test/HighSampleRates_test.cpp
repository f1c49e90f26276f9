// Sound of 65,536 Hz and more in our MP4 and QuickTime files: the sound
// entry's 16.16 rate cannot hold it, so the writers put out a version-2
// entry. ffprobe and our readers find the rate; ffmpeg decodes the PCM to the
// bytes written and the ALAC to the samples of ffmpeg's own file.
#include "CByteArray.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/CreateDataReference.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "Mpeg4TestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

struct Packet {
    Bytes bytes;
    int frames = 0;
};

RObject<CContainerWriter> NewWriter(const std::string& path, uint32_t kind) {
    static const bool registered =
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mp4 "),
                                     "Mpeg4 Container Writer") &&
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mov "), "Mov Container Writer");
    EXPECT_TRUE(registered);
    RObject<CString> name(new CString(path.c_str()));
    return RObject<CContainerWriter>(CContainerWriter::Create(name.ObjectPointer(), kind));
}

RObject<CContainerReader> OpenReader(const std::string& path) {
    const bool movie = path.size() > 4 && path.compare(path.size() - 4, 4, ".mov") == 0;
    RObject<CContainerReader> reader(movie ? static_cast<CContainerReader*>(new CMovContainerReader())
                                           : new CMpeg4ContainerReader());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    EXPECT_EQ(reader->SetContext(context), 0);
    EXPECT_EQ(reader->BeginIndex(), 0);
    return reader;
}

std::vector<Packet> ReadPackets(CContainerReader* reader) {
    std::vector<Packet> packets;
    for (int i = 0; i < 100000; i++) {
        CAudioSample* raw = nullptr;
        EXPECT_EQ(reader->ReadAudioSample(0, raw), 0);
        if (raw == nullptr) break;
        RObject<CAudioSample> sample(raw);
        EXPECT_EQ(reader->ReadAudioData(0, sample.ObjectPointer()), 0);
        RObject<CLockedDataReference> view(sample->GetLockedDataReference());
        Packet packet;
        if (view != nullptr) packet.bytes.assign(view->GetData(), view->GetData() + view->GetLength());
        packet.frames = sample->GetFrames();
        packets.push_back(std::move(packet));
    }
    return packets;
}

void WriteMovie(const std::string& path, uint32_t kind, CAudioProperties* audio,
                const std::vector<Packet>& packets) {
    RObject<CContainerWriter> writer = NewWriter(path, kind);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->AddAudioMedia(audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (const Packet& packet : packets) {
        RObject<CAudioSample> sample(new CAudioSample(1, packet.frames));
        RObject<CByteArray> array(new CByteArray(packet.bytes.data(), static_cast<int>(packet.bytes.size())));
        RObject<CMediaSampleDataReference> reference;
        CreateAudioDataReference(array.ObjectPointer(), reference);
        sample->SetDataReference(reference.ObjectPointer());
        ASSERT_EQ(writer->WriteAudioSample(0, sample), 0);
    }
    ASSERT_EQ(writer->WriteAudioSample(0, nullptr), 0);
    ASSERT_EQ(writer->EndIndex(), 0);
}

std::string Probe(const std::string& path) {
    return RunCommand("ffprobe -v error -select_streams a:0 -show_entries "
                      "stream=codec_name,sample_rate,channels -of csv=p=0 '" +
                      path + "'");
}

// The version field of the file's first sound entry (its data format at offset 4 of the entry).
int SoundEntryVersion(const std::string& path, const char* format) {
    const Bytes file = ReadFile(path);
    const Bytes stsd = {'s', 't', 's', 'd'};
    const auto at = std::search(file.begin(), file.end(), stsd.begin(), stsd.end());
    // Full box header (4), entry count (4), entry size (4), format (4), 6 reserved, index (2).
    if (at == file.end() || file.end() - at < 30) return -1;
    if (!std::equal(format, format + 4, at + 16)) return -1;
    return (at[28] << 8) | at[29];
}

} // namespace

// PCM written by us at 96 and 192 kHz, 16-bit little-endian and 24-bit
// big-endian, in both kinds of file.
TEST(HighSampleRates, PcmIsWrittenReadAndDecodedAtItsRate) {
    TempFolder folder;
    struct Format {
        const char* code;
        int bits;
        const char* codec;   // as ffprobe names it
        const char* decoded; // ffmpeg's raw format of the same bytes
    } formats[] = {{"sowt", 16, "pcm_s16le", "s16le"}, {"in24", 24, "pcm_s24be", "s24be"}};
    for (const uint32_t kind : {Code("mp4 "), Code("mov ")}) {
        for (const int rate : {96000, 192000}) {
            for (const Format& f : formats) {
                const std::string name =
                    std::string(f.code) + std::to_string(rate) + (kind == Code("mov ") ? ".mov" : ".mp4");
                SCOPED_TRACE(name);
                const int channels = 2, frameBytes = channels * f.bits / 8;
                RObject<CAudioProperties> audio(new CAudioProperties());
                audio->SetFormat(Code(f.code));
                audio->SetSampleRate(rate);
                audio->SetChannels(channels);
                audio->SetBitsPerSample(f.bits);
                audio->SetFramesPerPacket(1);
                audio->SetBytesPerFrame(frameBytes);
                audio->SetBytesPerPacket(frameBytes);
                // A quarter of a second in blocks of 4,000 frames, every byte counted.
                std::vector<Packet> packets;
                Bytes all;
                for (int block = 0; block < rate / 4 / 4000; ++block) {
                    Packet packet;
                    packet.frames = 4000;
                    for (int i = 0; i < packet.frames * frameBytes; ++i)
                        packet.bytes.push_back(static_cast<unsigned char>((block * 131 + i * 7) & 0xFF));
                    all.insert(all.end(), packet.bytes.begin(), packet.bytes.end());
                    packets.push_back(std::move(packet));
                }
                const std::string path = folder.Path(name);
                WriteMovie(path, kind, audio, packets);
                EXPECT_EQ(SoundEntryVersion(path, f.code), 2);
                EXPECT_EQ(Probe(path), std::string(f.codec) + "," + std::to_string(rate) + ",2\n");
                const std::string raw = folder.Path(name + ".raw");
                MediaTest::WriteFile(raw, all);
                EXPECT_EQ(
                    RunCommand("ffmpeg -v error -i '" + path + "' -map 0:a -f " + f.decoded + " - | md5sum"),
                    RunCommand("md5sum < '" + raw + "'"));

                RObject<CContainerReader> reader = OpenReader(path);
                RObject<CAudioProperties> back(reader->GetAudioProperties(0));
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(back->GetFormat(), Code(f.code));
                EXPECT_EQ(back->GetSampleRate(), rate);
                EXPECT_EQ(back->GetChannels(), channels);
                EXPECT_EQ(back->GetBitsPerSample(), f.bits);
                Bytes read;
                for (const Packet& packet : ReadPackets(reader))
                    read.insert(read.end(), packet.bytes.begin(), packet.bytes.end());
                EXPECT_EQ(read, all);
            }
        }
    }
}

// ALAC that ffmpeg encodes at 96 and 192 kHz, read by us and written again
// into both kinds of file: the same stream to ffprobe, the same samples to
// ffmpeg's decoder, the same rate and cookie to our readers.
TEST(HighSampleRates, AlacPacketsCopiedAtTheirRateDecodeAlike) {
    TempFolder folder;
    for (const int rate : {96000, 192000}) {
        const std::string source = folder.Path("alac" + std::to_string(rate) + "-ffmpeg.mov");
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=1000:duration=0.5:sample_rate=" +
                   std::to_string(rate) + " -ac 2 -c:a alac -sample_fmt s32p '" + source + "'");
        const std::string peer = Probe(source);
        ASSERT_EQ(peer, "alac," + std::to_string(rate) + ",2\n");
        const std::string decoded =
            RunCommand("ffmpeg -v error -i '" + source + "' -map 0:a -f s32le - | md5sum");
        RObject<CContainerReader> reader = OpenReader(source);
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        ASSERT_NE(audio, nullptr);
        ASSERT_EQ(audio->GetSampleRate(), rate);
        const std::vector<Packet> packets = ReadPackets(reader);
        ASSERT_FALSE(packets.empty());
        RObject<CDecoderBufferProperties> configuration(audio->GetExtension<CDecoderBufferProperties>());
        ASSERT_NE(configuration, nullptr);
        RObject<CByteArray> cookie(configuration->GetDecoderBuffer());

        for (const uint32_t kind : {Code("mp4 "), Code("mov ")}) {
            const std::string path = folder.Path("alac" + std::to_string(rate) +
                                                 (kind == Code("mov ") ? "-ours.mov" : "-ours.mp4"));
            SCOPED_TRACE(path);
            WriteMovie(path, kind, audio, packets);
            EXPECT_EQ(SoundEntryVersion(path, "alac"), 2);
            EXPECT_EQ(Probe(path), peer);
            EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:a -f s32le - | md5sum"), decoded);

            RObject<CContainerReader> back = OpenReader(path);
            RObject<CAudioProperties> read(back->GetAudioProperties(0));
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->GetFormat(), Code("alac"));
            EXPECT_EQ(read->GetSampleRate(), rate);
            EXPECT_EQ(read->GetChannels(), 2);
            RObject<CDecoderBufferProperties> readConfiguration(
                read->GetExtension<CDecoderBufferProperties>());
            ASSERT_NE(readConfiguration, nullptr);
            RObject<CByteArray> readCookie(readConfiguration->GetDecoderBuffer());
            EXPECT_TRUE(cookie->Equals(readCookie));
            EXPECT_EQ(ReadPackets(back).size(), packets.size());
        }
    }
}
