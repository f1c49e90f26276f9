#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Media/CMediaProperties.h"
#include "Media/Mpeg2/Mpeg2ProgramAssociation.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "Media/Mpeg2/Mpeg2ProgramMap.h"
#include "Media/Mpeg2/Mpeg2TransportStream.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMemoryStream>(new CMemoryStream(array));
}

Bytes BytesOf(CMemoryStream* stream) {
    return Bytes(stream->GetData(), stream->GetData() + stream->GetLength());
}

template <typename Section> Bytes SectionBytes(Section* section) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    EXPECT_EQ(RESULT_OK, section->Write(stream));
    return BytesOf(stream);
}

RObject<CMpeg2ProgramAssociationSection> Pat(std::initializer_list<std::pair<int, int>> programs,
                                             unsigned char section = 0, unsigned char last = 0) {
    RObject<CMpeg2ProgramAssociationSection> pat(new CMpeg2ProgramAssociationSection());
    pat->SetStreamIdentifier(0x1234);
    pat->SetSectionNumber(section);
    pat->SetLastSectionNumber(last);
    for (const auto& [number, pid] : programs)
        pat->AddElement(RObject<CMpeg2ProgramAssociationElement>(new CMpeg2ProgramAssociationElement(
            static_cast<unsigned short>(number), static_cast<unsigned short>(pid))));
    return pat;
}

// Transport packets of a PID with the given payloads (184 bytes each, padded with 0xFF).
RObject<CMpeg2TransportPacket> PsiPacket(unsigned short pid, unsigned char counter, bool start,
                                         const Bytes& payload) {
    RObject<CMpeg2TransportPacket> packet(new CMpeg2TransportPacket());
    packet->SetPacketIdentifier(pid);
    packet->SetContinuityCounter(counter);
    packet->SetPayloadStartIndicator(start);
    Bytes bytes = payload;
    bytes.resize(184, 0xFF);
    packet->AddPayloadData(bytes.data(), 184);
    return packet;
}

// Reads one descriptor with the factory from the bytes; the result and the descriptor.
struct ReadBack {
    int result;
    RObject<CMpeg2ProgramDescriptor> descriptor;
    long long consumed;
};

ReadBack ReadDescriptor(const Bytes& bytes) {
    RObject<CMemoryStream> stream = StreamOf(bytes);
    CBinaryReader reader(stream, CBinary::BigEndian);
    CMpeg2ProgramDescriptor* descriptor = nullptr;
    const int result = CMpeg2ProgramDescriptor::Read(&reader, descriptor);
    return {result, RObject<CMpeg2ProgramDescriptor>(descriptor), stream->GetPosition()};
}

Bytes WriteDescriptor(CMpeg2ProgramDescriptor* descriptor) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    CBinaryWriter writer(stream, CBinary::BigEndian);
    EXPECT_EQ(RESULT_OK, descriptor->Write(&writer));
    return BytesOf(stream);
}

} // namespace

