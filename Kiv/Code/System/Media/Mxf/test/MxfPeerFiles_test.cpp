// Files written by ffmpeg read through the MXF model, and packs the model
// writes read by mediainfo.
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CValueList.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/Mxf/CMxfAvcSubDescriptor.h"
#include "Media/Mxf/CMxfFill.h"
#include "Media/Mxf/CMxfFileDescriptor.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Media/Mxf/CMxfRandomIndex.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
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

// What ffprobe prints with -of flat, as key and unquoted value.
std::map<std::string, std::string> ProbeFlat(const std::string& args) {
    std::map<std::string, std::string> values;
    for (const std::string& line : Lines(RunCommand("ffprobe -v error " + args + " -of flat"))) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    return values;
}

std::string UmidHex(const MxfUMID& umid) {
    std::string hex = "0x";
    char pair[3];
    for (const unsigned char* bytes : {umid.GetLabel().GetBytes(), umid.GetMaterial().GetBytes()})
        for (int i = 0; i < 16; ++i) {
            std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
            hex += pair;
        }
    return hex;
}

std::string Utf8(CString* text) {
    std::string out;
    for (int i = 0; text != nullptr && i < text->GetLength(); ++i)
        out += static_cast<char>(text->GetWChars()[i]);
    return out;
}

std::vector<unsigned char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every metadata set of the list written again: its value byte for byte as
// the file holds it (the file may code the length in fewer bytes).
void ExpectSetsWrittenAsRead(CMxfObjectList* header, const std::vector<unsigned char>& file) {
    int sets = 0;
    for (int i = 0; i < header->GetCount(); ++i) {
        RObject<CMxfObject> object(header->Get(i));
        if (!object->IsType(CMxfMetadataSet::kFamilyType)) continue;
        ++sets;
        CMemoryStream out;
        ASSERT_GE(object->Write(&out), 0);
        ASSERT_GT(out.GetLength(), 20);
        std::vector<unsigned char> value(out.GetData() + 20, out.GetData() + out.GetLength());
        // An empty batch goes out with its element size; this file gives it 0
        // (the preface's last item, its DM schemes).
        if (object->IsType(CMxfPreface::kType) &&
            std::search(file.begin(), file.end(), value.begin(), value.end()) == file.end())
            std::fill(value.end() - 4, value.end(), 0);
        EXPECT_NE(std::search(file.begin(), file.end(), value.begin(), value.end()), file.end())
            << "set " << i << " of type " << std::hex << object->GetType();
    }
    EXPECT_GT(sets, 5);
}

template <typename T> RObject<T> SetOf(CMxfObjectList* header, uint32_t type, const MxfUUID& instance) {
    RObject<CMxfMetadataSet> set(header->GetMetadataSet(type, instance));
    EXPECT_NE(set, nullptr) << std::hex << type;
    return RObject<T>(static_cast<T*>(AddReference(set.ObjectPointer())));
}

// The components of a track's sequence.
std::vector<RObject<CMxfStructuralComponent>> Components(CMxfObjectList* header, CMxfGenericTrack* track) {
    std::vector<RObject<CMxfStructuralComponent>> components;
    MxfUUID id;
    EXPECT_EQ(track->GetSequence(id), 0);
    RObject<CMxfSequence> sequence = SetOf<CMxfSequence>(header, CMxfSequence::kType, id);
    if (sequence == nullptr) return components;
    int count = 0;
    EXPECT_EQ(sequence->GetStructuralComponentCount(count), 0);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(sequence->GetStructuralComponent(i, id), 0);
        components.push_back(
            SetOf<CMxfStructuralComponent>(header, CMxfStructuralComponent::kFamilyType, id));
    }
    return components;
}

