// The broadcast scheduler dialog built from its real description in a window
// without a display (UTC as the local time zone): the views it fills, date,
// tag, privacy and category changes, the end date, the checks of "save" and
// the result record it answers with.
// Resources are read from the build tree (HALVANE_BINARY_DIR).
#include "gxDestinationTestSupport.h"
#include "output_settings_test_support.h"

#include "bJSON.h"
#include "eDialog.h"
#include "eFlow.h"
#include "ePatois.h"
#include "eResources.h"
#include "gxVidmoorAPIStructure.h"
#include "gxVidmoorAPI_v3.h"
#include "gxVidmoorISO8601_Date.h"
#include "gxVidmoorSchedulerDialogGlass.h"

#include <ctime>

namespace {

namespace fs = std::filesystem;
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kValue = z4CC("valu");

class TestDialog : public gxVidmoorSchedulerDialogGlass {
public:
    using gxVidmoorSchedulerDialogGlass::gxVidmoorSchedulerDialogGlass;
    std::vector<std::pair<std::string, std::string>> alerts;
    gxVidmoorISO8601_Date clock{"2030-01-01T00:00:00Z"};

protected:
    void show_alert(eDialogOptions& options) override {
        alerts.emplace_back(options.message.Str() ? options.message.Str() : "",
                            options.informative.Str() ? options.informative.Str() : "");
    }
    void now(gxVidmoorISO8601_Date& out) override { out = clock; }
};

class SchedulerTest : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz) oldTZ = tz;
        hadTZ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_TRUE(fs::exists(outsettings_test::kAppResources / "vidmoor_scheduler_dialog_gui.xml"))
            << "the application's resources are not built";
        zRecord info;
        info.SetCString("name", "Halvane");
        ePatois::Default()->Initialize(info, (outsettings_test::kAppResources / "patois_common").c_str());
        ePatois::Default()->LoadLanguage("en");
        wm = std::make_unique<orimapp_test::TestWindowManager>(&app, app.Purse());
        for (const char* kind : {"eView", "eCheckBox", "eTextField", "eButton", "eStaticText"})
            store.RegisterView(kind, eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("ePopup", outsettings_test::TestPopup::Factory);
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        wm.reset();
        ePatois::Startup();
        if (hadTZ)
            setenv("TZ", oldTZ.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // An event starting at the time, with two categories and two tags.
    static zRecord Event(const char* start) {
        zRecord event;
        gxVidmoorFlatEventRec_v3 flat(&event);
        flat.SetTitle("Launch");
        flat.SetSummary("About it");
        event.SetCString("scheduledStartTime", start);
        flat.SetPrivacyStatus(gxVidmoorAPI::kPrivacyUnlisted);
        zRecord categories("categories");
        for (const char* c :
             {R"({"kind":"vidmoor#videoCategory","id":"22","snippet":{"title":"People & Blogs"}})",
              R"({"kind":"vidmoor#videoCategory","id":"30","snippet":{"title":"Sports"}})"}) {
            auto* category = new zRecord();
            bJSON::RecordFromUTF8(*category, c);
            categories.AddChild(category);
        }
        flat.SetCategories(categories);
        flat.SetCategoryID("30");
        flat.AddTag("a");
        flat.AddTag("b");
        return event;
    }
    TestDialog* Open(const zRecord& event) {
        auto* dialog = new TestDialog(*app.Purse(), 0, &event, api);
        const std::string xml =
            outsettings_test::gui_of(outsettings_test::kAppResources / "vidmoor_scheduler_dialog_gui.xml",
                                     "vidmoor_scheduler_dialog_gui");
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='520' height='420'/></window>");
        eWindow* window = wm->NewWindow(description, zRecord(), 0);
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app.Purse(), xml.c_str(), &top), 0);
        sash = new eSash(app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        window->EmbedGlass(dialog);
        wm->Drain();
        return dialog;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    template <class V> void Edit(const char* name, unsigned variable, V value) {
        sash->LockWrite();
        if constexpr (std::is_same_v<V, const char*>)
            View(name)->SetCString(variable, value, 1);
        else
            View(name)->SetInt32(variable, value, 1);
        sash->UnlockWrite();
        wm->Drain();
    }
    std::string Start(TestDialog& d) {
        zString out;
        gxVidmoorFlatEventRec_v3(&d.Event()).StartDate().ToIOS8601String(out);
        return out.Str();
    }
    const zRecord& Items(const char* name) {
        return static_cast<outsettings_test::TestPopup*>(View(name))->items;
    }

    bool hadTZ = false;
    std::string oldTZ;
    orimapp_test::TestApp app;
    std::unique_ptr<orimapp_test::TestWindowManager> wm;
    ePhoenix store;
    eSash* sash = nullptr;
    gxVidmoorAPI_v3 api;
};

TEST_F(SchedulerTest, TheViewsShowTheEventInLocalTime) {
    TestDialog* d = Open(Event("2030-01-31T23:30:00Z"));
    EXPECT_EQ(View("vidmoor_event_start_month")->AsInt32(kSelected, -1), 0);
    EXPECT_EQ(View("vidmoor_event_start_day")->AsInt32(kSelected, -1), 30);
    EXPECT_EQ(Items("vidmoor_event_start_day").ChildCount(), 31);
    EXPECT_STREQ(View("vidmoor_event_start_year")->AsCString(kText, ""), "2030");
    EXPECT_STREQ(View("vidmoor_event_start_time")->AsCString(kTitle, ""), "11:30pm");
    EXPECT_EQ(Items("vidmoor_event_start_time").ChildCount(), 48);
    EXPECT_EQ(Items("vidmoor_event_start_month").ChildCount(), 12);
    EXPECT_FALSE(View("vidmoor_event_end_time_enabled")->AsBool(kValue, true));
    EXPECT_TRUE(View("vidmoor_event_end_month")->IsGhosted(false)) << "no end date";
    EXPECT_STREQ(View("vidmoor_event_title_name")->AsCString(kText, ""), "Launch");
    EXPECT_STREQ(View("vidmoor_event_tags")->AsCString(kText, ""), "a,b");
    EXPECT_EQ(View("vidmoor_event_priv_stat")->AsInt32(kSelected, -1), 1);
    const zRecord& categories = Items("vidmoor_event_category");
    ASSERT_EQ(categories.ChildCount(), 2);
    EXPECT_STREQ(categories.Child(0)->AsCString(kTitle, ""), "People + Blogs");
    EXPECT_STREQ(categories.Child(1)->AsCString(z4CC("cmnd"), ""), "cmd_category_changed_30");
    EXPECT_EQ(View("vidmoor_event_category")->AsInt32(kSelected, -1), 1) << "the event's category";
    (void)d;
}

TEST_F(SchedulerTest, DateChangesAreTakenOnlyWhenTheyGiveAValidHalfHour) {
    TestDialog* d = Open(Event("2030-01-31T23:30:00Z"));
    Edit("vidmoor_event_start_month", kSelected, 1);
    EXPECT_EQ(Start(*d), "2030-02-01T23:30:00Z") << "day 31 is not in February";
    EXPECT_EQ(View("vidmoor_event_start_day")->AsInt32(kSelected, -1), 0);
    EXPECT_EQ(Items("vidmoor_event_start_day").ChildCount(), 28);
    Edit("vidmoor_event_start_year", kText, "1999");
    EXPECT_EQ(Start(*d), "2030-02-01T23:30:00Z") << "an out-of-range year is ignored";
    Edit("vidmoor_event_start_year", kText, "2031");
    EXPECT_EQ(Start(*d), "2031-02-01T23:30:00Z");
    Edit("vidmoor_event_start_time", kSelected, 21);
    EXPECT_EQ(Start(*d), "2031-02-01T10:30:00Z");
    EXPECT_STREQ(View("vidmoor_event_start_time")->AsCString(kTitle, ""), "10:30am");
    Edit("vidmoor_event_start_day", kSelected, 13);
    EXPECT_EQ(Start(*d), "2031-02-14T10:30:00Z");

    // Turning the end date on puts it an hour after the start.
    Edit("vidmoor_event_start_time", kSelected, 47);
    Edit("vidmoor_event_end_time_enabled", kValue, 1);
    ASSERT_TRUE(d->HandleCommand("cmd_vidmoor_toggle_end_date"));
    EXPECT_STREQ(d->Event().AsCString("scheduledEndTime", ""), "2031-02-15T00:30:00Z");
    EXPECT_FALSE(View("vidmoor_event_end_month")->IsGhosted(true));
    EXPECT_STREQ(View("vidmoor_event_end_time")->AsCString(kTitle, ""), "12:30am");

    // The privacy popup and the category commands change the record.
    Edit("vidmoor_event_priv_stat", kSelected, 2);
    EXPECT_STREQ(d->Event().AsCString("status", ""), "private");
    ASSERT_TRUE(d->HandleCommand("cmd_category_changed_22"));
    EXPECT_STREQ(d->Event().AsCString("categoryId", ""), "22");
    ASSERT_TRUE(d->HandleCommand("cmd_category_changed_99"));
    EXPECT_STREQ(d->Event().AsCString("categoryId", ""), "22") << "not one of the categories";
}

TEST_F(SchedulerTest, SaveRefusesWhatTheServiceWouldRefuseAndReturnsTheEditedEvent) {
    const std::string title100(100, 't');
    const std::string title101(101, 't');
    const std::string description5001(5001, 'd');
    const struct {
        const char* start;
        const char* startYear; // typed after the dialog filled the field; null: as filled
        bool endOn;
        const char* end;
        const char* title;
        const char* description;
        const char* message;
        const char* informative;
    } cases[] = {
        {"2030-06-01T10:00:00Z", "1999", false, nullptr, "T", "D", "vidmoor_early_date_warning", ""},
        {"2030-06-01T10:00:00Z", "9001", false, nullptr, "T", "D",
         "The event must start and end before 12/31/2032, 12:00 AM.", ""},
        {"2030-06-01T10:00:00Z", "-5", false, nullptr, "T", "D",
         "The event must start and end before 12/31/2032, 12:00 AM.", ""},
        {"2029-12-31T23:30:00Z", nullptr, false, nullptr, "T", "D", "vidmoor_early_date_warning", ""},
        {"2030-06-01T10:00:00Z", nullptr, true, "2030-06-01T10:00:00Z", "T", "D", "vidmoor_cant_set_date",
         "vidmoor_end_needs_greater_start"},
        {"2032-12-31T00:00:00Z", nullptr, false, nullptr, "T", "D",
         "The event must start and end before 12/31/2032, 12:00 AM.", ""},
        {"2030-06-01T10:00:00Z", nullptr, false, nullptr, title101.c_str(), "D",
         "The Title may be at most 100 bytes long.", ""},
        {"2030-06-01T10:00:00Z", nullptr, false, nullptr, "T", description5001.c_str(),
         "The Description may be at most 5000 bytes long.", ""},
        {"2030-06-01T10:00:00Z", nullptr, false, nullptr, title100.c_str(), "D", nullptr, nullptr},
        {"2030-06-01T10:00:00Z", nullptr, true, "2030-06-01T12:00:00Z", "T", "D", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + (c.startYear ? c.startYear : "") + " " +
                     std::to_string(strlen(c.title)));
        zRecord event = Event(c.start);
        if (c.end) event.SetCString("scheduledEndTime", c.end);
        TestDialog* d = Open(event);
        if (c.startYear) {
            sash->LockWrite();
            View("vidmoor_event_start_year")->SetCString(kText, c.startYear, 0);
            sash->UnlockWrite();
        }
        Edit("vidmoor_event_end_time_enabled", kValue, c.endOn ? 1 : 0);
        Edit("vidmoor_event_title_name", kText, c.title);
        Edit("vidmoor_event_description", kText, c.description);
        Edit("vidmoor_event_tags", kText, ",a, b,,c");
        ASSERT_TRUE(d->HandleCommand("cmd_save"));
        if (c.message) {
            ASSERT_EQ(d->alerts.size(), 1u);
            EXPECT_EQ(d->alerts[0].first, c.message);
            EXPECT_EQ(d->alerts[0].second, c.informative);
            continue;
        }
        EXPECT_TRUE(d->alerts.empty());
        std::unique_ptr<zRecord> result(d->BuildResultRecord());
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->AsInt32(z4CC("bttn"), 0), 1);
        ASSERT_EQ(result->ChildCount(), 1);
        zRecord* saved = result->Child(0);
        gxVidmoorFlatEventRec_v3 flat(saved);
        EXPECT_STREQ(flat.Title(), c.title);
        EXPECT_EQ(flat.HasEndDate(), c.endOn) << "an end that is off is not returned";
        ASSERT_EQ(flat.TagCount(), 3);
        EXPECT_STREQ(flat.TagAtIndex(0), "a");
        EXPECT_STREQ(flat.TagAtIndex(1), "b");
        EXPECT_STREQ(flat.TagAtIndex(2), "c");
    }
    TestDialog* cancelled = Open(Event("2030-06-01T10:00:00Z"));
    ASSERT_TRUE(cancelled->HandleCommand("cmd_cancel"));
    std::unique_ptr<zRecord> result(cancelled->BuildResultRecord());
    EXPECT_EQ(result->AsInt32(z4CC("bttn"), 0), 2);
    EXPECT_EQ(result->ChildCount(), 0);
}

TEST(SchedulerMenus, TagsTimesAndDays) {
    const struct {
        const char* text;
        std::vector<std::string> tags;
    } cases[] = {
        {",a, b,,c", {"a", "b", "c"}}, {"  x ,y", {"x ", "y"}}, {"\t\n\a,,", {}}, {"", {}}, {"one", {"one"}},
        {"a,\tb c,", {"a", "b c"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> tags;
        gxVidmoorSchedulerDialogGlass::SplitTags(c.text, tags);
        EXPECT_EQ(tags, c.tags) << c.text;
    }
    std::vector<std::string> times;
    gxVidmoorSchedulerDialogGlass::TimeMenu(times);
    ASSERT_EQ(times.size(), 48u);
    EXPECT_EQ(times[0], "12:00am");
    EXPECT_EQ(times[1], "12:30am");
    EXPECT_EQ(times[23], "11:30am");
    EXPECT_EQ(times[24], "12:00pm");
    EXPECT_EQ(times[47], "11:30pm");
    std::vector<std::string> days;
    gxVidmoorSchedulerDialogGlass::DayMenu(2, 2024, days);
    EXPECT_EQ(days.size(), 29u);
    EXPECT_EQ(days.back(), "29");
    gxVidmoorSchedulerDialogGlass::DayMenu(13, 2024, days);
    EXPECT_TRUE(days.empty());
}

} // namespace
