#include "zTable.h"
#include "zRecord.h"

#include "observer_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace observer_test;

namespace {

constexpr unsigned int kAny = 0xFFFFFFFFu;
constexpr unsigned int kSize = z4CC("size");
constexpr unsigned int kName = z4CC("name");
constexpr unsigned int kWhat = zRecord::kWhatID;

zRecord* tagged(int size) {
    zRecord* r = new zRecord;
    r->SetInt32(kSize, size);
    return r;
}

// A table whose messages go to observers held by a thread-less handler, so
// a test drains them when it wants.
class TableTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (RecordingObserver* o : {&all, &other})
            handler.RemoveObserver(o->ObserverID());
    }
    void watch(RecordingObserver& o) { handler.AddObserver(&o); }
    int drain() { return handler.drain(); }
    // Record ids of the delivered messages of one kind.
    static std::vector<int> ids_of(RecordingObserver& o, unsigned int what) {
        std::vector<int> out;
        for (auto& d : o.deliveries)
            if (d.what == what) out.push_back(zTable::Msg_RecordID(d.message.get()));
        return out;
    }

    CountingHandler handler;
    RecordingObserver all, other;
};

TEST_F(TableTest, ANewTableHasAnEmptyRootThatCannotBeRemoved) {
    zTable table("docs", 0, nullptr);
    ASSERT_NE(nullptr, table.Root());
    EXPECT_NE(0, table.RootID());
    EXPECT_EQ(table.RootID(), table.Root()->RecordID());
    EXPECT_EQ(&table, table.Root()->Table());
    EXPECT_EQ(1, table.TotalRecordCount());
    EXPECT_STREQ("docs", table.TableName());
    EXPECT_FALSE(table.IsUndoAble());
    EXPECT_EQ(-1, table.RemoveRecord(table.RootID()));
    EXPECT_EQ(nullptr, table.RemoveReturnRecord(table.RootID()));
    EXPECT_EQ(-1, table.RemoveRecord(0x7FFFFFF0));
    EXPECT_EQ(nullptr, table.GetRecord(0x7FFFFFF0));
    EXPECT_EQ(table.Root(), table.GetRecord(table.RootID()));
    EXPECT_EQ(0, table.Validate());
}

TEST_F(TableTest, TableAndRecordIdsAreUniqueAcrossTables) {
    zTable a("a", 0, nullptr), b("b", 0, nullptr);
    EXPECT_NE(a.TableID(), b.TableID());
    std::set<int> ids{a.RootID(), b.RootID()};
    for (int i = 0; i < 10; ++i) {
        ids.insert(a.InsertRecord(new zRecord));
        ids.insert(b.InsertRecord(new zRecord));
    }
    EXPECT_EQ(22u, ids.size());
    EXPECT_EQ(0u, ids.count(0));
}

TEST_F(TableTest, ATreeGivenAtConstructionIsEnteredWhole) {
    zRecord* root = new zRecord;
    zRecord* p = new zRecord;
    root->AddChild(p);
    p->AddChild(tagged(1));
    p->AddChild(tagged(2));
    root->AddChild(tagged(3));
    zTable table("given", zTable::kSlotIndex, root);
    EXPECT_EQ(root, table.Root());
    EXPECT_EQ(5, table.TotalRecordCount());
    unsigned int count = 0;
    EXPECT_EQ(0, table.Validate(nullptr, &count));
    EXPECT_EQ(5u, count);
    zRecord* second = p->Child(1);
    EXPECT_NE(0, second->RecordID());
    EXPECT_EQ(&table, second->Table());
    EXPECT_EQ(second, table.GetRecord(second->RecordID(), zTable::RecordIndex(second)));
}

struct SlotCase {
    unsigned int flags;
    bool slotted;
};

