// Partner destinations: their XML document read into branding, formats and
// inputs; fetched over HTTPS from a loopback server, cached enciphered in the
// preferences, branding pictures saved beside them, and the channel discovery.
#include "gxDestinationTestSupport.h"

#include "bEncoderFormat.h"
#include "eAppInfo.h"
#include "ePrefs.h"
#include "OutputsTestApp.h"
#include "gxEncoderPresets.h"
#include "BrandingInfo.h"
#include "DestinationChannel.h"
#include "gxDynamicDestination.h"
#include "gxDynamicGUIInput.h"
#include "RequestWrapper.h"
#include "gxPrefs.h"
#include "moMediaIDs.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using destination_test::PartnerServer;
using destination_test::PrivateHome;

using TestApp = OutputsTestApp;

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// "@" stands for the server's address.
const char kDocument[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<partner>
  <channel_discovery_service url="@/discover?client=halvane"/>
  <branding>
    <entry location="destination" click="https://partner.invalid/" image="@/logo.png">
      <title language="en" text="Partner TV"/>
      <title language="fr" text="Partenaire TV"/>
    </entry>
    <entry location="main" click="https://partner.invalid/main" image="@/main.png">
      <title language="en" text="Partner main"/>
    </entry>
  </branding>
  <formats allow_user_defined="FALSE">
    <format>
      <title language="en" text="HD 720"/>
      <video type="flash" encoder="H.264" profile="baseline" width="1280" height="720" fps="29.97"
             bitrate="2500" keyframe="60" x264_preset="3" strict_cbr="true" x264_commandline="ref=2"/>
      <audio encoder="AAC" bitrate="128" samplerate="44100" channels="2"/>
    </format>
    <format>
      <title language="de" text="Nur Deutsch"/>
      <video type="FLASH" encoder="H.264" profile="High" width="640" height="360" fps="25"
             bitrate="800" keyframe="50" x264_preset="0"/>
      <audio encoder="AAC" bitrate="96" samplerate="48000" channels="1"/>
    </format>
    <format>
      <title language="en" text="Bad fps"/>
      <video type="flash" encoder="H.264" profile="main" width="1" height="1" fps="-1" bitrate="1" keyframe="1"/>
      <audio encoder="AAC" bitrate="1" samplerate="1" channels="1"/>
    </format>
    <format>
      <title language="en" text="No audio"/>
      <video type="flash" encoder="H.264" profile="main" width="1" height="1" fps="1" bitrate="1" keyframe="1"/>
    </format>
  </formats>
  <gui show_channels="FALSE" require_password="false">
    <input name="UserName" required="true"><title language="en" text="Account e-mail"/></input>
    <input name="region" default_value="eu" text_limit="12" required="true" width="80">
      <title language="en" text="Region"/>
    </input>
    <input default_value="x"><title language="en" text="No name"/></input>
    <input name="pin" numeric="true"><title language="en" text="PIN"/></input>
  </gui>
</partner>
)";

std::string document(const std::string& base) {
    return replace_all(kDocument, "@", base);
}

int read_text(gxDynamicDestination& d, const std::string& text) {
    zRecord record;
    EXPECT_EQ(zXML::ParseBuffer(zXML::kAttributes, &record, text.c_str(), int(text.size())), 0) << text;
    return d.Read(record);
}

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("pixels\0and more", 15);

} // namespace

