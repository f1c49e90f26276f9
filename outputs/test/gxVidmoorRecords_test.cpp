// The video service's records read from the JSON the service sends, edited
// through their typed views, and its UTC dates with their local-time forms.
#include <gtest/gtest.h>

#include "bJSON.h"
#include "gxVidmoorAPI.h"
#include "gxVidmoorAPIStructure.h"
#include "gxVidmoorISO8601_Date.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zString.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

class VidmoorBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
};
testing::Environment* const gVidmoorBootEnv = testing::AddGlobalTestEnvironment(new VidmoorBootEnv);

// Sets the time zone for one test and puts the earlier one back.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            fHad = true;
            fOld = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        if (fHad)
            setenv("TZ", fOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string fOld;
    bool fHad = false;
};

std::string iso(const gxVidmoorISO8601_Date& d) {
    zString out;
    return d.ToIOS8601String(out);
}

std::string human(const gxVidmoorISO8601_Date& d) {
    zString out;
    return d.ToHumanReadableString(out);
}

std::unique_ptr<zRecord> parse(const char* json) {
    auto r = std::make_unique<zRecord>();
    EXPECT_TRUE(bJSON::RecordFromUTF8(*r, json)) << json;
    return r;
}

const char* or_none(const char* t) {
    return t ? t : "<none>";
}

