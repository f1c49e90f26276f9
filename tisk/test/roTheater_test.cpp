// The engine's boot and event keys, and the theater: the timeline's table,
// its containers, associations, warped launches and title expressions.
#include "roEventKeys.h"
#include "roTheater.h"
#include "roTisk.h"
#include "zBoot.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zTable.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string XML(const zRecord& record) {
    zBuffer buffer;
    EXPECT_EQ(zXML::RecordToBuffer(buffer, record, zXML::kAttributes), 0);
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

TEST(TiskBoot, ModuleStartsAfterTheCoreAndRegistersEveryKey) {
    // The boot runs in a new process of this program: it starts and stops process-wide state,
    // and a copy of this process would carry what the tests before it booted and stopped.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            zBoot::Startup();
            int wrong = 0;
            for (const ro_event_key_name& key : kRoEventKeyNames) {
                if (zStringID::ID(key.name) != static_cast<int>(key.id)) ++wrong;
                if (std::string(zStringID::Default()->StringForID(static_cast<int>(key.id), "")) != key.name)
                    ++wrong;
            }
            zBoot::Shutdown();
            std::exit(wrong);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(TiskBoot, EventKeysTravelThroughXMLByName) {
    roTisk::string_defines();
    zRecord record("event");
    record.SetInt64(kRoStartTime, 1000000);
    record.SetBool(kRoInvisible, true);
    // Keys nothing reads still map both ways, so documents keep them.
    record.SetInt32(kRoLaunchedTime, 5);
    record.SetInt32(kRoCkKeyAngle, 60);
    record.SetInt32(kRoGUID, 7);
    const std::string xml = XML(record);
    EXPECT_NE(xml.find("start_time=\"1000000\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("launched_time=\"5\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("ck_key_angle=\"60\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("guid=\"7\""), std::string::npos) << xml;

    zRecord back;
    ASSERT_EQ(zXML::ParseBuffer(zXML::kAttributes, &back, xml.c_str(), static_cast<int>(xml.size())), 0);
    const zRecord* parsed = back.ChildCount() > 0 ? back.Child(0) : &back;
    EXPECT_EQ(parsed->AsInt64(kRoStartTime, 0), 1000000);
    EXPECT_EQ(parsed->AsInt32(kRoLaunchedTime, 0), 5);
    EXPECT_EQ(parsed->AsInt32(kRoCkKeyAngle, 0), 60);
    EXPECT_TRUE(parsed->AsBool(kRoInvisible, false));
}

TEST(TiskTheater, NewTheaterHasItsThreeContainers) {
    roTheater theater(1000000);
    theater.LockRead();
    zRecord* root = theater.GetRoot();
    ASSERT_EQ(root->ChildCount(), 3);
    EXPECT_EQ(root->Child(0)->RecordID(), theater.LiveContainer());
    EXPECT_EQ(root->Child(1)->RecordID(), theater.ArchiveContainer());
    EXPECT_EQ(root->Child(2)->RecordID(), theater.SharedConfigurationContainer());
    EXPECT_NE(theater.LiveContainer(), theater.ArchiveContainer());
    EXPECT_EQ(theater.Timescale(), 1000000);
    EXPECT_EQ(theater.Table()->TableName(), zString("theater"));
    theater.UnlockRead();
}

TEST(TiskTheater, EventsAreAddedFoundAndRemoved) {
    roTheater theater(1000000);
    theater.LockWrite();
    int shot = 0, layer = 0, media = 0, missing = 99;
    ASSERT_TRUE(theater.AddEvent(kRoEventGroup, 0, &shot));
    EXPECT_EQ(theater.GetRoot()->ChildCount(), 4);
    EXPECT_EQ(theater.GetRoot()->Child(3)->RecordID(), shot);
    EXPECT_FALSE(theater.AddEvent(kRoEventLayer, 123456789, &missing));
    EXPECT_EQ(missing, 99);
    ASSERT_TRUE(theater.AddEvent(kRoEventLayer, shot, &layer));
    ASSERT_TRUE(theater.AddEvent(kRoEventMedia, layer, &media, 12, 1000, 2000));

    zRecord* record = theater.GetRecord(media);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->AsInt32(kRoEventType, 0), kRoEventMedia);
    EXPECT_EQ(record->AsInt32(kRoSourceID, 0), 12);
    EXPECT_EQ(record->AsInt64(kRoStartTime, 0), 1000);
    EXPECT_EQ(record->AsInt64(kRoEndTime, 0), 2000);

    zRecord bare;
    roTheater::InitializeEventRecord(bare, kRoEventMedia, 0, 0, 0);
    EXPECT_EQ(bare.VariableCount(), 1);

    int found = -1;
    EXPECT_TRUE(theater.GetEventChild(shot, 0, &found));
    EXPECT_EQ(found, layer);
    EXPECT_FALSE(theater.GetEventChild(shot, 1, &found));
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(theater.GetEventChildByEventType(layer, kRoEventMedia, &found));
    EXPECT_EQ(found, media);
    EXPECT_FALSE(theater.GetEventChildByEventType(layer, kRoEventFilter, &found));

    int second = 0;
    theater.AddEvent(kRoEventMedia, layer, &second);
    theater.SetStringProperty(second, kRoUniqueID, "cam-2");
    EXPECT_TRUE(theater.GetEventChildByEventTypeAndUniqueID(layer, kRoEventMedia, "cam-2", &found));
    EXPECT_EQ(found, second);
    // A child without "unique_id" compares as the empty text.
    EXPECT_TRUE(theater.GetEventChildByEventTypeAndUniqueID(layer, kRoEventMedia, "", &found));
    EXPECT_EQ(found, media);

    EXPECT_FALSE(theater.DeleteEvent(theater.GetRoot()->RecordID()));
    EXPECT_FALSE(theater.DeleteEvent(987654321));
    zRecord* removed = theater.RemoveRecord(second);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(theater.GetRecord(second), nullptr);
    delete removed;
    EXPECT_TRUE(theater.DeleteEvent(shot));
    EXPECT_EQ(theater.GetRecord(media), nullptr);
    EXPECT_EQ(theater.Table()->Validate(), 0);
    theater.UnlockWrite();

    const int aux = theater.CreateAuxContainer();
    theater.LockRead();
    ASSERT_NE(theater.GetRecord(aux), nullptr);
    EXPECT_EQ(theater.GetRecord(aux)->AsInt32(kRoEventType, 0), kRoEventGroup);
    theater.UnlockRead();
}

