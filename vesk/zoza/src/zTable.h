#pragma once

#include "zList.h"
#include "zString.h"

class zBonsai;
class zCriticalRW;
class zRecord;
class zUndo;
class zVariable;
template <class T> class zIndex;

// A tree of records made shareable: every record gets an id (unique across
// tables) and can be found by it, one reader/writer lock guards the tree,
// changes can be undone, and every change is posted as a message record to
// the observers that registered for it.
//
// Callers take the lock (LockRead/LockWrite) around every use of the records;
// registration, lookups and the hooks take no lock of their own.
class zTable {
public:
    // Flags.
    static constexpr unsigned int kUndoAble = 1;  // keep undo and redo
    static constexpr unsigned int kSlotIndex = 2; // keep a slot index of records
    // The slot of a record that has none; GetRecord then looks the id up.
    static constexpr unsigned int kNoSlot = 0x80000000u;

    // Message kinds ('what') and variables.
    static constexpr unsigned int kModified = 0x526D6F64;  // 'Rmod'
    static constexpr unsigned int kNewRecord = 0x526E6577; // 'Rnew'
    static constexpr unsigned int kDeleted = 0x5264656C;   // 'Rdel'
    // The kind itself is zRecord::kWhatID, the table zRecord::kTableIDVar.
    static constexpr unsigned int kRecIndexID = 0x72696478; // 'ridx' ("rec_index")

    // Undo entry kinds ('%tid') and their variables.
    static constexpr unsigned int kUndoKindID = 0x25746964;     // '%tid'
    static constexpr unsigned int kUndoParentID = 0x25744944;   // '%tID'
    static constexpr unsigned int kUndoIndexID = 0x25745B5D;    // '%t[]'
    static constexpr unsigned int kUndoRecAdded = 0x2B726563;   // '+rec'
    static constexpr unsigned int kUndoRecDeleted = 0x2D726563; // '-rec'
    static constexpr unsigned int kUndoVarAdded = 0x2B766172;   // '+var'
    static constexpr unsigned int kUndoVarChanged = 0x7E766172; // '~var'
    static constexpr unsigned int kUndoVarDeleted = 0x2D766172; // '-var'

    // Takes the root (an empty record when null) and enters its tree.
    zTable(char const* name, unsigned int flags, zRecord* root);
    ~zTable();

    zRecord* Root() const { return fRoot; }
    int RootID() const;
    int TableID() const { return fTableID; }
    zString const& TableName() const { return fName; }
    bool IsUndoAble() const { return (fFlags & kUndoAble) != 0; }
    int TotalRecordCount() const;

    // Appends the record (taken over) under the root; its slot (or kNoSlot)
    // goes through `slot` when given. Answers the record id.
    int InsertRecord(zRecord* record, unsigned int* slot = nullptr);
    // By slot when one is given and the table keeps slots (the record there
    // must carry the id), otherwise by id; null when not found.
    zRecord* GetRecord(int recordID, unsigned int slot = kNoSlot);
    zRecord const* GetRecord(int recordID, unsigned int slot = kNoSlot) const;
    // 0, or -1 for the root or an unknown id.
    int RemoveRecord(int recordID);
    // The removed record, now the caller's; null for the root or an unknown id.
    zRecord* RemoveReturnRecord(int recordID);
    // 0 for an unknown id.
    int CountChildren(int recordID) const;
    // The id of a child; 0 for an unknown id or an index past the end.
    int ChildAt(int recordID, unsigned int index);

    // The record's slot ('ridx'), kNoSlot when it has none.
    static unsigned int RecordIndex(zRecord const* record);
    // The id of the record a message reports on.
    static int Msg_RecordID(zRecord const* message);

    void LockRead();
    void UnlockRead();
    void LockWrite();
    void UnlockWrite();
    // How many times the write lock was given back (a nested hold counts once, when
    // its outermost holder lets go): what holds a read lock sees the records as they
    // were when the count last had this value.
    unsigned long long WriteCount() const { return fWrites; }
    bool IsReadLocked() const;
    bool IsWriteLocked() const;
    void DebugRWLock(bool on);

