// Evaluation of the timeline at a time: a table of timelines, each checked
// against the ordered entries it must yield, then actions, audio, limits and
// readers evaluating while a writer edits.
#include "moClock.h"
#include "moMediaIDs.h"
#include "roEventKeys.h"
#include "roRenderer.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "roTheaterPatron.h"
#include "roXISourceSDKPlugs.h"
#include "zRecord.h"
#include "zString.h"
#include "zTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef roTheaterPatron::ro_tp_entry Entry;
constexpr long long kSecond = 1000000;

class TimedRenderer : public roRenderer {
public:
    TimedRenderer(long long timescale, int classID) : m_timescale(timescale), m_class(classID) {}
    long long Timescale() override { return m_timescale; }
    int ClassID() override { return m_class; }
    long long LastTime(ro_time_type) override { return 500000; }

private:
    long long m_timescale;
    int m_class;
};

// A theater with named events and a renderer for every source id under 100;
// sources 50 and up have a timescale of 90 kHz, 60 and up are media files.
struct Timeline {
    roTheater theater{1000000};
    roRendererList renderers;
    std::map<int, std::string> names;

    Timeline() {
        for (int source = 1; source < 100; ++source) {
            const long long timescale = source >= 50 ? 90000 : 0;
            const int cls = static_cast<int>(source >= 60 ? z4CC("Rplm") : z4CC("Ttim"));
            renderers.InstallRenderer(new TimedRenderer(timescale, cls), source, 0, false);
        }
        theater.LockWrite();
    }
    ~Timeline() { renderers.RemoveAndDeleteAll(); }

    int add(ro_event_type type, int parent, const char* name, int source = 0, long long start = 0,
            long long end = 0) {
        int id = 0;
        EXPECT_TRUE(theater.AddEvent(type, parent, &id, source, start, end));
        names[id] = name;
        return id;
    }
    int live() const { return theater.LiveContainer(); }
    zRecord& rec(int id) { return *theater.GetRecord(id); }
    // A layer with one channel holding one media event of the source.
    int layer(const char* name, int source, int parent = 0) {
        const int l = add(kRoEventLayer, parent ? parent : live(), name);
        const int c = add(kRoEventGroup, l, (std::string(name) + ".ch").c_str());
        add(kRoEventMedia, c, (std::string(name) + ".m").c_str(), source);
        return l;
    }
    void action(int id, long long time, long long duration, int flags) {
        theater.StartAction(id, time, duration, flags);
    }

    std::string name(int id) const {
        auto it = names.find(id);
        return it == names.end() ? "?" + std::to_string(id) : it->second;
    }
    std::string describe(const Entry* entries, int count) const {
        std::string out;
        for (int i = 0; i < count; ++i) {
            const Entry& e = entries[i];
            std::string s;
            switch (e.kind) {
            case 1:
                s = "m:" + name(e.eventID) + "@" + std::to_string(e.localTime / 1000);
                break;
            case 2:
                s = "t<:" + name(e.eventID);
                break;
            case 3:
                s = "t>:" + name(e.eventID);
                break;
            case 4:
                s = "|";
                break;
            case 5:
                s = "[" + name(e.record ? e.record->RecordID() : 0);
                if (e.zOrder) s += " z" + std::to_string(e.zOrder);
                if (e.sceneID) s += " s" + std::to_string(e.sceneID);
                break;
            case 6:
                s = "]";
                break;
            case 7:
                s = "f<:" + name(e.eventID);
                break;
            case 8:
                s = "f>:" + name(e.eventID);
                break;
            default:
                s = "?";
            }
            if (e.invisible) s += "~";
            out += (out.empty() ? "" : " ") + s;
        }
        return out;
    }

    // Evaluates the live container at a time.
    std::string evaluate(long long time, int kind = static_cast<int>(kMoVideo), int forced = 0,
                         int* result = nullptr) {
        roTheaterPatron patron(theater, renderers, kind);
        mo_time_rec tick{};
        tick.media_time = time;
        tick.warped_time = static_cast<double>(time);
        patron.SetCurrentTime(tick);
        Entry entries[200];
        int count = -1;
        const int r = patron.GetNextEvents(entries, 200, &count, 0, forced);
        if (result) *result = r;
        EXPECT_LE(count, 200);
        return describe(entries, count);
    }
};

