#include "zUndo.h"

#include "zRecord.h"

zUndo::zUndo() : fUndo(nullptr), fRedo(nullptr) {}

zUndo::~zUndo() {
    fUndo.RemoveAndDeleteAll();
    fRedo.RemoveAndDeleteAll();
}

bool zUndo::IsMarkEntry(const zRecord* entry, int mark) {
    if (!entry || entry->AsInt32(zRecord::kWhatID, 0) != int(kMarkWhat)) return false;
    return mark == 0 || entry->AsInt32(kMarkID, 0) == mark;
}

void zUndo::Push(zRecord* entry) {
    if (entry) PushStack()->Prepend(entry);
}

void zUndo::Mark(int mark) {
    zRecord* entry = new zRecord;
    entry->SetInt32(zRecord::kWhatID, int(kMarkWhat));
    entry->SetInt32(kMarkID, mark);
    fUndo.Prepend(entry);
}

void zUndo::BeginPop(zUndoType type, bool moveMark) {
    fPopping += type == kUndo ? 1 : -1;
    if (moveMark && IsMarkEntry(replayed().First(), 0)) other().Prepend(replayed().RemoveFirst());
}

zRecord* zUndo::Pop(bool* stop, int mark) {
    bool dummy;
    if (!stop) stop = &dummy;
    zList<zRecord*>& from = replayed();
    zList<zRecord*>& to = other();
    while (zRecord* entry = from.RemoveFirst()) {
        if (!IsMarkEntry(entry, 0)) {
            *stop = mark == 0;
            return entry;
        }
        to.Prepend(entry);
        if (mark == 0 || IsMarkEntry(entry, mark)) break;
    }
    *stop = true;
    return nullptr;
}

void zUndo::EndPop(zUndoType type) {
    fPopping -= type == kUndo ? 1 : -1;
}

namespace {

bool only_marks(const zList<zRecord*>& stack, bool ignoreMarks) {
    if (!ignoreMarks) return stack.IsEmpty();
    for (const zRecord* entry : stack)
        if (!zUndo::IsMarkEntry(entry, 0)) return false;
    return true;
}

} // namespace

bool zUndo::IsUndoEmpty(bool ignoreMarks) const {
    return only_marks(fUndo, ignoreMarks);
}

bool zUndo::IsRedoEmpty(bool ignoreMarks) const {
    return only_marks(fRedo, ignoreMarks);
}

bool zUndo::IsMarkOnTop(int mark) const {
    return IsMarkEntry(replayed().First(), mark);
}

void zUndo::MakeUndoEmpty() {
    fUndo.RemoveAndDeleteAll();
}

void zUndo::MakeRedoEmpty() {
    fRedo.RemoveAndDeleteAll();
}
