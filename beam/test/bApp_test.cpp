// The application base over a preference file of its own: legacy file,
// edits on disk, quits, recent documents, commands and the feature check.
#include <gtest/gtest.h>

#include "bApp.h"
#include "bOrimUtils.h"
#include "bSystemInfo.h"
#include "ePurse.h"
#include "eResources.h"
#include "zRecord.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zString.h"
#include "zTrace.h"
#include "zTraceToFile.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class BaseApp : public bApp {
public:
    int ProcessCmdLine(zRecord*) override { return 0; }
    const char* AppTypeString() override { return "pro"; }
    void FillAppInfo(zRecord& info) override {
        info.SetCString("name", "Halvane");
        info.SetCString("prefs", "net.orvelle.halvane.xml");
        info.SetCString("legacyPreferencesFileName", "Halvane Preferences");
    }
    void handle_prefs_changed() override { ++changes; }
    void ShowHelpHTML(const char*, const char*) override {}
    int OpenWindowWithGlass(const char*, const char*, eGlass*, int) override { return -1; }
    int changes = 0;
};

class bAppTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/bapp_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        setenv("XDG_CONFIG_HOME", fDir.c_str(), 1);
        setenv("XDG_DATA_HOME", (fDir / "data").c_str(), 1); // the desktop's recent list
        bPrefs::RegisterKeyNames();
    }
    void TearDown() override { fs::remove_all(fDir); }
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    fs::path fDir;
};

TEST_F(bAppTest, GroupsFollowTheFileAndFallBackToTheLegacyOne) {
    BaseApp app;
    bPrefs::General general;
    EXPECT_EQ(app.Prefs_GetGeneral(general).MaxReconnect(), 3); // no file at all: defaults
    zRecord group;
    // The view made the group in memory only; a group read starts from the file again.
    EXPECT_EQ(app.Prefs_GetGroup("general", group), -1);

    write(fDir / "Quor Software" / "Halvane Preferences",
          "<preferences version=\"1\"><general pref_max_reconnect=\"5\" /></preferences>");
    EXPECT_EQ(app.Prefs_GetGeneral(general).MaxReconnect(), 5);

    write(fDir / "net.orvelle.halvane.xml",
          "<preferences version=\"1\"><general pref_max_reconnect=\"8\" /></preferences>");
    EXPECT_EQ(app.Prefs_GetGeneral(general).MaxReconnect(), 8); // the current file wins
    write(fDir / "net.orvelle.halvane.xml",
          "<preferences version=\"1\"><general pref_max_reconnect=\"9\" /></preferences>");
    EXPECT_EQ(app.Prefs_GetGeneral(general).MaxReconnect(), 9); // edited on disk: seen at once
    EXPECT_EQ(app.Prefs_GetGroup("nothing", group), -1);
    EXPECT_TRUE(group.IsEmpty());
}

TEST_F(bAppTest, ChangesAreWrittenAtOnceAndAnnouncedExceptWhileQuitting) {
    BaseApp app;
    zRecord audio;
    audio.SetBool("show_window", true);
    app.Prefs_SetGroup("audio_panel", audio);
    EXPECT_EQ(app.changes, 1);
    BaseApp reader;
    zRecord back;
    ASSERT_EQ(reader.Prefs_GetGroup("audio_panel", back), 0);
    EXPECT_TRUE(back.AsBool("show_window", false));

    app.Quit_Request(); // no window manager: the quit is in progress at once
    ASSERT_TRUE(app.IsQuitting());
    audio.SetBool("show_window", false);
    app.Prefs_SetGroup("audio_panel", audio);
    EXPECT_EQ(app.changes, 1);
    ASSERT_EQ(reader.Prefs_GetGroup("audio_panel", back), 0);
    EXPECT_FALSE(back.AsBool("show_window", true));
}

TEST_F(bAppTest, RecentDocumentsKeepFifteen) {
    BaseApp app;
    for (int i = 0; i < 16; ++i)
        app.MRU_AddDocument(("/shows/" + std::to_string(i) + ".hlvd").c_str());
    BaseApp reader;
    bPrefs::MRU recent;
    reader.Prefs_GetMRU(recent);
    ASSERT_EQ(recent.Count(), 15);
    EXPECT_STREQ(recent.FileByIndex(0, ""), "/shows/15.hlvd");
    app.MRU_RemoveDocument("/shows/15.hlvd");
    reader.Prefs_GetMRU(recent);
    EXPECT_EQ(recent.Count(), 14);
}

TEST_F(bAppTest, WindowCommandsAndFeatureCheck) {
    BaseApp app;
    EXPECT_TRUE(app.HandleCommand("cmd_show_window_4"));
    EXPECT_TRUE(app.HandleCommand("cmd_show_window_x"));
    EXPECT_FALSE(app.HandleCommand("cmd_other"));
    EXPECT_FALSE(app.HandleCommand(nullptr));

    zString title("untouched"), message;
    zRecord withFragments, without;
    withFragments.SetBool("ro:has_fragment", true);
    EXPECT_TRUE(app.FeatureCheck(nullptr, title, message, "chroma_key", 2));
    EXPECT_TRUE(app.FeatureCheck(&withFragments, title, message, "chroma_key", 3));
    EXPECT_STREQ(title.Str(), "untouched");
    EXPECT_FALSE(app.FeatureCheck(&without, title, message, "chroma_key", 2));
    EXPECT_STREQ(message.Str(), "feature_needs_coreimage2");
    EXPECT_TRUE(app.FeatureCheck(&without, title, message, "chroma_key", 1));
}

TEST_F(bAppTest, ResourceFilesLoadOrGiveNone) {
    write(fDir / "res" / "list.xml", "<list><item name=\"a\" /></list>");
    write(fDir / "res" / "bad.xml", "<list><item");
    eResources resources;
    resources.SetBasePaths((fDir / "res").c_str(), (fDir / "plugins").c_str());
    ePurse purse;
    purse.resources = &resources;
    std::unique_ptr<zRecord> list(bOrimUtils::LoadXMLFileFromResources(&purse, "list.xml"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ChildCount(), 1);
    EXPECT_EQ(bOrimUtils::LoadXMLFileFromResources(&purse, "bad.xml"), nullptr);
    EXPECT_EQ(bOrimUtils::LoadXMLFileFromResources(&purse, "missing.xml"), nullptr);
    EXPECT_EQ(bOrimUtils::LoadXMLFileFromResources(nullptr, "list.xml"), nullptr);
}

TEST_F(bAppTest, DetailedTraceDataNamesTheSystemAndTheProcessorSpeed) {
    BaseApp app;
    zBuffer memory;
    zBufferStream stream(memory, 256);
    {
        zTraceToFile redirect(nullptr, &stream);
        app.GenerateDetailedTraceLogData();
    }
    unsigned size = 0;
    ASSERT_EQ(stream.StreamSize(&size), 0);
    const std::string log(reinterpret_cast<const char*>(memory.GetData()), size);
    EXPECT_NE(log.find("+GenerateDetailedTraceLogData\n"), std::string::npos) << log;
    EXPECT_NE(log.find("-GenerateDetailedTraceLogData\n"), std::string::npos) << log;
    int mhz = 0;
    if (bSystemInfo::GetCPUMhz(&mhz) == 0) {
        EXPECT_NE(log.find("CPU MHz=" + std::to_string(mhz) + "\n"), std::string::npos) << log;
    } else {
        EXPECT_EQ(log.find("CPU MHz="), std::string::npos) << log;
    }
}

} // namespace