TEST(VidmoorDate, TextsParseFieldByField) {
    struct Case {
        const char* text;
        const char* expect; // written back
    } cases[] = {
        {"2013-05-01T18:30:00.000Z", "2013-05-01T18:30:00Z"},
        {"2013-05-01T18:30:00Z", "2013-05-01T18:30:00Z"},
        {"2013-05-01T18:30:07.123456Z", "2013-05-01T18:30:07Z"},
        // An offset from UTC in place of "Z" is moved to UTC, across a day and a year.
        {"2013-05-01T20:30:00+02:00", "2013-05-01T18:30:00Z"},
        {"2013-05-01T20:30:00.250+0200", "2013-05-01T18:30:00Z"},
        {"2012-12-31T21:15:00-05:30", "2013-01-01T02:45:00Z"},
        {"2013-05-01T18:30:00+00:00", "2013-05-01T18:30:00Z"},
        {"2013-05-01T18:30:00+99:00", "2013-05-01T18:30:00Z"}, // not an offset: as written
        // Reading stops at the first field that does not match; the rest keep
        // the starting value (1970-01-01 00:00:00).
        {"2013-05-01", "2013-05-01T00:00:00Z"},
        {"2013-05-01 18:30:00Z", "2013-05-01T00:00:00Z"},
        {"2013-5", "2013-05-01T00:00:00Z"},
        {"", "1970-01-01T00:00:00Z"},
        {nullptr, "1970-01-01T00:00:00Z"},
        {"next tuesday", "1970-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(iso(gxVidmoorISO8601_Date(c.text)), c.expect);
    }
    // Assignment keeps the fields the text does not reach.
    gxVidmoorISO8601_Date d("2013-05-01T18:30:45Z");
    d = "2014-07";
    EXPECT_EQ(iso(d), "2014-07-01T18:30:45Z");
    d = "";
    EXPECT_EQ(iso(d), "2014-07-01T18:30:45Z");
    d = "garbage";
    EXPECT_EQ(iso(d), "2014-07-01T18:30:45Z");
    const gxVidmoorISO8601_Date copy(d);
    EXPECT_TRUE(copy == d);
}

TEST(VidmoorDate, DefaultIsTheCurrentUTCTime) {
    const std::time_t before = std::time(nullptr);
    const gxVidmoorISO8601_Date now;
    const std::time_t after = std::time(nullptr);
    std::tm t{};
    t.tm_year = now.year - 1900;
    t.tm_mon = now.month - 1;
    t.tm_mday = now.day;
    t.tm_hour = now.hour;
    t.tm_min = now.minute;
    t.tm_sec = now.second;
    const std::time_t when = timegm(&t);
    EXPECT_GE(when, before);
    EXPECT_LE(when, after);
}

TEST(VidmoorDate, LocalTimeFollowsTheZone) {
    {
        ScopedZone zone("UTC0");
        EXPECT_EQ(human(gxVidmoorISO8601_Date("2013-05-01T00:00:00Z")), "05/01/2013, 12:00 AM");
        EXPECT_EQ(human(gxVidmoorISO8601_Date("2013-05-01T12:00:00Z")), "05/01/2013, 12:00 PM");
        EXPECT_EQ(human(gxVidmoorISO8601_Date("2013-05-01T23:59:00Z")), "05/01/2013, 11:59 PM");
        EXPECT_EQ(human(gxVidmoorISO8601_Date("2013-05-01T01:05:00Z")), "05/01/2013, 01:05 AM");
    }
    ScopedZone zone("EST5EDT,M3.2.0,M11.1.0");
    struct Case {
        const char* utc;
        const char* shown;
    } cases[] = {
        {"2013-05-01T18:30:00Z", "05/01/2013, 02:30 PM"}, // daylight saving: 4 hours behind
        {"2013-01-15T18:30:00Z", "01/15/2013, 01:30 PM"}, // standard time: 5 hours behind
        {"2013-01-01T03:00:00Z", "12/31/2012, 10:00 PM"}, // the day and year before
    };
    for (const Case& c : cases)
        EXPECT_EQ(human(gxVidmoorISO8601_Date(c.utc)), c.shown) << c.utc;

    // Hour 24 is the next day's hour 0 (here 20:00 local).
    gxVidmoorISO8601_Date late("2013-05-01T00:00:00Z");
    late.hour = 24;
    int32_t d, mo, y, h, mi, s;
    late.GetLocalTime(d, mo, y, h, mi, s);
    EXPECT_EQ(std::to_string(mo) + "/" + std::to_string(d) + " " + std::to_string(h), "5/1 20");

    // Local to UTC, on both sides of the change to daylight saving.
    gxVidmoorISO8601_Date set;
    set.SetLocalTime(1, 5, 2013, 14, 30, 0);
    EXPECT_EQ(iso(set), "2013-05-01T18:30:00Z");
    set.SetLocalTime(15, 1, 2013, 13, 30, 5);
    EXPECT_EQ(iso(set), "2013-01-15T18:30:05Z");
    set.SetLocalTime(31, 12, 2012, 22, 0, 0);
    EXPECT_EQ(iso(set), "2013-01-01T03:00:00Z");
    set.GetLocalTime(d, mo, y, h, mi, s);
    EXPECT_EQ((std::vector<int>{d, mo, y, h, mi, s}), (std::vector<int>{31, 12, 2012, 22, 0, 0}));
}

TEST(VidmoorDate, ComparisonsAndMonthLengths) {
    const char* ordered[] = {"2012-12-31T23:59:59Z", "2013-01-01T00:00:00Z", "2013-01-01T00:00:01Z",
                             "2013-01-01T00:01:00Z", "2013-01-01T01:00:00Z", "2013-01-02T00:00:00Z",
                             "2013-02-01T00:00:00Z"};
    const int n = int(sizeof ordered / sizeof ordered[0]);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const gxVidmoorISO8601_Date a(ordered[i]), b(ordered[j]);
            SCOPED_TRACE(std::string(ordered[i]) + " vs " + ordered[j]);
            EXPECT_EQ(a == b, i == j);
            EXPECT_EQ(a < b, i < j);
            EXPECT_EQ(a <= b, i <= j);
            EXPECT_EQ(a > b, i > j);
            EXPECT_EQ(a >= b, i >= j);
        }
    struct Case {
        int month, year, days;
    } cases[] = {{2, 2016, 29}, {2, 2015, 28},  {2, 2000, 29}, {2, 2100, 28},  {2, 1900, 28},  {1, 2015, 31},
                 {4, 2015, 30}, {6, 2015, 30},  {9, 2015, 30}, {11, 2015, 30}, {12, 2015, 31}, {7, 2015, 31},
                 {8, 2015, 31}, {13, 2015, -1}, {0, 2015, -1}, {-3, 2015, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(gxVidmoorISO8601_Date::days_in_month(c.month, c.year), c.days) << c.month << "/" << c.year;
}

const char kBroadcast[] = R"({
  "kind": "VIDMOOR#LIVEBROADCAST",
  "id": "bc-1",
  "snippet": {"title": "Match day", "description": "Finals", "scheduledStartTime": "2013-05-01T18:30:00.000Z",
              "categoryId": "17", "tags": ["one", "two"]},
  "status": {"lifeCycleStatus": "ready", "privacyStatus": "Unlisted"},
  "contentDetails": {"boundStreamId": "st-9", "monitorStream": {"enableMonitorStream": "true"}}
})";

