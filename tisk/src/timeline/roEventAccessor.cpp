#include "roEventAccessor.h"

#include "roAudioSettings.h"
#include "roEventKeys.h"
#include "roMotionSettings.h"
#include "roPositionSettings.h"
#include "roTheater.h"
#include "zFloatPoint.h"
#include "zRecord.h"

#include <cstring>

namespace {

const char* const kVeilTag = "veil_graphic";
const char* const kFilterListTag = "filter_list";
const char* const kTransitionTag = "transition_data";

zRecord* find_direct_tagged(zRecord& parent, const char* tag) {
    for (auto* e = parent.ChildList().Head(); e; e = e->Next()) {
        const char* own = e->Value()->AsCString(zRecord::kXMLTagID, nullptr);
        if (own && std::strcmp(own, tag) == 0) return e->Value();
    }
    return nullptr;
}

// A deep copy without ids, for handing tagged data to callers.
void copy_without_ids(zRecord& out, const zRecord& from) {
    out.Copy(from, false, false);
    for (auto* e = from.ChildList().Head(); e; e = e->Next()) {
        zRecord* child = new zRecord;
        copy_without_ids(*child, *e->Value());
        out.AddChild(child);
    }
}

} // namespace

// Held for one getter or setter: in the per-call mode the theater lock and
// the event's record, for the length of the call.
class roEventAccessor::_ro_event_lock {
public:
    _ro_event_lock(roEventAccessor& accessor, bool write) : m_accessor(accessor), m_write(write) {
        m_active = accessor.m_mode == kLockPerCall && accessor.m_theater && accessor.m_callDepth == 0;
        ++accessor.m_callDepth;
        if (!m_active) return;
        if (write)
            accessor.m_theater->LockWrite();
        else
            accessor.m_theater->LockRead();
        accessor.m_record = accessor.m_theater->GetRecord(accessor.m_event);
    }
    ~_ro_event_lock() {
        --m_accessor.m_callDepth;
        if (!m_active) return;
        m_accessor.m_record = nullptr;
        if (m_write)
            m_accessor.m_theater->UnlockWrite();
        else
            m_accessor.m_theater->UnlockRead();
    }
    zRecord* record() const { return m_accessor.m_record; }

private:
    roEventAccessor& m_accessor;
    bool m_write;
    bool m_active;
};

roEventAccessor::roEventAccessor() = default;

roEventAccessor::roEventAccessor(zRecord* record)
    : m_record(record), m_event(record ? record->RecordID() : 0) {}

roEventAccessor::roEventAccessor(int event, roTheater* theater, ro_event_lock mode, zUndo* undo) {
    bind(event, theater, mode, undo);
    if (!theater) return;
    if (mode == kLockHoldRead) {
        theater->LockRead();
        m_held = 1;
        m_record = theater->GetRecord(event);
    } else if (mode == kLockHoldWrite) {
        theater->LockWrite();
        m_held = 2;
        m_record = theater->GetRecord(event);
    }
}

roEventAccessor::~roEventAccessor() {
    let_go();
}

void roEventAccessor::bind(int event, roTheater* theater, ro_event_lock mode, zUndo* undo) {
    m_event = event;
    m_theater = theater;
    m_mode = mode;
    m_undoable.SetUndoAble(theater, undo);
}

void roEventAccessor::let_go() {
    if (m_ownsRecord) {
        delete m_record;
        m_ownsRecord = false;
    } else if (m_theater) {
        // Only a lock this accessor took is given back.
        if (m_held == 1) m_theater->UnlockRead();
        if (m_held == 2) m_theater->UnlockWrite();
        m_held = 0;
        if (m_mode == kLockHoldRead || m_mode == kLockHoldWrite) m_mode = kLockNone;
    }
    m_record = nullptr;
}

zUndo* roEventAccessor::Undo() const {
    return m_undoable.Undo();
}