TEST(gxPartnerDocument, ReadsBrandingFormatsAndInputs) {
    gxDynamicDestination d("en", "partner.tv", nullptr, 1.0f);
    ASSERT_EQ(read_text(d, document("https://p.invalid")), 0);
    EXPECT_TRUE(d.ContainsDocument());
    EXPECT_STREQ(d.GetChannelDiscoveryURL(), "https://p.invalid/discover?client=halvane");
    EXPECT_STREQ(d.GetName(), "Partner TV");
    ASSERT_NE(d.GetBrandingInfo(0), nullptr);
    EXPECT_STREQ(d.GetBrandingInfo(0)->GetTitle(), "Partner main");
    EXPECT_STREQ(d.GetBrandingInfo(1)->GetClickUrl(), "https://partner.invalid/");

    // Two good formats; the one with fps -1 and the one without audio are skipped.
    EXPECT_TRUE(d.RestrictFormatList());
    ASSERT_EQ(d.FormatCount(), 2);
    EXPECT_STREQ(d.GetErrorMessage(), "GUI Input Tag Malformed");
    gxEncoderFormatPreset* hd = d.GetEncodingFormat(0);
    EXPECT_STREQ(hd->Name(), "Partner TV: HD 720");
    EXPECT_STREQ(hd->GroupName(), "Partner TV");
    EXPECT_EQ(hd->FormatType(), unsigned(kEncoderFormatFlash));
    const bEncoderFormatVideo* video = hd->GetFormat()->GetVideoFormat(0);
    EXPECT_EQ(video->Width(), 1280u);
    EXPECT_FLOAT_EQ(video->FrameRate(), 29.97f);
    EXPECT_EQ(video->BitRate(), 2500);
    EXPECT_EQ(video->KeyFrameRate(), 60);
    EXPECT_STREQ(video->CodecQuality(), "faster");
    EXPECT_STREQ(video->EncoderCommandLine(), "ref=2");
    EXPECT_TRUE(video->StrictCBR());
    EXPECT_FALSE(video->AbsoluteTimeStamps());
    EXPECT_EQ(hd->GetFormat()->GetAudioFormat(0)->SampleRate(), 44100);
    // Without a title in our language or English the name is the partner's and ": ".
    EXPECT_STREQ(d.GetEncodingFormat(1)->Name(), "Partner TV: ");
    EXPECT_STREQ(d.GetEncodingFormat(1)->GetFormat()->GetVideoFormat(0)->CodecQuality(), "");
    EXPECT_EQ(d.GetEncodingFormat(2), nullptr);
    std::vector<gxEncoderFormatPreset*> list{nullptr};
    d.GetFormatList(list);
    EXPECT_EQ(list.size(), 3u);

    // The written track carries the profile its name selects (names compared exactly).
    for (int i = 0; i < 2; ++i) {
        zRecord track;
        ASSERT_EQ(d.GetEncodingFormat(i)->GetFormat()->GetVideoFormat(0)->Write(track), 0);
        EXPECT_EQ(track.As4CCCC(kMoProfile, 0), i == 0 ? z4CC("base") : z4CC("main")) << i;
    }

    // The user name is not an input: it gives the title and whether it is needed.
    EXPECT_FALSE(d.ShowChannelList());
    EXPECT_FALSE(d.PasswordRequired());
    EXPECT_TRUE(d.UsernameRequired());
    EXPECT_STREQ(d.GetChannelDiscoveryUsernameTitle(), "Account e-mail");
    ASSERT_EQ(d.GUIInputCount(), 2);
    gxDynamicGUIInput* region = d.GetGUIInput(0);
    EXPECT_STREQ(region->GetName(), "region");
    EXPECT_STREQ(region->GetTitle(), "Region");
    EXPECT_STREQ(region->GetValue(), "eu");
    EXPECT_TRUE(region->IsRequired());
    EXPECT_FALSE(region->IsNumeric());
    EXPECT_EQ(region->TextLimit(), 12);
    EXPECT_EQ(region->Width(), 80);
    EXPECT_TRUE(d.GetGUIInput(1)->IsNumeric());
    EXPECT_EQ(d.GetGUIInput(2), nullptr);

    region->SetValue("us");
    d.SetChannelDiscoveryUsername("ann");
    d.ResetUserData();
    EXPECT_STREQ(region->GetValue(), "eu");
    EXPECT_STREQ(d.GetChannelDiscoveryUsername(), "");

    // Another language: its own title, English where it has none.
    gxDynamicDestination fr("fr", "partner.tv", nullptr, 1.0f);
    ASSERT_EQ(read_text(fr, document("https://p.invalid")), 0);
    EXPECT_STREQ(fr.GetName(), "Partenaire TV");
    EXPECT_STREQ(fr.GetEncodingFormat(0)->Name(), "Partenaire TV: HD 720");
}

