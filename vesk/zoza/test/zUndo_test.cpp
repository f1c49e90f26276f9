#include "zUndo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zRecord.h"
#include "zUndoHandler.h"
#include "zUndoMaster.h"

namespace {

constexpr unsigned kName = z4CC("name");
constexpr unsigned kSlot = z4CC("slot");
constexpr unsigned kOld = z4CC("old ");

zRecord* Entry(const char* name) {
    zRecord* r = new zRecord;
    r->SetCString(kName, name);
    return r;
}

// The stack from the top down: entry names, marks as "m<number>".
std::string Dump(const zList<zRecord*>& stack) {
    std::string out;
    for (const zRecord* r : stack) {
        if (!out.empty()) out += ' ';
        if (zUndo::IsMarkEntry(r, 0))
            out += "m" + std::to_string(r->AsInt32(zUndo::kMarkID, -1));
        else
            out += r->AsCString(kName, "?");
    }
    return out;
}

// Pops everything one replay step would take (the caller deletes nothing
// twice: popped entries are collected by name and deleted).
std::string Replay(zUndo& undo, zUndoType type, int mark) {
    std::string taken;
    undo.BeginPop(type, true);
    bool stop = false;
    while (zRecord* e = undo.Pop(&stop, mark)) {
        if (!taken.empty()) taken += ' ';
        taken += e->AsCString(kName, "?");
        delete e;
        if (stop) break;
    }
    undo.EndPop(type);
    return taken;
}

TEST(zUndo, ReplayToMarkReversesEntriesAboveItAndMovesTheMark) {
    zUndo undo;
    undo.Push(Entry("A"));
    undo.Push(Entry("B"));
    undo.Mark(1);
    undo.Push(Entry("C"));
    EXPECT_EQ(Dump(*undo.UndoStack()), "C m1 B A");

    EXPECT_EQ(Replay(undo, zUndo::kUndo, 1), "C");
    EXPECT_EQ(Dump(*undo.UndoStack()), "B A");
    EXPECT_EQ(Dump(*undo.RedoStack()), "m1");
    EXPECT_FALSE(undo.IsPopping());
}

TEST(zUndo, ReplayWithMarkZeroMovesALeadingMarkThenTakesOneEntry) {
    zUndo undo;
    undo.Push(Entry("A"));
    undo.Push(Entry("B"));
    undo.Mark(4);
    EXPECT_EQ(Replay(undo, zUndo::kUndo, 0), "B");
    EXPECT_EQ(Dump(*undo.UndoStack()), "A");
    EXPECT_EQ(Dump(*undo.RedoStack()), "m4");
}

TEST(zUndo, PopWithANumberMovesOtherMarksAndStopsAfterItsOwn) {
    zUndo undo;
    undo.Push(Entry("A"));
    undo.Mark(2);
    undo.Push(Entry("B"));
    undo.Mark(7);
    undo.Push(Entry("C"));
    undo.BeginPop(zUndo::kUndo, false);
    bool stop = true;
    std::vector<std::string> got;
    while (zRecord* e = undo.Pop(&stop, 2)) {
        EXPECT_FALSE(stop) << "entries taken toward a numbered mark do not stop the replay";
        got.push_back(e->AsCString(kName, "?"));
        delete e;
    }
    EXPECT_TRUE(stop);
    undo.EndPop(zUndo::kUndo);
    EXPECT_EQ(got, (std::vector<std::string>{"C", "B"}));
    EXPECT_EQ(Dump(*undo.UndoStack()), "A");
    EXPECT_EQ(Dump(*undo.RedoStack()), "m2 m7");

    // A number that is not on the stack runs the replay to the bottom.
    undo.BeginPop(zUndo::kUndo, false);
    zRecord* a = undo.Pop(&stop, 99);
    ASSERT_NE(a, nullptr);
    delete a;
    EXPECT_EQ(undo.Pop(&stop, 99), nullptr);
    EXPECT_TRUE(stop);
    undo.EndPop(zUndo::kUndo);
}

TEST(zUndo, PushLandsOnTheRedoStackOnlyWhileUndoing) {
    zUndo undo;
    EXPECT_EQ(undo.PushStack(), undo.UndoStack());
    undo.BeginPop(zUndo::kUndo, false);
    EXPECT_TRUE(undo.IsPopping());
    undo.Push(Entry("inverse"));
    // Marks always go onto the undo stack.
    undo.Mark(5);
    undo.EndPop(zUndo::kUndo);
    EXPECT_EQ(Dump(*undo.RedoStack()), "inverse");
    EXPECT_EQ(Dump(*undo.UndoStack()), "m5");

    undo.BeginPop(zUndo::kRedo, false);
    EXPECT_TRUE(undo.IsPopping());
    undo.Push(Entry("again"));
    undo.EndPop(zUndo::kRedo);
    EXPECT_EQ(Dump(*undo.UndoStack()), "again m5");
    EXPECT_FALSE(undo.IsPopping());
}

TEST(zUndo, EmptinessAndMarkQueries) {
    zUndo undo;
    bool stop = false;
    undo.BeginPop(zUndo::kUndo, true);
    EXPECT_EQ(undo.Pop(&stop, 0), nullptr);
    EXPECT_TRUE(stop);
    undo.EndPop(zUndo::kUndo);

    undo.Mark(1);
    undo.Mark(2);
    EXPECT_FALSE(undo.IsUndoEmpty(false));
    EXPECT_TRUE(undo.IsUndoEmpty(true));
    undo.Push(Entry("X"));
    EXPECT_FALSE(undo.IsUndoEmpty(true));
    EXPECT_TRUE(undo.IsRedoEmpty(false));

    // Outside a replay the redo stack is the one looked at.
    EXPECT_FALSE(undo.IsMarkOnTop(0));
    undo.BeginPop(zUndo::kUndo, false);
    EXPECT_FALSE(undo.IsMarkOnTop(0));
    undo.EndPop(zUndo::kUndo);
    zRecord* x = undo.UndoStack()->RemoveFirst();
    delete x;
    undo.BeginPop(zUndo::kUndo, false);
    EXPECT_TRUE(undo.IsMarkOnTop(2));
    EXPECT_TRUE(undo.IsMarkOnTop(0));
    EXPECT_FALSE(undo.IsMarkOnTop(1));
    undo.EndPop(zUndo::kUndo);

    undo.MakeUndoEmpty();
    EXPECT_TRUE(undo.IsUndoEmpty(false));
}

// A handler over four integers: each change pushes the old value; reversing
// an entry pushes the value it overwrites, so undo and redo mirror each other.
class Slots : public zUndoHandler {
public:
    zUndo* Undo() const override { return fHistory.get(); }
    void UndoToMark(int mark, bool all) override { replay(zUndo::kUndo, mark, all); }
    void RedoToMark(int mark, bool all) override { replay(zUndo::kRedo, mark, all); }

