// The OP1a single-track, multitrack and OP1b writers: the files they write as
// ffprobe, mediainfo and our readers see them, their tracks and index tables.
#include "CByteArray.h"
#include "CString.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfDataEssence.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfOp1aMultitrackWriter.h"
#include "Media/Mxf/CMxfOp1aReader.h"
#include "Media/Mxf/CMxfOp1aWriter.h"
#include "Media/Mxf/CMxfOp1bReader.h"
#include "Media/Mxf/CMxfOp1bWriter.h"
#include "Media/Mxf/CMxfPackageItem.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPictureEssence.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfSoundEssence.h"
#include "Media/Mxf/CMxfSystemItem.h"
#include "MxfEssenceTestSupport.h"
#include "MxfWriterTestSupport.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace MxfWriterTest;
using MediaTest::RunCommand;
using MediaTest::TempFolder;

namespace {

RObject<CByteArray> Bytes(const std::vector<unsigned char>& v) {
    return RObject<CByteArray>(new CByteArray(v.data(), static_cast<int>(v.size())));
}

RObject<CMxfMaterialPackage> Material(CMxfObjectList* objects) {
    RObject<CMxfObjectList> packages(objects->GetObjects(CMxfMaterialPackage::kType));
    EXPECT_EQ(packages->GetCount(), 1);
    return RObject<CMxfMaterialPackage>(static_cast<CMxfMaterialPackage*>(packages->Get(0)));
}

RObject<CMxfSoundElement> StereoPcm(CMxfSoundElement* sound, MxfRational editRate) {
    RObject<CMxfSoundElement> held(AddReference(sound));
    EXPECT_EQ(sound->SetAudioFormat(FourCharCode("sowt")), 0);
    EXPECT_EQ(sound->SetChannelCount(2), 0);
    EXPECT_EQ(sound->SetAudioSampleRate(48000), 0);
    EXPECT_EQ(sound->SetSampleRate(editRate), 0);
    return held;
}

std::vector<unsigned char> Noise(size_t n, uint32_t seed) {
    std::vector<unsigned char> v(n);
    for (unsigned char& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    return v;
}

} // namespace

TEST(MxfOp1aWriter, LongGopPicturesAreIndexedAndReadBackByFfprobeAndOurReader) {
    TempFolder folder("mxfop1a");
    const std::string es = folder.Path("in.m2v"), path = folder.Path("picture.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 13 -c:v mpeg2video "
               "-g 6 -bf 2 -f mpeg2video '" +
               es + "'");
    const std::vector<Mpeg2Picture> pictures = CutMpeg2(MediaTest::ReadFile(es));
    ASSERT_EQ(pictures.size(), 13u);

    RObject<CMxfMpeg2PictureFrame> picture(new CMxfMpeg2PictureFrame());
    ASSERT_EQ(picture->SetWidth(320), 0);
    ASSERT_EQ(picture->SetHeight(240), 0);
    ASSERT_EQ(picture->SetFrameRate(MxfRational(25, 1)), 0);
    RObject<CMxfOp1aPictureWriter> writer(new CMxfOp1aPictureWriter(picture));
    ASSERT_EQ(writer->SetKeyAlignmentGrid(512), 0);
    writer->SetStartingTimeCode(CTimeCode(25));
    ASSERT_EQ(WritePlainFile(writer, path,
                             [&](CStream* out, CMxfPartition* body) {
                                 for (const Mpeg2Picture& p : pictures) {
                                     RObject<CMxfPictureSample> sample(new CMxfPictureSample(
                                         CTimeCode(), p.type, p.displayOffset,
                                         static_cast<int>(p.bytes.size()), Bytes(p.bytes)));
                                     const int result = writer->WriteSample(out, body, sample);
                                     if (result < 0) return result;
                                 }
                                 return static_cast<int>(pictures.size());
                             }),
              0);

    // The material package: a time code track (1) and the picture track (2).
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    RObject<CMxfObjectList> metadata(header->GetHeaderMetadata());
    const std::vector<TrackSeen> tracks = Tracks(metadata, Material(metadata));
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_TRUE(tracks[0].timeCode);
    EXPECT_EQ(tracks[0].id, 1u);
    EXPECT_EQ(tracks[1].id, 2u);

    // Index entries: key frame offsets count back to the last I picture in
    // stored order; I pictures carry no flags in a single-track file.
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    RObject<CMxfObjectList> index(footer->GetIndexTable());
    RObject<CMxfObjectList> segments(index->GetObjects(CMxfIndexTableSegment::kType));
    ASSERT_EQ(segments->GetCount(), 1);
    RObject<CMxfIndexTableSegment> segment(static_cast<CMxfIndexTableSegment*>(segments->Get(0)));
    int count = 0;
    ASSERT_EQ(segment->GetIndexEntryCount(count), 0);
    ASSERT_EQ(count, 13);
    int sinceIntra = 0;
    int64_t previousOffset = -1;
    for (int i = 0; i < count; ++i) {
        MxfIndexEntry entry;
        ASSERT_EQ(segment->GetIndexEntryValue(i, entry), 0);
        const int type = pictures[static_cast<size_t>(i)].type;
        sinceIntra = type == 0 ? 0 : sinceIntra + 1;
        EXPECT_EQ(entry.KeyFrameOffset, -sinceIntra) << i;
        EXPECT_EQ(entry.Flags, type == 0 ? 0x00 : type == 1 ? 0x20 : 0x30) << i;
        EXPECT_GT(entry.StreamOffset, previousOffset) << i;
        previousOffset = entry.StreamOffset;
    }
    MxfDeltaEntry delta;
    ASSERT_EQ(segment->GetDeltaEntryValue(0, delta), 0);
    EXPECT_EQ(delta.PosTableIndex, -1);

    // ffprobe gives the pictures back in stored order, byte for byte.
    const std::string packets = RunCommand("ffprobe -v error -show_data_hash MD5 -show_entries "
                                           "packet=size,data_hash -of csv=p=0 '" +
                                           path + "'");
    std::string expected;
    for (const Mpeg2Picture& p : pictures)
        expected += std::to_string(p.bytes.size()) + ",MD5:" + Md5Of(p.bytes) + "\n";
    EXPECT_EQ(packets, expected);
    const std::string stream = Probe("stream=codec_name,width,height,r_frame_rate -select_streams v", path);
    EXPECT_EQ(stream.rfind("mpeg2video,320,240,25/1", 0), 0u) << stream;
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -f null -"), "");
    const std::string info = RunCommand("mediainfo --Output=JSON '" + path + "'");
    EXPECT_NE(info.find("OP-1a"), std::string::npos) << info;

    RObject<CStream> in;
    {
        CStream* opened = nullptr;
        ASSERT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, opened), 0);
        in = opened;
    }
    RObject<CMxfOp1aPictureReader> reader(new CMxfOp1aPictureReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(in), 0);
    EXPECT_EQ(reader->GetDuration(), 13);
    EXPECT_EQ(reader->GetEditRate().numerator, 25);
    RObject<CMxfPictureElement> read(reader->GetPictureElement());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetWidth(), 320);
    EXPECT_EQ(reader->GetStartingTimeCode().GetTotalFrames(), 0);
}

