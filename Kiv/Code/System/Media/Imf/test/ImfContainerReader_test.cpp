// The IMF package reader over packages the test writes: ffmpeg's MXF track
// files and one sound file of our own writer, with the composition playlist,
// asset map, packing list and volume index made by the library's own document
// classes.
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CFileStream.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mxf/CMxfAs02ContainerWriter.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/Mxf/CMxfImfContainerReader.h"
#include "Media/Dcp/CDcpAssetMap.h"
#include "Media/Dcp/CDcpPackingList.h"
#include "Media/Dcp/CDcpVolumeIndex.h"
#include "Media/Imf/CImfCompositionPlaylist.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Video/VideoFormat.h"
#include "MediaTestFiles.h"
#include "Media/Mxf/CMxfOp1aWriter.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfSoundEssence.h"
#include "MxfEssenceTestSupport.h"
#include "MxfWriterTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MediaTest::RunCommand;

namespace {

// Sound wrapped a picture's worth at a time at 30000/1001: 60 edit units of
// 1602 and 1601 stereo 16-bit samples by turns; the bytes written are kept.
void WriteNtscSound(const std::string& path, std::vector<unsigned char>& written) {
    RObject<CMxfSoundElement> sound(new CMxfAes3SoundFrame());
    ASSERT_EQ(sound->SetAudioFormat(FourCharCode("sowt")), 0);
    ASSERT_EQ(sound->SetChannelCount(2), 0);
    ASSERT_EQ(sound->SetAudioSampleRate(48000), 0);
    ASSERT_EQ(sound->SetSampleRate(MxfRational(30000, 1001)), 0);
    RObject<CMxfOp1aSoundWriter> writer(new CMxfOp1aSoundWriter(sound));
    ASSERT_EQ(writer->SetKeyAlignmentGrid(1), 0);
    const int counts[] = {1602, 1601, 1602, 1601, 1602};
    ASSERT_EQ(MxfWriterTest::WritePlainFile(
                  writer, path,
                  [&](CStream* out, CMxfPartition* body) {
                      for (int i = 0; i < 60; ++i) {
                          const int n = counts[i % 5];
                          std::vector<unsigned char> pcm(static_cast<size_t>(n) * 4);
                          for (size_t b = 0; b < pcm.size(); ++b)
                              pcm[b] = static_cast<unsigned char>(b * 7 + i);
                          written.insert(written.end(), pcm.begin(), pcm.end());
                          RObject<CMxfSoundSample> sample(new CMxfSoundSample(
                              FourCharCode("sowt"), 2, MxfRational(n, 48000), static_cast<int>(pcm.size()),
                              RObject<CByteArray>(new CByteArray(pcm.data(), static_cast<int>(pcm.size())))));
                          const int result = writer->WriteSample(out, body, sample);
                          if (result < 0) return result;
                      }
                      return 60;
                  }),
              0);
}

// JPEG 2000 pictures as the AS-02 writer stores them: a track file whose
// picture descriptor carries the JPEG 2000 sub-descriptor.
void WriteJpeg2000TrackFile(const MediaTest::TempFolder& folder, std::string& path,
                            std::vector<std::vector<unsigned char>>& codestreams) {
    codestreams = MxfWriterTest::EncodeJpeg2000(folder, "yuv444p", 3);
    ASSERT_EQ(codestreams.size(), 3u);
    RObject<CMxfAs02ContainerWriter> writer(new CMxfAs02ContainerWriter());
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
    ASSERT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString("as02"));
    writer->SetName(base);
    ASSERT_EQ(writer->AddVideoMedia(MxfWriterTest::Video("mjp2", 320, 240, 25, 1, 1)), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (const std::vector<unsigned char>& codestream : codestreams)
        ASSERT_EQ(writer->WriteVideoSample(0, MxfWriterTest::Picture(codestream, 0)), 0);
    ASSERT_EQ(writer->EndIndex(), 0);
    path = folder.Path("media.dir/as02_1.mxf");
}

// Track files made once for every test: 100 and 50 MPEG-2 pictures, 5 JPEG 2000 ones, 2.4 s of
// 24-bit mono sound at 48 kHz (the atom writer takes one channel), and the NTSC sound above.
struct TrackFiles {
    MediaTest::TempFolder folder{"imftracks"};
    std::string video, shortVideo, audio, j2k, ntsc, reordered, as02;
    std::vector<std::vector<unsigned char>> codestreams;
    std::vector<unsigned char> ntscBytes;
    TrackFiles() {
        video = folder.Path("video.mxf");
        shortVideo = folder.Path("short.mxf");
        audio = folder.Path("audio.mxf");
        j2k = folder.Path("j2k.mxf");
        ntsc = folder.Path("ntsc.mxf");
        reordered = folder.Path("reordered.mxf");
        WriteNtscSound(ntsc, ntscBytes);
        WriteJpeg2000TrackFile(folder, as02, codestreams);
        RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -c:v mpeg2video -g 12 -bf 2 "
                   "-frames:v 24 -f mxf '" +
                   reordered + "'");
        const std::string source =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -c:v mpeg2video -g 12 ";
        RunCommand(source + "-frames:v 100 -f mxf '" + video + "'");
        RunCommand(source + "-frames:v 50 -f mxf '" + shortVideo + "'");
        RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -c:v jpeg2000 -frames:v 5 "
                   "-f mxf '" +
                   j2k + "'");
        RunCommand("ffmpeg -v error -y -f lavfi -i sine=r=48000 -t 2.4 -ac 1 -c:a pcm_s24le -f mxf_opatom '" +
                   audio + "'");
    }
};

