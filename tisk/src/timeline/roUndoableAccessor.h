#pragma once

class roTheater;
class zFloatPoint;
class zRecord;
class zRect;
class zUndo;

// Changes variables and children of theater records so they can be undone:
// before each change it pushes onto the undo list a record saying how to
// reverse it, and it reverses such records on undo and redo. Without an
// undo list the changes are made and nothing is recorded. Takes no lock: its
// callers hold the theater's write lock.
class roUndoableAccessor {
public:
    // Undo entry keys.
    static constexpr unsigned int kRecordID = 0x7A526964;   // 'zRid'
    static constexpr unsigned int kVariableID = 0x7A566964; // 'zVid'
    static constexpr unsigned int kDelete = 0x7A44656C;     // 'zDel'
    static constexpr unsigned int kChildID = 0x7A436869;    // 'zChi'
    static constexpr unsigned int kTag = 0x78546167;        // 'xTag'
    // Where a removed child stood, so undo puts it back in its place.
    static constexpr unsigned int kPosition = 0x7A506F73; // 'zPos'

    roUndoableAccessor() = default;
    roUndoableAccessor(roTheater* theater, zUndo* undo) : m_theater(theater), m_undo(undo) {}
    virtual ~roUndoableAccessor() = default;

    void SetUndoAble(roTheater* theater, zUndo* undo) {
        m_theater = theater;
        m_undo = undo;
    }
    zUndo* Undo() const { return m_undo; }
    roTheater* Theater() const { return m_theater; }

    void SetUndoableInt32(zRecord& record, unsigned key, int value);
    void SetUndoableCString(zRecord& record, unsigned key, const char* value);
    void SetUndoableBool(zRecord& record, unsigned key, bool value);
    void SetUndoableInt64(zRecord& record, unsigned key, long long value);
    void SetUndoableRect(zRecord& record, unsigned key, const zRect& value);
    void SetUndoableFloat(zRecord& record, unsigned key, float value);
    void SetUndoableFloatPoint(zRecord& record, unsigned key, const zFloatPoint& value);
    void UndoableRemoveID(zRecord& record, unsigned key);
    // Replaces the direct child tagged so with a copy of value (it keeps its
    // place and id), or appends a new one.
    void SetUndoableChildRecord(zRecord& parent, const char* tag, const zRecord& value);
    // Appends a copy of child; answers the copy's id.
    int AddUndoableChildRecord(zRecord& parent, const zRecord& child);
    // The removed child, now the caller's.
    zRecord* RemoveUndoableChildRecord(zRecord& parent, zRecord& child);
    void UndoToMark(zRecord* root, int mark, bool flag);
    void RedoToMark(zRecord* root, int mark, bool flag);

private:
    template <class Setter> void set_undoable(zRecord& record, unsigned key, Setter&& set);
    void push_variable_entry(const zRecord& record, unsigned key, const zRecord& before, bool existed);
    void replay(zRecord* root, int mark, bool flag, bool undoing);
    // False when the entry's target is gone (the entry is dropped).
    bool reverse_affect(zRecord* root, zRecord* entry);
    zRecord* find_target(zRecord* root, int id);

    roTheater* m_theater = nullptr;
    zUndo* m_undo = nullptr;
};
