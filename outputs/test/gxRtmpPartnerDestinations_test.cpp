// The Brightcove, Limelight and SermonNet destinations built from their real
// descriptions in a window without a display: what typing changes, the
// authorisation's digest and credentials (kept in the keychain, given back to
// the writer's copy), status lines and display names.
// Resources are read from the build tree (HALVANE_BINARY_DIR).
#include "gxDestinationTestSupport.h"
#include "output_settings_test_support.h"

#include "bJSON.h"
#include "eFlow.h"
#include "ePatois.h"
#include "eResources.h"
#include "gxRtmpCredentials.h"
#include "ePurse.h"
#include "gxOnlineServiceDestinations.h"
#include "gxRtmpPartnerDestinationGlass.h"
#include "moOutputAccessor.h"

#include <functional>

namespace {

namespace fs = std::filesystem;

template <class Base> class Recorded : public Base {
public:
    using Base::Base;
    int dialogs = 0;

protected:
    void open_dialog() override { ++dialogs; }
};

class PartnersTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(outsettings_test::kAppResources / "brightcove_destination_gui.xml"))
            << "the application's resources are not built";
        zRecord info;
        info.SetCString("name", "Halvane");
        ePatois::Default()->Initialize(info, (outsettings_test::kAppResources / "patois_common").c_str());
        ePatois::Default()->LoadLanguage("en");
        eResources::Default()->SetBasePaths(outsettings_test::kAppResources.c_str(),
                                            (home.dir / "PlugIns").c_str());
        wm = std::make_unique<orimapp_test::TestWindowManager>(&app, app.Purse());
        for (const char* kind : {"eView", "eTextField", "eButton", "eStaticText", "ePasswordField"})
            store.RegisterView(kind, eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        wm.reset();
        ePatois::Startup();
    }
    // The glass in a window with the views of its own description.
    eSash* Open(gxRtmpPartnerDestinationGlass* glass, const char* file, const std::string& parent) {
        EXPECT_GT(glass->GuiRecord().ChildCount(), 0) << "the description has the panel";
        const std::string xml =
            outsettings_test::gui_of(outsettings_test::kAppResources / file, parent.c_str());
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='500' height='200'/></window>");
        eWindow* window = wm->NewWindow(description, zRecord(), 0);
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app.Purse(), xml.c_str(), &top), 0) << xml;
        eSash* sash = new eSash(app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        window->EmbedGlass(glass);
        wm->Drain();
        glass->SetGlassSettings(zRecord());
        return sash;
    }
    void Type(eSash* sash, const std::string& view, const char* text) {
        sash->LockWrite();
        sash->ViewFindByName(view.c_str())->SetCString(z4CC("text"), text, 1);
        sash->UnlockWrite();
        wm->Drain();
    }

    destination_test::PrivateHome home;
    orimapp_test::TestApp app;
    std::unique_ptr<orimapp_test::TestWindowManager> wm;
    ePhoenix store;
};

TEST(PartnerDigest, TheDigestIsTheRealmLiveA1InLowerCaseHex) {
    const struct {
        const char* user;
        const char* password;
        const char* digest;
    } cases[] = {{"ann", "pw", "39d3259a94619ddccf15ae41017ed7ee"},
                 {"lee", "s3cret", "272a33179f96903aa10f7d5fae631f8a"},
                 {"", "", "a920582ac78145007c7d4655df95f777"}};
    for (const auto& c : cases)
        EXPECT_EQ(gxRtmpPartnerDestinationGlass::Digest(c.user, c.password), c.digest) << c.user;
}