TEST(Mpeg2Psi, CrcOfTheCheckString) {
    RObject<CMemoryStream> sink(new CMemoryStream());
    RObject<CMpeg2ProgramInformationStream> crc(new CMpeg2ProgramInformationStream(sink));
    crc->Write(reinterpret_cast<const unsigned char*>("123456789"), 9);
    EXPECT_EQ(0x0376E6E7u, crc->GetCrc());
    EXPECT_EQ(9, sink->GetLength());
    const unsigned char tail[4] = {0x03, 0x76, 0xE6, 0xE7};
    crc->ComputeCrc(tail, 4);
    EXPECT_EQ(0u, crc->GetCrc());
    EXPECT_EQ(RESULT_NOT_SUPPORTED, crc->Seek(0, CStream::Begin));

    // Reading runs the same register.
    RObject<CMemoryStream> source =
        StreamOf({'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x03, 0x76, 0xE6, 0xE7});
    RObject<CMpeg2ProgramInformationStream> reading(new CMpeg2ProgramInformationStream(source));
    unsigned char buffer[5];
    reading->Read(buffer, 5);
    for (int i = 0; i < 8; ++i)
        reading->ReadByte();
    EXPECT_EQ(0u, reading->GetCrc());
}

TEST(Mpeg2Psi, AssociationSectionRoundTripAndLookup) {
    RObject<CMpeg2ProgramAssociationSection> pat = Pat({{0, 0x10}, {1, 0x100}});
    const Bytes bytes = SectionBytes(pat.ObjectPointer());
    ASSERT_EQ(20u, bytes.size());
    EXPECT_EQ(20, pat->GetLength());
    RObject<CMpeg2ProgramAssociationSection> back(new CMpeg2ProgramAssociationSection());
    ASSERT_EQ(RESULT_OK, back->Read(StreamOf(bytes)));
    EXPECT_EQ(0x1234, back->GetStreamIdentifier());
    EXPECT_EQ(2, back->GetElementCount());
    RObject<CMpeg2ProgramAssociationElement> found(back->GetElement(0x100));
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(1, found->GetProgramNumber());
    EXPECT_EQ(nullptr, RObject<CMpeg2ProgramAssociationElement>(back->GetElement(0x10)));
    EXPECT_EQ(bytes, SectionBytes(back.ObjectPointer()));

    const Bytes one = SectionBytes(Pat({{1, 0x100}}).ObjectPointer());
    ASSERT_EQ(16u, one.size());
    EXPECT_EQ(Bytes({0x00, 0xB0, 0x0D}), Bytes(one.begin(), one.begin() + 3));
}

TEST(Mpeg2Psi, AnyFlippedBitFailsTheCrc) {
    const Bytes bytes = SectionBytes(Pat({{1, 0x100}, {2, 0x200}}).ObjectPointer());
    // The program loop and the CRC; the length stays sound so that the read gets to the CRC.
    for (size_t byte = 8; byte < bytes.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes broken = bytes;
            broken[byte] ^= static_cast<unsigned char>(1 << bit);
            RObject<CMpeg2ProgramAssociationSection> section(new CMpeg2ProgramAssociationSection());
            ASSERT_EQ(RESULT_ERROR, section->Read(StreamOf(broken))) << byte << ":" << bit;
        }
    }
    Bytes cut = bytes;
    cut.resize(cut.size() - 2);
    RObject<CMpeg2ProgramAssociationSection> section(new CMpeg2ProgramAssociationSection());
    EXPECT_EQ(RESULT_END_OF_STREAM, section->Read(StreamOf(cut)));
}

TEST(Mpeg2Psi, AssociationTableCompletenessAndReplacement) {
    CMpeg2ProgramAssociationTable table;
    table.AddSection(Pat({{1, 0x100}}, 1, 1));
    EXPECT_FALSE(table.IsComplete());
    table.AddSection(Pat({{2, 0x200}}, 0, 1));
    EXPECT_TRUE(table.IsComplete());
    EXPECT_EQ(2, RObject<CMpeg2ProgramAssociationElement>(table.GetElement(0x200))->GetProgramNumber());

    // A new version of section 0 replaces the old one in its place.
    RObject<CMpeg2ProgramAssociationSection> newer = Pat({{3, 0x300}}, 0, 1);
    newer->SetVersionNumber(5);
    table.AddSection(newer);
    EXPECT_EQ(2, table.GetSectionCount());
    EXPECT_EQ(nullptr, RObject<CMpeg2ProgramAssociationElement>(table.GetElement(0x200)));
    EXPECT_NE(nullptr, RObject<CMpeg2ProgramAssociationElement>(table.GetElement(0x300)));
    EXPECT_TRUE(table.IsComplete());

    // Another last_section_number starts the table afresh.
    table.AddSection(Pat({{4, 0x400}}, 0, 0));
    EXPECT_EQ(1, table.GetSectionCount());
    EXPECT_TRUE(table.IsComplete());
    EXPECT_EQ(nullptr, RObject<CMpeg2ProgramAssociationElement>(table.GetElement(0x100)));
}

TEST(Mpeg2Psi, TableAssemblesSectionsFromPackets) {
    // A whole section in one packet with pointer field 0.
    const Bytes small = SectionBytes(Pat({{1, 0x100}, {2, 0x200}}).ObjectPointer());
    ASSERT_EQ(20u, small.size());
    CMpeg2ProgramAssociationTable table;
    Bytes payload = {0};
    payload.insert(payload.end(), small.begin(), small.end());
    ASSERT_EQ(RESULT_OK, table.Assemble(PsiPacket(0, 0, true, payload)));
    EXPECT_TRUE(table.IsComplete());
    EXPECT_EQ(0, table.GetPacketCount());

    // 300 bytes over two packets: 183 and 117.
    RObject<CMpeg2ProgramAssociationSection> big(new CMpeg2ProgramAssociationSection());
    for (int i = 0; i < 72; ++i)
        big->AddElement(RObject<CMpeg2ProgramAssociationElement>(new CMpeg2ProgramAssociationElement(
            static_cast<unsigned short>(i + 1), static_cast<unsigned short>(0x100 + i))));
    ASSERT_EQ(300, big->GetLength());
    CMpeg2ProgramAssociationTable writer;
    writer.AddSection(big);
    ASSERT_EQ(RESULT_OK, writer.Fragment());
    ASSERT_EQ(2, writer.GetPacketCount());
    CMpeg2ProgramAssociationTable reader;
    writer.ResetPackets();
    ASSERT_TRUE(writer.NextPacket());
    RObject<CMpeg2TransportPacket> first(writer.GetPacket());
    ASSERT_EQ(RESULT_OK, reader.Assemble(first));
    EXPECT_FALSE(reader.IsComplete());
    ASSERT_TRUE(writer.NextPacket());
    RObject<CMpeg2TransportPacket> second(writer.GetPacket());
    EXPECT_EQ(0xFF, second->GetPayloadData()[117]);
    EXPECT_EQ(1, second->GetContinuityCounter());
    ASSERT_EQ(RESULT_OK, reader.Assemble(second));
    EXPECT_TRUE(reader.IsComplete());
    RObject<CMpeg2ProgramAssociationElement> last(reader.GetElement(0x100 + 71));
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(72, last->GetProgramNumber());
}

TEST(Mpeg2Psi, PointerFieldSplitsTwoSections) {
    // A section of 24 bytes whose last 5 bytes arrive in the packet that starts the next one.
    const Bytes a = SectionBytes(Pat({{1, 0x101}, {2, 0x102}, {3, 0x103}}, 0, 1).ObjectPointer());
    const Bytes b = SectionBytes(Pat({{7, 0x107}}, 1, 1).ObjectPointer());
    ASSERT_EQ(24u, a.size());
    // The first packet ends with all but the last 5 bytes of a.
    CMpeg2ProgramAssociationTable table;
    Bytes firstPayload(184, 0xFF);
    firstPayload[0] = static_cast<unsigned char>(184 - 1 - (a.size() - 5));
    std::memcpy(firstPayload.data() + 1 + firstPayload[0], a.data(), a.size() - 5);
    ASSERT_EQ(RESULT_OK, table.Assemble(PsiPacket(0, 4, true, firstPayload)));
    EXPECT_EQ(0, table.GetSectionCount());
    EXPECT_EQ(1, table.GetPacketCount());
    Bytes secondPayload = {5};
    secondPayload.insert(secondPayload.end(), a.end() - 5, a.end());
    secondPayload.insert(secondPayload.end(), b.begin(), b.end());
    ASSERT_EQ(RESULT_OK, table.Assemble(PsiPacket(0, 5, true, secondPayload)));
    // Both sections were parsed: the first from its tail, the second whole.
    EXPECT_EQ(0, table.GetPacketCount());
    EXPECT_NE(nullptr, RObject<CMpeg2ProgramAssociationElement>(table.GetElement(0x103)));
    EXPECT_NE(nullptr, RObject<CMpeg2ProgramAssociationElement>(table.GetElement(0x107)));
    EXPECT_TRUE(table.IsComplete());
}

TEST(Mpeg2Psi, TableContinuityAndRefusals) {
    const Bytes section = SectionBytes(Pat({{1, 0x100}}).ObjectPointer());
    Bytes payload = {0};
    payload.insert(payload.end(), section.begin(), section.end());
    CMpeg2ProgramAssociationTable table;
    ASSERT_EQ(RESULT_OK, table.Assemble(PsiPacket(0, 7, true, payload)));
    EXPECT_EQ(1, table.GetSectionCount());
    // 7 again: a duplicate, ignored.
    ASSERT_EQ(RESULT_OK, table.Assemble(PsiPacket(0, 7, false, {1, 2, 3})));
    EXPECT_EQ(0, table.GetPacketCount());
    // 9 after 7: the table forgets its sections.
    ASSERT_EQ(RESULT_OK, table.Assemble(PsiPacket(0, 9, false, {1, 2, 3})));
    EXPECT_EQ(0, table.GetSectionCount());

    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, table.Assemble(PsiPacket(0x20, 10, true, payload)));
    RObject<CMpeg2TransportPacket> noPayload(new CMpeg2TransportPacket());
    noPayload->SetPacketIdentifier(0);
    noPayload->SetAdaptationFieldControl(2);
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, table.Assemble(noPayload));

    // A section whose CRC fails is returned as an error and not kept.
    CMpeg2ProgramAssociationTable strict;
    payload[10] ^= 1;
    EXPECT_EQ(RESULT_ERROR, strict.Assemble(PsiPacket(0, 0, true, payload)));
    EXPECT_EQ(0, strict.GetSectionCount());
}

