#pragma once

#include <cstdint>

#include "zList.h"
#include "zUndoHandler.h"

class zRecord;
class zUndo;
class zUndoMaster;

// An object anchored at a character offset of a text.
struct eTextObject {
    int32_t id = 0; // 0: not yet assigned
    uint64_t offset = 0;
    int32_t kind = 0; // the owner's, carried along and restored by undo
    bool locked = false;
};

// The objects anchored in a text: they move with inserted and removed
// characters, locked ones survive removal, and every change is an undo
// step. A text editor derives from it and hands out the ids.
class eTextData : public zUndoHandler {
public:
    // Undo record types ("type") and variables.
    static constexpr unsigned kObjectAdded = 0x7478742B;   // 'txt+'
    static constexpr unsigned kObjectRemoved = 0x7478742D; // 'txt-'
    static constexpr unsigned kObjectMoved = 0x7478743E;   // 'txt>'
    static constexpr unsigned kCharsAdded = 0x6368722B;    // 'chr+'
    static constexpr unsigned kCharsRemoved = 0x6368722D;  // 'chr-'
    static constexpr unsigned kLocked = 0x6C636B2B;        // 'lck+'
    static constexpr unsigned kUnlocked = 0x6C636B2D;      // 'lck-'
    static constexpr unsigned kUndoID = 0x556E6449;        // 'UndI'
    static constexpr unsigned kUndoOffset = 0x556E644F;    // 'UndO'
    static constexpr unsigned kUndoKind = 0x556E6443;      // 'UndC'
    static constexpr unsigned kUndoLocked = 0x556E644C;    // 'UndL'
    static constexpr unsigned kUndoCount = 0x556E6423;     // 'Und#'
    static constexpr const char* kTypeName = "type";
    // The selection notification.
    static constexpr unsigned kSelectionWhat = 0x65547844; // 'eTxD'
    static constexpr const char* kSelectionChangedName = "selection_changed";

    eTextData();
    ~eTextData() override;
    eTextData(const eTextData&) = delete;
    eTextData& operator=(const eTextData&) = delete;

    zUndo* Undo() const override { return fUndo; }
    void UndoToMark(int mark, bool flag) override;
    void RedoToMark(int mark, bool flag) override;

    // Takes the object (an id is assigned when it has none): 0.
    virtual int AddObject(eTextObject* object);
    // -1 when no object has the id or it is locked. The object goes to *out
    // (the caller's) or is deleted.
    virtual int RmObjectByID(int id, eTextObject** out);
    virtual int FindByOffset(uint64_t offset, eTextObject* out);
    // Objects at or after the offset move by count: -1 for a negative count
    // or one that would carry an offset past the largest.
    virtual int AddChars(uint64_t offset, int64_t count);
    // Removes [offset, offset + count): later objects move back, locked ones
    // inside move to the offset, unlocked ones inside go to *out (the
    // caller's) or are deleted. -1 for a negative count.
    virtual int RmChars(uint64_t offset, int64_t count, zList<eTextObject*>* out);
    virtual int LockObjectByID(int id, bool lock);
    virtual bool IsObjectLocked(int id);
    // Removes without looking at the lock (undo uses it).
    virtual int rm_object_by_id(int id, eTextObject** out);
    virtual void handle_duplicate_id(int& id);
    virtual void assign_id(eTextObject& object) = 0;

    int FindByID(int id, eTextObject* out);
    int GetByIndex(int index, eTextObject* out);
    // Appends the stored objects with from <= offset <= to: 0 when any.
    int FindByOffsetRange(uint64_t from, uint64_t to, zList<eTextObject*>& out);
    int ObjectCount() const;

    void SetSelectedObjectID(int id);
    int SelectedObjectID() const { return fSelectedID; }
    void StartObserving(int observerID);
    void StopObserving(int observerID);
    void SetUndoMaster(zUndoMaster* master) { fUndoMaster = master; }
    // Deletes every object, recording nothing.
    void MakeEmpty();

protected:
    // Inserts before the first object at or past its offset, recording 'txt+'.
    int add_object(eTextObject* object);
    void undo_push(zRecord* record);
    void undo_ReverseAffect(const zRecord& record);

private:
    typedef zListEntry<eTextObject*> Entry;
    Entry* entry_by_id(int id) const;
    void replay(int mark, bool flag, bool undoing);
    zRecord* make_record(unsigned type) const;

    zList<eTextObject*> fObjects;
    zList<int> fObservers;
    int fSelectedID = -1;
    zUndo* fUndo;
    zUndoMaster* fUndoMaster = nullptr;
};