TEST(MxfPeerFiles, TheHeaderMetadataOfAnOp1aFileNamesWhatFfprobeFinds) {
    TempFolder folder("mxf");
    const std::string path = folder.Path("op1a.mxf");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=r=48000 -t 2 "
               "-c:v mpeg2video -g 12 -b:v 4M -c:a pcm_s16le -timecode 10:00:00:00 -f mxf '" +
               path + "'");
    std::map<std::string, std::string> probe = ProbeFlat(
        "-show_entries format_tags:stream=width,height,channels,sample_rate,bits_per_sample:stream_tags '" +
        path + "'");
    ASSERT_EQ(probe["streams.stream.0.width"], "320");
    RObject<CStream> stream = OpenForReading(path);
    std::vector<Partition> partitions = ReadAllPartitions(stream);
    ASSERT_FALSE(partitions.empty());
    CMxfObjectList* header = partitions[0].header;
    ExpectSetsWrittenAsRead(header, FileBytes(path));

    // Preface and identification.
    RObject<CMxfPreface> preface(static_cast<CMxfPreface*>(header->GetObject(CMxfPreface::kType)));
    ASSERT_NE(preface, nullptr);
    MxfUL pattern;
    EXPECT_EQ(preface->GetULItemValue(CMxfPreface::kOperationalPatternTag, pattern), 0);
    EXPECT_EQ(pattern, partitions[0].pack->GetOperationalPattern());
    RObject<CMxfIdentification> identification(
        static_cast<CMxfIdentification*>(header->GetObject(CMxfIdentification::kType)));
    ASSERT_NE(identification, nullptr);
    RObject<CString> text;
    ASSERT_EQ(identification->GetCompanyName(text), 0);
    EXPECT_EQ(Utf8(text), probe["format.tags.company_name"]);
    ASSERT_EQ(identification->GetProductName(text), 0);
    EXPECT_EQ(Utf8(text), probe["format.tags.product_name"]);
    ASSERT_EQ(identification->GetPlatform(text), 0);
    EXPECT_EQ(Utf8(text), probe["format.tags.application_platform"]);

    // The material package: a time-code track at 10:00:00:00 and clips into the file package.
    RObject<CMxfGenericPackage> material(
        static_cast<CMxfGenericPackage*>(header->GetObject(CMxfMaterialPackage::kType)));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(UmidHex(material->GetPackage()), probe["format.tags.material_package_umid"]);
    MxfUMID fileUmid;
    RObject<CMxfGenericPackage> filePackage;
    for (int i = 0; i < header->GetCount() && filePackage == nullptr; ++i) {
        RObject<CMxfObject> object(header->Get(i));
        if (!object->IsType(CMxfSourcePackage::kType)) continue;
        fileUmid = static_cast<CMxfSourcePackage*>(object.ObjectPointer())->GetPackage();
        filePackage = header->GetPackage(CMxfGenericPackage::kFamilyType, fileUmid);
    }
    ASSERT_NE(filePackage, nullptr);
    EXPECT_EQ(UmidHex(fileUmid), probe["streams.stream.0.tags.file_package_umid"]);
    int tracks = 0;
    ASSERT_EQ(material->GetTrackCount(tracks), 0);
    EXPECT_EQ(tracks, 3);
    int timecodes = 0, clips = 0;
    for (int t = 0; t < tracks; ++t) {
        MxfUUID id;
        ASSERT_EQ(material->GetTrack(t, id), 0);
        RObject<CMxfTimelineTrack> track = SetOf<CMxfTimelineTrack>(header, CMxfTimelineTrack::kType, id);
        ASSERT_NE(track, nullptr);
        MxfRational rate;
        ASSERT_EQ(track->GetEditRate(rate), 0);
        for (RObject<CMxfStructuralComponent>& component : Components(header, track)) {
            ASSERT_NE(component, nullptr);
            long long duration = 0;
            EXPECT_EQ(component->GetDuration(duration), 0);
            if (component->GetType() == CMxfTimeCodeComponent::kType) {
                auto* timecode = static_cast<CMxfTimeCodeComponent*>(component.ObjectPointer());
                long long start = 0;
                unsigned short base = 0;
                bool drop = true;
                EXPECT_EQ(timecode->GetStartingTimeCode(start), 0);
                EXPECT_EQ(timecode->GetTimeCodeBase(base), 0);
                EXPECT_EQ(timecode->GetDropFrame(drop), 0);
                EXPECT_EQ(probe["format.tags.timecode"], "10:00:00:00");
                EXPECT_EQ(start, 10LL * 3600 * 25);
                EXPECT_EQ(base, 25);
                EXPECT_FALSE(drop);
                ++timecodes;
            } else if (component->GetType() == CMxfSourceClip::kType) {
                MxfUMID source;
                EXPECT_EQ(static_cast<CMxfSourceClip*>(component.ObjectPointer())->GetSourcePackage(source),
                          0);
                EXPECT_EQ(source, fileUmid);
                // Fifty pictures of 1/25 s, or 96,000 samples.
                EXPECT_EQ(duration, rate.numerator == 25 ? 50 : 96000) << rate.numerator;
                ++clips;
            }
        }
    }
    EXPECT_EQ(timecodes, 1);
    EXPECT_EQ(clips, 2);

    // The file package's multiple descriptor: MPEG video and wave audio.
    MxfUUID id;
    ASSERT_EQ(static_cast<CMxfSourcePackage*>(filePackage.ObjectPointer())->GetDescriptor(id), 0);
    RObject<CMxfMultipleDescriptor> multiple =
        SetOf<CMxfMultipleDescriptor>(header, CMxfMultipleDescriptor::kType, id);
    ASSERT_NE(multiple, nullptr);
    int subs = 0;
    ASSERT_EQ(multiple->GetSubDescriptorCount(subs), 0);
    ASSERT_EQ(subs, 2);
    int pictures = 0, sounds = 0;
    for (int i = 0; i < subs; ++i) {
        ASSERT_EQ(multiple->GetSubDescriptor(i, id), 0);
        RObject<CMxfFileDescriptor> descriptor =
            SetOf<CMxfFileDescriptor>(header, CMxfFileDescriptor::kFamilyType, id);
        ASSERT_NE(descriptor, nullptr);
        unsigned int linked = 0;
        EXPECT_EQ(descriptor->GetLinkedTrack(linked), 0);
        EXPECT_GT(linked, 0u);
        if (descriptor->IsType(CMxfMpegVideoEssenceDescriptor::kType)) {
            auto* mpeg = static_cast<CMxfMpegVideoEssenceDescriptor*>(descriptor.ObjectPointer());
            unsigned int width = 0, height = 0, bitRate = 0;
            EXPECT_EQ(mpeg->GetStoredWidth(width), 0);
            EXPECT_EQ(mpeg->GetStoredHeight(height), 0);
            EXPECT_EQ(std::to_string(width), probe["streams.stream.0.width"]);
            EXPECT_EQ(std::to_string(height), probe["streams.stream.0.height"]);
            MxfRational rate;
            EXPECT_EQ(mpeg->GetSampleRate(rate), 0);
            EXPECT_EQ(rate.numerator, 25);
            EXPECT_EQ(rate.denominator, 1);
            EXPECT_EQ(mpeg->GetBitRate(bitRate), 0);
            EXPECT_EQ(bitRate, 4000000u);
            ++pictures;
        } else if (descriptor->IsType(CMxfWaveAudioEssenceDescriptor::kType)) {
            auto* wave = static_cast<CMxfWaveAudioEssenceDescriptor*>(descriptor.ObjectPointer());
            unsigned int channels = 0, bits = 0, bytesPerSecond = 0;
            unsigned short align = 0;
            MxfRational rate;
            EXPECT_EQ(wave->GetChannelCount(channels), 0);
            EXPECT_EQ(wave->GetQuantizationBits(bits), 0);
            EXPECT_EQ(wave->GetAudioSampleRate(rate), 0);
            EXPECT_EQ(wave->GetBlockAlign(align), 0);
            EXPECT_EQ(wave->GetAverageBytesPerSecond(bytesPerSecond), 0);
            EXPECT_EQ(std::to_string(channels), probe["streams.stream.1.channels"]);
            EXPECT_EQ(std::to_string(bits), probe["streams.stream.1.bits_per_sample"]);
            EXPECT_EQ(std::to_string(rate.numerator / rate.denominator),
                      probe["streams.stream.1.sample_rate"]);
            EXPECT_EQ(align, channels * bits / 8);
            EXPECT_EQ(bytesPerSecond, 48000u * align);
            ++sounds;
        }
    }
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(sounds, 1);
}