class TableSlots : public TableTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(TableSlots, InsertReportsTheSlotStoredInTheRecord) {
    zTable table("slots", GetParam().flags, nullptr);
    zRecord* r = new zRecord;
    unsigned int slot = 12345;
    int id = table.InsertRecord(r, &slot);
    EXPECT_NE(0, id);
    EXPECT_EQ(id, r->RecordID());
    EXPECT_EQ(zTable::RecordIndex(r), slot);
    if (GetParam().slotted) {
        EXPECT_NE(zTable::kNoSlot, slot);
        EXPECT_EQ(static_cast<int>(slot), r->AsInt32(zTable::kRecIndexID, -1));
        EXPECT_EQ(r, table.GetRecord(id, slot));
    } else {
        EXPECT_EQ(zTable::kNoSlot, slot);
        EXPECT_FALSE(r->ExistsID(zTable::kRecIndexID));
        // Without slots a given slot is ignored and the id decides.
        EXPECT_EQ(r, table.GetRecord(id, 3));
    }
    EXPECT_EQ(r, table.GetRecord(id, zTable::kNoSlot));
    EXPECT_EQ(1, table.CountChildren(table.RootID()));
    EXPECT_EQ(id, table.ChildAt(table.RootID(), 0));
    EXPECT_EQ(0, table.ChildAt(table.RootID(), 1));
    EXPECT_EQ(0, table.ChildAt(0x7FFFFFF0, 0));
    EXPECT_EQ(0, table.CountChildren(0x7FFFFFF0));
}

INSTANTIATE_TEST_SUITE_P(Flags, TableSlots,
                         ::testing::Values(SlotCase{0, false}, SlotCase{zTable::kSlotIndex, true},
                                           SlotCase{zTable::kUndoAble, false},
                                           SlotCase{zTable::kUndoAble | zTable::kSlotIndex, true}));

TEST_F(TableTest, AStaleSlotFindsNothingEvenThoughTheIdExists) {
    zTable table("stale", zTable::kSlotIndex, nullptr);
    unsigned int slotA = 0, slotB = 0;
    int a = table.InsertRecord(new zRecord, &slotA);
    ASSERT_EQ(0, table.RemoveRecord(a));
    int b = table.InsertRecord(new zRecord, &slotB);
    ASSERT_EQ(slotA, slotB); // the freed slot is reused
    EXPECT_EQ(nullptr, table.GetRecord(a, slotA));
    EXPECT_EQ(nullptr, table.GetRecord(a));
    int c = table.InsertRecord(new zRecord);
    EXPECT_EQ(nullptr, table.GetRecord(c, slotB)); // the slot holds b, not c
    EXPECT_NE(nullptr, table.GetRecord(c));
    EXPECT_EQ(table.GetRecord(b), table.GetRecord(b, slotB));
    EXPECT_EQ(nullptr, table.GetRecord(b, 999)); // past the capacity
}

TEST_F(TableTest, RemovingARecordTakesItsSubtreeOut) {
    zTable table("remove", zTable::kSlotIndex, nullptr);
    zRecord* p = new zRecord;
    p->AddChild(tagged(1));
    p->AddChild(tagged(2));
    p->Child(1)->AddChild(tagged(3));
    int pid = table.InsertRecord(p);
    EXPECT_EQ(5, table.TotalRecordCount());
    int grandchild = p->Child(1)->Child(0)->RecordID();

    zRecord* back = table.RemoveReturnRecord(pid);
    ASSERT_EQ(p, back);
    EXPECT_EQ(1, table.TotalRecordCount());
    EXPECT_EQ(nullptr, back->Table());
    EXPECT_EQ(nullptr, back->Parent());
    EXPECT_EQ(nullptr, back->Child(1)->Child(0)->Table());
    EXPECT_EQ(pid, back->RecordID()); // ids stay on removed records
    EXPECT_EQ(grandchild, back->Child(1)->Child(0)->RecordID());
    EXPECT_FALSE(back->ExistsID(zTable::kRecIndexID));
    EXPECT_FALSE(back->Child(1)->Child(0)->ExistsID(zTable::kRecIndexID));
    EXPECT_EQ(nullptr, table.GetRecord(grandchild));
    EXPECT_EQ(0, table.Validate());

    // Entered again, the records keep their ids.
    EXPECT_EQ(pid, table.InsertRecord(back));
    EXPECT_EQ(back->Child(1)->Child(0), table.GetRecord(grandchild));
    EXPECT_EQ(0, table.RemoveRecord(back->Child(0)->RecordID()));
    EXPECT_EQ(4, table.TotalRecordCount());
    EXPECT_EQ(0, table.Validate());
}

