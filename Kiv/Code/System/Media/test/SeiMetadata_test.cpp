#include "CByteArray.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Metadata/CSeiMetadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSei.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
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

#include <unistd.h>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes BytesOf(CByteArray* array) {
    if (array == nullptr) return {};
    return Bytes(array->GetData(), array->GetData() + array->GetLength());
}

const Bytes kAvcHdUuid = {0x17, 0xEE, 0x8C, 0x60, 0xF8, 0x4D, 0x11, 0xD9,
                          0x8C, 0xD6, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66};
const Bytes kX264Uuid = {0xDC, 0x85, 0xFF, 0xFF, 0xE9, 0x45, 0xE6, 0xBD,
                         0xD9, 0x48, 0xB7, 0x96, 0x2C, 0xD8, 0x20, 0xD9};
const Bytes kX264OwnUuid = {0xDC, 0x45, 0xE9, 0xBD, 0xE6, 0xD9, 0x48, 0xB7,
                            0x96, 0x2C, 0xD8, 0x20, 0xD9, 0x23, 0xEE, 0xEF};

// An SEI unit of the given messages (type, payload).
RObject<CMpeg4AvcNalUnit> SeiUnit(std::initializer_list<std::pair<int, Bytes>> messages) {
    RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
    for (const auto& [type, payload] : messages) {
        RObject<CMpeg4AvcSeiMessage> message(new CMpeg4AvcSeiMessage());
        message->SetPayloadType(type);
        RObject<CByteArray> array(new CByteArray(payload.data(), static_cast<int>(payload.size())));
        message->SetPayload(array);
        sei->Add(message);
    }
    RObject<CMpeg4AvcNalUnit> unit(new CMpeg4AvcNalUnit());
    EXPECT_EQ(sei->Write(unit), 0);
    return unit;
}

RObject<CMpeg4AvcNalUnit> SliceUnit() {
    RObject<CMpeg4AvcNalUnit> unit(new CMpeg4AvcNalUnit());
    const unsigned char bytes[] = {0x65, 0x88, 0x84, 0x00};
    RObject<CByteArray> array(new CByteArray(bytes, 4));
    unit->SetBuffer(array);
    return unit;
}

// H.264 video properties whose SPS signals pic_struct and no HRD.
RObject<CVideoProperties> AvcProperties() {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode("avc1"));
    RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
    sps->vui_parameters_present_flag = 1;
    sps->pic_struct_present_flag = 1;
    RObject<CMpeg4AvcProperties> avc(new CMpeg4AvcProperties(nullptr, sps, nullptr));
    EXPECT_EQ(properties->AddExtension(avc), 0);
    return properties;
}

void TimeCodeOf(CMetadataElement* holder, Bytes& time) {
    RObject<CMetadataElement> inner(holder->GetElement());
    ASSERT_NE(inner, nullptr);
    auto* timeCode = dynamic_cast<CTimeCodeMetadata*>(inner.ObjectPointer());
    ASSERT_NE(timeCode, nullptr);
    EXPECT_EQ(timeCode->GetType(), FourCharCode("vtc1"));
    uint8_t h = 0, m = 0, s = 0, f = 0;
    timeCode->GetTimeCode(h, m, s, f);
    time = {h, m, s, f};
}

} // namespace

