// The destination manager over the application's function table: visibility
// defaults and choices kept in the preference file, the lists the windows
// build, and partner destinations of the affiliate list and of the user,
// fetched over HTTPS from a loopback server.
#include "gxDestinationTestSupport.h"

#include "bEncoderFormat.h"
#include "eAppInfo.h"
#include "ePurse.h"
#include "ePrefs.h"
#include "eResources.h"
#include "gxAffiliateManager.h"
#include "OutputsTestApp.h"
#include "gxDestination.h"
#include "QtStreamingDestinationGlass.h"
#include "gxDestinationManager.h"
#include "gxEncoderPresets.h"
#include "gxDynamicDestination.h"
#include "gxPrefs.h"
#include "moOutputAccessor.h"
#include "zList.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zString.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using destination_test::PartnerServer;
using destination_test::PrivateHome;

class TestApp : public OutputsTestApp {
public:
    bool SupportsDynamicAffiliates() override { return true; }
};

// A built-in destination as the settings glasses give it.
class Fixed : public gxDestination {
public:
    Fixed(const char* name, const char* id) : fName(name), fID(id) { ++gAlive; }
    ~Fixed() override { --gAlive; }
    const char* DestinationName() override { return fName.c_str(); }
    const char* DestinationBrand() override { return fName.c_str(); }
    int DestinationType() override { return 2; }
    int FormatType() const override { return kEncoderFormatFlash; }
    const char* AffiliateID() override { return fID.c_str(); }
    const char* HelpPageSection() override { return ""; }
    void SetGlassSettings(const zRecord&) override {}
    void GetGlassSettings(zRecord&) override {}
    bool GenerateGUIStatusLine(zString&) override { return false; }
    static int gAlive;

private:
    std::string fName, fID;
};
int Fixed::gAlive = 0;

std::vector<std::string> gPluginFolders;
int gPluginStarts = 0, gPluginStops = 0;

// The online services come from elsewhere: one stands for them here.
void online_services(ePurse&, gxAppFunctions*, gxDestinationManager::DestinationList& out) {
    out.push_back(new Fixed("Streaming service", "SERVICE_ONE"));
}

class Messages : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) override {
        if (what == gxDestinationManager::kMessage && message)
            got.push_back(message->AsInt32(gxDestinationManager::kMessageName, 0));
    }
    std::vector<int> got;
};

std::string partner_document(const std::string& base, const std::string& name, const std::string& picture) {
    return "<partner><channel_discovery_service url=\"" + base +
           "/discover\"/><branding><e location=\"destination\" click=\"https://p.invalid/\" image=\"" + base +
           picture + "\"><title language=\"en\" text=\"" + name +
           "\"/></e></branding><formats><f><title language=\"en\" text=\"HD\"/><video type=\"flash\" "
           "encoder=\"H.264\" profile=\"main\" width=\"1280\" height=\"720\" fps=\"30\" bitrate=\"3000\" "
           "keyframe=\"60\"/><audio encoder=\"AAC\" bitrate=\"128\" samplerate=\"48000\" channels=\"2\"/></f>"
           "</formats></partner>";
}

