// The UK DPP programme document: what a programme writes, what is made of the
// documents delivered with programme files, and the frame counts behind its
// time-code texts. Written documents are read back by Python's XML parser.
#include "CByteArray.h"
#include "CString.h"
#include "Media/AS11/CAs11UkDppProgramme.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Orvelle::Kiv;

namespace {

const std::string kNs = "http://www.digitalproductionpartnership.co.uk/ns/as11/2012";

// The document's text, empty when it could not be written.
std::string Xml(CAs11UkDppProgramme* programme, int* result = nullptr) {
    RObject<CByteArray> bytes;
    const int written = programme->Serialize(bytes);
    if (result != nullptr) *result = written;
    if (written < 0 || bytes == nullptr) return std::string();
    return std::string(reinterpret_cast<const char*>(bytes->GetData()),
                       static_cast<size_t>(bytes->GetLength()));
}

RObject<CString> Text(const char* s) {
    return RObject<CString>(new CString(s));
}

int Parse(CAs11UkDppProgramme* programme, const std::string& xml) {
    RObject<CByteArray> bytes(
        new CByteArray(reinterpret_cast<const unsigned char*>(xml.data()), static_cast<int>(xml.size())));
    return programme->DeserializeBytes(bytes);
}

std::string Document(const std::string& technical, const std::string& editorial = "") {
    return "<?xml version=\"1.0\"?><Programme xmlns=\"" + kNs + "\">" + editorial + "<Technical>" +
           technical + "</Technical></Programme>";
}

// A programme whose Technical can be written: its three required time codes set.
RObject<CAs11UkDppProgramme> Writable() {
    RObject<CAs11UkDppProgramme> programme(new CAs11UkDppProgramme());
    RObject<CAs11UkDppTechnical> technical(programme->GetTechnical());
    RObject<CAs11UkDppTimecodes> timecodes(technical->GetTimecodes());
    timecodes->SetLineUpStart(0, 0);
    timecodes->SetIdentClockStart(0, 0);
    timecodes->SetTotalProgramDuration(0);
    return programme;
}

TEST(As11UkDppProgramme, AnEmptyProgrammeWritesItsRootOnly) {
    RObject<CAs11UkDppProgramme> programme(new CAs11UkDppProgramme());
    EXPECT_EQ(Xml(programme), "<?xml version=\"1.0\" encoding=\"utf-8\"?><Programme xmlns=\"" + kNs + "\"/>");
}

TEST(As11UkDppProgramme, TechnicalNeedsItsThreeTimeCodes) {
    RObject<CAs11UkDppProgramme> programme(new CAs11UkDppProgramme());
    RObject<CAs11UkDppTechnical> technical(programme->GetTechnical());
    int result = 0;
    EXPECT_EQ(Xml(programme, &result), "");
    EXPECT_EQ(result, RESULT_ARGUMENT_NULL);
    const std::string xml = Xml(Writable(), &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(xml.find("<LineUpStart>00:00:00:00</LineUpStart><IdentClockStart>00:00:00:00</IdentClockStart>"
                       "<Parts/><TotalNumberOfParts>0</TotalNumberOfParts>"
                       "<TotalProgrammeDuration>00:00:00:00</TotalProgrammeDuration>"),
              std::string::npos)
        << xml;
}

TEST(As11UkDppProgramme, TimeCodeTextsCountFramesAtTwentyFivePerSecond) {
    RObject<CAs11UkDppTimecodes> timecodes(new CAs11UkDppTimecodes());
    ASSERT_EQ(timecodes->SetLineUpStart(90000, 0), 0);
    EXPECT_EQ(timecodes->GetLineUpStart(25), 89975);
    ASSERT_EQ(timecodes->SetIdentClockStart(100, 90000), 0);
    EXPECT_EQ(timecodes->GetIdentClockStart(90000), 100);
    // A day and five frames wraps to five frames.
    ASSERT_EQ(timecodes->SetTotalProgramDuration(24 * 3600 * 25 + 5), 0);
    EXPECT_EQ(timecodes->GetTotalProgramDuration(), 5);
    RObject<CAs11UkDppPart> part(new CAs11UkDppPart());
    EXPECT_EQ(part->SetPartNumber(0), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(part->SetPartTotal(0), RESULT_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(part->SetPartSOM(250, 90000), 0);
    EXPECT_EQ(part->GetPartSOM(90000), 250);
    ASSERT_EQ(part->SetPartDuration(1499), 0);
    EXPECT_EQ(part->GetPartDuration(), 1499);

    RObject<CAs11UkDppTechnical> technical(new CAs11UkDppTechnical());
    EXPECT_EQ(technical->GetShimVersion(), 0x0100);
    technical->SetShimVersion(0x0102);
    EXPECT_EQ(technical->GetShimVersion(), 0x0102);
    RObject<CAs11UkDppAdditional> additional(new CAs11UkDppAdditional());
    MxfTimestamp date = additional->GetCompletionDate();
    EXPECT_EQ(date.year, 1960);
    EXPECT_EQ(date.month, 9);
    EXPECT_EQ(date.day, 25);
    additional->SetCompletionDate(MxfTimestamp(2013, 2, 5, 0, 0, 0));
    date = additional->GetCompletionDate();
    EXPECT_EQ(date.year, 2013);
    EXPECT_EQ(date.month, 2);
    EXPECT_EQ(date.day, 5);
    RObject<CAs11UkDppAudio> audio(new CAs11UkDppAudio());
    EXPECT_EQ(audio->SetAudioLoudnessStandard(2), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(audio->GetAudioLoudnessStandard(), 0);
    RObject<CAs11UkDppAccessServices> access(new CAs11UkDppAccessServices());
    EXPECT_EQ(access->SetSigningPresent(3), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(access->SetSigningPresent(2), 0);
    EXPECT_EQ(access->SetSignLanguage(2), RESULT_ARGUMENT_OUT_OF_RANGE);
}

TEST(As11UkDppProgramme, WrittenElementsFollowTheValuesTheyDependOn) {
    struct Case {
        const char* name;
        std::function<void(CAs11UkDppTechnical*)> set;
        int result;
        std::vector<std::string> present, absent;
    };
    auto video = [](CAs11UkDppTechnical* t) { return RObject<CAs11UkDppVideo>(t->GetVideo()); };
    auto access = [](CAs11UkDppTechnical* t) {
        return RObject<CAs11UkDppAccessServices>(t->GetAccessServices());
    };
    const Case cases[] = {
        {"known ratio",
         [&](CAs11UkDppTechnical* t) { video(t)->SetPictureRatio(MxfRational(16, 9)); },
         0,
         {"<PictureRatio>16:9 (1.78:1)</PictureRatio>"},
         {}},
        {"unknown ratio",
         [&](CAs11UkDppTechnical* t) { video(t)->SetPictureRatio(MxfRational(16, 10)); },
         0,
         {"<PictureRatio/>"},
         {}},
        {"no ratio",
         [&](CAs11UkDppTechnical*) {},
         0,
         {"<ThreeD>false</ThreeD>"},
         {"PictureRatio", "ThreeDType"}},
        {"2D with a bad type",
         [&](CAs11UkDppTechnical* t) { video(t)->SetThreeDType(7); },
         0,
         {},
         {"ThreeDType"}},
        {"3D with a bad type",
         [&](CAs11UkDppTechnical* t) {
             video(t)->SetThreeD(true);
             video(t)->SetThreeDType(7);
         },
         RESULT_ARGUMENT_OUT_OF_RANGE,
         {},
         {}},
        {"untested pse",
         [&](CAs11UkDppTechnical* t) {
             video(t)->SetPseManufacturer(Text("Maker"));
             video(t)->SetPseVersion(Text("3"));
         },
         0,
         {"<PSEPass>Not tested</PSEPass>"},
         {"PSEManufacturer", "PSEVersion"}},
        {"tested pse",
         [&](CAs11UkDppTechnical* t) {
             video(t)->SetPsePass(0);
             video(t)->SetPseManufacturer(Text("Maker"));
         },
         0,
         {"<PSEPass>Yes</PSEPass><PSEManufacturer>Maker</PSEManufacturer>"},
         {"PSEVersion"}},
        {"no signing",
         [&](CAs11UkDppTechnical*) {},
         0,
         {"<SigningPresent>No</SigningPresent>"},
         {"SignLanguage"}},
        {"signer only",
         [&](CAs11UkDppTechnical* t) { access(t)->SetSigningPresent(2); },
         0,
         {"<SigningPresent>Signer only</SigningPresent><SignLanguage>BSL (British Sign "
          "Language)</SignLanguage>"},
         {}},
        {"captions",
         [&](CAs11UkDppTechnical* t) {
             access(t)->SetClosedCaptionsPresent(true);
             access(t)->SetClosedCaptionsType(1);
             access(t)->SetCaptionLanguage(Text("fr"));
         },
         0,
         {"<ClosedCaptionsType>Translation</ClosedCaptionsType><CaptionLanguage>fr</CaptionLanguage>"},
         {}},
        {"undefined layout",
         [&](CAs11UkDppTechnical* t) { RObject<CAs11UkDppAudio>(t->GetAudio())->SetAudioTrackLayout(4); },
         RESULT_ARGUMENT_OUT_OF_RANGE,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CAs11UkDppProgramme> programme = Writable();
        RObject<CAs11UkDppTechnical> technical(programme->GetTechnical());
        c.set(technical);
        int result = 0;
        const std::string xml = Xml(programme, &result);
        EXPECT_EQ(result, c.result);
        for (const std::string& text : c.present)
            EXPECT_NE(xml.find(text), std::string::npos) << text << "\n" << xml;
        for (const std::string& text : c.absent)
            EXPECT_EQ(xml.find(text), std::string::npos) << text << "\n" << xml;
    }
}

TEST(As11UkDppProgramme, DeliveredDocumentsAreReadByTheirRules) {
    struct Case {
        const char* name;
        std::string xml;
        int result;
        std::function<void(CAs11UkDppProgramme*)> check;
    };
    auto technical = [](CAs11UkDppProgramme* p) { return RObject<CAs11UkDppTechnical>(p->GetTechnical()); };
    auto video = [&](CAs11UkDppProgramme* p) { return RObject<CAs11UkDppVideo>(technical(p)->GetVideo()); };
    const Case cases[] = {
        {"bit rate in Mbps", Document("<Video><VideoBitRate unit=\"Mbps\">50</VideoBitRate></Video>"), 0,
         [&](CAs11UkDppProgramme* p) {
             // Carried, not exposed: it comes out again scaled.
             RObject<CAs11UkDppTimecodes> t(technical(p)->GetTimecodes());
             t->SetLineUpStart(0, 0);
             t->SetIdentClockStart(0, 0);
             t->SetTotalProgramDuration(0);
             EXPECT_NE(Xml(p).find("<VideoBitRate>50000000</VideoBitRate>"), std::string::npos);
         }},
        {"sampling in KHZ",
         Document("<Audio><AudioSamplingFrequency unit=\"KHZ\">48</AudioSamplingFrequency></Audio>"), 0,
         [&](CAs11UkDppProgramme* p) {
             RObject<CAs11UkDppTimecodes> t(technical(p)->GetTimecodes());
             t->SetLineUpStart(0, 0);
             t->SetIdentClockStart(0, 0);
             t->SetTotalProgramDuration(0);
             EXPECT_NE(Xml(p).find("<AudioSamplingFrequency>48000</AudioSamplingFrequency>"),
                       std::string::npos);
         }},
        {"ratio with a trailing blank",
         Document("<Video><PictureRatio>16:9 (1.78:1) </PictureRatio></Video>"), 0,
         [&](CAs11UkDppProgramme* p) { EXPECT_EQ(video(p)->GetPictureRatio().numerator, 0); }},
        {"bare ratio", Document("<Video><PictureRatio>16:9</PictureRatio></Video>"), 0,
         [&](CAs11UkDppProgramme* p) { EXPECT_EQ(video(p)->GetPictureRatio().numerator, 0); }},
        {"known ratio", Document("<Video><PictureRatio>14:9 (1.55:1)</PictureRatio></Video>"), 0,
         [&](CAs11UkDppProgramme* p) {
             EXPECT_EQ(video(p)->GetPictureRatio().numerator, 14);
             EXPECT_EQ(video(p)->GetPictureRatio().denominator, 9);
         }},
        {"captions type in any case",
         Document("<AccessServices><ClosedCaptionsType>hard OF hearing</ClosedCaptionsType>"
                  "<OpenCaptionsType>TRANSLATION</OpenCaptionsType></AccessServices>"),
         0,
         [&](CAs11UkDppProgramme* p) {
             RObject<CAs11UkDppAccessServices> a(technical(p)->GetAccessServices());
             EXPECT_EQ(a->GetClosedCaptionsType(), 0);
             EXPECT_EQ(a->GetOpenCaptionsType(), 1);
         }},
        {"video codes match case",
         Document("<Video><PSEPass>yes</PSEPass><ThreeDType>Dual</ThreeDType></Video>"), 0,
         [&](CAs11UkDppProgramme* p) {
             EXPECT_EQ(video(p)->GetPsePass(), 2);
             EXPECT_EQ(video(p)->GetThreeDType(), 1);
         }},
        {"fpa before pse",
         Document("<Video><PSEPass>No</PSEPass><FPAPass>Yes</FPAPass><PSEManufacturer>A</PSEManufacturer>"
                  "<FPAManufacturer>B</FPAManufacturer></Video>"),
         0,
         [&](CAs11UkDppProgramme* p) {
             EXPECT_EQ(video(p)->GetPsePass(), 0);
             EXPECT_TRUE(RObject<CString>(video(p)->GetPseManufacturer())->Equals("B"));
         }},
        {"a 3D of 1", Document("<Video><ThreeD>1</ThreeD><ProductPlacement>TRUE</ProductPlacement></Video>"),
         0,
         [&](CAs11UkDppProgramme* p) {
             EXPECT_FALSE(video(p)->GetThreeD());
             EXPECT_TRUE(video(p)->GetProductPlacement());
         }},
        {"numbers in any base",
         Document("<Video><AFD>0x10</AFD></Video>",
                  "<Editorial><CopyrightYear>010</CopyrightYear></Editorial>"),
         0,
         [&](CAs11UkDppProgramme* p) {
             EXPECT_EQ(video(p)->GetAFD(), 16);
             EXPECT_EQ(RObject<CAs11UkDppEditorial>(p->GetEditorial())->GetCopyrightYear(), 8);
         }},
        {"names in another case",
         "<Programme><editorial><programmetitle>Tea</programmetitle><Synopsis/></editorial></Programme>", 0,
         [&](CAs11UkDppProgramme* p) {
             RObject<CAs11UkDppEditorial> e(p->GetEditorial());
             EXPECT_TRUE(RObject<CString>(e->GetProgrammeTitle())->Equals("Tea"));
             RObject<CString> synopsis(e->GetSynopsis());
             ASSERT_NE(synopsis, nullptr);
             EXPECT_EQ(synopsis->GetLength(), 0);
             EXPECT_EQ(RObject<CString>(e->GetGenre()), nullptr);
         }},
        {"parts in document order",
         Document("<Timecodes><Parts><Part><PartNumber>2</PartNumber><PartSOM>10:00:00:00</PartSOM></Part>"
                  "<Other/><Part><PartNumber>0</PartNumber></Part></Parts></Timecodes>"),
         0,
         [&](CAs11UkDppProgramme* p) {
             RObject<CAs11UkDppTimecodes> t(technical(p)->GetTimecodes());
             ASSERT_EQ(t->GetPartCount(), 2);
             t->ResetParts();
             ASSERT_TRUE(t->MoveNextPart());
             RObject<CAs11UkDppPart> part;
             ASSERT_EQ(t->GetCurrentPart(part), 0);
             EXPECT_EQ(part->GetPartNumber(), 2);
             EXPECT_EQ(part->GetPartSOM(0), 900000);
             ASSERT_TRUE(t->MoveNextPart());
             ASSERT_EQ(t->GetCurrentPart(part), 0);
             EXPECT_EQ(part->GetPartNumber(), 0);
             EXPECT_FALSE(t->MoveNextPart());
         }},
        {"textless in either spelling",
         Document("<Additional><TextlessElementsExist>false</TextlessElementsExist>"
                  "<TextlessElementExist>true</TextlessElementExist></Additional>"),
         0,
         [&](CAs11UkDppProgramme* p) {
             EXPECT_FALSE(
                 RObject<CAs11UkDppAdditional>(technical(p)->GetAdditional())->GetTextlessElementsExist());
         }},
        {"prefixed root", "<p:Programme xmlns:p=\"" + kNs + "\"><p:Editorial/></p:Programme>", RESULT_ERROR,
         nullptr},
        {"no root", "<Other/>", RESULT_ERROR, nullptr},
        {"not XML", "<Programme><Editorial></Programme>", RESULT_NULL_POINTER, nullptr},
        {"empty bytes", "", RESULT_NULL_POINTER, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CAs11UkDppProgramme> programme(new CAs11UkDppProgramme());
        EXPECT_EQ(Parse(programme, c.xml), c.result);
        if (c.check) c.check(programme);
    }
}

TEST(As11UkDppProgramme, ATimecodesElementWithoutPartsDropsTheHeldParts) {
    RObject<CAs11UkDppProgramme> programme(new CAs11UkDppProgramme());
    ASSERT_EQ(Parse(programme, Document("<Timecodes><Parts><Part/></Parts></Timecodes>")), 0);
    RObject<CAs11UkDppTechnical> technical(programme->GetTechnical());
    RObject<CAs11UkDppTimecodes> timecodes(technical->GetTimecodes());
    ASSERT_EQ(timecodes->GetPartCount(), 1);
    // Held parts go whenever a Timecodes element is parsed again.
    ASSERT_EQ(timecodes->Parse(static_cast<CXmlElement*>(nullptr)), 0);
    EXPECT_EQ(timecodes->GetPartCount(), 0);
}

TEST(As11UkDppProgramme, AFullProgrammeRoundTripsAndIsWellFormedForAnotherParser) {
    RObject<CAs11UkDppProgramme> programme = Writable();
    RObject<CAs11UkDppEditorial> editorial(programme->GetEditorial());
    editorial->SetProgrammeTitle(Text("Tea & <Biscuits>"));
    editorial->SetSeriesTitle(Text("Kitchen"));
    editorial->SetCopyrightYear(2024);
    editorial->SetGenre(Text("Factual"));
    RObject<CAs11UkDppTechnical> technical(programme->GetTechnical());
    technical->SetShimName(Text("UK DPP HD"));
    technical->SetShimVersion(0x0101);
    RObject<CAs11UkDppVideo> video(technical->GetVideo());
    video->SetPictureRatio(MxfRational(16, 9));
    video->SetThreeD(true);
    video->SetThreeDType(3);
    RObject<CAs11UkDppAudio> audio(technical->GetAudio());
    audio->SetAudioTrackLayout(52);
    audio->SetPrimaryAudioLanguage(Text("en"));
    audio->SetAudioLoudnessStandard(1);
    RObject<CAs11UkDppTimecodes> timecodes(technical->GetTimecodes());
    timecodes->SetLineUpStart(90000 - 25 * 60, 0);
    timecodes->SetTotalNumberOfParts(2);
    for (int i = 1; i <= 2; ++i) {
        RObject<CAs11UkDppPart> part(new CAs11UkDppPart());
        part->SetPartNumber(static_cast<uint16_t>(i));
        part->SetPartTotal(2);
        part->SetPartSOM(90000 + 1000 * i, 0);
        part->SetPartDuration(500);
        timecodes->AddPart(part);
    }
    RObject<CAs11UkDppAccessServices> access(technical->GetAccessServices());
    access->SetAudioDescriptionPresent(true);
    access->SetAudioDescriptionType(1);
    RObject<CAs11UkDppAdditional> additional(technical->GetAdditional());
    additional->SetCompletionDate(MxfTimestamp(2024, 11, 30, 0, 0, 0));
    RObject<CAs11UkDppContactInformation> contact(technical->GetContactInformation());
    contact->SetContactEmail(Text("desk@example.org"));
    int result = -1;
    const std::string xml = Xml(programme, &result);
    ASSERT_EQ(result, 0);

    MediaTest::TempFolder folder("ukdpp");
    const std::string path = folder.Path("programme.xml");
    MediaTest::WriteFile(path, std::vector<unsigned char>(xml.begin(), xml.end()));
    // Another parser sees the namespace on every element and the children in order.
    const std::string seen = MediaTest::RunCommand(
        "python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "print(r.tag); t = r.find('{" +
        kNs +
        "}Technical'); "
        "print(' '.join(c.tag.split('}')[1] for c in t)); "
        "print(' '.join(c.tag.split('}')[1] for c in t.find('{" +
        kNs +
        "}Video'))); "
        "print(r.find('{" +
        kNs + "}Editorial/{" + kNs + "}ProgrammeTitle').text)\" " + path);
    EXPECT_EQ(seen,
              "{" + kNs +
                  "}Programme\n"
                  "ShimName ShimVersion Video Audio Timecodes AccessServices Additional ContactInformation\n"
                  "VideoBitRate AFD PictureRatio ThreeD ThreeDType ProductPlacement PSEPass\n"
                  "Tea & <Biscuits>\n");

    RObject<CAs11UkDppProgramme> again(new CAs11UkDppProgramme());
    ASSERT_EQ(Parse(again, xml), 0);
    EXPECT_EQ(Xml(again), xml);
    RObject<CAs11UkDppTechnical> t(again->GetTechnical());
    EXPECT_EQ(t->GetShimVersion(), 0x0101);
    RObject<CAs11UkDppTimecodes> codes(t->GetTimecodes());
    EXPECT_EQ(codes->GetLineUpStart(0), 90000 - 25 * 60);
    EXPECT_EQ(codes->GetPartCount(), 2);
}

} // namespace
