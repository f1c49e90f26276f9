// Version texts, the update file, the upgrade decisions, and the update check
// and log upload against a Python server on loopback.
#include <gtest/gtest.h>

#include "bApp.h"
#include "bPrefs.h"
#include "bRPC_VersionCheck.h"
#include "bVersionUtils.h"
#include "silent_test_support.h"
#include "zRecord.h"
#include "zString.h"
#include "zTrace.h"
#include "zXML.h"
#include "zXMLRPC.h"

#include <ctime>
#include <filesystem>
#include <string>

namespace {

using silenttest::Collector;
using silenttest::PyServer;

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new silenttest::BootEnv());

TEST(bVersionUtilsTest, VersionTextsCompareByTheirFirstThreeNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"6.0", "6.0.0", 0},      {"6.1", "6,1", 0},         {"6.1,2", "6.1.2", 0},
        {"5.9.12", "6.0", -1},    {"6.0.1", "6.0", 1},       {"6.10", "6.9", 1},
        {"6..1", "6.1", 0},       {"6.0.0.9", "6.0.0.1", 0}, {"", "0", 0},
        {"beta", "0.0.0", 0},     {"7", "6.99.99", 1},       {"6.0.4", "6.0.4", 0},
        {"1.2.3xyz", "1.2.3", 0}, {"6.0.4", "6.0.10", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bVersionUtils::Compare(c.a, c.b), c.result) << c.a << " vs " << c.b;
        EXPECT_EQ(bVersionUtils::Compare(c.b, c.a), -c.result) << c.b << " vs " << c.a;
    }
    int major = -1, minor = -1, third = -1;
    EXPECT_TRUE(bVersionUtils::StringToNumbers("12,3.4.5", &major, &minor, &third));
    EXPECT_EQ(major * 10000 + minor * 100 + third, 120304);
    EXPECT_FALSE(bVersionUtils::StringToNumbers("v6.1", &major, &minor, &third));
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 1);
    // Only the first 31 bytes count.
    EXPECT_TRUE(
        bVersionUtils::StringToNumbers((std::string(30, '1') + ".9").c_str(), &major, &minor, &third));
    EXPECT_EQ(minor, 0);
}

TEST(bVersionUtilsTest, UpdateFileNeedsBothValues) {
    struct Case {
        const char* xml;
        int result;
        const char* version;
        const char* url;
    } cases[] = {
        {"<Update><LatestVersion>6.1</LatestVersion><UpdateUrl>https://x.invalid/u.dmg</UpdateUrl></Update>",
         0, "6.1", "https://x.invalid/u.dmg"},
        {"<Update a='1'><Other/><UpdateUrl>u</UpdateUrl><LatestVersion>7</LatestVersion></Update>", 0, "7",
         "u"},
        {"<Update><LatestVersion>6.1</LatestVersion></Update>", -1, "6.1", ""},
        {"<Update><UpdateUrl>u</UpdateUrl></Update>", -1, "", "u"},
        {"<Other><LatestVersion>6.1</LatestVersion><UpdateUrl>u</UpdateUrl></Other>", -1, "", ""},
        {"<Update><LatestVersion/><UpdateUrl>u</UpdateUrl></Update>", -1, "", "u"},
    };
    for (const Case& c : cases) {
        zRecord doc;
        ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes | zXML::kText, &doc, c.xml), 0) << c.xml;
        zString version, url;
        EXPECT_EQ(bVersionUtils::XML_ParseVersionXML(doc, version, url), c.result) << c.xml;
        EXPECT_STREQ(version.Str(), c.version);
        EXPECT_STREQ(url.Str(), c.url);
    }
}

