#include "roTheater.h"

#include "roEventKeys.h"
#include "roUtils.h"
#include "zAutoCritical.h"
#include "zBonsai.h"
#include "zCritical.h"
#include "zRecord.h"
#include "zTable.h"
#include "zTime.h"

#include <cstring>

namespace {

typedef zOki_idt_keyval<int, int> AssociationOki;

zRecord* find_tagged(zRecord& record, const char* tag) {
    const char* own = record.AsCString(zRecord::kXMLTagID, nullptr);
    if (own && std::strcmp(own, tag) == 0) return &record;
    for (auto* e = record.ChildList().Head(); e; e = e->Next())
        if (zRecord* hit = find_tagged(*e->Value(), tag)) return hit;
    return nullptr;
}

} // namespace

roTheater::roTheater(long long timescale)
    : m_table(new zTable("theater", 0, new zRecord)), m_timescale(timescale),
      m_associations(new zBonsai(new AssociationOki)), m_warpLock(zCritical::Factory(0)), m_warped(50),
      m_titleLock(zCritical::Factory(0)) {
    LockWrite();
    zRecord* root = m_table->Root();
    m_live = root->AddChild(new zRecord);
    m_archive = root->AddChild(new zRecord);
    m_shared = root->AddChild(new zRecord);
    UnlockWrite();
}

roTheater::~roTheater() {
    delete m_table;
    delete m_associations;
    delete m_warpLock;
    delete m_titleLock;
    delete m_titleExpressions;
}

void roTheater::LockWrite() {
    m_table->LockWrite();
}

void roTheater::UnlockWrite() {
    m_table->UnlockWrite();
}

void roTheater::LockRead() {
    m_table->LockRead();
}

void roTheater::UnlockRead() {
    m_table->UnlockRead();
}

void roTheater::InitializeEventRecord(zRecord& record, ro_event_type type, int source, long long start,
                                      long long end) {
    record.SetInt32(kRoEventType, type);
    if (source != 0) record.SetInt32(kRoSourceID, source);
    if (start != 0) record.SetInt64(kRoStartTime, start);
    if (end != 0) record.SetInt64(kRoEndTime, end);
}

bool roTheater::AddEvent(ro_event_type type, int parent, int* outID, int source, long long start,
                         long long end) {
    zRecord* into = parent == 0 ? m_table->Root() : GetRecord(parent);
    if (!into) return false;
    zRecord* event = new zRecord;
    InitializeEventRecord(*event, type, source, start, end);
    const int id = into->AddChild(event);
    if (outID) *outID = id;
    return true;
}

bool roTheater::GetEventChild(int event, unsigned index, int* outID) {
    if (outID) *outID = 0;
    zRecord* record = GetRecord(event);
    if (!record) return false;
    zRecord* child = record->Child(index);
    if (!child) return false;
    if (outID) *outID = child->RecordID();
    return true;
}

bool roTheater::GetEventChildByEventType(int event, ro_event_type type, int* outID) {
    if (outID) *outID = 0;
    zRecord* record = GetRecord(event);
    if (!record) return false;
    for (auto* e = record->ChildList().Head(); e; e = e->Next()) {
        if (e->Value()->AsInt32(kRoEventType, 0) != type) continue;
        if (outID) *outID = e->Value()->RecordID();
        return true;
    }
    return false;
}

bool roTheater::GetEventChildByEventTypeAndUniqueID(int event, ro_event_type type, const char* uniqueID,
                                                    int* outID) {
    if (outID) *outID = 0;
    zRecord* record = GetRecord(event);
    if (!record || !uniqueID) return false;
    for (auto* e = record->ChildList().Head(); e; e = e->Next()) {
        zRecord* child = e->Value();
        if (child->AsInt32(kRoEventType, 0) != type) continue;
        if (std::strcmp(child->AsCString(kRoUniqueID, ""), uniqueID) != 0) continue;
        if (outID) *outID = child->RecordID();
        return true;
    }
    return false;
}

bool roTheater::DeleteEvent(int event) {
    zRecord* removed = RemoveRecord(event);
    delete removed;
    return removed != nullptr;
}

zRecord* roTheater::RemoveRecord(int event) {
    if (event == 0 || event == m_table->RootID()) return nullptr;
    return m_table->RemoveReturnRecord(event);
}

void roTheater::StartAction(int event, long long actionTime, long long duration, int flags) {
    zRecord* record = GetRecord(event);
    if (!record) return;
    record->SetInt64(kRoActionTime, actionTime);
    record->SetInt64(kRoActionDuration, duration);
    record->SetInt32(kRoActionFlags, flags);
}

zRecord* roTheater::GetRecord(int event) {
    if (event == 0) return nullptr;
    return m_table->GetRecord(event);
}

zRecord* roTheater::GetRoot() {
    return m_table->Root();
}

int roTheater::TableID() const {
    return m_table->TableID();
}

int roTheater::CreateAuxContainer() {
    int id = 0;
    LockWrite();
    AddEvent(kRoEventGroup, 0, &id);
    UnlockWrite();
    return id;
}

void roTheater::SetInt32Property(int event, unsigned key, int value) {
    if (zRecord* record = GetRecord(event)) record->SetInt32(key, value);
}

