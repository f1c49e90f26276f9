#include "zTable.h"

#include "zBonsai.h"
#include "zCriticalRW.h"
#include "zIDGenerator.h"
#include "zIndex.h"
#include "zObserverHandler.h"
#include "zOki.h"
#include "zRecord.h"
#include "zUndo.h"

#include <vector>

namespace {

typedef zOki_idt<zRecord*, int> RecordOki;
typedef zOki_idt_keyval<int, int> RecordObserverOki;            // {record id, observer id}
typedef zOki_idt_keyval<int, unsigned int> VariableObserverOki; // {variable id, observer id}
typedef zRecordIDVarIDObserverOki PairOki;

constexpr int kAnyRecord = -1;
constexpr unsigned int kAnyVariable = 0xFFFFFFFFu;

// Calls `add` with the observer id of every entry that matches the key in
// its leading part, in ascending observer id.
template <class Entry, class F> void for_each_partial(zBonsai* tree, const Entry& key, F add) {
    if (!tree) return;
    void* it = nullptr;
    if (tree->FindByPartialKey_Start(&it, &key, kzOkiModePart) != 0) return;
    Entry found;
    while (tree->FindByPartialKey_Next(it, &found) == 0)
        add(found);
    tree->FindByPartialKey_End(it);
}

void add_unique(zList<int>& ids, int id) {
    if (!ids.Contains(id)) ids.Append(id);
}

zRecord* new_entry(int recordID, unsigned int kind) {
    zRecord* e = new zRecord;
    e->set_id(recordID);
    e->SetInt32(zTable::kUndoKindID, static_cast<int>(kind), 2);
    return e;
}

} // namespace

zTable::zTable(char const* name, unsigned int flags, zRecord* root)
    : fName(name), fTableID(static_cast<int>(zIDGenerator::Generate('t'))), fFlags(flags),
      fRecords(new zBonsai(new RecordOki, 32)), fLock(new zCriticalRW) {
    if (fFlags & kSlotIndex) fSlots = new zIndex<zRecord*>(nullptr);
    zAutoCriticalWrite hold(fLock);
    fRoot = root ? root : new zRecord;
    fRoot->set_table(this);
    add_record_to_table(fRoot->Parent(), fRoot);
    for (zRecord* child : fRoot->ChildList())
        enter_subtree(child);
    // The records a table starts with are its content, not a change to undo.
    delete fUndo;
    fUndo = nullptr;
}

zTable::~zTable() {
    delete fPairObservers;
    delete fRecordObservers;
    delete fVariableObservers;
    delete fTableObservers;
    fPairObservers = fRecordObservers = fVariableObservers = nullptr;
    fTableObservers = nullptr;
    {
        zAutoCriticalWrite hold(fLock);
        // Tearing down is not a change anyone can undo.
        fFlags &= ~kUndoAble;
        delete fRoot;
        fRoot = nullptr;
    }
    delete fSlots;
    delete fRecords;
    delete fUndo;
    delete fLock;
}

void zTable::enter_subtree(zRecord* record) {
    // Children first, as a record added with its subtree enters.
    for (zRecord* child : record->ChildList()) {
        child->set_parent(record);
        enter_subtree(child);
    }
    record->set_table(this);
    add_record_to_table(record->Parent(), record);
}

int zTable::RootID() const {
    return fRoot ? fRoot->RecordID() : 0;
}

int zTable::TotalRecordCount() const {
    return fRecords->Count();
}

int zTable::InsertRecord(zRecord* record, unsigned int* slot) {
    int id = record ? fRoot->AddChild(record, zRecord::kAppend) : 0;
    if (slot) *slot = record ? RecordIndex(record) : kNoSlot;
    return id;
}

zRecord* zTable::GetRecord(int recordID, unsigned int slot) {
    if (slot != kNoSlot && fSlots) {
        zRecord* r = fSlots->Index(slot);
        return r && r->RecordID() == recordID ? r : nullptr;
    }
    RecordOki::Entry entry;
    if (fRecords->Find(&recordID, &entry) != 0) return nullptr;
    return entry.item;
}