TEST(VidmoorRecords, BroadcastReadsAndEdits) {
    auto record = parse(kBroadcast);
    gxVidmoorEventRec_v3 b(record.get());
    EXPECT_TRUE(b.IsValid()); // the kind in capitals still counts
    EXPECT_STREQ(b.Kind(), "VIDMOOR#LIVEBROADCAST");
    EXPECT_STREQ(b.EventID(), "bc-1");
    EXPECT_STREQ(b.Title(), "Match day");
    EXPECT_STREQ(b.Description(), "Finals");
    EXPECT_STREQ(b.EventStatus(), "ready");
    EXPECT_EQ(b.PrivacyStatus(), gxVidmoorAPI::kPrivacyUnlisted);
    EXPECT_STREQ(b.BoundedStreamID(), "st-9");
    EXPECT_TRUE(b.MonitorStreamEnabled());
    EXPECT_STREQ(b.CategoryID(), "17");
    ASSERT_NE(b.GetTagsRecord(), nullptr);
    EXPECT_EQ(b.GetTagsRecord()->ChildCount(), 2);
    gxVidmoorISO8601_Date start, end("2000-01-01T00:00:00Z");
    ASSERT_TRUE(b.StartTime(start));
    EXPECT_EQ(iso(start), "2013-05-01T18:30:00Z");
    EXPECT_FALSE(b.HasEndDate());
    EXPECT_FALSE(b.EndTime(end));
    EXPECT_EQ(iso(end), "2000-01-01T00:00:00Z");

    b.SetTitle(nullptr); // no text: no change
    EXPECT_STREQ(b.Title(), "Match day");
    b.SetTitle("Semi final");
    b.setPrivacyStatus(7); // out of range: no change
    EXPECT_EQ(b.PrivacyStatus(), gxVidmoorAPI::kPrivacyUnlisted);
    b.setPrivacyStatus(gxVidmoorAPI::kPrivacyPrivate);
    b.SetMonitorStreamEnabled(false);
    zRecord stream;
    stream.SetCString("id", "st-10");
    b.SetBoundedStreamRecord(stream);
    auto tags = std::make_unique<zRecord>();
    zRecord* tag = new zRecord();
    tag->SetCString(z4CC("valu"), "new");
    tags->AddChild(tag);
    b.SetTagsRecord(tags.release());
    zString json;
    bJSON::RecordToJSON(json, *record);
    auto again = parse(json.Str());
    gxVidmoorEventRec_v3 c(again.get());
    EXPECT_TRUE(c.IsValid());
    EXPECT_STREQ(c.Title(), "Semi final");
    EXPECT_EQ(c.PrivacyStatus(), gxVidmoorAPI::kPrivacyPrivate);
    EXPECT_STREQ(or_none(again->Child(2)->Child(0)->AsCString("enableMonitorStream", nullptr)), "false");
    EXPECT_FALSE(c.MonitorStreamEnabled());
    EXPECT_STREQ(c.BoundedStreamID(), "st-10");
    ASSERT_NE(c.GetTagsRecord(), nullptr);
    ASSERT_EQ(c.GetTagsRecord()->ChildCount(), 1); // the old tags went
    EXPECT_STREQ(c.GetTagsRecord()->Child(0)->AsCString(z4CC("valu"), ""), "new");
}