void roTheater::SetStringProperty(int event, unsigned key, const char* value) {
    if (zRecord* record = GetRecord(event)) record->SetCString(key, value);
}

void roTheater::SetInt64Property(int event, unsigned key, long long value) {
    if (zRecord* record = GetRecord(event)) record->SetInt64(key, value);
}

void roTheater::CopyAction(int to, int from) {
    zRecord* target = GetRecord(to);
    zRecord* source = GetRecord(from);
    if (!target || !source) return;
    target->SetInt64(kRoActionTime, source->AsInt64(kRoActionTime, 0));
    target->SetInt64(kRoActionDuration, source->AsInt64(kRoActionDuration, 0));
    target->SetInt64(kRoPlayHead, source->AsInt64(kRoPlayHead, 0));
    target->SetInt32(kRoActionFlags, source->AsInt32(kRoActionFlags, 0));
    if (source->ExistsID(kRoMarker)) target->SetInt32(kRoMarker, source->AsInt32(kRoMarker, 0));
}

void roTheater::Copy(int to, int from, bool deep, roTheater* source) {
    roTheater* other = source ? source : this;
    other->LockRead();
    zRecord* target = GetRecord(to);
    zRecord* original = other->GetRecord(from);
    if (target && original && target != original) {
        // A source below the target goes with the target's old children:
        // copy from a detached duplicate then.
        bool below = false;
        for (const zRecord* r = original->Parent(); r && !below; r = r->Parent())
            below = r == target;
        zRecord* detached = below ? new zRecord(*original) : nullptr;
        const zRecord& source_record = detached ? *detached : *original;
        target->Copy(source_record, false, false);
        if (deep)
            for (auto* e = source_record.ChildList().Head(); e; e = e->Next())
                target->AddChild(roUtils::DuplicateForTable(*e->Value(), nullptr, false));
        delete detached;
    }
    other->UnlockRead();
}

bool roTheater::GetNamedSharedConfiguratonRecord(int& outID, const char* name, bool create) {
    zRecord* container = GetRecord(m_shared);
    if (!container || !name) return false;
    if (zRecord* found = find_tagged(*container, name)) {
        outID = found->RecordID();
        return true;
    }
    if (!create) return false;
    zRecord* made = new zRecord(name);
    outID = container->AddChild(made);
    return true;
}

void roTheater::AssociateEvents(int event, const int* ids, unsigned count) {
    if (!ids) return;
    for (unsigned i = 0; i < count; ++i) {
        AssociationOki::Entry entry{event, ids[i]};
        m_associations->Add(&entry);
    }
}

void roTheater::RemoveAllAssociations(int event) {
    AssociationOki::Entry key{event, 0};
    while (m_associations->Delete(&key, nullptr, nullptr, kzOkiModePart) == 0) {
    }
}

bool roTheater::IsAssociated(int event, int associated) {
    AssociationOki::Entry key{event, associated};
    return m_associations->Find(&key) == 0;
}

unsigned roTheater::GetAssociations(int event, int* ids, unsigned max) {
    AssociationOki::Entry key{event, 0};
    void* it = nullptr;
    unsigned n = 0;
    if (m_associations->FindByPartialKey_Start(&it, &key, kzOkiModePart) != 0) return 0;
    AssociationOki::Entry found;
    while (m_associations->FindByPartialKey_Next(it, &found) == 0) {
        if (ids && n < max) ids[n] = found.item;
        ++n;
    }
    m_associations->FindByPartialKey_End(it);
    return n;
}

void roTheater::Observe(int observer, int event, unsigned key) {
    m_table->Observe(observer, event, key);
}

void roTheater::StopObserving(int observer, int event, unsigned key) {
    m_table->StopObserving(observer, event, key);
}

int roTheater::FindWarpedLaunchTime(int event, long long* outTime) {
    zAutoCritical lock(m_warpLock);
    const ro_warped_launch* entries = m_warped.Data();
    for (unsigned i = 0; i < m_warpedCount; ++i) {
        if (entries[i].event != event) continue;
        if (outTime) *outTime = entries[i].time;
        return 0;
    }
    return -2082;
}

void roTheater::AddWarpedLaunchTime(int event, long long time) {
    zAutoCritical lock(m_warpLock);
    m_warped[m_warpedCount] = ro_warped_launch{event, time};
    ++m_warpedCount;
}

void roTheater::SetTitleExpressions(const zRecord& expressions) {
    zAutoCritical lock(m_titleLock);
    delete m_titleExpressions;
    m_titleExpressions = nullptr;
    // Two settings within one microsecond still differ for the readers.
    const long long now = zTime::MicroNow();
    m_titleStamp = now > m_titleStamp ? now : m_titleStamp + 1;
    if (!expressions.IsEmpty()) m_titleExpressions = new zRecord(expressions);
}

bool roTheater::GetTitleExpressions(long long& stamp, zRecord& out) {
    zAutoCritical lock(m_titleLock);
    if (!m_titleExpressions || stamp == m_titleStamp) return false;
    out.Copy(*m_titleExpressions, true, true);
    stamp = m_titleStamp;
    return true;
}
