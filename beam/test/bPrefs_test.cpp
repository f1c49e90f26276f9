// The preferences record: layout conversion, group views, recent documents.
#include <gtest/gtest.h>

#include "bPrefs.h"
#include "ePrefs.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zKeyValueRecord.h"
#include "system/SysRecentDocuments.h"
#include "zRecord.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

zRecord* group(zRecord& root, const char* name) {
    for (int i = 0; i < root.ChildCount(); ++i)
        if (std::string(root.Child(i)->AsCString(zRecord::kXMLTagID, "")) == name) return root.Child(i);
    return nullptr;
}

zRecord* add_group(zRecord& root, const char* name) {
    zRecord* g = new zRecord(name);
    root.AddChild(g);
    return g;
}

TEST(bPrefsConversion, OldLayoutsAreRenamedAndVersioned) {
    struct Case {
        int version; // -1: no version key
        bool renamed;
    } cases[] = {{-1, true}, {0, true}, {1, false}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        zRecord root;
        if (c.version >= 0) root.SetInt32("version", c.version);
        zRecord* performance = add_group(root, "performance");
        performance->SetBool("gx_performance_drop_shadows", true);
        performance->SetBool("ke_performance_preview_fps", false);
        add_group(root, "advanced")->SetBool("ke_performance_scale_video", false);

        bPrefs prefs(&root);
        EXPECT_EQ(root.AsInt32("version", 0), 1);
        EXPECT_STREQ(root.AsCString(zRecord::kXMLTagID, ""), "preferences");
        EXPECT_EQ(performance->ExistsName("gx_performance_drop_shadows"), !c.renamed);
        EXPECT_EQ(performance->ExistsName("performance_drop_shadows"), c.renamed);
        if (c.renamed) {
            EXPECT_TRUE(performance->AsBool("performance_drop_shadows", false));
            EXPECT_FALSE(performance->AsBool("performance_preview_fps", true));
            EXPECT_FALSE(group(root, "advanced")->AsBool("performance_scale_video", true));
            EXPECT_FALSE(group(root, "advanced")->ExistsName("ke_performance_scale_video"));
        }
    }
}

TEST(bPrefsViews, DefaultsAndStoredValues) {
    zRecord root;
    bPrefs prefs(&root);
    bPrefs::General general;
    bPrefs::Performance performance;
    bPrefs::Update update;
    bPrefs::Advanced advanced;
    prefs.GetGeneral(general);
    prefs.GetPerformance(performance);
    prefs.GetUpdate(update);
    prefs.GetAdvanced(advanced);
    EXPECT_TRUE(general.CheckerboardBackground());
    EXPECT_EQ(general.MaxReconnect(), 3);
    EXPECT_EQ(performance.VideoDisplayRate(30), 30);
    EXPECT_EQ(advanced.CaptureDeviceSize(z4CC("redu")), static_cast<int>(z4CC("redu")));
    char buffer[64];
    EXPECT_STREQ(update.SeenServerVersion("none", &buffer), "none");

    EXPECT_EQ(general.SetMaxReconnect(7), 0);
    EXPECT_EQ(performance.SetVideoDisplayRate(bPrefs::kMonitorRate), 0);
    EXPECT_EQ(performance.SetDropShadows(false), 0);
    EXPECT_EQ(update.SetSeenServerVersion("6.1.0"), 0);
    EXPECT_EQ(update.SetLastCheckTime1970(1700000000123LL), 0);

    // A second view over the same record sees what the first stored.
    bPrefs again(&root);
    bPrefs::General general2;
    bPrefs::Performance performance2;
    bPrefs::Update update2;
    again.GetGeneral(general2);
    again.GetPerformance(performance2);
    again.GetUpdate(update2);
    EXPECT_EQ(general2.MaxReconnect(), 7);
    EXPECT_EQ(performance2.VideoDisplayRate(30), bPrefs::kMonitorRate);
    EXPECT_TRUE(performance2.FPSPreview(true)); // an independent key
    EXPECT_TRUE(performance2.DropShadows());    // always on, whatever is stored
    EXPECT_STREQ(update2.SeenServerVersion("none", &buffer), "6.1.0");
    EXPECT_EQ(update2.LastCheckTime1970(0), 1700000000123LL);

    bPrefs::General detached; // no group: setters refuse, readers answer defaults
    EXPECT_EQ(detached.SetMaxReconnect(9), -1);
    EXPECT_EQ(detached.MaxReconnect(), 3);
}