TEST_F(TableTest, ARecordWhoseIdIsTakenIsNotEntered) {
    zTable table("dup", 0, nullptr);
    watch(all);
    int a = table.InsertRecord(tagged(1));
    table.Observe(all.ObserverID(), -1, -1);
    zRecord* twin = tagged(2);
    twin->set_id(a);
    table.InsertRecord(twin);
    EXPECT_EQ(2, table.TotalRecordCount());
    EXPECT_EQ(1, table.GetRecord(a)->AsInt32(kSize, 0));
    EXPECT_EQ(0, drain());           // no 'Rnew' for it
    EXPECT_EQ(-1, table.Validate()); // the tree holds a record the lookup does not
    // Taking the twin out leaves the original findable.
    delete table.Root()->RemoveChildPtr(twin);
    EXPECT_EQ(1, table.GetRecord(a)->AsInt32(kSize, 0));
    EXPECT_EQ(0, table.Validate());
}

TEST_F(TableTest, ValidateFindsABrokenGrandchildLink) {
    zTable table("valid", 0, nullptr);
    zRecord* p = new zRecord;
    p->AddChild(new zRecord);
    p->Child(0)->AddChild(new zRecord);
    table.InsertRecord(p);
    zRecord* grandchild = p->Child(0)->Child(0);
    unsigned int count = 0;
    EXPECT_EQ(0, table.Validate(p, &count));
    EXPECT_EQ(3u, count);
    grandchild->set_parent(p);
    EXPECT_EQ(-1, table.Validate());
    EXPECT_EQ(-1, table.Validate(p));
    grandchild->set_parent(p->Child(0));
    EXPECT_EQ(0, table.Validate());
}

// Observers.

TEST_F(TableTest, ATableObserverSeesEveryRecordComeAndGo) {
    zTable table("watch", 0, nullptr);
    watch(all);
    EXPECT_EQ(0, table.Observe(all.ObserverID(), -1, -1));
    zRecord* p = new zRecord;
    zRecord* c1 = new zRecord;
    zRecord* c2 = new zRecord;
    p->AddChild(c1);
    p->AddChild(c2);
    int pid = table.InsertRecord(p);
    ASSERT_EQ(3, drain());
    // Parents after their children.
    EXPECT_EQ((std::vector<int>{c1->RecordID(), c2->RecordID(), pid}), ids_of(all, zTable::kNewRecord));
    for (auto& d : all.deliveries) {
        EXPECT_EQ(table.TableID(), d.message->AsInt32(zRecord::kTableIDVar, 0));
        EXPECT_EQ(all.ObserverID(), d.message->AsInt32(zObserverHandler::kObserverIDVar, 0));
        EXPECT_FALSE(d.hadChild0);
    }

    c1->SetInt32(kSize, 4);
    ASSERT_EQ(1, drain());
    EXPECT_EQ(std::vector<int>{c1->RecordID()}, ids_of(all, zTable::kModified));

    int c1id = c1->RecordID(), c2id = c2->RecordID();
    ASSERT_EQ(0, table.RemoveRecord(pid));
    ASSERT_EQ(3, drain());
    // Children first, the last child first.
    EXPECT_EQ((std::vector<int>{c2id, c1id, pid}), ids_of(all, zTable::kDeleted));
}

TEST_F(TableTest, NothingIsBuiltWhenNobodyObserves) {
    zTable table("quiet", 0, nullptr);
    watch(all);
    int id = table.InsertRecord(tagged(1));
    EXPECT_FALSE(table.has_observers(id, kSize));
    EXPECT_FALSE(table.has_observers(-1, kAny));
    table.GetRecord(id)->SetInt32(kSize, 2);
    table.RemoveRecord(id);
    EXPECT_EQ(0, handler.signals.load());
}

