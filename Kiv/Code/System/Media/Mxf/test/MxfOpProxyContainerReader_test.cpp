// The proxy container reader over proxy files assembled here: the header
// metadata and index from the MXF writer, the content packages by hand from
// an MPEG-4 visual stream that ffmpeg encodes, eight bytes before it all.
#include "CByteArray.h"
#include "CList.h"
#include "CFileDescriptorStream.h"
#include "CFileStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/Mpeg4/CMpeg4VideoAccessUnit.h"
#include "Media/Mpeg4/CMpeg4VideoDataReference.h"
#include "Media/Mpeg4/CMpeg4VideoProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mxf/CMxfOp1aContainerReader.h"
#include "Media/Mxf/CMxfOpAtomContainerReader.h"
#include "Media/Mxf/CMxfOpProxyContainerReader.h"
#include "Media/Mxf/CMxfOp1aMultitrackWriter.h"
#include "Media/Mxf/CMxfOpProxyReader.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfSystemItem.h"
#include "Media/Mxf/CMxfVariablePictureEssence.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/PropertyKeys.h"
#include "MediaTestFiles.h"
#include "MxfEssenceTestSupport.h"
#include "MxfReadTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MediaTest::RunCommand;
using MediaTest::TempFolder;
using MxfEssenceTest::Log;

namespace {

constexpr int kElementSize = 384000;

struct Rate {
    int numerator, denominator;
    int groups, perGroup; // the slots of a content package
};

// An MPEG-4 visual stream cut into its configuration (everything before the
// first group-of-VOP header) and groups of one GOV header and its VOPs.
struct Stream {
    std::vector<unsigned char> configuration;
    std::vector<std::vector<unsigned char>> groups;
    // What a decoder takes for each frame: the GOV header with the first VOP,
    // then each VOP alone.
    std::vector<std::vector<unsigned char>> frames;
};

std::vector<size_t> StartCodes(const std::vector<unsigned char>& es) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 3 < es.size(); ++i)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1) at.push_back(i);
    return at;
}

Stream Encode(const TempFolder& folder, const Rate& rate, int frames) {
    const std::string path = folder.Path("proxy" + std::to_string(rate.numerator) + ".m4v");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=" + std::to_string(rate.numerator) +
               "/" + std::to_string(rate.denominator) + " -frames:v " + std::to_string(frames) +
               " -c:v mpeg4 -g " + std::to_string(rate.perGroup) +
               " -bf 0 -sc_threshold 1000000000 -b:v 300k -f m4v '" + path + "'");
    const std::vector<unsigned char> es = MediaTest::ReadFile(path);
    Stream stream;
    const std::vector<size_t> codes = StartCodes(es);
    std::vector<unsigned char> header; // the group-of-VOP header waiting for its first VOP
    for (size_t k = 0; k < codes.size(); ++k) {
        const auto from = es.begin() + static_cast<long>(codes[k]);
        const auto to = k + 1 < codes.size() ? es.begin() + static_cast<long>(codes[k + 1]) : es.end();
        const unsigned char type = es[codes[k] + 3];
        if (stream.groups.empty() && type != 0xB3) {
            stream.configuration.insert(stream.configuration.end(), from, to);
            continue;
        }
        if (type == 0xB3) {
            stream.groups.emplace_back(from, to);
            header.assign(from, to);
        } else if (type == 0xB6) {
            stream.groups.back().insert(stream.groups.back().end(), from, to);
            std::vector<unsigned char> frame = header;
            frame.insert(frame.end(), from, to);
            stream.frames.push_back(frame);
            header.clear();
        }
        // The sequence headers repeated before each group stay out of the slots.
    }
    return stream;
}

// The OP1a writer's header metadata and index, under the proxy pattern.
class ProxyWriter : public CMxfOp1aMultitrackWriter {
public:
    explicit ProxyWriter(int deltas) : deltas(deltas) {}