zRecord const* zTable::GetRecord(int recordID, unsigned int slot) const {
    return const_cast<zTable*>(this)->GetRecord(recordID, slot);
}

zRecord* zTable::RemoveReturnRecord(int recordID) {
    zRecord* r = GetRecord(recordID);
    if (!r || r == fRoot || !r->Parent()) return nullptr;
    return r->Parent()->RemoveChildPtr(r);
}

int zTable::RemoveRecord(int recordID) {
    zRecord* r = RemoveReturnRecord(recordID);
    if (!r) return -1;
    delete r;
    return 0;
}

int zTable::CountChildren(int recordID) const {
    zRecord const* r = GetRecord(recordID);
    return r ? r->ChildCount() : 0;
}

int zTable::ChildAt(int recordID, unsigned int index) {
    zRecord* r = GetRecord(recordID);
    zRecord* child = r ? r->Child(index) : nullptr;
    return child ? child->RecordID() : 0;
}

unsigned int zTable::RecordIndex(zRecord const* record) {
    if (!record) return kNoSlot;
    return static_cast<unsigned int>(record->AsInt32(kRecIndexID, static_cast<int>(kNoSlot)));
}

int zTable::Msg_RecordID(zRecord const* message) {
    return message ? message->RecordID() : 0;
}

void zTable::LockRead() {
    fLock->LockRead(false);
}

void zTable::UnlockRead() {
    fLock->UnlockRead();
}

namespace {

// How deep each thread holds the write locks of the tables it writes: only the
// outermost release gives the records back to readers.
struct write_depth {
    const zTable* table;
    int depth;
};
thread_local std::vector<write_depth> tWriteDepths;

} // namespace

void zTable::LockWrite() {
    fLock->LockWrite(false);
    for (write_depth& held : tWriteDepths)
        if (held.table == this) {
            ++held.depth;
            return;
        }
    tWriteDepths.push_back({this, 1});
}

void zTable::UnlockWrite() {
    for (size_t i = 0; i < tWriteDepths.size(); ++i) {
        if (tWriteDepths[i].table != this) continue;
        if (--tWriteDepths[i].depth > 0) {
            fLock->UnlockWrite();
            return;
        }
        tWriteDepths.erase(tWriteDepths.begin() + static_cast<long>(i));
        break;
    }
    ++fWrites;
    fLock->UnlockWrite();
}

bool zTable::IsReadLocked() const {
    return fLock->ReaderCount() > 0;
}

bool zTable::IsWriteLocked() const {
    return fLock->WriterCount() > 0;
}

void zTable::DebugRWLock(bool on) {
    fLock->DebugThisLocker(on);
}

int zTable::Observe(int observerID, int recordID, unsigned int variableID) {
    if (recordID == kAnyRecord && variableID == kAnyVariable) {
        if (!fTableObservers) fTableObservers = new zList<int>;
        fTableObservers->Append(observerID);
    } else if (recordID == kAnyRecord) {
        if (!fVariableObservers) fVariableObservers = new zBonsai(new VariableObserverOki, 32);
        VariableObserverOki::Entry e{variableID, observerID};
        fVariableObservers->Add(&e);
    } else if (variableID == kAnyVariable) {
        if (!fRecordObservers) fRecordObservers = new zBonsai(new RecordObserverOki, 32);
        RecordObserverOki::Entry e{recordID, observerID};
        fRecordObservers->Add(&e);
    } else {
        if (!fPairObservers) fPairObservers = new zBonsai(new PairOki, 32);
        PairOki::Entry e{recordID, variableID, observerID};
        fPairObservers->Add(&e);
    }
    return 0;
}