TEST(bPrefsViews, DialogCheckboxesAndNamedRecords) {
    zRecord root;
    bPrefs prefs(&root);
    EXPECT_FALSE(prefs.GetDialogCheckbox("autolive_info"));
    ASSERT_NE(group(root, "dialog_checkboxes"), nullptr);
    prefs.SetDialogCheckbox("autolive_info", true);
    EXPECT_TRUE(prefs.GetDialogCheckbox("autolive_info"));

    zRecord window;
    window.SetInt32("left", 10);
    prefs.SetNamedRecord("window_information", window);
    prefs.SetNamedRecord("window_information", window); // replaced, not duplicated
    int count = 0;
    for (int i = 0; i < root.ChildCount(); ++i)
        count += std::string(root.Child(i)->AsCString(zRecord::kXMLTagID, "")) == "window_information";
    EXPECT_EQ(count, 1);
    zRecord out;
    prefs.GetNamedRecord("window_information", out);
    EXPECT_EQ(out.AsInt32("left", 0), 10);
    EXPECT_STREQ(out.AsCString(zRecord::kXMLTagID, ""), "window_information");
}

// A source plug-in's settings go into the preferences as the plug-in's named
// group of key-value pairs and come back from the file at the next start.
TEST(bPrefsViews, PlugInSettingsComeBackFromTheFileAsTheyWere) {
    const char* const values[] = {"0042", "0.123456789", "1.50", "#ff8800", "'abc", "plain", "12"};
    zKeyValueRecord settings;
    for (const char* value : values)
        settings.SetCString(value, value);
    zRecord group;
    settings.Write(group, true);
    zRecord root;
    bPrefs(&root).SetNamedRecord("Test_Cams", group);

    zBuffer file;
    zBufferStream writer(file, 0);
    ASSERT_EQ(ePrefs::WritePrefs(writer, root), 0);
    writer.ResizeBufferToFit();
    zBufferStream reader(file, 0);
    zRecord loaded;
    ASSERT_EQ(ePrefs::ReadPrefs(reader, loaded), 0);

    zRecord stored;
    bPrefs(&loaded).GetNamedRecord("Test_Cams", stored);
    zKeyValueRecord back;
    ASSERT_EQ(back.Read(stored, 0), 0);
    EXPECT_EQ(back.Count(), settings.Count());
    for (const char* value : values) {
        zString text;
        EXPECT_STREQ(back.AsCString(value, text, "<absent>"), value);
    }
}