    MxfUL GetOperationalPattern() override { return MXF_OPERATIONAL_PATTERN_PD_PROXY; }
    // The writer's delta entries, only the first ones when deltas says so.
    int AddDeltaEntries(CMxfIndexTableSegment* segment) override {
        if (deltas == 0) return CMxfOp1aMultitrackWriter::AddDeltaEntries(segment);
        RObject<CMxfIndexTableSegment> all(new CMxfIndexTableSegment());
        unsigned int bytes = 0;
        int result = all->Initialize();
        if (result >= 0) result = CMxfOp1aMultitrackWriter::AddDeltaEntries(all);
        if (result >= 0) result = all->GetEditUnitByteCount(bytes);
        if (result >= 0) result = segment->SetEditUnitByteCount(bytes);
        for (int i = 0; i < deltas && result >= 0; ++i) {
            MxfDeltaEntry entry;
            result = all->GetDeltaEntryValue(i, entry);
            if (result >= 0) result = segment->AddDeltaEntry(entry);
        }
        return result;
    }

private:
    int deltas;
};

void WriteKeyAndLength(CStream* out, MxfUL key, int length) {
    out->Write(key.GetBytes(), 16);
    const unsigned char ber[4] = {0x83, static_cast<unsigned char>(length >> 16),
                                  static_cast<unsigned char>(length >> 8),
                                  static_cast<unsigned char>(length)};
    out->Write(ber, 4);
}

struct Proxy {
    Rate rate;
    int frames;           // the picture track's duration
    int packages;         // content packages written
    int channels = 1;     // A-law at 8 kHz
    bool damaged = false; // the second group of the first package opens with a VOP
    int deltas = 0;       // the index's delta entries when not all of them
};

// Writes the proxy file; the sound of each package is handed out.
std::vector<std::vector<unsigned char>> WriteProxy(const std::string& path, const Proxy& p,
                                                   const Stream& stream) {
    const MxfRational edit(p.rate.numerator, p.rate.denominator);
    RObject<ProxyWriter> writer(new ProxyWriter(p.deltas));
    EXPECT_EQ(writer->SetKeyAlignmentGrid(0), 0);
    RObject<CMxfSdtiSystemItem> system(new CMxfSdtiSystemItem());
    EXPECT_EQ(system->SetPackageRate(edit), 0);
    RObject<CMxfOpProxyPictureUnit> picture(new CMxfOpProxyPictureUnit());
    EXPECT_EQ(system->SetEssenceContainer(picture->GetEssenceContainer()), 0);
    writer->SetSystemItem(system);
    EXPECT_EQ(picture->SetVideoFormat(FourCharCode("mp4v")), 0);
    EXPECT_EQ(picture->SetWidth(320), 0);
    EXPECT_EQ(picture->SetHeight(240), 0);
    EXPECT_EQ(picture->SetFrameRate(edit), 0);
    EXPECT_EQ(picture->SetSampleRate(edit), 0);
    RObject<CByteArray> configuration(
        new CByteArray(stream.configuration.data(), static_cast<int>(stream.configuration.size())));
    RObject<CMxfPictureEssence> essence(picture->GetPictureEssence());
    static_cast<CMxfMpeg4PictureEssence*>(essence.ObjectPointer())->SetDecoderSpecificInfo(configuration);
    EXPECT_EQ(writer->SetPictureItem(picture), 0);
    RObject<CMxfOpProxySoundUnit> sound(new CMxfOpProxySoundUnit());
    EXPECT_EQ(sound->SetSampleRate(edit), 0);
    EXPECT_EQ(sound->SetAudioSampleRate(MxfRational(8000, 1)), 0);
    EXPECT_EQ(sound->SetChannelCount(static_cast<uint32_t>(p.channels)), 0);
    EXPECT_EQ(writer->AddSoundItem(sound), 0);
    EXPECT_EQ(writer->SetDuration(p.frames), 0);
    const int whole = (p.rate.numerator + p.rate.denominator - 1) / p.rate.denominator;
    EXPECT_EQ(writer->SetStartingTimeCode(CTimeCode(p.rate.numerator, p.rate.denominator, whole, false)), 0);

    CStream* opened = nullptr;
    EXPECT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::CreateReadWrite, opened), 0);
    RObject<CStream> out(opened);
    // The essence follows the header's metadata and index in its partition.
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    EXPECT_EQ(writer->AddHeaderMetadata(header), 0);
    EXPECT_EQ(writer->AddIndexTable(header), 0);
    EXPECT_EQ(writer->AddEssenceContainer(header), 0);
    EXPECT_EQ(writer->WritePartition(out, header), 0);
    const int size = kElementSize / p.rate.groups;
    const int64_t soundBytes = MxfProxySoundUnitSize(edit, MxfRational(8000, 1), 1, 0) - 20;
    std::vector<std::vector<unsigned char>> sounds;
    for (int c = 0; c < p.packages; ++c) {
        EXPECT_EQ(system->Write(out, header), 0);
        std::vector<unsigned char> value(kElementSize, 0);
        for (int g = 0; g < p.rate.groups; ++g) {
            const size_t group = static_cast<size_t>(c * p.rate.groups + g);
            if (group >= stream.groups.size()) break;
            const std::vector<unsigned char>& bytes = stream.groups[group];
            EXPECT_LE(bytes.size(), static_cast<size_t>(size)) << "group " << group;
            std::copy(bytes.begin(), bytes.end(), value.begin() + g * size);
            // A group that opens with its first VOP instead of its header.
            if (p.damaged && group == 1) value[static_cast<size_t>(g * size) + 3] = 0xB6;
        }
        WriteKeyAndLength(out, MXF_GC_MPEG_CLOSED_GOP_PICTURE_ELEMENT, kElementSize);
        out->Write(value.data(), kElementSize);
        MxfUL key = MXF_GC_ALAW_CUSTOM_SOUND_ELEMENT;
        key.SetByte(14, 0x01);
        key.SetByte(16, 0x00);
        std::vector<unsigned char> alaw(static_cast<size_t>(soundBytes * p.channels));
        for (size_t i = 0; i < alaw.size(); ++i)
            alaw[i] = static_cast<unsigned char>(i * 7 + c * 31 + 0x55);
        WriteKeyAndLength(out, key, static_cast<int>(alaw.size()));
        out->Write(alaw.data(), static_cast<int>(alaw.size()));
        sounds.push_back(alaw);
    }
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    EXPECT_EQ(writer->WritePartition(out, footer), 0);
    EXPECT_EQ(writer->WriteRandomIndex(out), 0);
    out->Close();
    // The run-in: the partitions' offsets count from after it.
    std::vector<unsigned char> file = MediaTest::ReadFile(path);
    file.insert(file.begin(), 8, 0);
    MediaTest::WriteFile(path, file);
    return sounds;
}

