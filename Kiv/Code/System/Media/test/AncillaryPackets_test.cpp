#include "CByteArray.h"
#include "CList.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Metadata/CAfdBarMetadata.h"
#include "Media/Metadata/CAfdMetadata.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CAncillaryPacket.h"
#include "Media/Metadata/CAncillaryTypedPackets.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

CByteArray* ArrayOf(const Bytes& bytes) {
    return new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

Bytes BytesOf(CByteArray* array) {
    if (array == nullptr) return {};
    return Bytes(array->GetData(), array->GetData() + array->length);
}

CAncillaryPacket* Make(const Bytes& didForm) {
    RObject<CByteArray> bytes = ArrayOf(didForm);
    CAncillaryPacket* packet = nullptr;
    EXPECT_EQ(CAncillaryPacket::CreateFromDid(bytes.ObjectPointer(), packet), RESULT_OK);
    return packet;
}

Bytes DidForm(CAncillaryPacket* packet) {
    CByteArray* raw = nullptr;
    EXPECT_EQ(packet->GetPacketFromDid(raw), RESULT_OK);
    RObject<CByteArray> bytes = raw;
    return BytesOf(bytes);
}

// The 10-bit checksum the way a receiver checks it: the nine-bit sum of the
// parity words of everything from the DID on, bit 9 the inverse of bit 8.
uint16_t ReceiverChecksum(const Bytes& didForm) {
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < didForm.size(); ++i) {
        unsigned ones = 0;
        for (int b = 0; b < 8; ++b)
            ones += (didForm[i] >> b) & 1;
        sum += didForm[i] | ((ones & 1) ? 0x100 : 0x200);
    }
    sum &= 0x1FF;
    return static_cast<uint16_t>(sum | ((sum & 0x100) ? 0 : 0x200));
}