struct TimelineCase {
    const char* what;
    std::function<void(Timeline&)> build;
    long long time;
    const char* expected;
};

const TimelineCase kCases[] = {
    {"empty live container", [](Timeline&) {}, 0, ""},
    {"one layer, one channel, one media event", [](Timeline& t) { t.layer("L", 1); }, 0, "[L m:L.m@0 ]"},
    {"overlapping layers keep their order; z-order 1 comes after, -1 before",
     [](Timeline& t) {
         t.layer("A", 1);
         t.rec(t.layer("C", 3)).SetInt32(kRoZOrder, 1);
         t.layer("B", 2);
         t.rec(t.layer("D", 4)).SetInt32(kRoZOrder, -1);
     },
     0, "[D z-1 m:D.m@0 ] [A m:A.m@0 ] [B m:B.m@0 ] [C z1 m:C.m@0 ]"},
    {"a layer's scene reaches its media; z-orders add up",
     [](Timeline& t) {
         const int shot = t.add(kRoEventGroup, t.live(), "S");
         t.rec(shot).SetInt32(kRoZOrder, 2);
         const int l = t.layer("L", 1, shot);
         t.rec(l).SetInt32(kRoSceneID, 9);
         t.rec(l).SetInt32(kRoZOrder, 3);
     },
     0, "[L z5 s9 m:L.m@0 ]"},
    {"a transition covering two layers",
     [](Timeline& t) {
         const int a = t.layer("A", 1);
         const int tr = t.add(kRoEventTransition, t.live(), "T", 20);
         const int b = t.layer("B", 2);
         const int ids[] = {a, b};
         t.theater.AssociateEvents(tr, ids, 2);
     },
     0, "t<:T [A m:A.m@0 ] | [B m:B.m@0 ] | t>:T"},
    {"a transition covering one of two layers closes after it; separators go on",
     [](Timeline& t) {
         const int tr = t.add(kRoEventTransition, t.live(), "T", 20);
         const int a = t.layer("A", 1);
         t.layer("B", 2);
         t.theater.AssociateEvents(tr, &a, 1);
     },
     0, "t<:T [A m:A.m@0 ] | t>:T [B m:B.m@0 ] |"},
    {"a transition whose event is not among its siblings is a plain group",
     [](Timeline& t) {
         const int tr = t.add(kRoEventTransition, t.live(), "T", 20);
         t.layer("A", 1);
         const int elsewhere = t.layer("X", 2, t.theater.ArchiveContainer());
         t.theater.AssociateEvents(tr, &elsewhere, 1);
     },
     0, "[A m:A.m@0 ]"},
    {"filters wrap their siblings, ends in reverse order",
     [](Timeline& t) {
         const int l = t.add(kRoEventLayer, t.live(), "L");
         const int c = t.add(kRoEventGroup, l, "C");
         t.add(kRoEventMedia, c, "M", 1);
         t.add(kRoEventFilter, l, "F1", 30);
         t.add(kRoEventFilter, l, "F2", 31);
     },
     0, "[L m:M@0 f<:F1 f<:F2 f>:F2 f>:F1 ]"},
    {"a level defers at most five filter ends; further filters act as groups",
     [](Timeline& t) {
         const int l = t.add(kRoEventLayer, t.live(), "L");
         for (int i = 1; i <= 7; ++i)
             t.add(kRoEventFilter, l, ("F" + std::to_string(i)).c_str(), 30 + i);
     },
     0, "[L f<:F1 f<:F2 f<:F3 f<:F4 f<:F5 f>:F5 f>:F4 f>:F3 f>:F2 f>:F1 ]"},
    {"media inside its start and end",
     [](Timeline& t) {
         const int l = t.add(kRoEventLayer, t.live(), "L");
         t.add(kRoEventMedia, l, "early", 1, 0, kSecond);
         t.add(kRoEventMedia, l, "late", 2, kSecond, 2 * kSecond);
     },
     kSecond, "[L m:late@0 ]"},
    {"an end time is exclusive",
     [](Timeline& t) {
         const int l = t.add(kRoEventLayer, t.live(), "L");
         t.add(kRoEventMedia, l, "M", 1, kSecond, 2 * kSecond);
     },
     2 * kSecond, "[L ]"},
    {"an empty gap between two media events",
     [](Timeline& t) {
         const int l = t.add(kRoEventLayer, t.live(), "L");
         t.add(kRoEventMedia, l, "a", 1, 0, kSecond);
         t.add(kRoEventMedia, l, "b", 2, 2 * kSecond, 3 * kSecond);
     },
     kSecond + kSecond / 2, "[L ]"},
    {"an invisible layer marks everything below it",
     [](Timeline& t) {
         t.rec(t.layer("A", 1)).SetBool(kRoInvisible, true);
         t.layer("B", 2);
     },
     0, "[A~ m:A.m@0~ ]~ [B m:B.m@0 ]"},
    {"events without a type and reserved events' children are skipped",
     [](Timeline& t) {
         const int l = t.add(kRoEventLayer, t.live(), "L");
         zRecord* untyped = new zRecord;
         untyped->SetInt32(kRoSourceID, 1);
         t.rec(l).AddChild(untyped);
         const int reserved = t.add(kRoEventReserved, l, "R");
         t.add(kRoEventMedia, reserved, "hidden", 2);
     },
     0, "[L ]"},
    {"a media event without a source draws nothing",
     [](Timeline& t) { t.add(kRoEventMedia, t.add(kRoEventLayer, t.live(), "L"), "M"); }, 0, "[L ]"},
    {"a link stands for the event it names",
     [](Timeline& t) {
         const int target = t.add(kRoEventMedia, t.theater.ArchiveContainer(), "target", 5);
         const int l = t.add(kRoEventLayer, t.live(), "L");
         const int link = t.add(kRoEventLink, l, "link", 5);
         t.rec(link).SetInt32(kRoLinkedToID, target);
         const int broken = t.add(kRoEventLink, l, "broken", 6);
         t.rec(broken).SetInt32(kRoLinkedToID, 987654321);
     },
     0, "[L m:target@0 ]"},
    {"looping: 10 s action at 12 s plays at 2 s",
     [](Timeline& t) { t.action(t.add(kRoEventMedia, t.live(), "M", 1), 0, 10 * kSecond, 0x02); },
     12 * kSecond, "m:M@2000"},
    {"holding: 10 s action at 12 s stays at 10 s",
     [](Timeline& t) { t.action(t.add(kRoEventMedia, t.live(), "M", 1), 0, 10 * kSecond, 0x08); },
     12 * kSecond, "m:M@10000"},
    {"running: elapsed time while inside the action",
     [](Timeline& t) { t.action(t.add(kRoEventMedia, t.live(), "M", 1), 2 * kSecond, 10 * kSecond, 0x08); },
     5 * kSecond, "m:M@3000"},
    {"before its start an action stays at its beginning",
     [](Timeline& t) { t.action(t.add(kRoEventMedia, t.live(), "M", 1), 2 * kSecond, 10 * kSecond, 0x08); },
     kSecond, "m:M@0"},
    {"ended and deleted",
     [](Timeline& t) { t.action(t.add(kRoEventMedia, t.live(), "M", 1), 0, kSecond, 0x04); }, 2 * kSecond,
     ""},
    {"ended and hidden",
     [](Timeline& t) { t.action(t.add(kRoEventMedia, t.live(), "M", 1), 0, kSecond, 0x100); }, 2 * kSecond,
     ""},
    {"no end flag: the elapsed time goes on",
     [](Timeline& t) { t.action(t.add(kRoEventMedia, t.live(), "M", 1), 0, kSecond, 0); }, 3 * kSecond,
     "m:M@3000"},
    {"held with media out 2 s",
     [](Timeline& t) {
         const int m = t.add(kRoEventMedia, t.live(), "M", 55);
         t.action(m, 0, 10 * kSecond, 0x08);
         t.rec(m).SetInt64(kRoMediaOut, 2 * kSecond);
     },
     12 * kSecond, "m:M@8000"},
    {"held with media out -2 s",
     [](Timeline& t) {
         const int m = t.add(kRoEventMedia, t.live(), "M", 55);
         t.action(m, 0, 10 * kSecond, 0x08);
         t.rec(m).SetInt64(kRoMediaOut, -2 * kSecond);
     },
     12 * kSecond, "m:M@2000"},
    {"media in is where playing starts",
     [](Timeline& t) {
         const int m = t.add(kRoEventMedia, t.live(), "M", 55);
         t.action(m, 0, 10 * kSecond, 0x08);
         t.rec(m).SetInt64(kRoMediaIn, 3 * kSecond);
     },
     kSecond, "m:M@4000"},
    {"media in is ignored with flag 0x10",
     [](Timeline& t) {
         const int m = t.add(kRoEventMedia, t.live(), "M", 55);
         t.action(m, 0, 10 * kSecond, 0x18);
         t.rec(m).SetInt64(kRoMediaIn, 3 * kSecond);
     },
     kSecond, "m:M@1000"},
    {"flag 0x20 stays at the in point",
     [](Timeline& t) {
         const int m = t.add(kRoEventMedia, t.live(), "M", 55);
         t.action(m, 0, 10 * kSecond, 0x20);
         t.rec(m).SetInt64(kRoMediaIn, 3 * kSecond);
     },
     5 * kSecond, "m:M@3000"},
    {"play speed 2 doubles the elapsed time before the in point is added",
     [](Timeline& t) {
         const int m = t.add(kRoEventMedia, t.live(), "M", 55);
         t.action(m, 0, 10 * kSecond, 0x08);
         t.rec(m).SetInt64(kRoMediaIn, kSecond);
         t.rec(m).SetFloat(kRoPlaySpeed, 2.0f);
     },
     2 * kSecond, "m:M@5000"},
};

