#include "eTextData.h"

#include <limits>

#include "zObserverHandler.h"
#include "zRecord.h"
#include "zUndo.h"
#include "zUndoMaster.h"

eTextData::eTextData() : fObjects(nullptr), fObservers(0), fUndo(new zUndo) {}

eTextData::~eTextData() {
    fObjects.RemoveAndDeleteAll();
    delete fUndo;
}

zRecord* eTextData::make_record(unsigned type) const {
    zRecord* record = new zRecord;
    record->Set4CCCC(kTypeName, type);
    return record;
}

void eTextData::undo_push(zRecord* record) {
    fUndo->Push(record);
    // A new change forks the history.
    if (fUndoMaster && !fUndo->IsPopping()) fUndoMaster->MakeRedoEmpty();
}

eTextData::Entry* eTextData::entry_by_id(int id) const {
    for (Entry* e = fObjects.Head(); e; e = e->Next())
        if (e->Value()->id == id) return e;
    return nullptr;
}

int eTextData::add_object(eTextObject* object) {
    zRecord* record = make_record(kObjectAdded);
    record->SetInt32(kUndoID, object->id);
    undo_push(record);
    unsigned index = 0;
    for (Entry* e = fObjects.Head(); e && e->Value()->offset < object->offset; e = e->Next())
        ++index;
    fObjects.AddAtIndex(index, object);
    return 0;
}

int eTextData::AddObject(eTextObject* object) {
    if (!object) return -1;
    if (object->id == 0) assign_id(*object);
    for (Entry* e = fObjects.Head(); e; e = e->Next())
        if (e->Value()->id == object->id) {
            int id = object->id;
            handle_duplicate_id(id);
            object->id = id;
        }
    return add_object(object);
}

void eTextData::handle_duplicate_id(int&) {}

int eTextData::rm_object_by_id(int id, eTextObject** out) {
    Entry* e = entry_by_id(id);
    if (!e) return -1;
    eTextObject* object = e->Value();
    zRecord* record = make_record(kObjectRemoved);
    record->SetInt32(kUndoID, object->id);
    record->SetUInt64(kUndoOffset, object->offset);
    record->SetInt32(kUndoKind, object->kind);
    record->SetBool(kUndoLocked, object->locked);
    undo_push(record);
    fObjects.RemoveEntry(e);
    if (out)
        *out = object;
    else
        delete object;
    return 0;
}

int eTextData::RmObjectByID(int id, eTextObject** out) {
    Entry* e = entry_by_id(id);
    if (!e || e->Value()->locked) return -1;
    return rm_object_by_id(id, out);
}

int eTextData::FindByOffset(uint64_t offset, eTextObject* out) {
    for (const eTextObject* object : fObjects)
        if (object->offset == offset) {
            if (out) *out = *object;
            return 0;
        }
    return -1;
}

int eTextData::FindByID(int id, eTextObject* out) {
    Entry* e = entry_by_id(id);
    if (!e) return -1;
    if (out) *out = *e->Value();
    return 0;
}

int eTextData::GetByIndex(int index, eTextObject* out) {
    if (index < 0) return -1;
    Entry* e = fObjects.EntryAt(unsigned(index));
    if (!e) return -1;
    if (out) *out = *e->Value();
    return 0;
}

int eTextData::FindByOffsetRange(uint64_t from, uint64_t to, zList<eTextObject*>& out) {
    int found = 0;
    for (eTextObject* object : fObjects)
        if (object->offset >= from && object->offset <= to) {
            out.Append(object);
            ++found;
        }
    return found ? 0 : -1;
}

int eTextData::ObjectCount() const {
    return int(fObjects.Count());
}

int eTextData::AddChars(uint64_t offset, int64_t count) {
    if (count < 0) return -1;
    const uint64_t n = uint64_t(count);
    // An offset carried past the largest would wrap to the text's start.
    for (const eTextObject* object : fObjects)
        if (object->offset >= offset && object->offset > std::numeric_limits<uint64_t>::max() - n) return -1;
    for (eTextObject* object : fObjects)
        if (object->offset >= offset) object->offset += n;
    zRecord* record = make_record(kCharsAdded);
    record->SetUInt64(kUndoOffset, offset);
    record->SetInt64(kUndoCount, count);
    undo_push(record);
    return 0;
}