struct Taken {
    int type;
    int group, frame, length;
    std::string md5, timeCode;
    // The coding units of the picture as the data reference holds it; -1
    // when the bytes come unparsed.
    int units = -1;
};

// Every picture with its reference as queued, then its bytes; and the
// sound, sample by sample.
std::vector<Taken> ReadPictures(CContainerReader* reader) {
    std::vector<Taken> taken;
    for (;;) {
        CVideoSample* read = nullptr;
        EXPECT_EQ(reader->ReadVideoSample(0, read), 0);
        RObject<CVideoSample> sample(read);
        if (sample == nullptr) break;
        Taken t{sample->GetPictureType(), -1, -1, -1, "", ""};
        RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
        if (reference != nullptr && reference->IsType(CMxfOpProxyVideoDataReference::TypeId)) {
            auto* proxy = static_cast<CMxfOpProxyVideoDataReference*>(reference.ObjectPointer());
            t.group = proxy->GetGroup();
            t.frame = proxy->GetFrame();
            t.length = proxy->GetLength();
        }
        const MxfReadTest::VideoFrame frame = MxfReadTest::TakeVideo(reader, sample);
        RObject<CMediaSampleDataReference> data(sample->GetDataReference());
        if (auto* held = dynamic_cast<CMpeg4VideoDataReference*>(data.ObjectPointer())) {
            RObject<CMpeg4VideoAccessUnit> unit(held->GetAccessUnit());
            RObject<CList<CMpeg4VideoCodingUnit>> list(unit != nullptr ? unit->GetCodingUnits() : nullptr);
            if (list != nullptr) t.units = list->GetCount();
        }
        t.md5 = frame.md5;
        t.timeCode = frame.timeCode;
        taken.push_back(t);
    }
    return taken;
}