TEST(Mpeg2Psi, FragmentingASmallSectionFillsOnePacket) {
    CMpeg2ProgramAssociationTable table;
    RObject<CMpeg2ProgramAssociationSection> pat = Pat({{1, 0x100}, {2, 0x200}});
    pat->AddElement(RObject<CMpeg2ProgramAssociationElement>(new CMpeg2ProgramAssociationElement(3, 0x300)));
    ASSERT_EQ(24, pat->GetLength());
    table.AddSection(pat);
    ASSERT_EQ(RESULT_OK, table.Fragment());
    ASSERT_EQ(1, table.GetPacketCount());
    table.ResetPackets();
    table.NextPacket();
    RObject<CMpeg2TransportPacket> packet(table.GetPacket());
    EXPECT_TRUE(packet->GetPayloadStartIndicator());
    EXPECT_EQ(0, packet->GetPacketIdentifier());
    EXPECT_EQ(0, packet->GetContinuityCounter());
    ASSERT_EQ(184, packet->GetPayloadLength());
    const unsigned char* data = packet->GetPayloadData();
    EXPECT_EQ(0, data[0]);
    EXPECT_EQ(SectionBytes(pat.ObjectPointer()), Bytes(data + 1, data + 25));
    for (int i = 25; i < 184; ++i)
        ASSERT_EQ(0xFF, data[i]);
}