int eTextData::RmChars(uint64_t offset, int64_t count, zList<eTextObject*>* out) {
    if (count < 0) return -1;
    const uint64_t n = uint64_t(count);
    const uint64_t end =
        offset > std::numeric_limits<uint64_t>::max() - n ? std::numeric_limits<uint64_t>::max() : offset + n;
    Entry* e = fObjects.Head();
    while (e) {
        Entry* next = e->Next();
        eTextObject* object = e->Value();
        if (object->offset >= end) {
            object->offset -= n;
        } else if (object->offset >= offset) {
            if (object->locked) {
                // Recorded so that undo puts it back where it was.
                zRecord* record = make_record(kObjectMoved);
                record->SetInt32(kUndoID, object->id);
                record->SetUInt64(kUndoOffset, object->offset);
                undo_push(record);
                object->offset = offset;
            } else {
                zRecord* record = make_record(kObjectRemoved);
                record->SetInt32(kUndoID, object->id);
                record->SetUInt64(kUndoOffset, object->offset);
                record->SetInt32(kUndoKind, object->kind);
                record->SetBool(kUndoLocked, object->locked);
                undo_push(record);
                fObjects.RemoveEntry(e);
                if (out)
                    out->Append(object);
                else
                    delete object;
            }
        }
        e = next;
    }
    zRecord* record = make_record(kCharsRemoved);
    record->SetUInt64(kUndoOffset, offset);
    record->SetInt64(kUndoCount, count);
    undo_push(record);
    return 0;
}

int eTextData::LockObjectByID(int id, bool lock) {
    Entry* e = entry_by_id(id);
    if (!e) return -1;
    eTextObject* object = e->Value();
    if (object->locked == lock) return 0;
    object->locked = lock;
    zRecord* record = make_record(lock ? kLocked : kUnlocked);
    record->SetInt32(kUndoID, id);
    undo_push(record);
    return 0;
}

bool eTextData::IsObjectLocked(int id) {
    Entry* e = entry_by_id(id);
    return e && e->Value()->locked;
}

void eTextData::SetSelectedObjectID(int id) {
    fSelectedID = id;
    for (int observer : fObservers) {
        zRecord* message = new zRecord;
        message->SetInt32(zRecord::kWhatID, int(kSelectionWhat));
        message->SetInt32(kSelectionChangedName, id);
        zObserverHandler::PostNotification(observer, message, 0);
    }
}

void eTextData::StartObserving(int observerID) {
    fObservers.Append(observerID);
}

void eTextData::StopObserving(int observerID) {
    fObservers.Remove(observerID);
}

void eTextData::MakeEmpty() {
    fObjects.RemoveAndDeleteAll();
}

void eTextData::undo_ReverseAffect(const zRecord& record) {
    const unsigned type = record.As4CCCC(kTypeName, 0);
    const int id = record.AsInt32(kUndoID, 0);
    const uint64_t offset = record.AsUInt64(kUndoOffset, 0);
    const int64_t count = record.AsInt64(kUndoCount, 0);
    switch (type) {
    case kCharsAdded:
        RmChars(offset, count, nullptr);
        break;
    case kCharsRemoved:
        AddChars(offset, count);
        break;
    case kLocked:
        LockObjectByID(id, false);
        break;
    case kUnlocked:
        LockObjectByID(id, true);
        break;
    case kObjectAdded:
        rm_object_by_id(id, nullptr);
        break;
    case kObjectRemoved: {
        eTextObject* object = new eTextObject;
        object->id = id;
        object->offset = offset;
        object->kind = record.AsInt32(kUndoKind, 0);
        add_object(object);
        break;
    }
    case kObjectMoved:
        if (Entry* e = entry_by_id(id)) {
            eTextObject* object = e->Value();
            zRecord* opposite = make_record(kObjectMoved);
            opposite->SetInt32(kUndoID, id);
            opposite->SetUInt64(kUndoOffset, object->offset);
            undo_push(opposite);
            fObjects.RemoveEntry(e);
            object->offset = offset;
            unsigned index = 0;
            for (Entry* at = fObjects.Head(); at && at->Value()->offset < offset; at = at->Next())
                ++index;
            fObjects.AddAtIndex(index, object);
        }
        break;
    default:
        break;
    }
}

void eTextData::replay(int mark, bool flag, bool undoing) {
    const zUndoType type = undoing ? zUndo::kUndo : zUndo::kRedo;
    fUndo->BeginPop(type, flag);
    for (;;) {
        bool stop = false;
        zRecord* record = fUndo->Pop(&stop, mark);
        if (!record) break;
        undo_ReverseAffect(*record);
        delete record;
        if (stop) break;
    }
    fUndo->EndPop(type);
}

void eTextData::UndoToMark(int mark, bool flag) {
    replay(mark, flag, true);
}

void eTextData::RedoToMark(int mark, bool flag) {
    replay(mark, flag, false);
}
