#include "RiverletDocPrefs.h"

#include "gxDocument.h"
#include "zRecord.h"
#include "zString.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

zRecord* child_named(zRecord& section, const char* name) {
    for (zRecord* child : section.ChildList())
        if (std::strcmp(child->AsCString(zRecord::kXMLTagID, ""), name ? name : "") == 0) return child;
    return nullptr;
}

} // namespace

void RiverletDocPrefs::Get(const char* name, zRecord& out) {
    out.MakeEmpty();
    out.RemoveAndDeleteAllChildren();
    zRecord section;
    fDocument.GetSection(kSection, section);
    if (const zRecord* child = child_named(section, name)) out.Copy(*child, true, false);
}

void RiverletDocPrefs::Set(const char* name, const zRecord& record) {
    if (!name) return;
    zRecord section;
    fDocument.GetSection(kSection, section);
    zRecord* child = child_named(section, name);
    if (!child) {
        child = new zRecord();
        section.AddChild(child);
    }
    child->MakeEmpty();
    child->RemoveAndDeleteAllChildren();
    child->Copy(record, true, false);
    child->SetCString(zRecord::kXMLTagID, name);
    fDocument.SetSection(kSection, section);
    fDocument.SetDirty(true);
}

void RiverletDocPrefs::SetBool(const char* name, const char* key, bool value) {
    zRecord child;
    Get(name, child);
    if (child.ExistsName(key) && child.AsBool(key, !value) == value) return;
    child.SetBool(key, value);
    Set(name, child);
}

bool RiverletDocPrefs::AsBool(const char* name, const char* key) {
    zRecord child;
    Get(name, child);
    return child.AsBool(key, false);
}
