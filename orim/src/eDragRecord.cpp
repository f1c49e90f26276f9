#include "eDragRecord.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zRecord.h"

namespace {

const char kContent[] = "content";
const char kName[] = "name";
const char kTextVar[] = "text";
const char kMasterTag[] = "master";

} // namespace

void eDragRecord::SetContents(zRecord& drag, unsigned bits) {
    drag.SetUInt32(kContent, bits);
}

unsigned eDragRecord::GetContents(const zRecord& drag) {
    return drag.AsUInt32(kContent, 0u);
}

const zRecord* eDragRecord::Master(const zRecord& drag, unsigned kind) {
    for (zRecord* child : drag.ChildList())
        if (child->AsUInt32(kContent, 0u) == kind) return child;
    return nullptr;
}

zRecord* eDragRecord::Master(zRecord& drag, unsigned kind, bool make) {
    if (const zRecord* found = Master(static_cast<const zRecord&>(drag), kind))
        return const_cast<zRecord*>(found);
    if (!make) return nullptr;
    auto* master = new zRecord(kMasterTag);
    master->SetUInt32(kContent, kind);
    drag.AddChild(master);
    return master;
}

void eDragRecord::AppendFile(zRecord& drag, const char* path) {
    zRecord* master = Master(drag, kFiles, true);
    auto* entry = new zRecord;
    entry->SetUInt32(kContent, kFiles);
    entry->SetCString(kName, path ? path : "");
    master->AddChild(entry);
    SetContents(drag, GetContents(drag) | kFiles);
}

int eDragRecord::GetFileCount(const zRecord& drag) {
    const zRecord* master = Master(drag, kFiles);
    return master ? master->ChildCount() : 0;
}

const char* eDragRecord::GetFile(const zRecord& drag, int index, const char* def) {
    const zRecord* master = Master(drag, kFiles);
    if (!master || index < 0 || index >= master->ChildCount()) return def;
    return master->Child(unsigned(index))->AsCString(kName, def);
}

void eDragRecord::SortByName(zRecord& drag) {
    zRecord* master = Master(drag, kFiles, false);
    if (!master) return;
    std::vector<zRecord*> files;
    while (master->ChildCount() > 0)
        files.push_back(master->RemoveChild(0));
    std::stable_sort(files.begin(), files.end(), [](const zRecord* a, const zRecord* b) {
        return std::strcmp(a->AsCString(kName, ""), b->AsCString(kName, "")) < 0;
    });
    for (zRecord* file : files)
        master->AddChild(file);
}

void eDragRecord::SetRecord(zRecord& drag, const zRecord& record) {
    Master(drag, kRecord, true)->AddChild(new zRecord(record));
    SetContents(drag, GetContents(drag) | kRecord);
}

zRecord* eDragRecord::GetRecord(const zRecord& drag, zRecord* def) {
    const zRecord* master = Master(drag, kRecord);
    return master && master->ChildCount() > 0 ? master->Child(0) : def;
}

void eDragRecord::SetText(zRecord& drag, const char* text) {
    if (!text) {
        if (zRecord* master = Master(drag, kRecord, false)) master->RemoveVariable(kTextVar);
        SetContents(drag, GetContents(drag) & ~unsigned(kText));
        return;
    }
    Master(drag, kRecord, true)->SetCString(kTextVar, text);
    SetContents(drag, GetContents(drag) | kText);
}

const char* eDragRecord::GetText(const zRecord& drag, const char* def) {
    const zRecord* master = Master(drag, kRecord);
    return master ? master->AsCString(kTextVar, def) : def;
}