TEST(bVersionUtilsTest, UpgradeDecisions) {
    struct Case {
        const char* seen; // null: never seen
        bool autoCheck;
        bool needServer, isNeeded, offer;
    } cases[] = {
        {nullptr, true, true, false, false}, {"", true, true, false, false},
        {"6.0.1", true, false, true, true},  {"6.0.1", false, false, true, false},
        {"6.0", true, true, false, false},   {"6.0.0", true, true, false, false},
        {"5.9", true, true, false, false},
    };
    for (const Case& c : cases) {
        zRecord group;
        bPrefs::Update update;
        update.SetGroup(&group);
        update.SetAutoCheck(c.autoCheck);
        if (c.seen) update.SetSeenServerVersion(c.seen);
        const char* label = c.seen ? c.seen : "(none)";
        EXPECT_EQ(bVersionUtils::Upgrade_NeedServerVersion(update, "6.0"), c.needServer) << label;
        EXPECT_EQ(bVersionUtils::Upgrade_IsNeeded(update, "6.0"), c.isNeeded) << label;
        EXPECT_EQ(bVersionUtils::Upgrade_ShouldOfferToUser(update, "6.0"), c.offer) << label << c.autoCheck;
    }
}

TEST(bVersionUtilsTest, LastCheckText) {
    setenv("TZ", "UTC", 1);
    tzset();
    const long long now = 1773057600; // a Monday at noon, UTC
    zString out;
    EXPECT_STREQ(bVersionUtils::LastCheckText(0, now, out), "pref_update_last_check_never");
    const std::string today = bVersionUtils::LastCheckText(now - 3600, now, out);
    EXPECT_EQ(today.rfind("date_today_at ", 0), 0u) << today;
    EXPECT_NE(today.find("11"), std::string::npos) << today;
    const std::string yesterday = bVersionUtils::LastCheckText(now - 86400 + 60, now, out);
    EXPECT_EQ(yesterday.rfind("date_yesterday_at ", 0), 0u) << yesterday;
    const std::string older = bVersionUtils::LastCheckText(now - 3 * 86400, now, out);
    EXPECT_EQ(older.find("date_"), std::string::npos) << older;
    EXPECT_FALSE(older.empty());
}

// --- against the server -------------------------------------------------------

class TestApp : public bApp {
public:
    int ProcessCmdLine(zRecord*) override { return 0; }
    const char* AppTypeString() override { return "pro"; }
    void FillAppInfo(zRecord& info) override {
        info.SetCString("name", "Halvane");
        info.SetCString("prefs", "net.orvelle.halvane.xml");
        info.SetCString("version", "6.0");
        info.SetCString("checkVersionAppID", "halvane");
    }
    void ShowHelpHTML(const char*, const char*) override {}
    int OpenWindowWithGlass(const char*, const char*, eGlass*, int) override { return -1; }
};

class UpdateCheckTest : public testing::Test {
protected:
    void SetUp() override {
        dir = silenttest::g_dir + "/case";
        std::filesystem::create_directories(dir + "/config");
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        bPrefs::RegisterKeyNames();
        server = std::make_unique<PyServer>(dir + "/server");
        ASSERT_GT(server->Port(), 0) << "python3 could not start the test server";
        request.SetInt32(zRecord::kWhatID, int(z4CC("whVC")));
    }
    void TearDown() override {
        server.reset();
        std::filesystem::remove_all(dir);
    }
    // Runs one check to its end, as the application's message handling would.
    int run_check(bRPC_VersionCheck& check) {
        const size_t before = collector.Count();
        check.Start("halvane", "6.0", collector.ObserverID(), request, &app);
        EXPECT_TRUE(collector.WaitFor(before + 1));
        zRecord& message = collector.Message(before);
        EXPECT_EQ(message.AsInt32(zRecord::kWhatID, 0), int(z4CC("whVC")));
        check.Completed(*message.Child(0), "halvane", &app);
        unsigned flags = 0;
        const int result = check.Status(&flags);
        EXPECT_EQ(flags & kRPCStatusInFlight, 0u);
        EXPECT_NE(flags & kRPCStatusCompleted, 0u);
        EXPECT_EQ((flags & kRPCStatusFailed) != 0, result != 0);
        return result;
    }
    std::string seen() {
        bPrefs::Update update;
        char buffer[64];
        return app.Prefs_GetUpdate(update).SeenServerVersion("", &buffer);
    }
    static constexpr const char* kPath = "/updater/halvane/update-mac.xml";
    std::string dir;
    std::unique_ptr<PyServer> server;
    Collector collector;
    TestApp app;
    zRecord request;
};