TEST(MxfPeerFiles, PictureAndSoundDescriptorsOfOpAtomAndD10FilesMatchFfprobe) {
    TempFolder folder("mxf");
    const struct {
        const char* name;
        const char* command;
        uint32_t picture;
    } cases[] = {
        {"atom.mxf",
         "-f lavfi -i color=size=1280x720:rate=50 -frames:v 3 -c:v dnxhd -b:v 90M -pix_fmt yuv422p -f "
         "mxf_opatom",
         CMxfCdciPictureEssenceDescriptor::kType},
        {"d10.mxf",
         "-f lavfi -i testsrc=size=720x608:rate=25 -f lavfi -i sine=r=48000 -t 1 -c:v mpeg2video "
         "-pix_fmt yuv422p -b:v 30M -minrate 30M -maxrate 30M -bufsize 1200000 -rc_init_occupancy 1200000 -g "
         "1 "
         "-flags +ildct+low_delay -dc 10 -intra_vlc 1 -non_linear_quant 1 -ps 1 -qmin 1 -qmax 12 "
         "-c:a pcm_s16le -ar 48000 -f mxf_d10",
         CMxfCdciPictureEssenceDescriptor::kType},
    };
    for (const auto& c : cases) {
        const std::string path = folder.Path(c.name);
        RunCommand(std::string("ffmpeg -v error -y ") + c.command + " '" + path + "'");
        std::map<std::string, std::string> probe =
            ProbeFlat("-show_entries stream=codec_type,width,height,channels,sample_rate,bits_per_sample '" +
                      path + "'");
        RObject<CStream> stream = OpenForReading(path);
        std::vector<Partition> partitions = ReadAllPartitions(stream);
        ASSERT_FALSE(partitions.empty()) << c.name;
        CMxfObjectList* header = partitions[0].header;
        ExpectSetsWrittenAsRead(header, FileBytes(path));

        RObject<CMxfObject> found(header->GetObject(c.picture));
        ASSERT_NE(found, nullptr) << c.name;
        auto* picture = static_cast<CMxfCdciPictureEssenceDescriptor*>(found.ObjectPointer());
        unsigned int width = 0, height = 0, depth = 0, subsampling = 0;
        unsigned char layout = 9;
        EXPECT_EQ(picture->GetStoredWidth(width), 0);
        EXPECT_EQ(picture->GetStoredHeight(height), 0);
        EXPECT_EQ(picture->GetFrameLayout(layout), 0);
        EXPECT_EQ(picture->GetComponentDepth(depth), 0);
        EXPECT_EQ(picture->GetHorizontalSubsampling(subsampling), 0);
        EXPECT_EQ(std::to_string(width), probe["streams.stream.0.width"]) << c.name;
        // Stored heights of interlaced (separated-field) pictures count one field.
        EXPECT_EQ(std::to_string(layout == 1 ? height * 2 : height), probe["streams.stream.0.height"])
            << c.name;
        EXPECT_EQ(depth, 8u);
        EXPECT_EQ(subsampling, 2u);

        RObject<CMxfObject> sound(header->GetObject(CMxfGenericSoundEssenceDescriptor::kFamilyType));
        if (probe["streams.stream.1.codec_type"] != "audio") {
            EXPECT_EQ(sound, nullptr);
            continue;
        }
        ASSERT_NE(sound, nullptr) << c.name;
        auto* audio = static_cast<CMxfGenericSoundEssenceDescriptor*>(sound.ObjectPointer());
        unsigned int channels = 0, bits = 0;
        MxfRational rate;
        EXPECT_EQ(audio->GetChannelCount(channels), 0);
        EXPECT_EQ(audio->GetQuantizationBits(bits), 0);
        EXPECT_EQ(audio->GetAudioSampleRate(rate), 0);
        EXPECT_EQ(std::to_string(channels), probe["streams.stream.1.channels"]);
        EXPECT_EQ(std::to_string(rate.numerator), probe["streams.stream.1.sample_rate"]);
        EXPECT_GE(bits, 16u);
    }
}