TrackFiles& Tracks() {
    static TrackFiles* files = new TrackFiles();
    return *files;
}

void WriteDocument(CXmlSerialization* document, const std::string& path) {
    RObject<CByteArray> bytes;
    ASSERT_EQ(document->Serialize(bytes), 0);
    MediaTest::WriteFile(path,
                         std::vector<unsigned char>(bytes->GetData(), bytes->GetData() + bytes->GetLength()));
}

// What a package holds; the defaults make a package of one picture and one
// sound track.
struct Package {
    std::vector<std::string> images{"video"}; // track files of the image sequences, by asset
    std::vector<std::string> sounds{"audio"};
    bool volumeIndex = true;
    bool packingListFlag = true;
    bool segment = true;
    bool unknownTrackFile = false;
    // Asset map paths that climb out of the package folder and back into it.
    bool climbingTrackPaths = false;
    bool climbingPackingListPath = false;
};

struct WrittenPackage {
    MediaTest::TempFolder folder{"imfpackage"};
    std::string cpl;
};

_Guid Fixed(int n) {
    return _Guid(0x10000000u + static_cast<unsigned>(n), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
}

RObject<CString> Text(const std::string& s) {
    return RObject<CString>(new CString(s.c_str()));
}

void Write(const Package& p, WrittenPackage& out) {
    const std::string names[] = {"video", "short", "audio", "j2k", "ntsc", "reordered", "as02"};
    std::string folder = out.folder.Path("");
    folder.pop_back();
    const std::string climb = "../" + folder.substr(folder.rfind('/') + 1) + "/";
    const std::string files[] = {Tracks().video, Tracks().shortVideo, Tracks().audio, Tracks().j2k,
                                 Tracks().ntsc,  Tracks().reordered,  Tracks().as02};
    static_assert(std::size(files) == std::size(names), "a file for every asset name");
    RObject<CDcpAssetMap> map(new CDcpAssetMap());
    RObject<CDcpPackingList> pkl(new CDcpPackingList());
    for (size_t i = 0; i < std::size(names); ++i) {
        RunCommand("cp '" + files[i] + "' '" + out.folder.Path(names[i] + ".mxf") + "'");
        RObject<CDcpAssetMapAsset> asset(new CDcpAssetMapAsset());
        asset->SetIdentifier(Fixed(i));
        RObject<CDcpAssetMapChunk> chunk(new CDcpAssetMapChunk());
        chunk->SetPath(Text((p.climbingTrackPaths ? climb : "") + names[i] + ".mxf"));
        asset->AddChunk(chunk);
        map->AddAsset(asset);
        RObject<CDcpPackingListAsset> listed(new CDcpPackingListAsset());
        listed->SetIdentifier(Fixed(i));
        const unsigned char hash[20] = {};
        listed->SetHash(RObject<CByteArray>(new CByteArray(hash, 20)));
        listed->SetType(Text("application/mxf"));
        pkl->AddAsset(listed);
    }
    RObject<CDcpAssetMapAsset> pklAsset(new CDcpAssetMapAsset());
    if (p.packingListFlag) pklAsset->SetPackingList(true);
    RObject<CDcpAssetMapChunk> pklChunk(new CDcpAssetMapChunk());
    pklChunk->SetPath(Text((p.climbingPackingListPath ? climb : "") + "PKL_1.xml"));
    pklAsset->AddChunk(pklChunk);
    map->AddAsset(pklAsset);
    WriteDocument(map, out.folder.Path("ASSETMAP.xml"));
    WriteDocument(pkl, out.folder.Path("PKL_1.xml"));
    RObject<CDcpVolumeIndex> volume(new CDcpVolumeIndex());
    if (p.volumeIndex) WriteDocument(volume, out.folder.Path("VOLINDEX.xml"));

    auto asset = [&](const std::string& name) {
        for (size_t i = 0; i < std::size(names); ++i)
            if (names[i] == name) return Fixed(p.unknownTrackFile ? 99 : static_cast<int>(i));
        return Fixed(98);
    };
    RObject<CImfCompositionPlaylist> cpl(new CImfCompositionPlaylist());
    cpl->SetEditRate(25, 1);
    for (int s = 0; s < (p.segment ? 2 : 0); ++s) {
        RObject<CImfSegment> segment(new CImfSegment());
        auto add = [&](CImfSequence* sequence, const std::string& name) {
            RObject<CImfTrackFileResource> resource(new CImfTrackFileResource());
            resource->SetTrackFile(asset(name));
            // Entry points, durations and repeats do not change what is played.
            resource->SetEntryPoint(10);
            resource->SetSourceDuration(3);
            resource->SetRepeatCount(4);
            sequence->AddResource(resource);
            segment->AddSequence(sequence);
        };
        for (const std::string& name : p.sounds)
            add(RObject<CImfMainAudioSequence>(new CImfMainAudioSequence()), name);
        for (const std::string& name : p.images)
            add(RObject<CImfMainImageSequence>(new CImfMainImageSequence()), name);
        cpl->AddSegment(segment);
    }
    out.cpl = out.folder.Path("CPL_1.xml");
    WriteDocument(cpl, out.cpl);
}

RObject<CMxfImfContainerReader> Open(const std::string& cpl, int expected) {
    RObject<CMxfImfContainerReader> reader(new CMxfImfContainerReader());
    RObject<CString> path(new CString(cpl.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(path));
    EXPECT_EQ(reader->SetContext(context), 0);
    EXPECT_EQ(reader->BeginIndex(), expected) << cpl;
    return reader;
}

std::vector<int> ProbeSizes(const std::string& path) {
    std::vector<int> sizes;
    std::istringstream lines(RunCommand(
        "ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 '" + path + "'"));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) sizes.push_back(std::stoi(line));
    return sizes;
}

TEST(ImfContainerReader, PlaysThePicturesAndSoundOfTheFirstSegment) {
    WrittenPackage package;
    Write(Package(), package);
    RObject<CMxfImfContainerReader> reader = Open(package.cpl, 0);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    ASSERT_EQ(reader->GetAudioMediaCount(), 1);
    EXPECT_TRUE(reader->IsVideoReady(0));
    EXPECT_FALSE(reader->IsVideoReady(1));
    EXPECT_TRUE(reader->IsAudioReady(0));
    EXPECT_FALSE(reader->IsAudioReady(1));
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetWidth(), 320);
    EXPECT_EQ(video->GetHeight(), 240);
    EXPECT_EQ(video->GetTimeScale(), 25);
    EXPECT_EQ(video->GetDuration(), 100);
    EXPECT_EQ(reader->GetVideoProperties(1), nullptr);

    // Every picture, in file order, with the bytes ffprobe finds.
    const std::vector<int> sizes = ProbeSizes(Tracks().video);
    ASSERT_EQ(sizes.size(), 100u);
    for (int i = 0;; ++i) {
        CVideoSample* read = nullptr;
        ASSERT_EQ(reader->ReadVideoSample(0, read), 0) << i;
        RObject<CVideoSample> sample(read);
        if (sample == nullptr) {
            EXPECT_EQ(i, 100);
            break;
        }
        ASSERT_LT(i, 100);
        RObject<CContainerDataReference> reference(
            static_cast<CContainerDataReference*>(sample->GetDataReference()));
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference->GetLength(), sizes[static_cast<size_t>(i)]) << i;
        if (i == 0) {
            EXPECT_EQ(sample->GetPictureType(), 0);
        }
    }

    // Sound: up to a second per sample, then what is left, matching ffmpeg's decoding.
    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->GetSampleRate(), 48000);
    EXPECT_EQ(audio->GetChannels(), 1);
    EXPECT_EQ(audio->GetBytesPerFrame(), 3);
    EXPECT_EQ(audio->GetDuration(), 115200);
    MediaTest::TempFolder pcm("imfpcm");
    RunCommand("ffmpeg -v error -y -i '" + Tracks().audio + "' -f s24le '" + pcm.Path("pcm") + "'");
    const std::vector<unsigned char> expected = MediaTest::ReadFile(pcm.Path("pcm"));
    ASSERT_EQ(expected.size(), 115200u * 3);
    std::vector<int> packets;
    std::vector<unsigned char> bytes;
    for (;;) {
        CAudioSample* read = nullptr;
        ASSERT_EQ(reader->ReadAudioSample(0, read), 0);
        RObject<CAudioSample> sample(read);
        if (sample == nullptr) break;
        ASSERT_LT(packets.size(), 10u);
        packets.push_back(sample->GetPackets());
        RObject<CContainerDataReference> reference(
            static_cast<CContainerDataReference*>(sample->GetDataReference()));
        CMemoryDataReference* loaded = nullptr;
        ASSERT_EQ(reader->ReadAudioData(0, reference, loaded), 0);
        RObject<CMemoryDataReference> memory(loaded);
        ASSERT_GE(memory->Lock(), 0);
        const unsigned char* data = memory->GetData();
        ASSERT_NE(data, nullptr);
        bytes.insert(bytes.end(), data, data + memory->GetLength());
        memory->Unlock();
    }
    EXPECT_EQ(packets, (std::vector<int>{48000, 48000, 19200}));
    EXPECT_TRUE(bytes == expected);

    CVideoSample* none = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(1, none), RESULT_NULL_POINTER);
    CAudioSample* noSound = nullptr;
    EXPECT_EQ(reader->ReadAudioSample(1, noSound), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(reader->EndIndex(), 0);
}