TEST_F(TableTest, VariableRecordAndPairObserversGetWhatConcernsThem) {
    zTable table("fine", 0, nullptr);
    watch(all);
    watch(other);
    int a = table.InsertRecord(tagged(1));
    int b = table.InsertRecord(tagged(1));
    zRecord* ra = table.GetRecord(a);
    zRecord* rb = table.GetRecord(b);
    table.Observe(all.ObserverID(), a, kSize);  // 'size' of a
    table.Observe(other.ObserverID(), a, kAny); // anything of a
    EXPECT_TRUE(table.has_observers(a, kName));
    EXPECT_FALSE(table.has_observers(b, kSize));

    ra->SetInt32(kName, 1);
    ra->SetInt32(kSize, 2);
    rb->SetInt32(kSize, 3);
    drain();
    EXPECT_EQ(std::vector<int>{a}, ids_of(all, zTable::kModified));
    EXPECT_EQ(2, all.deliveries[0].message->Child(0)->AsInt32(kSize, 0));
    EXPECT_EQ((std::vector<int>{a, a}), ids_of(other, zTable::kModified));

    // 'size' of any record.
    RecordingObserver any;
    watch(any);
    table.Observe(any.ObserverID(), -1, kSize);
    rb->SetInt32(kSize, 4);
    rb->SetInt32(kName, 4);
    drain();
    EXPECT_EQ(std::vector<int>{b}, ids_of(any, zTable::kModified));
    handler.RemoveObserver(any.ObserverID());
}

TEST_F(TableTest, AnObserverRegisteredTwiceGetsEachMessageOnce) {
    zTable table("once", 0, nullptr);
    watch(all);
    int a = table.InsertRecord(tagged(1));
    table.Observe(all.ObserverID(), -1, -1);
    table.Observe(all.ObserverID(), a, kAny);
    table.Observe(all.ObserverID(), a, kSize);
    table.Observe(all.ObserverID(), -1, kSize);
    table.GetRecord(a)->SetInt32(kSize, 2);
    EXPECT_EQ(1, drain());
}

TEST_F(TableTest, RegistrationsCountAndStopping) {
    zTable table("stop", 0, nullptr);
    watch(all);
    int a = table.InsertRecord(tagged(1));
    // Nothing of a kind was ever registered: stopping answers 0.
    EXPECT_EQ(0, table.StopObserving(all.ObserverID(), a, kSize));
    EXPECT_EQ(0, table.StopObserving(all.ObserverID(), a, kAny));
    EXPECT_EQ(0, table.StopObserving(all.ObserverID(), -1, kSize));
    EXPECT_EQ(0, table.StopObserving(all.ObserverID(), -1, -1));

    table.Observe(all.ObserverID(), -1, -1);
    table.Observe(all.ObserverID(), -1, -1);
    EXPECT_EQ(0, table.StopObserving(all.ObserverID(), -1, -1));
    table.GetRecord(a)->SetInt32(kSize, 2);
    EXPECT_EQ(1, drain()); // still registered once
    EXPECT_EQ(0, table.StopObserving(all.ObserverID(), -1, -1));
    table.GetRecord(a)->SetInt32(kSize, 3);
    EXPECT_EQ(0, drain());
    // Gone now: a further stop is refused, as for the other kinds.
    EXPECT_EQ(-1, table.StopObserving(all.ObserverID(), -1, -1));
    table.Observe(other.ObserverID(), -1, -1);
    EXPECT_EQ(-1, table.StopObserving(all.ObserverID(), -1, -1));
    EXPECT_EQ(0, table.StopObserving(other.ObserverID(), -1, -1));

    table.Observe(all.ObserverID(), a, kSize);
    table.Observe(all.ObserverID(), a, kSize); // a pair is kept once
    EXPECT_EQ(0, table.StopObserving(all.ObserverID(), a, kSize));
    EXPECT_EQ(-1, table.StopObserving(all.ObserverID(), a, kSize));
    table.Observe(all.ObserverID(), a, kAny);
    EXPECT_EQ(-1, table.StopObserving(other.ObserverID(), a, kAny));
    EXPECT_EQ(0, table.StopObserving(all.ObserverID(), a, kAny));
    table.Observe(all.ObserverID(), -1, kSize);
    EXPECT_EQ(-1, table.StopObserving(all.ObserverID(), -1, kName));
    EXPECT_EQ(0, table.StopObserving(all.ObserverID(), -1, kSize));
    table.GetRecord(a)->SetInt32(kSize, 4);
    EXPECT_EQ(0, drain());
}