TEST(TiskTheaterPatron, TimelinesEvaluateToTheirEntries) {
    for (const TimelineCase& c : kCases) {
        Timeline t;
        c.build(t);
        EXPECT_EQ(t.evaluate(c.time), c.expected) << c.what;
        EXPECT_EQ(t.theater.Table()->Validate(), 0);
        t.theater.UnlockWrite();
    }
}

TEST(TiskTheaterPatron, EntriesCarryTheirFields) {
    Timeline t;
    const int shot = t.add(kRoEventGroup, t.live(), "S");
    const int l = t.add(kRoEventLayer, shot, "L");
    t.rec(l).SetInt32(kRoSceneID, 4);
    t.rec(l).SetInt32(kRoChannelID, 2);
    t.action(l, 0, 4 * kSecond, 0x08);
    const int c = t.add(kRoEventGroup, l, "C");
    const int m = t.add(kRoEventMedia, c, "M", 55);
    t.rec(m).SetInt32(kRoChannelID, 7);
    t.rec(m).SetInt32(kRoZOrder, 6);
    t.rec(m).SetFloat(kRoPlaySpeed, 0.5f);
    t.action(m, 0, 10 * kSecond, 0x08 | 0x200);

    roTheaterPatron patron(t.theater, t.renderers, static_cast<int>(kMoVideo));
    mo_time_rec tick{};
    tick.media_time = 2 * kSecond;
    patron.SetCurrentTime(tick);
    Entry entries[8];
    for (Entry& e : entries)
        e.status = 0x1; // bits other than the action's stay
    int count = 0;
    ASSERT_EQ(patron.GetNextEvents(entries, 8, &count, 0, 0), 0);
    ASSERT_EQ(count, 3);
    const Entry& begin = entries[0];
    EXPECT_EQ(begin.kind, roTheaterPatron::kLayerBegin);
    EXPECT_EQ(begin.parentID, shot);
    EXPECT_EQ(begin.sceneID, 4);
    EXPECT_EQ(begin.channelID, 2);
    EXPECT_FLOAT_EQ(begin.progress, 0.5f);
    const Entry& media = entries[1];
    EXPECT_EQ(media.kind, roTheaterPatron::kMedia);
    roRenderer* renderer = nullptr;
    t.renderers.BorrowRenderer(55, &renderer);
    EXPECT_EQ(media.renderer, renderer);
    EXPECT_EQ(media.eventID, m);
    EXPECT_EQ(media.parentID, l);
    EXPECT_EQ(media.record, &t.rec(c));
    EXPECT_EQ(media.sourceID, 55);
    EXPECT_EQ(media.channelID, 7);
    EXPECT_EQ(media.sceneID, 4);
    EXPECT_EQ(media.zOrder, 6);
    EXPECT_EQ(media.localTime, kSecond);
    EXPECT_EQ(media.renderTime, 90000);
    EXPECT_FLOAT_EQ(media.progress, 0.1f);
    EXPECT_EQ(media.status, 0x1 | 0x200 | 0x800);
    EXPECT_EQ(entries[2].kind, roTheaterPatron::kLayerEnd);
    EXPECT_EQ(entries[2].sceneID, 4);
    t.theater.UnlockWrite();
}