// Sound wrapped with each picture: every edit unit is read once, in order, however
// unevenly the samples fall on the pictures.
TEST(ImfContainerReader, SoundWrappedWithPicturesAtNtscRatesIsReadWhole) {
    Package p;
    p.images = {};
    p.sounds = {"ntsc"};
    WrittenPackage package;
    Write(p, package);
    RObject<CMxfImfContainerReader> reader = Open(package.cpl, 0);
    ASSERT_EQ(reader->GetAudioMediaCount(), 1);
    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    ASSERT_NE(audio, nullptr);
    const std::vector<unsigned char>& expected = Tracks().ntscBytes;
    ASSERT_EQ(expected.size(), 96096u * 4);
    EXPECT_EQ(audio->GetDuration(), 96096);
    std::vector<unsigned char> bytes;
    std::vector<int> packets;
    for (;;) {
        CAudioSample* read = nullptr;
        ASSERT_EQ(reader->ReadAudioSample(0, read), 0);
        RObject<CAudioSample> sample(read);
        if (sample == nullptr) break;
        ASSERT_LT(packets.size(), 100u);
        packets.push_back(sample->GetPackets());
        RObject<CContainerDataReference> reference(
            static_cast<CContainerDataReference*>(sample->GetDataReference()));
        CMemoryDataReference* loaded = nullptr;
        ASSERT_EQ(reader->ReadAudioData(0, reference, loaded), 0);
        RObject<CMemoryDataReference> memory(loaded);
        ASSERT_GE(memory->Lock(), 0);
        EXPECT_EQ(memory->GetLength(), sample->GetPackets() * 4);
        bytes.insert(bytes.end(), memory->GetData(), memory->GetData() + memory->GetLength());
        memory->Unlock();
    }
    ASSERT_EQ(packets.size(), 60u);
    for (size_t i = 0; i < packets.size(); ++i)
        EXPECT_EQ(packets[i], i % 5 == 0 || i % 5 == 2 || i % 5 == 4 ? 1602 : 1601) << i;
    EXPECT_TRUE(bytes == expected);
}