void roEventAccessor::UndoToMark(int mark, bool allStartWithMark) {
    _ro_event_lock lock(*this, true);
    m_undoable.UndoToMark(lock.record(), mark, allStartWithMark);
}

void roEventAccessor::RedoToMark(int mark, bool allStartWithMark) {
    _ro_event_lock lock(*this, true);
    m_undoable.RedoToMark(lock.record(), mark, allStartWithMark);
}

void roEventAccessor::Set(int event, roTheater* theater, ro_event_lock mode, zUndo* undo) {
    let_go();
    bind(event, theater, mode, undo);
}

void roEventAccessor::SetRecord(zRecord* record) {
    let_go();
    m_theater = nullptr;
    m_mode = kLockNone;
    m_record = record;
    m_event = record ? record->RecordID() : 0;
    m_undoable.SetUndoAble(nullptr, nullptr);
}

zRecord* roEventAccessor::LockWrite() {
    if (!m_theater) return m_record;
    let_go();
    m_theater->LockWrite();
    m_record = m_theater->GetRecord(m_event);
    return m_record;
}

zRecord* roEventAccessor::LockRead() {
    if (!m_theater) return m_record;
    let_go();
    m_theater->LockRead();
    m_record = m_theater->GetRecord(m_event);
    return m_record;
}

void roEventAccessor::UnlockWrite() {
    if (!m_theater) return;
    let_go();
    m_theater->UnlockWrite();
}

void roEventAccessor::UnlockRead() {
    if (!m_theater) return;
    let_go();
    m_theater->UnlockRead();
}

zRecord* roEventAccessor::operator()() {
    if (!m_record) {
        m_record = new zRecord;
        m_ownsRecord = true;
    }
    return m_record;
}

const char* roEventAccessor::UniqueID() {
    _ro_event_lock lock(*this, false);
    return lock.record() ? lock.record()->AsCString(kRoUniqueID, nullptr) : nullptr;
}

const char* roEventAccessor::XMLTag() {
    _ro_event_lock lock(*this, false);
    return lock.record() ? lock.record()->AsCString(zRecord::kXMLTagID, nullptr) : nullptr;
}

int roEventAccessor::Event_ChildCount() {
    zRecord* record = LockRead();
    const int count = record ? record->ChildCount() : 0;
    UnlockRead();
    return count;
}

int roEventAccessor::AssignToPositionSettings(roPositionSettings& settings) {
    if (!m_theater || m_event == 0) return -2021;
    settings.SetRecordPtr(m_theater->GetRecord(m_event));
    settings.SetUndoAble(m_theater, m_undoable.Undo());
    return 0;
}

int roEventAccessor::AssignToMotionSettings(roMotionSettings& settings) {
    if (!m_theater || m_event == 0) return -2022;
    settings.SetRecordPtr(m_theater->GetRecord(m_event));
    settings.SetUndoAble(m_theater, m_undoable.Undo());
    return 0;
}

int roEventAccessor::AssignToAudioSettings(roAudioSettings& settings) {
    if (!m_theater || m_event == 0) return -2023;
    settings.SetRecord(m_theater->GetRecord(m_event));
    settings.SetUndoAble(m_theater, m_undoable.Undo());
    return 0;
}

void roEventAccessor::set_int32(zRecord& record, unsigned key, int value, int def, bool undoable) {
    if (value == def) {
        if (undoable)
            m_undoable.UndoableRemoveID(record, key);
        else
            record.RemoveID(key);
    } else if (undoable) {
        m_undoable.SetUndoableInt32(record, key, value);
    } else {
        record.SetInt32(key, value);
    }
}

#define RO_GET(type, expr, def)                                                                              \
    _ro_event_lock lock(*this, false);                                                                       \
    zRecord* r = lock.record();                                                                              \
    return r ? static_cast<type>(expr) : (def)