// A media entry of a looping action tells its renderer where the loop starts and ends, in the
// renderer's timescale (90 kHz here), so that a read across the end goes on from the start.
TEST(TiskTheaterPatron, ALoopingMediaEntryCarriesItsLoop) {
    const struct Case {
        const char* what;
        int flags;
        long long in, out; // media in and out; -1 and 0 for none
        long long start, end;
    } cases[] = {
        {"the whole action", 0x02, -1, 0, 0, 900000},
        {"from the media in to the media out", 0x02, 2 * kSecond, kSecond, 180000, 810000},
        {"a media out counted from the start", 0x02, kSecond, -6 * kSecond, 90000, 540000},
        {"in and out ignored", 0x12, 2 * kSecond, kSecond, 0, 900000},
        {"held at its in point", 0x22, 2 * kSecond, 0, -1, -1},
        {"not looping", 0x08, 2 * kSecond, kSecond, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Timeline t;
        const int m = t.add(kRoEventMedia, t.live(), "M", 55);
        t.action(m, 0, 10 * kSecond, c.flags);
        if (c.in >= 0) t.rec(m).SetInt64(kRoMediaIn, c.in);
        if (c.out != 0) t.rec(m).SetInt64(kRoMediaOut, c.out);
        roTheaterPatron patron(t.theater, t.renderers, static_cast<int>(kMoAudio));
        mo_time_rec tick{};
        tick.media_time = 5 * kSecond;
        patron.SetCurrentTime(tick);
        Entry entries[2]{};
        int count = 0;
        ASSERT_EQ(patron.GetNextEvents(entries, 2, &count, 0, 0), 0);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(entries[0].loopStart, c.start);
        EXPECT_EQ(entries[0].loopEnd, c.end);
        t.theater.UnlockWrite();
    }
}

TEST(TiskTheaterPatron, FinishedEventsAreDeletedAfterTheFrame) {
    Timeline t;
    const int tr = t.add(kRoEventTransition, t.live(), "T", 20);
    const int a = t.layer("A", 1);
    t.theater.AssociateEvents(tr, &a, 1);
    t.action(tr, 0, kSecond, 0x04);
    t.theater.UnlockWrite();

    roTheaterPatron patron(t.theater, t.renderers, static_cast<int>(kMoVideo));
    mo_time_rec tick{};
    tick.media_time = 2 * kSecond;
    patron.SetCurrentTime(tick);
    Entry entries[16];
    int count = 0;
    t.theater.LockRead();
    patron.GetNextEvents(entries, 16, &count, 0, 0);
    patron.GetNextEvents(entries, 16, &count, 0, 0);
    t.theater.UnlockRead();
    EXPECT_EQ(t.describe(entries, count), "[A m:A.m@0 ]");
    EXPECT_EQ(patron.FinishedCount(), 1u) << "listed once however often it is evaluated";
    patron.FlushEventUpdates();
    t.theater.LockRead();
    EXPECT_EQ(t.theater.GetRecord(tr), nullptr);
    EXPECT_FALSE(t.theater.IsAssociated(tr, a));
    EXPECT_NE(t.theater.GetRecord(a), nullptr);
    t.theater.UnlockRead();
}

TEST(TiskTheaterPatron, AudioDropsHeldEventsForeignMediaAndActionlessFiles) {
    Timeline t;
    const int l = t.add(kRoEventLayer, t.live(), "L");
    t.action(t.add(kRoEventMedia, l, "held", 1), 0, kSecond, 0x08);
    t.rec(t.add(kRoEventMedia, l, "video only", 2)).SetInt32(kRoMediaType, static_cast<int>(kMoVideo));
    t.rec(t.add(kRoEventMedia, l, "audio only", 3)).SetInt32(kRoMediaType, static_cast<int>(kMoAudio));
    t.add(kRoEventMedia, l, "file without action", 61);
    t.action(t.add(kRoEventMedia, l, "playing file", 62), 0, 10 * kSecond, 0x08);
    t.add(kRoEventFilter, l, "filter without action", 30);
    const int audio = static_cast<int>(kMoAudio);
    EXPECT_EQ(t.evaluate(2 * kSecond, audio), "[L m:audio only@0 m:playing file@2000 ]");
    EXPECT_EQ(
        t.evaluate(2 * kSecond),
        "[L m:held@1000 m:video only@0 m:file without action@0 m:playing file@2000 f<:filter without action "
        "f>:filter without action ]");
    t.theater.UnlockWrite();
}

TEST(TiskTheaterPatron, LimitsAreCountedAndChecked) {
    Timeline t;
    for (int i = 0; i < 4; ++i)
        t.layer(("L" + std::to_string(i)).c_str(), 1 + i);
    roTheaterPatron patron(t.theater, t.renderers, static_cast<int>(kMoVideo));
    Entry entries[5];
    int count = 0;
    ASSERT_EQ(patron.GetNextEvents(entries, 5, &count, 0, 0), 0);
    EXPECT_GE(count, 5) << "a full array is told by the count";
    EXPECT_EQ(t.describe(entries, 5), "[L0 m:L0.m@0 ] [L1 m:L1.m@0");
    EXPECT_EQ(patron.GetNextEvents(entries, 5, &count, 987654321, 0), -2134);
    EXPECT_EQ(count, 0);

    // More children than one level holds: the rest are left out, never overrun.
    const int crowded = t.add(kRoEventLayer, t.theater.ArchiveContainer(), "crowd");
    for (int i = 0; i < 60; ++i)
        t.add(kRoEventMedia, crowded, "x", 1);
    for (int i = 0; i < 8; ++i)
        t.add(kRoEventFilter, crowded, "f", 30);
    Entry many[200];
    ASSERT_EQ(patron.GetNextEvents(many, 200, &count, t.theater.ArchiveContainer(), 0), 0);
    EXPECT_EQ(count, 2 + roTheaterPatron::kMaxChildren);
    t.theater.UnlockWrite();
}

TEST(TiskTheaterPatron, LinkCyclesDeepNestingAndSharedLinksStayBounded) {
    Timeline t;
    // A layer holding a link to itself, and two groups linking to each other.
    const int l = t.add(kRoEventLayer, t.live(), "L");
    t.rec(t.add(kRoEventLink, l, "self")).SetInt32(kRoLinkedToID, l);
    const int a = t.add(kRoEventGroup, t.theater.ArchiveContainer(), "A");
    const int b = t.add(kRoEventGroup, t.theater.ArchiveContainer(), "B");
    t.rec(t.add(kRoEventLink, a, "to B")).SetInt32(kRoLinkedToID, b);
    t.rec(t.add(kRoEventLink, b, "to A")).SetInt32(kRoLinkedToID, a);
    t.add(kRoEventMedia, b, "M", 1);
    t.rec(t.add(kRoEventLink, l, "to A")).SetInt32(kRoLinkedToID, a);
    EXPECT_EQ(t.evaluate(0), "[L m:M@0 ]");

    // Nesting deeper than evaluation goes.
    int parent = t.live();
    for (int i = 0; i < 100; ++i)
        parent = t.add(kRoEventLayer, parent, "deep");
    roTheaterPatron patron(t.theater, t.renderers, static_cast<int>(kMoVideo));
    Entry entries[400];
    int count = 0;
    ASSERT_EQ(patron.GetNextEvents(entries, 400, &count, 0, 0), 0);
    EXPECT_LT(count, 100);
    int depth = 0;
    for (int i = 0; i < count; ++i)
        depth += entries[i].kind == roTheaterPatron::kLayerBegin ? 1
                 : entries[i].kind == roTheaterPatron::kLayerEnd ? -1
                                                                 : 0;
    EXPECT_EQ(depth, 0) << "every layer begun is ended";

    // Forty-nine links to one group on each of twenty levels: shared, not multiplied.
    int level = t.add(kRoEventGroup, t.theater.ArchiveContainer(), "bottom");
    for (int i = 0; i < 20; ++i) {
        const int above = t.add(kRoEventGroup, t.theater.ArchiveContainer(), "level");
        for (int j = 0; j < roTheaterPatron::kMaxChildren; ++j)
            t.rec(t.add(kRoEventLink, above, "link")).SetInt32(kRoLinkedToID, level);
        level = above;
    }
    const int container = t.add(kRoEventGroup, t.theater.ArchiveContainer(), "top");
    t.rec(t.add(kRoEventLink, container, "link")).SetInt32(kRoLinkedToID, level);
    ASSERT_EQ(patron.GetNextEvents(entries, 400, &count, container, 0), 0);
    EXPECT_EQ(count, 0);
    t.theater.UnlockWrite();
}

TEST(TiskTheaterPatron, WarpedActionsStartFromTheirLaunch) {
    Timeline t;
    const int m = t.add(kRoEventMedia, t.live(), "M", 1);
    t.action(m, 0, 100 * kSecond, 0x80 | 0x08);
    t.rec(m).SetInt32(kRoPlayFlags, 0x02);
    roTheaterPatron patron(t.theater, t.renderers, static_cast<int>(kMoVideo));
    Entry entries[4];
    int count = 0;
    mo_time_rec tick{};
    tick.media_time = 50 * kSecond;
    tick.warped_time = 3.0 * kSecond;
    patron.SetCurrentTime(tick);
    patron.GetNextEvents(entries, 4, &count, 0, 0);
    EXPECT_EQ(t.describe(entries, count), "m:M@3000") << "the first evaluation uses the warped time";
    long long launch = 0;
    ASSERT_EQ(t.theater.FindWarpedLaunchTime(m, &launch), 0);
    EXPECT_EQ(launch, 50 * kSecond - 500000) << "less the renderer's last time";
    tick.media_time = 52 * kSecond;
    patron.SetCurrentTime(tick);
    patron.GetNextEvents(entries, 4, &count, 0, 0);
    EXPECT_EQ(t.describe(entries, count), "m:M@2500");
    // The forced flags apply to every event.
    const int plain = t.add(kRoEventMedia, t.live(), "P", 2);
    t.action(plain, 0, kSecond, 0);
    patron.GetNextEvents(entries, 4, &count, 0, 0x100);
    EXPECT_EQ(t.describe(entries, count), "m:M@2500");
    t.theater.UnlockWrite();
}

TEST(TiskTheaterPatron, LocalTimeOfOneEvent) {
    Timeline t;
    const int m = t.add(kRoEventMedia, t.live(), "M", 1);
    t.action(m, kSecond, 10 * kSecond, 0);
    t.rec(m).SetInt64(kRoMediaIn, 2 * kSecond);
    roTheaterPatron patron(t.theater, t.renderers, static_cast<int>(kMoVideo));
    long long render = -1, local = -1;
    patron.GetLocalTime(4 * kSecond, t.rec(m), 0x02, 1000000, 600, 0, &render, &local);
    EXPECT_EQ(local, 5 * kSecond);
    EXPECT_EQ(render, 3000);
    const int none = t.add(kRoEventMedia, t.live(), "N", 1);
    patron.GetLocalTime(4 * kSecond, t.rec(none), 0, 1000000, 600, 0, &render, &local);
    EXPECT_EQ(local, 0);
    EXPECT_EQ(render, 0);
    t.theater.UnlockWrite();
}

// A source-SDK renderer that asks for shot events.
class SDKRenderer : public roRenderer, public roXISourceSDKPlugs {
public:
    SDKRenderer(const char* id, bool wants) : m_id(id), m_wants(wants) {}
    int ClassID() override { return static_cast<int>(z4CC("gxSH")); }
    int QueryInterface(const char* name, void** out) override { return Concrete_QueryInterface(name, out); }
    int AddRef() override { return Concrete_AddRef(); }
    int Release() override { return Concrete_Release(); }
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "roXISourceSDKPlugs"))
            return GetInterface(static_cast<roXISourceSDKPlugs*>(this), out);
        return roRenderer::Concrete_QueryInterface(name, out);
    }
    bool isHDVSource() override { return false; }
    void GetSourceSDKUniqueID(zString& out) override { out = m_id; }
    bool WantShotEvents() override { return m_wants; }