// A sound track file whose header claims more samples than its clip holds:
// every sample the clip has is read, none of the bytes after it, then the
// missing edit units fail the read.
TEST(ImfContainerReader, SoundEndsWithItsClipWhateverTheHeaderClaims) {
    Package p;
    p.images = {};
    WrittenPackage package;
    Write(p, package);
    const std::string path = package.folder.Path("audio.mxf");
    std::vector<unsigned char> bytes = MediaTest::ReadFile(path);
    const unsigned char real[8] = {0, 0, 0, 0, 0, 0x01, 0xC2, 0x00};    // 115200 samples
    const unsigned char claimed[8] = {0, 0, 0, 0, 0, 0x03, 0x0D, 0x40}; // 200000
    int patched = 0;
    for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
        if (std::equal(real, real + 8, bytes.begin() + static_cast<std::ptrdiff_t>(i))) {
            std::copy(claimed, claimed + 8, bytes.begin() + static_cast<std::ptrdiff_t>(i));
            ++patched;
        }
    }
    ASSERT_GT(patched, 0);
    MediaTest::WriteFile(path, bytes);
    RObject<CMxfImfContainerReader> reader = Open(package.cpl, 0);
    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->GetDuration(), 200000);
    MediaTest::TempFolder pcm("imfclippcm");
    RunCommand("ffmpeg -v error -y -i '" + Tracks().audio + "' -f s24le '" + pcm.Path("pcm") + "'");
    const std::vector<unsigned char> expected = MediaTest::ReadFile(pcm.Path("pcm"));
    std::vector<int> packets;
    std::vector<unsigned char> read;
    int last = 0;
    for (int i = 0; i < 10; ++i) {
        CAudioSample* out = nullptr;
        last = reader->ReadAudioSample(0, out);
        RObject<CAudioSample> sample(out);
        if (last < 0 || sample == nullptr) break;
        packets.push_back(sample->GetPackets());
        RObject<CContainerDataReference> reference(
            static_cast<CContainerDataReference*>(sample->GetDataReference()));
        CMemoryDataReference* loaded = nullptr;
        ASSERT_EQ(reader->ReadAudioData(0, reference, loaded), 0) << i;
        RObject<CMemoryDataReference> memory(loaded);
        ASSERT_GE(memory->Lock(), 0);
        read.insert(read.end(), memory->GetData(), memory->GetData() + memory->GetLength());
        memory->Unlock();
    }
    EXPECT_EQ(packets, (std::vector<int>{48000, 48000, 19200}));
    EXPECT_TRUE(read == expected);
    EXPECT_LT(last, 0);
}

