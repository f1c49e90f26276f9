#include "CByteArray.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CA53UserData.h"
#include "Media/Metadata/CA72UserData.h"
#include "Media/Metadata/CAfdMetadata.h"
#include "Media/Metadata/CSeiMetadata.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSei.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes BytesOf(CByteArray* array) {
    if (array == nullptr) return {};
    return Bytes(array->GetData(), array->GetData() + array->GetLength());
}

RObject<CMpeg4AvcSeiMessage> Message(int type, const Bytes& payload) {
    RObject<CMpeg4AvcSeiMessage> message(new CMpeg4AvcSeiMessage());
    message->SetPayloadType(type);
    RObject<CByteArray> array(new CByteArray(payload.data(), static_cast<int>(payload.size())));
    message->SetPayload(array);
    return message;
}

RObject<CMpeg4AvcAccessUnit> SliceOnly() {
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    RObject<CMpeg4AvcNalUnit> slice(new CMpeg4AvcNalUnit());
    const unsigned char bytes[] = {0x65, 0x88, 0x84, 0x00};
    RObject<CByteArray> array(new CByteArray(bytes, 4));
    slice->SetBuffer(array);
    unit->AddNalUnit(slice);
    return unit;
}

// Every registered message payload of the access unit, in order.
std::vector<Bytes> RegisteredPayloads(CMpeg4AvcAccessUnit* unit) {
    std::vector<Bytes> payloads;
    RObject<CList<CMpeg4AvcNalUnit>> units(unit->GetNalUnits());
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg4AvcNalUnit> nal(units->Get(i));
        if (nal->GetUnitType() != 6) continue;
        RObject<CMpeg4AvcSeiNalUnit> sei(new CMpeg4AvcSeiNalUnit());
        EXPECT_EQ(sei->Read(nal), 0);
        for (int m = 0; m < sei->GetCount(); ++m) {
            RObject<CMpeg4AvcSeiMessage> message(sei->Get(m));
            RObject<CByteArray> payload(message->GetPayload());
            if (message->GetPayloadType() == 4) payloads.push_back(BytesOf(payload));
        }
    }
    return payloads;
}

} // namespace

TEST(A72UserData, SplitterChoosesTheKinds) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode("avc1"));
    struct Case {
        Bytes payload;
        uint32_t type;
    } cases[] = {
        {{0xB5, 0x00, 0x31, 'G', 'A', '9', '4', 0x04, 0x11, 0x22}, FourCharCode("a72_")},
        {{0xB5, 0x00, 0x31, 'G', 'A', '9', '4', 0x03, 0x80, 0xFF, 0xFF}, FourCharCode("a72c")},
        {{0xB5, 0x00, 0x31, 'D', 'T', 'G', '1', 0x41, 0xF9}, FourCharCode("a72a")},
        {{0xB5, 0x00, 0x3C, 0x01}, FourCharCode("t35_")},
    };
    for (const Case& c : cases) {
        RObject<CMpeg4AvcAccessUnit> unit = SliceOnly();
        ASSERT_EQ(unit->InsertSeiMessage(Message(4, c.payload)), 0);
        RObject<CMetadata> metadata(new CMetadata());
        ASSERT_EQ(CSeiMetadata::Detach(properties.ObjectPointer(), unit.ObjectPointer(), metadata.ObjectPointer()),
                  0);
        ASSERT_EQ(metadata->GetElementCount(), 1);
        RObject<CMetadataElement> element(metadata->GetElementAt(0));
        EXPECT_EQ(element->GetType(), c.type);
        if (c.type == FourCharCode("a72_")) {
            // The wrapped A/53 element holds 'GA94' and the bytes from 04 on.
            CMetadataElement* raw = nullptr;
            ASSERT_EQ(element->Extract(FourCharCode("a53_"), raw), 0);
            RObject<CMetadataElement> inner(raw);
            auto* dark = dynamic_cast<CA53DarkUserData*>(inner.ObjectPointer());
            ASSERT_NE(dark, nullptr);
            EXPECT_EQ(dark->GetUserDataIdentifier(), FourCharCode("GA94"));
            RObject<CByteArray> bytes(dark->GetUserDataBytes());
            EXPECT_EQ(BytesOf(bytes), Bytes({0x04, 0x11, 0x22}));
        }
        if (c.type == FourCharCode("a72a")) {
            CMetadataElement* raw = nullptr;
            ASSERT_EQ(element->Extract(FourCharCode("afd "), raw), 0);
            RObject<CMetadataElement> afd(raw);
            ASSERT_NE(afd, nullptr);
            EXPECT_EQ(static_cast<CAfdMetadata*>(afd.ObjectPointer())->GetActiveFormat(), 9);
        }
    }
    // A cut A/72 payload ends the walk with the reader's error.
    RObject<CMpeg4AvcAccessUnit> cut = SliceOnly();
    ASSERT_EQ(cut->InsertSeiMessage(Message(4, {0xB5, 0x00})), 0);
    RObject<CMetadata> metadata(new CMetadata());
    EXPECT_LT(CSeiMetadata::Detach(properties.ObjectPointer(), cut.ObjectPointer(), metadata.ObjectPointer()), 0);
}