class DestinationManagerTest : public testing::Test {
protected:
    void SetUp() override {
        bPrefs::RegisterKeyNames();
        server = std::make_unique<PartnerServer>(home.dir / "server");
        fs::create_directories(home.dir / "Resources");
        eResources::Default()->SetBasePaths((home.dir / "Resources").c_str(), (home.dir / "PlugIns").c_str());
        app = std::make_unique<TestApp>();
        app->AppInfo()->Record().SetCString("affiliateBaseURL", server->url("").c_str());
        const std::string base = server->url("");
        server->serve(gxAffiliateManager::kListPath,
                      "<affiliates>"
                      "<a id=\"partner.tv\" name=\"Partner TV\"><destination url=\"" +
                          base +
                          "/partner.xml\" version=\"1\" isdefault=\"true\"/></a>"
                          "<a id=\"cast\" name=\"Cast\"/>"
                          "<a id=\"third\" name=\"Third\"><destination url=\"" +
                          base +
                          "/third.xml\" version=\"2\" isdefault=\"false\"/></a>"
                          "<a id=\"gone\" name=\"Gone\"><destination url=\"" +
                          base +
                          "/gone.xml\" version=\"1\" isdefault=\"true\"/></a>"
                          "</affiliates>");
        server->serve("/partner.xml", partner_document(base, "Partner TV", "/p.png"));
        server->serve("/third.xml", partner_document(base, "Third Channel", "/third.png"));
        server->serve("/p.png", "png", "image/png");
        server->serve("/third.png", "gif", "image/gif"); // refused, but the affiliate stays
        gxAffiliateManager::Startup(app.get());
        gxEncoderPresets::Startup(app.get());
        gxDestinationManager::Providers providers;
        providers.onlineServices = &online_services;
        providers.pluginStartup = [](gxAppFunctions*, const std::vector<std::string>& folders) {
            gPluginFolders = folders;
            ++gPluginStarts;
        };
        providers.pluginShutdown = [] { ++gPluginStops; };
        providers.pluginDestinations = [](ePurse&, gxDestinationManager::DestinationList& out) {
            out.push_back(new Fixed("Capture card output", "PLUGIN_CARD"));
        };
        gxDestinationManager::SetProviders(providers);
        gPluginStarts = gPluginStops = 0;
        handler.AddObserver(&messages);
    }
    void TearDown() override {
        handler.RemoveObserver(messages.ObserverID());
        gxDestinationManager::Shutdown();
        gxDestinationManager::SetProviders({});
        gxEncoderPresets::Shutdown();
        gxAffiliateManager::Shutdown();
        app.reset();
        server.reset();
        EXPECT_EQ(Fixed::gAlive, 0) << "every destination object of a list is deleted with it";
    }
    gxDestinationManager* start() {
        gxDestinationManager::Startup(app.get());
        gxDestinationManager* m = gxDestinationManager::Default();
        m->Observe(messages.ObserverID());
        return m;
    }
    std::vector<int> messages_got() {
        while (handler.ObserveOneMessage() == 0) {
        }
        std::vector<int> got;
        got.swap(messages.got);
        return got;
    }
    static std::vector<std::string> ids(const gxDestinationManager::DestinationList& list) {
        std::vector<std::string> out;
        for (gxDestination* d : list)
            out.push_back(d->AffiliateID());
        return out;
    }
    static void clear(gxDestinationManager::DestinationList& list) {
        for (gxDestination* d : list)
            delete d;
        list.clear();
    }
    std::string prefs_text() {
        zString path;
        ePrefs::FileLocation(0, "net.orvelle.halvane.xml", path);
        std::ifstream in(path.Str());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    PrivateHome home;
    std::unique_ptr<PartnerServer> server;
    std::unique_ptr<TestApp> app;
    ePurse purse;
    zObserverHandler handler{"destinations test"};
    Messages messages;
};

} // namespace