TEST(MxfOp1aWriter, ASoundFileHasNoTimeCodeTrackAndDecodesToItsPcm) {
    TempFolder folder("mxfop1a");
    const std::string path = folder.Path("sound.mxf");
    RObject<CMxfSoundElement> sound =
        StereoPcm(RObject<CMxfAes3SoundFrame>(new CMxfAes3SoundFrame()), MxfRational(25, 1));
    RObject<CMxfOp1aSoundWriter> writer(new CMxfOp1aSoundWriter(sound));
    ASSERT_EQ(writer->SetKeyAlignmentGrid(1), 0);
    std::vector<unsigned char> all;
    ASSERT_EQ(WritePlainFile(writer, path,
                             [&](CStream* out, CMxfPartition* body) {
                                 for (int i = 0; i < 5; ++i) {
                                     const std::vector<unsigned char> pcm = Noise(1920 * 4, 7 + i);
                                     all.insert(all.end(), pcm.begin(), pcm.end());
                                     RObject<CMxfSoundSample> sample(new CMxfSoundSample(
                                         FourCharCode("sowt"), 2, MxfRational(1920, 48000),
                                         static_cast<int>(pcm.size()), Bytes(pcm)));
                                     const int result = writer->WriteSample(out, body, sample);
                                     if (result < 0) return result;
                                 }
                                 return 5;
                             }),
              0);
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    RObject<CMxfObjectList> metadata(header->GetHeaderMetadata());
    const std::vector<TrackSeen> tracks = Tracks(metadata, Material(metadata));
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_FALSE(tracks[0].timeCode);
    EXPECT_EQ(tracks[0].id, 1u);
    // Constant-size sound is indexed by its edit unit byte count alone.
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    RObject<CMxfObjectList> index(footer->GetIndexTable());
    RObject<CMxfObjectList> segments(index->GetObjects(CMxfIndexTableSegment::kType));
    RObject<CMxfIndexTableSegment> segment(static_cast<CMxfIndexTableSegment*>(segments->Get(0)));
    unsigned int unit = 0;
    ASSERT_EQ(segment->GetEditUnitByteCount(unit), 0);
    EXPECT_EQ(unit, 1920u * 4 + 20);

    EXPECT_EQ(Probe("stream=codec_name,sample_rate,channels", path), "pcm_s16le,48000,2\n");
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:a -f md5 -"), "MD5=" + Md5Of(all) + "\n");
    CStream* opened = nullptr;
    ASSERT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, opened), 0);
    RObject<CStream> in(opened);
    RObject<CMxfOp1aSoundReader> reader(new CMxfOp1aSoundReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(in), 0);
    EXPECT_EQ(reader->GetDuration(), 5);
    RObject<CMxfSoundElement> read(reader->GetSoundElement());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetChannelCount(), 2u);
    EXPECT_EQ(read->GetBitsPerSample(), 16u);
}

