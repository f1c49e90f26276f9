#include "eTextData.h"
#include "zBoot.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zUndo.h"
#include "zUndoMaster.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

namespace {

class TextBootEnvironment : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gTextBoot = testing::AddGlobalTestEnvironment(new TextBootEnvironment);

// An editor's object list: ids from 100 up; duplicates are counted and renumbered.
class Doc : public eTextData {
public:
    void assign_id(eTextObject& object) override { object.id = fNext++; }
    void handle_duplicate_id(int& id) override {
        ++duplicates;
        id = fNext++;
    }
    eTextObject* add(uint64_t offset, int kind = 0, int id = 0) {
        eTextObject* object = new eTextObject;
        object->offset = offset;
        object->kind = kind;
        object->id = id;
        EXPECT_EQ(AddObject(object), 0);
        return object;
    }
    int duplicates = 0;

private:
    int fNext = 100;
};

typedef std::tuple<int, uint64_t, int, bool> Row; // id, offset, kind, locked
std::vector<Row> snapshot(eTextData& doc) {
    std::vector<Row> rows;
    eTextObject o;
    for (int i = 0; doc.GetByIndex(i, &o) == 0; ++i)
        rows.emplace_back(o.id, o.offset, o.kind, o.locked);
    return rows;
}

int undo_depth(eTextData& doc) {
    return int(doc.Undo()->UndoStack()->Count());
}

TEST(TextObjects, RemovingCharactersMovesKeepsOrHandsOverAndUndoRestores) {
    Doc doc;
    zUndoMaster master;
    master.AddHandler(&doc);
    doc.SetUndoMaster(&master);
    doc.add(12, 7, 3); // locked below
    doc.add(12, 5, 2);
    doc.add(20, 1, 1);
    ASSERT_EQ(doc.LockObjectByID(3, true), 0);
    const std::vector<Row> before = snapshot(doc);
    EXPECT_EQ(before, (std::vector<Row>{{2, 12, 5, false}, {3, 12, 7, true}, {1, 20, 1, false}}));

    master.Mark(1);
    zList<eTextObject*> removed(nullptr);
    ASSERT_EQ(doc.RmChars(10, 5, &removed), 0);
    const std::vector<Row> after = snapshot(doc);
    EXPECT_EQ(after, (std::vector<Row>{{3, 10, 7, true}, {1, 15, 1, false}}));
    ASSERT_EQ(removed.Count(), 1u);
    EXPECT_EQ(removed.First()->id, 2);
    delete removed.RemoveFirst();

    master.UndoToMark(1);
    EXPECT_EQ(snapshot(doc), before) << "undo restores every object where it was";
    master.RedoToMark(1);
    EXPECT_EQ(snapshot(doc), after);
    master.UndoToMark(1);
    EXPECT_EQ(snapshot(doc), before);
}

TEST(TextObjects, UndoAndRedoWalkAnyHistoryExactly) {
    std::mt19937 random(20261217);
    for (int round = 0; round < 20; ++round) {
        Doc doc;
        zUndoMaster master;
        master.AddHandler(&doc);
        doc.SetUndoMaster(&master);
        std::vector<std::vector<Row>> states{snapshot(doc)};
        for (int step = 0; step < 30; ++step) {
            master.Mark(1);
            const std::vector<Row> now = snapshot(doc);
            auto any_id = [&] { return now.empty() ? 999 : std::get<0>(now[random() % now.size()]); };
            switch (random() % 6) {
            case 0:
            case 1:
                doc.add(random() % 50, int(random() % 9));
                break;
            case 2:
                doc.RmObjectByID(any_id(), nullptr);
                break;
            case 3:
                doc.AddChars(random() % 50, int64_t(random() % 10));
                break;
            case 4:
                doc.RmChars(random() % 50, int64_t(random() % 15), nullptr);
                break;
            default:
                doc.LockObjectByID(any_id(), random() % 2 == 0);
                break;
            }
            // A refused or empty change records nothing and shares the next one's mark.
            if (!zUndo::IsMarkEntry(doc.Undo()->UndoStack()->First(), 0)) states.push_back(snapshot(doc));
        }
        const int steps = int(states.size()) - 1;
        ASSERT_GT(steps, 15);
        for (int step = steps; step > 0; --step) {
            master.UndoToMark(1);
            ASSERT_EQ(snapshot(doc), states[size_t(step - 1)])
                << "round " << round << " undo of step " << step;
        }
        for (int step = 1; step <= steps; ++step) {
            master.RedoToMark(1);
            ASSERT_EQ(snapshot(doc), states[size_t(step)]) << "round " << round << " redo of step " << step;
        }
    }
}

TEST(TextObjects, NewChangeAfterUndoDropsTheRedoHistory) {
    Doc doc;
    zUndoMaster master;
    master.AddHandler(&doc);
    doc.SetUndoMaster(&master);
    master.Mark(1);
    doc.add(5);
    master.UndoToMark(1);
    EXPECT_FALSE(doc.Undo()->IsRedoEmpty(true));
    doc.AddChars(0, 3);
    EXPECT_TRUE(doc.Undo()->IsRedoEmpty(true));
}

TEST(TextObjects, OrderLookupsLocksAndRefusals) {
    Doc doc;
    doc.add(8, 0, 1);
    doc.add(8, 0, 2);
    doc.add(3, 0, 3);
    EXPECT_EQ(snapshot(doc), (std::vector<Row>{{3, 3, 0, false}, {2, 8, 0, false}, {1, 8, 0, false}}))
        << "by offset, the newest first among equals";
    eTextObject o;
    EXPECT_EQ(doc.GetByIndex(3, &o), -1);
    EXPECT_EQ(doc.GetByIndex(-1, &o), -1);
    EXPECT_EQ(doc.FindByOffset(8, &o), 0);
    EXPECT_EQ(o.id, 2);
    EXPECT_EQ(doc.FindByOffset(9, &o), -1);
    EXPECT_EQ(doc.FindByID(1, &o), 0);
    EXPECT_EQ(doc.FindByID(77, &o), -1);
    zList<eTextObject*> hits(nullptr);
    EXPECT_EQ(doc.FindByOffsetRange(4, 8, hits), 0);
    EXPECT_EQ(hits.Count(), 2u);
    zList<eTextObject*> none(nullptr);
    EXPECT_EQ(doc.FindByOffsetRange(9, 100, none), -1);

    // Characters inserted at an object's offset move it.
    EXPECT_EQ(doc.AddChars(3, 2), 0);
    EXPECT_EQ(doc.FindByID(3, &o), 0);
    EXPECT_EQ(o.offset, 5u);

    struct Refusal {
        const char* what;
        int result;
    };
    const int depth = undo_depth(doc);
    doc.LockObjectByID(1, true);
    EXPECT_EQ(undo_depth(doc), depth + 1);
    const Refusal refusals[] = {
        {"remove locked", doc.RmObjectByID(1, nullptr)},
        {"lock unknown", doc.LockObjectByID(55, true)},
        {"remove unknown", doc.RmObjectByID(55, nullptr)},
        {"negative insert", doc.AddChars(0, -1)},
        {"negative removal", doc.RmChars(0, -1, nullptr)},
        {"insert past the largest offset", doc.AddChars(0, std::numeric_limits<int64_t>::max()) == 0
                                               ? doc.AddChars(0, std::numeric_limits<int64_t>::max())
                                               : -1},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(r.result, -1) << r.what;
    EXPECT_EQ(doc.LockObjectByID(1, true), 0) << "already locked";
    EXPECT_TRUE(doc.IsObjectLocked(1));
    EXPECT_FALSE(doc.IsObjectLocked(55));
    EXPECT_EQ(undo_depth(doc), depth + 2) << "refusals record nothing; one insertion went through";

    eTextObject* out = nullptr;
    EXPECT_EQ(doc.RmObjectByID(2, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->id, 2);
    delete out;

    // Duplicate ids are reported once per stored object that has the id.
    doc.add(1, 0, 3);
    EXPECT_EQ(doc.duplicates, 1);
    doc.MakeEmpty();
    EXPECT_EQ(doc.ObjectCount(), 0);
}

class SelectionObserver : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) override {
        seen.emplace_back(what, message->AsInt32(eTextData::kSelectionChangedName, -99));
    }
    std::vector<std::pair<unsigned, int>> seen;
};

TEST(TextObjects, SelectionIsPostedToEveryObserver) {
    zObserverHandler handler("text selection");
    SelectionObserver a, b;
    handler.AddObserver(&a);
    handler.AddObserver(&b);
    Doc doc;
    EXPECT_EQ(doc.SelectedObjectID(), -1);
    doc.StartObserving(a.ObserverID());
    doc.StartObserving(b.ObserverID());
    doc.SetSelectedObjectID(7);
    doc.StopObserving(a.ObserverID());
    doc.SetSelectedObjectID(9);
    while (handler.ObserveOneMessage() == 0) {
    }
    EXPECT_EQ(doc.SelectedObjectID(), 9);
    const std::pair<unsigned, int> seven{eTextData::kSelectionWhat, 7}, nine{eTextData::kSelectionWhat, 9};
    EXPECT_EQ(a.seen, (std::vector<std::pair<unsigned, int>>{seven}));
    EXPECT_EQ(b.seen, (std::vector<std::pair<unsigned, int>>{seven, nine}));
    handler.RemoveObserver(a.ObserverID());
    handler.RemoveObserver(b.ObserverID());
}

} // namespace