// Reordered pictures: each sample is shown when ffprobe says its packet is,
// counted from the first picture's showing time.
TEST(ImfContainerReader, ReorderedPicturesCarryTheirShowingTimes) {
    Package p;
    p.images = {"reordered"};
    p.sounds = {};
    WrittenPackage package;
    Write(p, package);
    RObject<CMxfImfContainerReader> reader = Open(package.cpl, 0);
    std::istringstream lines(
        RunCommand("ffprobe -v error -select_streams v -show_entries packet=pts -of csv=p=0 '" +
                   Tracks().reordered + "'"));
    std::vector<long long> shown;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) shown.push_back(std::stoll(line));
    ASSERT_EQ(shown.size(), 24u);
    std::vector<long long> times;
    int64_t decoded = 0;
    for (;;) {
        CVideoSample* read = nullptr;
        ASSERT_EQ(reader->ReadVideoSample(0, read), 0);
        RObject<CVideoSample> sample(read);
        if (sample == nullptr) break;
        ASSERT_LT(times.size(), 30u);
        ASSERT_GT(sample->GetDuration(), 0);
        times.push_back((decoded + sample->GetCompositionOffset()) / sample->GetDuration());
        decoded += sample->GetDuration();
    }
    ASSERT_EQ(times.size(), 24u);
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(times[i] - times[0], shown[i] - shown[0]) << i;
}

