// The boxes of sample entries built from the properties' codec extensions:
// for sound the codec boxes the extensions hold and the channel layout the
// channel labels say, for MPEG-4 Part 2 video the parsed sequence; alone and
// through the MP4 and QuickTime writers, with ffprobe reading the files.
#include "CByteArray.h"
#include "CString.h"
#include "CaptionTestSupport.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/CreateDataReference.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg2/CMpegContainerWriter.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"
#include "Media/Mpeg4/CMpeg4Ac3Properties.h"
#include "Media/Mpeg4/CMpeg4AlacProperties.h"
#include "Media/Mpeg4/CMpeg4AppleAtoms.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfig.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "Media/Mpeg4/CMpeg4Ec3Properties.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Media/Mpeg4/CMpeg4VideoProperties.h"
#include "Media/Mpeg4/CMpeg4VisualObjectSequence.h"
#include "MediaTestFiles.h"
#include "Mpeg2TsProbe.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using Mpeg2TsProbe::Bytes;

namespace {

RObject<CAudioProperties> Audio(uint32_t format, int channels, const std::vector<int>& labels = {}) {
    RObject<CAudioProperties> audio(new CAudioProperties());
    audio->SetFormat(format);
    audio->SetSampleRate(48000);
    audio->SetChannels(channels);
    for (size_t i = 0; i < labels.size(); i++)
        audio->SetChannelLabel(static_cast<int>(i), labels[i]);
    return audio;
}

Bytes BytesOf(CByteArray* array) {
    return array != nullptr ? Bytes(array->GetData(), array->GetData() + array->GetLength()) : Bytes();
}

// What ffprobe says of a file's first audio stream, by key.
std::map<std::string, std::string> Probed(const std::string& path) {
    std::map<std::string, std::string> fields;
    std::istringstream in(MediaTest::RunCommand(
        "ffprobe -v error -select_streams a:0 -count_packets -show_entries "
        "stream=codec_name,sample_rate,channels,channel_layout,nb_read_packets -of default=nw=1 '" +
        path + "'"));
    for (std::string line; std::getline(in, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

RObject<CContainerWriter> NewWriter(const std::string& path, uint32_t kind, const char* name) {
    ComponentCatalogue::Register(ComponentKind::ContainerWriter, kind, name);
    RObject<CString> file(new CString(path.c_str()));
    return RObject<CContainerWriter>(CContainerWriter::Create(file.ObjectPointer(), kind));
}

// One audio track of the given packets written to a file.
void WriteTrack(CContainerWriter* writer, CAudioProperties* audio, const std::vector<Bytes>& packets,
                int packetCount, int frames) {
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->AddAudioMedia(audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (const Bytes& bytes : packets) {
        RObject<CAudioSample> sample(new CAudioSample(packetCount, frames));
        RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
        RObject<CMediaSampleDataReference> reference;
        ASSERT_EQ(CreateAudioDataReference(array.ObjectPointer(), reference), 0);
        sample->SetDataReference(reference.ObjectPointer());
        ASSERT_EQ(writer->WriteAudioSample(0, sample), 0);
    }
    ASSERT_EQ(writer->WriteAudioSample(0, nullptr), 0);
    ASSERT_EQ(writer->EndIndex(), 0);
}

} // namespace

TEST(MpegSampleEntryBoxes, CodecBoxesAreTheExtensionsOwnAndRefuseOtherFormats) {
    RObject<CMpeg4Ac3SpecificBox> ac3(new CMpeg4Ac3SpecificBox(0, 8, 0, 7, 1, 14));
    RObject<CMpeg4Ec3SpecificBox> ec3(new CMpeg4Ec3SpecificBox());
    RObject<CMpeg4AlacSpecificBox> alac(new CMpeg4AlacSpecificBox());
    RObject<CAudioProperties> ac3Audio = Audio(FourCharCode("ac-3"), 6);
    RObject<CAudioProperties> ec3Audio = Audio(FourCharCode("ec-3"), 2);
    RObject<CAudioProperties> alacAudio = Audio(FourCharCode("alac"), 2);
    ASSERT_EQ(ac3Audio->AddExtension(RObject<CMpeg4Ac3Properties>(new CMpeg4Ac3Properties(ac3))), 0);
    ASSERT_EQ(ec3Audio->AddExtension(RObject<CMpeg4Ec3Properties>(new CMpeg4Ec3Properties(ec3))), 0);
    ASSERT_EQ(alacAudio->AddExtension(RObject<CMpeg4AlacProperties>(new CMpeg4AlacProperties(alac))), 0);

    // The box handed out is the one the extension holds, not a copy; what
    // out held before is let go.
    RObject<CMpeg4Ac3SpecificBox> dac3(new CMpeg4Ac3SpecificBox());
    EXPECT_EQ(CMpegContainerWriter::GetExtension(ac3Audio, dac3), RESULT_OK);
    EXPECT_EQ(dac3.ObjectPointer(), ac3.ObjectPointer());
    RObject<CMpeg4Ec3SpecificBox> dec3;
    EXPECT_EQ(CMpegContainerWriter::GetExtension(ec3Audio, dec3), RESULT_OK);
    EXPECT_EQ(dec3.ObjectPointer(), ec3.ObjectPointer());
    RObject<CMpeg4AlacSpecificBox> cookie;
    EXPECT_EQ(CMpegContainerWriter::GetExtension(alacAudio, cookie), RESULT_OK);
    EXPECT_EQ(cookie.ObjectPointer(), alac.ObjectPointer());

    // The AC-3 extension answers its own format and gives the box's three bytes.
    RObject<CMpeg4Ac3Properties> found(ac3Audio->GetExtension<CMpeg4Ac3Properties>());
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->IsType(FourCharCode("ac-3")));
    RObject<CByteArray> info, expected;
    ASSERT_EQ(found->GetDecoderSpecificInfo(*&info), RESULT_OK);
    ASSERT_EQ(ac3->GetDecoderSpecificInfo(*&expected), RESULT_OK);
    EXPECT_EQ(BytesOf(info), BytesOf(expected));
    RObject<CMpeg4Ac3Properties> empty(new CMpeg4Ac3Properties(nullptr));
    RObject<CByteArray> none;
    EXPECT_EQ(empty->GetDecoderSpecificInfo(*&none), RESULT_NULL_POINTER);

    struct Refusal {
        std::function<int()> call;
        const char* logged;
    };
    RObject<CAudioProperties> bare = Audio(FourCharCode("ac-3"), 2);
    RObject<CAudioProperties> bareMp4a = Audio(FourCharCode("mp4a"), 2);
    const Refusal refusals[] = {
        {[&] {
             RObject<CMpeg4ElementaryStreamDescriptor> out;
             return CMpegContainerWriter::GetExtension(ac3Audio, out);
         },
         "CMpegContainerWriter::GetExtension('esds'): incorrect format 'ac-3'\n"},
        {[&] {
             RObject<CMpeg4ElementaryStreamDescriptor> out;
             return CMpegContainerWriter::GetExtension(bareMp4a, out);
         },
         "CMpegContainerWriter::GetExtension('esds'): missing 'esds' extension info\n"},
        {[&] {
             RObject<CMpeg4Ac3SpecificBox> out;
             return CMpegContainerWriter::GetExtension(ec3Audio, out);
         },
         "CMpegContainerWriter::GetExtension('dac3'): incorrect format 'ec-3'\n"},
        {[&] {
             RObject<CMpeg4Ac3SpecificBox> out;
             return CMpegContainerWriter::GetExtension(bare, out);
         },
         "CMpegContainerWriter::GetExtension('dac3'): missing 'ac-3' extension info\n"},
        {[&] {
             RObject<CMpeg4Ec3SpecificBox> out;
             return CMpegContainerWriter::GetExtension(alacAudio, out);
         },
         "CMpegContainerWriter::GetExtension('dec3'): incorrect format 'alac'\n"},
        {[&] {
             RObject<CMpeg4AlacSpecificBox> out;
             return CMpegContainerWriter::GetExtension(ac3Audio, out);
         },
         "CMpegContainerWriter::GetExtension('alac'): incorrect format 'ac-3'\n"},
    };
    for (const Refusal& r : refusals) {
        CaptionTest::CapturedLog log(1);
        EXPECT_EQ(r.call(), RESULT_ERROR) << r.logged;
        EXPECT_EQ(log.Count(r.logged), 1) << log.Text();
    }
}

TEST(MpegSampleEntryBoxes, EsdsCarriesTheAudioSpecificConfig) {
    // AAC LC, 48 kHz, stereo.
    const unsigned char asc[2] = {0x11, 0x90};
    RObject<CByteArray> bytes(new CByteArray(asc, 2));
    CMpeg4AudioProperties* extension = nullptr;
    ASSERT_EQ(CMpeg4AudioProperties::Create(bytes, extension), 0);
    RObject<CMpeg4AudioProperties> held(extension);
    RObject<CAudioProperties> audio = Audio(FourCharCode("mp4a"), 2);
    ASSERT_EQ(audio->AddExtension(held), 0);
    RObject<CMpeg4ElementaryStreamDescriptor> esds;
    ASSERT_EQ(CMpegContainerWriter::GetExtension(audio, esds), RESULT_OK);
    ASSERT_NE(esds, nullptr);
    RObject<CMpeg4EsDescriptor> es(esds->GetEsDescriptor());
    RObject<CMpeg4DecoderConfigDescriptor> decoder(es->GetDecoderConfigDescriptor());
    EXPECT_EQ(decoder->GetObjectType(), 0x40);
    RObject<CByteArray> info(decoder->GetDecoderSpecificInfo());
    EXPECT_EQ(BytesOf(info), Bytes(asc, asc + 2));
}

TEST(MpegSampleEntryBoxes, ChannelLayoutFromTheLabels) {
    struct Case {
        std::vector<int> labels;
        int channels;
        std::vector<uint32_t> described; // empty: no box
    };
    const Case cases[] = {
        {{1, 2}, 2, {1, 2}},
        {{33, 34}, 2, {38, 39}},
        {{1, 2, 3, 4, 5, 6}, 6, {1, 2, 3, 4, 5, 6}},
        {{13, 18}, 2, {13, 18}},
        // Unknown and missing labels describe no channel, but the others still count.
        {{0, 19, 4}, 3, {0, 0, 4}},
        {{}, 2, {}},
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        RObject<CAudioProperties> audio = Audio(FourCharCode("sowt"), c.channels, c.labels);
        RObject<CMpeg4AppleAudioChannelLayout> chan(new CMpeg4AppleAudioChannelLayout());
        ASSERT_EQ(CMpegContainerWriter::GetExtension(audio, chan), RESULT_OK);
        if (c.described.empty()) {
            EXPECT_EQ(chan, nullptr) << c.channels;
            continue;
        }
        ASSERT_NE(chan, nullptr);
        const AudioChannelLayout* layout = chan->GetAudioChannelLayout();
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->mChannelLayoutTag, 0u);
        EXPECT_EQ(layout->mChannelBitmap, 0u);
        ASSERT_EQ(layout->mNumberChannelDescriptions, c.described.size());
        for (size_t i = 0; i < c.described.size(); i++) {
            EXPECT_EQ(layout->mChannelDescriptions[i].mChannelLabel, c.described[i]) << i;
            EXPECT_EQ(layout->mChannelDescriptions[i].mChannelFlags, 0u) << i;
        }
    }
}

// An AC-3 track a transport stream gave is written to MP4 with its 'dac3',
// and ffprobe reads the file as it reads the stream.
TEST(MpegSampleEntryBoxes, TransportStreamAc3GoesToMp4) {
    MediaTest::TempFolder folder("mpegentryac3");
    const std::string made = folder.Path("ac3.ts");
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 "
                          "-ac 6 -c:a ac3 -b:a 384k -f mpegts '" +
                          made + "'");
    std::vector<std::string> sources = {made};
    // The folder of real samples, when it is there, has one another tool made.
    const std::string sample = MediaTest::SamplesFolder() + "/ts/sample_ac3.ts";
    if (std::filesystem::exists(sample)) sources.push_back(sample);
    for (const std::string& ts : sources) {
        SCOPED_TRACE(ts);
        const std::map<std::string, std::string> peer = Probed(ts);
        ASSERT_EQ(peer.at("codec_name"), "ac3");

        RObject<CString> name(new CString(ts.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        RObject<CMpeg2TransportContainerReader> reader(new CMpeg2TransportContainerReader());
        ASSERT_EQ(reader->SetContext(context), RESULT_OK);
        ASSERT_EQ(reader->BeginIndex(), RESULT_OK);
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        ASSERT_NE(audio, nullptr);
        ASSERT_EQ(audio->GetFormat(), FourCharCode("ac-3"));
        EXPECT_NE(RObject<CMpeg4Ac3Properties>(audio->GetExtension<CMpeg4Ac3Properties>()), nullptr);
        const Mpeg2TsProbe::AllSamples all = Mpeg2TsProbe::ReadAll(reader);
        std::vector<Bytes> frames;
        for (const auto& sample : Mpeg2TsProbe::Real(all.audio[0])) {
            CMemoryDataReference* data = nullptr;
            ASSERT_EQ(reader->ReadAudioData(0, Mpeg2TsProbe::ReferenceOf(sample), data), RESULT_OK);
            RObject<CMemoryDataReference> held(data);
            frames.push_back(Mpeg2TsProbe::Loaded(data));
        }
        ASSERT_GT(frames.size(), 4u);

        const std::string mp4 = folder.Path(std::to_string(&ts - sources.data()) + ".mp4");
        RObject<CContainerWriter> writer = NewWriter(mp4, FourCharCode("mp4 "), "Mpeg4 Container Writer");
        WriteTrack(writer, audio, frames, 1, 1536);
        const std::map<std::string, std::string> ours = Probed(mp4);
        EXPECT_EQ(ours.at("codec_name"), "ac3");
        EXPECT_EQ(ours.at("sample_rate"), peer.at("sample_rate"));
        EXPECT_EQ(ours.at("channels"), peer.at("channels"));
        EXPECT_EQ(ours.at("channel_layout"), peer.at("channel_layout"));
        EXPECT_EQ(ours.at("nb_read_packets"), std::to_string(frames.size()));

        // Our own reader finds the same configuration in the file's 'dac3'.
        RObject<CString> back(new CString(mp4.c_str()));
        RObject<CContainerDirectoryContext> backContext(CContainerDirectoryContext::Create(back));
        RObject<CMpeg4ContainerReader> mp4Reader(new CMpeg4ContainerReader());
        ASSERT_EQ(mp4Reader->SetContext(backContext), RESULT_OK);
        ASSERT_EQ(mp4Reader->BeginIndex(), RESULT_OK);
        RObject<CAudioProperties> read(mp4Reader->GetAudioProperties(0));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetFormat(), FourCharCode("ac-3"));
        EXPECT_EQ(std::to_string(read->GetChannels()), peer.at("channels"));
        RObject<CDecoderBufferProperties> kept(read->GetExtension<CDecoderBufferProperties>());
        ASSERT_NE(kept, nullptr);
        RObject<CByteArray> keptBytes(kept->GetDecoderBuffer());
        RObject<CMpeg4Ac3Properties> source(audio->GetExtension<CMpeg4Ac3Properties>());
        RObject<CByteArray> sourceBytes;
        ASSERT_EQ(source->GetDecoderSpecificInfo(*&sourceBytes), RESULT_OK);
        EXPECT_EQ(BytesOf(keptBytes), BytesOf(sourceBytes));
    }
}

// Labelled PCM written by both writers carries its layout; ffprobe names it.
TEST(MpegSampleEntryBoxes, WritersStoreTheChannelLayout) {
    MediaTest::TempFolder folder("mpegentrychan");
    struct Case {
        const char* file;
        uint32_t kind;
        const char* writer;
        std::vector<int> labels;
        int channels;
        const char* layout;
    };
    const Case cases[] = {
        {"six.mov", FourCharCode("mov "), "Mov Container Writer", {1, 2, 3, 4, 5, 6}, 6, "5.1"},
        {"six.mp4", FourCharCode("mp4 "), "Mpeg4 Container Writer", {1, 2, 3, 4, 5, 6}, 6, "5.1"},
        {"side.mov", FourCharCode("mov "), "Mov Container Writer", {1, 2, 3, 4, 10, 11}, 6, "5.1(side)"},
        {"total.mov", FourCharCode("mov "), "Mov Container Writer", {33, 34}, 2, "downmix"},
        {"total.mp4", FourCharCode("mp4 "), "Mpeg4 Container Writer", {33, 34}, 2, "downmix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RObject<CAudioProperties> audio = Audio(FourCharCode("sowt"), c.channels, c.labels);
        audio->SetBitsPerSample(16);
        audio->SetFramesPerPacket(1);
        audio->SetBytesPerFrame(2 * c.channels);
        audio->SetBytesPerPacket(2 * c.channels);
        const int frames = 4800;
        std::vector<Bytes> blocks(10, Bytes(static_cast<size_t>(frames * 2 * c.channels), 0));
        const std::string path = folder.Path(c.file);
        RObject<CContainerWriter> writer = NewWriter(path, c.kind, c.writer);
        WriteTrack(writer, audio, blocks, frames, 1);
        const std::map<std::string, std::string> probed = Probed(path);
        EXPECT_EQ(probed.at("channels"), std::to_string(c.channels));
        EXPECT_EQ(probed.at("channel_layout"), c.layout);
    }
}

// An MPEG-4 Part 2 configuration mapped to video properties stays the parsed
// sequence; the MP4 writer's 'esds' carries it as it writes itself, and
// ffprobe reads the file as it reads the stream.
TEST(MpegSampleEntryBoxes, Mpeg4VideoSequenceGoesToMp4) {
    MediaTest::TempFolder folder("mpegentrymp4v");
    const std::string m4v = folder.Path("clip.m4v");
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 5 "
                          "-c:v mpeg4 -g 1 -f m4v '" +
                          m4v + "'");
    const Bytes stream = MediaTest::ReadFile(m4v);
    // Cut at each picture (00 00 01 B6); the headers ahead of the first group
    // of pictures (B3) or picture are the configuration.
    std::vector<size_t> starts;
    size_t headers = 0;
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
        if (headers == 0 && (stream[i + 3] == 0xB3 || stream[i + 3] == 0xB6)) headers = i;
        if (stream[i + 3] == 0xB6) starts.push_back(i);
    }
    ASSERT_EQ(starts.size(), 5u);
    starts[0] = headers;
    const Bytes configuration(stream.begin(), stream.begin() + static_cast<long>(headers));
    std::vector<Bytes> pictures;
    for (size_t k = 0; k < starts.size(); ++k)
        pictures.emplace_back(stream.begin() + static_cast<long>(starts[k]),
                              k + 1 < starts.size() ? stream.begin() + static_cast<long>(starts[k + 1])
                                                    : stream.end());

    RObject<CByteArray> bytes(new CByteArray(configuration.data(), static_cast<int>(configuration.size())));
    RObject<CMpeg4VisualObjectSequence> sequence(new CMpeg4VisualObjectSequence());
    ASSERT_EQ(sequence->Read(bytes), 0);
    RObject<CVideoProperties> video(new CVideoProperties());
    ASSERT_EQ(CMpegContainerReader::SetProperties(video, sequence, FourCharCode("mp4v"), 25, 1), 0);
    RObject<CMpeg4VideoProperties> extension(video->GetExtension<CMpeg4VideoProperties>());
    ASSERT_NE(extension, nullptr);
    EXPECT_TRUE(extension->IsType(FourCharCode("mp4v")));
    RObject<CMpeg4VisualObjectSequence> held(extension->GetVisualObjectSequence());
    EXPECT_EQ(held.ObjectPointer(), sequence.ObjectPointer());
    RObject<CByteArray> info;
    ASSERT_EQ(extension->GetDecoderSpecificInfo(*&info), RESULT_OK);
    EXPECT_EQ(BytesOf(info), configuration);
    RObject<CMpeg4VideoProperties> empty(new CMpeg4VideoProperties(nullptr));
    RObject<CByteArray> none;
    EXPECT_EQ(empty->GetDecoderSpecificInfo(*&none), RESULT_NULL_POINTER);

    const std::string mp4 = folder.Path("clip.mp4");
    RObject<CContainerWriter> writer = NewWriter(mp4, FourCharCode("mp4 "), "Mpeg4 Container Writer");
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->AddVideoMedia(video), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (const Bytes& picture : pictures) {
        RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
        RObject<CByteArray> array(new CByteArray(picture.data(), static_cast<int>(picture.size())));
        RObject<CMediaSampleDataReference> reference;
        ASSERT_EQ(CreateAudioDataReference(array.ObjectPointer(), reference), 0);
        sample->SetDataReference(reference.ObjectPointer());
        ASSERT_EQ(writer->WriteVideoSample(0, sample), 0);
    }
    ASSERT_EQ(writer->WriteVideoSample(0, nullptr), 0);
    ASSERT_EQ(writer->EndIndex(), 0);
    EXPECT_EQ(
        MediaTest::RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                              "stream=codec_name,width,height,nb_read_frames,extradata_size -of csv=p=0 '" +
                              mp4 + "'"),
        "mpeg4,352,288,5," + std::to_string(configuration.size()) + "\n");
}
