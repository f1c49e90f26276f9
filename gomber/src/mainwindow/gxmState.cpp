#include "gxmState.h"

#include "zRecord.h"
#include "zString.h"
#include "zTable.h"

#include <cstring>
#include <memory>

namespace {

constexpr unsigned int kContentID = z4CC("cont");
constexpr unsigned int kTransitionPart = z4CC("tran");
constexpr unsigned int kLayerPart = z4CC("layr");
constexpr unsigned int kTypeID = z4CC("type");
constexpr unsigned int kSelectedID = z4CC("sele");
constexpr unsigned int kUniqueIDVar = z4CC("runi");

constexpr const char* kShowLayerPanel = "show_layer_panel";
constexpr const char* kShotListHidden = "shot_list_hidden";
constexpr const char* kLayerHelpersShown = "layer_helpers_shown";
constexpr const char* kPreviewShown = "preview_shown";
constexpr const char* kStatsShown = "stats_shown";
constexpr const char* kMasterAudioShown = "master_audio_shown";
constexpr const char* kMasterAudioMonitor = "master_audio_monitor";
constexpr const char* kPreviewAudioMonitor = "preview_audio_monitor";

// The saved form of the transition part.
constexpr const char* kTransitionSelected = "transition_selected";
constexpr int kSavedPopupCount = 3;
constexpr const char* kSavedUniqueID[kSavedPopupCount] = {"transition_0_unique_id", "transition_1_unique_id",
                                                          "transition_2_unique_id"};
// What a popup without a readable item would save; never written.
constexpr const char* kNoSavedTransition = "-- SMOOTH --";

// The bound record, looked up again under the caller's lock.
zRecord* bound_record(zTable* table, int recordID) {
    return table && recordID ? table->GetRecord(recordID) : nullptr;
}

// A four-character code stored as a number, or as its four characters.
unsigned int code_of(const zRecord& record, unsigned int id) {
    if (record.VariableTypeByID(id) == zVariable::kText) return record.As4CCCC(id, 0);
    return record.AsUInt32(id, 0);
}

// The record itself first, then its subtree depth first.
zRecord* find_transition_part(zRecord& record) {
    if (code_of(record, kContentID) == kTransitionPart) return &record;
    for (zRecord* child : record.ChildList())
        if (zRecord* hit = find_transition_part(*child)) return hit;
    return nullptr;
}

zRecord* find_layer_part(zRecord& state, gx_master_layer id) {
    for (zRecord* child : state.ChildList())
        if (code_of(*child, kContentID) == kLayerPart && code_of(*child, kTypeID) == id) return child;
    return nullptr;
}

zRecord* popup_of(zRecord* part, int i) {
    if (!part || i < 0 || i >= part->ChildCount()) return nullptr;
    return part->Child(static_cast<unsigned int>(i));
}

zRecord* selected_item_of(zRecord* popup) {
    return popup ? popup_of(popup, popup->AsInt32(kSelectedID, 0)) : nullptr;
}

// Copies variables (and children) into a record. A record inside a table is
// found there by its id and slot, so it keeps both, and its new children enter
// the table with ids of their own; a record outside any table takes the ids
// when asked, but never the table slot of the source.
void copy_record(zRecord& dst, const zRecord& src, bool withChildren, bool withIDs) {
    const bool inTable = dst.Table() != nullptr;
    std::unique_ptr<zVariable> slot;
    if (dst.ExistsID(zTable::kRecIndexID)) slot = std::make_unique<zVariable>(*dst.Find(zTable::kRecIndexID));
    dst.Copy(src, withChildren, withIDs && !inTable);
    if (slot)
        dst.replace_variable_quietly(*slot);
    else
        dst.remove_variable_quietly(zTable::kRecIndexID);
}

int unique_id_of_selected(zRecord* part, int i, zString& out, const char* def) {
    zRecord* item = selected_item_of(popup_of(part, i));
    if (!item) {
        out = def ? def : "";
        return -1;
    }
    char buffer[64];
    const char* text = item->AsCString(kUniqueIDVar, def, &buffer);
    out = text ? text : "";
    return 0;
}

int select_by_unique_id(zRecord* part, int i, const char* uniqueID) {
    zRecord* popup = popup_of(part, i);
    if (!popup || !uniqueID) return -1;
    char buffer[64];
    int index = 0;
    for (zRecord* item : popup->ChildList()) {
        const char* text = item->AsCString(kUniqueIDVar, nullptr, &buffer);
        if (text && std::strcmp(text, uniqueID) == 0) {
            popup->SetInt32(kSelectedID, index, 0);
            return 0;
        }
        ++index;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// gxmState

void gxmState::Set(zTable* table, zRecord* record) {
    fTable = nullptr;
    fRecordID = 0;
    if (!table || !record) return;
    zTableAutoLockRead hold(table);
    const int id = record->RecordID();
    if (id == 0 || table->GetRecord(id) != record) return;
    fTable = table;
    fRecordID = id;
}

namespace {

void set_flag(zTable* table, int recordID, const char* name, bool on) {
    zTableAutoLockWrite hold(table);
    if (zRecord* state = bound_record(table, recordID)) state->SetBool(name, on, 0);
}

bool flag(zTable* table, int recordID, const char* name, bool def) {
    zTableAutoLockRead hold(table);
    const zRecord* state = bound_record(table, recordID);
    return state ? state->AsBool(name, def) : def;
}

} // namespace

void gxmState::SetShowLayerPanel(bool on) {
    set_flag(fTable, fRecordID, kShowLayerPanel, on);
}
bool gxmState::IsLayerPanelShown(bool def) const {
    return flag(fTable, fRecordID, kShowLayerPanel, def);
}
void gxmState::SetHideShotList(bool on) {
    set_flag(fTable, fRecordID, kShotListHidden, on);
}
bool gxmState::IsShotListHidden(bool def) const {
    return flag(fTable, fRecordID, kShotListHidden, def);
}
void gxmState::SetShowLayerHelpers(bool on) {
    set_flag(fTable, fRecordID, kLayerHelpersShown, on);
}
bool gxmState::AreLayerHelpersShown(bool def) const {
    return flag(fTable, fRecordID, kLayerHelpersShown, def);
}
void gxmState::SetShowPreview(bool on) {
    set_flag(fTable, fRecordID, kPreviewShown, on);
}
bool gxmState::IsPreviewShown(bool def) const {
    return flag(fTable, fRecordID, kPreviewShown, def);
}
void gxmState::SetShowStats(bool on) {
    set_flag(fTable, fRecordID, kStatsShown, on);
}
void gxmState::SetShowMasterAudio(bool on) {
    set_flag(fTable, fRecordID, kMasterAudioShown, on);
}
bool gxmState::IsMasterAudioShown(bool def) const {
    return flag(fTable, fRecordID, kMasterAudioShown, def);
}
void gxmState::SetMasterAudioMonitor(bool on) {
    set_flag(fTable, fRecordID, kMasterAudioMonitor, on);
}
bool gxmState::IsMasterAudioMonitorOn(bool def) const {
    return flag(fTable, fRecordID, kMasterAudioMonitor, def);
}
void gxmState::SetPreviewAudioMonitor(bool on) {
    set_flag(fTable, fRecordID, kPreviewAudioMonitor, on);
}

bool gxmState::HasTransition() const {
    zTableAutoLockRead hold(fTable);
    zRecord* state = bound_record(fTable, fRecordID);
    return state && find_transition_part(*state);
}

int gxmState::GetTransition(Transition& out) {
    out = Transition();
    zTableAutoLockWrite hold(fTable);
    zRecord* state = bound_record(fTable, fRecordID);
    if (!state) return -1;
    zRecord* part = find_transition_part(*state);
    if (!part) {
        part = new zRecord;
        part->SetUInt32(kContentID, kTransitionPart, 2);
        state->AddChild(part);
    }
    out.fTable = fTable;
    out.fRecordID = part->RecordID();
    return 0;
}

int gxmState::GetLayer(gx_master_layer id, Layer& out) {
    out = Layer();
    zTableAutoLockWrite hold(fTable);
    zRecord* state = bound_record(fTable, fRecordID);
    if (!state) return -1;
    zRecord* part = find_layer_part(*state, id);
    if (!part) {
        part = new zRecord;
        part->SetUInt32(kContentID, kLayerPart, 2);
        part->SetUInt32(kTypeID, id, 2);
        state->AddChild(part);
    }
    out.fTable = fTable;
    out.fRecordID = part->RecordID();
    return 0;
}

int gxmState::PrepareForDisk(zRecord& out) {
    zTableAutoLockWrite hold(fTable);
    zRecord* state = bound_record(fTable, fRecordID);
    if (!state) return -1;
    copy_record(out, *state, false, false);
    zRecord* part = find_transition_part(*state);
    if (!part) return 0;
    const int selected = part->AsInt32(kSelectedID, 1);
    if (selected == 1)
        out.RemoveVariable(kTransitionSelected);
    else
        out.SetInt32(kTransitionSelected, selected, 0);
    for (int i = 0; i < kSavedPopupCount; ++i) {
        zString uniqueID;
        if (unique_id_of_selected(part, i, uniqueID, kNoSavedTransition) == 0)
            out.SetCString(kSavedUniqueID[i], uniqueID.Str(), 0);
    }
    return 0;
}

int gxmState::ConvertFromDisk() {
    zTableAutoLockWrite hold(fTable);
    zRecord* state = bound_record(fTable, fRecordID);
    if (!state) return -1;
    zRecord* part = find_transition_part(*state);
    if (!part) return 0;
    part->SetInt32(kSelectedID, state->AsInt32(kTransitionSelected, part->AsInt32(kSelectedID, 1)), 0);
    for (int i = 0; i < kSavedPopupCount; ++i) {
        if (!state->ExistsName(kSavedUniqueID[i])) continue;
        char buffer[64];
        // An item that left the menu leaves the popup's choice as it was.
        select_by_unique_id(part, i, state->AsCString(kSavedUniqueID[i], nullptr, &buffer));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// gxmState::Transition

int gxmState::Transition::Selected(int def) const {
    zTableAutoLockRead hold(fTable);
    const zRecord* part = bound_record(fTable, fRecordID);
    return part ? part->AsInt32(kSelectedID, def) : def;
}

int gxmState::Transition::SetSelected(int n) {
    zTableAutoLockWrite hold(fTable);
    zRecord* part = bound_record(fTable, fRecordID);
    if (!part) return -1;
    part->SetInt32(kSelectedID, n, 0);
    return 0;
}

int gxmState::Transition::Popup_GetMenu(int i, zRecord& out) const {
    zTableAutoLockRead hold(fTable);
    zRecord* popup = popup_of(bound_record(fTable, fRecordID), i);
    if (!popup) return -1;
    copy_record(out, *popup, true, true);
    return 0;
}

int gxmState::Transition::Popup_SetMenu(int i, const zRecord& menu) {
    zTableAutoLockWrite hold(fTable);
    zRecord* part = bound_record(fTable, fRecordID);
    if (!part || i < 0) return -1;
    // The menu may be a record of this very popup: copy it out before the
    // popup is rebuilt.
    const zRecord source(menu);
    zRecord* popup = popup_of(part, i);
    bool hadSelection = true;
    int selection = -1;
    if (popup) {
        hadSelection = popup->ExistsID(kSelectedID);
        selection = popup->AsInt32(kSelectedID, 0);
    } else {
        while (part->ChildCount() <= i)
            part->AddChild(new zRecord);
        popup = popup_of(part, i);
    }
    copy_record(*popup, source, true, true);
    if (hadSelection)
        popup->SetInt32(kSelectedID, selection, 0);
    else
        popup->RemoveID(kSelectedID);
    return 0;
}

int gxmState::Transition::Popup_ItemSelected(int i) const {
    zTableAutoLockRead hold(fTable);
    const zRecord* popup = popup_of(bound_record(fTable, fRecordID), i);
    return popup ? popup->AsInt32(kSelectedID, 0) : 0;
}

int gxmState::Transition::Popup_SetItemSelected(int i, int n) {
    zTableAutoLockWrite hold(fTable);
    zRecord* popup = popup_of(bound_record(fTable, fRecordID), i);
    if (!popup) return -1;
    popup->SetInt32(kSelectedID, n, 0);
    return 0;
}

int gxmState::Transition::Popup_ItemSelectedInfo(int i, zRecord& out) const {
    zTableAutoLockRead hold(fTable);
    zRecord* item = selected_item_of(popup_of(bound_record(fTable, fRecordID), i));
    if (!item) return -1;
    copy_record(out, *item, true, true);
    return 0;
}

int gxmState::Transition::Popup_ItemSelectedUniqueID(int i, zString& out, const char* def) const {
    zTableAutoLockRead hold(fTable);
    return unique_id_of_selected(bound_record(fTable, fRecordID), i, out, def);
}

int gxmState::Transition::Popup_SetItemSelectedByUniqueID(int i, const char* uniqueID) {
    zTableAutoLockWrite hold(fTable);
    return select_by_unique_id(bound_record(fTable, fRecordID), i, uniqueID);
}

// ---------------------------------------------------------------------------
// gxmState::Layer

bool gxmState::Layer::HasFilterState() const {
    zTableAutoLockRead hold(fTable);
    const zRecord* part = bound_record(fTable, fRecordID);
    return part && part->HasChildren();
}

int gxmState::Layer::GetFilterState(zRecord& out) const {
    zTableAutoLockRead hold(fTable);
    zRecord* part = bound_record(fTable, fRecordID);
    zRecord* state = part ? part->Child(0) : nullptr;
    if (!state) return -1;
    copy_record(out, *state, true, true);
    return 0;
}

int gxmState::Layer::SetFilterState(const zRecord& state) {
    zTableAutoLockWrite hold(fTable);
    zRecord* part = bound_record(fTable, fRecordID);
    if (!part) return -1;
    const zRecord source(state);
    if (!part->HasChildren()) part->AddChild(new zRecord);
    copy_record(*part->Child(0), source, true, true);
    return 0;
}