// JPEG 2000, the pictures of IMF: the properties carry the codestream's size
// marker as the decoder configuration, the samples the codestreams.
TEST(ImfContainerReader, Jpeg2000PicturesCarryTheirDecoderConfiguration) {
    Package p;
    p.images = {"as02"};
    p.sounds = {};
    WrittenPackage package;
    Write(p, package);
    RObject<CMxfImfContainerReader> reader = Open(package.cpl, 0);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    RObject<CVideoProperties> properties(reader->GetVideoProperties(0));
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(VideoFormat::GetCanonicalFormat(properties->GetFormat()), FourCharCode("mjp2"));
    EXPECT_EQ(properties->GetWidth(), 320);
    EXPECT_EQ(properties->GetHeight(), 240);
    RObject<CDecoderBufferProperties> configuration(properties->GetExtension<CDecoderBufferProperties>());
    ASSERT_NE(configuration, nullptr);
    RObject<CByteArray> body(configuration->GetDecoderBuffer());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(body->GetData(), body->GetData() + body->GetLength()),
              MxfWriterTest::SizeBody(Tracks().codestreams[0]));
    for (size_t i = 0;; ++i) {
        CVideoSample* read = nullptr;
        ASSERT_EQ(reader->ReadVideoSample(0, read), 0);
        RObject<CVideoSample> sample(read);
        if (sample == nullptr) {
            EXPECT_EQ(i, 3u);
            break;
        }
        ASSERT_LT(i, 3u);
        RObject<CContainerDataReference> reference(
            static_cast<CContainerDataReference*>(sample->GetDataReference()));
        CMemoryDataReference* loaded = nullptr;
        ASSERT_EQ(reader->ReadVideoData(0, reference, loaded), 0);
        RObject<CMemoryDataReference> memory(loaded);
        ASSERT_GE(memory->Lock(), 0);
        EXPECT_EQ(std::vector<unsigned char>(memory->GetData(), memory->GetData() + memory->GetLength()),
                  Tracks().codestreams[i])
            << i;
        memory->Unlock();
    }
}