// Appends a new set to the header after AddLocalTags and Initialize.
template <typename T> RObject<T> NewSet(CMxfObjectList* header, CMxfPrimer* primer) {
    RObject<T> set(new T());
    EXPECT_EQ(set->AddLocalTags(primer), 0);
    EXPECT_EQ(set->Initialize(), 0);
    header->Add(set);
    return set;
}

// A track with a sequence of one source clip (or time-code component).
template <typename Component>
RObject<Component> AddTrack(CMxfObjectList* header, CMxfPrimer* primer, CMxfGenericPackage* package,
                            unsigned int id, const MxfUL& kind, MxfRational rate, long long duration) {
    RObject<CMxfTimelineTrack> track = NewSet<CMxfTimelineTrack>(header, primer);
    RObject<CMxfSequence> sequence = NewSet<CMxfSequence>(header, primer);
    RObject<Component> component = NewSet<Component>(header, primer);
    track->SetTrack(id);
    track->SetEditRate(rate);
    track->SetSequence(sequence->GetInstance());
    sequence->SetDataDefinition(kind);
    sequence->SetDuration(duration);
    sequence->AddStructuralComponent(component->GetInstance());
    component->SetDataDefinition(kind);
    component->SetDuration(duration);
    package->AddTrack(track->GetInstance());
    return component;
}

