#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/CMediaProperties.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2ProgramAssociation.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "Media/Mpeg2/Mpeg2ProgramMap.h"
#include "Media/Mpeg2/Mpeg2TransportStream.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMemoryStream>(new CMemoryStream(array));
}

// A section with its CRC, from the bytes before it.
Bytes WithCrc(Bytes body) {
    const uint32_t crc =
        CMpeg2ProgramInformationStream::UpdateCrc(0xFFFFFFFF, body.data(), static_cast<int>(body.size()));
    body.insert(body.end(), {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                             static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)});
    return body;
}

// What a reader does with a file: every packet, the tables, and the PES of every PID.
struct Demuxed {
    int packets = 0, sections = 0, pes = 0;
};

Demuxed Demux(const Bytes& file) {
    Demuxed seen;
    RObject<CMemoryStream> stream = StreamOf(file);
    CMpeg2ProgramAssociationTable pat;
    std::vector<RObject<CMpeg2ProgramMapTable>> maps;
    std::vector<RObject<CMpeg2TransportStream>> streams;
    auto converterFor = [&](unsigned short pid) {
        for (auto& s : streams)
            if (s->GetPacketIdentifier() == pid) return s;
        RObject<CMpeg2ProgramMapElement> element(new CMpeg2ProgramMapElement());
        element->SetPacketIdentifier(pid);
        streams.push_back(RObject<CMpeg2TransportStream>(new CMpeg2TransportStream(nullptr, element)));
        return streams.back();
    };
    auto drain = [&](CMpeg2TransportStream* s) {
        s->ResetElementaryPackets();
        while (s->NextElementaryPacket()) {
            RObject<CMpeg2ElementaryPacket> pes(s->GetElementaryPacket());
            if (pes == nullptr) continue;
            ++seen.pes;
            RObject<CByteArray> payload(pes->GetPayload());
            if (payload != nullptr && payload->GetLength() > 0) {
                EXPECT_NE(nullptr, payload->GetData());
            }
        }
        s->ClearElementaryPackets();
    };
    for (int guard = 0; guard < 1000000; ++guard) {
        CMpeg2TransportPacket* read = nullptr;
        if (CMpeg2TransportPacket::Read(stream, read) < 0 || read == nullptr) {
            // A stretch without sync bytes: step past it and go on, as a reader would.
            if (stream->GetPosition() >= stream->GetLength()) break;
            continue;
        }
        RObject<CMpeg2TransportPacket> packet(read);
        ++seen.packets;
        const unsigned short pid = packet->GetPacketIdentifier();
        if (pid == 0) {
            pat.Assemble(packet);
            continue;
        }
        RObject<CMpeg2ProgramAssociationElement> program(pat.GetElement(pid));
        if (program != nullptr) {
            RObject<CMpeg2ProgramMapTable> map;
            for (auto& m : maps)
                if (m->GetPacketIdentifier() == pid) map = m;
            if (map == nullptr) {
                map = new CMpeg2ProgramMapTable(pid);
                maps.push_back(map);
            }
            if (map->Assemble(packet) == RESULT_OK) seen.sections = map->GetSectionCount();
            continue;
        }
        RObject<CMpeg2TransportStream> converter = converterFor(pid);
        converter->Assemble(packet);
        drain(converter);
    }
    for (auto& s : streams) {
        s->Assemble(nullptr);
        drain(s);
    }
    return seen;
}

} // namespace

TEST(Mpeg2Damaged, PacketsWithoutPayloadFillTheirBytes) {
    // An adaptation field of 10 bytes and no payload: the 173 bytes after it
    // hold a false sync byte, which the next search must not take.
    Bytes bytes = {0x47, 0x01, 0x00, 0x20, 10, 0x00};
    bytes.resize(188, 0xFF);
    bytes[100] = 0x47;
    Bytes next = {0x47, 0x01, 0x02, 0x10};
    next.resize(188, 0x00);
    bytes.insert(bytes.end(), next.begin(), next.end());
    RObject<CMemoryStream> stream = StreamOf(bytes);
    for (long long expected : {0LL, 188LL}) {
        CMpeg2TransportPacket* read = nullptr;
        ASSERT_EQ(RESULT_OK, CMpeg2TransportPacket::Read(stream, read));
        RObject<CMpeg2TransportPacket> packet(read);
        ASSERT_NE(nullptr, packet);
        EXPECT_EQ(expected, packet->GetPosition());
    }
}