TEST_F(UpdateCheckTest, NewerVersionIsRememberedAndOffered) {
    server->Serve(kPath,
                  "<Update><LatestVersion>6.0.1</LatestVersion><UpdateUrl>https://dl.invalid/h.tar</"
                  "UpdateUrl></Update>",
                  "text/xml");
    bRPC_VersionCheck check;
    check.SetServerBaseURL(server->URL("/").c_str()); // a trailing slash is not doubled
    bPrefs::Update update;
    EXPECT_TRUE(bVersionUtils::Upgrade_NeedServerVersion(app.Prefs_GetUpdate(update), "6.0"));
    const long long before = static_cast<long long>(std::time(nullptr));
    EXPECT_EQ(run_check(check), 0);
    EXPECT_EQ(server->Requests(kPath), 1);
    EXPECT_EQ(seen(), "6.0.1");
    app.Prefs_GetUpdate(update);
    char buffer[64];
    EXPECT_STREQ(update.DirectDownloadURL("", &buffer), "https://dl.invalid/h.tar");
    EXPECT_GE(update.LastCheckTime1970(0), before);
    // Kept in the file, and decided from it.
    TestApp later;
    EXPECT_FALSE(bVersionUtils::Upgrade_NeedServerVersion(later.Prefs_GetUpdate(update), "6.0"));
    EXPECT_TRUE(later.Version_ShouldOfferUpgrade());
    later.Version_SetUpgradeOffered(false);
    EXPECT_FALSE(later.Version_ShouldOfferUpgrade()); // once per run
}