TEST_F(TableTest, ModifiedMessagesCarryNewAndFirstOldValues) {
    zTable table("rmod", 0, nullptr);
    watch(all);
    int a = table.InsertRecord(tagged(1));
    zRecord* r = table.GetRecord(a);
    table.Observe(all.ObserverID(), a, kAny);

    r->SuspendNotifications();
    r->SetInt32(kSize, 2);
    r->SetInt32(kSize, 3);
    r->SetInt32(kName, 9); // new: no old value
    r->ResumeNotifications();
    ASSERT_EQ(1, drain());
    zRecord* m = all.deliveries[0].message.get();
    EXPECT_EQ(zTable::kModified, static_cast<unsigned int>(m->AsInt32(kWhat, 0)));
    EXPECT_EQ(a, zTable::Msg_RecordID(m));
    EXPECT_EQ(3, m->Child(0)->AsInt32(kSize, 0));
    EXPECT_EQ(9, m->Child(0)->AsInt32(kName, 0));
    EXPECT_EQ(1, m->Child(1)->AsInt32(kSize, 0));
    EXPECT_FALSE(m->Child(1)->ExistsID(kName));

    // Notify modes: 0 only a change, 1 always, 2 never.
    r->SetInt32(kSize, 3, 0);
    r->SetInt32(kSize, 4, 2);
    EXPECT_EQ(0, drain());
    r->SetInt32(kSize, 4, 1);
    ASSERT_EQ(1, drain());
    EXPECT_EQ(4, all.deliveries[1].message->Child(0)->AsInt32(kSize, 0));
    EXPECT_EQ(4, all.deliveries[1].message->Child(1)->AsInt32(kSize, 0));
}

TEST_F(TableTest, SendNotificationReachesTheObserversOfTheNamedVariable) {
    zTable table("send", 0, nullptr);
    watch(all);
    int a = table.InsertRecord(new zRecord);
    table.Observe(all.ObserverID(), a, kSize);
    zRecord payload;
    payload.SetInt32(z4CC("load"), 77);
    table.GetRecord(a)->SendNotification(kName, payload);
    EXPECT_EQ(0, drain());
    table.GetRecord(a)->SendNotification(kSize, payload);
    ASSERT_EQ(1, drain());
    zRecord* m = all.deliveries[0].message.get();
    EXPECT_EQ(77, m->Child(2)->AsInt32(z4CC("load"), 0));
    EXPECT_EQ(0, m->Child(1)->VariableCount());
}

TEST_F(TableTest, EachObserverGetsItsOwnCopyAndTheCallerKeepsTheMessage) {
    zTable table("copies", 0, nullptr);
    watch(all);
    watch(other);
    int a = table.InsertRecord(new zRecord);
    table.Observe(all.ObserverID(), -1, -1);
    table.Observe(other.ObserverID(), a, kAny);
    zRecord message;
    message.SetInt32(kWhat, static_cast<int>(zTable::kModified));
    message.set_id(a);
    table.deliver_record_notify(message, a);
    EXPECT_FALSE(message.ExistsID(zObserverHandler::kObserverIDVar));
    ASSERT_EQ(2, drain());
    EXPECT_EQ(all.ObserverID(), all.deliveries[0].message->AsInt32(zObserverHandler::kObserverIDVar, 0));
    EXPECT_EQ(other.ObserverID(), other.deliveries[0].message->AsInt32(zObserverHandler::kObserverIDVar, 0));
}