TEST(Mpeg2Psi, ProgramMapSectionRoundTrip) {
    RObject<CMpeg2ProgramMapSection> pmt(new CMpeg2ProgramMapSection(1));
    pmt->SetProgramClockReferencePacketIdentifier(0x100);
    RObject<CMpeg2ProgramMapElement> video, audio;
    pmt->AddElement(video);
    video->SetStreamType(0x1B);
    video->SetPacketIdentifier(0x100);
    pmt->AddElement(audio);
    audio->SetStreamType(0x0F);
    audio->SetPacketIdentifier(0x101);
    EXPECT_EQ(26, pmt->GetLength());
    const Bytes bytes = SectionBytes(pmt.ObjectPointer());
    ASSERT_EQ(26u, bytes.size());
    EXPECT_EQ(23, ((bytes[1] & 0x0F) << 8) | bytes[2]);

    CMpeg2ProgramMapTable table(0x1000);
    Bytes payload = {0};
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    ASSERT_EQ(RESULT_OK, table.Assemble(PsiPacket(0x1000, 0, true, payload)));
    EXPECT_TRUE(table.ContainsProgram(1));
    EXPECT_FALSE(table.ContainsProgram(2));
    table.ResetSections();
    ASSERT_TRUE(table.NextSection());
    RObject<CMpeg2ProgramMapSection> back(table.GetSection());
    EXPECT_EQ(0x100, back->GetProgramClockReferencePacketIdentifier());
    EXPECT_EQ(2, back->GetElementCount());
    back->ResetElements();
    ASSERT_TRUE(back->NextElement());
    EXPECT_EQ(0x1B, RObject<CMpeg2ProgramMapElement>(back->GetElement())->GetStreamType());
    ASSERT_TRUE(back->NextElement());
    EXPECT_EQ(0x101, RObject<CMpeg2ProgramMapElement>(back->GetElement())->GetPacketIdentifier());
    EXPECT_EQ(bytes, SectionBytes(back.ObjectPointer()));

    // Another section for the same program replaces it; another program is kept beside it.
    RObject<CMpeg2ProgramMapSection> again(new CMpeg2ProgramMapSection(1));
    again->SetVersionNumber(3);
    table.AddSection(again);
    table.AddSection(RObject<CMpeg2ProgramMapSection>(new CMpeg2ProgramMapSection(2)));
    EXPECT_EQ(2, table.GetSectionCount());
    table.ResetSections();
    table.NextSection();
    EXPECT_EQ(0, RObject<CMpeg2ProgramMapSection>(table.GetSection())->GetElementCount());
}

