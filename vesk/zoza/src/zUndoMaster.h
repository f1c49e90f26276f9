#pragma once

#include "zList.h"
#include "zUndo.h"

class zUndoHandler;

// Coordinates several undo handlers so that one undo step spans all of them.
// The handlers are not owned.
class zUndoMaster {
public:
    zUndoMaster() = default;
    ~zUndoMaster() = default;
    zUndoMaster(const zUndoMaster&) = delete;
    zUndoMaster& operator=(const zUndoMaster&) = delete;

    void AddHandler(zUndoHandler* handler);
    // Removes the first occurrence.
    void RemoveHandler(zUndoHandler* handler);
    void RemoveAllHandlers();

    void MakeUndoEmpty();
    void MakeRedoEmpty();
    // True when every handler has no history or answers true.
    bool IsUndoEmpty(bool ignoreMarks) const;
    bool IsRedoEmpty(bool ignoreMarks) const;
    // Pushes the mark onto every history, unless all already start with it.
    void Mark(int mark);
    // Whether every handler with a history has that mark on top of the stack
    // a replay of that type would take from (also true without handlers).
    bool all_start_with_mark(zUndoType type, int mark) const;
    void UndoToMark(int mark);
    void RedoToMark(int mark);
    void DebugPrint() const {}

private:
    zList<zUndoHandler*> fHandlers;
};