TEST(SeiMetadata, MessagesOfAnAccessUnitBecomeElements) {
    RObject<CVideoProperties> properties = AvcProperties();
    // Picture timing: pic_struct 0, one full timestamp 10:20:30:15, non-drop.
    const Bytes timing = {0x08, 0x04, 0x0F, 0x79, 0x45, 0x40};
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    unit->AddNalUnit(SeiUnit({{1, timing},
                              {6, {0x01, 0x02}},
                              {4, {0xB5, 0x00, 0x3C, 0x01, 0x02}},
                              {5, Cat({kX264OwnUuid, {'c', 'o', 'r', 'e'}})}}));
    unit->AddNalUnit(SeiUnit({{4, {0xFF, 0x10, 0x07}},
                              {5, Cat({kAvcHdUuid, {'M', 'D', 'P', 'M', 2}, {0x18, 1, 2, 3, 4},
                                       {0x13, 0x15, 0x30, 0x20, 0x10}})},
                              {5, Cat({kX264Uuid, {9, 8}})}}));
    unit->AddNalUnit(SliceUnit());
    RObject<CMetadata> metadata(new CMetadata());
    ASSERT_EQ(CSeiMetadata::Detach(properties.ObjectPointer(), unit.ObjectPointer(), metadata.ObjectPointer()), 0);

    RObject<CMetadataElement> pic(metadata->GetElement(FourCharCode("pic ")));
    ASSERT_NE(pic, nullptr);
    Bytes time;
    TimeCodeOf(pic, time);
    EXPECT_EQ(time, Bytes({0x10, 0x20, 0x30, 0x15}));
    EXPECT_EQ(pic->GetLength(), 17);

    // The first T.35 message stays (no merge of its own): country B5, bytes from 00 on.
    RObject<CMetadataElement> t35(metadata->GetElement(FourCharCode("t35_")));
    auto* dark = dynamic_cast<CT35DarkUserData*>(t35.ObjectPointer());
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(dark->GetCountryCode(), 0xB5);
    RObject<CByteArray> darkPayload(dark->GetPayload());
    EXPECT_EQ(BytesOf(darkPayload), Bytes({0x00, 0x3C, 0x01, 0x02}));
    EXPECT_EQ(dark->GetLength(), 5);

    RObject<CMetadataElement> uid(metadata->GetElement(FourCharCode("uid_")));
    auto* unknown = dynamic_cast<CUuidDarkUserData*>(uid.ObjectPointer());
    ASSERT_NE(unknown, nullptr);
    char text[_Guid::MaxStringLength + 1];
    EXPECT_STREQ(unknown->GetIdentifier().ToString('D', text), "dc45e9bd-e6d9-48b7-962c-d820d923eeef");
    EXPECT_EQ(unknown->GetLength(), 20);

    RObject<CMetadataElement> mdpm(metadata->GetElement(FourCharCode("MDPM")));
    ASSERT_NE(mdpm, nullptr);
    TimeCodeOf(mdpm, time);
    EXPECT_EQ(time, Bytes({0x10, 0x20, 0x30, 0x15}));

    RObject<CMetadataElement> x264(metadata->GetElement(FourCharCode("x264")));
    ASSERT_NE(x264, nullptr);
    RObject<CByteArray> body;
    CByteArray* raw = nullptr;
    ASSERT_EQ(x264->Write(raw), 0);
    body = raw;
    EXPECT_EQ(BytesOf(body), Bytes({9, 8}));
    EXPECT_EQ(metadata->GetElementCount(), 5);
}

TEST(SeiMetadata, StoredFormsAndErrors) {
    // A T.35 message under the extension code: country, extension and payload.
    RObject<CT35DarkUserData> t35(new CT35DarkUserData());
    const Bytes form = {0xFF, 0x10, 0x07, 0x08};
    RObject<CByteArray> array(new CByteArray(form.data(), 4));
    ASSERT_EQ(t35->Read(array.ObjectPointer()), 0);
    EXPECT_EQ(t35->GetCountryCode(), 0xFF);
    EXPECT_EQ(t35->GetCountryCodeExtension(), 0x10);
    EXPECT_EQ(t35->GetLength(), 4);
    CByteArray* raw = nullptr;
    ASSERT_EQ(t35->Write(raw), 0);
    RObject<CByteArray> written(raw);
    EXPECT_EQ(BytesOf(written), form);

    // Elements made by type id are the SEI kinds.
    for (const char* type : {"pic ", "t35_", "uid_", "x264", "ipv ", "MDPM"}) {
        const uint32_t id = FourCharCode(*reinterpret_cast<const char(*)[5]>(type));
        RObject<CMetadataElement> element(CMetadataElement::New(id));
        EXPECT_NE(dynamic_cast<CSeiMetadata*>(element.ObjectPointer()), nullptr) << type;
    }

    // An AVCHD element with entry count 0 holds no time code; a wrong UUID is refused.
    RObject<CVideoProperties> properties = AvcProperties();
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    unit->AddNalUnit(SeiUnit({{5, Cat({kAvcHdUuid, {'M', 'D', 'P', 'M', 0}})}}));
    RObject<CMetadata> metadata(new CMetadata());
    ASSERT_EQ(CSeiMetadata::Detach(properties.ObjectPointer(), unit.ObjectPointer(), metadata.ObjectPointer()), 0);
    RObject<CMetadataElement> mdpm(metadata->GetElement(FourCharCode("MDPM")));
    ASSERT_NE(mdpm, nullptr);
    RObject<CMetadataElement> none(mdpm->GetElement());
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(mdpm->GetLength(), 0);

    // A cut picture timing message ends the walk with the reader's error;
    // without the H.264 extension picture timing is an error.
    RObject<CMpeg4AvcAccessUnit> cut(new CMpeg4AvcAccessUnit());
    cut->AddNalUnit(SeiUnit({{1, {0x08}}}));
    EXPECT_LT(CSeiMetadata::Detach(properties.ObjectPointer(), cut.ObjectPointer(), metadata.ObjectPointer()), 0);
    RObject<CVideoProperties> bare(new CVideoProperties());
    RObject<CMpeg4AvcAccessUnit> timed(new CMpeg4AvcAccessUnit());
    timed->AddNalUnit(SeiUnit({{1, {0x00}}}));
    EXPECT_EQ(CSeiMetadata::Detach(bare.ObjectPointer(), timed.ObjectPointer(), metadata.ObjectPointer()),
              RESULT_ERROR);
}