RObject<CContainerReader> Open(const std::string& path) {
    for (const auto& [id, name] : std::vector<std::pair<uint32_t, const char*>>{
             {CMxfOp1aContainerReader::ComponentID, "Mxf Op1a Container Reader"},
             {CMxfOpAtomContainerReader::ComponentID, "Mxf Op Atom Container Reader"},
             {CMxfOpProxyContainerReader::ComponentID, "Mxf Op Proxy Container Reader"}})
        EXPECT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader, id, name));
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerReader> reader(CContainerReader::Create(name));
    EXPECT_NE(reader, nullptr) << path;
    if (reader != nullptr) EXPECT_EQ(reader->GetType(), CMxfOpProxyContainerReader::ComponentID);
    return reader;
}

RObject<CStream> OpenFile(const std::string& path) {
    CStream* opened = nullptr;
    EXPECT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, opened), 0);
    return RObject<CStream>(opened);
}

} // namespace

TEST(MxfOpProxyContainerReader, EveryFrameComesFromItsGroupWithTheSoundOfItsPackage) {
    TempFolder folder("mxfproxy");
    struct Case {
        Rate rate;
        int frames, packages;
        std::vector<int64_t> sound; // packets of each sound sample
    } cases[] = {
        {{25, 1, 5, 10}, 100, 2, {16000, 16000}},
        {{25, 1, 5, 10}, 70, 2, {16000, 6400}},
        {{30000, 1001, 6, 10}, 70, 2, {16016, 2669}},
        {{24000, 1001, 4, 12}, 48, 1, {16016}},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.rate.numerator) + "/" +
                                  std::to_string(c.rate.denominator) + " " + std::to_string(c.frames);
        SCOPED_TRACE(label);
        const Stream stream = Encode(folder, c.rate, c.frames);
        ASSERT_EQ(stream.frames.size(), static_cast<size_t>(c.frames));
        const std::string path = folder.Path("proxy.mxf");
        const std::vector<std::vector<unsigned char>> sounds =
            WriteProxy(path, {c.rate, c.frames, c.packages}, stream);

        RObject<CContainerReader> reader = Open(path);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->BeginIndex(), 0);
        ASSERT_EQ(reader->GetVideoMediaCount(), 1);
        ASSERT_EQ(reader->GetAudioMediaCount(), 1);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        const std::string es = folder.Path("proxy" + std::to_string(c.rate.numerator) + ".m4v");
        EXPECT_EQ(video->GetFormat(), FourCharCode("mp4v"));
        EXPECT_EQ(std::to_string(video->GetWidth()) + "x" + std::to_string(video->GetHeight()),
                  MxfReadTest::Probe(es, "-select_streams v:0 -show_entries stream=width") + "x" +
                      MxfReadTest::Probe(es, "-select_streams v:0 -show_entries stream=height"));
        EXPECT_EQ(std::to_string(video->GetTimeScale()) + "/" + std::to_string(video->GetFrameDuration()),
                  MxfReadTest::Probe(es, "-select_streams v:0 -show_entries stream=r_frame_rate"));
        EXPECT_EQ(video->GetDuration(), int64_t{c.frames} * c.rate.denominator);
        uint8_t profile = 0;
        EXPECT_EQ(video->GetProperty(VideoProperty::Mpeg4ProfileAndLevel, 1, &profile), 1);
        EXPECT_EQ(profile, 0x94);
        RObject<CMpeg4VideoProperties> configuration(video->GetExtension<CMpeg4VideoProperties>());
        ASSERT_NE(configuration, nullptr);
        RObject<CMpeg4VisualObjectSequence> sequence(configuration->GetVisualObjectSequence());
        ASSERT_NE(sequence, nullptr);
        EXPECT_EQ(sequence->GetWidth(), video->GetWidth());
        EXPECT_EQ(sequence->GetHeight(), video->GetHeight());
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(audio->GetFormat(), FourCharCode("alaw"));
        EXPECT_EQ(audio->GetSampleRate(), 8000);
        int64_t total = 0;
        for (int64_t packets : c.sound)
            total += packets;
        EXPECT_EQ(audio->GetDuration(), total);
        EXPECT_EQ(MxfReadTest::Property(reader, ContainerProperty::TimeCode), "00:00:00:00");

        const std::vector<Taken> pictures = ReadPictures(reader);
        ASSERT_EQ(pictures.size(), static_cast<size_t>(c.frames));
        const int perPackage = c.rate.groups * c.rate.perGroup;
        for (int i = 0; i < c.frames; ++i) {
            const Taken& t = pictures[static_cast<size_t>(i)];
            const int inPackage = i % perPackage;
            ASSERT_EQ(t.md5, MxfReadTest::Md5(stream.frames[static_cast<size_t>(i)].data(),
                                              static_cast<int>(stream.frames[static_cast<size_t>(i)].size())))
                << "frame " << i;
            EXPECT_EQ(t.group, inPackage / c.rate.perGroup) << "frame " << i;
            EXPECT_EQ(t.frame, inPackage % c.rate.perGroup) << "frame " << i;
            EXPECT_EQ(t.type, t.frame == 0 ? 0 : 1) << "frame " << i;
            // A group's first picture carries the group header in front of its VOP.
            EXPECT_EQ(t.units, t.frame == 0 ? 2 : 1) << "frame " << i;
            EXPECT_EQ(t.length, kElementSize / perPackage);
        }
        EXPECT_EQ(pictures.back().timeCode.empty(), false);
        std::vector<int64_t> packets;
        std::vector<unsigned char> heard, written;
        for (;;) {
            CAudioSample* read = nullptr;
            EXPECT_EQ(reader->ReadAudioSample(0, read), 0);
            RObject<CAudioSample> sample(read);
            if (sample == nullptr) break;
            packets.push_back(sample->GetDuration());
            // Packets of one frame each, as the properties say.
            EXPECT_EQ(sample->GetFrames(), audio->GetFramesPerPacket());
            EXPECT_EQ(sample->GetPackets(), sample->GetDuration());
            ASSERT_EQ(reader->ReadAudioData(0, sample.ObjectPointer()), 0);
            RObject<CLockedDataReference> data(sample->GetLockedDataReference());
            ASSERT_NE(data, nullptr);
            heard.insert(heard.end(), data->GetData(), data->GetData() + data->GetLength());
        }
        EXPECT_EQ(packets, c.sound);
        for (size_t k = 0; k < c.sound.size(); ++k)
            written.insert(written.end(), sounds[k].begin(),
                           sounds[k].begin() + static_cast<long>(c.sound[k]));
        EXPECT_EQ(heard, written);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST(MxfOpProxyContainerReader, TimeCodesCountFramesAcrossPackages) {
    TempFolder folder("mxfproxytc");
    const Rate rate{25, 1, 5, 10};
    const Stream stream = Encode(folder, rate, 60);
    const std::string path = folder.Path("proxy.mxf");
    WriteProxy(path, {rate, 60, 2}, stream);
    RObject<CContainerReader> reader = Open(path);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Taken> pictures = ReadPictures(reader);
    ASSERT_EQ(pictures.size(), 60u);
    EXPECT_EQ(pictures[0].timeCode, "00:00:00:00");
    EXPECT_EQ(pictures[24].timeCode, "00:00:00:24");
    EXPECT_EQ(pictures[50].timeCode, "00:00:02:00");
    EXPECT_EQ(pictures[59].timeCode, "00:00:02:09");
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST(MxfOpProxyContainerReader, ProbingTakesProxyFilesOnlyAfterTheirRunIn) {
    TempFolder folder("mxfproxyprobe");
    const Rate rate{25, 1, 5, 10};
    const Stream stream = Encode(folder, rate, 10);
    const std::string proxy = folder.Path("proxy.mxf"), bare = folder.Path("bare.mxf"),
                      op1a = folder.Path("op1a.mxf");
    WriteProxy(proxy, {rate, 10, 1}, stream);
    std::vector<unsigned char> file = MediaTest::ReadFile(proxy);
    MediaTest::WriteFile(bare, std::vector<unsigned char>(file.begin() + 8, file.end()));
    RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 5 -c:v mpeg2video -f mxf '" +
        op1a + "'");
    RObject<CMxfOpProxyContainerReader> reader(new CMxfOpProxyContainerReader());
    const struct {
        const std::string& path;
        int score;
    } cases[] = {{proxy, 256}, {bare, 0}, {op1a, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(reader->Validate(OpenFile(c.path)), c.score) << c.path;
    RObject<CMxfOp1aContainerReader> other(new CMxfOp1aContainerReader());
    EXPECT_EQ(other->Validate(OpenFile(proxy)), 0);
    RObject<CValueList<uint32_t>> formats(reader->GetVideoFormats());
    ASSERT_EQ(formats->GetCount(), 1);
    uint32_t format = 0;
    EXPECT_EQ(formats->GetValue(0, format), 0);
    EXPECT_EQ(format, FourCharCode("mp4v"));
}

TEST(MxfOpProxyContainerReader, DamagedGroupsForeignReferencesAndRefusedRates) {
    TempFolder folder("mxfproxybad");
    const Rate rate{25, 1, 5, 10};
    const Stream stream = Encode(folder, rate, 50);
    const std::string path = folder.Path("proxy.mxf");
    WriteProxy(path, {rate, 50, 1, 1, true}, stream);
    RObject<CContainerReader> reader = Open(path);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->BeginIndex(), 0);
    std::vector<RObject<CVideoSample>> samples;
    for (;;) {
        CVideoSample* read = nullptr;
        ASSERT_EQ(reader->ReadVideoSample(0, read), 0);
        if (read == nullptr) break;
        samples.emplace_back(read);
    }
    ASSERT_EQ(samples.size(), 50u);
    {
        // The second group opens with a VOP: its frames fail, the others read.
        Log log;
        EXPECT_EQ(reader->ReadVideoData(0, samples[10]), RESULT_ERROR);
        EXPECT_TRUE(
            log.Has("CMxfOpProxyContainerReader::ReadVideoData: expected group_of_vop_start_code (0xb3)"))
            << log.Text();
    }
    EXPECT_EQ(reader->ReadVideoData(0, samples[20]), 0);
    EXPECT_EQ(reader->ReadVideoData(0, samples[3]), 0);
    RObject<CContainerDataReference> plain(new CContainerDataReference(0, 16));
    CMemoryDataReference* out = nullptr;
    EXPECT_EQ(reader->ReadVideoData(0, plain, out), RESULT_TYPE_MISMATCH);
    EXPECT_EQ(reader->ReadVideoData(1, plain, out), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(reader->ReadAudioData(1, plain, out), RESULT_INDEX_OUT_OF_RANGE);
    {
        // A picture reference given as sound finds no sound element there.
        Log log;
        RObject<CMediaSampleDataReference> picture(samples[0]->GetDataReference());
        RObject<CContainerDataReference> misplaced(new CContainerDataReference(
            static_cast<CContainerDataReference*>(picture.ObjectPointer())->GetPosition(), 16));
        EXPECT_EQ(reader->ReadAudioData(0, misplaced, out), RESULT_ERROR);
        EXPECT_TRUE(log.Has("CMxfOpProxyContainerReader::ReadAudioData: incorrect element UL")) << log.Text();
    }
    EXPECT_EQ(reader->EndIndex(), 0);

    // 50 frames a second have no proxy grouping.
    const Rate fifty{50, 1, 5, 10};
    const Stream fast = Encode(folder, fifty, 20);
    WriteProxy(path, {fifty, 20, 1}, fast);
    RObject<CContainerReader> refused = Open(path);
    ASSERT_NE(refused, nullptr);
    Log log;
    EXPECT_EQ(refused->BeginIndex(), RESULT_NOT_SUPPORTED);
    EXPECT_TRUE(log.Has("CMxfOpProxyVideoReader::BeginIdex: unsupported frame rate: 50/1")) << log.Text();
}

TEST(MxfOpProxyContainerReader, EndIndexStopsAnIndexThreadWaitingOnAFullQueue) {
    TempFolder folder("mxfproxyend");
    const Rate rate{25, 1, 5, 10};
    // Ten packages of two seconds in the file, far more than a queue holds,
    // so the index thread waits on a full queue with packages still to read
    // (past the last package of the file the media would end by themselves).
    const Stream stream = Encode(folder, rate, 500);
    const std::string path = folder.Path("proxy.mxf");
    WriteProxy(path, {rate, 500, 10}, stream);
    RObject<CContainerReader> reader = Open(path);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->BeginIndex(), 0);
    CVideoSample* read = nullptr;
    ASSERT_EQ(reader->ReadVideoSample(0, read), 0);
    RObject<CVideoSample> first(read);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reader->EndIndex(), 0);
    read = nullptr;
    reader->ReadVideoSample(0, read);
    RObject<CVideoSample> after(read);
    EXPECT_EQ(after, nullptr);
}

