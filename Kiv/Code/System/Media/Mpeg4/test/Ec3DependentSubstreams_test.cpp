// E-AC-3 programmes of an independent substream and dependent ones (7.1 is
// 5.1 and a dependent substream with the Lrs/Rrs pair): sync frames built bit
// by bit from the syncinfo and bsi layout give 'dec3' records with their
// dependent substreams and channel locations; an MP4 our writer makes of them
// reads back with every channel and its label; mediainfo reads the 'dec3' and
// ffprobe the frames as 7.1.
#include "CByteArray.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/CreateDataReference.h"
#include "Media/Mpeg4/CMpeg4Ac3SpecificBox.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "Mpeg4TestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

// Bits written most significant first.
class BitWriter {
public:
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (bits % 8 == 0) bytes.push_back(0);
            if ((value >> i & 1) != 0) bytes.back() |= static_cast<unsigned char>(0x80 >> (bits % 8));
            ++bits;
        }
    }
    Bytes bytes;
    int bits = 0;
};

struct Frame {
    uint32_t strmtyp = 0; // 0 independent, 1 dependent
    uint32_t substreamid = 0;
    uint32_t acmod = 7;
    uint32_t lfeon = 1;
    bool chanmape = false;
    uint32_t chanmap = 0;
    uint32_t frmsiz = 191; // 384 bytes
};

// One 48 kHz sync frame of six blocks: syncinfo, the bsi up to the channel
// map, then zeros to its length.
Bytes Ec3Frame(const Frame& f) {
    BitWriter w;
    w.Put(0x0B77, 16);
    w.Put(f.strmtyp, 2);
    w.Put(f.substreamid, 3);
    w.Put(f.frmsiz, 11);
    w.Put(0, 2); // fscod: 48 kHz
    w.Put(3, 2); // numblkscod: six blocks
    w.Put(f.acmod, 3);
    w.Put(f.lfeon, 1);
    w.Put(16, 5); // bsid
    w.Put(27, 5); // dialnorm
    w.Put(0, 1);  // compre
    if (f.acmod == 0) {
        w.Put(27, 5);
        w.Put(0, 1);
    }
    if (f.strmtyp == 1) {
        w.Put(f.chanmape ? 1 : 0, 1);
        if (f.chanmape) w.Put(f.chanmap, 16);
    }
    Bytes frame = w.bytes;
    frame.resize(2 * (f.frmsiz + 1), 0);
    return frame;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// chanmap bits, bit 0 the most significant of the 16.
constexpr uint32_t MapBit(int bit) {
    return 0x8000u >> bit;
}

// The value mediainfo's detailed output gives the first field of that name.
std::string DetailValue(const std::string& details, const std::string& field) {
    size_t at = details.find(field);
    if (at == std::string::npos) return "<none>";
    at = details.find_first_not_of(' ', at + field.size());
    return details.substr(at, details.find('\n', at) - at);
}

constexpr int L = 1, R = 2, C = 3, Lfe = 4, Ls = 5, Rs = 6, Lrs = 33, Rrs = 34;

} // namespace