TEST(VidmoorRecords, BroadcastValidityAndMissingParts) {
    struct Case {
        const char* json;
        bool valid;
    } cases[] = {
        {R"({"kind":"vidmoor#liveBroadcast","id":"a","snippet":{},"status":{},"contentDetails":{}})", true},
        {R"({"kind":"vidmoor#liveStream","id":"a","snippet":{},"status":{},"contentDetails":{}})", false},
        {R"({"id":"a","snippet":{},"status":{},"contentDetails":{}})", false},
        {R"({"kind":"vidmoor#liveBroadcast","snippet":{},"status":{},"contentDetails":{}})", false},
        {R"({"kind":"vidmoor#liveBroadcast","id":"a","status":{},"contentDetails":{}})", false},
        {R"({"kind":"vidmoor#liveBroadcast","id":"a","snippet":{},"contentDetails":{}})", false},
        {R"({"kind":"vidmoor#liveBroadcast","id":"a","snippet":{},"status":{}})", false},
    };
    for (const Case& c : cases) {
        auto r = parse(c.json);
        EXPECT_EQ(gxVidmoorEventRec_v3(r.get()).IsValid(), c.valid) << c.json;
    }
    // A setter makes the sub-record it needs, and the view then counts it.
    auto r = parse(R"({"kind":"vidmoor#liveBroadcast","id":"a","snippet":{}})");
    gxVidmoorEventRec_v3 b(r.get());
    EXPECT_EQ(b.EventStatus(), nullptr);
    EXPECT_EQ(b.PrivacyStatus(), -1);
    EXPECT_EQ(b.BoundedStreamID(), nullptr);
    EXPECT_FALSE(b.IsValid());
    b.SetEventStatus("created");
    b.SetBoundedStreamID("s");
    EXPECT_TRUE(b.IsValid());
    EXPECT_STREQ(r->Child(1)->AsCString(zRecord::kXMLTagID, ""), "status");
    EXPECT_STREQ(r->Child(2)->AsCString(zRecord::kXMLTagID, ""), "contentDetails");

    // Over no record: nothing, and no crash.
    gxVidmoorEventRec_v3 none(nullptr);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.Kind(), nullptr);
    EXPECT_EQ(none.Title(), nullptr);
    EXPECT_EQ(none.PrivacyStatus(), -1);
    none.SetTitle("x");
    none.SetMonitorStreamEnabled(true);
    none.SetTagsRecord(nullptr);
    EXPECT_EQ(none.Title(), nullptr);
    EXPECT_FALSE(none.MonitorStreamEnabled());
}

const char kStream[] = R"({
  "kind": "vidmoor#liveStream", "id": "st-9",
  "snippet": {"title": "Main", "description": "Camera 1"},
  "cdn": {"format": "720p", "ingestionType": "rtmp",
          "ingestionInfo": {"streamName": "abcd-1234", "ingestionAddress": "rtmp://a.example/live2",
                            "backupIngestionAddress": "rtmp://b.example/live2?backup=1"}},
  "status": {"streamStatus": "active"}
})";

TEST(VidmoorRecords, StreamAndItsDestination) {
    auto record = parse(kStream);
    gxVidmoorIngestionStreamRec_v3 s(record.get());
    EXPECT_TRUE(s.IsValid());
    EXPECT_EQ(s.Format(), gxVidmoorAPI::kFormat720p);
    EXPECT_STREQ(s.IngestionType(), "rtmp");
    EXPECT_STREQ(s.IngestionStreamName(), "abcd-1234");
    EXPECT_FALSE(s.IsCustomStream());

    zRecord destination;
    destination.SetCString("left over", "x");
    s.GetDestination(destination);
    EXPECT_FALSE(destination.ExistsName("left over"));
    gxVidmoorDestinationRec_v3 d(&destination);
    EXPECT_TRUE(d.IsValid());
    EXPECT_STREQ(d.IngestionStreamID(), "st-9");
    EXPECT_STREQ(d.IngestionStreamName(), "abcd-1234");
    EXPECT_STREQ(d.IngestionAddress(), "rtmp://a.example/live2");
    EXPECT_STREQ(d.BackupIngestionAddress(), "rtmp://b.example/live2?backup=1");
    EXPECT_EQ(d.IngestionFormat(), gxVidmoorAPI::kFormat720p);
    EXPECT_EQ(d.BackupIngestionStreamName(), nullptr);

    // Edited in the destination, taken back by the stream of that id only.
    d.SetIngestionAddress("rtmp://c.example/live");
    d.SetIngestionFormat(gxVidmoorAPI::kFormat1080p);
    d.SetIngestionFormat(unsigned(-1)); // ignored
    d.SetIngestionFormat(20);           // no name: ignored
    EXPECT_EQ(d.IngestionFormat(), gxVidmoorAPI::kFormat1080p);
    auto other =
        parse(R"({"kind":"vidmoor#liveStream","id":"st-1","snippet":{},"cdn":{"ingestionInfo":{}}})");
    gxVidmoorIngestionStreamRec_v3 o(other.get());
    o.SetDesination(destination);
    EXPECT_EQ(o.IngestionAddress(), nullptr);
    s.SetDesination(destination);
    EXPECT_STREQ(s.IngestionAddress(), "rtmp://c.example/live");
    EXPECT_EQ(s.Format(), gxVidmoorAPI::kFormat1080p);
    EXPECT_STREQ(s.IngestionStreamName(), "abcd-1234");

    s.SetFormat(99); // no name: ignored
    EXPECT_EQ(s.Format(), gxVidmoorAPI::kFormat1080p);
    s.SetCustomStream(true);
    EXPECT_TRUE(s.IsCustomStream());

    // A stream without "cdn" gets "ingestionInfo" made under a new "cdn".
    auto bare = parse(R"({"kind":"vidmoor#liveStream","id":"st-2","snippet":{}})");
    gxVidmoorIngestionStreamRec_v3 b(bare.get());
    EXPECT_FALSE(b.IsValid());
    b.SetIngestionStreamName("key");
    EXPECT_TRUE(b.IsValid());
    zRecord* cdn = bare->Child(1);
    EXPECT_STREQ(cdn->AsCString(zRecord::kXMLTagID, ""), "cdn");
    ASSERT_EQ(cdn->ChildCount(), 1);
    EXPECT_STREQ(cdn->Child(0)->AsCString("streamName", ""), "key");

    // A destination made from scratch: the URL record appears untagged.
    zRecord fresh("destinations");
    gxVidmoorDestinationRec_v3 f(&fresh);
    EXPECT_FALSE(f.IsValid());
    EXPECT_EQ(f.IngestionFormat(), -1);
    f.SetIngestionStreamName("n");
    EXPECT_TRUE(f.IsValid());
    EXPECT_FALSE(fresh.Child(0)->ExistsID(zRecord::kXMLTagID));
    zRecord wrongTag("destination");
    wrongTag.AddChild(new zRecord());
    EXPECT_FALSE(gxVidmoorDestinationRec_v3(&wrongTag).IsValid());
}

zRecord* flat_event() {
    auto* r = new zRecord();
    r->SetCString("id", "bc-1");
    r->SetCString("title", "Match");
    r->SetCString("scheduledStartTime", "2013-05-01T18:30:00Z");
    r->SetCString("status", "public");
    zRecord* destinations = new zRecord("destinations");
    destinations->SetCString("stream_id", "default_stream_id");
    destinations->AddChild(new zRecord());
    r->AddChild(destinations);
    zRecord* categories = new zRecord("categories");
    for (const char* id : {"1", "17", "22"}) {
        zRecord* c = new zRecord();
        c->SetCString("id", id);
        categories->AddChild(c);
    }
    r->AddChild(categories);
    return r;
}

TEST(VidmoorRecords, FlatEventTagsCategoriesAndDates) {
    std::unique_ptr<zRecord> r(flat_event());
    gxVidmoorFlatEventRec_v3 e(r.get());
    EXPECT_TRUE(e.IsValid());
    EXPECT_EQ(e.BoundedStreamID(), nullptr); // the placeholder stream
    EXPECT_EQ(e.PrivacyStatus(), gxVidmoorAPI::kPrivacyPublic);
    EXPECT_EQ(iso(e.StartDate()), "2013-05-01T18:30:00Z");
    EXPECT_FALSE(e.HasEndDate());
    e.SetEndDate(gxVidmoorISO8601_Date("2013-05-01T20:00:00.5Z"));
    EXPECT_STREQ(r->AsCString("scheduledEndTime", ""), "2013-05-01T20:00:00Z");
    EXPECT_TRUE(e.HasEndDate());
    e.RemoveEndDate();
    EXPECT_FALSE(e.HasEndDate());
    e.RemoveEndDate();

    // Tags.
    EXPECT_FALSE(e.HasTags());
    EXPECT_FALSE(e.RemoveTag("none"));
    e.AddTag("a");
    e.AddTag("b");
    e.AddTag("c");
    EXPECT_EQ(e.TagCount(), 3);
    EXPECT_FALSE(e.RemoveTag("zz"));
    EXPECT_TRUE(e.RemoveTag("b"));
    EXPECT_FALSE(e.RemoveTag(5));
    EXPECT_STREQ(or_none(e.TagAtIndex(1)), "c");
    EXPECT_EQ(e.TagAtIndex(2), nullptr);
    EXPECT_EQ(e.TagAtIndex(-1), nullptr);
    auto more = parse(R"({"tags":["x","y"]})");
    e.AddTags(more->Child(0));
    EXPECT_EQ(e.TagCount(), 4);
    EXPECT_STREQ(or_none(e.TagAtIndex(3)), "y");
    EXPECT_TRUE(e.RemoveTag(0));
    EXPECT_STREQ(or_none(e.TagAtIndex(0)), "c");
    e.ClearTags();
    EXPECT_FALSE(e.HasTags());

    // Categories: only ids among them are taken.
    e.SetCategoryID("17");
    EXPECT_STREQ(or_none(e.CategoryID()), "17");
    e.SetCategoryID("99");
    EXPECT_STREQ(or_none(e.CategoryID()), "17");
    e.SetCategoryID(2);
    EXPECT_STREQ(or_none(e.CategoryID()), "22");
    e.SetCategoryID(3);
    EXPECT_STREQ(or_none(e.CategoryID()), "22");
    EXPECT_EQ(e.CategoryCount(), 3);
    zRecord replacement("anything");
    zRecord* only = new zRecord();
    only->SetCString("id", "5");
    replacement.AddChild(only);
    e.SetCategories(replacement);
    EXPECT_EQ(e.CategoryCount(), 1);
    EXPECT_TRUE(e.IsValid());
    e.SetCategoryID("5");
    EXPECT_STREQ(or_none(e.CategoryID()), "5");
    e.ClearCategories();
    EXPECT_FALSE(e.HasCategories());
    e.SetCategoryID("5");
    EXPECT_STREQ(or_none(e.CategoryID()), "5");

    // Privacy texts; partner flag.
    e.SetStatus(gxVidmoorAPI::kPrivacyUnlisted);
    EXPECT_STREQ(r->AsCString("status", ""), "unlisted");
    e.SetPrivacyStatus(9);
    EXPECT_EQ(e.Status(), gxVidmoorAPI::kPrivacyUnlisted);
    EXPECT_FALSE(e.Partner());
    e.SetPartner(true);
    EXPECT_TRUE(e.Partner());

    // A destination of a real stream replaces the old one.
    zRecord* real = new zRecord("destinations");
    real->SetCString("stream_id", "st-9");
    real->AddChild(new zRecord());
    e.SetDesination(real);
    EXPECT_EQ(e.GetDestination(), real);
    EXPECT_STREQ(or_none(e.BoundedStreamID()), "st-9");
    int destinations = 0;
    for (const zRecord* child : r->ChildList())
        if (std::string(child->AsCString(zRecord::kXMLTagID, "")) == "destinations") ++destinations;
    EXPECT_EQ(destinations, 1);

    // Without its children the flat event is not valid.
    zRecord empty;
    gxVidmoorFlatEventRec_v3 missing(&empty);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.BoundedStreamID(), nullptr);
    EXPECT_EQ(missing.CategoryAtIndex(0), nullptr);
    gxVidmoorFlatEventRec_v3 none(nullptr);
    none.AddTag("x");
    none.SetCategories(replacement);
    none.SetStartDate(gxVidmoorISO8601_Date());
    EXPECT_EQ(none.TagCount(), 0);
    EXPECT_FALSE(none.IsValid());
}

TEST(VidmoorRecords, Categories) {
    struct Case {
        const char* json;
        bool valid;
        bool assignable;
    } cases[] = {
        {R"({"kind":"vidmoor#videoCategory","id":"17","snippet":{"title":"Sports","assignable":true}})", true,
         true},
        {R"({"kind":"Vidmoor#VideoCategory","id":"18","snippet":{"title":"Short","assignable":false}})", true,
         false},
        {R"({"kind":"vidmoor#videoCategory","id":"19","snippet":{"title":"Old"}})", true, false},
        {R"({"kind":"vidmoor#videoCategory","snippet":{"title":"No id"}})", false, false},
        {R"({"kind":"vidmoor#videoCategory","id":"20"})", false, false},
    };
    for (const Case& c : cases) {
        auto r = parse(c.json);
        gxVidmoorCategoryRec_v3 cat(r.get());
        EXPECT_EQ(cat.IsValid(), c.valid) << c.json;
        EXPECT_EQ(cat.Assignable(), c.assignable) << c.json;
    }
    auto r = parse(cases[0].json);
    gxVidmoorCategoryRec_v3 cat(r.get());
    EXPECT_STREQ(cat.CategoryID(), "17");
    EXPECT_STREQ(cat.Title(), "Sports");
}

} // namespace