TEST(TiskTheater, ActionsAreStartedAndCopied) {
    roTheater theater(1000000);
    theater.LockWrite();
    int a = 0, b = 0;
    theater.AddEvent(kRoEventMedia, theater.LiveContainer(), &a, 1);
    theater.AddEvent(kRoEventMedia, theater.LiveContainer(), &b, 2);
    theater.StartAction(a, 5000, 10000, 0x08);
    theater.SetInt32Property(b, kRoMarker, 77);
    theater.CopyAction(b, a);
    zRecord* target = theater.GetRecord(b);
    EXPECT_EQ(target->AsInt64(kRoActionTime, 0), 5000);
    EXPECT_EQ(target->AsInt64(kRoActionDuration, 0), 10000);
    EXPECT_EQ(target->AsInt32(kRoActionFlags, 0), 0x08);
    EXPECT_EQ(target->AsInt64(kRoPlayHead, -1), 0);
    EXPECT_EQ(target->AsInt32(kRoMarker, 0), 77) << "a source without a marker leaves the target's";
    theater.SetInt32Property(a, kRoMarker, 5);
    theater.CopyAction(b, a);
    EXPECT_EQ(target->AsInt32(kRoMarker, 0), 5);
    theater.UnlockWrite();
}

TEST(TiskTheater, CopyReplacesContentsWithNewIds) {
    roTheater source(1000000);
    roTheater target(1000000);
    int from = 0, child = 0, grandchild = 0, to = 0, old = 0;
    source.LockWrite();
    source.AddEvent(kRoEventLayer, source.LiveContainer(), &from);
    source.SetInt32Property(from, kRoZOrder, 3);
    source.AddEvent(kRoEventGroup, from, &child);
    source.AddEvent(kRoEventMedia, child, &grandchild, 42);
    source.UnlockWrite();
    target.LockWrite();
    target.AddEvent(kRoEventLayer, target.LiveContainer(), &to);
    target.AddEvent(kRoEventMedia, to, &old, 1);
    target.Copy(to, from, true, &source);
    zRecord* copied = target.GetRecord(to);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->RecordID(), to);
    EXPECT_EQ(copied->AsInt32(kRoZOrder, 0), 3);
    ASSERT_EQ(copied->ChildCount(), 1);
    EXPECT_EQ(target.GetRecord(old), nullptr);
    zRecord* c = copied->Child(0);
    EXPECT_NE(c->RecordID(), child);
    ASSERT_EQ(c->ChildCount(), 1);
    EXPECT_EQ(c->Child(0)->AsInt32(kRoSourceID, 0), 42);
    EXPECT_EQ(target.GetRecord(c->Child(0)->RecordID()), c->Child(0));
    EXPECT_EQ(target.Table()->Validate(), 0);
    target.UnlockWrite();
    // The source's read lock was given back: it can be written again.
    source.LockWrite();
    source.UnlockWrite();

    // A descendant copied onto its ancestor.
    source.LockWrite();
    source.Copy(from, grandchild, true);
    EXPECT_EQ(source.GetRecord(from)->AsInt32(kRoSourceID, 0), 42);
    EXPECT_EQ(source.GetRecord(from)->ChildCount(), 0);
    EXPECT_EQ(source.GetRecord(child), nullptr);
    EXPECT_EQ(source.Table()->Validate(), 0);
    source.GetRecord(from)->SetInt32(kRoZOrder, 3);
    source.AddEvent(kRoEventGroup, from, &child);
    source.UnlockWrite();

    // Within one theater, shallow, and onto itself.
    source.LockWrite();
    int other = 0;
    source.AddEvent(kRoEventLayer, source.LiveContainer(), &other);
    source.UnlockWrite();
    source.Copy(other, from, false);
    source.Copy(from, from, true);
    source.LockWrite();
    EXPECT_EQ(source.GetRecord(other)->AsInt32(kRoZOrder, 0), 3);
    EXPECT_EQ(source.GetRecord(other)->ChildCount(), 0);
    EXPECT_EQ(source.GetRecord(from)->ChildCount(), 1);
    source.UnlockWrite();
}