TEST(A72UserData, AttachWritesOneMessageOfItsKind) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode("avc1"));
    RObject<CA72C708UserData> captions(new CA72C708UserData());
    RObject<CMpeg4AvcAccessUnit> unit = SliceOnly();
    ASSERT_EQ(captions->Attach(properties.ObjectPointer(), unit.ObjectPointer()), 0);
    ASSERT_EQ(captions->Attach(properties.ObjectPointer(), unit.ObjectPointer()), 0);
    const std::vector<Bytes> payloads = RegisteredPayloads(unit);
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0], Bytes({0xB5, 0x00, 0x31, 'G', 'A', '9', '4', 0x03, 0x80, 0xFF, 0xFF}));

    // Another provider code is refused.
    RObject<CA72DarkUserData> dark(new CA72DarkUserData());
    EXPECT_EQ(dark->Detach(properties.ObjectPointer(), Message(4, {0xB5, 0x00, 0x32, 'G', 'A', '9', '4', 4}).ObjectPointer()),
              RESULT_NOT_SUPPORTED);
    EXPECT_EQ(dark->Detach(properties.ObjectPointer(), Message(4, {0xB4, 0x00, 0x31, 'G', 'A', '9', '4', 4}).ObjectPointer()),
              RESULT_NOT_SUPPORTED);

    // Stored form: the wrapped element as a record, read back the same.
    RObject<CA72AfdUserData> afd(new CA72AfdUserData());
    RObject<CAfdMetadata> value(new CAfdMetadata());
    ASSERT_EQ(value->SetActiveFormat(10), 0);
    ASSERT_EQ(afd->SetElement(value), 0);
    CByteArray* raw = nullptr;
    ASSERT_EQ(afd->Write(raw), 0);
    RObject<CByteArray> form(raw);
    EXPECT_EQ(form->GetLength(), afd->GetLength());
    RObject<CA72AfdUserData> again(new CA72AfdUserData());
    ASSERT_EQ(again->Read(form.ObjectPointer()), 0);
    RObject<CMetadataElement> back(again->GetElement());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<CAfdMetadata*>(back.ObjectPointer())->GetActiveFormat(), 10);
    RObject<CA72BarUserData> bar(new CA72BarUserData());
    EXPECT_EQ(bar->Read(form.ObjectPointer()), RESULT_NOT_SUPPORTED);
}

// The AFD we write into an encoder's stream is what ffprobe reports.
TEST(A72UserData, AfdWrittenIsReadByFfprobe) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("a72_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string in = (folder / "in.264").string();
    const std::string out = (folder / "out.264").string();
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 1 -c:v libx264 "
                           "-f h264 '" + in + "'").c_str()),
              0);
    std::ifstream file(in, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    ASSERT_EQ(unit->ReadH264(array.ObjectPointer(), array->GetLength()), 0);
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(FourCharCode("h264"));
    RObject<CA72AfdUserData> afd(new CA72AfdUserData());
    RObject<CAfdMetadata> value(new CAfdMetadata());
    ASSERT_EQ(value->SetActiveFormat(9), 0);
    ASSERT_EQ(afd->SetElement(value), 0);
    ASSERT_EQ(afd->Attach(properties.ObjectPointer(), unit.ObjectPointer()), 0);
    RObject<CByteArray> written(new CByteArray(unit->GetH264Length()));
    ASSERT_GE(unit->WriteH264(written.ObjectPointer()), 0);
    {
        std::ofstream o(out, std::ios::binary);
        o.write(reinterpret_cast<const char*>(written->GetData()), written->GetLength());
    }
    std::string text;
    FILE* pipe = popen(("ffprobe -v error -show_frames -show_entries frame_side_data '" + out + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, got);
    pclose(pipe);
    std::filesystem::remove_all(folder);
    EXPECT_NE(text.find("Active format description"), std::string::npos) << text;
    EXPECT_NE(text.find("active_format=9"), std::string::npos) << text;
}

// Captions at 29.97 frames per second raise the NAL HRD rate by 73 bytes a
// frame; at 25 the rate stays.
TEST(A72UserData, CaptionsMakeRoomInTheHrdRate) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("a72hrd_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string in = (folder / "in.264").string();
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 1 -c:v libx264 "
                           "-b:v 400k -maxrate 400k -bufsize 800k -x264-params nal-hrd=vbr -f h264 '" + in + "'")
                              .c_str()),
              0);
    std::ifstream file(in, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    auto rateAfter = [&](Rational<int> frameRate) -> double {
        RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
        RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
        EXPECT_EQ(unit->ReadH264(array.ObjectPointer(), array->GetLength()), 0);
        RObject<CVideoProperties> properties(new CVideoProperties());
        properties->SetFormat(FourCharCode("h264"));
        properties->SetFrameRate(frameRate);
        RObject<CA72C708UserData> captions(new CA72C708UserData());
        EXPECT_EQ(captions->Attach(properties.ObjectPointer(), unit.ObjectPointer()), 0);
        RObject<CMpeg4AvcNalUnit> spsUnit(unit->GetNalUnit(7));
        RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
        EXPECT_EQ(sps->Read(spsUnit), 0);
        return static_cast<double>(sps->GetBitRate());
    };
    const double plain = rateAfter(Rational<int>(25, 1));
    const double raised = rateAfter(Rational<int>(30000, 1001));
    EXPECT_NEAR(raised - plain, 73 * 8 * 30000.0 / 1001, 64 * 2);
}