int zTable::StopObserving(int observerID, int recordID, unsigned int variableID) {
    if (recordID == kAnyRecord && variableID == kAnyVariable) {
        if (!fTableObservers) return 0;
        zList<int>::Entry* entry = fTableObservers->FindEntry(observerID);
        if (!entry) return -1;
        fTableObservers->RemoveEntry(entry);
        return 0;
    }
    if (recordID == kAnyRecord) {
        if (!fVariableObservers) return 0;
        VariableObserverOki::Entry e{variableID, observerID};
        return fVariableObservers->Delete(&e) == 0 ? 0 : -1;
    }
    if (variableID == kAnyVariable) {
        if (!fRecordObservers) return 0;
        RecordObserverOki::Entry e{recordID, observerID};
        return fRecordObservers->Delete(&e) == 0 ? 0 : -1;
    }
    if (!fPairObservers) return 0;
    PairOki::Entry e{recordID, variableID, observerID};
    return fPairObservers->Delete(&e) == 0 ? 0 : -1;
}

bool zTable::has_observers(int recordID, unsigned int variableID) {
    if (fTableObservers && !fTableObservers->IsEmpty()) return true;
    if (fRecordObservers) {
        RecordObserverOki::Entry e{recordID, 0};
        if (fRecordObservers->Find(&e, nullptr, nullptr, kzOkiModePart) == 0) return true;
    }
    if (fVariableObservers) {
        VariableObserverOki::Entry e{variableID, 0};
        if (fVariableObservers->Find(&e, nullptr, nullptr, kzOkiModePart) == 0) return true;
    }
    if (fPairObservers) {
        PairOki::Entry e{recordID, variableID, 0};
        if (fPairObservers->Find(&e, nullptr, nullptr, kzOkiModePart) == 0) return true;
    }
    return false;
}

void zTable::collect_observers(zList<int>& ids, int recordID, unsigned int variableID) {
    for_each_partial(fRecordObservers, RecordObserverOki::Entry{recordID, 0},
                     [&](const RecordObserverOki::Entry& e) { add_unique(ids, e.item); });
    for_each_partial(fVariableObservers, VariableObserverOki::Entry{variableID, 0},
                     [&](const VariableObserverOki::Entry& e) { add_unique(ids, e.item); });
    for_each_partial(fPairObservers, PairOki::Entry{recordID, variableID, 0},
                     [&](const PairOki::Entry& e) { add_unique(ids, e.observerID); });
}

void zTable::deliver_record_notify(zRecord& message, int recordID) {
    zList<int> ids;
    if (fTableObservers)
        for (int id : *fTableObservers)
            add_unique(ids, id);
    for (int i = 0, n = message.VariableCount(); i < n; ++i)
        collect_observers(ids, recordID, message.VariableID(i));
    if (zRecord* changed = message.Child(0))
        for (int i = 0, n = changed->VariableCount(); i < n; ++i)
            collect_observers(ids, recordID, changed->VariableID(i));
    collect_observers(ids, recordID, 0);
    for (int id : ids)
        zObserverHandler::PostNotification(id, new zRecord(message), 0);
}

void zTable::post_simple(unsigned int what, int recordID) {
    zRecord message;
    message.SetInt32(zRecord::kWhatID, static_cast<int>(what), 0);
    message.SetInt32(zRecord::kTableIDVar, fTableID, 0);
    message.set_id(recordID);
    deliver_record_notify(message, recordID);
}

int zTable::add_record_to_table(zRecord*, zRecord* record) {
    if (!record) return 0;
    int id = record->RecordID();
    if (id == 0) id = static_cast<int>(zIDGenerator::Generate('r'));
    RecordOki::Entry entry{id, record};
    // A second record with a taken id keeps its table link but is not entered.
    if (fRecords->Add(&entry) != 0) return 0;
    if (fSlots) {
        // Set while the record still has its former id, so undo and
        // observers see the change under that id.
        unsigned int slot = fSlots->Add(record);
        record->SetInt32(kRecIndexID, static_cast<int>(slot), 0);
    }
    record->set_id(id);
    undo_push_rec_added(id);
    if (has_observers(kAnyRecord, kAnyVariable)) post_simple(kNewRecord, id);
    return id;
}

