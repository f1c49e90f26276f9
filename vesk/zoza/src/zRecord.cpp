#include "zRecord.h"

#include <cstring>
#include <utility>

#include "zRecordSortByVarID.h"
#include "zStringID.h"
#include "zTable.h"

namespace {

// The id of a name, registered when new.
inline unsigned int name_id(const char* name) {
    return static_cast<unsigned int>(zStringID::ID(name));
}

// How the searches test a record's text against a pattern.
bool text_matches(const char* text, const char* pattern, int method) {
    if (!text || !pattern) return false;
    switch (method) {
    case zRecord::kMatchWhole:
    case zRecord::kMatchExact:
        return std::strcmp(text, pattern) == 0;
    case zRecord::kMatchContains:
        return std::strstr(text, pattern) != nullptr;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Life

zRecord::zRecord(const char* tag) : zRecord() {
    SetCString(kXMLTagID, tag, 0);
}

zRecord::zRecord(const zRecord& other) : zRecord() {
    Copy(other, true, true);
}

zRecord::~zRecord() {
    delete fPending;
    fPending = nullptr;
    // Most records of a tree are leaves.
    if (!fChildren.IsEmpty()) RemoveAndDeleteAllChildren();
    // Registered variables belong to whoever registered them; a subclass's
    // own members are already gone here, so they are not touched at all.
    // The others go last first, as the children do; the array itself goes
    // with fVars, unread.
    zVariable** items = fVars.Items();
    for (uint32_t i = fVars.Count(); i-- > 0;)
        if (!items[i]->IsRegistered()) delete items[i];
}

void zRecord::Init() {
    fParent = nullptr;
    fTable = nullptr;
    fPending = nullptr;
    fSuspend = 0;
}

void zRecord::variable_changing(unsigned int, bool, bool) {}

// ---------------------------------------------------------------------------
// Variables: lookup

zVariable* zRecord::Find(unsigned int id) const {
    zVariable* const* items = fVars.Items();
    const uint32_t n = fVars.Count();
    for (uint32_t i = 0; i < n; ++i)
        if (items[i]->ID() == id) return items[i];
    return nullptr;
}

zVariable* zRecord::find_typed(unsigned int id) const {
    zVariable* v = Find(id);
    return v && v->Type() != zVariable::kUntyped ? v : nullptr;
}

zVariable* zRecord::FindOrAdd(unsigned int id) {
    if (zVariable* v = Find(id)) return v;
    zVariable* v = new zVariable(id);
    fVars.Append(v);
    return v;
}

bool zRecord::ExistsID(unsigned int id) const {
    return find_typed(id) != nullptr;
}

bool zRecord::ExistsName(const char* name) const {
    return ExistsID(name_id(name));
}

int zRecord::typed_count() const {
    int n = 0;
    for (uint32_t i = 0; i < fVars.Count(); ++i)
        if (fVars.Items()[i]->Type() != zVariable::kUntyped) ++n;
    return n;
}

zVariable* zRecord::typed_at(unsigned int n) const {
    for (uint32_t i = 0; i < fVars.Count(); ++i) {
        zVariable* v = fVars.Items()[i];
        if (v->Type() == zVariable::kUntyped) continue;
        if (n == 0) return v;
        --n;
    }
    return nullptr;
}

unsigned int zRecord::VariableID(unsigned int n) const {
    const zVariable* v = registered_var_by_idx(n);
    return v ? v->ID() : 0;
}

int zRecord::VariableType(unsigned int n) const {
    const zVariable* v = registered_var_by_idx(n);
    return v ? v->Type() : 0;
}

const char* zRecord::VariableName(unsigned int n) const {
    const zVariable* v = registered_var_by_idx(n);
    return v ? zStringID::Default()->StringForID(static_cast<int>(v->ID()), nullptr) : nullptr;
}

int zRecord::VariableTypeByID(unsigned int id) const {
    const zVariable* v = Find(id);
    return v ? v->Type() : 0;
}

int zRecord::VariableGet(zVariable& out, unsigned int id) const {
    const zVariable* v = find_typed(id);
    if (!v) return -1;
    out = *v;
    return 0;
}

void zRecord::VariableGetList(const unsigned int* ids, const zVariable** out, int count,
                              zVariable* fallback) const {
    if (!ids || !out) return;
    for (int i = 0; i < count; ++i) {
        const zVariable* v = find_typed(ids[i]);
        out[i] = v ? v : fallback;
    }
}

int zRecord::VariableCompare(const zRecord& other, unsigned int id) const {
    const zVariable* mine = find_typed(id);
    const zVariable* theirs = other.find_typed(id);
    if (!mine && !theirs) return 0;
    if (!theirs) return -1;
    if (!mine) return 1;
    return mine->Compare(*theirs);
}

// ---------------------------------------------------------------------------
// Variables: storage without reporting

void zRecord::remove_at(unsigned int slot) {
    zVariable* v = fVars.Index(slot);
    if (!v) return;
    if (v->IsRegistered()) {
        // Not ours to delete: the value goes, the slot stays.
        v->Clear();
        return;
    }
    fVars.Remove(slot);
    delete v;
}

void zRecord::append_copy(const zVariable& v) {
    fVars.Append(new zVariable(v));
}

bool zRecord::remove_variable_quietly(unsigned int id) {
    zVariable* const* items = fVars.Items();
    for (uint32_t i = 0; i < fVars.Count(); ++i) {
        if (items[i]->ID() != id) continue;
        const bool had = items[i]->Type() != zVariable::kUntyped;
        remove_at(i);
        return had;
    }
    return false;
}

void zRecord::replace_variable_quietly(const zVariable& source) {
    // Copy first: the source may be one of this record's own variables.
    zVariable copy(source);
    zVariable* const* items = fVars.Items();
    for (uint32_t i = 0; i < fVars.Count(); ++i) {
        if (items[i]->ID() != copy.ID()) continue;
        if (items[i]->IsRegistered()) {
            *items[i] = copy;
            return;
        }
        remove_at(i);
        break;
    }
    append_copy(copy);
}

void zRecord::VariableConvert(unsigned int id, zVariable::zVariableType type) {
    if (zVariable* v = Find(id)) v->Convert(type);
}

void zRecord::MoveVariable(unsigned int from, unsigned int to) {
    if (from == to) return;
    zVariable* moving = Find(from);
    if (!moving) return;
    // Ids stay unique: whatever held the new id gives way.
    zVariable* target = Find(to);
    if (target && target->IsRegistered()) {
        zVariable value(*moving);
        value.SetID(to);
        *target = value;
        remove_variable_quietly(from);
        return;
    }
    if (target) remove_variable_quietly(to);
    moving->SetID(to);
}

unsigned int zRecord::MoveVariable(const char* from, const char* to) {
    const unsigned int fromID = name_id(from);
    const unsigned int toID = name_id(to);
    MoveVariable(fromID, toID);
    return toID;
}

void zRecord::RegisterVariables(unsigned int layoutKey, zVariable** variables, int count) {
    fLayoutKey = layoutKey;
    if (!variables) return;
    for (int i = 0; i < count; ++i) {
        if (!variables[i]) continue;
        variables[i]->SetRegistered(true);
        fVars.Append(variables[i]);
        ++fRegistered;
    }
}

void zRecord::MakeEmpty() {
    if (fRegistered == 0) {
        fVars.RemoveAndDeleteAll();
    } else {
        // Own variables are deleted; registered ones are cleared and keep
        // their order.
        const uint32_t n = fVars.Count();
        zVariable** items = fVars.Items();
        uint32_t kept = 0;
        for (uint32_t i = 0; i < n; ++i) {
            zVariable* v = items[i];
            if (v->IsRegistered()) {
                v->Clear();
                items[kept++] = v;
            } else {
                delete v;
            }
        }
        while (fVars.Count() > kept)
            fVars.Remove(fVars.Count() - 1);
    }
    RemoveAndDeleteAllChildren();
}

bool zRecord::IsEmpty() const {
    return fVars.Count() == 0 && fChildren.IsEmpty();
}

// ---------------------------------------------------------------------------
// Variables: reported changes

template <class Store> bool zRecord::set_reported(unsigned int id, char notify, Store&& store) {
    variable_changing(id, true, false);
    zTable* table = fTable;
    if (!table) {
        const bool changed = store(*FindOrAdd(id));
        variable_changing(id, false, changed);
        return changed;
    }

    if (table->IsUndoAble()) {
        if (zVariable* old = find_typed(id))
            table->undo_push_var_change(fId, old);
        else
            table->undo_push_var_add(fId, id);
    }

    bool suspended = false;
    if (table->has_observers(fId, id)) {
        suspended = true;
        SuspendNotifications();
        if (!fPending) {
            fPending = new zRecord;
            fPending->SetInt32(kWhatID, static_cast<int>(zTable::kModified));
            fPending->SetInt32(kTableIDVar, table->TableID());
            fPending->set_id(fId);
            fPending->AddChild(new zRecord);
            fPending->AddChild(new zRecord);
        }
        // Child 1 keeps the first old value of each variable.
        zRecord* olds = fPending->Child(1);
        if (olds && !olds->Find(id))
            if (const zVariable* old = find_typed(id)) olds->append_copy(*old);
    }

    const bool changed = store(*FindOrAdd(id));
    variable_changing(id, false, changed);

    // The count is lowered exactly when it was raised, even if the observers
    // changed meanwhile: otherwise every later message would stay pending.
    if (suspended) {
        const bool wanted = notify == 1 || (notify != 2 && changed);
        if (wanted && fPending && fTable && fTable->has_observers(fId, id)) {
            // A later new value replaces an earlier one in its place.
            zRecord* news = fPending->Child(0);
            const zVariable* now = Find(id);
            if (news && now) {
                if (zVariable* earlier = news->Find(id))
                    *earlier = *now;
                else
                    news->append_copy(*now);
            }
        }
        ResumeNotifications();
    }
    return changed;
}

#define ZRECORD_SETTER(Name, Type)                                                                           \
    bool zRecord::Name(unsigned int id, Type v, char notify) {                                               \
        return set_reported(id, notify, [&](zVariable& var) { return var.Name(id, v); });                    \
    }                                                                                                        \
    bool zRecord::Name(const char* name, Type v, char notify) {                                              \
        return Name(name_id(name), v, notify);                                                               \
    }

ZRECORD_SETTER(SetBool, bool)
ZRECORD_SETTER(SetInt8, char)
ZRECORD_SETTER(SetUInt8, unsigned char)
ZRECORD_SETTER(SetInt16, short)
ZRECORD_SETTER(SetUInt16, unsigned short)
ZRECORD_SETTER(SetInt32, int)
ZRECORD_SETTER(SetUInt32, unsigned int)
ZRECORD_SETTER(SetInt64, long long)
ZRECORD_SETTER(SetUInt64, unsigned long long)
ZRECORD_SETTER(SetFloat, float)
ZRECORD_SETTER(SetDouble, double)
ZRECORD_SETTER(SetCString, const char*)
ZRECORD_SETTER(Set4CCCC, unsigned int)
ZRECORD_SETTER(SetAuto, const char*)
ZRECORD_SETTER(SetRect, const zRect&)
ZRECORD_SETTER(SetPoint, const zPoint&)
ZRECORD_SETTER(SetColor, const zColor&)
ZRECORD_SETTER(SetFloatPoint, const zFloatPoint&)

#undef ZRECORD_SETTER

bool zRecord::SetText(unsigned int id, const char* text, unsigned int length, char notify) {
    return set_reported(id, notify, [&](zVariable& var) { return var.SetText(id, text, length); });
}

bool zRecord::SetText(const char* name, const char* text, unsigned int length, char notify) {
    return SetText(name_id(name), text, length, notify);
}

int zRecord::VariablePutOne(const zVariable& variable) {
    // Copy first: the variable may be one of this record's own.
    const zVariable copy(variable);
    const unsigned int id = copy.ID();
    set_reported(id, 1, [&](zVariable& current) {
        const bool changed = current.Type() != copy.Type() || current.Compare(copy) != 0;
        if (current.IsRegistered()) {
            current = copy;
        } else {
            // Removed and appended again, so the variable moves to the end.
            fVars.RemoveItem(&current);
            delete &current;
            append_copy(copy);
        }
        return changed;
    });
    return 0;
}

int zRecord::VariablePutOne(const zRecord& source, unsigned int id) {
    const zVariable* v = source.find_typed(id);
    if (!v) return -1;
    return VariablePutOne(*v);
}

int zRecord::VariablePut(const zRecord& source) {
    if (&source == this) {
        const zRecord snapshot(*this);
        return VariablePut(snapshot);
    }
    for (uint32_t i = 0; i < source.fVars.Count(); ++i) {
        const zVariable* v = source.fVars.Items()[i];
        if (v->Type() != zVariable::kUntyped) VariablePutOne(*v);
    }
    return 0;
}

void zRecord::RemoveID(unsigned int id) {
    zVariable* const* items = fVars.Items();
    for (uint32_t i = 0; i < fVars.Count(); ++i) {
        if (items[i]->ID() != id) continue;
        if (fTable && fTable->IsUndoAble() && items[i]->Type() != zVariable::kUntyped)
            fTable->undo_push_var_deleted(fId, items[i]);
        remove_at(i);
        return;
    }
}

void zRecord::RemoveVariable(const char* name) {
    RemoveID(name_id(name));
}

void zRecord::RemoveXMLTag() {
    RemoveID(kXMLTagID);
}

void zRecord::TouchVariable(unsigned int id, bool create) {
    if (find_typed(id)) {
        set_reported(id, 1, [](zVariable&) { return false; });
    } else if (create) {
        SetInt32(id, 0, 0);
    }
}

void zRecord::TouchVariable(const char* name, bool create) {
    TouchVariable(name_id(name), create);
}

// ---------------------------------------------------------------------------
// Getters

#define ZRECORD_GETTER(Name, Type)                                                                           \
    Type zRecord::Name(unsigned int id, Type def) const {                                                    \
        const zVariable* v = Find(id);                                                                       \
        return v ? v->Name(def) : def;                                                                       \
    }                                                                                                        \
    Type zRecord::Name(const char* name, Type def) const {                                                   \
        return Name(name_id(name), def);                                                                     \
    }

ZRECORD_GETTER(AsBool, bool)
ZRECORD_GETTER(AsInt8, char)
ZRECORD_GETTER(AsUInt8, unsigned char)
ZRECORD_GETTER(AsInt16, short)
ZRECORD_GETTER(AsUInt16, unsigned short)
ZRECORD_GETTER(AsInt32, int)
ZRECORD_GETTER(AsUInt32, unsigned int)
ZRECORD_GETTER(As4CCCC, unsigned int)
ZRECORD_GETTER(AsInt64, long long)
ZRECORD_GETTER(AsUInt64, unsigned long long)
ZRECORD_GETTER(AsFloat, float)
ZRECORD_GETTER(AsDouble, double)

#undef ZRECORD_GETTER

#define ZRECORD_VALUE_GETTER(Name, Type)                                                                     \
    Type zRecord::Name(unsigned int id, const Type& def) const {                                             \
        const zVariable* v = Find(id);                                                                       \
        return v ? v->Name(def) : def;                                                                       \
    }                                                                                                        \
    Type zRecord::Name(const char* name, const Type& def) const {                                            \
        return Name(name_id(name), def);                                                                     \
    }

ZRECORD_VALUE_GETTER(AsRect, zRect)
ZRECORD_VALUE_GETTER(AsPoint, zPoint)
ZRECORD_VALUE_GETTER(AsColor, zColor)
ZRECORD_VALUE_GETTER(AsFloatPoint, zFloatPoint)

#undef ZRECORD_VALUE_GETTER

const char* zRecord::AsCString(unsigned int id, const char* def, char (*buffer)[64]) const {
    const zVariable* v = Find(id);
    return v ? v->AsCString(def, buffer) : def;
}

const char* zRecord::AsCString(const char* name, const char* def, char (*buffer)[64]) const {
    return AsCString(name_id(name), def, buffer);
}

// ---------------------------------------------------------------------------
// Copy

bool zRecord::is_in_subtree(const zRecord* record) const {
    for (const zRecord* r = record; r; r = r->fParent)
        if (r == this) return true;
    return false;
}

void zRecord::Copy(const zRecord& source, bool withChildren, bool withID) {
    if (&source == this) return;
    // Deleting our children first would destroy a source that lies below us.
    if (is_in_subtree(&source)) {
        const zRecord detached(source);
        Copy(detached, withChildren, withID);
        return;
    }

    if (withID) fId = source.fId;
    RemoveAndDeleteAllChildren();

    const bool sameLayout = (fRegistered == 0 && source.fRegistered == 0) || fLayoutKey == source.fLayoutKey;
    if (sameLayout) {
        const uint32_t n = source.fVars.Count();
        while (fVars.Count() > n) {
            zVariable* last = fVars.Last();
            if (last->IsRegistered()) {
                // Never deleted here: a surplus registered variable is cleared.
                last->Clear();
                break;
            }
            fVars.RemoveAndDeleteLast();
        }
        for (uint32_t i = 0; i < n; ++i) {
            const zVariable* from = source.fVars.Items()[i];
            if (i < fVars.Count())
                *fVars.Items()[i] = *from;
            else
                append_copy(*from);
        }
    } else {
        // Registered variables keep their slots; the others are taken out and
        // kept as spares for the source's values.
        zHeap<zVariable*> spares(8);
        for (uint32_t i = 0; i < fVars.Count();) {
            zVariable* v = fVars.Items()[i];
            if (v->IsRegistered()) {
                v->Clear();
                ++i;
            } else {
                spares.Append(fVars.Remove(i));
            }
        }
        for (uint32_t i = 0; i < source.fVars.Count(); ++i) {
            const zVariable* from = source.fVars.Items()[i];
            if (from->Type() == zVariable::kUntyped) continue;
            if (zVariable* slot = Find(from->ID())) {
                *slot = *from;
            } else if (zVariable* spare = spares.RemoveLast()) {
                *spare = *from;
                fVars.Append(spare);
            } else {
                append_copy(*from);
            }
        }
        spares.RemoveAndDeleteAll();
    }

    if (withChildren) {
        for (const zRecord* child : source.fChildren) {
            zRecord* copy = new zRecord;
            copy->Copy(*child, true, withID);
            AddChild(copy, kAppend);
        }
    }
}

// ---------------------------------------------------------------------------
// Children

void zRecord::enter_subtree(zRecord* record) {
    // Post-order: a record's children enter the table before the record.
    for (zRecord* child : record->fChildren) {
        child->fParent = record;
        child->fTable = fTable;
        enter_subtree(child);
    }
    if (fTable) fTable->add_record_to_table(record->fParent, record);
}

int zRecord::add_child(zRecord* child, int index) {
    if (!child) return 0;
    // A record cannot hold itself or one of its ancestors (which a child
    // without children of its own can only be by being this record).
    if (child == this || (child->HasChildren() && child->is_in_subtree(this))) return 0;
    // A record has one parent: one that still has another first leaves it.
    if (child->fParent) child->fParent->RemoveChildPtr(child);

    child->fParent = this;
    child->fTable = fTable;
    if (index == kAppend || index < 0)
        fChildren.Append(child);
    else
        fChildren.AddAtIndex(static_cast<unsigned int>(index), child);
    ++fChildCount;
    if (fTable || child->HasChildren()) enter_subtree(child);
    return child->fId;
}

zRecord* zRecord::RemoveChild(unsigned int index) {
    zList<zRecord*>::Entry* entry = fChildren.EntryAt(index);
    if (!entry) return nullptr;
    zRecord* child = entry->fValue;
    if (fTable) fTable->remove_record_from_table(child);
    // The table's hooks may have changed the list: find the entry again.
    fChildren.Remove(child);
    --fChildCount;
    child->fParent = nullptr;
    child->fTable = nullptr;
    return child;
}

zRecord* zRecord::RemoveChildPtr(zRecord* child) {
    const int index = child ? fChildren.IndexOf(child) : -1;
    return index < 0 ? nullptr : RemoveChild(static_cast<unsigned int>(index));
}

void zRecord::RemoveAndDeleteAllChildren() {
    if (fTable) {
        while (zRecord* child = RemoveChild(0))
            delete child;
        return;
    }
    // Outside a table no hook sees a child leave: the chain is taken out of
    // the list whole and freed from its tail, each entry before its child,
    // without unlinking one at a time. A tree is thus freed in the reverse of
    // the order it was built in (children after their parent, in order), so
    // the blocks come back for the next tree in the order they were taken: it
    // lies in memory as this one did.
    zList<zRecord*>::Entry* e = fChildren.Tail();
    fChildren.Detach();
    fChildCount = 0;
    while (e) {
        zList<zRecord*>::Entry* prev = e->fPrev;
        zRecord* child = e->fValue;
        delete e;
        child->fParent = nullptr;
        child->fTable = nullptr;
        delete child;
        e = prev;
    }
}

zRecord* zRecord::Child(unsigned int index) const {
    return fChildren.Index(index);
}

int zRecord::FindIndexOfChild(zRecord* child) const {
    return fChildren.IndexOf(child);
}

// ---------------------------------------------------------------------------
// Searches and walks

zRecord* zRecord::find_str(unsigned int id, const char* pattern, bool includeSelf, unsigned int depth,
                           z_match_method method) {
    char buffer[64];
    if (includeSelf && text_matches(AsCString(id, nullptr, &buffer), pattern, method)) return this;
    if (depth == 0) return nullptr;
    for (zRecord* child : fChildren) {
        if (text_matches(child->AsCString(id, nullptr, &buffer), pattern, method)) return child;
        if (zRecord* hit = child->find_str(id, pattern, false, depth - 1, method)) return hit;
    }
    return nullptr;
}

zRecord* zRecord::FindChildByStrVariable(unsigned int id, const char* pattern, bool includeSelf,
                                         unsigned int depth, z_match_method method) {
    if (!pattern) return nullptr;
    return find_str(id, pattern, includeSelf, depth, method);
}

void zRecord::collect_str(zList<zRecord*>& hits, int& count, unsigned int id, const char* pattern,
                          unsigned int depth, z_match_method method) {
    if (depth == 0) return;
    char buffer[64];
    for (zRecord* child : fChildren) {
        if (text_matches(child->AsCString(id, nullptr, &buffer), pattern, method)) {
            hits.Append(child);
            ++count;
        }
        child->collect_str(hits, count, id, pattern, depth - 1, method);
    }
}

int zRecord::FindChildByStrVariable(zList<zRecord*>& hits, unsigned int id, const char* pattern,
                                    bool includeSelf, unsigned int depth, z_match_method method) {
    if (!pattern) return 0;
    int count = 0;
    char buffer[64];
    if (includeSelf && text_matches(AsCString(id, nullptr, &buffer), pattern, kMatchWhole)) {
        hits.Append(this);
        ++count;
    }
    collect_str(hits, count, id, pattern, depth, method);
    return count;
}

zRecord* zRecord::FindChildByInt32Variable(unsigned int id, int value, bool includeSelf, unsigned int depth) {
    if (includeSelf && AsInt32(id, 0) == value) return this;
    if (depth == 0) return nullptr;
    for (zRecord* child : fChildren) {
        if (child->AsInt32(id, 0) == value) return child;
        if (zRecord* hit = child->FindChildByInt32Variable(id, value, false, depth - 1)) return hit;
    }
    return nullptr;
}

bool zRecord::walk(bool (*callback)(zRecord&, void*), void* context, bool preOrder) {
    if (preOrder && !callback(*this, context)) return false;
    for (zRecord* child : fChildren)
        if (!child->walk(callback, context, preOrder)) return false;
    if (!preOrder && !callback(*this, context)) return false;
    return true;
}

bool zRecord::DoForEach(bool (*callback)(zRecord&, void*), void* context, unsigned int order) {
    if (!callback) return true;
    return walk(callback, context, order == kPreOrder);
}

void zRecord::SortByVariableID(unsigned int id) {
    zRecordSortByVarID sorter(fChildren, id);
    sorter.Sort();
}

// ---------------------------------------------------------------------------
// Notifications

void zRecord::ResumeNotifications() {
    if (fSuspend == 1 && fPending) {
        zRecord* message = fPending;
        fPending = nullptr;
        const zRecord* news = message->Child(0);
        if (fTable && news && (news->fVars.Count() > 0 || news->HasChildren()))
            fTable->deliver_record_notify(*message, fId);
        delete message;
    }
    --fSuspend;
}

void zRecord::SendNotification(unsigned int id, zRecord& payload) {
    if (!fTable) return;
    zRecord message;
    message.SetInt32(kWhatID, static_cast<int>(zTable::kModified));
    message.SetInt32(kTableIDVar, fTable->TableID());
    message.set_id(fId);
    zRecord* news = new zRecord;
    news->SetInt32(id, 0);
    message.AddChild(news);
    message.AddChild(new zRecord);
    message.AddChild(new zRecord(payload));
    fTable->deliver_record_notify(message, fId);
}