TEST_F(PartnersTest, OnlyAddressAndStreamAreTypedAndTheDialogAloneAuthorises) {
    const struct {
        std::function<gxRtmpPartnerDestinationGlass*(ePurse&)> make;
        const char* name;
        const char* brand;
        const char* help;
        const char* prefix;
        const char* file;
        const char* command;
        bool credentials;
    } members[] = {
        {[](ePurse& p) { return new Recorded<gxBrightcoveDestinationGlass>(p); }, "Brightcove", "brightcove",
         "flash_brightcove", "brightcove", "brightcove_destination_gui.xml",
         "cmd_flash_brightcove_authenticate", true},
        {[](ePurse& p) { return new Recorded<gxLimelightDestinationGlass>(p); }, "Limelight", "limelight",
         "flash_limelight", "limelight", "limelight_destination_gui.xml", "cmd_flash_limelight_authenticate",
         false},
        {[](ePurse& p) { return new Recorded<gxSermonNetDestinationGlass>(p); }, "SermonNet", "sermonnet",
         "flash_sermonnet", "sermonnet", "sermon_net_destination_gui.xml", nullptr, false},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        gxRtmpPartnerDestinationGlass* glass = m.make(*app.Purse());
        EXPECT_STREQ(glass->DestinationName(), m.name);
        EXPECT_STREQ(glass->DestinationBrand(), m.brand);
        EXPECT_STREQ(glass->HelpPageSection(), m.help);
        eSash* sash = Open(glass, m.file, "flash_" + std::string(m.prefix) + "_parent");
        const std::string prefix = m.prefix;
        zString line;
        EXPECT_FALSE(glass->GenerateGUIStatusLine(line)) << "no stream name, no status line";
        zRecord out;
        glass->GetGlassSettings(out);
        EXPECT_STREQ(moOutputAccessor(out).OutputDisplayName(), "Not configured");
        EXPECT_TRUE(glass->StateKnown());
        EXPECT_FALSE(glass->StateFirst()) << "reported to the settings window as not configured";

        Type(sash, prefix + "_rtmp", "rtmp://cdn.example/live");
        EXPECT_FALSE(glass->StateFirst()) << "an address without a stream name";
        Type(sash, prefix + "_stream", "show1");
        EXPECT_TRUE(glass->StateFirst());
        EXPECT_FALSE(glass->StateSecond());
        if (m.command) {
            Type(sash, prefix + "_username", "typed");
            Type(sash, prefix + "_password", "typed-password");
        }
        glass->GetGlassSettings(out);
        moOutputAccessor output(out);
        EXPECT_STREQ(output.URL(), "rtmp://cdn.example/live");
        EXPECT_STREQ(output.LocationOnServer(), "show1");
        EXPECT_STREQ(output.OutputDisplayName(), "show1");
        EXPECT_STREQ(output.OutputBranding(), m.brand);
        EXPECT_STREQ(output.OutputDisplayGroupName(), m.name);
        EXPECT_FALSE(out.ExistsName("limelight_username")) << "typing does not authorise";
        ASSERT_TRUE(glass->GenerateGUIStatusLine(line));
        EXPECT_STREQ(line.Str(), "rtmp://cdn.example/live : show1");

        auto* recorded = dynamic_cast<Recorded<gxBrightcoveDestinationGlass>*>(glass);
        auto* limelight = dynamic_cast<Recorded<gxLimelightDestinationGlass>*>(glass);
        const int kind =
            recorded ? gxBrightcoveDestinationGlass::kAuthDialog : gxLimelightDestinationGlass::kAuthDialog;
        if (!m.command) {
            EXPECT_FALSE(glass->HandleCommand("cmd_flash_limelight_authenticate"));
            zRecord answer;
            answer.SetCString("username", "lee");
            answer.SetCString("password", "s3cret");
            glass->WindowModalCustom_Response(gxLimelightDestinationGlass::kAuthDialog, answer);
            glass->GetGlassSettings(out);
            EXPECT_FALSE(out.ExistsName("limelight_username"));
            continue;
        }
        ASSERT_TRUE(glass->HandleCommand(m.command));
        EXPECT_EQ(recorded ? recorded->dialogs : limelight->dialogs, 1);
        zRecord cancelled;
        glass->WindowModalCustom_Response(kind, cancelled);
        glass->GetGlassSettings(out);
        EXPECT_FALSE(out.ExistsName("limelight_username")) << "a cancelled dialog changes nothing";

        zRecord answer;
        answer.SetCString("username", "lee");
        answer.SetCString("password", "s3cret");
        glass->WindowModalCustom_Response(kind, answer);
        glass->GetGlassSettings(out);
        EXPECT_STREQ(out.AsCString("limelight_username", ""), "lee");
        zString json;
        bJSON::RecordToJSON(json, out);
        EXPECT_EQ(std::string(json.Str()).find("272a33179f96903aa10f7d5fae631f8a"), std::string::npos)
            << "the digest is not kept in the record";
        EXPECT_EQ(std::string(json.Str()).find("s3cret"), std::string::npos);
        zRecord writer(out);
        ASSERT_TRUE(gxRtmpPartnerDestinationGlass::AddWriterDigest(writer));
        EXPECT_STREQ(writer.AsCString("limelight_A1", ""), "272a33179f96903aa10f7d5fae631f8a");
        zString password;
        EXPECT_EQ(FlashAuthAdobe::GetPassword(out, password), m.credentials);
        if (m.credentials) {
            EXPECT_STREQ(password.Str(), "s3cret");
            EXPECT_STREQ(out.AsCString("output_username", ""), "lee");
            glass->DataToScreen();
            EXPECT_STREQ(sash->ViewFindByName((prefix + "_password").c_str())->AsCString(z4CC("text"), ""),
                         "********")
                << "a kept password shows as dots only";
        }
    }
}

TEST_F(PartnersTest, ADigestWrittenInTheClearIsMovedToTheKeychain) {
    gxLimelightDestinationGlass glass(*app.Purse());
    zRecord legacy;
    moOutputAccessor(legacy).SetOutputBranding("limelight");
    legacy.SetCString("limelight_A1", "272a33179f96903aa10f7d5fae631f8a");
    glass.SetGlassSettings(legacy);
    zRecord out;
    glass.GetGlassSettings(out);
    EXPECT_FALSE(out.ExistsName("limelight_A1"));
    ASSERT_TRUE(gxRtmpPartnerDestinationGlass::AddWriterDigest(out));
    EXPECT_STREQ(out.AsCString("limelight_A1", ""), "272a33179f96903aa10f7d5fae631f8a");
    zRecord plain;
    EXPECT_FALSE(gxRtmpPartnerDestinationGlass::AddWriterDigest(plain));
    EXPECT_FALSE(plain.ExistsName("limelight_A1"));
}

} // namespace

namespace {

TEST(OnlineServiceDestinations, EachServiceIsOfferedOnceAndKnowsItsOwnRecords) {
    ePurse purse;
    std::vector<gxDestination*> list;
    gxAddOnlineServiceDestinations(purse, nullptr, list);
    std::vector<std::string> brands;
    for (gxDestination* d : list) {
        brands.push_back(d->DestinationBrand());
        zRecord record;
        moOutputAccessor(record).SetOutputBranding(d->DestinationBrand());
        EXPECT_TRUE(d->SupportsSettings(moOutputAccessor(record), gxDestination::kModeBranded))
            << d->DestinationBrand();
        for (gxDestination* other : list)
            if (other != d) {
                EXPECT_FALSE(other->SupportsSettings(moOutputAccessor(record), gxDestination::kModeBranded));
            }
        EXPECT_EQ(d->DestinationType(), 2);
        EXPECT_EQ(d->FormatType(), 10);
    }
    EXPECT_EQ(brands, (std::vector<std::string>{"vidmoor", "riverlet", "Twitch", "brightcove", "limelight",
                                                "sermonnet"}));
    for (gxDestination* d : list)
        delete d;
}

} // namespace
