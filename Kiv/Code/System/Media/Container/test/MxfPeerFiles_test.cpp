// Files written by ffmpeg read through the MXF model, and packs the model
// writes read by mediainfo.
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CValueList.h"
#include "Media/Mxf/CMxfFill.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Media/Mxf/CMxfRandomIndex.h"
#include "Media/Mxf/MxfLabels.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using MediaTest::RunCommand;
using MediaTest::TempFolder;

namespace {

RObject<CStream> OpenForReading(const std::string& path) {
    CStream* stream = nullptr;
    EXPECT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, stream), 0) << path;
    return RObject<CStream>(stream);
}

// One partition of a file: its pack, where its essence or header metadata
// starts (after the pack's fill), and its index table segments.
struct Partition {
    RObject<CMxfPartition> pack;
    int64_t contentStart = 0;
    RObject<CMxfObjectList> header;
    RObject<CMxfObjectList> index;
};

Partition ReadPartition(CStream* stream, int64_t offset) {
    Partition partition;
    EXPECT_GE(stream->Seek(offset, CStream::Begin), 0);
    MxfUL key;
    EXPECT_EQ(key.Read(stream), 16);
    RObject<CMxfObject> object(CMxfObject::Create(key));
    EXPECT_EQ(object->GetType(), CMxfPartition::kType);
    if (object->GetType() != CMxfPartition::kType) return partition;
    EXPECT_EQ(object->Read(stream), 0);
    partition.pack = static_cast<CMxfPartition*>(AddReference(object.ObjectPointer()));
    // Skip the fill that aligns what follows to the grid.
    for (;;) {
        const int64_t at = stream->GetPosition();
        MxfUL next;
        if (next.Read(stream) != 16 || !MXF_ANY_FILL.Matches(next)) {
            stream->Seek(at, CStream::Begin);
            break;
        }
        RObject<CMxfFill> fill(new CMxfFill(next));
        EXPECT_EQ(fill->Read(stream), 0);
    }
    partition.contentStart = stream->GetPosition();
    auto readList = [stream](int64_t length) {
        RObject<CMxfObjectList> list(new CMxfObjectList());
        if (length <= 0) return list;
        CByteArray* bytes = new CByteArray(static_cast<int>(length));
        EXPECT_EQ(MxfReadFully(stream, bytes->GetData(), bytes->GetLength()), bytes->GetLength());
        EXPECT_EQ(list->Read(bytes), 0);
        bytes->Release();
        return list;
    };
    partition.header = readList(partition.pack->GetHeaderByteCount());
    partition.index = readList(partition.pack->GetIndexByteCount());
    return partition;
}