TEST(Mpeg2Psi, ProgramMapDescriptorLoopsAndTheTenBitLength) {
    // PCR PID 0x100; program info: registration 'HDMV'; one entry with ES_info_length 0xF40C (12):
    // a language descriptor (6) and a registration descriptor (6).
    Bytes body = {0x02, 0,    0,    0x00, 0x01, 0xC1, 0, 0,   0xE1, 0x00, 0xF0, 6, 5, 4,   'H', 'D', 'M', 'V',
                  0x81, 0xE1, 0x01, 0xF4, 0x0C, 10,   4, 'e', 'n',  'g',  0,    5, 4, 'A', 'C', '-', '3'};
    const int sectionLength = static_cast<int>(body.size()) - 3 + 4;
    body[1] = static_cast<unsigned char>(0xB0 | sectionLength >> 8);
    body[2] = static_cast<unsigned char>(sectionLength);
    RObject<CMemoryStream> sink(new CMemoryStream());
    RObject<CMpeg2ProgramInformationStream> crc(new CMpeg2ProgramInformationStream(sink));
    crc->Write(body.data(), static_cast<int>(body.size()));
    const uint32_t value = crc->GetCrc();
    body.insert(body.end(), {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                             static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)});

    RObject<CMpeg2ProgramMapSection> section(new CMpeg2ProgramMapSection());
    ASSERT_EQ(RESULT_OK, section->Read(StreamOf(body)));
    RObject<CMpeg2ProgramDescriptor> hdmv(section->GetDescriptor(5));
    ASSERT_NE(nullptr, hdmv);
    EXPECT_EQ(FourCharCode("HDMV"),
              static_cast<CMpeg2RegistrationDescriptor*>(hdmv.ObjectPointer())->GetFormatIdentifier());
    section->ResetElements();
    ASSERT_TRUE(section->NextElement());
    RObject<CMpeg2ProgramMapElement> entry(section->GetElement());
    EXPECT_EQ(0x81, entry->GetStreamType());
    EXPECT_EQ(0x101, entry->GetPacketIdentifier());
    EXPECT_EQ(12, entry->GetDescriptorLength());
    RObject<CMpeg2ProgramDescriptor> language(entry->GetDescriptor(10));
    ASSERT_NE(nullptr, language);
    EXPECT_EQ(CMediaProperties::PackIsoLanguageCode('e', 'n', 'g'),
              static_cast<CMpeg2LanguageDescriptor*>(language.ObjectPointer())->GetLanguage(0));
    EXPECT_FALSE(section->NextElement());
    // Written back, the reserved bits are set and the bytes are otherwise the same.
    Bytes expected = body;
    expected[21] = 0xF0;
    const Bytes written = SectionBytes(section.ObjectPointer());
    ASSERT_EQ(expected.size(), written.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end() - 4, written.begin()));
}

TEST(Mpeg2Psi, ProgramMapOfAnotherTableIsHeldEmpty) {
    CMpeg2ProgramMapTable table(0x20);
    Bytes payload = {0, 0xC0, 0xB0, 0x05, 1, 2, 3, 4, 5};
    EXPECT_EQ(RESULT_OK, table.Assemble(PsiPacket(0x20, 0, true, payload)));
    EXPECT_TRUE(table.ContainsProgram(0));
    table.ResetSections();
    ASSERT_TRUE(table.NextSection());
    EXPECT_EQ(0, RObject<CMpeg2ProgramMapSection>(table.GetSection())->GetElementCount());
}