// At 30000/1001 the edit units hold 1602 and 1601 samples in turn; each takes
// the size the index's one byte count gives it, the shorter with a fill item.
TEST(MxfOp1aWriter, ASoundFileAtNtscRateKeepsOneEditUnitSize) {
    TempFolder folder("mxfop1a");
    const std::string path = folder.Path("ntsc.mxf");
    RObject<CMxfSoundElement> sound =
        StereoPcm(RObject<CMxfAes3SoundFrame>(new CMxfAes3SoundFrame()), MxfRational(30000, 1001));
    RObject<CMxfOp1aSoundWriter> writer(new CMxfOp1aSoundWriter(sound));
    ASSERT_EQ(writer->SetKeyAlignmentGrid(1), 0);
    const int counts[] = {1602, 1601, 1602, 1601, 1602};
    std::vector<unsigned char> all;
    ASSERT_EQ(WritePlainFile(writer, path,
                             [&](CStream* out, CMxfPartition* body) {
                                 int i = 0;
                                 for (int n : counts) {
                                     const std::vector<unsigned char> pcm = Noise(n * 4, 3 + i++);
                                     all.insert(all.end(), pcm.begin(), pcm.end());
                                     RObject<CMxfSoundSample> sample(
                                         new CMxfSoundSample(FourCharCode("sowt"), 2, MxfRational(n, 48000),
                                                             static_cast<int>(pcm.size()), Bytes(pcm)));
                                     const int result = writer->WriteSample(out, body, sample);
                                     if (result < 0) return result;
                                 }
                                 return 5;
                             }),
              0);
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    RObject<CMxfObjectList> index(footer->GetIndexTable());
    RObject<CMxfObjectList> segments(index->GetObjects(CMxfIndexTableSegment::kType));
    ASSERT_EQ(segments->GetCount(), 1);
    RObject<CMxfIndexTableSegment> segment(static_cast<CMxfIndexTableSegment*>(segments->Get(0)));
    unsigned int unit = 0;
    ASSERT_EQ(segment->GetEditUnitByteCount(unit), 0);
    EXPECT_EQ(unit, 1602u * 4 + 20 + 20);

    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:a -f md5 -"), "MD5=" + Md5Of(all) + "\n");
    std::istringstream lines(
        RunCommand("ffprobe -v error -show_entries packet=pos,size -of csv=p=0 '" + path + "'"));
    std::vector<int64_t> at;
    std::string sizes;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        // ffprobe gives the size before the position.
        sizes += line.substr(0, line.find(',')) + " ";
        at.push_back(std::atoll(line.c_str() + line.find(',') + 1));
    }
    ASSERT_EQ(at.size(), 5u);
    EXPECT_EQ(sizes, "6408 6404 6408 6404 6408 ");
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_EQ(at[i] - at[i - 1], static_cast<int64_t>(unit)) << i;
}