#define RO_SET(body)                                                                                         \
    _ro_event_lock lock(*this, true);                                                                        \
    zRecord* r = lock.record();                                                                              \
    if (!r) return;                                                                                          \
    body

int roEventAccessor::ChannelID() {
    RO_GET(int, r->AsInt32(kRoChannelID, 0), 0);
}

void roEventAccessor::SetChannelID(int id, bool undoable) {
    RO_SET(set_int32(*r, kRoChannelID, id, 0, undoable);)
}

int roEventAccessor::ZOrder() {
    RO_GET(int, r->AsInt32(kRoZOrder, 0), 0);
}

void roEventAccessor::SetZOrder(int z, bool undoable) {
    RO_SET(set_int32(*r, kRoZOrder, z, 0, undoable);)
}

void roEventAccessor::SetUniqueID(const char* id) {
    RO_SET(r->SetCString(kRoUniqueID, id);)
}

void roEventAccessor::RemoveUniqueID() {
    RO_SET(r->RemoveID(kRoUniqueID);)
}

int roEventAccessor::SourceID() {
    RO_GET(int, r->AsInt32(kRoSourceID, 0), 0);
}

void roEventAccessor::SetSourceID(int id) {
    RO_SET(set_int32(*r, kRoSourceID, id, 0, true);)
}

void roEventAccessor::RemoveSourceID() {
    RO_SET(r->RemoveID(kRoSourceID);)
}

int roEventAccessor::SceneID() {
    RO_GET(int, r->AsInt32(kRoSceneID, 0), 0);
}

void roEventAccessor::SetSceneID(int id) {
    RO_SET(set_int32(*r, kRoSceneID, id, 0, true);)
}

void roEventAccessor::RemoveSceneID() {
    RO_SET(r->RemoveID(kRoSceneID);)
}

int roEventAccessor::MediaType() {
    RO_GET(int, r->AsInt32(kRoMediaType, 0), 0);
}

void roEventAccessor::SetMediaType(int kind) {
    RO_SET(set_int32(*r, kRoMediaType, kind, 0, false);)
}

int roEventAccessor::EventType() {
    RO_GET(int, r->AsInt32(kRoEventType, 0), 0);
}

void roEventAccessor::SetEventType(int type) {
    RO_SET(set_int32(*r, kRoEventType, type, 0, false);)
}

bool roEventAccessor::IsInvisible() {
    RO_GET(bool, r->AsBool(kRoInvisible, false), false);
}

void roEventAccessor::SetInvisible(bool invisible) {
    RO_SET(if (invisible) m_undoable.SetUndoableBool(*r, kRoInvisible, true);
           else m_undoable.UndoableRemoveID(*r, kRoInvisible);)
}

long long roEventAccessor::ActionTime() {
    RO_GET(long long, r->AsInt64(kRoActionTime, 0), 0);
}

long long roEventAccessor::ActionDuration() {
    RO_GET(long long, r->AsInt64(kRoActionDuration, 0), 0);
}

int roEventAccessor::ActionFlags() {
    RO_GET(int, r->AsInt32(kRoActionFlags, 2), 2);
}

void roEventAccessor::SetAction(long long time, long long duration, int flags) {
    // Stored as given: an absent action means "no action" to evaluation.
    RO_SET(r->SetInt64(kRoActionTime, time); r->SetInt64(kRoActionDuration, duration);
           r->SetInt32(kRoActionFlags, flags);)
}

long long roEventAccessor::MediaInOffset() {
    RO_GET(long long, r->AsInt64(kRoMediaIn, 0), 0);
}

void roEventAccessor::SetMediaInOffset(long long offset) {
    RO_SET(if (offset == 0) m_undoable.UndoableRemoveID(*r, kRoMediaIn);
           else m_undoable.SetUndoableInt64(*r, kRoMediaIn, offset);)
}

long long roEventAccessor::MediaOutOffset() {
    RO_GET(long long, r->AsInt64(kRoMediaOut, 0), 0);
}