TEST(Mpeg2Damaged, AdaptationFieldThatCannotFitIsNotWritten) {
    CMpeg2TransportPacket packet;
    packet.SetPacketIdentifier(0x100);
    Bytes payload(150, 1);
    ASSERT_EQ(RESULT_OK, packet.AddPayloadData(payload.data(), 150));
    Bytes extra(100, 2);
    ASSERT_EQ(RESULT_OK, packet.SetPrivateData(extra.data(), 100));
    RObject<CMemoryStream> out(new CMemoryStream());
    EXPECT_EQ(RESULT_OVERFLOW, packet.Write(out));
    EXPECT_LE(out->GetLength(), 188);
    const Bytes tooMuch(182, 3);
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, packet.SetPrivateData(tooMuch.data(), 182));
}

TEST(Mpeg2Damaged, ShortPayloadStillMakesAWholePacket) {
    for (int length : {0, 1, 100, 183, 184}) {
        CMpeg2TransportPacket packet;
        packet.SetPacketIdentifier(0x100);
        const Bytes payload(static_cast<size_t>(length), 0x33);
        packet.AddPayloadData(payload.data(), length);
        RObject<CMemoryStream> out(new CMemoryStream());
        ASSERT_EQ(RESULT_OK, packet.Write(out));
        ASSERT_EQ(188, out->GetLength()) << length;
        out->Seek(0, CStream::Begin);
        CMpeg2TransportPacket* read = nullptr;
        ASSERT_EQ(RESULT_OK, CMpeg2TransportPacket::Read(out, read));
        RObject<CMpeg2TransportPacket> back(read);
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(length, back->GetPayloadLength());
    }
}

TEST(Mpeg2Damaged, PointerFieldPastThePayloadContributesNothing) {
    CMpeg2ProgramAssociationTable table;
    RObject<CMpeg2TransportPacket> packet(new CMpeg2TransportPacket());
    packet->SetPacketIdentifier(0);
    packet->SetPayloadStartIndicator(true);
    Bytes payload(184, 0x00);
    payload[0] = 200;
    packet->AddPayloadData(payload.data(), 184);
    EXPECT_EQ(RESULT_OK, table.Assemble(packet));
    EXPECT_EQ(0, table.GetSectionCount());
}

TEST(Mpeg2Damaged, DescriptorLoopsStayInsideTheirSection) {
    // program_info_length 3, but the descriptor in it takes 6 bytes.
    const Bytes overrun = WithCrc({0x02, 0xB0, 0x16, 0,   1,   0xC1, 0,    0,    0xE1, 0,    0xF0, 3,
                                   5,    4,    'A',  'C', '-', '3',  0x1B, 0xE1, 0,    0xF0, 0});
    RObject<CMpeg2ProgramMapSection> section(new CMpeg2ProgramMapSection());
    EXPECT_NE(RESULT_OK, section->Read(StreamOf(overrun)));
    // program_info_length beyond the section.
    const Bytes tooLong = WithCrc({0x02, 0xB0, 0x0D, 0, 1, 0xC1, 0, 0, 0xE1, 0, 0xF0, 0x40});
    section = new CMpeg2ProgramMapSection();
    EXPECT_EQ(RESULT_FORMAT_ERROR, section->Read(StreamOf(tooLong)));
    // An entry whose ES_info runs into the CRC.
    const Bytes entry =
        WithCrc({0x02, 0xB0, 0x12, 0, 1, 0xC1, 0, 0, 0xE1, 0, 0xF0, 0, 0x1B, 0xE1, 0, 0xF0, 4});
    section = new CMpeg2ProgramMapSection();
    EXPECT_NE(RESULT_OK, section->Read(StreamOf(entry)));
}