TEST(MxfPeerFiles, MediainfoReadsTheHeaderMetadataTheModelBuilds) {
    TempFolder folder("mxf");
    const std::string path = folder.Path("header.mxf");
    RObject<CMxfPrimer> primer(new CMxfPrimer());
    ASSERT_EQ(primer->AddStaticTags(), 0);
    RObject<CMxfObjectList> header(new CMxfObjectList());
    const MxfRational rate(25, 1);
    const long long frames = 250;

    RObject<CMxfPreface> preface = NewSet<CMxfPreface>(header, primer);
    RObject<CMxfIdentification> identification = NewSet<CMxfIdentification>(header, primer);
    RObject<CMxfContentStorage> storage = NewSet<CMxfContentStorage>(header, primer);
    RObject<CMxfMaterialPackage> material = NewSet<CMxfMaterialPackage>(header, primer);
    RObject<CMxfSourcePackage> source = NewSet<CMxfSourcePackage>(header, primer);
    RObject<CMxfEssenceContainerData> data = NewSet<CMxfEssenceContainerData>(header, primer);
    RObject<CMxfMultipleDescriptor> multiple = NewSet<CMxfMultipleDescriptor>(header, primer);
    RObject<CMxfMpegVideoEssenceDescriptor> video = NewSet<CMxfMpegVideoEssenceDescriptor>(header, primer);
    RObject<CMxfWaveAudioEssenceDescriptor> audio = NewSet<CMxfWaveAudioEssenceDescriptor>(header, primer);

    RObject<CValueList<MxfUL>> containers(new CValueList<MxfUL>());
    containers->AddValue(MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER);
    containers->AddValue(MXF_GC_BWF_FRAME_ESSENCE_CONTAINER);
    preface->SetOperationalPattern(MXF_OPERATIONAL_PATTERN_1A_MULTITRACK);
    preface->SetEssenceContainers(containers);
    preface->SetContentStorage(storage->GetInstance());
    preface->AddIdentification(identification->GetInstance());
    preface->SetModificationDate(MxfTimestamp(2026, 12, 17, 10, 0, 0));
    identification->SetCompanyName("Orvelle");
    identification->SetProductName("Halvane");
    identification->SetVersionString("1.0");
    identification->SetModificationDate(MxfTimestamp(2026, 12, 17, 10, 0, 0));
    storage->AddPackage(material->GetInstance());
    storage->AddPackage(source->GetInstance());
    storage->AddEssenceContainerData(data->GetInstance());
    MxfUMID materialId, sourceId;
    material->SetPackage(materialId);
    source->SetPackage(sourceId);
    data->SetLinkedPackage(sourceId);
    data->SetIndexStream(2);
    data->SetBodyStream(1);

    // The material package plays the file package's two tracks.
    for (unsigned int id : {1u, 2u}) {
        const MxfUL& kind = id == 1 ? PICTURE_ESSENCE_TRACK : SOUND_ESSENCE_TRACK;
        RObject<CMxfSourceClip> clip =
            AddTrack<CMxfSourceClip>(header, primer, material, id, kind, rate, frames);
        clip->SetSourcePackage(sourceId);
        clip->SetSourceTrack(id);
        RObject<CMxfSourceClip> essence =
            AddTrack<CMxfSourceClip>(header, primer, source, id, kind, rate, frames);
        essence->SetSourcePackage(MxfUMID());
        essence->SetSourceTrack(0);
    }
    source->SetDescriptor(multiple->GetInstance());
    multiple->SetSampleRate(rate);
    multiple->SetEssenceContainer(MXF_GC_MULTIPLE_MAPPING_ESSENCE_CONTAINER);
    multiple->AddSubDescriptor(video->GetInstance());
    multiple->AddSubDescriptor(audio->GetInstance());
    video->SetLinkedTrack(1);
    video->SetSampleRate(rate);
    video->SetContainerDuration(frames);
    video->SetEssenceContainer(MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER);
    video->SetPictureEssenceCoding(MPEG2_MP_HL_LONG_GOP_PICTURE_CODING);
    video->SetFrameLayout(0);
    video->SetStoredWidth(1920);
    video->SetStoredHeight(1088);
    video->SetDisplayWidth(1920);
    video->SetDisplayHeight(1080);
    video->SetDisplayAspectRatio(16, 9);
    video->AddVideoLine(42);
    video->AddVideoLine(0);
    video->SetBitRate(25000000);
    video->SetProfileAndLevel(0x44);
    audio->SetLinkedTrack(2);
    audio->SetSampleRate(rate);
    audio->SetContainerDuration(frames);
    audio->SetEssenceContainer(MXF_GC_BWF_FRAME_ESSENCE_CONTAINER);
    audio->SetAudioSampleRate(MxfRational(48000, 1));
    audio->SetChannelCount(2);
    audio->SetQuantizationBits(24);
    audio->SetBlockAlign(6);
    audio->SetAverageBytesPerSecond(288000);

    RObject<CMxfPartition> partition(new CMxfPartition(MXF_CLOSED_COMPLETE_HEADER_PARTITION));
    RObject<CMxfPartition> footer(new CMxfPartition(MXF_CLOSED_COMPLETE_FOOTER_PARTITION));
    for (CMxfPartition* p : {partition.ObjectPointer(), footer.ObjectPointer()}) {
        p->SetOperationalPattern(MXF_OPERATIONAL_PATTERN_1A_MULTITRACK);
        p->SetEssenceContainers(containers);
    }
    const int64_t headerBytes = primer->GetSize() + header->GetSize();
    partition->SetHeaderByteCount(headerBytes);
    footer->SetThisPartition(partition->GetSize() + headerBytes);
    partition->SetFooterPartition(footer);
    footer->SetFooterPartition(footer);
    footer->SetPreviousPartition(partition);
    RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
    rip->AddPartition(partition);
    rip->AddPartition(footer);
    {
        CStream* file = nullptr;
        ASSERT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::CreateReadWrite, file), 0);
        RObject<CStream> stream(file);
        ASSERT_EQ(partition->Write(stream), 0);
        ASSERT_EQ(primer->Write(stream), 0);
        ASSERT_EQ(header->Write(stream), 0);
        ASSERT_EQ(footer->Write(stream), 0);
        ASSERT_EQ(rip->Write(stream), 0);
        stream->Close();
    }

    const std::string info = RunCommand("mediainfo --Output=JSON '" + path + "'");
    for (const char* expected : {"\"@type\": \"Video\"",
                                 "\"Width\": \"1920\"",
                                 "\"Height\": \"1080\"",
                                 "\"FrameRate\": \"25.000\"",
                                 "\"DisplayAspectRatio\": \"1.778\"",
                                 "\"Format_Profile\": \"Main\"",
                                 "\"Format_Level\": \"High\"",
                                 "\"Height_Original\": \"1088\"",
                                 "\"FrameCount\": \"250\"",
                                 "\"BitRate\": \"25000000\"",
                                 "\"Locked\": \"Yes\"",
                                 "\"BlockAlignment\": \"6\"",
                                 "\"Encoded_Application_Version\": \"1.0\"",
                                 "\"Encoded_Date\": \"2026-12-17 10:00:00.000\"",
                                 "\"@type\": \"Audio\"",
                                 "\"Channels\": \"2\"",
                                 "\"SamplingRate\": \"48000\"",
                                 "\"BitDepth\": \"24\"",
                                 "\"Encoded_Application_CompanyName\": \"Orvelle\"",
                                 "\"Encoded_Application_Name\": \"Halvane\"",
                                 "\"Duration\": \"10.000\""})
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;

    // And the model reads its own header back set for set.
    RObject<CStream> stream = OpenForReading(path);
    std::vector<Partition> partitions = ReadAllPartitions(stream);
    ASSERT_EQ(partitions.size(), 2u);
    EXPECT_EQ(partitions[0].header->GetCount(), header->GetCount() + 1);
    RObject<CMxfGenericPackage> found(partitions[0].header->GetPackage(CMxfSourcePackage::kType, sourceId));
    ASSERT_NE(found, nullptr);
    RObject<CMxfObject> mpeg(partitions[0].header->GetObject(CMxfMpegVideoEssenceDescriptor::kType));
    ASSERT_NE(mpeg, nullptr);
    unsigned int bitRate = 0;
    EXPECT_EQ(static_cast<CMxfMpegVideoEssenceDescriptor*>(mpeg.ObjectPointer())->GetBitRate(bitRate), 0);
    EXPECT_EQ(bitRate, 25000000u);
    ExpectSetsWrittenAsRead(partitions[0].header, FileBytes(path));
}