void zTable::remove_record_from_table(zRecord* record) {
    if (!record) return;
    for (auto* e = record->ChildList().Tail(); e; e = e->Prev()) {
        remove_record_from_table(e->Value());
        e->Value()->set_table(nullptr);
    }
    int id = record->RecordID();
    RecordOki::Entry found;
    // Only the record the lookup holds for this id leaves it (a record that
    // was never entered must not take another's entry with it).
    bool entered = fRecords->Find(&id, &found) == 0 && found.item == record;
    if (!entered) return;
    undo_push_rec_deleted(record);
    fRecords->Delete(&id);
    if (fSlots) {
        unsigned int slot = RecordIndex(record);
        if (slot != kNoSlot && fSlots->Index(slot) == record) fSlots->Remove(slot);
        record->RemoveID(kRecIndexID);
    }
    if (has_observers(kAnyRecord, kAnyVariable)) post_simple(kDeleted, id);
}

int zTable::Validate(zRecord* record, unsigned int* count) {
    if (record) {
        unsigned int local = 0;
        return validate_subtree(record, count ? count : &local);
    }
    unsigned int seen = 0;
    int result = fRoot ? validate_subtree(fRoot, &seen) : -1;
    if (count) *count += seen;
    if (result == 0 && seen != static_cast<unsigned int>(fRecords->Count())) result = -1;
    return result;
}

int zTable::validate_subtree(zRecord* record, unsigned int* count) {
    int id = record->RecordID();
    RecordOki::Entry found;
    if (fRecords->Find(&id, &found) != 0 || found.item != record) return -1;
    ++*count;
    for (zRecord* child : record->ChildList()) {
        if (child->Parent() != record) return -1;
        if (validate_subtree(child, count) != 0) return -1;
    }
    return 0;
}

// Undo.

zUndo* zTable::undo() {
    if (!(fFlags & kUndoAble)) return nullptr;
    if (!fUndo) fUndo = new zUndo;
    return fUndo;
}

void zTable::undo_push_rec_added(int recordID) {
    if (zUndo* u = undo()) u->Push(new_entry(recordID, kUndoRecAdded));
}

void zTable::undo_push_rec_deleted(zRecord* record) {
    zUndo* u = undo();
    if (!u || !record) return;
    zRecord* e = new zRecord;
    e->Copy(*record, false, true);
    zRecord* parent = record->Parent();
    e->SetInt32(kUndoKindID, static_cast<int>(kUndoRecDeleted), 2);
    e->SetInt32(kUndoParentID, parent ? parent->RecordID() : 0, 2);
    e->SetInt32(kUndoIndexID, parent ? parent->FindIndexOfChild(record) : -1, 2);
    u->Push(e);
}

void zTable::undo_push_var_add(int recordID, unsigned int variableID) {
    zUndo* u = undo();
    if (!u) return;
    zRecord* e = new zRecord;
    e->set_id(recordID);
    e->SetInt32(variableID, 0, 2); // the first variable names the one added
    e->SetInt32(kUndoKindID, static_cast<int>(kUndoVarAdded), 2);
    u->Push(e);
}

void zTable::undo_push_var_change(int recordID, zVariable* variable) {
    zUndo* u = undo();
    if (!u || !variable) return;
    zRecord* e = new zRecord;
    e->set_id(recordID);
    e->VariablePutOne(*variable);
    e->SetInt32(kUndoKindID, static_cast<int>(kUndoVarChanged), 2);
    u->Push(e);
}