TEST(TiskTheater, SharedConfigurationRecordsAreFoundAtAnyDepth) {
    roTheater theater(1000000);
    theater.LockWrite();
    int id = -5;
    EXPECT_FALSE(theater.GetNamedSharedConfiguratonRecord(id, "chroma_key_data", false));
    EXPECT_EQ(id, -5);
    ASSERT_TRUE(theater.GetNamedSharedConfiguratonRecord(id, "chroma_key_data", true));
    int again = 0;
    ASSERT_TRUE(theater.GetNamedSharedConfiguratonRecord(again, "chroma_key_data", true));
    EXPECT_EQ(again, id);
    zRecord* deep = new zRecord("deep_config");
    theater.GetRecord(id)->AddChild(deep);
    EXPECT_TRUE(theater.GetNamedSharedConfiguratonRecord(again, "deep_config", false));
    EXPECT_EQ(again, deep->RecordID());
    theater.UnlockWrite();
}

TEST(TiskTheater, AssociationsAreStoredOncePerPair) {
    roTheater theater(1000000);
    const int covered[] = {3, 3, 4};
    const int others[] = {9};
    theater.AssociateEvents(7, covered, 3);
    theater.AssociateEvents(8, others, 1);
    int ids[4] = {};
    EXPECT_EQ(theater.GetAssociations(7, ids, 4), 2u);
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(ids[1], 4);
    theater.RemoveAllAssociations(7);
    EXPECT_EQ(theater.GetAssociations(7, ids, 4), 0u);
    EXPECT_FALSE(theater.IsAssociated(7, 3));
    EXPECT_TRUE(theater.IsAssociated(8, 9));
}

TEST(TiskTheater, WarpedLaunchTimesOutgrowTheirInlineRoom) {
    roTheater theater(1000000);
    long long time = -1;
    EXPECT_EQ(theater.FindWarpedLaunchTime(1, &time), -2082);
    for (int i = 1; i <= 120; ++i)
        theater.AddWarpedLaunchTime(i, i * 1000LL);
    for (int i = 1; i <= 120; ++i) {
        ASSERT_EQ(theater.FindWarpedLaunchTime(i, &time), 0);
        EXPECT_EQ(time, i * 1000LL);
    }
    // The first entry of an event wins.
    theater.AddWarpedLaunchTime(5, 1);
    theater.FindWarpedLaunchTime(5, &time);
    EXPECT_EQ(time, 5000);
}

TEST(TiskTheater, TitleExpressionsReachEachReaderOncePerChange) {
    roTheater theater(1000000);
    long long stampA = 0, stampB = 0;
    zRecord out;
    EXPECT_FALSE(theater.GetTitleExpressions(stampA, out));
    zRecord expressions("titles");
    expressions.SetCString("score", "3:1");
    theater.SetTitleExpressions(expressions);
    EXPECT_TRUE(theater.GetTitleExpressions(stampA, out));
    EXPECT_STREQ(out.AsCString("score", ""), "3:1");
    EXPECT_FALSE(theater.GetTitleExpressions(stampA, out));
    EXPECT_TRUE(theater.GetTitleExpressions(stampB, out));
    expressions.SetCString("score", "3:2");
    theater.SetTitleExpressions(expressions);
    EXPECT_TRUE(theater.GetTitleExpressions(stampA, out));
    EXPECT_STREQ(out.AsCString("score", ""), "3:2");
    theater.SetTitleExpressions(zRecord());
    EXPECT_FALSE(theater.GetTitleExpressions(stampB, out));
    EXPECT_STREQ(out.AsCString("score", ""), "3:2") << "nothing handed out is touched";
}

} // namespace