private:
    const char* m_id;
    bool m_wants;
};

TEST(TiskTheaterPatron, SourceSDKShotStatesFollowTransitions) {
    Timeline t;
    SDKRenderer a("cam-a", true), b("cam-b", true), quiet("cam-q", false);
    auto media = [](roRenderer* r) {
        Entry e{};
        e.kind = roTheaterPatron::kMedia;
        e.renderer = r;
        return e;
    };
    auto marker = [](int kind) {
        Entry e{};
        e.kind = kind;
        return e;
    };
    const Entry entries[] = {marker(roTheaterPatron::kLayerBegin),      media(&quiet),
                             marker(roTheaterPatron::kTransitionBegin), media(&a),
                             marker(roTheaterPatron::kSeparator),       media(&b),
                             marker(roTheaterPatron::kTransitionEnd),   media(&b),
                             marker(roTheaterPatron::kLayerEnd)};
    roTheaterPatron patron(t.theater, t.renderers, static_cast<int>(kMoVideo));
    std::map<std::string, unsigned> states;
    EXPECT_EQ(patron.NotifySourceSDKShotEvents(entries, states, nullptr, 9, 0, 0x40, 0, false, false), 0);
    EXPECT_TRUE(states.empty()) << "the snapshot maker's passes tell nobody";
    EXPECT_EQ(patron.NotifySourceSDKShotEvents(entries, states, nullptr, 9, 0, 0, 0, false, false), 9);
    EXPECT_EQ(states, (std::map<std::string, unsigned>{{"cam-a", 2}, {"cam-b", 8}}));
    EXPECT_EQ(a.RefCount(), 1) << "the interface was given back";
    const Entry live[] = {media(&a)};
    patron.NotifySourceSDKShotEvents(live, states, nullptr, 1, 0, 0, 0, false, false);
    EXPECT_EQ(states["cam-a"], 8u);
    t.theater.UnlockWrite();
}

