// The IMF package reader over packages the test writes: ffmpeg's MXF track
// files with the composition playlist, asset map, packing list and volume
// index made by the library's own document classes.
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
#include "Media/Mxf/CMxfImfContainerReader.h"
#include "Media/Dcp/CDcpAssetMap.h"
#include "Media/Dcp/CDcpPackingList.h"
#include "Media/Dcp/CDcpVolumeIndex.h"
#include "Media/Imf/CImfCompositionPlaylist.h"
#include "Media/Video/VideoFormat.h"
#include "MediaTestFiles.h"
#include "MxfEssenceTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MediaTest::RunCommand;

namespace {

// Track files made once for every test: 100 and 50 MPEG-2 pictures, 5 JPEG 2000 ones, 2.4 s of
// 24-bit mono sound at 48 kHz (the atom writer takes one channel).
struct TrackFiles {
    MediaTest::TempFolder folder{"imftracks"};
    std::string video, shortVideo, audio, j2k;
    TrackFiles() {
        video = folder.Path("video.mxf");
        shortVideo = folder.Path("short.mxf");
        audio = folder.Path("audio.mxf");
        j2k = folder.Path("j2k.mxf");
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
    const std::string names[] = {"video", "short", "audio", "j2k"};
    const std::string files[] = {Tracks().video, Tracks().shortVideo, Tracks().audio, Tracks().j2k};
    RObject<CDcpAssetMap> map(new CDcpAssetMap());
    RObject<CDcpPackingList> pkl(new CDcpPackingList());
    for (int i = 0; i < 4; ++i) {
        RunCommand("cp '" + files[i] + "' '" + out.folder.Path(names[i] + ".mxf") + "'");
        RObject<CDcpAssetMapAsset> asset(new CDcpAssetMapAsset());
        asset->SetIdentifier(Fixed(i));
        RObject<CDcpAssetMapChunk> chunk(new CDcpAssetMapChunk());
        chunk->SetPath(Text(names[i] + ".mxf"));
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
    pklChunk->SetPath(Text("PKL_1.xml"));
    pklAsset->AddChunk(pklChunk);
    map->AddAsset(pklAsset);
    WriteDocument(map, out.folder.Path("ASSETMAP.xml"));
    WriteDocument(pkl, out.folder.Path("PKL_1.xml"));
    RObject<CDcpVolumeIndex> volume(new CDcpVolumeIndex());
    if (p.volumeIndex) WriteDocument(volume, out.folder.Path("VOLINDEX.xml"));

    auto asset = [&](const std::string& name) {
        for (int i = 0; i < 4; ++i)
            if (names[i] == name) return Fixed(p.unknownTrackFile ? 99 : i);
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
        if (i == 0) EXPECT_EQ(sample->GetPictureType(), 0);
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
        if (!c.logged.empty()) EXPECT_TRUE(log.Has(c.logged)) << log.Text();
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