TEST(gxPartnerDocument, BrokenDocumentsGiveTheirCodes) {
    const char* service = "<channel_discovery_service url=\"https://p.invalid/d\"/>";
    const char* branding =
        "<branding><e location=\"destination\" click=\"c\" image=\"i\"><title language=\"en\" "
        "text=\"P\"/></e></branding>";
    struct Case {
        std::string text;
        int code;
        bool contains;
        const char* error;
    } cases[] = {
        {std::string("<p>") + branding + "</p>", 3, false,
         "XML Missing channel_discovery_service and branding Tags"},
        {std::string("<p>") + service + "</p>", 3, false,
         "XML Missing channel_discovery_service and branding Tags"},
        {std::string("<p><channel_discovery_service url=\"\"/>") + branding + "</p>", 6, true,
         "XML Missing url attribute"},
        {std::string("<p><channel_discovery_service/>") + branding + "</p>", 6, true,
         "XML Missing url attribute"},
        {std::string("<p>") + service +
             "<branding><e location=\"destination\" image=\"i\"><title language=\"en\" "
             "text=\"P\"/></e></branding></p>",
         7, true, "Branding Tag Malformed"},
        {std::string("<p>") + service +
             "<branding><e location=\"destination\" click=\"c\" image=\"i\"/></branding></p>",
         7, true, "Branding Tag Malformed"},
        {std::string("<p>") + service +
             "<branding><e location=\"main\" click=\"c\" image=\"i\"><title language=\"en\" "
             "text=\"missing\"/></e></branding></p>",
         7, true, "Branding Tag Malformed"},
        {std::string("<p>") + service + branding + "<formats allow_user_defined=\"false\"/></p>", 0, true,
         ""},
    };
    for (const Case& c : cases) {
        gxDynamicDestination d("en", "x", nullptr, 0);
        EXPECT_EQ(read_text(d, c.text), c.code) << c.text;
        EXPECT_EQ(d.ContainsDocument(), c.contains) << c.text;
        EXPECT_STREQ(d.GetErrorMessage(), c.error) << c.text;
        EXPECT_FALSE(d.RestrictFormatList()) << "a formats element without children restricts nothing";
    }
    // Any value beginning with the five letters restricts; others do not.
    const std::map<std::string, bool> allow = {
        {"FALSE", true}, {"falsehood", true}, {"true", false}, {"fals", false}};
    for (const auto& [value, restricts] : allow) {
        gxDynamicDestination d("en", "x", nullptr, 0);
        const std::string text = std::string("<p>") + service + branding + "<formats allow_user_defined=\"" +
                                 value + "\"><f/></formats></p>";
        EXPECT_EQ(read_text(d, text), 0);
        EXPECT_EQ(d.RestrictFormatList(), restricts) << value;
        EXPECT_STREQ(d.GetErrorMessage(), "Format Tag Malformed");
    }
}