TEST(MxfOpProxyContainerReader, AnIndexThatLeavesOutTheSoundFailsTheIndex) {
    TempFolder folder("mxfproxydeltas");
    const Rate rate{25, 1, 5, 10};
    const Stream stream = Encode(folder, rate, 50);
    const std::string path = folder.Path("proxy.mxf");
    // The index points at the system item and the picture, not at the sound.
    WriteProxy(path, {rate, 50, 1, 1, false, 2}, stream);

    RObject<CContainerReader> reader = Open(path);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->BeginIndex(), 0);
    CVideoSample* read = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(0, read), 0);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(reader->EndIndex(), RESULT_FORMAT_ERROR);
}

// The index of a proxy file holds constant-size content packages and so
// answers for any of them: the packages that do not lie wholly in the file,
// as when it was cut short or its duration says more than it holds, end the
// media instead of giving pictures and sound past the file's end.
TEST(MxfOpProxyContainerReader, PackagesPastTheEndOfTheFileEndTheMedia) {
    TempFolder folder("mxfproxyshort");
    const Rate rate{25, 1, 5, 10};
    const Stream stream = Encode(folder, rate, 100);
    const struct {
        const char* name;
        int frames;   // the duration the header states
        bool cut;     // the file cut inside its second content package
        size_t pictures, sounds;
    } cases[] = {
        {"whole", 100, false, 100, 2},
        {"longer duration", 500, false, 100, 2},
        {"cut short", 100, true, 50, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(std::string(c.name) + ".mxf");
        WriteProxy(path, Proxy{rate, c.frames, 2}, stream);
        if (c.cut) {
            std::vector<unsigned char> file = MediaTest::ReadFile(path);
            // The packages are at the file's end, before the footer and its pack.
            file.resize(file.size() - kElementSize / 2);
            MediaTest::WriteFile(path, file);
        }
        Log log;
        RObject<CContainerReader> reader = Open(path);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->BeginIndex(), 0);
        const int64_t length = static_cast<int64_t>(MediaTest::ReadFile(path).size());
        size_t pictures = 0, sounds = 0;
        for (;;) {
            CVideoSample* read = nullptr;
            ASSERT_EQ(reader->ReadVideoSample(0, read), 0);
            if (read == nullptr) break;
            RObject<CVideoSample> sample(read);
            RObject<CMediaSampleDataReference> where(sample->GetDataReference());
            EXPECT_LT(static_cast<CContainerDataReference*>(where.ObjectPointer())->GetPosition(), length);
            ++pictures;
        }
        for (;;) {
            CAudioSample* read = nullptr;
            ASSERT_EQ(reader->ReadAudioSample(0, read), 0);
            if (read == nullptr) break;
            RObject<CAudioSample> sample(read);
            RObject<CMediaSampleDataReference> where(sample->GetDataReference());
            auto* reference = static_cast<CContainerDataReference*>(where.ObjectPointer());
            EXPECT_LE(reference->GetPosition() + reference->GetLength(), length);
            ++sounds;
        }
        EXPECT_EQ(pictures, c.pictures);
        EXPECT_EQ(sounds, c.sounds);
        const bool past = c.frames > 100 || c.cut;
        EXPECT_EQ(log.Has("CMxfOpProxyContainerReader::AddContentPackages: content package"), past);
        EXPECT_EQ(reader->EndIndex(), past ? RESULT_END_OF_STREAM : RESULT_OK);
    }
}