TEST(TiskTheaterPatronConcurrency, ReadersEvaluateWhileAWriterEdits) {
    Timeline t;
    for (int i = 0; i < 6; ++i)
        t.layer(("L" + std::to_string(i)).c_str(), 1 + i);
    t.theater.UnlockWrite();

    std::atomic<bool> stop{false};
    std::atomic<int> malformed{0};
    std::atomic<long long> evaluations{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            roTheaterPatron patron(t.theater, t.renderers, static_cast<int>(r == 2 ? kMoAudio : kMoVideo));
            Entry entries[400];
            long long stamp = 0;
            zRecord titles;
            for (long long step = 0; !stop.load() || step < 50; ++step) {
                mo_time_rec tick{};
                tick.media_time = step * 33333;
                tick.warped_time = static_cast<double>(tick.media_time);
                patron.SetCurrentTime(tick);
                int count = 0;
                t.theater.LockRead();
                patron.GetNextEvents(entries, 400, &count, 0, 0);
                int depth = 0;
                for (int i = 0; i < count && i < 400; ++i) {
                    if (entries[i].kind == roTheaterPatron::kLayerBegin) ++depth;
                    if (entries[i].kind == roTheaterPatron::kLayerEnd) --depth;
                    if (depth < 0) break;
                }
                if (depth != 0 || count > 400) ++malformed;
                t.theater.UnlockRead();
                patron.FlushEventUpdates();
                t.theater.GetTitleExpressions(stamp, titles);
                ++evaluations;
            }
        });
    }
    for (int step = 0; step < 400; ++step) {
        t.theater.LockWrite();
        const int l = t.layer("W", 1 + step % 40);
        t.action(l, step * 1000LL, 2000, step % 2 ? 0x04 : (0x80 | 0x08));
        if (step % 3 == 0) {
            int first = 0;
            t.theater.GetEventChild(t.live(), 0, &first);
            t.theater.DeleteEvent(first);
        }
        t.theater.UnlockWrite();
        zRecord titles;
        titles.SetInt32("step", step);
        t.theater.SetTitleExpressions(titles);
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(malformed.load(), 0);
    EXPECT_GE(evaluations.load(), 150);
    t.theater.LockRead();
    EXPECT_EQ(t.theater.Table()->Validate(), 0);
    t.theater.UnlockRead();
}

} // namespace
