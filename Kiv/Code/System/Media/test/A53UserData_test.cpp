#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CA53UserData.h"
#include "Media/Metadata/CAfdMetadata.h"
#include "Media/Metadata/CBarMetadata.h"
#include "Media/Metadata/CC708Caption.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoDataReference.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes BytesOf(CByteArray* array) {
    return array == nullptr ? Bytes() : Bytes(array->GetData(), array->GetData() + array->length);
}

// The user data an element places into a user-data unit.
Bytes UserDataOf(CA53UserData* element) {
    RObject<CMpeg2VideoCodingUnit> unit = new CMpeg2VideoCodingUnit();
    RObject<CVideoProperties> video = new CVideoProperties();
    EXPECT_EQ(element->Attach(video, unit.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(unit->GetUnitType(), 0xB2);
    RObject<CByteArray> bytes = unit->GetBuffer();
    const Bytes out = BytesOf(bytes);
    EXPECT_EQ(static_cast<int>(out.size()), element->GetUserDataLength());
    return out;
}

// Parses user-data bytes into the element as the splitter would; an
// element of another class is a failure.
int ParseInto(CMetadataElement* made, const Bytes& bytes) {
    auto* element = dynamic_cast<CA53UserData*>(made);
    EXPECT_NE(element, nullptr);
    if (element == nullptr) return RESULT_TYPE_MISMATCH;
    RObject<CMpeg2VideoCodingUnit> unit =
        new CMpeg2VideoCodingUnit(0xB2, bytes.data(), static_cast<int>(bytes.size()));
    RObject<CVideoProperties> video = new CVideoProperties();
    return element->Detach(video, unit.ObjectPointer());
}

Bytes StoredFormOf(CMetadataElement* element) {
    CByteArray* raw = nullptr;
    EXPECT_GE(element->Write(raw), 0);
    RObject<CByteArray> bytes = raw;
    return BytesOf(bytes);
}

int ReadStoredForm(CMetadataElement* element, const Bytes& bytes) {
    RObject<CByteArray> array = new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
    return element->Read(array.ObjectPointer());
}

// Three constructs: a CEA-608 pair on each field and one CEA-708 packet start.
const Bytes Captions = {0x47, 0x41, 0x39, 0x34, 0x03, 0x43, 0xFF, 0xFC, 0x94,
                        0x2C, 0xFD, 0x80, 0x80, 0xFF, 0x02, 0x21, 0xFF};

TEST(A53UserData, UserDataOfEachKindReadsAndWritesBack) {
    struct Case {
        const char* name;
        uint32_t type;
        Bytes read;    // user data parsed into a new element
        Bytes written; // what the element writes afterwards
        Bytes stored;  // its stored form
    };
    const Case cases[] = {
        {"captions",
         FourCharCode("a53c"),
         Captions,
         // The header is rewritten with bit 7 set.
         {0x47, 0x41, 0x39, 0x34, 0x03, 0xC3, 0xFF, 0xFC, 0x94, 0x2C, 0xFD, 0x80, 0x80, 0xFF, 0x02, 0x21,
          0xFF},
         {'c', '7', '0', '8', 0, 0, 0, 11, 0xC3, 0xFF, 0xFC, 0x94, 0x2C, 0xFD, 0x80, 0x80, 0xFF, 0x02, 0x21}},
        {"captions without a closing marker",
         FourCharCode("a53c"),
         {0x47, 0x41, 0x39, 0x34, 0x03, 0x41, 0xFF, 0xFC, 0x94, 0x2C},
         {0x47, 0x41, 0x39, 0x34, 0x03, 0xC1, 0xFF, 0xFC, 0x94, 0x2C, 0xFF},
         {'c', '7', '0', '8', 0, 0, 0, 5, 0xC1, 0xFF, 0xFC, 0x94, 0x2C}},
        {"top and bottom bars",
         FourCharCode("a53b"),
         {0x47, 0x41, 0x39, 0x34, 0x06, 0xCF, 0xC0, 0x3C, 0xC1, 0xA4},
         {0x47, 0x41, 0x39, 0x34, 0x06, 0xCF, 0xC0, 0x3C, 0xC1, 0xA4},
         {'b', 'a', 'r', ' ', 0, 0, 0, 5, 0xCF, 0xC0, 0x3C, 0xC1, 0xA4}},
        {"AFD 8",
         FourCharCode("a53a"),
         {0x44, 0x54, 0x47, 0x31, 0x41, 0xF8},
         {0x44, 0x54, 0x47, 0x31, 0x41, 0xF8},
         {'a', 'f', 'd', ' ', 0, 0, 0, 1, 0x40}},
        {"AFD with the reserved high bits clear",
         FourCharCode("a53a"),
         {0x44, 0x54, 0x47, 0x31, 0x41, 0x0A},
         {0x44, 0x54, 0x47, 0x31, 0x41, 0xFA},
         {'a', 'f', 'd', ' ', 0, 0, 0, 1, 0x50}},
        {"no AFD", FourCharCode("a53a"), {0x44, 0x54, 0x47, 0x31, 0x01}, {0x44, 0x54, 0x47, 0x31, 0x01}, {}},
        {"another identifier",
         FourCharCode("a53_"),
         {0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x03},
         {0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x03},
         {0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x03}},
        {"another identifier alone",
         FourCharCode("a53_"),
         {0x12, 0x34, 0x56, 0x78},
         {0x12, 0x34, 0x56, 0x78},
         {0x12, 0x34, 0x56, 0x78}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMetadataElement> made = CMetadataElement::New(c.type);
        auto* element = dynamic_cast<CA53UserData*>(made.ObjectPointer());
        ASSERT_NE(element, nullptr);
        ASSERT_EQ(ParseInto(element, c.read), RESULT_OK);
        EXPECT_EQ(UserDataOf(element), c.written);
        EXPECT_EQ(StoredFormOf(element), c.stored);
        EXPECT_EQ(element->GetLength(), static_cast<int>(c.stored.size()));

        // The stored form gives back an element that writes the same user data.
        RObject<CMetadataElement> copy = CMetadataElement::New(c.type);
        if (!c.stored.empty()) {
            ASSERT_EQ(ReadStoredForm(copy, c.stored), RESULT_OK);
        }
        // Nothing stored leaves a new AFD element as it was made.
        const Bytes fresh = {0x44, 0x54, 0x47, 0x31, 0x41, 0xF0};
        auto* copied = dynamic_cast<CA53UserData*>(copy.ObjectPointer());
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(UserDataOf(copied), c.stored.empty() ? fresh : c.written);
    }
}

TEST(A53UserData, NewElementsWriteTheirEmptyForms) {
    RObject<CA53C708UserData> captions = new CA53C708UserData();
    EXPECT_EQ(UserDataOf(captions), (Bytes{0x47, 0x41, 0x39, 0x34, 0x03, 0x80, 0xFF, 0xFF}));
    RObject<CA53AfdUserData> afd = new CA53AfdUserData();
    RObject<CAfdMetadata> code = new CAfdMetadata();
    code->SetActiveFormat(8);
    ASSERT_EQ(afd->SetElement(code), RESULT_OK);
    EXPECT_EQ(UserDataOf(afd), (Bytes{0x44, 0x54, 0x47, 0x31, 0x41, 0xF8}));
    RObject<CA53DarkUserData> dark = new CA53DarkUserData();
    EXPECT_EQ(UserDataOf(dark), (Bytes{0, 0, 0, 0}));
    RObject<CA53BarUserData> bar = new CA53BarUserData();
    RObject<CBarMetadata> bars = new CBarMetadata();
    bars->SetBars(0x30, 0, 0, 100, 620);
    ASSERT_EQ(bar->SetElement(bars), RESULT_OK);
    EXPECT_EQ(UserDataOf(bar), (Bytes{0x47, 0x41, 0x39, 0x34, 0x06, 0x30, 0xC0, 0x64, 0xC2, 0x6C}));
}

TEST(A53UserData, BadUserDataIsRefused) {
    struct Case {
        const char* name;
        uint32_t type;
        Bytes bytes;
        int result;
    };
    const Case cases[] = {
        {"captions under another identifier",
         FourCharCode("a53c"),
         {0x47, 0x41, 0x39, 0x35, 0x03, 0x80, 0xFF},
         RESULT_ERROR},
        {"captions with type code 4",
         FourCharCode("a53c"),
         {0x47, 0x41, 0x39, 0x34, 0x04, 0x80, 0xFF},
         RESULT_NOT_SUPPORTED},
        {"captions cut in the identifier", FourCharCode("a53c"), {0x47, 0x41, 0x39}, RESULT_END_OF_STREAM},
        {"captions cut before the type code",
         FourCharCode("a53c"),
         {0x47, 0x41, 0x39, 0x34},
         RESULT_END_OF_STREAM},
        {"captions cut in a triplet",
         FourCharCode("a53c"),
         {0x47, 0x41, 0x39, 0x34, 0x03, 0x42, 0xFF, 0xFC, 0x94, 0x2C, 0xFD},
         RESULT_END_OF_STREAM},
        {"bar data with the caption code",
         FourCharCode("a53b"),
         {0x47, 0x41, 0x39, 0x34, 0x03, 0x00},
         RESULT_NOT_SUPPORTED},
        {"bar data under another identifier",
         FourCharCode("a53b"),
         {0x44, 0x54, 0x47, 0x31, 0x06},
         RESULT_ERROR},
        {"bar data cut in a value",
         FourCharCode("a53b"),
         {0x47, 0x41, 0x39, 0x34, 0x06, 0xC0, 0xC0, 0x3C, 0xC1},
         RESULT_END_OF_STREAM},
        {"AFD under another identifier",
         FourCharCode("a53a"),
         {0x47, 0x41, 0x39, 0x34, 0x41, 0xF8},
         RESULT_ERROR},
        {"AFD flagged but missing",
         FourCharCode("a53a"),
         {0x44, 0x54, 0x47, 0x31, 0x41},
         RESULT_END_OF_STREAM},
        {"AFD without a flag byte", FourCharCode("a53a"), {0x44, 0x54, 0x47, 0x31}, RESULT_END_OF_STREAM},
        {"identifier cut short", FourCharCode("a53_"), {0x12, 0x34, 0x56}, RESULT_END_OF_STREAM},
        {"no bytes at all", FourCharCode("a53_"), {}, RESULT_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMetadataElement> made = CMetadataElement::New(c.type);
        EXPECT_EQ(ParseInto(made, c.bytes), c.result);
    }
}

TEST(A53UserData, HeldElementsAndStoredFormChecks) {
    RObject<CA53C708UserData> captions = new CA53C708UserData();
    RObject<CAfdMetadata> afd = new CAfdMetadata();
    RObject<CTimeCodeMetadata> timeCode = new CTimeCodeMetadata(FourCharCode("ltc "));
    EXPECT_EQ(captions->SetElement(afd), RESULT_NOT_SUPPORTED);
    RObject<CA53BarUserData> bar = new CA53BarUserData();
    EXPECT_EQ(bar->Insert(afd), RESULT_NOT_SUPPORTED);
    RObject<CA53AfdUserData> afdKind = new CA53AfdUserData();
    EXPECT_EQ(afdKind->SetElement(timeCode), RESULT_NOT_IMPLEMENTED);

    // A block set in is the one handed out, and extraction asks for its type.
    RObject<CC708Metadata> block = new CC708Metadata();
    RObject<CC708Caption> pair = new CC708Caption();
    pair->SetCaptionType(0);
    pair->SetValid(true);
    pair->SetData(0x94, 0x2C);
    ASSERT_EQ(block->AddCaption(pair), RESULT_OK);
    ASSERT_EQ(captions->Insert(block), RESULT_OK);
    RObject<CMetadataElement> held = captions->GetElement();
    EXPECT_EQ(held.ObjectPointer(), block.ObjectPointer());
    CMetadataElement* out = nullptr;
    EXPECT_EQ(captions->Extract(FourCharCode("c608"), out), RESULT_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(captions->Extract(FourCharCode("c708"), out), RESULT_OK);
    RObject<CMetadataElement> extracted = out;
    EXPECT_EQ(extracted.ObjectPointer(), block.ObjectPointer());
    EXPECT_EQ(UserDataOf(captions),
              (Bytes{0x47, 0x41, 0x39, 0x34, 0x03, 0xC1, 0xFF, 0xFC, 0x94, 0x2C, 0xFF}));

    // Merging takes only another caption element.
    RObject<CA53C708UserData> other = new CA53C708UserData();
    EXPECT_EQ(captions->Merge(static_cast<CMetadataElement*>(bar.ObjectPointer())), RESULT_TYPE_MISMATCH);
    EXPECT_EQ(captions->Merge(static_cast<CMetadataElement*>(other.ObjectPointer())), RESULT_OK);

    // A stored form of another kind is refused.
    const Bytes afdRecord = {'a', 'f', 'd', ' ', 0, 0, 0, 1, 0x40};
    EXPECT_EQ(ReadStoredForm(captions, afdRecord), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(ReadStoredForm(bar, afdRecord), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(ReadStoredForm(afdKind, {'b', 'a', 'r', ' ', 0, 0, 0, 1, 0x00}), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(ReadStoredForm(afdKind, {'a', 'f', 'd', ' ', 0, 0}), RESULT_END_OF_STREAM);
    ASSERT_EQ(ReadStoredForm(afdKind, afdRecord), RESULT_OK);
    // A stored dark element read with a length beyond its bytes fails whole.
    RObject<CA53DarkUserData> dark = new CA53DarkUserData();
    ASSERT_EQ(ReadStoredForm(dark, {0x12, 0x34, 0x56, 0x78, 0xAA}), RESULT_OK);
    const Bytes longer = {0x9A, 0xBC, 0xDE, 0xF0, 0x01};
    RObject<CMemoryStream> stream =
        new CMemoryStream(static_cast<int>(longer.size()), const_cast<unsigned char*>(longer.data()));
    RObject<CBinaryReader> reader = new CBinaryReader(stream.ObjectPointer(), CBinary::BigEndian);
    EXPECT_EQ(dark->Read(reader.ObjectPointer(), 0x7FFFFFF0), RESULT_END_OF_STREAM);
    EXPECT_EQ(UserDataOf(dark), (Bytes{0x12, 0x34, 0x56, 0x78, 0xAA}));
    RObject<CMetadataElement> read = afdKind->GetElement();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<CAfdMetadata*>(read.ObjectPointer())->GetActiveFormat(), 8);
}

// The kinds travel in a collection's stored form and come back from the
// element factory writing the same user data.
TEST(A53UserData, KindsRoundTripThroughTheCollection) {
    const std::vector<std::pair<uint32_t, Bytes>> kinds = {
        {FourCharCode("a53c"), {0x47, 0x41, 0x39, 0x34, 0x03, 0xC1, 0xFF, 0xFC, 0x94, 0x2C, 0xFF}},
        {FourCharCode("a53b"), {0x47, 0x41, 0x39, 0x34, 0x06, 0xCF, 0xC0, 0x3C, 0xC1, 0xA4}},
        {FourCharCode("a53a"), {0x44, 0x54, 0x47, 0x31, 0x41, 0xF8}},
        {FourCharCode("a53_"), {0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x03}},
    };
    RObject<CMetadata> metadata = new CMetadata();
    for (const auto& [type, bytes] : kinds) {
        RObject<CMetadataElement> element = CMetadataElement::New(type);
        ASSERT_EQ(element->GetType(), type);
        ASSERT_EQ(ParseInto(element, bytes), RESULT_OK);
        ASSERT_EQ(metadata->AddElement(element), RESULT_OK);
    }
    RObject<CByteArray> form = metadata->ToByteArray();
    ASSERT_NE(form, nullptr);
    RObject<CMetadata> back = CMetadata::FromByteArray(form);
    ASSERT_NE(back, nullptr);
    for (const auto& [type, bytes] : kinds) {
        RObject<CMetadataElement> read = back->GetElement(type);
        auto* kind = dynamic_cast<CA53UserData*>(read.ObjectPointer());
        ASSERT_NE(kind, nullptr) << type;
        EXPECT_EQ(UserDataOf(kind), bytes);
    }
}

std::string RunShell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r"); pipe != nullptr) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        pclose(pipe);
    }
    return out;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The cc_data triplets that ffmpeg's decoder finds in a file's pictures, in order.
Bytes PeerCaptions(const std::string& folder, const std::string& file) {
    RunShell("ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi -i 'movie=" + file +
             "[out0+subcc]' -map 0:1 -c:s copy -f data " + folder + "/cc.bin");
    return ReadAll(folder + "/cc.bin");
}

// Places the element's user data before each picture's first slice of an encoded stream.
Bytes AttachToStream(CA53UserData* element, const Bytes& stream) {
    RObject<CVideoProperties> video = new CVideoProperties();
    video->SetFormat(FourCharCode("mp2v"));
    RObject<CByteArray> bytes = new CByteArray(stream.data(), static_cast<int>(stream.size()));
    CMpeg2VideoDataReference* raw = nullptr;
    EXPECT_EQ(CMpeg2VideoDataReference::Create(bytes, -1, raw), RESULT_OK);
    if (raw == nullptr) return {};
    RObject<CMpeg2VideoDataReference> reference = raw;
    RObject<CMpeg2VideoAccessUnit> unit = reference->GetAccessUnit();
    EXPECT_EQ(element->CMpeg2UserData::Attach(video, unit.ObjectPointer()), RESULT_OK);
    EXPECT_GE(reference->Lock(), 0);
    const Bytes out(reference->GetData(), reference->GetData() + reference->GetLength());
    reference->Unlock();
    return out;
}

// Captions written by these elements are found by ffmpeg's decoder; the
// caption user data ffmpeg writes splits into caption elements whose blocks
// hold the cc_data its decoder reports. AFD written here is what ffprobe reports.
TEST(A53UserData, AgainstAnotherEncoderAndDecoder) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
        FAIL() << "ffmpeg is not installed (scripts/debian-packages.txt)";
    char pattern[] = "/tmp/a53XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string plain = folder + "/plain.m2v";
    RunShell("ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i testsrc=size=176x144:rate=30000/1001 "
             "-frames:v 3 -c:v mpeg2video -f mpeg2video " +
             plain);
    const Bytes file = ReadAll(plain);
    ASSERT_GT(file.size(), 100u);

    RObject<CA53C708UserData> captions = new CA53C708UserData();
    ASSERT_EQ(ParseInto(captions, Captions), RESULT_OK);
    const std::string captioned = folder + "/captioned.m2v";
    WriteAll(captioned, AttachToStream(captions, file));
    const Bytes triplets(Captions.begin() + 7, Captions.end() - 1);
    Bytes expected;
    for (int picture = 0; picture < 3; ++picture)
        expected.insert(expected.end(), triplets.begin(), triplets.end());
    EXPECT_EQ(PeerCaptions(folder, captioned), expected);

    // ffmpeg's encoder carries the captions into a stream of its own; split it.
    const std::string theirs = folder + "/theirs.m2v";
    RunShell("ffmpeg -hide_banner -nostdin -loglevel error -i " + captioned +
             " -c:v mpeg2video -a53cc 1 -f mpeg2video " + theirs);
    const Bytes peer = PeerCaptions(folder, theirs);
    ASSERT_FALSE(peer.empty());
    const Bytes encoded = ReadAll(theirs);
    RObject<CByteArray> encodedBytes = new CByteArray(encoded.data(), static_cast<int>(encoded.size()));
    CMpeg2VideoDataReference* raw = nullptr;
    ASSERT_EQ(CMpeg2VideoDataReference::Create(encodedBytes, -1, raw), RESULT_OK);
    RObject<CMpeg2VideoDataReference> reference = raw;
    RObject<CMpeg2VideoAccessUnit> whole = reference->GetAccessUnit();
    // Each picture's user data sits before its first slice: cut the stream at the picture headers.
    Bytes split;
    int elements = 0;
    RObject<CVideoProperties> video = new CVideoProperties();
    video->SetFormat(FourCharCode("mp2v"));
    RObject<CMpeg2VideoAccessUnit> picture;
    auto flush = [&]() {
        if (picture == nullptr) return;
        RObject<CMetadata> metadata = new CMetadata();
        ASSERT_EQ(CMpeg2UserData::Detach(video, picture.ObjectPointer(), metadata), RESULT_OK);
        for (int i = 0; i < metadata->GetElementCount(); ++i) {
            RObject<CMetadataElement> element = metadata->GetElementAt(i);
            ASSERT_EQ(element->GetType(), FourCharCode("a53c"));
            ++elements;
            CMetadataElement* out = nullptr;
            ASSERT_EQ(element->Extract(FourCharCode("c708"), out), RESULT_OK);
            RObject<CMetadataElement> block = out;
            ASSERT_NE(block, nullptr);
            CByteArray* body = nullptr;
            ASSERT_GE(block->Write(body), 0);
            RObject<CByteArray> held = body;
            split.insert(split.end(), body->GetData() + 2, body->GetData() + body->length);
        }
    };
    for (int i = 0; i < whole->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> coding = whole->GetCodingUnit(i);
        if (coding->GetUnitType() == CMpeg2VideoCodingUnit::PictureStartCode) {
            flush();
            picture = new CMpeg2VideoAccessUnit();
        }
        if (picture != nullptr) picture->AddCodingUnit(coding);
    }
    flush();
    EXPECT_EQ(elements, 3);
    EXPECT_EQ(split, peer);

    // AFD 10 (16:9 picture) as ffprobe sees it on every frame.
    RObject<CA53AfdUserData> afd = new CA53AfdUserData();
    ASSERT_EQ(ParseInto(afd, {0x44, 0x54, 0x47, 0x31, 0x41, 0xFA}), RESULT_OK);
    const std::string framed = folder + "/afd.m2v";
    WriteAll(framed, AttachToStream(afd, file));
    const std::string probed =
        RunShell("ffprobe -v error -show_entries frame_side_data=active_format -of flat " + framed);
    size_t found = 0;
    const std::string entry = ".active_format=10\n";
    for (size_t at = probed.find(entry); at != std::string::npos; at = probed.find(entry, at + 1))
        ++found;
    EXPECT_EQ(found, 3u) << probed;
    std::filesystem::remove_all(folder);
}

} // namespace