class PartnerFetchTest : public testing::Test {
protected:
    void SetUp() override {
        bPrefs::RegisterKeyNames();
        server = std::make_unique<PartnerServer>(home.dir / "server");
        app = std::make_unique<TestApp>();
    }
    void TearDown() override {
        app.reset();
        server.reset();
    }
    std::string prefs_text() {
        std::ifstream in(home.dir / "config" / "Halvane" / "net.orvelle.halvane.xml");
        if (!in) in.open(home.dir / "config" / "net.orvelle.halvane.xml");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    float stored_version(const char* id) { return gxPrefs(app->prefs_load()).GetDestinationDocVersion(id); }
    fs::path picture(const char* id, int location) {
        zString prefs;
        ePrefs::FileLocation(0, "net.orvelle.halvane.xml", prefs);
        return gxDynamicDestination::BrandingImagePath(fs::path(prefs.Str()).parent_path().c_str(), id,
                                                       location);
    }
    PrivateHome home;
    std::unique_ptr<PartnerServer> server;
    std::unique_ptr<TestApp> app;
};

TEST_F(PartnerFetchTest, DocumentIsCachedAndPicturesAreSaved) {
    server->serve("/doc.xml", document(server->url("")));
    server->serve("/logo.png", kPng, "image/png");
    server->serve("/main.png", "JFIF", "image/jpeg");

    gxDynamicDestination d("en", "partner/tv 1", app.get(), 1.5f);
    ASSERT_EQ(d.RequestPartnerProtocolDoc(server->url("/doc.xml").c_str()), 0) << d.GetErrorMessage();
    EXPECT_STREQ(d.GetName(), "Partner TV");
    EXPECT_EQ(d.GetDocumentUrl(), server->url("/doc.xml"));
    // The JPEG is refused and leaves no file; the PNG is stored byte for byte.
    EXPECT_EQ(d.RequestBrandingResources(), 1);
    EXPECT_STREQ(d.GetErrorMessage(), "Request Branding: Content-Type is not an image");
    const fs::path logo = picture("partner/tv 1", 1);
    EXPECT_EQ(logo.filename(), "net_orvelle_halvane_partner_partner_tv_1_brandingimage_destination.png");
    EXPECT_STREQ(d.GetBrandingInfo(1)->GetImagePath(), logo.c_str());
    std::ifstream in(logo, std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, kPng);
    EXPECT_FALSE(fs::exists(picture("partner/tv 1", 0)));
    EXPECT_STREQ(d.GetBrandingInfo(0)->GetImagePath(), "");

    // The cache: stored enciphered with its version.
    EXPECT_FLOAT_EQ(stored_version("partner/tv 1"), -1);
    d.UpdateCache();
    EXPECT_FLOAT_EQ(stored_version("partner/tv 1"), 1.5f);
    const std::string prefs = prefs_text();
    EXPECT_NE(prefs.find("destination_doc"), std::string::npos);
    EXPECT_EQ(prefs.find("channel_discovery_service"), std::string::npos);

    // The next start with the same version takes the cache and keeps the picture.
    const size_t before = server->requests().size();
    gxDynamicDestination again("en", "partner/tv 1", app.get(), 1.5f);
    ASSERT_EQ(again.RequestPartnerProtocolDoc(server->url("/doc.xml").c_str()), 0);
    EXPECT_EQ(server->requests().size(), before);
    EXPECT_EQ(again.FormatCount(), 2);
    again.RequestBrandingResources();
    const auto requests = server->requests();
    EXPECT_EQ(std::count(requests.begin() + long(before), requests.end(), "/logo.png"), 0);

    // A higher version whose fetch fails falls back to the cache (5) and stores nothing.
    server->remove("/doc.xml");
    gxDynamicDestination newer("en", "partner/tv 1", app.get(), 2.0f);
    EXPECT_EQ(newer.RequestPartnerProtocolDoc(server->url("/doc.xml").c_str()), 5);
    EXPECT_STREQ(newer.GetName(), "Partner TV");
    newer.UpdateCache();
    EXPECT_FLOAT_EQ(stored_version("partner/tv 1"), 1.5f);
    // When it can be fetched, the new version is stored.
    server->serve("/doc.xml", replace_all(document(server->url("")), "Partner TV", "Partner TV 2"));
    gxDynamicDestination fetched("en", "partner/tv 1", app.get(), 2.0f);
    ASSERT_EQ(fetched.RequestPartnerProtocolDoc(server->url("/doc.xml").c_str()), 0);
    fetched.UpdateCache();
    EXPECT_FLOAT_EQ(stored_version("partner/tv 1"), 2.0f);
    gxDynamicDestination cached("en", "partner/tv 1", app.get(), 2.0f);
    ASSERT_EQ(cached.RequestPartnerProtocolDoc("https://127.0.0.1:1/never"), 0);
    EXPECT_STREQ(cached.GetName(), "Partner TV 2");

    // Without the preferences folder no picture is written anywhere.
    gxDynamicDestination orphan("en", "orphan", nullptr, 1.0f);
    ASSERT_EQ(read_text(orphan, document(server->url(""))), 0);
    EXPECT_EQ(orphan.RequestBrandingResources(), 1); // the last failure: the JPEG
    EXPECT_STREQ(orphan.GetBrandingInfo(1)->GetImagePath(), "No Path");
    EXPECT_FALSE(fs::exists(gxDynamicDestination::BrandingImagePath("", "orphan", 1)));

    // A partner the user added has no cache: a failed fetch loses it.
    gxDynamicDestination user("en", "ID1", app.get(), 0);
    EXPECT_EQ(user.RequestPartnerProtocolDoc(server->url("/missing.xml").c_str()), -1);
    EXPECT_STREQ(user.GetErrorMessage(), "Http Request Error");
    // A body that is not XML: 2, with the body in the error text.
    server->serve("/junk.xml", "this is <not xml", "text/xml");
    gxDynamicDestination junk("en", "ID2", app.get(), 0);
    EXPECT_EQ(junk.RequestPartnerProtocolDoc(server->url("/junk.xml").c_str()), -1);
    zRecord out;
    EXPECT_EQ(junk.MakeHttpRequest(server->url("/junk.xml").c_str(), out), 2);
    EXPECT_NE(std::string(junk.GetErrorMessage()).find("this is <not xml"), std::string::npos);
}

class PartnerDiscoveryTest : public PartnerFetchTest {
protected:
    void SetUp() override {
        PartnerFetchTest::SetUp();
        ASSERT_EQ(read_text(d, document(server->url(""))), 0);
    }
    gxDynamicDestination d{"en", "partner.tv", nullptr, 1.0f};
};

TEST_F(PartnerDiscoveryTest, ChannelsComeFromTheAnswerAndTheRequestCarriesEncodedInputs) {
    server->serve("/discover", R"(<response><error code="0"/>
        <channel stream="s1" rtmp="rtmp://a.invalid/live" type="adobe" username="u" password="p" user_agent="FMLE/3.0">
          <title language="en" text="Main stage"/></channel>
        <channel stream="s2" rtmp="rtmp://b.invalid/live" type="Adobe"/>
        <channel code="0" stream="hidden" rtmp="rtmp://c.invalid/live"/>
        <channel stream="s3" rtmp="rtmp://d.invalid/live" type="limelight"/>
        </response><trailer>)");
    d.SetChannelDiscoveryUsername("ann@example.com");
    d.SetChannelDiscoveryPassword("p&ss word");
    d.GetGUIInput(0)->SetValue("eu west");
    ASSERT_EQ(d.RequestUserData(), 0) << d.GetErrorMessage();
    EXPECT_EQ(
        server->requests().back(),
        "/discover?client=halvaneusername=ann%40example.com&password=p%26ss%20word&region=eu%20west&pin=");
    ASSERT_EQ(d.ChannelCount(), 3);
    struct Case {
        const char* stream;
        int auth;
        bool credentials;
        const char* title;
    } cases[] = {{"s1", 1, true, "Main stage"},
                 {"s2", 0, false, "Destination Channel Missing Title"},
                 {"s3", 2, false, "Destination Channel Missing Title"}};
    for (int i = 0; i < 3; ++i) {
        const DestinationChannel* c = d.GetChannel(i);
        EXPECT_STREQ(c->GetStream(), cases[i].stream);
        EXPECT_EQ(c->GetAuthenticationType(), cases[i].auth) << i;
        EXPECT_EQ(c->HasAuthenticationCredentials(), cases[i].credentials) << i;
        EXPECT_STREQ(c->GetTitle(), cases[i].title);
    }
    EXPECT_STREQ(d.GetChannel(0)->GetUserAgent(), "FMLE/3.0");
    EXPECT_EQ(d.GetChannel(3), nullptr);
    EXPECT_EQ(d.GetChannel(-1), nullptr);

    // A URL without a query gets one.
    gxDynamicDestination plain("en", "plain", nullptr, 0);
    ASSERT_EQ(
        read_text(plain, replace_all(document(server->url("")), "/discover?client=halvane", "/discover")), 0);
    ASSERT_EQ(plain.RequestUserData(), 0);
    EXPECT_EQ(server->requests().back(), "/discover?username=&password=&region=eu&pin=");
}

TEST_F(PartnerDiscoveryTest, ServiceErrorsAndBadAnswers) {
    gxDynamicDestination fr("fr", "partner.tv", nullptr, 1.0f);
    ASSERT_EQ(read_text(fr, document(server->url(""))), 0);
    server->serve("/discover", R"(<response><error code="17"><title language="en" text="Wrong password"/>
        <title language="fr-CA" text="Mauvais mot de passe"/></error>
        <channel stream="s1" rtmp="rtmp://a.invalid/live"/></response>)");
    EXPECT_EQ(d.RequestUserData(), 4);
    EXPECT_STREQ(d.GetErrorMessage(), "Wrong password");
    EXPECT_EQ(d.ChannelCount(), 0);
    EXPECT_EQ(fr.RequestUserData(), 4);
    EXPECT_STREQ(fr.GetErrorMessage(), "Mauvais mot de passe");

    struct Case {
        const char* answer;
        int code;
        int channels;
    } cases[] = {
        {"<answer><channel stream=\"s\" rtmp=\"r\"/></answer>", 2, 0},
        {"<response><channel stream=\"s\" rtmp=\"r\"/><channel stream=\"t\"/><channel stream=\"u\" "
         "rtmp=\"r\"/></response>",
         2, 1},
        {"<response><error code=\"3\"/></response>", 4, 0},
        {"not xml at all", 2, 0},
    };
    for (const Case& c : cases) {
        server->serve("/discover", c.answer);
        EXPECT_EQ(d.RequestUserData(), c.code) << c.answer;
        EXPECT_EQ(d.ChannelCount(), c.channels) << c.answer;
    }
    server->remove("/discover");
    EXPECT_EQ(d.RequestUserData(), 1);
    EXPECT_STREQ(d.GetErrorMessage(), "Http Request Error");
}

namespace {

class Messages : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord* child0, zRecord*) override {
        whats.push_back(what);
        children.push_back(message ? message->ChildCount() : -1);
        (void)child0;
    }
    std::vector<unsigned> whats;
    std::vector<int> children;
};

} // namespace