// As an application opens a package: the indexer begins the reader and
// reads every sample of both media on its thread.
TEST(ImfContainerReader, TheIndexerReadsThePackageWhole) {
    WrittenPackage package;
    Write(Package(), package);
    RObject<CMxfImfContainerReader> reader(new CMxfImfContainerReader());
    RObject<CString> path(new CString(package.cpl.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(path));
    ASSERT_EQ(reader->SetContext(context), 0);
    RObject<CIndexer> indexer(MediaTest::IndexReader(reader));
    ASSERT_EQ(indexer->GetVideoMediaCount(), 1);
    ASSERT_EQ(indexer->GetAudioMediaCount(), 1);
    RObject<CVideoIndexer> video(indexer->GetVideoIndexer(0));
    RObject<CAudioIndexer> audio(indexer->GetAudioIndexer(0));
    EXPECT_EQ(video->GetSampleCount(), 100);
    EXPECT_EQ(audio->GetSampleCount(), 3);
    EXPECT_NEAR(video->GetDurationInSeconds(), 4.0, 1e-9);
    EXPECT_NEAR(audio->GetDurationInSeconds(), 2.4, 1e-9);
    EXPECT_EQ(indexer->End(), 0);
}

TEST(ImfContainerReader, PackagesThatCannotBePlayedAreRefused) {
    struct Case {
        const char* name;
        Package package;
        int result;
        std::string logged;
        std::function<void(CMxfImfContainerReader*)> check;
    };
    auto with = [](std::function<void(Package&)> change) {
        Package p;
        change(p);
        return p;
    };
    const Case cases[] = {
        {"no volume index", with([](Package& p) { p.volumeIndex = false; }), RESULT_IO_ERROR, "", nullptr},
        {"no packing list", with([](Package& p) { p.packingListFlag = false; }), RESULT_NULL_POINTER,
         "CMxfImfContainerReader::BeginIndex: missing packing list\n", nullptr},
        {"unknown track file", with([](Package& p) { p.unknownTrackFile = true; }), RESULT_ERROR,
         "CMxfImfMediaReader::BeginIndex: missing resource asset\n", nullptr},
        {"no segments", with([](Package& p) { p.segment = false; }), 0, "",
         [](CMxfImfContainerReader* r) {
             EXPECT_EQ(r->GetVideoMediaCount(), 0);
             EXPECT_EQ(r->GetAudioMediaCount(), 0);
         }},
        {"two image sequences", with([](Package& p) {
             p.images = {"video", "short"};
         }),
         0, "",
         [](CMxfImfContainerReader* r) {
             ASSERT_EQ(r->GetVideoMediaCount(), 1);
             EXPECT_EQ(RObject<CVideoProperties>(r->GetVideoProperties(0))->GetDuration(), 50);
         }},
        // JPEG 2000 pictures need the sub-descriptor's decoder configuration,
        // which this ffmpeg does not write.
        {"JPEG 2000 without its sub-descriptor", with([](Package& p) { p.images = {"j2k"}; }),
         RESULT_ARGUMENT_NULL, "", nullptr},
        {"sound named as pictures", with([](Package& p) { p.images = {"audio"}; }), RESULT_TYPE_MISMATCH, "",
         nullptr},
        // The asset map comes with the package: it names files inside it, never others.
        {"track file path out of the package", with([](Package& p) { p.climbingTrackPaths = true; }),
         RESULT_ERROR, "CMxfImfMediaReader::BeginIndex: asset path outside the package: ../imfpackage",
         nullptr},
        {"packing list path out of the package", with([](Package& p) { p.climbingPackingListPath = true; }),
         RESULT_ERROR,
         "CMxfImfContainerReader::BeginIndex: packing list path outside the package: ../imfpackage", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MxfEssenceTest::Log log;
        WrittenPackage package;
        Write(c.package, package);
        RObject<CMxfImfContainerReader> reader(new CMxfImfContainerReader());
        RObject<CString> path(new CString(package.cpl.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(path));
        ASSERT_EQ(reader->SetContext(context), 0);
        const int result = reader->BeginIndex();
        if (c.result == RESULT_IO_ERROR) {
            EXPECT_LT(result, 0);
        } else {
            EXPECT_EQ(result, c.result);
        }
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.Has(c.logged)) << log.Text();
        }
        if (c.check) c.check(reader);
    }
}

TEST(ImfContainerReader, ProbingLooksForThePlaylistInTheFirstBytes) {
    struct Case {
        std::string text;
        int score;
    } cases[] = {
        {"<?xml version=\"1.0\"?><CompositionPlaylist xmlns=\"x\">", 128},
        {"<CompositionPlaylist xmlns=\"x\"><?xml", 128},
        {"<?xml version=\"1.0\"?><CompositionPlaylist>", 0},
        {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>   <CompositionPlaylist xmlns=\"x\">",
         0},
        {"<?xml version=\"1.0\"?><AssetMap xmlns=\"x\">", 0},
        {std::string("<?xml\0 <CompositionPlaylist ", 28), 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RObject<CByteArray> bytes(new CByteArray(reinterpret_cast<const unsigned char*>(c.text.data()),
                                                 static_cast<int>(c.text.size())));
        RObject<CMemoryStream> stream(new CMemoryStream(bytes));
        RObject<CMxfImfContainerReader> reader(new CMxfImfContainerReader());
        EXPECT_EQ(reader->Validate(stream), c.score);
    }

    // The playlist this library writes is found by the registered readers' probe.
    ASSERT_GE(ContainerReaderInventory::AddMxfImfContainerReader("Mxf IMF Container Reader"), 0);
    WrittenPackage package;
    Write(Package(), package);
    const std::vector<unsigned char> cpl = MediaTest::ReadFile(package.cpl);
    RObject<CByteArray> bytes(new CByteArray(cpl.data(), static_cast<int>(cpl.size())));
    RObject<CMemoryStream> stream(new CMemoryStream(bytes));
    RObject<CContainerReader> found(CContainerReaderInventory::Create(stream));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetType(), CMxfImfContainerReader::ComponentID);
}

} // namespace