TEST(AncillaryPackets, EachKnownServiceGetsItsPacketKindAndRoundTrips) {
    struct Case {
        const char* name;
        Bytes didForm;
        uint32_t packetType;
        uint32_t elementType;
    };
    const Case cases[] = {
        {"CEA-608 field 1",
         {0x61, 0x02, 0x03, 0x8C, 0x94, 0x2C, 0xB2},
         FourCharCode("anc6"),
         FourCharCode("c618")},
        {"CEA-608 field 2",
         {0x61, 0x02, 0x03, 0x0C, 0x94, 0x2C, 0x00},
         FourCharCode("anc6"),
         FourCharCode("c628")},
        {"AFD and bar data",
         {0x41, 0x05, 0x08, 0x48, 0, 0, 0xC0, 0xC0, 0x10, 0xC1, 0xD0, 0x00},
         FourCharCode("anca"),
         FourCharCode("afdb")},
        {"time code",
         {0x60, 0x60, 0x10, 0x40, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00,
          0x00, 0x20, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00},
         FourCharCode("anct"),
         FourCharCode("ltc ")},
        {"unknown service", {0x12, 0x34, 0x02, 0xAB, 0xCD, 0x00}, FourCharCode("anc_"), 0},
        {"unknown service without words", {0x12, 0x34, 0x00, 0x00}, FourCharCode("anc_"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CAncillaryPacket> packet = Make(c.didForm);
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(packet->GetType(), c.packetType);
        RObject<CMetadataElement> element = packet->GetElement();
        if (c.elementType == 0) {
            EXPECT_EQ(element, nullptr);
        } else {
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(element->GetType(), c.elementType);
        }
        // Written back, the packet has the words it was made of and a checksum a receiver accepts.
        const Bytes written = DidForm(packet);
        ASSERT_EQ(written.size(), c.didForm.size());
        EXPECT_EQ(Bytes(written.begin(), written.end() - 1), Bytes(c.didForm.begin(), c.didForm.end() - 1));
        EXPECT_EQ(written.back(), ReceiverChecksum(written) & 0xFF);
    }
}

TEST(AncillaryPackets, KnownChecksumsAndWords) {
    // A field-1 caption pair on line 21.
    RObject<CAncillaryC608Packet> caption = new CAncillaryC608Packet();
    RObject<CC608Metadata> pair = new CC608Metadata(FourCharCode("c618"));
    pair->SetLine(21);
    pair->SetData(0x94, 0x2C);
    ASSERT_EQ(caption->SetElement(pair.ObjectPointer()), RESULT_OK);
    uint8_t did = 0, sdid = 0, dc = 0;
    uint16_t checksum = 0;
    CByteArray* raw = nullptr;
    ASSERT_EQ(caption->GetPacket(did, sdid, dc, raw, checksum), RESULT_OK);
    RObject<CByteArray> words = raw;
    EXPECT_EQ(BytesOf(words), Bytes({0x8C, 0x94, 0x2C}));
    EXPECT_EQ(checksum, 0x2B2);
    ASSERT_EQ(caption->GetPacketFromAdf(raw), RESULT_OK);
    RObject<CByteArray> adf = raw;
    EXPECT_EQ(BytesOf(adf), Bytes({0x00, 0xFF, 0xFF, 0x61, 0x02, 0x03, 0x8C, 0x94, 0x2C, 0xB2}));

    // AFD and bar data with eight zero words.
    RObject<CAncillaryPacket> afd = Make({0x41, 0x05, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(afd->GetPacket(did, sdid, dc, raw, checksum), RESULT_OK);
    words = raw;
    EXPECT_EQ(checksum, 0x14E);

    // No words: DID 12, SDID 34 is a dark packet.
    RObject<CAncillaryPacket> dark = Make({0x12, 0x34, 0x00, 0x00});
    EXPECT_EQ(DidForm(dark), Bytes({0x12, 0x34, 0x00, 0x46}));
    EXPECT_EQ(dark->SetElement(pair.ObjectPointer()), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(caption->SetElement(dark.ObjectPointer()), RESULT_NOT_SUPPORTED);

    // A caption packet cut short is refused.
    RObject<CByteArray> cut = ArrayOf({0x61, 0x02, 0x02, 0x8C, 0x94, 0x00});
    CAncillaryPacket* none = nullptr;
    EXPECT_EQ(CAncillaryPacket::CreateFromDid(cut.ObjectPointer(), none), RESULT_END_OF_STREAM);
    EXPECT_EQ(none, nullptr);
}

TEST(AncillaryPackets, TimeCodeWordsCarryNibblesKindAndLine) {
    RObject<CAncillaryTimeCodePacket> packet = new CAncillaryTimeCodePacket();
    RObject<CTimeCodeMetadata> timeCode = new CTimeCodeMetadata(FourCharCode("vtc2"));
    timeCode->SetTimeCode(0x01, 0x02, 0x03, 0x04);
    const uint8_t user[4] = {0x21, 0x43, 0x65, 0x87};
    timeCode->SetUserGroupData(user);
    ASSERT_EQ(packet->SetElement(timeCode.ObjectPointer()), RESULT_OK);
    CByteArray* raw = nullptr;
    ASSERT_EQ(packet->GetUserDataWords(raw), RESULT_OK);
    RObject<CByteArray> words = raw;
    const Bytes w = BytesOf(words);
    ASSERT_EQ(w.size(), 16u);
    EXPECT_EQ(w[0], 0x40);        // frames units, kind bit 0 clear
    EXPECT_EQ(w[1], 0x10 | 0x08); // user group 1, kind bit 1 set
    EXPECT_EQ(w[4], 0x30);        // seconds units
    EXPECT_EQ(w[12], 0x10);       // hours units
    EXPECT_EQ(w[3], 0x20);        // user group 2

    RObject<CAncillaryTimeCodePacket> parsed = new CAncillaryTimeCodePacket();
    ASSERT_EQ(parsed->SetUserDataWords(words.ObjectPointer()), RESULT_OK);
    RObject<CMetadataElement> element = parsed->GetElement();
    ASSERT_EQ(element->GetType(), FourCharCode("vtc2"));
    auto* back = static_cast<CTimeCodeMetadata*>(element.ObjectPointer());
    uint8_t h = 0, m = 0, s = 0, f = 0;
    back->GetTimeCode(h, m, s, f);
    EXPECT_EQ(Bytes({h, m, s, f}), Bytes({0x01, 0x02, 0x03, 0x04}));
    uint8_t groups[4] = {};
    back->GetUserGroupData(groups);
    EXPECT_EQ(Bytes(groups, groups + 4), Bytes(user, user + 4));

    // Fewer than sixteen words are refused rather than read past.
    RObject<CByteArray> shortWords = ArrayOf(Bytes(15, 0));
    EXPECT_EQ(parsed->SetUserDataWords(shortWords.ObjectPointer()), RESULT_ARGUMENT_OUT_OF_RANGE);
}

CAncillaryMetadata* MixedElement() {
    auto* ancillary = new CAncillaryMetadata();
    RObject<CByteArray> afd = ArrayOf({0x41, 0x05, 0x08, 0x48, 0, 0, 0xC0, 0xC0, 0x10, 0xC1, 0xD0, 0x00});
    RObject<CByteArray> field2 = ArrayOf({0x61, 0x02, 0x03, 0x0C, 0x94, 0x2C, 0x00});
    RObject<CByteArray> dark = ArrayOf({0x51, 0x01, 0x02, 0x01, 0x02, 0x00});
    EXPECT_EQ(ancillary->AddPacket(9, 1, afd.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(ancillary->AddPacket(21, 1, field2.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(ancillary->AddPacket(1000, 2, dark.ObjectPointer()), RESULT_OK);
    return ancillary;
}

TEST(AncillaryPackets, RecordsOfTypedPacketsRoundTrip) {
    RObject<CAncillaryMetadata> ancillary = MixedElement();
    CByteArray* raw = nullptr;
    ASSERT_EQ(ancillary->Write(raw), RESULT_OK);
    RObject<CByteArray> body = raw;
    // Three records: 8 + (12 + 8), 8 + (12 + 3), 8 + (10 + 2).
    EXPECT_EQ(body->length, 28 + 23 + 20);
    RObject<CMetadataElement> copy = CMetadataElement::New(FourCharCode("anc "));
    ASSERT_EQ(copy->Read(body.ObjectPointer()), RESULT_OK);
    auto* reread = static_cast<CAncillaryMetadata*>(copy.ObjectPointer());
    ASSERT_EQ(reread->GetPacketCount(), 3);
    CByteArray* again = nullptr;
    ASSERT_EQ(reread->Write(again), RESULT_OK);
    RObject<CByteArray> second = again;
    EXPECT_EQ(BytesOf(second), BytesOf(body));

    // An element of the wrong kind inside a caption packet's record is refused.
    Bytes bad = BytesOf(body);
    // The second record's inner type id starts at 28 + 8 + 4.
    std::memcpy(bad.data() + 40, "afdb", 4);
    RObject<CByteArray> badBytes = ArrayOf(bad);
    RObject<CMetadataElement> refused = CMetadataElement::New(FourCharCode("anc "));
    EXPECT_EQ(refused->Read(badBytes.ObjectPointer()), RESULT_NOT_SUPPORTED);
    // The packet read before the failure stays.
    EXPECT_EQ(static_cast<CAncillaryMetadata*>(refused.ObjectPointer())->GetPacketCount(), 1);
}

TEST(AncillaryPackets, InsertExtractAndElementList) {
    RObject<CAncillaryMetadata> ancillary = MixedElement();
    CMetadataElement* out = nullptr;
    // Only a field-2 pair: no field-1 pair for 'c608'.
    EXPECT_EQ(ancillary->Extract(FourCharCode("c608"), out), RESULT_OK);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(ancillary->Extract(FourCharCode("c628"), out), RESULT_OK);
    RObject<CMetadataElement> field2 = out;
    ASSERT_NE(field2, nullptr);
    EXPECT_EQ(static_cast<CC608Metadata*>(field2.ObjectPointer())->GetLine(), 21);
    out = nullptr;
    ASSERT_EQ(ancillary->Extract(FourCharCode("afd "), out), RESULT_OK);
    RObject<CMetadataElement> afd = out;
    ASSERT_NE(afd, nullptr);
    EXPECT_EQ(afd->GetType(), FourCharCode("afd "));
    out = nullptr;
    EXPECT_EQ(ancillary->Extract(FourCharCode("ltc "), out), RESULT_OK);
    EXPECT_EQ(out, nullptr);

    RObject<CC608Metadata> field1 = new CC608Metadata(FourCharCode("c618"));
    ASSERT_EQ(ancillary->Insert(field1.ObjectPointer()), RESULT_OK);
    ASSERT_EQ(ancillary->Extract(FourCharCode("c608"), out), RESULT_OK);
    RObject<CMetadataElement> got = out;
    EXPECT_EQ(got.ObjectPointer(), field1.ObjectPointer());
    EXPECT_EQ(ancillary->Insert(afd.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(ancillary->GetPacketCount(), 5);
    RObject<CMetadataElement> c708 = CMetadataElement::New(FourCharCode("c708"));
    EXPECT_EQ(ancillary->Insert(c708.ObjectPointer()), RESULT_NULL_POINTER);
    RObject<CMetadataElement> ltc = CMetadataElement::New(FourCharCode("ltc "));
    EXPECT_EQ(ancillary->Insert(ltc.ObjectPointer()), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(ancillary->AddElement(ltc.ObjectPointer()), RESULT_NOT_SUPPORTED);

    RObject<CList<CMetadataElement>> list = ancillary->GetElements();
    ASSERT_EQ(list->GetCount(), 5);
    RObject<CMetadataElement> first = list->Get(0);
    EXPECT_TRUE(ancillary->RemoveElement(first.ObjectPointer()));
    EXPECT_FALSE(ancillary->RemoveElement(first.ObjectPointer()));
    EXPECT_EQ(ancillary->GetPacketCount(), 4);

    // The field flags come out of the cursor.
    RObject<CAncillaryPacket> packet = static_cast<CAncillaryPacket*>(list->Get(1));
    packet->SetFlags(0xC000);
    ancillary->ResetPackets();
    ASSERT_TRUE(ancillary->MoveNextPacket());
    int line = 0, code = 0;
    bool field = false, field1Flag = false;
    uint8_t did = 0, sdid = 0, dc = 0;
    uint16_t checksum = 0;
    CByteArray* raw = nullptr;
    ASSERT_EQ(ancillary->GetCurrentPacket(line, field, field1Flag, code, did, sdid, dc, raw, checksum),
              RESULT_OK);
    RObject<CByteArray> words = raw;
    EXPECT_TRUE(field);
    EXPECT_TRUE(field1Flag);
    EXPECT_EQ(line, 21);
    EXPECT_EQ(did, 0x61);
}

// A ProRes frame of one progressive picture of the given size (at least its own 8-byte
// header), without ancillary data.
Bytes ProResFrame(int pictureSize) {
    EXPECT_GE(pictureSize, 8) << "the picture holds its header";
    pictureSize = std::max(pictureSize, 8);
    const int headerSize = 20;
    Bytes frame(8 + headerSize + pictureSize, 0x55);
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            frame[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
    };
    put32(0, static_cast<uint32_t>(frame.size()));
    std::memcpy(frame.data() + 4, "icpf", 4);
    frame[8] = 0;
    frame[9] = headerSize;
    frame[20] = 0; // progressive, no ancillary data
    frame[28] = 8;
    put32(29, static_cast<uint32_t>(pictureSize));
    return frame;
}

CVideoSample* SampleOf(const Bytes& bytes) {
    auto* sample = new CVideoSample(0, 1001, 0);
    RObject<CByteArray> array = ArrayOf(bytes);
    RObject<CBufferDataReference> reference = new CBufferDataReference(array.ObjectPointer());
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

Bytes PayloadOf(CMediaSample* sample) {
    RObject<CLockedDataReference> locked = sample->GetLockedDataReference();
    return Bytes(locked->GetData(), locked->GetData() + locked->GetLength());
}

TEST(AncillaryPackets, ProResFramesCarryPacketsAfterThePictures) {
    RObject<CVideoProperties> properties = new CVideoProperties();
    properties->SetFormat(FourCharCode("apcn"));
    RObject<CVideoSample> sample = SampleOf(ProResFrame(40));
    const int position = 8 + 20 + 40;

    // Flags bit 0 clear: nothing found, nothing added.
    RObject<CMetadata> metadata = new CMetadata();
    EXPECT_EQ(CAncillaryMetadata::Detach(properties, sample, metadata), RESULT_OK);
    EXPECT_EQ(metadata->GetElementCount(), 0);

    // No packets: a zero size and one zero byte, flags bit 0 clear.
    RObject<CAncillaryMetadata> empty = new CAncillaryMetadata();
    ASSERT_EQ(empty->Attach(properties, sample), RESULT_OK);
    Bytes payload = PayloadOf(sample);
    ASSERT_EQ(payload.size(), size_t(position + 3));
    EXPECT_EQ(Bytes(payload.end() - 3, payload.end()), Bytes({0, 0, 0}));
    EXPECT_EQ(payload[3], position + 3);
    EXPECT_EQ(payload[20] & 1, 0);

    RObject<CAncillaryMetadata> ancillary = MixedElement();
    ASSERT_EQ(ancillary->Attach(properties, sample), RESULT_OK);
    payload = PayloadOf(sample);
    const int total = (7 + 8) + (7 + 3) + (7 + 2);
    ASSERT_EQ(payload.size(), size_t(position + 2 + total));
    EXPECT_EQ(payload[20] & 1, 1);
    EXPECT_EQ((payload[position] << 8) | payload[position + 1], total);
    // The line-1000 packet: 0x80 | (1000 & 0x7F), code 2 and line bits 7-10.
    const int third = position + 2 + 15 + 10;
    EXPECT_EQ(payload[third], 0x80 | (1000 & 0x7F));
    EXPECT_EQ(payload[third + 1], (2 << 6) | (1000 >> 7));

    ASSERT_EQ(CAncillaryMetadata::Detach(properties, sample, metadata), RESULT_OK);
    RObject<CMetadataElement> found = metadata->GetElement(FourCharCode("anc "));
    ASSERT_NE(found, nullptr);
    auto* back = static_cast<CAncillaryMetadata*>(found.ObjectPointer());
    CByteArray* raw = nullptr;
    ASSERT_EQ(back->Write(raw), RESULT_OK);
    RObject<CByteArray> backBody = raw;
    ASSERT_EQ(ancillary->Write(raw), RESULT_OK);
    RObject<CByteArray> body = raw;
    EXPECT_EQ(BytesOf(backBody), BytesOf(body));

    // A frame cut inside the last packet gives the whole packets before it.
    payload.resize(payload.size() - 3);
    RObject<CAncillaryMetadata> cutOut;
    CAncillaryMetadata* cut = nullptr;
    ASSERT_EQ(CAncillaryMetadata::DetachProRes(payload.data(), static_cast<int>(payload.size()), cut),
              RESULT_OK);
    cutOut = cut;
    ASSERT_NE(cutOut, nullptr);
    EXPECT_EQ(cutOut->GetPacketCount(), 2);

    int at = 0;
    // An interlaced frame has two pictures before the area.
    Bytes interlaced = ProResFrame(40);
    interlaced[20] = 0x04 | 0x01;
    interlaced.insert(interlaced.end(), {8, 0, 0, 0, 30});
    interlaced.resize(interlaced.size() + 25, 0x55);
    interlaced.insert(interlaced.end(), {0x00, 0x00, 0x00});
    EXPECT_EQ(CAncillaryMetadata::SeekToProResAncillaryDataPos(interlaced.data(),
                                                               static_cast<int>(interlaced.size()), at),
              RESULT_OK);
    EXPECT_EQ(at, position + 30);

    // Not ProRes at all.
    Bytes other = ProResFrame(8);
    std::memcpy(other.data() + 4, "xxxx", 4);
    EXPECT_EQ(
        CAncillaryMetadata::SeekToProResAncillaryDataPos(other.data(), static_cast<int>(other.size()), at),
        RESULT_TYPE_MISMATCH);
    // A picture size pointing past the frame.
    Bytes broken = ProResFrame(8);
    broken[29] = 0x7F;
    EXPECT_LT(
        CAncillaryMetadata::SeekToProResAncillaryDataPos(broken.data(), static_cast<int>(broken.size()), at),
        0);
}

TEST(AncillaryPackets, DnxhdFramesKeepLinesAndCodes) {
    RObject<CVideoProperties> properties = new CVideoProperties();
    properties->SetFormat(FourCharCode("AVdn"));
    RObject<CVideoSample> sample = SampleOf(Bytes(400, 0x11));
    RObject<CAncillaryMetadata> ancillary = new CAncillaryMetadata();
    RObject<CByteArray> first = ArrayOf({0x61, 0x02, 0x03, 0x8C, 0x94, 0x2C, 0xB2});
    RObject<CByteArray> second = ArrayOf({0x51, 0x01, 0x02, 0x01, 0x02, 0x00});
    ASSERT_EQ(ancillary->AddPacket(9, 1, first.ObjectPointer()), RESULT_OK);
    ASSERT_EQ(ancillary->AddPacket(1000, 2, second.ObjectPointer()), RESULT_OK);
    ASSERT_EQ(ancillary->Attach(properties, sample), RESULT_OK);
    const Bytes payload = PayloadOf(sample);
    EXPECT_EQ(payload[95], 0x81);
    EXPECT_EQ(payload[96], 19);
    EXPECT_EQ(payload[356 - 19], 0xFF);
    EXPECT_EQ(payload[355], 0x00 + ReceiverChecksum({0x51, 0x01, 0x02, 0x01, 0x02, 0}) % 256);
    EXPECT_EQ(payload[356], 0x11); // nothing written past the area

    RObject<CMetadata> metadata = new CMetadata();
    ASSERT_EQ(CAncillaryMetadata::Detach(properties, sample, metadata), RESULT_OK);
    RObject<CMetadataElement> found = metadata->GetElement(FourCharCode("anc "));
    ASSERT_NE(found, nullptr);
    auto* back = static_cast<CAncillaryMetadata*>(found.ObjectPointer());
    ASSERT_EQ(back->GetPacketCount(), 2);
    const int lines[] = {9, 1000}, codes[] = {1, 2};
    back->ResetPackets();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(back->MoveNextPacket());
        CAncillaryPacket* raw = nullptr;
        ASSERT_EQ(back->GetCurrentPacket(raw), RESULT_OK);
        RObject<CAncillaryPacket> packet = raw;
        EXPECT_EQ(packet->GetLineNumber(), lines[i]);
        EXPECT_EQ(packet->GetLineType(), codes[i]);
    }

    // More than 255 bytes of packets do not fit: refused, the frame untouched.
    RObject<CAncillaryMetadata> big = new CAncillaryMetadata();
    RObject<CByteArray> words = ArrayOf(Bytes(200, 0x01));
    ASSERT_EQ(big->AddPacket(9, 0, 0x51, 0x01, 200, words.ObjectPointer(), 0), RESULT_OK);
    ASSERT_EQ(big->AddPacket(10, 0, 0x51, 0x01, 200, words.ObjectPointer(), 0), RESULT_OK);
    EXPECT_EQ(big->Attach(properties, sample), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(PayloadOf(sample), payload);

    // Without the flag nothing is read; other formats cannot carry packets.
    RObject<CVideoSample> none = SampleOf(Bytes(400, 0));
    RObject<CMetadata> nothing = new CMetadata();
    EXPECT_EQ(CAncillaryMetadata::Detach(properties, none, nothing), RESULT_OK);
    EXPECT_EQ(nothing->GetElementCount(), 0);
    properties->SetFormat(FourCharCode("avc1"));
    EXPECT_EQ(ancillary->Attach(properties, sample), RESULT_NOT_IMPLEMENTED);
}

} // namespace