// Undo and redo.

TEST_F(TableTest, AFreshTableHasNothingToUndo) {
    zRecord* root = new zRecord;
    root->AddChild(tagged(1));
    zTable table("fresh", zTable::kUndoAble, root);
    EXPECT_TRUE(table.IsUndoAble());
    table.Undo(0);
    EXPECT_EQ(2, table.TotalRecordCount());
    EXPECT_EQ(1, root->Child(0)->AsInt32(kSize, 0));
}

TEST_F(TableTest, VariableChangesUndoAndRedoStepByStep) {
    zTable table("vars", zTable::kUndoAble, nullptr);
    int a = table.InsertRecord(new zRecord);
    zRecord* r = table.GetRecord(a);
    table.MakeUndoEmpty();
    r->SetInt32(kSize, 1);
    r->SetInt32(kSize, 2);
    r->RemoveID(kSize);
    r->SetInt32(kName, 5, 2); // recorded whatever the mode

    table.Undo(0);
    EXPECT_FALSE(r->ExistsID(kName));
    table.Undo(0);
    EXPECT_EQ(2, r->AsInt32(kSize, -1));
    table.Undo(0);
    EXPECT_EQ(1, r->AsInt32(kSize, -1));
    table.Undo(0);
    EXPECT_FALSE(r->ExistsID(kSize));
    table.Undo(0); // nothing left
    EXPECT_EQ(a, table.GetRecord(a)->RecordID());

    table.Redo(0);
    EXPECT_EQ(1, r->AsInt32(kSize, -1));
    table.Redo(0);
    EXPECT_EQ(2, r->AsInt32(kSize, -1));
    table.Redo(0);
    EXPECT_FALSE(r->ExistsID(kSize));
    table.Redo(0);
    EXPECT_EQ(5, r->AsInt32(kName, -1));
}

TEST_F(TableTest, UndoingARemovalRestoresTheRecordAndItsChildrenInPlace) {
    zTable table("tree", zTable::kUndoAble, nullptr);
    int x = table.InsertRecord(tagged(10));
    zRecord* p = tagged(20);
    p->AddChild(tagged(21));
    p->AddChild(tagged(22));
    int pid = table.InsertRecord(p);
    int y = table.InsertRecord(tagged(30));
    int c1 = p->Child(0)->RecordID(), c2 = p->Child(1)->RecordID();
    int root = table.RootID();

    table.Mark(5);
    ASSERT_EQ(0, table.RemoveRecord(pid));
    EXPECT_EQ(3, table.TotalRecordCount());

    table.Undo(5);
    EXPECT_EQ(6, table.TotalRecordCount());
    EXPECT_EQ(0, table.Validate());
    ASSERT_EQ(3, table.CountChildren(root));
    EXPECT_EQ(x, table.ChildAt(root, 0));
    EXPECT_EQ(pid, table.ChildAt(root, 1));
    EXPECT_EQ(y, table.ChildAt(root, 2));
    EXPECT_EQ(c1, table.ChildAt(pid, 0));
    EXPECT_EQ(c2, table.ChildAt(pid, 1));
    EXPECT_EQ(20, table.GetRecord(pid)->AsInt32(kSize, 0));
    EXPECT_EQ(22, table.GetRecord(c2)->AsInt32(kSize, 0));
    EXPECT_FALSE(table.GetRecord(pid)->ExistsID(zTable::kUndoKindID));

    table.Redo(5);
    EXPECT_EQ(3, table.TotalRecordCount());
    EXPECT_EQ(nullptr, table.GetRecord(c1));
    table.Undo(5);
    EXPECT_EQ(6, table.TotalRecordCount());
    EXPECT_EQ(c2, table.ChildAt(pid, 1));
    EXPECT_EQ(0, table.Validate());
}

