#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Media/CAudioProperties.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Metadata/CMpeg2GopTimeCode.h"
#include "Media/Metadata/CMpeg2UserData.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg1/CMpeg1VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoDataReference.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

CByteArray* ArrayOf(const Bytes& bytes) {
    return new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

CMpeg2VideoCodingUnit* Unit(unsigned char type, const Bytes& bytes) {
    return new CMpeg2VideoCodingUnit(type, bytes.data(), static_cast<int>(bytes.size()));
}

Bytes BufferOf(CMpeg2VideoCodingUnit* unit) {
    RObject<CByteArray> bytes = unit->GetBuffer();
    return bytes == nullptr ? Bytes() : Bytes(bytes->GetData(), bytes->GetData() + bytes->length);
}

TEST(Mpeg2UserData, SignaturesNameTheKinds) {
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        uint32_t type;
    };
    const Case cases[] = {
        {"editing information", {0x00, 0x01, 0x55}, RESULT_OK, FourCharCode("esi ")},
        {"Omneon", {0x00, 0xD0, 0x28, 0x01}, RESULT_OK, FourCharCode("neon")},
        {"00 D0 with another word", {0x00, 0xD0, 0x27, 0x01}, RESULT_OK, 0},
        {"Divicom", {0x02, 0x0A, 0x00}, RESULT_OK, FourCharCode("divi")},
        {"SCTE 20", {0x03, 0x81}, RESULT_OK, FourCharCode("sc20")},
        {"DVD", {0x43, 0x43, 0x01}, RESULT_OK, FourCharCode("dvd ")},
        {"AFD", {0x44, 0x54, 0x47, 0x31, 0x41}, RESULT_OK, FourCharCode("a53a")},
        {"DT with another word", {0x44, 0x54, 0x47, 0x32}, RESULT_OK, 0},
        {"captions, two constructs",
         {0x47, 0x41, 0x39, 0x34, 0x03, 0xC2, 0xFF},
         RESULT_OK,
         FourCharCode("sc21")},
        {"captions, three constructs",
         {0x47, 0x41, 0x39, 0x34, 0x03, 0xC3, 0xFF},
         RESULT_OK,
         FourCharCode("a53c")},
        {"bar data", {0x47, 0x41, 0x39, 0x34, 0x06, 0x00}, RESULT_OK, FourCharCode("a53b")},
        {"GA94 with another code", {0x47, 0x41, 0x39, 0x34, 0x05}, RESULT_OK, 0},
        {"GXF VBI line", {0x73, 0x52, 0x21, 0x06}, RESULT_OK, 0x73522106},
        {"GXF captions", {0x73, 0x52, 0x21, 0x07}, RESULT_OK, 0x73522107},
        {"SC", {0x53, 0x43, 0x00, 0x00}, RESULT_OK, 0},
        {"unknown", {0x12, 0x34}, RESULT_OK, 0},
        {"no bytes", {}, RESULT_OK, 0},
        {"cut in the second word", {0x47, 0x41, 0x39}, RESULT_END_OF_STREAM, 0},
        {"cut before the caption count", {0x47, 0x41, 0x39, 0x34, 0x03}, RESULT_END_OF_STREAM, 0},
        {"one byte", {0x47}, RESULT_END_OF_STREAM, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMpeg2VideoCodingUnit> unit = Unit(0xB2, c.bytes);
        uint32_t type = 0xFFFFFFFF;
        EXPECT_EQ(CMpeg2UserData::GetTypeFromCodingUnit(unit, type), c.result);
        EXPECT_EQ(type, c.type);
    }
    RObject<CMpeg2VideoCodingUnit> slice = Unit(0x01, {0x47, 0x41});
    uint32_t type = 0;
    EXPECT_EQ(CMpeg2UserData::GetTypeFromCodingUnit(slice, type), RESULT_ARGUMENT_OUT_OF_RANGE);

    // Splitting one unit: video properties and a user-data unit are required.
    RObject<CVideoProperties> video = new CVideoProperties();
    RObject<CAudioProperties> other = new CAudioProperties();
    RObject<CMpeg2VideoCodingUnit> unknown = Unit(0xB2, {0x12, 0x34});
    CMetadataElement* out = nullptr;
    EXPECT_EQ(CMpeg2UserData::Detach(other, unknown.ObjectPointer(), out), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(CMpeg2UserData::Detach(video, slice.ObjectPointer(), out), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(CMpeg2UserData::Detach(video, unknown.ObjectPointer(), out), RESULT_OK);
    EXPECT_EQ(out, nullptr);
    RObject<CMpeg2VideoCodingUnit> cut = Unit(0xB2, {0x44, 0x54, 0x47});
    EXPECT_EQ(CMpeg2UserData::Detach(video, cut.ObjectPointer(), out), RESULT_END_OF_STREAM);
}

CMpeg2VideoAccessUnit* AccessUnit(const std::vector<std::pair<unsigned char, Bytes>>& units) {
    auto* unit = new CMpeg2VideoAccessUnit();
    for (const auto& [type, bytes] : units) {
        RObject<CMpeg2VideoCodingUnit> coding = Unit(type, bytes);
        unit->AddCodingUnit(coding.ObjectPointer());
    }
    return unit;
}

TEST(Mpeg2UserData, OnlyUserDataBeforeTheFirstSliceIsSplit) {
    RObject<CVideoProperties> video = new CVideoProperties();
    const Bytes cut = {0x47, 0x41}; // a damaged caption unit
    RObject<CMpeg2VideoAccessUnit> before = AccessUnit({{0x00, {0, 0}}, {0xB2, cut}, {0x01, {1}}});
    RObject<CMpeg2VideoAccessUnit> after = AccessUnit({{0x00, {0, 0}}, {0x01, {1}}, {0xB2, cut}});
    RObject<CMetadata> metadata = new CMetadata();
    EXPECT_EQ(CMpeg2UserData::Detach(video, before.ObjectPointer(), metadata), RESULT_END_OF_STREAM);
    EXPECT_EQ(CMpeg2UserData::Detach(video, after.ObjectPointer(), metadata), RESULT_OK);
    EXPECT_EQ(metadata->GetElementCount(), 0);

    // Through the sample: a parsed access unit is needed, else there is simply no user data.
    RObject<CVideoSample> sample = new CVideoSample(0, 1001, 0);
    RObject<CMpeg2VideoDataReference> reference = new CMpeg2VideoDataReference(before.ObjectPointer());
    sample->SetDataReference(reference.ObjectPointer());
    EXPECT_EQ(CMpeg2UserData::Detach(video, sample, metadata), RESULT_END_OF_STREAM);
    // An MPEG-1 picture is walked the same way.
    RObject<CMpeg1VideoDataReference> mpeg1 = new CMpeg1VideoDataReference(before.ObjectPointer());
    sample->SetDataReference(mpeg1.ObjectPointer());
    EXPECT_EQ(CMpeg2UserData::Detach(video, sample, metadata), RESULT_END_OF_STREAM);
    RObject<CByteArray> bytes = ArrayOf({0, 0, 1, 0xB2, 0x47, 0x41});
    RObject<CBufferDataReference> buffer = new CBufferDataReference(bytes.ObjectPointer());
    sample->SetDataReference(buffer.ObjectPointer());
    EXPECT_EQ(CMpeg2UserData::Detach(video, sample, metadata), RESULT_OK);
}

// A caption kind for the tests: it writes a fixed "GA94" unit with twenty constructs.
class TestCaptions : public CMpeg2UserData {
public:
    TestCaptions() : CMpeg2UserData(FourCharCode("a53c")) {}
    using CMpeg2UserData::Attach;
    using CMpeg2UserData::Detach;
    int Attach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) override {
        if (fail) return RESULT_FORMAT_ERROR;
        RObject<CByteArray> bytes = ArrayOf(Mine());
        return unit->SetBuffer(bytes.ObjectPointer());
    }
    int Detach(CVideoProperties*, CMpeg2VideoCodingUnit*) override { return RESULT_OK; }
    int GetLength() override { return 0; }
    // Three constructs: a CEA-608 pair on each field and one CEA-708 packet start.
    static Bytes Mine() {
        return {0x47, 0x41, 0x39, 0x34, 0x03, 0x43, 0xFF, 0xFC, 0x94,
                0x2C, 0xFD, 0x80, 0x80, 0xFF, 0x02, 0x21, 0xFF};
    }
    bool fail = false;
};

std::vector<std::pair<unsigned char, Bytes>> UnitsOf(CMpeg2VideoAccessUnit* unit) {
    std::vector<std::pair<unsigned char, Bytes>> out;
    for (int i = 0; i < unit->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> coding = unit->GetCodingUnit(i);
        out.emplace_back(coding->GetUnitType(), BufferOf(coding));
    }
    return out;
}

TEST(Mpeg2UserData, AttachReplacesUnitsOfItsOwnKind) {
    RObject<CVideoProperties> video = new CVideoProperties();
    video->SetFormat(FourCharCode("mp2v"));
    const Bytes old = {0x47, 0x41, 0x39, 0x34, 0x03, 0xD4, 0x00};  // 20 constructs: the same kind
    const Bytes scte = {0x47, 0x41, 0x39, 0x34, 0x03, 0xC2, 0x00}; // 2 constructs: named 'sc21'
    const Bytes dvd = {0x43, 0x43, 0x01};
    const std::vector<std::pair<unsigned char, Bytes>> units = {{0xB8, {0x08, 0x00, 0x08, 0x00}},
                                                                {0x00, {0, 0x0F}},
                                                                {0xB2, old},
                                                                {0xB2, scte},
                                                                {0xB2, dvd},
                                                                {0x01, {0x11}},
                                                                {0x02, {0x22}}};
    RObject<CMpeg2VideoAccessUnit> unit = AccessUnit(units);
    RObject<TestCaptions> captions = new TestCaptions();
    ASSERT_EQ(captions->Attach(video, unit.ObjectPointer()), RESULT_OK);
    const std::vector<std::pair<unsigned char, Bytes>> expected = {
        {0xB8, {0x08, 0x00, 0x08, 0x00}}, {0x00, {0, 0x0F}}, {0xB2, scte},  {0xB2, dvd},
        {0xB2, TestCaptions::Mine()},     {0x01, {0x11}},    {0x02, {0x22}}};
    EXPECT_EQ(UnitsOf(unit), expected);
    // Attaching again replaces the unit it placed.
    ASSERT_EQ(captions->Attach(video, unit.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(UnitsOf(unit), expected);

    // Without a first slice the old units go and nothing new is placed.
    RObject<CMpeg2VideoAccessUnit> headers = AccessUnit({{0x00, {0, 0x0F}}, {0xB2, old}});
    ASSERT_EQ(captions->Attach(video, headers.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(UnitsOf(headers), (std::vector<std::pair<unsigned char, Bytes>>{{0x00, {0, 0x0F}}}));

    // A failing kind or a damaged unit leaves the access unit as it was.
    RObject<CMpeg2VideoAccessUnit> untouched = AccessUnit(units);
    captions->fail = true;
    EXPECT_EQ(captions->Attach(video, untouched.ObjectPointer()), RESULT_FORMAT_ERROR);
    EXPECT_EQ(UnitsOf(untouched), units);
    captions->fail = false;
    RObject<CMpeg2VideoAccessUnit> damaged = AccessUnit({{0xB2, {0x47, 0x41, 0x39}}, {0x01, {0x11}}});
    EXPECT_EQ(captions->Attach(video, damaged.ObjectPointer()), RESULT_END_OF_STREAM);
    EXPECT_EQ(damaged->GetCount(), 2);
    RObject<CAudioProperties> sound = new CAudioProperties();
    EXPECT_EQ(captions->Attach(sound, unit.ObjectPointer()), RESULT_ERROR);

    // Through a sample: only MPEG-2 video, and only a parsed access unit.
    RObject<CVideoSample> sample = new CVideoSample(0, 1001, 0);
    RObject<CByteArray> bytes = ArrayOf({0, 0, 1, 0x00, 0, 0x0F, 0, 0, 1, 0x01, 0x11});
    RObject<CBufferDataReference> buffer = new CBufferDataReference(bytes.ObjectPointer());
    sample->SetDataReference(buffer.ObjectPointer());
    EXPECT_EQ(captions->Attach(video, sample), RESULT_NOT_IMPLEMENTED);
    CMpeg2VideoDataReference* raw = nullptr;
    ASSERT_EQ(CMpeg2VideoDataReference::Create(bytes, -1, raw), RESULT_OK);
    RObject<CMpeg2VideoDataReference> parsed = raw;
    sample->SetDataReference(parsed.ObjectPointer());
    ASSERT_EQ(captions->Attach(video, sample), RESULT_OK);
    RObject<CMpeg2VideoAccessUnit> changed = parsed->GetAccessUnit();
    EXPECT_EQ(changed->GetCount(), 3);
    ASSERT_GE(parsed->Lock(), 0);
    const Bytes written(parsed->GetData(), parsed->GetData() + parsed->GetLength());
    parsed->Unlock();
    Bytes expectedBytes = {0, 0, 1, 0x00, 0, 0x0F, 0, 0, 1, 0xB2};
    const Bytes mine = TestCaptions::Mine();
    expectedBytes.insert(expectedBytes.end(), mine.begin(), mine.end());
    expectedBytes.insert(expectedBytes.end(), {0, 0, 1, 0x01, 0x11});
    EXPECT_EQ(written, expectedBytes);
    video->SetFormat(FourCharCode("avc1"));
    sample->SetDataReference(buffer.ObjectPointer());
    EXPECT_EQ(captions->Attach(video, sample), RESULT_OK);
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

// The first "timecode=" that ffprobe gives for the GOP header of a file.
std::string ProbeTimeCode(const std::string& path) {
    const std::string out = RunShell("ffprobe -v error -show_frames " + path);
    const size_t at = out.find("\ntimecode=");
    return at == std::string::npos ? out : out.substr(at + 10, out.find('\n', at + 1) - at - 10);
}

std::string TextOf(CTimeCodeMetadata* timeCode) {
    uint8_t h = 0, m = 0, s = 0, f = 0;
    timeCode->GetTimeCode(h, m, s, f);
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x%c%02x", h, m, s, (f & 0x40) ? ';' : ':', f & 0x3F);
    return text;
}

TEST(Mpeg2GopTimeCode, GopHeadersOfAnEncodedStream) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
        FAIL() << "ffmpeg is not installed (scripts/debian-packages.txt)";
    char pattern[] = "/tmp/goptimeXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string source = folder + "/in.m2v";
    RunShell("ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i testsrc=size=176x144:rate=30000/1001 "
             "-frames:v 3 -c:v mpeg2video -timecode '10:20:30;15' -f mpeg2video " +
             source);
    std::ifstream in(source, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 100u);
    const std::string theirs = ProbeTimeCode(source);
    EXPECT_EQ(theirs, "10:20:30;15");

    // The whole stream as one sample: the first GOP header is the one taken.
    RObject<CVideoProperties> video = new CVideoProperties();
    video->SetFormat(FourCharCode("mp2v"));
    RObject<CByteArray> bytes = ArrayOf(file);
    CMpeg2VideoDataReference* raw = nullptr;
    ASSERT_EQ(CMpeg2VideoDataReference::Create(bytes, -1, raw), RESULT_OK);
    RObject<CMpeg2VideoDataReference> reference = raw;
    RObject<CVideoSample> sample = new CVideoSample(0, 1001, 0);
    sample->SetDataReference(reference.ObjectPointer());
    RObject<CMetadata> metadata = new CMetadata();
    ASSERT_EQ(CMpeg2GopTimeCode::Detach(video, sample, metadata), RESULT_OK);
    RObject<CMetadataElement> element = metadata->GetElement(FourCharCode("gopt"));
    ASSERT_NE(element, nullptr);
    RObject<CMetadataElement> inner = element->GetElement();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetType(), FourCharCode("vtc2"));
    auto* timeCode = static_cast<CTimeCodeMetadata*>(inner.ObjectPointer());
    uint8_t h = 0, m = 0, s = 0, f = 0;
    timeCode->GetTimeCode(h, m, s, f);
    EXPECT_EQ(Bytes({h, m, s, f}), Bytes({0x10, 0x20, 0x30, 0x55}));
    EXPECT_EQ(TextOf(timeCode), theirs);

    // Writing the same time code back leaves the header bytes as they were.
    auto* gop = static_cast<CMpeg2GopTimeCode*>(element.ObjectPointer());
    RObject<CMpeg2VideoAccessUnit> unit = reference->GetAccessUnit();
    RObject<CMpeg2VideoCodingUnit> header = unit->GetCodingUnitOfType(0xB8);
    const Bytes before = BufferOf(header);
    ASSERT_EQ(gop->Attach(video, unit.ObjectPointer()), RESULT_OK);
    header = unit->GetCodingUnitOfType(0xB8);
    EXPECT_EQ(BufferOf(header), before);

    // 25 hours is refused and the header stays.
    RObject<CTimeCodeMetadata> late = new CTimeCodeMetadata(FourCharCode("vtc2"));
    late->SetTimeCode(0x25, 0x00, 0x00, 0x00);
    ASSERT_EQ(gop->SetElement(late.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(gop->Attach(video, unit.ObjectPointer()), RESULT_ARGUMENT_OUT_OF_RANGE);
    header = unit->GetCodingUnitOfType(0xB8);
    EXPECT_EQ(BufferOf(header), before);

    // A new time code written into the raw bytes of a sample reads back in ffprobe.
    RObject<CTimeCodeMetadata> fresh = new CTimeCodeMetadata(FourCharCode("vtc1"));
    fresh->SetTimeCode(0x01, 0x02, 0x03, 0x04);
    ASSERT_EQ(gop->SetElement(fresh.ObjectPointer()), RESULT_OK);
    RObject<CBufferDataReference> buffer = new CBufferDataReference(bytes.ObjectPointer());
    sample->SetDataReference(buffer.ObjectPointer());
    ASSERT_EQ(gop->Attach(video, sample), RESULT_OK);
    RObject<CMediaSampleDataReference> rewritten = sample->GetDataReference();
    ASSERT_TRUE(rewritten->IsType(FourCharCode("bdr ")));
    RObject<CByteArray> out = static_cast<CBufferDataReference*>(rewritten.ObjectPointer())->GetBuffer();
    ASSERT_EQ(out->length, static_cast<int>(file.size()));
    const std::string target = folder + "/out.m2v";
    std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(out->GetData()), out->length);
    EXPECT_EQ(ProbeTimeCode(target), "01:02:03:04");
    std::filesystem::remove_all(folder);
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The cc_data triplets that ffmpeg's decoder finds in a file's pictures, in order.
Bytes PeerCaptions(const std::string& folder, const std::string& file) {
    RunShell("ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi -i 'movie=" + file +
             "[out0+subcc]' -map 0:1 -c:s copy -f data " + folder + "/cc.bin");
    return ReadAll(folder + "/cc.bin");
}

// Caption user data placed by Attach into an encoded stream is found by
// ffmpeg's decoder; caption units that ffmpeg writes are named and cut out
// with the cc_data its decoder reports.
TEST(Mpeg2UserData, CaptionUnitsAgainstAnotherDecoder) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
        FAIL() << "ffmpeg is not installed (scripts/debian-packages.txt)";
    char pattern[] = "/tmp/userdataXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string plain = folder + "/plain.m2v";
    RunShell("ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i testsrc=size=176x144:rate=30000/1001 "
             "-frames:v 3 -c:v mpeg2video -f mpeg2video " +
             plain);
    const Bytes file = ReadAll(plain);
    ASSERT_GT(file.size(), 100u);

    // The three pictures as one access unit: the unit goes before each picture's first slice.
    RObject<CVideoProperties> video = new CVideoProperties();
    video->SetFormat(FourCharCode("mp2v"));
    RObject<CByteArray> bytes = ArrayOf(file);
    CMpeg2VideoDataReference* raw = nullptr;
    ASSERT_EQ(CMpeg2VideoDataReference::Create(bytes, -1, raw), RESULT_OK);
    RObject<CMpeg2VideoDataReference> reference = raw;
    RObject<CMpeg2VideoAccessUnit> unit = reference->GetAccessUnit();
    RObject<TestCaptions> captions = new TestCaptions();
    ASSERT_EQ(captions->Attach(video, unit.ObjectPointer()), RESULT_OK);
    ASSERT_GE(reference->Lock(), 0);
    const Bytes withCaptions(reference->GetData(), reference->GetData() + reference->GetLength());
    reference->Unlock();
    const std::string captioned = folder + "/captioned.m2v";
    std::ofstream(captioned, std::ios::binary)
        .write(reinterpret_cast<const char*>(withCaptions.data()),
               static_cast<std::streamsize>(withCaptions.size()));
    const Bytes mine = TestCaptions::Mine();
    const Bytes triplets(mine.begin() + 7, mine.end() - 1);
    Bytes expected;
    for (int picture = 0; picture < 3; ++picture)
        expected.insert(expected.end(), triplets.begin(), triplets.end());
    EXPECT_EQ(PeerCaptions(folder, captioned), expected);

    // ffmpeg carries the captions over into a stream of its own.
    const std::string theirs = folder + "/theirs.m2v";
    RunShell("ffmpeg -hide_banner -nostdin -loglevel error -i " + captioned +
             " -c:v mpeg2video -a53cc 1 -f mpeg2video " + theirs);
    const Bytes peer = PeerCaptions(folder, theirs);
    ASSERT_FALSE(peer.empty());
    RObject<CMpeg2VideoAccessUnit> parsed = new CMpeg2VideoAccessUnit();
    const Bytes encoded = ReadAll(theirs);
    ASSERT_EQ(parsed->Read(encoded.data(), static_cast<int>(encoded.size()), false), RESULT_OK);
    Bytes split;
    int named = 0;
    for (int i = 0; i < parsed->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> coding = parsed->GetCodingUnit(i);
        if (coding->GetUnitType() != 0xB2) continue;
        uint32_t type = 0;
        ASSERT_EQ(CMpeg2UserData::GetTypeFromCodingUnit(coding, type), RESULT_OK);
        if (type != FourCharCode("a53c")) continue;
        ++named;
        const Bytes body = BufferOf(coding);
        const int count = body[5] & 0x1F;
        ASSERT_GE(body.size(), size_t(7 + 3 * count));
        split.insert(split.end(), body.begin() + 7, body.begin() + 7 + 3 * count);
    }
    EXPECT_EQ(named, 3);
    EXPECT_EQ(split, peer);
    std::filesystem::remove_all(folder);
}

// An MPEG-1 picture's user data is split as an MPEG-2 picture's is: the
// units before the first slice, each to the element of its kind.
TEST(Mpeg2UserData, Mpeg1PicturesAndUnits) {
    RObject<CVideoProperties> video = new CVideoProperties();
    const Bytes captions = {0x47, 0x41, 0x39, 0x34, 0x03, 0xC3, 0xFF, 0xFC, 0x94,
                            0x2C, 0xFD, 0x80, 0x80, 0xFF, 0x02, 0x21, 0xFF};
    auto picture = [](const std::vector<std::pair<unsigned char, Bytes>>& units) {
        Bytes stream;
        for (const auto& [type, bytes] : units) {
            stream.insert(stream.end(), {0, 0, 1, type});
            stream.insert(stream.end(), bytes.begin(), bytes.end());
        }
        RObject<CByteArray> array = ArrayOf(stream);
        RObject<CMpeg1VideoAccessUnit> unit = new CMpeg1VideoAccessUnit();
        EXPECT_EQ(unit->Read(array, array->GetLength(), false), RESULT_OK);
        return unit;
    };
    RObject<CMpeg1VideoAccessUnit> unit =
        picture({{0x00, {0, 0x0F}}, {0xB2, captions}, {0x01, {0x11}}, {0xB2, {0x44, 0x54, 0x47}}});
    RObject<CMetadata> metadata = new CMetadata();
    ASSERT_EQ(CMpeg2UserData::Detach(video, unit.ObjectPointer(), metadata), RESULT_OK);
    EXPECT_EQ(metadata->GetElementCount(), 1);
    EXPECT_TRUE(metadata->ContainsElement(FourCharCode("a53c")));
    RObject<CMpeg1VideoAccessUnit> damaged =
        picture({{0x00, {0, 0x0F}}, {0xB2, {0x44, 0x54, 0x47}}, {0x01, {1}}});
    EXPECT_EQ(CMpeg2UserData::Detach(video, damaged.ObjectPointer(), metadata), RESULT_END_OF_STREAM);

    RObject<CByteArray> bytes = ArrayOf(captions);
    RObject<CMpeg1VideoCodingUnit> userData = new CMpeg1VideoCodingUnit(0xB2, bytes);
    CMetadataElement* out = nullptr;
    ASSERT_EQ(CMpeg2UserData::Detach(video, userData.ObjectPointer(), out), RESULT_OK);
    RObject<CMetadataElement> element(out);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetType(), FourCharCode("a53c"));
    RObject<CMpeg1VideoCodingUnit> slice = new CMpeg1VideoCodingUnit(0x01, bytes);
    EXPECT_EQ(CMpeg2UserData::Detach(video, slice.ObjectPointer(), out), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(out, nullptr);
}

// Placing caption units raises the stream's coded rate and buffer size by
// what the captions add, in the sequence header and its extension, as
// another decoder reads them; the captions still reach it.
TEST(Mpeg2UserData, AttachingCaptionsMakesRoomInTheSequenceHeader) {
    char pattern[] = "/tmp/userdataXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string plain = folder + "/plain.m2v";
    RunShell("ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i testsrc=size=176x144:rate=30000/1001 "
             "-frames:v 3 -c:v mpeg2video -b:v 500k -maxrate 500k -bufsize 224k -f mpeg2video " +
             plain);
    auto peerBuffer = [](const std::string& path) {
        // The stream's CPB properties, as the decoder took them from the sequence header.
        const std::string out =
            RunShell("ffprobe -v error -show_streams -show_entries stream_side_data " + path);
        auto value = [&out](const char* key) {
            const size_t at = out.find(std::string("\n") + key + "=");
            return at == std::string::npos
                       ? std::string("none")
                       : out.substr(at + strlen(key) + 2, out.find('\n', at + 1) - at - strlen(key) - 2);
        };
        return value("max_bitrate") + " " + value("buffer_size");
    };
    ASSERT_EQ(peerBuffer(plain), "500000 229376");

    RObject<CVideoProperties> video = new CVideoProperties();
    video->SetFormat(FourCharCode("mp2v"));
    video->SetTimeScale(30000);
    video->SetFrameDuration(1001);
    const unsigned char on = 1;
    video->SetProperty("FormatA53ToC708", 1, &on);
    RObject<CByteArray> bytes = ArrayOf(ReadAll(plain));
    CMpeg2VideoDataReference* raw = nullptr;
    ASSERT_EQ(CMpeg2VideoDataReference::Create(bytes, -1, raw), RESULT_OK);
    RObject<CMpeg2VideoDataReference> reference = raw;
    RObject<CMpeg2VideoAccessUnit> unit = reference->GetAccessUnit();
    const int units = unit->GetCount();
    RObject<TestCaptions> captions = new TestCaptions();
    ASSERT_EQ(captions->Attach(video, unit.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(unit->GetCount(), units + 3);
    ASSERT_GE(reference->Lock(), 0);
    const Bytes withCaptions(reference->GetData(), reference->GetData() + reference->GetLength());
    reference->Unlock();
    const std::string captioned = folder + "/captioned.m2v";
    std::ofstream(captioned, std::ios::binary)
        .write(reinterpret_cast<const char*>(withCaptions.data()),
               static_cast<std::streamsize>(withCaptions.size()));
    // 72 bytes a picture at 29.97 is 17,263 bit/s: the rate rounds up to
    // 400 bit/s, the buffer to 16,384 bits.
    EXPECT_EQ(peerBuffer(captioned), "517600 262144");
    const Bytes mine = TestCaptions::Mine();
    const Bytes triplets(mine.begin() + 7, mine.end() - 1);
    Bytes expected;
    for (int picture = 0; picture < 3; ++picture)
        expected.insert(expected.end(), triplets.begin(), triplets.end());
    EXPECT_EQ(PeerCaptions(folder, captioned), expected);
    std::filesystem::remove_all(folder);

    // A header whose extension is not where it says is refused, the access unit untouched.
    RObject<CVideoProperties> fresh = new CVideoProperties();
    fresh->SetTimeScale(30000);
    fresh->SetFrameDuration(1001);
    fresh->SetProperty("FormatA53ToC708", 1, &on);
    const std::vector<std::pair<unsigned char, Bytes>> cut = {
        {0xB3, {0x0B, 0x00, 0x90, 0x13, 0xFF, 0xFF, 0xE0}}, {0x00, {0, 0x0F}}, {0x01, {0x11}}};
    RObject<CMpeg2VideoAccessUnit> refused = AccessUnit(cut);
    EXPECT_EQ(captions->Attach(fresh, refused.ObjectPointer()), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(UnitsOf(refused), cut);
}

TEST(Mpeg2GopTimeCode, RecordFormAndWrongKinds) {
    RObject<CMpeg2GopTimeCode> gop = new CMpeg2GopTimeCode();
    EXPECT_EQ(gop->GetLength(), 0);
    CByteArray* raw = nullptr;
    ASSERT_EQ(gop->Write(raw), RESULT_OK);
    RObject<CByteArray> empty = raw;
    EXPECT_EQ(empty->length, 0);
    EXPECT_TRUE(gop->IsDisplayOrder());

    RObject<CMetadataElement> afd = CMetadataElement::New(FourCharCode("afd "));
    EXPECT_EQ(gop->SetElement(afd.ObjectPointer()), RESULT_NOT_IMPLEMENTED);
    RObject<CTimeCodeMetadata> timeCode = new CTimeCodeMetadata(FourCharCode("ltc "));
    timeCode->SetTimeCode(0x23, 0x59, 0x58, 0x29);
    ASSERT_EQ(gop->Insert(timeCode.ObjectPointer()), RESULT_OK);
    EXPECT_EQ(gop->GetLength(), 17);
    ASSERT_EQ(gop->Write(raw), RESULT_OK);
    RObject<CByteArray> body = raw;
    ASSERT_EQ(body->length, 17);
    EXPECT_EQ(std::memcmp(body->GetData(), "ltc ", 4), 0);

    RObject<CMetadataElement> copy = CMetadataElement::New(FourCharCode("gopt"));
    ASSERT_EQ(copy->Read(body.ObjectPointer()), RESULT_OK);
    CMetadataElement* out = nullptr;
    EXPECT_EQ(copy->Extract(FourCharCode("vtc1"), out), RESULT_OK);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(copy->Extract(FourCharCode("ltc "), out), RESULT_OK);
    RObject<CMetadataElement> extracted = out;
    ASSERT_NE(extracted, nullptr);
    EXPECT_EQ(TextOf(static_cast<CTimeCodeMetadata*>(extracted.ObjectPointer())), "23:59:58:29");

    Bytes bad(body->GetData(), body->GetData() + body->length);
    std::memcpy(bad.data(), "afd ", 4);
    RObject<CByteArray> badBytes = ArrayOf(bad);
    EXPECT_EQ(copy->Read(badBytes.ObjectPointer()), RESULT_NOT_SUPPORTED);
    RObject<CMetadataElement> none = copy->GetElement();
    EXPECT_EQ(none, nullptr);

    // Samples without a parsed MPEG-2 access unit have no GOP time code.
    RObject<CVideoProperties> video = new CVideoProperties();
    RObject<CVideoSample> sample = new CVideoSample(0, 1001, 0);
    RObject<CBufferDataReference> buffer = new CBufferDataReference(body.ObjectPointer());
    sample->SetDataReference(buffer.ObjectPointer());
    RObject<CMetadata> metadata = new CMetadata();
    EXPECT_EQ(CMpeg2GopTimeCode::Detach(video, sample, metadata), RESULT_OK);
    EXPECT_EQ(metadata->GetElementCount(), 0);
}

} // namespace
