#include "roUndoableAccessor.h"

#include "roEventKeys.h"
#include "roTheater.h"
#include "roUtils.h"
#include "zRecord.h"
#include "zTable.h"
#include "zUndo.h"

#include <cstring>

namespace {

bool is_tagged(const zRecord& record, const char* tag) {
    const char* own = record.AsCString(zRecord::kXMLTagID, nullptr);
    return own && tag && std::strcmp(own, tag) == 0;
}

zRecord* find_direct_tagged(zRecord& parent, const char* tag) {
    for (auto* e = parent.ChildList().Head(); e; e = e->Next())
        if (is_tagged(*e->Value(), tag)) return e->Value();
    return nullptr;
}

// Each child, then that child's descendants.
zRecord* find_tagged_below(zRecord& record, const char* tag) {
    for (auto* e = record.ChildList().Head(); e; e = e->Next()) {
        if (is_tagged(*e->Value(), tag)) return e->Value();
        if (zRecord* deeper = find_tagged_below(*e->Value(), tag)) return deeper;
    }
    return nullptr;
}

zRecord* find_by_id(zRecord& record, int id) {
    for (auto* e = record.ChildList().Head(); e; e = e->Next()) {
        if (e->Value()->RecordID() == id) return e->Value();
        if (zRecord* deeper = find_by_id(*e->Value(), id)) return deeper;
    }
    return nullptr;
}

void increment_timestamps(zRecord* record) {
    for (; record; record = record->Parent()) {
        if (!record->ExistsID(kRoTimestamp)) continue;
        const int stamp = record->AsInt32(kRoTimestamp, -1);
        if (stamp >= 0) record->SetInt32(kRoTimestamp, stamp + 1);
    }
}

zRecord* make_entry(int recordID) {
    zRecord* entry = new zRecord;
    entry->SetInt32(roUndoableAccessor::kRecordID, recordID);
    return entry;
}

} // namespace

template <class Setter> void roUndoableAccessor::set_undoable(zRecord& record, unsigned key, Setter&& set) {
    zRecord before;
    const bool existed = m_undo && record.ExistsID(key);
    if (existed) before.VariablePutOne(record, key);
    if (set() && m_undo) push_variable_entry(record, key, before, existed);
}

void roUndoableAccessor::push_variable_entry(const zRecord& record, unsigned key, const zRecord& before,
                                             bool existed) {
    // One user step keeps only the value from before its first change.
    for (zRecord* pushed : *m_undo->PushStack()) {
        if (zUndo::IsMarkEntry(pushed, 0)) break;
        if (pushed->AsInt32(kRecordID, 0) == record.RecordID() && pushed->ExistsID(kVariableID) &&
            pushed->AsUInt32(kVariableID, 0) == key && !pushed->HasChildren())
            return;
    }
    zRecord* entry = make_entry(record.RecordID());
    entry->SetUInt32(kVariableID, key);
    entry->SetBool(kDelete, !existed);
    if (existed) entry->VariablePutOne(before, key);
    m_undo->Push(entry);
}

void roUndoableAccessor::SetUndoableInt32(zRecord& record, unsigned key, int value) {
    set_undoable(record, key, [&] { return record.SetInt32(key, value); });
}

void roUndoableAccessor::SetUndoableCString(zRecord& record, unsigned key, const char* value) {
    set_undoable(record, key, [&] { return record.SetCString(key, value); });
}

void roUndoableAccessor::SetUndoableBool(zRecord& record, unsigned key, bool value) {
    set_undoable(record, key, [&] { return record.SetBool(key, value); });
}

void roUndoableAccessor::SetUndoableInt64(zRecord& record, unsigned key, long long value) {
    set_undoable(record, key, [&] { return record.SetInt64(key, value); });
}

void roUndoableAccessor::SetUndoableRect(zRecord& record, unsigned key, const zRect& value) {
    set_undoable(record, key, [&] { return record.SetRect(key, value); });
}

void roUndoableAccessor::SetUndoableFloat(zRecord& record, unsigned key, float value) {
    set_undoable(record, key, [&] { return record.SetFloat(key, value); });
}

void roUndoableAccessor::SetUndoableFloatPoint(zRecord& record, unsigned key, const zFloatPoint& value) {
    set_undoable(record, key, [&] { return record.SetFloatPoint(key, value); });
}

void roUndoableAccessor::UndoableRemoveID(zRecord& record, unsigned key) {
    if (!record.ExistsID(key)) return;
    zRecord before;
    before.VariablePutOne(record, key);
    record.RemoveID(key);
    if (m_undo) push_variable_entry(record, key, before, true);
}