// Every partition the random index pack lists, checked against the chain.
std::vector<Partition> ReadAllPartitions(CStream* stream) {
    RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
    EXPECT_EQ(rip->ReadFromEnd(stream), 0);
    std::vector<Partition> partitions;
    for (int i = 0; i < rip->GetPartitionCount(); ++i) {
        partitions.push_back(ReadPartition(stream, rip->GetOffset(i)));
        const Partition& p = partitions.back();
        if (p.pack == nullptr) break;
        EXPECT_EQ(p.pack->GetThisPartition(), rip->GetOffset(i));
        EXPECT_EQ(p.pack->GetBodyStream(), rip->GetBodyStream(i));
        if (i > 0) {
            EXPECT_EQ(p.pack->GetPreviousPartition(), rip->GetOffset(i - 1));
        }
    }
    return partitions;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST(MxfPeerFiles, AnOp1aFileFromFfmpegParsesIntoPartitionsPrimerAndIndex) {
    TempFolder folder("mxf");
    const std::string path = folder.Path("long-gop.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=r=48000 -t 2 "
               "-c:v mpeg2video -g 12 -bf 2 -c:a pcm_s16le -f mxf '" +
               path + "'");
    // What ffprobe finds: each video packet's flags, size and file position, in stored order.
    const std::vector<std::string> packets = Lines(RunCommand(
        "ffprobe -v error -select_streams v -show_entries packet=flags,size,pos -of csv=p=0 '" + path + "'"));
    ASSERT_EQ(packets.size(), 50u);

    RObject<CStream> stream = OpenForReading(path);
    std::vector<Partition> partitions = ReadAllPartitions(stream);
    ASSERT_EQ(partitions.size(), 3u);
    const int kinds[] = {2, 3, 4};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_NE(partitions[i].pack, nullptr);
        EXPECT_EQ(partitions[i].pack->GetKind(), kinds[i]);
        EXPECT_EQ(partitions[i].pack->GetFooterPartition(), partitions[2].pack->GetThisPartition());
        EXPECT_EQ(partitions[i].pack->GetOperationalPattern(), MXF_OPERATIONAL_PATTERN_1A_MULTITRACK);
        RObject<CValueList<MxfUL>> containers(partitions[i].pack->GetEssenceContainers());
        bool mpeg = false;
        for (int c = 0; c < containers->GetCount(); ++c) {
            MxfUL label;
            containers->GetValue(c, label);
            mpeg = mpeg || MXF_GC_MPEG_ANY_ES_FRAME_ESSENCE_CONTAINER.Matches(label);
        }
        EXPECT_TRUE(mpeg);
    }

    // The header metadata opens with the primer; the sets follow it.
    const Partition& header = partitions[0];
    ASSERT_GT(header.header->GetCount(), 10);
    RObject<CMxfObject> first(header.header->Get(0));
    ASSERT_EQ(first->GetType(), CMxfPrimer::kType);
    CMxfPrimer* primer = static_cast<CMxfPrimer*>(first.ObjectPointer());
    MxfUL label;
    ASSERT_EQ(primer->Get(uint16_t{0x3C0A}, label), 0);
    EXPECT_EQ(label, MXF_INSTANCE_UID_ID);
    uint16_t tag = 0;
    primer->Get(MXF_INDEX_EDIT_RATE_ID, tag);
    EXPECT_EQ(tag, 0x3F0B);

    // The footer's index: one edit unit per frame, each where ffprobe found it.
    const Partition& body = partitions[1];
    const Partition& footer = partitions[2];
    RObject<CMxfObjectList> segments(footer.index->GetObjects(CMxfIndexTableSegment::kType));
    ASSERT_EQ(segments->GetCount(), 1);
    RObject<CMxfIndexTableSegment> segment(static_cast<CMxfIndexTableSegment*>(segments->Get(0)));
    MxfRational rate;
    EXPECT_EQ(segment->GetEditRate(rate), 0);
    EXPECT_EQ(rate.numerator, 25);
    EXPECT_EQ(rate.denominator, 1);
    long long duration = 0;
    EXPECT_EQ(segment->GetDuration(duration), 0);
    EXPECT_EQ(duration, 50);
    unsigned int bodySid = 0;
    segment->GetBodyStream(bodySid);
    EXPECT_EQ(bodySid, body.pack->GetBodyStream());
    int count = 0;
    EXPECT_EQ(segment->GetIndexEntryCount(count), 0);
    ASSERT_EQ(count, 50);
    MxfDeltaEntry video;
    ASSERT_EQ(segment->GetDeltaEntryValue(1, video), 0);
    int keyFrames = 0, reordered = 0;
    for (int i = 0; i < count; ++i) {
        MxfIndexEntry entry;
        ASSERT_EQ(segment->GetIndexEntryValue(i, entry), 0);
        std::istringstream fields(packets[static_cast<size_t>(i)]);
        std::string size, pos, flags;
        std::getline(fields, size, ',');
        std::getline(fields, pos, ',');
        std::getline(fields, flags, ',');
        EXPECT_EQ(body.contentStart + entry.StreamOffset + video.ElementDelta, std::stoll(pos)) << i;
        // The picture element (key, length, value) ends before the sound slice starts.
        EXPECT_GE(entry.SliceOffset[0], video.ElementDelta + 20 + std::stoul(size)) << i;
        // Pictures predicted from neither side are the key frames; only the
        // first, in a closed GOP, is a random access point.
        EXPECT_EQ((entry.Flags & 0x30) == 0, flags[0] == 'K') << i;
        EXPECT_EQ((entry.Flags & 0x80) != 0, i == 0) << i;
        keyFrames += (entry.Flags & 0x30) == 0;
        reordered += entry.TemporalOffset != 0;
    }
    EXPECT_EQ(keyFrames, 5);
    EXPECT_GT(reordered, 0);
    bool field = true;
    EXPECT_EQ(segment->IsFieldIndexed(field), 0);
    EXPECT_FALSE(field);
}

TEST(MxfPeerFiles, AnOpAtomFileFromFfmpegIndexesAConstantEditUnit) {
    TempFolder folder("mxf");
    const std::string path = folder.Path("atom.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i color=size=1280x720:rate=50 -frames:v 5 -c:v dnxhd -b:v 90M "
               "-pix_fmt yuv422p -f mxf_opatom '" +
               path + "'");
    const std::vector<std::string> sizes = Lines(RunCommand(
        "ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 '" + path + "'"));
    ASSERT_EQ(sizes.size(), 5u);

    RObject<CStream> stream = OpenForReading(path);
    std::vector<Partition> partitions = ReadAllPartitions(stream);
    ASSERT_GE(partitions.size(), 2u);
    RObject<CMxfIndexTableSegment> segment;
    for (const Partition& p : partitions) {
        ASSERT_NE(p.pack, nullptr);
        EXPECT_TRUE(MXF_ANY_OPERATIONAL_PATTERN_ATOM.Matches(p.pack->GetOperationalPattern()));
        if (segment == nullptr)
            segment = static_cast<CMxfIndexTableSegment*>(p.index->GetObject(CMxfIndexTableSegment::kType));
    }
    ASSERT_NE(segment, nullptr);
    unsigned int byteCount = 0;
    EXPECT_EQ(segment->GetEditUnitByteCount(byteCount), 0);
    for (const std::string& size : sizes)
        EXPECT_EQ(byteCount, std::stoul(size));
    unsigned char slices = 9;
    EXPECT_EQ(segment->GetSliceCount(slices), 0);
    EXPECT_EQ(slices, 0);
}

