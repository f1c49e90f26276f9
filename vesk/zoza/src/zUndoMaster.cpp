#include "zUndoMaster.h"

#include "zUndoHandler.h"

void zUndoMaster::AddHandler(zUndoHandler* handler) {
    fHandlers.Append(handler);
}

void zUndoMaster::RemoveHandler(zUndoHandler* handler) {
    fHandlers.Remove(handler);
}

void zUndoMaster::RemoveAllHandlers() {
    fHandlers.RemoveAll();
}

void zUndoMaster::MakeUndoEmpty() {
    for (zUndoHandler* handler : fHandlers)
        if (zUndo* undo = handler->Undo()) undo->MakeUndoEmpty();
}

void zUndoMaster::MakeRedoEmpty() {
    for (zUndoHandler* handler : fHandlers)
        if (zUndo* undo = handler->Undo()) undo->MakeRedoEmpty();
}

bool zUndoMaster::IsUndoEmpty(bool ignoreMarks) const {
    for (zUndoHandler* handler : fHandlers)
        if (zUndo* undo = handler->Undo(); undo && !undo->IsUndoEmpty(ignoreMarks)) return false;
    return true;
}

bool zUndoMaster::IsRedoEmpty(bool ignoreMarks) const {
    for (zUndoHandler* handler : fHandlers)
        if (zUndo* undo = handler->Undo(); undo && !undo->IsRedoEmpty(ignoreMarks)) return false;
    return true;
}

void zUndoMaster::Mark(int mark) {
    if (all_start_with_mark(zUndo::kUndo, mark)) return;
    for (zUndoHandler* handler : fHandlers)
        if (zUndo* undo = handler->Undo()) undo->Mark(mark);
}

bool zUndoMaster::all_start_with_mark(zUndoType type, int mark) const {
    bool all = true;
    for (zUndoHandler* handler : fHandlers) {
        zUndo* undo = handler->Undo();
        if (!undo) continue;
        // Look at the stack a replay of that type would take from.
        undo->BeginPop(type, false);
        const bool onTop = undo->IsMarkOnTop(mark);
        undo->EndPop(type);
        if (!onTop) all = false;
    }
    return all;
}

void zUndoMaster::UndoToMark(int mark) {
    const bool all = all_start_with_mark(zUndo::kUndo, mark);
    for (zUndoHandler* handler : fHandlers)
        handler->UndoToMark(mark, all);
}

void zUndoMaster::RedoToMark(int mark) {
    const bool all = all_start_with_mark(zUndo::kRedo, mark);
    for (zUndoHandler* handler : fHandlers)
        handler->RedoToMark(mark, all);
}
