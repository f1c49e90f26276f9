#include "bFilterStateAccessor.h"

#include "bFilterCriteriaAccessor.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "roEventKeys.h"
#include "zRecord.h"
#include "zString.h"

#include <cstring>

namespace {

constexpr unsigned kCurrent = z4CC("curr");
constexpr unsigned kContent = z4CC("cont");
constexpr unsigned kBase = z4CC("base");
constexpr unsigned kPopupData = z4CC("pdat");
constexpr unsigned kChecked = z4CC("chk.");
constexpr const char* kDescription = "description";
// The popup entry that stands for showing every asset.
constexpr const char* kShowAllEntry = "filter_all";

static_assert(bFilterStateAccessor::kClear == z4CC("clr.") && bFilterStateAccessor::kToggle == z4CC("tog.") &&
              bFilterStateAccessor::kSet == z4CC("set."));

bool is_entry_named(const zRecord& entry, const char* name) {
    char buffer[64];
    const char* value = entry.AsCString(kRoName, nullptr, &buffer);
    return value && std::strcmp(value, name) == 0;
}

} // namespace

zRecord* bFilterStateAccessor::tagged_child(unsigned tag) const {
    if (!fRecord) return nullptr;
    for (zRecord* child : fRecord->ChildList())
        if (child->ExistsID(kContent) && child->As4CCCC(kContent, 0) == tag) return child;
    return nullptr;
}

void bFilterStateAccessor::replace_tagged_child(unsigned tag, zRecord* child) {
    child->Set4CCCC(kContent, tag);
    int at = zRecord::kAppend;
    if (zRecord* old = tagged_child(tag)) {
        at = fRecord->FindIndexOfChild(old);
        delete fRecord->RemoveChildPtr(old);
    }
    fRecord->AddChild(child, at);
}

zRecord* bFilterStateAccessor::BaseCriteria() const {
    const zRecord* base = tagged_child(kBase);
    return base && base->HasChildren() ? base->Child(0) : nullptr;
}

void bFilterStateAccessor::SetBaseCriteria(const zRecord& criteria) {
    if (!fRecord) return;
    auto* copy = new zRecord;
    copy->Copy(criteria, true, false);
    auto* base = new zRecord;
    base->AddChild(copy);
    replace_tagged_child(kBase, base);
}

void bFilterStateAccessor::SetPopupData(const zRecord& data) {
    if (!fRecord) return;
    auto* copy = new zRecord;
    copy->Copy(data, true, false);
    replace_tagged_child(kPopupData, copy);
}

zRecord* bFilterStateAccessor::PopupData() const {
    return tagged_child(kPopupData);
}

const char* bFilterStateAccessor::SearchString_Current(const char* def) const {
    return fRecord ? fRecord->AsCString(kCurrent, def) : def;
}

void bFilterStateAccessor::SearchString_SetCurrent(const char* text) {
    if (fRecord) fRecord->SetCString(kCurrent, text ? text : "");
}

void bFilterStateAccessor::PopupData_BuildMenu(zRecord& menu) const {
    const zRecord* entries = PopupData();
    if (!entries) return;
    eMenuRecord items(menu);
    for (const zRecord* entry : entries->ChildList())
        items.Item_Add(entry->AsCString(kRoName, ""), entry->AsBool(kChecked, false), "", nullptr);
}

void bFilterStateAccessor::PopupData_SetItemSelected(int index, unsigned action) {
    zRecord* entries = PopupData();
    if (!entries || index < 0 || index >= entries->ChildCount()) return;
    zRecord* entry = entries->Child(static_cast<unsigned>(index));
    switch (action) {
    case kClear:
        entry->SetBool(kChecked, false);
        break;
    case kToggle:
        entry->SetBool(kChecked, !entry->AsBool(kChecked, false));
        break;
    case kSet:
        entry->SetBool(kChecked, true);
        break;
    default:
        break;
    }
}

int bFilterStateAccessor::BuildCompositeCriteria(zRecord& criteria, zString& caption) const {
    if (!fRecord) return -1;
    criteria.RemoveAndDeleteAllChildren();
    criteria.MakeEmpty();
    caption = ePatois::Lookup("filter_showing_");

    bFilterCriteriaAccessor result(&criteria);
    const char* search = SearchString_Current("");
    if (search && *search) result.SetNameConstraint(search);
    if (const zRecord* base = BaseCriteria()) result.AddCriteria(*base);

    zRecord group;
    bFilterCriteriaAccessor groupAccess(&group);
    groupAccess.SetOperation(bFilterCriteriaAccessor::kOr);
    bool described = false;
    bool firstDescription = true;
    const zRecord* entries = PopupData();
    bool showAll = false;
    if (entries)
        for (const zRecord* entry : entries->ChildList())
            if (is_entry_named(*entry, kShowAllEntry) && entry->AsBool(kChecked, false)) showAll = true;
    if (entries && !showAll) {
        for (const zRecord* entry : entries->ChildList()) {
            if (!entry->AsBool(kChecked, false)) continue;
            if (entry->HasChildren()) groupAccess.AddCriteria(*entry->Child(0));
            const char* key = entry->AsCString(kDescription, nullptr);
            if (!key || !*key) continue;
            described = true;
            const char* text = ePatois::Lookup(key);
            if (!text || !*text) continue;
            if (!firstDescription) caption += ", ";
            caption += text;
            firstDescription = false;
        }
    }
    if (!described) caption += ePatois::Lookup("filter_show_all");
    result.AddCriteria(group);
    return 0;
}