// A descriptor that does not parse as its tag says (a video stream descriptor of 4 bytes), in the
// program's loop or an element's, is passed over: the section reads, and the descriptors after it
// and every element are kept. One whose length runs past its loop ends that loop, and the
// elements after it are read.
TEST(Mpeg2Damaged, DescriptorsThatDoNotParseArePassedOver) {
    const Bytes section =
        WithCrc({0x02, 0xB0, 0x37, 0, 1, 0xC1, 0, 0, 0xE1, 0, 0xF0, 12,
                 // program: a video stream descriptor of 4 bytes, then a registration
                 0x02, 4, 0, 0, 0, 0, 0x05, 4, 'H', 'D', 'M', 'V',
                 // element 0x1B on PID 0x100: the same two
                 0x1B, 0xE1, 0x00, 0xF0, 12, 0x02, 4, 0, 0, 0, 0, 0x05, 4, 'H', 'D', 'M', 'V',
                 // element 0x0F on PID 0x101: a descriptor running past its loop of 3
                 0x0F, 0xE1, 0x01, 0xF0, 3, 0x0A, 4, 'e',
                 // element 0x03 on PID 0x102, no descriptors
                 0x03, 0xE1, 0x02, 0xF0, 0});
    RObject<CMpeg2ProgramMapSection> read(new CMpeg2ProgramMapSection());
    ASSERT_EQ(RESULT_OK, read->Read(StreamOf(section)));
    EXPECT_EQ(nullptr, RObject<CMpeg2ProgramDescriptor>(read->GetDescriptor(0x02)));
    EXPECT_NE(nullptr, RObject<CMpeg2ProgramDescriptor>(read->GetDescriptor(0x05)));
    std::vector<RObject<CMpeg2ProgramMapElement>> elements;
    read->ResetElements();
    while (read->NextElement())
        elements.emplace_back(read->GetElement());
    ASSERT_EQ(3u, elements.size());
    EXPECT_EQ(0x100, elements[0]->GetPacketIdentifier());
    EXPECT_EQ(nullptr, RObject<CMpeg2ProgramDescriptor>(elements[0]->GetDescriptor(0x02)));
    EXPECT_NE(nullptr, RObject<CMpeg2ProgramDescriptor>(elements[0]->GetDescriptor(0x05)));
    EXPECT_EQ(0x0F, elements[1]->GetStreamType());
    EXPECT_EQ(nullptr, RObject<CMpeg2ProgramDescriptor>(elements[1]->GetDescriptor(0x0A)));
    EXPECT_EQ(0x102, elements[2]->GetPacketIdentifier());
}

TEST(Mpeg2Damaged, DescriptorsNeverReadPastThemselvesOrWriteWhatDoesNotFit) {
    // A registration descriptor too short for its identifier keeps to its length.
    RObject<CMemoryStream> stream = StreamOf({0x05, 0x02, 'A', 'C', 0x0A, 0x04, 'e', 'n', 'g', 0});
    CBinaryReader reader(stream, CBinary::BigEndian);
    CMpeg2ProgramDescriptor* first = nullptr;
    ASSERT_EQ(RESULT_OK, CMpeg2ProgramDescriptor::Read(&reader, first));
    RObject<CMpeg2ProgramDescriptor> registration(first);
    EXPECT_EQ(4, stream->GetPosition());
    CMpeg2ProgramDescriptor* second = nullptr;
    ASSERT_EQ(RESULT_OK, CMpeg2ProgramDescriptor::Read(&reader, second));
    RObject<CMpeg2ProgramDescriptor> language(second);
    EXPECT_EQ(10, language->GetDescriptorTag());

    // 64 languages do not fit in a descriptor_length byte.
    CMpeg2LanguageDescriptor full;
    for (int i = 0; i < 64; ++i)
        full.AddLanguage(CMediaProperties::PackIsoLanguageCode('e', 'n', 'g'), 0);
    RObject<CMemoryStream> out(new CMemoryStream());
    CBinaryWriter writer(out, CBinary::BigEndian);
    EXPECT_EQ(RESULT_OVERFLOW, full.Write(&writer));
    EXPECT_EQ(0, out->GetLength());
}

TEST(Mpeg2Damaged, DamagedFilesNeverCrashTheReadingSide) {
    MediaTest::TempFolder folder("mpeg2ts");
    const std::string path = folder.Path("clip.ts");
    MediaTest::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=96x64:rate=25:duration=1 "
        "-f lavfi -i sine=duration=1 -c:v mpeg2video -c:a mp2 -f mpegts '" +
        path + "'");
    const Bytes file = MediaTest::ReadFile(path);
    const Demuxed sound = Demux(file);
    ASSERT_GT(sound.pes, 25);
    ASSERT_EQ(1, sound.sections);

    std::mt19937 random(1234);
    for (int round = 0; round < 60; ++round) {
        Bytes damaged = file;
        const int changes = 1 + static_cast<int>(random() % 200);
        for (int i = 0; i < changes; ++i) {
            const size_t at = random() % damaged.size();
            switch (random() % 3) {
            case 0:
                damaged[at] = static_cast<unsigned char>(random());
                break;
            case 1:
                damaged[at] ^= static_cast<unsigned char>(1 << (random() % 8));
                break;
            default:
                damaged.erase(damaged.begin() + static_cast<long>(at));
                break;
            }
        }
        if (round % 10 == 9) damaged.resize(damaged.size() / 2 + random() % 1000);
        const Demuxed seen = Demux(damaged);
        EXPECT_LE(seen.packets, static_cast<int>(damaged.size() / 188) + 1) << round;
    }
}