TEST_F(UpdateCheckTest, RepliesThatAreNoUsableUpdateFileChangeNothing) {
    struct Case {
        const char* body;
        const char* type;
        int status; // 0: served; else the path is missing
        int result;
    } cases[] = {
        {"<Update><LatestVersion>9.0</LatestVersion></Update>", "text/xml", 0, 0},
        {"<Update><LatestVersion>9.0</LatestVersion><UpdateUrl>u</UpdateUrl>", "text/xml", 0, 0},
        {"<Update><LatestVersion>9.0</LatestVersion><UpdateUrl>file:///bin/sh</UpdateUrl></Update>",
         "text/xml", 0, 0},
        {"<Update><LatestVersion>9.0</LatestVersion><UpdateUrl>https://x</UpdateUrl></Update>", "text/plain",
         0, 0},
        {"", "text/xml", 404, -29404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        if (c.status == 0)
            server->Serve(kPath, c.body, c.type);
        else
            std::filesystem::remove(dir + "/server/files/_updater_halvane_update-mac.xml");
        bRPC_VersionCheck check;
        check.SetServerBaseURL(server->URL("").c_str());
        EXPECT_EQ(run_check(check), c.result);
        EXPECT_EQ(seen(), "");
    }
}

TEST_F(UpdateCheckTest, OneRequestInFlightAndObserversJoinIt) {
    server->Serve(
        kPath, "<Update><LatestVersion>6.2</LatestVersion><UpdateUrl>http://u.invalid/</UpdateUrl></Update>",
        "text/xml", 1.0);
    bRPC_VersionCheck check;
    check.SetServerBaseURL(server->URL("").c_str());
    unsigned flags = 0;
    EXPECT_EQ(check.Status(&flags), 0);
    EXPECT_EQ(flags, 0u);
    Collector window;
    check.Start("halvane", "6.0", collector.ObserverID(), request, &app);
    check.Start("halvane", "6.0", collector.ObserverID(), request, &app); // ignored while in flight
    check.AddObserver(window.ObserverID());
    check.Status(&flags);
    EXPECT_EQ(flags, unsigned(kRPCStatusInFlight));
    ASSERT_TRUE(collector.WaitFor(1));
    ASSERT_TRUE(window.WaitFor(1));
    check.Completed(*collector.Message(0).Child(0), "halvane", &app);
    EXPECT_EQ(server->Requests(kPath), 1);
    EXPECT_EQ(collector.Count(), 1u);
    EXPECT_EQ(seen(), "6.2");
    // Destroying a check in flight stops it.
    auto* pending = new bRPC_VersionCheck();
    pending->SetServerBaseURL(server->URL("").c_str());
    pending->Start("halvane", "6.0", collector.ObserverID(), request, &app);
    delete pending;
    ASSERT_TRUE(collector.WaitFor(2));
    EXPECT_EQ(collector.Message(1).Child(0)->AsInt32("error", 0), -1);
}

TEST_F(UpdateCheckTest, TheApplicationRoutesOutcomesToItsChecks) {
    zRecord message, update;
    ASSERT_EQ(zXML::ParseBuffer(
                  zXML::kAttributes | zXML::kText, &update,
                  "<Update><LatestVersion>7.1</LatestVersion><UpdateUrl>https://d.invalid/7.1</UpdateUrl>"
                  "</Update>"),
              0);
    app.HandleMessage(z4CC("whVC"), &message, &update, nullptr);
    EXPECT_EQ(seen(), "7.1");
    unsigned flags = 0;
    EXPECT_EQ(app.VersionCheck_Status(&flags), 0);
    EXPECT_EQ(flags, unsigned(kRPCStatusCompleted));
    EXPECT_TRUE(app.Version_ShouldOfferUpgrade());

    zRecord fault;
    zXMLRPC(fault).SetFault("transport fault", -14);
    app.HandleMessage(z4CC("whLU"), &message, &fault, nullptr);
    EXPECT_EQ(app.LogUpload_Status(&flags), -14);
    EXPECT_EQ(flags, kRPCStatusCompleted | kRPCStatusFailed);
    // A fault that names no code is still a failure.
    zRecord bare;
    zXMLRPC(bare).SetFault("", 0);
    app.HandleMessage(z4CC("whLU"), &message, &bare, nullptr);
    EXPECT_NE(app.LogUpload_Status(&flags), 0);
}

TEST_F(UpdateCheckTest, LogUploadSendsTheTraceLog) {
    zTrace::Default()->TraceNote("a line the support service must see\n");
    zRecord upload;
    upload.SetInt32(zRecord::kWhatID, int(z4CC("whLU")));
    struct Case {
        std::string url;
        int result;
    } cases[] = {{server->URL("/rpc_send_log.php"), 0}, {server->URL("/status/500"), -29500}};
    size_t n = 0;
    for (const Case& c : cases) {
        bRPC_LogUpload log;
        log.SetServiceURL(c.url.c_str());
        log.Start("halvane", "6.0.4", collector.ObserverID(), upload);
        log.Start("halvane", "6.0.4", collector.ObserverID(), upload);
        ASSERT_TRUE(collector.WaitFor(++n));
        zRecord& message = collector.Message(n - 1);
        EXPECT_EQ(message.AsInt32(zRecord::kWhatID, 0), int(z4CC("whLU")));
        log.Completed(*message.Child(0));
        unsigned flags = 0;
        EXPECT_EQ(log.Status(&flags), c.result) << c.url;
        EXPECT_EQ(flags, kRPCStatusCompleted | (c.result ? kRPCStatusFailed : 0u));
    }
    EXPECT_EQ(server->Requests("/rpc_send_log.php"), 1);
    std::ifstream in(dir + "/server/sendlog.txt");
    const std::string sent((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(sent.rfind("halvane|6.0.4|", 0), 0u) << sent.substr(0, 100);
    EXPECT_NE(sent.find("a line the support service must see"), std::string::npos);
}

} // namespace