    void Set(int slot, int value) {
        if (!fHistory) fHistory.reset(new zUndo);
        fHistory->MakeRedoEmpty();
        push(slot);
        fValues[slot] = value;
    }
    int operator[](int slot) const { return fValues[slot]; }
    std::vector<bool> flags;

private:
    void push(int slot) {
        zRecord* e = new zRecord;
        e->SetInt32(kSlot, slot);
        e->SetInt32(kOld, fValues[slot]);
        fHistory->Push(e);
    }
    void replay(zUndoType type, int mark, bool all) {
        flags.push_back(all);
        if (!fHistory) return;
        fHistory->BeginPop(type, true);
        bool stop = false;
        while (zRecord* e = fHistory->Pop(&stop, mark)) {
            const int slot = e->AsInt32(kSlot, 0);
            push(slot);
            fValues[slot] = e->AsInt32(kOld, 0);
            delete e;
            if (stop) break;
        }
        fHistory->EndPop(type);
    }

    std::unique_ptr<zUndo> fHistory;
    int fValues[4] = {0, 0, 0, 0};
};

TEST(zUndoMaster, OneStepSpansEveryHandlerAndCanBeRedone) {
    Slots a, b;
    zUndoMaster master;
    master.AddHandler(&a);
    master.AddHandler(&b);
    a.Set(3, 1);
    b.Set(3, 1);

    // Every user step starts with the same mark number.
    master.Mark(1);
    a.Set(0, 10);
    b.Set(1, 20);
    master.Mark(1);
    a.Set(0, 11);
    a.Set(2, 12);
    b.Set(1, 21);
    const std::string original = Dump(*a.Undo()->UndoStack());

    master.UndoToMark(1);
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a[2], 0);
    EXPECT_EQ(b[1], 20);
    master.UndoToMark(1);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(a[3], 1) << "the change before the first mark stays";

    master.RedoToMark(1);
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(b[1], 20);
    EXPECT_EQ(a[2], 0) << "redo stops at the mark that ended the undo step";
    master.RedoToMark(1);
    EXPECT_EQ(a[0], 11);
    EXPECT_EQ(a[2], 12);
    EXPECT_EQ(b[1], 21);
    EXPECT_TRUE(master.IsRedoEmpty(false));
    EXPECT_EQ(Dump(*a.Undo()->UndoStack()), original) << "marks and entries are back where they were";
}

TEST(zUndoMaster, MarkIsNotRepeatedAndTheFlagReportsAgreement) {
    Slots a, b, none;
    zUndoMaster master;
    master.AddHandler(&a);
    master.AddHandler(&none); // has no history: ignored everywhere
    EXPECT_TRUE(master.all_start_with_mark(zUndo::kUndo, 3)) << "vacuously true without histories";
    a.Set(0, 1);
    master.Mark(3);
    master.Mark(3);
    EXPECT_EQ(Dump(*a.Undo()->UndoStack()), "m3 ?");
    EXPECT_TRUE(master.all_start_with_mark(zUndo::kUndo, 3));
    EXPECT_TRUE(master.all_start_with_mark(zUndo::kUndo, 0));
    EXPECT_FALSE(master.all_start_with_mark(zUndo::kUndo, 4));
    EXPECT_FALSE(master.all_start_with_mark(zUndo::kRedo, 3));
    EXPECT_FALSE(a.Undo()->IsPopping()) << "the query restores the counter";

    master.AddHandler(&b);
    b.Set(1, 1);
    EXPECT_FALSE(master.all_start_with_mark(zUndo::kUndo, 3));
    master.Mark(3);
    EXPECT_EQ(Dump(*a.Undo()->UndoStack()), "m3 m3 ?") << "pushed to all once one lacked it";
    master.UndoToMark(3);
    EXPECT_EQ(a.flags.back(), true);
    EXPECT_EQ(b.flags.back(), true);

    master.RemoveHandler(&a);
    a.Set(0, 2);
    EXPECT_FALSE(master.IsRedoEmpty(false));
    EXPECT_FALSE(master.IsRedoEmpty(true)) << "b's redo stack holds an entry besides its marks";
    master.MakeUndoEmpty();
    EXPECT_FALSE(a.Undo()->IsUndoEmpty(false)) << "a removed handler is left alone";
    EXPECT_TRUE(b.Undo()->IsUndoEmpty(false));
    master.RemoveAllHandlers();
    EXPECT_TRUE(master.IsUndoEmpty(false));
}

} // namespace