void roUndoableAccessor::SetUndoableChildRecord(zRecord& parent, const char* tag, const zRecord& value) {
    zRecord* child = find_direct_tagged(parent, tag);
    if (m_undo) {
        zRecord* entry = make_entry(parent.RecordID());
        entry->SetCString(kTag, tag);
        if (child)
            entry->AddChild(new zRecord(*child));
        else
            entry->SetBool(kDelete, true);
        m_undo->Push(entry);
    }
    zRecord* fresh = roUtils::DuplicateForTable(value, nullptr, false);
    if (child) {
        child->Copy(*fresh, false, false);
        child->RemoveAndDeleteAllChildren();
        while (fresh->HasChildren())
            child->AddChild(fresh->RemoveChild(0));
        delete fresh;
    } else {
        child = fresh;
        parent.AddChild(child);
    }
    child->SetCString(zRecord::kXMLTagID, tag);
}

int roUndoableAccessor::AddUndoableChildRecord(zRecord& parent, const zRecord& child) {
    zRecord* copy = roUtils::DuplicateForTable(child, parent.Table(), true);
    const int id = parent.AddChild(copy);
    if (m_undo) {
        zRecord* entry = make_entry(parent.RecordID());
        entry->SetBool(kDelete, true);
        entry->SetInt32(kChildID, id);
        m_undo->Push(entry);
    }
    return id;
}

zRecord* roUndoableAccessor::RemoveUndoableChildRecord(zRecord& parent, zRecord& child) {
    const int position = parent.FindIndexOfChild(&child);
    zRecord* removed = parent.RemoveChildPtr(&child);
    if (!removed) return nullptr;
    if (m_undo) {
        zRecord* entry = make_entry(parent.RecordID());
        entry->SetInt32(kPosition, position);
        entry->AddChild(new zRecord(*removed));
        m_undo->Push(entry);
    }
    return removed;
}

zRecord* roUndoableAccessor::find_target(zRecord* root, int id) {
    if (!root) return nullptr;
    if (root->RecordID() == id) return root;
    if (m_theater) return m_theater->GetRecord(id);
    return find_by_id(*root, id);
}

bool roUndoableAccessor::reverse_affect(zRecord* root, zRecord* entry) {
    zRecord* target = find_target(root, entry->AsInt32(kRecordID, 0));
    if (!target) {
        delete entry;
        return false;
    }
    const char* tag = entry->AsCString(kTag, nullptr);
    if (tag) {
        zRecord* current = find_tagged_below(*target, tag);
        zRecord* opposite = make_entry(target->RecordID());
        opposite->SetCString(kTag, tag);
        if (current)
            opposite->AddChild(new zRecord(*current));
        else
            opposite->SetBool(kDelete, true);
        m_undo->Push(opposite);
        int position = zRecord::kAppend;
        if (current) {
            if (current->Parent() == target) position = target->FindIndexOfChild(current);
            delete current->Parent()->RemoveChildPtr(current);
        }
        if (!entry->AsBool(kDelete, false) && entry->HasChildren())
            target->AddChild(entry->RemoveChild(0), position);
        increment_timestamps(target);
        delete entry;
        return true;
    }
    if (entry->AsBool(kDelete, false) && entry->ExistsID(kChildID)) {
        zRecord* child = find_by_id(*target, entry->AsInt32(kChildID, 0));
        if (child && child->Parent() == target) {
            const int position = target->FindIndexOfChild(child);
            target->RemoveChildPtr(child);
            zRecord* opposite = make_entry(target->RecordID());
            opposite->SetInt32(kPosition, position);
            opposite->AddChild(child);
            m_undo->Push(opposite);
        }
        delete entry;
        return true;
    }
    if (entry->HasChildren()) {
        const int position = entry->AsInt32(kPosition, zRecord::kAppend);
        const int id = target->AddChild(entry->RemoveChild(0), position);
        zRecord* opposite = make_entry(target->RecordID());
        opposite->SetBool(kDelete, true);
        opposite->SetInt32(kChildID, id);
        m_undo->Push(opposite);
        delete entry;
        return true;
    }
    // A variable entry: swap the stored value with the target's.
    const unsigned key = entry->AsUInt32(kVariableID, 0);
    zRecord now;
    const bool present = target->ExistsID(key);
    if (present) now.VariablePutOne(*target, key);
    if (entry->AsBool(kDelete, false))
        target->RemoveID(key);
    else
        target->VariablePutOne(*entry, key);
    if (present)
        entry->VariablePutOne(now, key);
    else
        entry->RemoveID(key);
    entry->SetBool(kDelete, !present);
    increment_timestamps(target);
    m_undo->Push(entry);
    return true;
}

void roUndoableAccessor::replay(zRecord* root, int mark, bool flag, bool undoing) {
    if (!m_undo) return;
    const zUndoType type = undoing ? zUndo::kUndo : zUndo::kRedo;
    m_undo->BeginPop(type, flag);
    for (;;) {
        bool stop = false;
        zRecord* entry = m_undo->Pop(&stop, mark);
        if (!entry) break;
        if (!reverse_affect(root, entry) || stop) break;
    }
    m_undo->EndPop(type);
}

void roUndoableAccessor::UndoToMark(zRecord* root, int mark, bool flag) {
    replay(root, mark, flag, true);
}

void roUndoableAccessor::RedoToMark(zRecord* root, int mark, bool flag) {
    replay(root, mark, flag, false);
}