TEST(MxfPeerFiles, AnAvcFilesSubDescriptorIsFoundThroughItsPrimersTag) {
    TempFolder folder("mxf");
    const std::string path = folder.Path("avc.mxf");
    RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=640x360:rate=25 -t 1 -c:v libx264 -profile:v high "
        "-level 4.0 -pix_fmt yuv420p -f mxf '" +
        path + "'");
    std::map<std::string, std::string> probe =
        ProbeFlat("-show_entries stream=profile,level,width '" + path + "'");
    ASSERT_EQ(probe["streams.stream.0.profile"], "High");
    RObject<CStream> stream = OpenForReading(path);
    std::vector<Partition> partitions = ReadAllPartitions(stream);
    ASSERT_FALSE(partitions.empty());
    CMxfObjectList* header = partitions[0].header;
    ExpectSetsWrittenAsRead(header, FileBytes(path));

    // The picture descriptor's Sub Descriptors item, under the tag the file's
    // primer gives the label, names the AVC sub-descriptor.
    RObject<CMxfObject> found(header->GetObject(CMxfCdciPictureEssenceDescriptor::kType));
    ASSERT_NE(found, nullptr);
    auto* picture = static_cast<CMxfCdciPictureEssenceDescriptor*>(found.ObjectPointer());
    RObject<CMxfObject> first(header->Get(0));
    ASSERT_EQ(first->GetType(), CMxfPrimer::kType);
    uint16_t tag = 0;
    ASSERT_EQ(static_cast<CMxfPrimer*>(first.ObjectPointer())->Get(MXF_SUBDESCRIPTOR_ID, tag), 0);
    ASSERT_NE(tag, 0);
    MxfUUID id;
    ASSERT_EQ(picture->GetUUIDBatchItemValue(tag, 0, id), 0);
    RObject<CMxfAvcSubDescriptor> avc = SetOf<CMxfAvcSubDescriptor>(header, CMxfAvcSubDescriptor::kType, id);
    ASSERT_NE(avc, nullptr);
    EXPECT_TRUE(avc->IsType(CMxfSubDescriptor::kFamilyType));
    unsigned char profile = 0, level = 0;
    ASSERT_EQ(avc->GetProfile(profile), 0);
    ASSERT_EQ(avc->GetLevel(level), 0);
    EXPECT_EQ(profile, 100); // High
    EXPECT_EQ(std::to_string(level), probe["streams.stream.0.level"]);
    unsigned int width = 0;
    EXPECT_EQ(picture->GetStoredWidth(width), 0);
    EXPECT_EQ(std::to_string(width), probe["streams.stream.0.width"]);
}

} // namespace