// The desktop's recent list of a private data folder, for the tests that add documents.
class PrivateDesktopList : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/bprefs_recent_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        const char* before = std::getenv("XDG_DATA_HOME");
        fHadData = before != nullptr;
        if (before) fDataBefore = before;
        setenv("XDG_DATA_HOME", (fDir / "data").c_str(), 1);
    }
    void TearDown() override {
        if (fHadData)
            setenv("XDG_DATA_HOME", fDataBefore.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(fDir);
    }
    std::filesystem::path list() const { return fDir / "data" / "recently-used.xbel"; }
    std::string text() const {
        std::ifstream in(list());
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::filesystem::path fDir;
    std::string fDataBefore;
    bool fHadData = false;
};

using bPrefsRecent = PrivateDesktopList;

TEST_F(bPrefsRecent, KeepsTheNewestWithoutDuplicates) {
    zRecord root;
    bPrefs prefs(&root);
    bPrefs::MRU recent;
    prefs.GetMRU(recent);
    EXPECT_EQ(recent.AddFile("", 15), -1);
    for (int i = 1; i <= 16; ++i)
        ASSERT_EQ(recent.AddFile(("/shows/" + std::to_string(i) + ".hlvd").c_str(), 15), 0);
    ASSERT_EQ(recent.Count(), 15);
    EXPECT_STREQ(recent.FileByIndex(0, ""), "/shows/16.hlvd");
    EXPECT_STREQ(recent.FileByIndex(14, ""), "/shows/2.hlvd");
    EXPECT_STREQ(recent.FileByIndex(15, "none"), "none");

    recent.AddFile("/shows/5.hlvd", 15);
    EXPECT_EQ(recent.Count(), 15);
    EXPECT_STREQ(recent.FileByIndex(0, ""), "/shows/5.hlvd");
    std::vector<std::string> all;
    for (int i = 0; i < recent.Count(); ++i)
        all.push_back(recent.FileByIndex(i, ""));
    EXPECT_EQ(std::count(all.begin(), all.end(), "/shows/5.hlvd"), 1);

    recent.RemoveFile("/shows/5.hlvd");
    EXPECT_EQ(recent.Count(), 14);
    EXPECT_STREQ(recent.FileByIndex(0, ""), "/shows/16.hlvd");
}

// Every document added is told to the desktop's list, as the desktop's own
// readers expect it: one entry per file, the document's type, this program.
TEST_F(bPrefsRecent, TheDesktopListLearnsOfEveryDocument) {
    const std::filesystem::path shows = fDir / "shows dir";
    std::filesystem::create_directories(shows);
    const std::string morning = (shows / "Morning & Co.hlvd").string();
    const std::string notes = (shows / "notes.txt").string();
    zRecord root;
    bPrefs prefs(&root);
    bPrefs::MRU recent;
    prefs.GetMRU(recent);
    ASSERT_EQ(recent.AddFile(morning.c_str(), 15), 0);
    ASSERT_EQ(recent.AddFile(notes.c_str(), 15), 0);
    ASSERT_EQ(recent.AddFile(morning.c_str(), 15), 0);
    ASSERT_TRUE(std::filesystem::exists(list())) << "the list is made in the private data folder";

    GBookmarkFile* desktop = g_bookmark_file_new();
    GError* error = nullptr;
    ASSERT_TRUE(g_bookmark_file_load_from_file(desktop, list().c_str(), &error)) << text();
    gchar* morningURI = g_filename_to_uri(morning.c_str(), nullptr, nullptr);
    gchar* notesURI = g_filename_to_uri(notes.c_str(), nullptr, nullptr);
    EXPECT_EQ(g_bookmark_file_get_size(desktop), 2);
    gchar* mime = g_bookmark_file_get_mime_type(desktop, morningURI, nullptr);
    EXPECT_STREQ(mime, "application/x-halvane-document");
    g_free(mime);
    mime = g_bookmark_file_get_mime_type(desktop, notesURI, nullptr);
    EXPECT_STREQ(mime, "application/octet-stream");
    g_free(mime);
    gsize count = 0;
    gchar** apps = g_bookmark_file_get_applications(desktop, morningURI, &count, nullptr);
    ASSERT_EQ(count, 1u);
    gchar* exec = nullptr;
    guint used = 0;
    EXPECT_TRUE(
        g_bookmark_file_get_application_info(desktop, morningURI, apps[0], &exec, &used, nullptr, nullptr));
    EXPECT_EQ(used, 2u) << "opened twice";
    // The command line runs this program on the document (GLib puts the address in for %u).
    EXPECT_NE(std::string(exec).find("beam_tests"), std::string::npos) << exec;
    EXPECT_NE(std::string(exec).find(morningURI), std::string::npos) << exec;
    g_free(exec);
    g_strfreev(apps);
    g_free(morningURI);
    g_free(notesURI);
    g_bookmark_file_free(desktop);
    EXPECT_EQ(recent.Count(), 2);
}

// Entries of other programs stay; a list that cannot be parsed is not replaced.
TEST_F(bPrefsRecent, TheDesktopListKeepsWhatOthersWrote) {
    std::filesystem::create_directories(list().parent_path());
    const char* other =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
        "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "<bookmark href=\"file:///home/someone/letter.odt\" added=\"2024-01-02T03:04:05Z\" "
        "modified=\"2024-01-02T03:04:05Z\" visited=\"2024-01-02T03:04:05Z\"><info>"
        "<metadata owner=\"http://freedesktop.org\"><mime:mime-type "
        "type=\"application/vnd.oasis.opendocument.text\"/>"
        "<bookmark:applications><bookmark:application name=\"Writer\" exec=\"writer %u\" "
        "modified=\"2024-01-02T03:04:05Z\" "
        "count=\"3\"/></bookmark:applications></metadata></info></bookmark>\n"
        "</xbel>\n";
    std::ofstream(list()) << other;
    EXPECT_EQ(hsys::NoteRecentDocument((fDir / "a.hlvd").c_str(), "application/x-halvane-document"), 0);
    GBookmarkFile* desktop = g_bookmark_file_new();
    ASSERT_TRUE(g_bookmark_file_load_from_file(desktop, list().c_str(), nullptr)) << text();
    EXPECT_EQ(g_bookmark_file_get_size(desktop), 2);
    EXPECT_TRUE(
        g_bookmark_file_has_application(desktop, "file:///home/someone/letter.odt", "Writer", nullptr));
    g_bookmark_file_free(desktop);

    const std::string damaged = "<xbel version=\"1.0\"><bookmark href=";
    std::ofstream(list(), std::ios::trunc) << damaged;
    EXPECT_EQ(hsys::NoteRecentDocument((fDir / "b.hlvd").c_str(), nullptr), -1);
    EXPECT_EQ(text(), damaged);
    // Nothing was left behind beside it either.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(list().parent_path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
    EXPECT_EQ(hsys::NoteRecentDocument("", nullptr), -1);
    EXPECT_EQ(hsys::NoteRecentDocument(nullptr, nullptr), -1);
}

} // namespace