void roEventAccessor::SetMediaOutOffset(long long offset) {
    RO_SET(if (offset == 0) m_undoable.UndoableRemoveID(*r, kRoMediaOut);
           else m_undoable.SetUndoableInt64(*r, kRoMediaOut, offset);)
}

float roEventAccessor::PlaySpeed() {
    RO_GET(float, r->AsFloat(kRoPlaySpeed, 1.0f), 0.0f);
}

void roEventAccessor::SetPlaySpeed(float speed) {
    RO_SET(if (speed == 1.0f) m_undoable.UndoableRemoveID(*r, kRoPlaySpeed);
           else m_undoable.SetUndoableFloat(*r, kRoPlaySpeed, speed);)
}

int roEventAccessor::DefaultActionFlags() {
    RO_GET(int, r->AsInt32(kRoDefaultAction, 2), 2);
}

void roEventAccessor::SetDefaultActionFlags(int flags) {
    RO_SET(set_int32(*r, kRoDefaultAction, flags, 2, true);)
}

long long roEventAccessor::PlayHead() {
    RO_GET(long long, r->AsInt64(kRoPlayHead, 0), 0);
}

void roEventAccessor::SetPlayHead(long long position) {
    RO_SET(r->SetInt64(kRoPlayHead, position);)
}

void roEventAccessor::RemovePlayHead() {
    RO_SET(r->RemoveID(kRoPlayHead);)
}

int roEventAccessor::PlayFlags(int def) {
    RO_GET(int, r->AsInt32(kRoPlayFlags, def), def);
}

void roEventAccessor::SetPlayFlags(int flags) {
    RO_SET(m_undoable.SetUndoableInt32(*r, kRoPlayFlags, flags);)
}

int roEventAccessor::LinkedToEventID() {
    RO_GET(int, r->AsInt32(kRoLinkedToID, 0), 0);
}

void roEventAccessor::SetLinkedToEventID(int id) {
    RO_SET(set_int32(*r, kRoLinkedToID, id, 0, false);)
}

int roEventAccessor::Timestamp() {
    RO_GET(int, r->AsInt32(kRoTimestamp, 0), 0);
}

void roEventAccessor::RemoveTimestamp() {
    RO_SET(r->RemoveID(kRoTimestamp);)
}

void roEventAccessor::IncrementTimestamp() {
    RO_SET(r->SetInt32(kRoTimestamp, r->AsInt32(kRoTimestamp, 0) + 1);)
}

int roEventAccessor::AsInt32(unsigned key, int def) {
    RO_GET(int, r->AsInt32(key, def), def);
}

void roEventAccessor::SetInt32(unsigned key, int value) {
    RO_SET(m_undoable.SetUndoableInt32(*r, key, value);)
}

float roEventAccessor::AsFloat(unsigned key, float def) {
    RO_GET(float, r->AsFloat(key, def), def);
}

void roEventAccessor::SetFloat(unsigned key, float value) {
    RO_SET(m_undoable.SetUndoableFloat(*r, key, value);)
}

zFloatPoint roEventAccessor::AsFloatPoint(unsigned key, const zFloatPoint& def) {
    _ro_event_lock lock(*this, false);
    return lock.record() ? lock.record()->AsFloatPoint(key, def) : def;
}

void roEventAccessor::SetFloatPoint(unsigned key, const zFloatPoint& value) {
    RO_SET(m_undoable.SetUndoableFloatPoint(*r, key, value);)
}

void roEventAccessor::RemoveID(unsigned key) {
    RO_SET(m_undoable.UndoableRemoveID(*r, key);)
}

void roEventAccessor::CachePlayFlags() {
    RO_SET(r->SetInt32(kRoCachedPlayFlags, r->AsInt32(kRoPlayFlags, 6));)
}

void roEventAccessor::RestorePlayFlagFromCache() {
    RO_SET(r->SetInt32(kRoPlayFlags, r->AsInt32(kRoCachedPlayFlags, r->AsInt32(kRoPlayFlags, 6)));)
}

