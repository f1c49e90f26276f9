#pragma once

#include "zList.h"

class zRecord;

// 'undo' or 'redo' (any value other than 'undo' counts as 'redo').
typedef unsigned int zUndoType;

// Two stacks of undo entries (records describing how to reverse one change)
// and the direction in which they are being replayed. Entries written while
// undo entries are replayed describe how to redo, so they land on the redo
// stack, and the other way round. Mark entries group entries into user steps.
// No locking: the owner pushes and replays under its own lock.
class zUndo {
public:
    static constexpr zUndoType kUndo = 0x756E646F; // 'undo'
    static constexpr zUndoType kRedo = 0x7265646F; // 'redo'
    // A mark entry: int32 'what' = 'mark', int32 'mark' = its number.
    static constexpr unsigned int kMarkWhat = 0x6D61726B; // 'mark'
    static constexpr unsigned int kMarkID = 0x6D61726B;   // 'mark'

    zUndo();
    ~zUndo();
    zUndo(const zUndo&) = delete;
    zUndo& operator=(const zUndo&) = delete;

    // Takes the entry: onto the undo stack, or the redo stack while undo
    // entries are being replayed. The other stack is left alone.
    void Push(zRecord* entry);
    // Pushes a mark onto the undo stack, whatever is being replayed.
    void Mark(int mark);
    // Enters a replay ('undo' raises the counter, anything else lowers it);
    // with moveMark a mark on top of the stack now replayed goes to the other.
    void BeginPop(zUndoType type, bool moveMark);
    // The next entry to reverse (the caller owns it), or null. Marks met on
    // top move to the other stack; with mark 0 a mark ends the call, with
    // another number only that mark does. `stop` is set for an entry taken
    // with mark 0 and for every null answer.
    zRecord* Pop(bool* stop, int mark);
    void EndPop(zUndoType type);
    bool IsPopping() const { return fPopping != 0; }
    // With ignoreMarks a stack holding only marks counts as empty.
    bool IsUndoEmpty(bool ignoreMarks) const;
    bool IsRedoEmpty(bool ignoreMarks) const;
    // The top of the stack being replayed is that mark (any mark for 0).
    bool IsMarkOnTop(int mark) const;
    void MakeUndoEmpty();
    void MakeRedoEmpty();
    // The stack Push would use now.
    zList<zRecord*>* PushStack() { return fPopping > 0 ? &fRedo : &fUndo; }
    zList<zRecord*>* UndoStack() { return &fUndo; }
    zList<zRecord*>* RedoStack() { return &fRedo; }
    void DebugPrint() const {}

    // True for a mark entry with that number (any mark for 0).
    static bool IsMarkEntry(const zRecord* entry, int mark);

private:
    zList<zRecord*>& replayed() { return fPopping > 0 ? fUndo : fRedo; }
    const zList<zRecord*>& replayed() const { return fPopping > 0 ? fUndo : fRedo; }
    zList<zRecord*>& other() { return fPopping > 0 ? fRedo : fUndo; }

    int fPopping = 0;
    zList<zRecord*> fUndo; // head = top
    zList<zRecord*> fRedo;
};