TEST_F(TableTest, UndoWithSlotsKeepsSlotsConsistent) {
    zTable table("slotted", zTable::kUndoAble | zTable::kSlotIndex, nullptr);
    table.Mark(9); // no history yet: not kept
    int a = table.InsertRecord(tagged(1));
    table.Mark(1);
    table.GetRecord(a)->SetInt32(kSize, 2);
    table.Mark(2);
    ASSERT_EQ(0, table.RemoveRecord(a));

    auto check_slot = [&](int size) {
        zRecord* r = table.GetRecord(a);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(r, table.GetRecord(a, zTable::RecordIndex(r)));
        EXPECT_EQ(size, r->AsInt32(kSize, 0));
        EXPECT_EQ(0, table.Validate());
    };
    table.Undo(2);
    check_slot(2);
    table.Undo(1);
    check_slot(1);
    table.Redo(2); // forward until mark 2 is passed again
    check_slot(2);
    table.Redo(7); // no such mark: to the end
    EXPECT_EQ(nullptr, table.GetRecord(a));
    EXPECT_EQ(1, table.TotalRecordCount());
    table.Undo(2);
    check_slot(2);
    table.Undo(9); // the mark was never kept: back to the start
    EXPECT_EQ(nullptr, table.GetRecord(a));
    EXPECT_EQ(0, table.Validate());
}

TEST_F(TableTest, ObserversSeeValuesThatUndoPutsBack) {
    zTable table("seen", zTable::kUndoAble, nullptr);
    watch(all);
    int a = table.InsertRecord(tagged(1));
    table.GetRecord(a)->SetInt32(kSize, 2);
    table.Observe(all.ObserverID(), a, kSize);
    table.Undo(0);
    ASSERT_EQ(1, drain());
    zRecord* m = all.deliveries[0].message.get();
    EXPECT_EQ(zTable::kModified, all.deliveries[0].what);
    EXPECT_EQ(1, m->Child(0)->AsInt32(kSize, 0));
    EXPECT_EQ(2, m->Child(1)->AsInt32(kSize, 0));
    EXPECT_EQ(table.TableID(), m->AsInt32(zRecord::kTableIDVar, 0));
}

TEST_F(TableTest, ATableWithoutUndoRecordsNothing) {
    zTable table("plain", 0, nullptr);
    int a = table.InsertRecord(tagged(1));
    table.GetRecord(a)->SetInt32(kSize, 2);
    table.Mark(1);
    table.Undo(0);
    table.Undo(1);
    EXPECT_EQ(2, table.GetRecord(a)->AsInt32(kSize, 0));
    zRecord* stray = new zRecord;
    stray->set_id(a);
    EXPECT_EQ(-1, table.undo_reverse_affect(stray)); // taken and deleted
}

// Locking.

TEST_F(TableTest, TheLockReportsItsHolders) {
    zTable table("lock", 0, nullptr);
    EXPECT_FALSE(table.IsReadLocked());
    EXPECT_FALSE(table.IsWriteLocked());
    table.LockRead();
    table.LockRead();
    EXPECT_TRUE(table.IsReadLocked());
    table.UnlockRead();
    table.UnlockRead();
    table.LockWrite();
    EXPECT_TRUE(table.IsWriteLocked());
    EXPECT_FALSE(table.IsReadLocked());
    table.UnlockWrite();
    EXPECT_FALSE(table.IsWriteLocked());
}

