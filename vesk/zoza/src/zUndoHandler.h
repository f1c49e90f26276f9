#pragma once

class zUndo;

// An object that owns an undo history and knows how to reverse its own
// entries; a zUndoMaster makes one undo step span several of them.
class zUndoHandler {
public:
    virtual ~zUndoHandler() {}
    // The handler's history, or null while it has none.
    virtual zUndo* Undo() const = 0;
    // Replays one step down to the mark; allStartWithMark tells whether every
    // handler's stack starts with that mark.
    virtual void UndoToMark(int mark, bool allStartWithMark) = 0;
    virtual void RedoToMark(int mark, bool allStartWithMark) = 0;
};
