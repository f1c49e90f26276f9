// The preferences record: layout conversion, group views, recent documents.
#include <gtest/gtest.h>

#include "bPrefs.h"
#include "zRecord.h"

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

TEST(bPrefsRecent, KeepsTheNewestWithoutDuplicates) {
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

} // namespace