TEST_F(DestinationManagerTest, ListsFollowTheDefaultsAndTheUsersChoices) {
    gxDestinationManager* m = start();
    ASSERT_EQ(m->AffiliateDestinations().size(), 2u); // "gone" has no document, "cast" no destination
    EXPECT_EQ(m->ErrorCode(), -1);
    EXPECT_STREQ(m->ErrorText(), "Http Request Error");
    EXPECT_NE(m->GetDestinationForAffiliateID("third"), nullptr);
    EXPECT_EQ(m->GetDestinationForAffiliateID("gone"), nullptr);
    EXPECT_EQ(gPluginStarts, 1);
    ASSERT_EQ(gPluginFolders.size(), 2u);
    EXPECT_EQ(gPluginFolders[0], (home.dir / "PlugIns" / "Outputs").string());

    // Without a localisation table the built-in names are their keys.
    gxDestinationManager::DestinationList all;
    m->GetCompleteDestinationList(purse, all);
    EXPECT_EQ(ids(all), (std::vector<std::string>{
                            "AZURE_FLASH_AFFILIATE_ID", "PLUGIN_CARD", "QT_MULTICAST_AFFILIATE_ID",
                            "QT_UNICAST_AFFILIATE_ID", "RECORD_TO_DISK_MOV_AFFILIATE_ID",
                            "RECORD_TO_DISK_MP4_AFFILIATE_ID", "RTMP_FLASH_AFFILIATE_ID",
                            "WOWZA_FLASH_AFFILIATE_ID", "partner.tv", "SERVICE_ONE", "third"}));
    // The generic server comes with its default settings.
    zRecord rtmp;
    all[6]->GetGlassSettings(rtmp);
    EXPECT_STREQ(moOutputAccessor(rtmp).URL(), "rtmp://localhost:1935/live");
    clear(all);

    gxDestinationManager::DestinationList visible;
    m->GetVisibleDestinationList(purse, visible, false);
    EXPECT_EQ(ids(visible), (std::vector<std::string>{
                                "AZURE_FLASH_AFFILIATE_ID", "RECORD_TO_DISK_MP4_AFFILIATE_ID",
                                "RTMP_FLASH_AFFILIATE_ID", "WOWZA_FLASH_AFFILIATE_ID", "partner.tv"}));
    EXPECT_STREQ(visible[4]->DestinationName(), "Partner TV");
    EXPECT_EQ(Fixed::gAlive, 0);

    // Unchanged choices: the same objects come back and nothing new survives.
    const std::vector<gxDestination*> before(visible.begin(), visible.end());
    m->GetVisibleDestinationList(purse, visible, true);
    EXPECT_EQ(std::vector<gxDestination*>(visible.begin(), visible.end()), before);

    // Hiding and showing: saved at once, one message each, none for no change.
    m->SetDestinationVisibleState(false, visible[1]); // the MP4 recorder
    m->SetDestinationVisibleState(true, visible[0]);  // already shown
    EXPECT_EQ(messages_got(), std::vector<int>{111});
    QtUnicastDestinationGlass unicast(purse);
    Fixed service("Streaming service", "SERVICE_ONE");
    m->SetDestinationVisibleState(true, &unicast);
    m->SetDestinationVisibleState(true, &service);
    EXPECT_EQ(messages_got(), (std::vector<int>{111, 111}));
    m->GetVisibleDestinationList(purse, visible, true);
    const std::vector<std::string> chosen = {"AZURE_FLASH_AFFILIATE_ID",
                                             "QT_UNICAST_AFFILIATE_ID",
                                             "RTMP_FLASH_AFFILIATE_ID",
                                             "WOWZA_FLASH_AFFILIATE_ID",
                                             "partner.tv",
                                             "SERVICE_ONE"};
    EXPECT_EQ(ids(visible), chosen);
    EXPECT_EQ(visible[0], before[0]);
    EXPECT_EQ(visible[2], before[2]);
    EXPECT_EQ(visible[4], before[4]);
    EXPECT_EQ(Fixed::gAlive, 2); // the one shown here and the fresh one in the list
    clear(visible);

    // The choices are in the preference file and survive the next start's defaults.
    const std::string prefs = prefs_text();
    EXPECT_NE(prefs.find("destinations_visibility_list"), std::string::npos);
    gxDestinationManager::Shutdown();
    EXPECT_EQ(gPluginStops, 2); // the shut-down and the manager's destructor
    TestApp later;
    EXPECT_FALSE(later.DestinationIsVisible("RECORD_TO_DISK_MP4_AFFILIATE_ID"));
    EXPECT_TRUE(later.DestinationIsVisible("QT_UNICAST_AFFILIATE_ID"));
    m = start();
    m->GetVisibleDestinationList(purse, visible, false);
    EXPECT_EQ(ids(visible), chosen);
    clear(visible);
}

TEST_F(DestinationManagerTest, SortingPutsAzureFirstAndIgnoresLetterCase) {
    gxDestinationManager::DestinationList list;
    list.push_back(new Fixed("beta", "B"));
    list.push_back(new Fixed("Zeta Azure", gxDestinationManager::kAzureID));
    list.push_back(new Fixed("ALPHA", "A1"));
    list.push_back(new Fixed("alpha", "A2"));
    list.push_back(new Fixed("Alpha two", "A3"));
    gxDestinationManager::SortDestinationList(list);
    const std::vector<std::string> got = ids(list);
    EXPECT_EQ(got[0], gxDestinationManager::kAzureID);
    EXPECT_EQ(std::set<std::string>(got.begin() + 1, got.begin() + 3), (std::set<std::string>{"A1", "A2"}));
    EXPECT_EQ(got[3], "A3");
    EXPECT_EQ(got[4], "B");
    clear(list);
}