// Writers change the table while readers walk it and a handler thread takes
// the messages; everything adds up at the end.
TEST(TableThreads, ReadersWritersAndObserversAtOnce) {
    constexpr int kWriters = 3;
    constexpr int kEach = 300;
    zTable table("busy", zTable::kSlotIndex, nullptr);
    zObserverHandler handler("table watcher");
    RecordingObserver watcher;
    std::atomic<int> seenAlive{0};
    watcher.hook = [&](unsigned int what, zRecord* m) {
        if (what != zTable::kNewRecord) return;
        table.LockRead();
        if (table.GetRecord(zTable::Msg_RecordID(m))) seenAlive.fetch_add(1);
        table.UnlockRead();
    };
    handler.AddObserver(&watcher);
    ASSERT_EQ(0, handler.Run("table watcher"));
    table.LockWrite();
    table.Observe(watcher.ObserverID(), -1, -1);
    table.UnlockWrite();

    std::atomic<bool> writing{true};
    std::atomic<int> readerFaults{0}, reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (writing) {
                table.LockRead();
                if (!table.IsReadLocked() || table.IsWriteLocked()) readerFaults.fetch_add(1);
                unsigned int count = 0;
                if (table.Validate(nullptr, &count) != 0 ||
                    count != static_cast<unsigned int>(table.TotalRecordCount()))
                    readerFaults.fetch_add(1);
                int root = table.RootID();
                for (int k = 0, n = table.CountChildren(root); k < n; ++k) {
                    zRecord* r = table.GetRecord(table.ChildAt(root, k));
                    if (!r || table.GetRecord(r->RecordID(), zTable::RecordIndex(r)) != r)
                        readerFaults.fetch_add(1);
                }
                table.UnlockRead();
                reads.fetch_add(1);
            }
        });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            std::vector<int> mine;
            for (int i = 0; i < kEach; ++i) {
                table.LockWrite();
                zRecord* r = tagged(i);
                r->AddChild(tagged(-i));
                mine.push_back(table.InsertRecord(r));
                table.GetRecord(mine.back())->SetInt32(kName, w);
                if (i % 2) {
                    table.RemoveRecord(mine.front());
                    mine.erase(mine.begin());
                }
                table.UnlockWrite();
            }
        });
    for (auto& t : writers)
        t.join();
    // Let the readers see the final state at least once.
    int before = reads.load();
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (reads.load() < before + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GE(reads.load(), before + 3);
    writing = false;
    for (auto& t : readers)
        t.join();

    const int inserted = kWriters * kEach * 2;      // each with one child
    const int removed = kWriters * (kEach / 2) * 2; // half of them again
    // Each record entering is reported twice: 'Rnew', and the 'Rmod' of its
    // slot variable (set while the record has no id yet); each parent once
    // more for its name.
    const int modified = inserted + kWriters * kEach;
    const size_t messages = static_cast<size_t>(inserted + removed + modified);
    ASSERT_TRUE(watcher.wait_for(messages));
    EXPECT_EQ(0, readerFaults.load());
    EXPECT_EQ(1 + inserted - removed, table.TotalRecordCount());
    EXPECT_EQ(0, table.Validate());
    std::vector<unsigned int> whats = watcher.whats();
    EXPECT_EQ(inserted, std::count(whats.begin(), whats.end(), zTable::kNewRecord));
    EXPECT_EQ(removed, std::count(whats.begin(), whats.end(), zTable::kDeleted));
    EXPECT_EQ(modified, std::count(whats.begin(), whats.end(), zTable::kModified));
    EXPECT_GT(seenAlive.load(), 0);
    handler.Stop();
    handler.RemoveObserver(watcher.ObserverID());
}

TEST(TableWriteCount, ANestedWriteIsGivenBackToReadersOnceByItsOutermostHolder) {
    zTable table("counted", 0, nullptr);
    zTable second("other", 0, nullptr);
    const unsigned long long start = table.WriteCount();
    table.LockWrite();
    table.LockWrite();
    second.LockWrite(); // another table's lock keeps its own depth
    table.UnlockWrite();
    EXPECT_EQ(table.WriteCount(), start);
    second.UnlockWrite();
    EXPECT_EQ(second.WriteCount(), 1u);
    EXPECT_TRUE(table.IsWriteLocked());
    table.UnlockWrite();
    EXPECT_EQ(table.WriteCount(), start + 1);
    EXPECT_FALSE(table.IsWriteLocked());
    // Two holds one after the other are two changes.
    table.LockWrite();
    table.UnlockWrite();
    table.LockWrite();
    table.UnlockWrite();
    EXPECT_EQ(table.WriteCount(), start + 3);
    // Each thread has its own depth: a writer after this one is counted on its own.
    std::thread other([&] {
        table.LockWrite();
        table.UnlockWrite();
    });
    other.join();
    EXPECT_EQ(table.WriteCount(), start + 4);
}

} // namespace