TEST(SeiMetadata, AvcHdTimeCodeIsWrittenAndReadBack) {
    RObject<CVideoProperties> properties = AvcProperties();
    RObject<CAvcHdUserData> avchd(new CAvcHdUserData());
    RObject<CTimeCodeMetadata> timeCode(new CTimeCodeMetadata(FourCharCode("vtc1")));
    timeCode->SetTimeCode(0x01, 0x02, 0x03, 0x44);
    ASSERT_EQ(avchd->SetElement(timeCode), 0);
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    unit->AddNalUnit(SliceUnit());
    ASSERT_EQ(avchd->Attach(properties.ObjectPointer(), unit.ObjectPointer()), 0);
    // A new SEI unit before the slice holding the 26-byte block.
    RObject<CMpeg4AvcNalUnit> seiUnit(unit->GetNalUnit(6));
    ASSERT_NE(seiUnit, nullptr);
    RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
    ASSERT_EQ(sei->Read(seiUnit), 0);
    RObject<CMpeg4AvcSeiMessage> message(sei->Get(0));
    RObject<CByteArray> payload(message->GetPayload());
    EXPECT_EQ(BytesOf(payload), Cat({kAvcHdUuid, {'M', 'D', 'P', 'M', 1, 0x13, 0x44, 0x03, 0x02, 0x01}}));

    RObject<CMetadata> metadata(new CMetadata());
    ASSERT_EQ(CSeiMetadata::Detach(properties.ObjectPointer(), unit.ObjectPointer(), metadata.ObjectPointer()), 0);
    RObject<CMetadataElement> back(metadata->GetElement(FourCharCode("MDPM")));
    ASSERT_NE(back, nullptr);
    Bytes time;
    TimeCodeOf(back, time);
    EXPECT_EQ(time, Bytes({0x01, 0x02, 0x03, 0x44}));
}

// A stream of a real encoder with user data a peer inserted, split through a sample.
TEST(SeiMetadata, EncoderStreamThroughASample) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("sei_metadata_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "s.264").string();
    RunCommand("ffmpeg -v error -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 1 -c:v libx264 "
               "-x264-params pic-struct=1 -bsf:v h264_metadata=sei_user_data=5677c277-f358-4748-8997-9f39ecfdf1b9+abc "
               "-f h264 '" + path + "'");
    const Bytes file = ReadFile(path);
    std::filesystem::remove_all(folder);
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    RObject<CByteArray> array(new CByteArray(file.data(), static_cast<int>(file.size())));
    ASSERT_EQ(unit->ReadH264(array.ObjectPointer(), array->GetLength()), 0);
    CMpeg4AvcProperties* rawAvc = nullptr;
    ASSERT_EQ(CMpeg4AvcProperties::Create(unit.ObjectPointer(), rawAvc), 0);
    RObject<CMpeg4AvcProperties> avc(rawAvc);
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode("h264"));
    properties->AddExtension(avc);
    RObject<CVideoSample> sample(new CVideoSample(1, 1, 0));
    RObject<CMpeg4AvcDataReference> reference(new CMpeg4AvcDataReference(unit.ObjectPointer()));
    sample->SetDataReference(reference);
    RObject<CMetadata> metadata(new CMetadata());
    ASSERT_EQ(CSeiMetadata::Detach(properties.ObjectPointer(), sample.ObjectPointer(), metadata.ObjectPointer()), 0);
    // The encoder's version message under its own UUID, the inserted one, and picture timing.
    RObject<CMetadataElement> uid(metadata->GetElement(FourCharCode("uid_")));
    EXPECT_NE(uid, nullptr);
    RObject<CMetadataElement> ipv(metadata->GetElement(FourCharCode("ipv ")));
    ASSERT_NE(ipv, nullptr);
    CByteArray* raw = nullptr;
    ASSERT_EQ(ipv->Write(raw), 0);
    RObject<CByteArray> body(raw);
    EXPECT_EQ(BytesOf(body), Bytes({'a', 'b', 'c', 0}));
    RObject<CMetadataElement> pic(metadata->GetElement(FourCharCode("pic ")));
    EXPECT_NE(pic, nullptr);

    // Without the data reference: logged, nothing added; other formats are not supported.
    RObject<CVideoSample> empty(new CVideoSample(1, 1, 0));
    RObject<CMetadata> nothing(new CMetadata());
    EXPECT_EQ(CSeiMetadata::Detach(properties.ObjectPointer(), empty.ObjectPointer(), nothing.ObjectPointer()), 0);
    EXPECT_EQ(nothing->GetElementCount(), 0);
    RObject<CVideoProperties> other(new CVideoProperties());
    other->SetFormat(FourCharCode("mp2v"));
    EXPECT_EQ(CSeiMetadata::Detach(other.ObjectPointer(), empty.ObjectPointer(), nothing.ObjectPointer()),
              RESULT_NOT_SUPPORTED);
}