TEST_F(DestinationManagerTest, UserPartnersAreNumberedLoadedAddedAndRemoved) {
    const std::string base = server->url("");
    server->serve("/u2.xml", partner_document(base, "User Two", "/u.png"));
    server->serve("/u3.xml", partner_document(base, "User Three", "/u.png"));
    server->serve("/u4.xml", partner_document(base, "User Four", "/u.png"));
    server->serve("/u.png", "png", "image/png");
    app->AddUserDestination((base + "/u1-missing.xml").c_str());
    app->AddUserDestination((base + "/u2.xml").c_str());
    app->AddUserDestination((base + "/u3.xml").c_str());

    gxDestinationManager* m = start();
    ASSERT_EQ(m->UserDestinations().size(), 2u);
    EXPECT_STREQ(m->UserDestinations()[0]->GetAffiliateID(), "ID2");
    EXPECT_STREQ(m->UserDestinations()[1]->GetAffiliateID(), "ID3");
    EXPECT_EQ(m->GetDestinationForAffiliateID("ID2"), nullptr) << "only affiliates are searched";
    // Hidden until the user shows them.
    EXPECT_FALSE(app->DestinationIsVisible("ID2"));

    // The presets of every partner reach the preset store: affiliates first.
    std::vector<gxEncoderFormatPreset*> formats;
    m->GetCompleteEncoderFormatList(formats);
    std::vector<std::string> names;
    for (auto* p : formats)
        names.push_back(p->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Partner TV: HD", "Third Channel: HD", "User Two: HD",
                                               "User Three: HD"}));

    // A partner added now never takes an identifier that one already has.
    gxDestinationManager::DestinationList listed;
    m->GetCompleteDestinationList(purse, listed);
    messages_got();
    ASSERT_EQ(m->AddDynamicDestination((base + "/u4.xml").c_str()), 0);
    ASSERT_EQ(m->UserDestinations().size(), 3u);
    EXPECT_STREQ(m->UserDestinations()[2]->GetAffiliateID(), "ID4");
    EXPECT_EQ(messages_got(), std::vector<int>{111});
    gxEncoderFormatPreset* added = gxEncoderPresets::Default()->GetPresetForName("User Four: HD");
    ASSERT_NE(added, nullptr);
    EXPECT_STREQ(added->GroupName(), "User Four");
    zList<const char*> stored;
    app->GetUserDestinationList(stored);
    EXPECT_EQ(stored.Count(), 4u);
    EXPECT_STREQ(stored.Last(), (base + "/u4.xml").c_str());

    // A partner that cannot be loaded is not kept.
    EXPECT_EQ(m->AddDynamicDestination((base + "/nothing.xml").c_str()), -1);
    EXPECT_EQ(m->ErrorCode(), -1);
    server->serve("/gif.xml", partner_document(base, "Gif Partner", "/third.png"));
    EXPECT_EQ(m->AddDynamicDestination((base + "/gif.xml").c_str()), 1) << "a picture that is not a PNG";
    EXPECT_STREQ(m->ErrorText(), "Request Branding: Content-Type is not an image");
    zString httpMessage;
    m->GetErrorMessage(httpMessage);
    EXPECT_STREQ(httpMessage.Str(), "p_destination_manager_error_http");
    server->serve("/broken.xml", "<partner><branding/></partner>");
    EXPECT_EQ(m->AddDynamicDestination((base + "/broken.xml").c_str()), 3);
    EXPECT_STREQ(m->ErrorText(), "XML Missing channel_discovery_service and branding Tags");
    EXPECT_EQ(m->UserDestinations().size(), 3u);
    zList<const char*> unchanged;
    app->GetUserDestinationList(unchanged);
    EXPECT_EQ(unchanged.Count(), 4u);
    EXPECT_TRUE(messages_got().empty());

    // Removing one forgets its address; list entries made earlier still answer.
    m->RemoveDynamicDestination("ID2");
    m->RemoveDynamicDestination("ID99");
    EXPECT_EQ(messages_got(), std::vector<int>{111});
    ASSERT_EQ(m->UserDestinations().size(), 2u);
    EXPECT_STREQ(m->UserDestinations()[0]->GetAffiliateID(), "ID3");
    zList<const char*> left;
    app->GetUserDestinationList(left);
    EXPECT_EQ(left.Count(), 3u);
    EXPECT_EQ(prefs_text().find("/u2.xml"), std::string::npos);
    bool found = false;
    for (gxDestination* d : listed)
        if (std::string(d->AffiliateID()) == "ID2") {
            found = true;
            EXPECT_STREQ(d->DestinationName(), "User Two");
        }
    EXPECT_TRUE(found);
    clear(listed);

    zString message;
    m->GetErrorMessage(message);
    EXPECT_STREQ(message.Str(), "p_destination_manager_error_general");
}