TEST(MxfOp1aMultitrackWriter, DeltaEntriesFollowTheItemsAndTheirSizes) {
    RObject<CMxfMpeg2PictureFrame> longGop(new CMxfMpeg2PictureFrame());
    ASSERT_EQ(longGop->SetFrameRate(MxfRational(25, 1)), 0);
    RObject<CMxfD10PictureFrame> d10(new CMxfD10PictureFrame());
    ASSERT_EQ(d10->SetVideoFormat(FourCharCode("mx5p")), 0);
    RObject<CMxfSdtiSystemItem> system(new CMxfSdtiSystemItem());
    RObject<CMxfSoundElement> sounds[2] = {
        StereoPcm(RObject<CMxfAes3SoundFrame>(new CMxfAes3SoundFrame()), MxfRational(25, 1)),
        StereoPcm(RObject<CMxfAes3SoundFrame>(new CMxfAes3SoundFrame()), MxfRational(25, 1))};
    // Sound elements take the size of a whole edit unit (1920 samples at
    // 25/1), whatever the samples last encoded held.
    for (RObject<CMxfSoundElement>& s : sounds) {
        RObject<CMxfSoundSample> sample(
            new CMxfSoundSample(FourCharCode("sowt"), 2, MxfRational(1, 100), 1920, Bytes(Noise(1920, 1))));
        ASSERT_EQ(s->SetEssenceSample(sample), 0);
    }

    struct Case {
        const char* name;
        bool system;
        CMxfPictureUnit* picture;
        int soundCount;
        uint32_t kag;
    } cases[] = {
        {"variable picture, two sounds", false, longGop, 2, 1},
        {"system and constant picture", true, d10, 0, 1},
        {"system, constant picture and sound on a 512 grid", true, d10, 1, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMxfOp1aMultitrackWriter> writer(new CMxfOp1aMultitrackWriter());
        ASSERT_EQ(writer->SetKeyAlignmentGrid(c.kag), 0);
        if (c.system) writer->SetSystemItem(system);
        ASSERT_EQ(writer->SetPictureItem(c.picture), 0);
        for (int i = 0; i < c.soundCount; ++i)
            ASSERT_EQ(writer->AddSoundItem(static_cast<CMxfSoundUnit*>(sounds[i].ObjectPointer())), 0);
        RObject<CMxfIndexTableSegment> segment(new CMxfIndexTableSegment());
        ASSERT_EQ(segment->Initialize(), 0);
        ASSERT_EQ(writer->AddDeltaEntries(segment), 0);

        // What the entries must say, from the items' own sizes.
        std::vector<MxfDeltaEntry> expected;
        int64_t offset = 0;
        int slice = 0;
        auto element = [&](CMxfPackageItem* item, int8_t pos) {
            expected.push_back(
                MxfDeltaEntry{pos, static_cast<uint8_t>(slice), static_cast<uint32_t>(offset)});
            if (item->IsVariableSize()) {
                ++slice;
                offset = 0;
            } else {
                offset += item->GetSize(c.kag);
            }
        };
        if (c.system) element(system, 0);
        RObject<CMxfPictureItem> picture(writer->GetPictureItem());
        element(picture, picture->IsTemporallyReordered() ? -1 : 0);
        for (int i = 0; i < c.soundCount; ++i) {
            RObject<CMxfSoundItem> item(writer->GetSoundItem(i));
            element(item, 0);
        }
        int n = 0;
        ASSERT_EQ(segment->GetDeltaEntryCount(n), 0);
        ASSERT_EQ(n, static_cast<int>(expected.size()));
        for (int i = 0; i < n; ++i) {
            MxfDeltaEntry d;
            ASSERT_EQ(segment->GetDeltaEntryValue(i, d), 0);
            EXPECT_EQ(d.PosTableIndex, expected[i].PosTableIndex) << i;
            EXPECT_EQ(d.Slice, expected[i].Slice) << i;
            EXPECT_EQ(d.ElementDelta, expected[i].ElementDelta) << i;
        }
        unsigned int unit = 0;
        unsigned char slices = 0;
        ASSERT_EQ(segment->GetEditUnitByteCount(unit), 0);
        ASSERT_EQ(segment->GetSliceCount(slices), 0);
        const bool variable = c.picture == longGop.ObjectPointer();
        EXPECT_EQ(unit, variable ? 0u : static_cast<unsigned int>(offset));
        EXPECT_EQ(slices, variable ? 1 : 0);
        if (variable) {
            EXPECT_EQ(expected[1].ElementDelta, 0u);
            EXPECT_EQ(expected[2].ElementDelta, 1920u * 4 + 20);
        }
        if (c.kag == 512) {
            EXPECT_EQ(unit % 512, 0u);
        }
    }
}

TEST(MxfOp1aMultitrackWriter, LabelsRatesAndRefusedInput) {
    RObject<CMxfOp1aMultitrackWriter> writer(new CMxfOp1aMultitrackWriter());
    EXPECT_EQ(writer->GetEditRate().numerator, 30000);
    EXPECT_EQ(writer->GetEditRate().denominator, 1001);

    RObject<CValueList<MxfUL>> labels(new CValueList<MxfUL>());
    RObject<CMxfD10PictureFrame> d10(new CMxfD10PictureFrame());
    ASSERT_EQ(d10->SetVideoFormat(FourCharCode("mx5p")), 0);
    ASSERT_EQ(d10->SetSampleRate(MxfRational(25, 1)), 0);
    ASSERT_EQ(writer->SetPictureItem(d10), 0);
    EXPECT_EQ(writer->GetEditRate().numerator, 25);
    RObject<CMxfD10Aes3SoundFrame> d10Sound(new CMxfD10Aes3SoundFrame());
    ASSERT_EQ(d10Sound->SetEssenceContainer(d10->GetEssenceContainer()), 0);
    ASSERT_EQ(writer->AddSoundItem(d10Sound), 0);
    ASSERT_EQ(writer->GetEssenceContainers(labels), 0);
    EXPECT_EQ(labels->GetCount(), 1); // the D-10 sound shares the picture's label

    RObject<CMxfAes3SoundFrame> aes(new CMxfAes3SoundFrame());
    ASSERT_EQ(writer->AddSoundItem(aes), 0);
    ASSERT_EQ(writer->GetEssenceContainers(labels), 0);
    ASSERT_EQ(labels->GetCount(), 3);
    MxfUL last;
    ASSERT_EQ(labels->GetValue(2, last), 0);
    EXPECT_EQ(last, MXF_GC_MULTIPLE_MAPPING_ESSENCE_CONTAINER);

    RObject<CMxfSoundSample> sample(
        new CMxfSoundSample(FourCharCode("sowt"), 2, MxfRational(1, 25), 4, Bytes(Noise(4, 1))));
    EXPECT_EQ(writer->SetSoundSample(2, sample), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(writer->SetSoundSample(-1, sample), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(writer->SetDataSample(nullptr), 0); // no data item: nothing to do

    // A partition without an essence container takes no content package.
    RObject<CMemoryStream> out(new CMemoryStream());
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    EXPECT_EQ(writer->WriteContentPackage(out, header), RESULT_NULL_POINTER);

    // A picture larger than the D-10 frame is refused, not cut.
    RObject<CMxfPictureSample> big(
        new CMxfPictureSample(CTimeCode(), 0, 0, 250001, RObject<CByteArray>(new CByteArray(250001))));
    EXPECT_LT(writer->SetPictureSample(big), 0);

    // Constant-size content packages are indexed by their byte count: no entries.
    RObject<CMxfPartition> body(writer->AddBodyPartition());
    ASSERT_EQ(writer->AddEssenceContainer(body), 0);
    RObject<CMxfPictureSample> frame(
        new CMxfPictureSample(CTimeCode(), 0, 0, 1000, RObject<CByteArray>(new CByteArray(1000))));
    ASSERT_EQ(writer->SetPictureSample(frame), 0);
    RObject<CMxfSoundSample> pcm(new CMxfSoundSample(FourCharCode("sowt"), 2, MxfRational(1, 25), 1920 * 4,
                                                     Bytes(Noise(1920 * 4, 3))));
    ASSERT_EQ(writer->SetSoundSample(0, pcm), 0);
    ASSERT_EQ(writer->SetSoundSample(1, pcm), 0);
    ASSERT_EQ(writer->WriteContentPackage(out, body), 0);
    EXPECT_EQ(writer->GetPendingIndexEntryCount(), 0);
}

TEST(MxfOp1bWriter, TheVersionFileLocatesEveryTrackFile) {
    TempFolder folder("mxfop1b");
    const std::string path = folder.Path("version.mxf");
    RObject<CMxfD10PictureFrame> d10(new CMxfD10PictureFrame());
    ASSERT_EQ(d10->SetVideoFormat(FourCharCode("mx5p")), 0);
    ASSERT_EQ(d10->SetSampleRate(MxfRational(25, 1)), 0);
    RObject<CMxfOp1aPictureWriter> picture(new CMxfOp1aPictureWriter(d10));
    picture->SetFileSourceName("media.dir/v.mxf");
    ASSERT_EQ(picture->SetDuration(100), 0);
    RObject<CMxfOp1bWriter> writer(new CMxfOp1bWriter());
    ASSERT_EQ(writer->SetPictureTrack(picture), 0);
    RObject<CMxfOp1aSoundWriter> sounds[2];
    for (int i = 0; i < 2; ++i) {
        RObject<CMxfSoundElement> sound =
            StereoPcm(RObject<CMxfAes3SoundFrame>(new CMxfAes3SoundFrame()), MxfRational(25, 1));
        sounds[i] = new CMxfOp1aSoundWriter(sound);
        sounds[i]->SetFileSourceName(i == 0 ? "media.dir/a0.mxf" : "media.dir/a1.mxf");
        ASSERT_EQ(sounds[i]->SetDuration(100), 0);
        ASSERT_EQ(writer->AddSoundTrack(sounds[i]), 0);
    }
    RObject<CValueList<MxfUL>> labels(new CValueList<MxfUL>());
    ASSERT_EQ(writer->GetEssenceContainers(labels), 0);
    EXPECT_EQ(labels->GetCount(), 2);

    CStream* opened = nullptr;
    ASSERT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::CreateReadWrite, opened), 0);
    RObject<CStream> out(opened);
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    ASSERT_EQ(writer->AddHeaderMetadata(header), 0);
    ASSERT_EQ(writer->WritePartition(out, header), 0);
    ASSERT_EQ(writer->WritePartition(out, footer), 0);
    ASSERT_EQ(writer->WriteRandomIndex(out), 0);
    ASSERT_GE(out->Seek(0, CStream::Begin), 0);
    ASSERT_EQ(writer->WritePartition(out, header), 0);
    out->Close();

    RObject<CMxfObjectList> metadata(header->GetHeaderMetadata());
    const std::vector<TrackSeen> tracks = Tracks(metadata, Material(metadata));
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_TRUE(tracks[0].timeCode);
    for (unsigned int i = 0; i < 4; ++i)
        EXPECT_EQ(tracks[i].id, i + 1);

    // Our external-essence reader finds each track's file by its locator.
    ASSERT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, opened), 0);
    RObject<CStream> in(opened);
    RObject<CMxfOp1bExternalReader> reader(new CMxfOp1bExternalReader());
    ASSERT_EQ(reader->ReadHeaderMetadata(in), 0);
    RObject<CMxfOp1bExternalPackage> video(reader->GetPictureTrack());
    ASSERT_NE(video, nullptr);
    RObject<CString> where(video->GetLocation());
    ASSERT_NE(where, nullptr);
    EXPECT_STREQ(where->GetChars(), "media.dir/v.mxf");
    ASSERT_EQ(reader->GetSoundTrackCount(), 2);
    RObject<CMxfOp1bExternalPackage> second(reader->GetSoundTrack(1));
    where = second->GetLocation();
    ASSERT_NE(where, nullptr);
    EXPECT_STREQ(where->GetChars(), "media.dir/a1.mxf");
    const std::string info = RunCommand("mediainfo --Output=JSON '" + path + "'");
    EXPECT_NE(info.find("OP-1b"), std::string::npos) << info;
}