// A file of a header partition with the standard primer, a footer partition
// and a random index pack, built by the model alone.
std::string WriteMinimalFile(const std::string& path, const MxfUL& pattern, uint16_t minor,
                             int64_t& footerSize) {
    RObject<CMxfPartition> header(new CMxfPartition(MXF_CLOSED_COMPLETE_HEADER_PARTITION));
    RObject<CMxfPartition> footer(new CMxfPartition(MXF_CLOSED_COMPLETE_FOOTER_PARTITION));
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    EXPECT_EQ(primer->AddStaticTags(), 0);
    RObject<CValueList<MxfUL>> containers(new CValueList<MxfUL>());
    containers->AddValue(MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER);
    for (CMxfPartition* p : {header.ObjectPointer(), footer.ObjectPointer()}) {
        p->SetOperationalPattern(pattern);
        p->SetMinorVersion(minor);
        p->SetEssenceContainers(containers);
    }
    header->SetHeaderByteCount(primer->GetSize());
    footer->SetThisPartition(header->GetSize() + primer->GetSize());
    header->SetFooterPartition(footer);
    footer->SetFooterPartition(footer);
    footer->SetPreviousPartition(header);
    RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
    rip->AddPartition(header);
    rip->AddPartition(footer);
    footerSize = footer->GetSize() + rip->GetSize();

    CStream* file = nullptr;
    EXPECT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::CreateReadWrite, file), 0);
    RObject<CStream> stream(file);
    EXPECT_EQ(header->Write(stream), 0);
    EXPECT_EQ(primer->Write(stream), 0);
    EXPECT_EQ(footer->Write(stream), 0);
    EXPECT_EQ(rip->Write(stream), 0);
    EXPECT_EQ(footer->GetPosition(), footer->GetThisPartition());
    stream->Close();
    return RunCommand("mediainfo --Output=JSON '" + path + "'");
}

TEST(MxfPeerFiles, MediainfoReadsThePacksTheModelWrites) {
    TempFolder folder("mxf");
    const struct {
        MxfUL pattern;
        uint16_t minor;
        const char* profile;
        const char* version;
    } cases[] = {
        {MXF_OPERATIONAL_PATTERN_1A_MULTITRACK, 2, "\"Format_Profile\": \"OP-1a\"",
         "\"Format_Version\": \"1.2\""},
        {MXF_OPERATIONAL_PATTERN_ATOM_SINGLE_ESSENCE, 3, "\"Format_Profile\": \"OP-Atom\"",
         "\"Format_Version\": \"1.3\""},
    };
    for (const auto& c : cases) {
        const std::string path = folder.Path(std::string("minimal-") + c.version[19] + ".mxf");
        int64_t footerSize = 0;
        const std::string info = WriteMinimalFile(path, c.pattern, c.minor, footerSize);
        EXPECT_NE(info.find("\"Format\": \"MXF\""), std::string::npos) << info;
        EXPECT_NE(info.find(c.profile), std::string::npos) << info;
        EXPECT_NE(info.find(c.version), std::string::npos) << info;
        EXPECT_NE(info.find("\"Format_Settings\": \"Closed / Complete\""), std::string::npos) << info;
        EXPECT_NE(info.find("\"FooterSize\": \"" + std::to_string(footerSize) + "\""), std::string::npos)
            << info;

        // And the model reads its own file back by the same route as ffmpeg's.
        RObject<CStream> stream = OpenForReading(path);
        std::vector<Partition> partitions = ReadAllPartitions(stream);
        ASSERT_EQ(partitions.size(), 2u);
        RObject<CMxfObject> primer(partitions[0].header->GetObject(CMxfPrimer::kType));
        ASSERT_NE(primer, nullptr);
        EXPECT_EQ(static_cast<CMxfPrimer*>(primer.ObjectPointer())->GetEntryCount(), 113);
        EXPECT_EQ(partitions[1].pack->GetMinorVersion(), c.minor);
    }
}

} // namespace