void roEventAccessor::CacheDefaultActionFlags() {
    RO_SET(r->SetInt32(kRoCachedDefaultActionFlags, r->AsInt32(kRoDefaultAction, 2));)
}

void roEventAccessor::RestoreDefaultActionFlagFromCache() {
    RO_SET(r->SetInt32(kRoDefaultAction,
                       r->AsInt32(kRoCachedDefaultActionFlags, r->AsInt32(kRoDefaultAction, 2)));)
}

#undef RO_GET
#undef RO_SET

int roEventAccessor::GetVeilRecordPtr(zRecord** out, bool create) {
    if (!out) return -22;
    zRecord* record = create ? LockWrite() : LockRead();
    zRecord* veil = record ? find_direct_tagged(*record, kVeilTag) : nullptr;
    if (!veil && record && create) {
        veil = new zRecord(kVeilTag);
        record->AddChild(veil);
    }
    if (create)
        UnlockWrite();
    else
        UnlockRead();
    *out = veil;
    return veil ? 0 : -2024;
}

int roEventAccessor::GetVeilRecord(zRecord& out) {
    zRecord* record = LockWrite();
    zRecord* veil = record ? find_direct_tagged(*record, kVeilTag) : nullptr;
    if (veil) out.Copy(*veil, true, true);
    UnlockWrite();
    return veil ? 0 : -2025;
}

int roEventAccessor::set_tagged(const char* tag, const zRecord& value, int missing, bool writeLock) {
    int result = missing;
    if (writeLock) {
        zRecord* record = LockWrite();
        if (record) {
            m_undoable.SetUndoableChildRecord(*record, tag, value);
            result = 0;
        }
        UnlockWrite();
    } else {
        _ro_event_lock lock(*this, true);
        if (lock.record()) {
            m_undoable.SetUndoableChildRecord(*lock.record(), tag, value);
            result = 0;
        }
    }
    return result;
}

int roEventAccessor::copy_tagged(const char* tag, zRecord& out, int missing) {
    _ro_event_lock lock(*this, true);
    zRecord* found = lock.record() ? find_direct_tagged(*lock.record(), tag) : nullptr;
    if (!found) {
        out.MakeEmpty();
        return missing;
    }
    copy_without_ids(out, *found);
    return 0;
}

int roEventAccessor::SetVeilRecord(const zRecord& veil) {
    return set_tagged(kVeilTag, veil, -2026, true);
}

int roEventAccessor::GetFilterListRecord(zRecord& out) {
    return copy_tagged(kFilterListTag, out, -2027);
}

int roEventAccessor::SetFilterListRecord(const zRecord& list) {
    return set_tagged(kFilterListTag, list, -2028, false);
}

int roEventAccessor::GetTransitionRecord(zRecord& out) {
    return copy_tagged(kTransitionTag, out, -2029);
}

int roEventAccessor::SetTransitionRecord(const zRecord& transition) {
    return set_tagged(kTransitionTag, transition, -2030, true);
}

int roEventAccessor::AddChildRecord(const zRecord& child, int* outID) {
    zRecord* record = LockWrite();
    int result = -2153;
    if (record) {
        const int id = m_undoable.AddUndoableChildRecord(*record, child);
        if (outID) *outID = id;
        result = 0;
    }
    UnlockWrite();
    return result;
}

int roEventAccessor::DeleteChildRecord(int childEvent) {
    zRecord* record = LockWrite();
    int result = -2154;
    zRecord* child = nullptr;
    if (record)
        for (auto* e = record->ChildList().Head(); e; e = e->Next())
            if (e->Value()->RecordID() == childEvent) child = e->Value();
    if (child) {
        delete m_undoable.RemoveUndoableChildRecord(*record, *child);
        result = 0;
    }
    UnlockWrite();
    return result;
}