namespace {

// Cut or damaged track files end the reading with an error, never a crash,
// a hang or a sample that points past the file.
TEST(ImfContainerReader, DamagedTrackFilesAreRefusedOrReadWithinTheFile) {
    WrittenPackage package;
    Write(Package(), package);
    const std::string video = package.folder.Path("video.mxf");
    const std::vector<unsigned char> whole = MediaTest::ReadFile(video);
    ASSERT_GT(whole.size(), 10000u);
    struct Damage {
        const char* name;
        std::function<std::vector<unsigned char>()> bytes;
    };
    const Damage damages[] = {
        {"empty", [] { return std::vector<unsigned char>(); }},
        {"header only", [&] { return std::vector<unsigned char>(whole.begin(), whole.begin() + 6000); }},
        {"no footer",
         [&] { return std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() / 2); }},
        {"last bytes lost", [&] { return std::vector<unsigned char>(whole.begin(), whole.end() - 30); }},
        {"essence overwritten",
         [&] {
             std::vector<unsigned char> b = whole;
             for (size_t i = 6000; i < 60000 && i < b.size(); ++i)
                 b[i] = static_cast<unsigned char>(i * 7);
             return b;
         }},
        {"index overwritten",
         [&] {
             std::vector<unsigned char> b = whole;
             for (size_t i = b.size() - 2000; i < b.size() - 100; ++i)
                 b[i] = 0xFF;
             return b;
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        const std::vector<unsigned char> bytes = d.bytes();
        MediaTest::WriteFile(video, bytes);
        RObject<CMxfImfContainerReader> reader(new CMxfImfContainerReader());
        RObject<CString> path(new CString(package.cpl.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(path));
        ASSERT_EQ(reader->SetContext(context), 0);
        if (reader->BeginIndex() < 0) continue;
        for (int i = 0; i < 200; ++i) {
            CVideoSample* read = nullptr;
            const int result = reader->ReadVideoSample(0, read);
            RObject<CVideoSample> sample(read);
            if (result < 0 || sample == nullptr) break;
            RObject<CContainerDataReference> reference(
                static_cast<CContainerDataReference*>(sample->GetDataReference()));
            EXPECT_LE(reference->GetPosition() + reference->GetLength(), static_cast<int64_t>(bytes.size()));
        }
    }
}

} // namespace