TEST_F(PartnerDiscoveryTest, RequestThreadRunsTheDiscoveryAndTellsItsObservers) {
    server->serve("/discover", R"(<response><channel stream="s1" rtmp="rtmp://a.invalid/live"/></response>)");
    zObserverHandler handler{"partner test"};
    Messages messages;
    handler.AddObserver(&messages);
    {
        RequestWrapper wrapper(false);
        wrapper.Start(RequestWrapper::kChannelDiscovery, &d, messages.ObserverID(), z4CC("parp"));
        wrapper.Stop();
        EXPECT_EQ(wrapper.GetStatus(), 0);
        EXPECT_EQ(d.ChannelCount(), 1);

        server->serve("/discover",
                      R"(<response><error code="9"><title language="en" text="Closed"/></error></response>)");
        wrapper.Start(RequestWrapper::kChannelDiscovery, &d, messages.ObserverID(), z4CC("parp"));
        wrapper.Stop();
        EXPECT_EQ(wrapper.GetStatus(), 4);
        EXPECT_STREQ(wrapper.GetErrorMessage(), "Closed");
        wrapper.ResetState();
        EXPECT_EQ(wrapper.GetStatus(), 0);
        EXPECT_STREQ(wrapper.GetErrorMessage(), "");

        wrapper.Start(7, &d, messages.ObserverID(), z4CC("parp"));
        wrapper.Stop();
        EXPECT_EQ(wrapper.GetStatus(), 1);
        EXPECT_STREQ(wrapper.GetErrorMessage(), "Request Wrapper - Missing request type");
    }
    while (handler.ObserveOneMessage() == 0) {
    }
    handler.RemoveObserver(messages.ObserverID());
    // One message per run to the observer, added once.
    ASSERT_EQ(messages.whats.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(messages.whats[i], z4CC("parp"));
        EXPECT_EQ(messages.children[i], 1);
    }
}

TEST(gxPartnerDocument, EveryCutOfADocumentReadsToACodeWithoutHarm) {
    const std::string full = document("https://p.invalid");
    int parsed = 0;
    for (size_t cut = 0; cut <= full.size(); cut += 3) {
        std::string text = full.substr(0, cut);
        zRecord record;
        if (zXML::ParseBuffer(zXML::kAttributes, &record, text.c_str(), int(text.size())) != 0) continue;
        ++parsed;
        gxDynamicDestination d("en", "x", nullptr, 0);
        const int code = d.Read(record);
        EXPECT_TRUE(code == 0 || code == 2 || code == 3 || code == 6 || code == 7) << code << " at " << cut;
        if (code == 0) {
            EXPECT_TRUE(d.ContainsDocument());
            for (int i = 0; i < d.FormatCount(); ++i)
                EXPECT_NE(d.GetEncodingFormat(i)->GetFormat(), nullptr);
        }
    }
    EXPECT_GT(parsed, 0);
}