    // (observer, -1, -1) every message; (observer, -1, variable) that variable
    // in any record; (observer, record, -1) any change of that record;
    // otherwise that variable of that record. Answers 0.
    int Observe(int observerID, int recordID, unsigned int variableID);
    // Removes one registration made with the same values: 0, or -1 when it
    // is not found.
    int StopObserving(int observerID, int recordID, unsigned int variableID);

    // Checks lookup entries and parent links of the subtree (the whole tree
    // when null, which must also account for every lookup entry); counts the
    // records through `count`. 0 when sound, -1 otherwise.
    int Validate(zRecord* record = nullptr, unsigned int* count = nullptr);

    void Print() {}
    void Clear() {}
    zTable& operator=(zTable const&) { return *this; }
    zTable(const zTable&) = delete;

    // Undo and redo of one step (mark 0) or back to a mark. Nothing happens
    // when the table never recorded a change. Answer 0.
    int Undo(int mark);
    int Redo(int mark);
    void Mark(int mark);
    void MakeUndoEmpty();
    void MakeRedoEmpty();

    // Hooks the records call.
    // True when anyone would receive a change of that variable of that record.
    bool has_observers(int recordID, unsigned int variableID);
    // Enters a record (whose table link is already this table) below `parent`
    // (null for the root); answers its id.
    int add_record_to_table(zRecord* parent, zRecord* record);
    // Takes the record and its subtree out of the table.
    void remove_record_from_table(zRecord* record);
    // Posts a copy of the message to every observer interested in it; the
    // caller keeps the message.
    void deliver_record_notify(zRecord& message, int recordID);
    void undo_push_rec_added(int recordID);
    void undo_push_rec_deleted(zRecord* record);
    void undo_push_var_add(int recordID, unsigned int variableID);
    void undo_push_var_change(int recordID, zVariable* variable);
    void undo_push_var_deleted(int recordID, zVariable* variable);
    // Reverses one undo entry (taken over): 0, or -1 when it could not be.
    int undo_reverse_affect(zRecord* entry);

private:
    zUndo* undo();
    void enter_subtree(zRecord* record);
    void collect_observers(zList<int>& ids, int recordID, unsigned int variableID);
    void post_simple(unsigned int what, int recordID);
    int replay(bool undoing, int mark);
    int validate_subtree(zRecord* record, unsigned int* count);
    // Posts an 'Rmod' for a variable that undo or redo put back.
    void report_restored(zRecord* record, zVariable const* before, zVariable const* after);

    zString fName;
    int fTableID;
    unsigned int fFlags;
    zUndo* fUndo = nullptr;
    zRecord* fRoot = nullptr;
    zBonsai* fRecords;
    zIndex<zRecord*>* fSlots = nullptr;
    zBonsai* fPairObservers = nullptr;
    zBonsai* fRecordObservers = nullptr;
    zBonsai* fVariableObservers = nullptr;
    zList<int>* fTableObservers = nullptr;
    zCriticalRW* fLock;
    unsigned long long fWrites = 0; // changed under the write lock
};

// Holds a table's read lock for a scope; a null table locks nothing.
class zTableAutoLockRead {
public:
    explicit zTableAutoLockRead(zTable* table) : fTable(table) {
        if (fTable) fTable->LockRead();
    }
    ~zTableAutoLockRead() {
        if (fTable) fTable->UnlockRead();
    }
    zTableAutoLockRead(const zTableAutoLockRead&) = delete;
    zTableAutoLockRead& operator=(const zTableAutoLockRead&) = delete;

private:
    zTable* fTable;
};

// Holds a table's write lock for a scope; a null table locks nothing.
class zTableAutoLockWrite {
public:
    explicit zTableAutoLockWrite(zTable* table) : fTable(table) {
        if (fTable) fTable->LockWrite();
    }
    ~zTableAutoLockWrite() {
        if (fTable) fTable->UnlockWrite();
    }
    zTableAutoLockWrite(const zTableAutoLockWrite&) = delete;
    zTableAutoLockWrite& operator=(const zTableAutoLockWrite&) = delete;

private:
    zTable* fTable;
};