void zTable::undo_push_var_deleted(int recordID, zVariable* variable) {
    zUndo* u = undo();
    if (!u || !variable) return;
    zRecord* e = new zRecord;
    e->set_id(recordID);
    e->VariablePutOne(*variable);
    e->SetInt32(kUndoKindID, static_cast<int>(kUndoVarDeleted), 2);
    u->Push(e);
}

void zTable::report_restored(zRecord* record, zVariable const* before, zVariable const* after) {
    int id = record->RecordID();
    if (!after || !has_observers(id, after->ID())) return;
    zRecord message;
    message.SetInt32(zRecord::kWhatID, static_cast<int>(kModified), 0);
    message.SetInt32(zRecord::kTableIDVar, fTableID, 0);
    message.set_id(id);
    zRecord* changed = new zRecord;
    changed->VariablePutOne(*after);
    zRecord* old = new zRecord;
    if (before) old->VariablePutOne(*before);
    message.AddChild(changed);
    message.AddChild(old);
    deliver_record_notify(message, id);
}

int zTable::undo_reverse_affect(zRecord* entry) {
    if (!entry) return -1;
    if (!(fFlags & kUndoAble)) {
        delete entry;
        return -1;
    }
    unsigned int kind = static_cast<unsigned int>(entry->AsInt32(kUndoKindID, 0));
    int id = entry->RecordID();
    switch (kind) {
    case kUndoRecAdded:
        // Gone already (or the root): nothing to reverse.
        RemoveRecord(id);
        break;
    case kUndoVarAdded: {
        zRecord* r = GetRecord(id);
        unsigned int vid = entry->VariableID(0);
        if (r && r->ExistsID(vid)) {
            undo_push_var_deleted(id, r->Find(vid));
            r->remove_variable_quietly(vid);
        }
        break;
    }
    case kUndoVarChanged:
    case kUndoVarDeleted: {
        zRecord* r = GetRecord(id);
        unsigned int vid = entry->VariableID(0);
        zVariable* saved = entry->Find(vid);
        if (!r || !saved) break;
        zVariable* current = r->ExistsID(vid) ? r->Find(vid) : nullptr;
        zVariable before(vid);
        if (current) {
            before = *current;
            undo_push_var_change(id, current);
        } else {
            undo_push_var_add(id, vid);
        }
        r->replace_variable_quietly(*saved);
        // Observers see a restored value as an ordinary change.
        report_restored(r, current ? &before : nullptr, r->Find(vid));
        break;
    }
    case kUndoRecDeleted: {
        zRecord* parent = GetRecord(entry->AsInt32(kUndoParentID, 0));
        if (!parent) break;
        int position = entry->AsInt32(kUndoIndexID, -1);
        entry->remove_variable_quietly(kUndoKindID);
        entry->remove_variable_quietly(kUndoParentID);
        entry->remove_variable_quietly(kUndoIndexID);
        parent->AddChild(entry, position < 0 ? zRecord::kAppend : position);
        return 0; // the entry is a record of the table again
    }
    default:
        break;
    }
    delete entry;
    return 0;
}

int zTable::replay(bool undoing, int mark) {
    if (!fUndo || !(fFlags & kUndoAble)) return 0;
    zUndoType type = undoing ? zUndo::kUndo : zUndo::kRedo;
    fUndo->BeginPop(type, true);
    for (;;) {
        bool stop = false;
        zRecord* entry = fUndo->Pop(&stop, mark);
        if (!entry) break;
        if (undo_reverse_affect(entry) != 0 || stop) break;
    }
    fUndo->EndPop(type);
    return 0;
}

int zTable::Undo(int mark) {
    return replay(true, mark);
}

int zTable::Redo(int mark) {
    return replay(false, mark);
}

void zTable::Mark(int mark) {
    if (fUndo) fUndo->Mark(mark);
}

void zTable::MakeUndoEmpty() {
    if (fUndo) fUndo->MakeUndoEmpty();
}

void zTable::MakeRedoEmpty() {
    if (fUndo) fUndo->MakeRedoEmpty();
}