TEST(Ec3DependentSubstreams, AccessUnitsGiveTheirProgrammesChannelsAndLocations) {
    const Bytes main = Ec3Frame({});
    Frame rear;
    rear.strmtyp = 1;
    rear.acmod = 2;
    rear.lfeon = 0;
    rear.chanmape = true;
    rear.chanmap = MapBit(6); // Lrs/Rrs
    Frame plain = rear;
    plain.chanmape = false; // replaces channels of the main programme, adds none
    Frame heights = rear;
    heights.chanmap = MapBit(10) | MapBit(12) | MapBit(14) | MapBit(13); // Lw/Rw, Cvh, LFE2, Lts/Rts
    Frame second; // independent substream 1: a stereo programme of its own
    second.substreamid = 1;
    second.acmod = 2;
    second.lfeon = 0;
    Bytes cut = Ec3Frame(rear);
    cut.resize(4);
    struct Case {
        const char* name;
        Bytes bytes;
        int independent;
        int dependent;      // of programme 0
        uint16_t locations; // chan_loc of programme 0
        std::vector<int> labels;
        int dataRate;
    } cases[] = {
        {"5.1 alone", main, 1, 0, 0, {L, C, R, Ls, Rs, Lfe}, 96},
        {"7.1", Join({main, Ec3Frame(rear)}), 1, 1, 0x002, {L, C, R, Ls, Rs, Lfe, Lrs, Rrs}, 192},
        {"a dependent substream without a channel map",
         Join({main, Ec3Frame(plain)}),
         1,
         1,
         0,
         {L, C, R, Ls, Rs, Lfe},
         192},
        {"wide, vertical-height centre and LFE2",
         Join({main, Ec3Frame(heights)}),
         1,
         1,
         0x1A0,
         {L, C, R, Ls, Rs, Lfe, 35, 36, 14, 37},
         192},
        {"two dependent substreams",
         Join({main, Ec3Frame(rear), Ec3Frame(heights)}),
         1,
         2,
         0x1A2,
         {L, C, R, Ls, Rs, Lfe, Lrs, Rrs, 35, 36, 14, 37},
         288},
        {"up to the next access unit",
         Join({main, Ec3Frame(rear), main, Ec3Frame(heights)}),
         1,
         1,
         0x002,
         {L, C, R, Ls, Rs, Lfe, Lrs, Rrs},
         192},
        {"a second programme",
         Join({main, Ec3Frame(rear), Ec3Frame(second)}),
         2,
         1,
         0x002,
         {L, C, R, Ls, Rs, Lfe, Lrs, Rrs},
         288},
        {"a cut frame behind", Join({main, cut}), 1, 0, 0, {L, C, R, Ls, Rs, Lfe}, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMpeg4Ec3SpecificBox box;
        ASSERT_EQ(box.Extract(c.bytes.data(), static_cast<int>(c.bytes.size())), 0);
        EXPECT_EQ(box.GetIndependentSubstreamCount(), c.independent);
        EXPECT_EQ(box.GetDataRate(), c.dataRate);
        CMpeg4Ec3SpecificBox::Substream first;
        ASSERT_EQ(box.GetSubstream(0, first), 0);
        EXPECT_EQ(first.acmod, 7);
        EXPECT_EQ(first.lfeon, 1);
        EXPECT_EQ(first.num_dep_sub, c.dependent);
        EXPECT_EQ(first.chan_loc, c.locations);
        int own = 0;
        ASSERT_EQ(box.GetChannels(0, own), 0);
        EXPECT_EQ(own, 6); // the independent substream's own channels
        int count = 0;
        int labels[16] = {};
        ASSERT_EQ(box.GetProgrammeChannels(0, count, labels, 16), 0);
        EXPECT_EQ(std::vector<int>(labels, labels + count), c.labels);

        // Through the box's bytes and back: the records stay.
        CByteArray* info = nullptr;
        ASSERT_EQ(box.GetDecoderSpecificInfo(info), 0);
        RObject<CByteArray> payload(info);
        CMpeg4Ec3SpecificBox read;
        ASSERT_EQ(read.SetDecoderSpecificInfo(payload), 0);
        int again = 0;
        ASSERT_EQ(read.GetProgrammeChannels(0, again), 0);
        EXPECT_EQ(again, count);
        if (c.independent == 2) {
            ASSERT_EQ(read.GetProgrammeChannels(1, again), 0);
            EXPECT_EQ(again, 2);
        }
        EXPECT_EQ(read.GetProgrammeChannels(c.independent, again), RESULT_ARGUMENT_OUT_OF_RANGE);
    }

    // Fewer labels asked for than there are channels: all counted, the first ones given.
    CMpeg4Ec3SpecificBox box;
    const Bytes both = Join({main, Ec3Frame(rear)});
    ASSERT_EQ(box.Extract(both.data(), static_cast<int>(both.size())), 0);
    int count = 0;
    int labels[3] = {};
    ASSERT_EQ(box.GetProgrammeChannels(0, count, labels, 3), 0);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(std::vector<int>(labels, labels + 3), (std::vector<int>{L, C, R}));
}

// 7.1 in an MP4 and a movie of our writers: our readers count eight channels
// with their labels, mediainfo finds the dependent substream in our 'dec3',
// and ffprobe takes the frames for 7.1.
TEST(Ec3DependentSubstreams, SevenOneInOurFilesReadsAsEightChannels) {
    TempFolder folder;
    Frame rear;
    rear.strmtyp = 1;
    rear.acmod = 2;
    rear.lfeon = 0;
    rear.chanmape = true;
    rear.chanmap = MapBit(6);
    const Bytes unit = Join({Ec3Frame({}), Ec3Frame(rear)});
    CMpeg4Ec3SpecificBox box;
    ASSERT_EQ(box.Extract(unit.data(), static_cast<int>(unit.size())), 0);
    CByteArray* info = nullptr;
    ASSERT_EQ(box.GetDecoderSpecificInfo(info), 0);
    RObject<CByteArray> dec3(info);
    ASSERT_EQ(dec3->GetLength(), 6);

    RObject<CAudioProperties> audio(new CAudioProperties());
    ASSERT_EQ(audio->SetFormat(Code("ec-3")), 0);
    ASSERT_EQ(audio->SetSampleRate(48000), 0);
    ASSERT_EQ(audio->SetChannels(8), 0);
    ASSERT_EQ(audio->SetFramesPerPacket(1536), 0);
    RObject<CDecoderBufferProperties> configuration(new CDecoderBufferProperties(dec3));
    ASSERT_EQ(audio->AddExtension(configuration), 0);

    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mp4 "), "Mpeg4 Container Writer"));
    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mov "), "Mov Container Writer"));
    for (const uint32_t kind : {Code("mp4 "), Code("mov ")}) {
        const bool movie = kind == Code("mov ");
        const std::string path = folder.Path(movie ? "seven-one.mov" : "seven-one.mp4");
        SCOPED_TRACE(path);
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerWriter> writer(CContainerWriter::Create(name.ObjectPointer(), kind));
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(writer->AddAudioMedia(audio), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        for (int i = 0; i < 10; ++i) {
            RObject<CAudioSample> sample(new CAudioSample(1, 1536));
            RObject<CByteArray> array(new CByteArray(unit.data(), static_cast<int>(unit.size())));
            RObject<CMediaSampleDataReference> reference;
            CreateAudioDataReference(array.ObjectPointer(), reference);
            sample->SetDataReference(reference.ObjectPointer());
            ASSERT_EQ(writer->WriteAudioSample(0, sample), 0);
        }
        ASSERT_EQ(writer->WriteAudioSample(0, nullptr), 0);
        ASSERT_EQ(writer->EndIndex(), 0);
        writer = nullptr;

        // The file's 'dec3' is the one the properties carried.
        const Bytes file = ReadFile(path);
        const Bytes tag = {'d', 'e', 'c', '3'};
        const auto at = std::search(file.begin(), file.end(), tag.begin(), tag.end());
        ASSERT_NE(at, file.end());
        EXPECT_EQ(Bytes(at + 4, at + 10), Bytes(dec3->GetData(), dec3->GetData() + 6));

        RObject<CContainerReader> reader(movie ? static_cast<CContainerReader*>(new CMovContainerReader())
                                               : new CMpeg4ContainerReader());
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        ASSERT_EQ(reader->SetContext(context), 0);
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CAudioProperties> read(reader->GetAudioProperties(0));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetFormat(), Code("ec-3"));
        ASSERT_EQ(read->GetChannels(), 8);
        std::vector<int> labels;
        for (int i = 0; i < 8; ++i) {
            int label = 0;
            EXPECT_EQ(read->GetChannelLabel(i, label), 0);
            labels.push_back(label);
        }
        EXPECT_EQ(labels, (std::vector<int>{L, C, R, Ls, Rs, Lfe, Lrs, Rrs}));

        // mediainfo reads the dependent substream and its locations out of our 'dec3'.
        const std::string details = RunCommand("mediainfo --Details=1 '" + path + "'");
        EXPECT_EQ(DetailValue(details, "num_dep_sub:"), "1 (0x1) - (4 bits)");
        EXPECT_EQ(DetailValue(details, "chan_loc:"), "2 (0x002) - (9 bits)");
        // ffprobe's parser joins each access unit's two frames into 7.1 (its
        // own reading of 'dec3' stops at the independent substream).
        const std::string probed = RunCommand("ffprobe -v quiet -select_streams a:0 -show_entries "
                                              "stream=codec_name,channels,channel_layout -of default=nw=1 '" +
                                              path + "'");
        EXPECT_EQ(probed, "codec_name=eac3\nchannels=8\nchannel_layout=7.1\n");
    }
}