TEST(Mpeg2Psi, DescriptorsReadAndWriteBack) {
    // Bytes that come back unchanged, with their class and length.
    const struct {
        Bytes bytes;
        int length;
    } same[] = {
        {{0x05, 0x04, 'A', 'C', '-', '3'}, 6},
        {{0x05, 0x06, 'B', 'S', 'S', 'D', 1, 2}, 8},
        {{0x0A, 0x08, 'e', 'n', 'g', 0x00, 'f', 'r', 'a', 0x03}, 10},
        {{0x02, 0x03, 0x12, 0x48, 0x5F}, 5},
        {{0x02, 0x01, 0x04}, 3},
        {{0x03, 0x01, 0x40}, 3},
        {{0x06, 0x01, 0x02}, 3},
        {{0x0E, 0x03, 0xC1, 0x23, 0x45}, 5},
        {{0x12, 0x02, 0xC0, 0x0F}, 4},
        {{0x28, 0x04, 0x64, 0x00, 0x28, 0x3F}, 6},
        {{0x59, 0x10, 'd', 'e', 'u', 0x10, 0, 1, 0, 2, 'e', 'n', 'g', 0x20, 0, 3, 0, 4}, 18},
        {{0x6A, 0x02, 0x40, 0x08}, 4},
        {{0x52, 0x01, 0x07}, 3},
    };
    for (const auto& c : same) {
        ReadBack read = ReadDescriptor(c.bytes);
        ASSERT_EQ(RESULT_OK, read.result) << int(c.bytes[0]);
        EXPECT_EQ(c.bytes[0], read.descriptor->GetDescriptorTag());
        EXPECT_EQ(c.length, read.descriptor->GetLength()) << int(c.bytes[0]);
        EXPECT_EQ(static_cast<long long>(c.bytes.size()), read.consumed);
        EXPECT_EQ(c.bytes, WriteDescriptor(read.descriptor)) << int(c.bytes[0]);
    }
}

TEST(Mpeg2Psi, DescriptorFieldsAndRefusals) {
    ReadBack language = ReadDescriptor({0x0A, 0x0C, 'e', 'n', 'g', 0, 'f', 'r', 'a', 3, 'E', 'N', '1', 0});
    ASSERT_EQ(RESULT_OK, language.result);
    auto* entries = static_cast<CMpeg2LanguageDescriptor*>(language.descriptor.ObjectPointer());
    EXPECT_EQ(3, entries->GetLanguageCount());
    EXPECT_EQ(3, entries->GetAudioType(1));
    EXPECT_EQ(0, entries->GetAudioType(3));
    EXPECT_EQ(CMediaProperties::PackIsoLanguageCode('e', 'n', 'g'), entries->GetLanguage(0));
    EXPECT_EQ(CMediaProperties::PackIsoLanguageCode('u', 'n', 'd'), entries->GetLanguage(2));
    EXPECT_EQ(0, entries->GetLanguage(-1));

    CMpeg2LanguageDescriptor made;
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(RESULT_OK, made.AddLanguage(CMediaProperties::PackIsoLanguageCode('s', 'p', 'a'), 1));
    EXPECT_EQ(RESULT_ARRAY_FULL, made.AddLanguage(0, 0));
    EXPECT_EQ(64, made.GetLanguageCount());

    ReadBack dvb = ReadDescriptor({0x59, 0x08, 'd', 'e', 'u', 0x10, 0x12, 0x34, 0xAB, 0xCD});
    ASSERT_EQ(RESULT_OK, dvb.result);
    RObject<CList<CMpeg2DvbSubtitleStreamDescriptor>> streams(
        static_cast<CMpeg2DvbSubtitleDescriptor*>(dvb.descriptor.ObjectPointer())->GetStreams());
    ASSERT_EQ(1, streams->GetCount());
    RObject<CMpeg2DvbSubtitleStreamDescriptor> stream(streams->Get(0));
    EXPECT_EQ(0x1234, stream->GetCompositionPage());
    EXPECT_EQ(0xABCD, stream->GetAncillaryPage());
    EXPECT_EQ(CMediaProperties::PackIsoLanguageCode('d', 'e', 'u'), stream->GetLanguage());

    ReadBack ibp = ReadDescriptor({0x12, 0x02, 0xC0, 0x0F});
    auto* gop = static_cast<CMpeg2IbpDescriptor*>(ibp.descriptor.ObjectPointer());
    EXPECT_TRUE(gop->GetClosedGop());
    EXPECT_TRUE(gop->GetIdenticalGop());
    EXPECT_EQ(15, gop->GetMaxGopLength());

    // A video descriptor whose length disagrees with its MPEG-1 flag keeps what the flag says.
    ReadBack video = ReadDescriptor({0x02, 0x03, 0x04, 0x48, 0x5F});
    ASSERT_EQ(RESULT_OK, video.result);
    EXPECT_EQ(3, video.descriptor->GetLength());

    const Bytes refused[] = {{0x03, 0x02, 0, 0},       {0x06, 0x00},          {0x02, 0x04, 0, 0, 0, 0},
                             {0x0E, 0x04, 0, 0, 0, 0}, {0x12, 0x03, 0, 0, 0}, {0x28, 0x05, 0, 0, 0, 0, 0}};
    for (const Bytes& bytes : refused)
        EXPECT_EQ(RESULT_IO_ERROR, ReadDescriptor(bytes).result) << int(bytes[0]);
    EXPECT_EQ(RESULT_END_OF_STREAM, ReadDescriptor({0x52, 0x05, 1, 2}).result);

    // Entries short of their size stay inside the descriptor.
    ReadBack ragged = ReadDescriptor({0x0A, 0x05, 'e', 'n', 'g', 0, 'x', 0x0A, 0x00});
    ASSERT_EQ(RESULT_OK, ragged.result);
    EXPECT_EQ(7, ragged.consumed);
}

TEST(Mpeg2Psi, AtscAc3DescriptorDecodesAndReencodes) {
    CMpeg2AtscAc3AudioDescriptor fresh;
    EXPECT_EQ(6, fresh.GetDescriptorLength());
    EXPECT_EQ(Bytes({0x81, 6, 0x10, 0x28, 0x05, 0xFF, 0x1F, 0x01}), WriteDescriptor(&fresh));

    // Three bytes: 48 kHz code 1, bsid 8, bit rate code 14, surround 2, bsmod 0, 5 channels (code 7), full
    // service.
    ReadBack three = ReadDescriptor({0x81, 3, 0x28, 0x3A, 0x0F});
    ASSERT_EQ(RESULT_OK, three.result);
    auto* ac3 = static_cast<CMpeg2AtscAc3AudioDescriptor*>(three.descriptor.ObjectPointer());
    EXPECT_EQ(1, ac3->sampleRateCode);
    EXPECT_EQ(8, ac3->bsid);
    EXPECT_EQ(14, ac3->bitRateCode);
    EXPECT_EQ(2, ac3->surroundMode);
    EXPECT_EQ(7, ac3->numChannels);
    EXPECT_EQ(1, ac3->fullSvc);
    EXPECT_EQ(0xFF, ac3->langcod);
    EXPECT_EQ(3, ac3->priority);
    EXPECT_EQ(5, ac3->GetLength());
    const Bytes again = WriteDescriptor(ac3);
    EXPECT_EQ(Bytes({0x81, 6, 0x28, 0x3A, 0x0F, 0xFF, 0x1F, 0x01}), again);

    // With text and both languages; a text longer than the descriptor is cut.
    ReadBack full = ReadDescriptor({0x81, 17, 0x28, 0x3A, 0x0F, 0x12, 0x18, 0x05, 'a', 'b', 0xC0, 'e', 'n',
                                    'g', 'f', 'r', 'a', 0x77, 0x66});
    ASSERT_EQ(RESULT_OK, full.result);
    auto* rich = static_cast<CMpeg2AtscAc3AudioDescriptor*>(full.descriptor.ObjectPointer());
    EXPECT_EQ(2, rich->textlen);
    EXPECT_EQ(1, rich->languageFlag);
    EXPECT_EQ(1, rich->languageFlag2);
    EXPECT_EQ('f', rich->language2[0]);
    EXPECT_EQ(2, rich->additionalCount);
    ReadBack overlong = ReadDescriptor({0x81, 6, 0x28, 0x3A, 0x0F, 0x12, 0x18, 0x41});
    ASSERT_EQ(RESULT_OK, overlong.result);
    EXPECT_EQ(0, static_cast<CMpeg2AtscAc3AudioDescriptor*>(overlong.descriptor.ObjectPointer())->textlen);
}
