#include "ePhoenix.h"

#include "eView.h"
#include "zFileStream.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"
#include "zXPath.h"

#include <cstring>
#include <memory>

const char kePhoenix_MyOS[] = "mac";

namespace {

// Read by name: the names map to the GUI vocabulary's ids once the module
// has started, and to the same generated ids in a file parsed before.
constexpr const char* kRemoveForOS = "remove_for_os";
constexpr const char* kOnlyForOS = "only_for_os";
constexpr const char* kOnlyForApp = "only_for_app";
constexpr const char* kMenuBar = "menu_bar";
constexpr const char* kMacMenuBar = "mac_menu_bar";
constexpr const char* kKeymap = "keymap";
constexpr const char* kReference = "reference";
constexpr const char* kReferenceTag = "eReference";
constexpr const char* kAppTag = "app";

bool Equal(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

const char* TagOf(const zRecord& record) {
    return record.AsCString(zXML::kTagID, nullptr);
}

} // namespace

ePhoenix::ePhoenix() : fReleaseMode(true) {}

ePhoenix::~ePhoenix() {
    MakeEmpty();
    MakeTreesEmpty();
    delete fMenuBar;
    delete fKeymap;
}

// ---- loading

int ePhoenix::Load(const char* path, const char* appType) {
    if (!path) return -1;
    zFileStream file(path, zStream::kRead | zStream::kSeek);
    if (file.Open() != 0) return -1;
    return LoadStream(file, appType);
}

int ePhoenix::LoadStream(zStream& stream, const char* appType) {
    std::unique_ptr<zRecord> tree(new zRecord);
    const int result = zXML::ParseStream(zXML::kAttributes, tree.get(), stream);
    if (result != 0) return result;
    remove_areas(*tree, appType);
    get_app_menu_bar(*tree);
    fTrees.Append(tree.release());
    return 0;
}

void ePhoenix::remove_areas(zRecord& record, const char* appType) {
    int i = 0;
    while (i < record.ChildCount()) {
        zRecord* child = record.Child(unsigned(i));
        const char* removeFor = child->AsCString(kRemoveForOS, nullptr);
        bool remove = Equal(removeFor, kePhoenix_MyOS) || (fReleaseMode && Equal(removeFor, "release"));
        if (!remove) {
            const char* onlyFor = child->AsCString(kOnlyForOS, nullptr);
            remove = onlyFor && !Equal(onlyFor, kePhoenix_MyOS);
        }
        if (!remove && appType) {
            const char* onlyApp = child->AsCString(kOnlyForApp, nullptr);
            remove = onlyApp && !Equal(onlyApp, appType);
        }
        if (remove) {
            delete record.RemoveChild(unsigned(i));
            continue;
        }
        remove_areas(*child, appType);
        ++i;
    }
}

void ePhoenix::get_app_menu_bar(const zRecord& root) {
    if (!Equal(TagOf(root), kAppTag)) return;
    const char* menuBar = root.AsCString(kMenuBar, nullptr);
    if (!menuBar) menuBar = root.AsCString(kMacMenuBar, nullptr);
    if (!menuBar) return;
    delete fMenuBar;
    delete fKeymap;
    fMenuBar = new zString(menuBar);
    fKeymap = new zString(root.AsCString(kKeymap, ""));
}

bool ePhoenix::GetAppInfo(zString* menuBar, zString* keymap) const {
    if (!fMenuBar) return false;
    if (menuBar) *menuBar = *fMenuBar;
    if (keymap) *keymap = fKeymap ? *fKeymap : zString();
    return true;
}

// ---- lookups

const zRecord* ePhoenix::find(const char* xpath) const {
    // A path that does not start at a root would answer a whole file.
    if (!xpath || xpath[0] != '/') return nullptr;
    for (const zRecord* tree : fTrees)
        if (const zRecord* found = zXPath::Exact(*tree, xpath)) return found;
    return nullptr;
}

int ePhoenix::GetDNA(const char* xpath, zRecord& out) const {
    const zRecord* found = find(xpath);
    if (!found) return -1;
    out.Copy(*found, true, false);
    return 0;
}

int ePhoenix::NewMenu(const char* xpath, zRecord& out) const {
    return GetDNA(xpath, out);
}

const zRecord* ePhoenix::BorrowDNA(const char* xpath) const {
    return find(xpath);
}

void ePhoenix::ReturnDNA(const zRecord** borrowed) const {
    if (borrowed) *borrowed = nullptr;
}

// ---- view trees

int ePhoenix::NewGUI(ePurse* purse, const char* xpath, eView** view) {
    if (!view) return -1;
    *view = nullptr;
    const zRecord* element = find(xpath);
    if (!element) return -1;
    return gui_tree(purse, *element, view);
}

int ePhoenix::NewGUIFromXMLRecord(ePurse* purse, const zRecord& description, eView** view) {
    if (!view) return -1;
    *view = nullptr;
    return gui_tree(purse, description, view);
}

int ePhoenix::NewGUIFromXML(ePurse* purse, const char* xml, eView** view) {
    if (!view) return -1;
    *view = nullptr;
    zRecord description;
    if (zXML::ParseBuffer(zXML::kAttributes, &description, xml) != 0) return -1;
    return gui_tree(purse, description, view);
}

int ePhoenix::gui_reference(ePurse* purse, const char* name, eView** view) {
    zString path;
    path.sprintf(kGUIPath, name);
    const zRecord* target = find(path.Str());
    if (!target) return -1;
    // References that lead back to an element being built would never end.
    if (fReferencing.Contains(target) || int(fReferencing.Count()) >= kMaxReferenceDepth) return -1;
    fReferencing.Append(target);
    const int result = gui_tree(purse, *target, view);
    fReferencing.RemoveLast();
    return result;
}

int ePhoenix::gui_tree(ePurse* purse, const zRecord& element, eView** view) {
    *view = nullptr;
    if (Equal(TagOf(element), kReferenceTag)) {
        const char* name = element.AsCString(kReference, nullptr);
        if (name && *name) return gui_reference(purse, name, view);
    }
    if (fTreeDepth >= kMaxTreeDepth) return -1;
    eView* parent = NewView(purse, element);
    *view = parent;
    if (!parent) return -1;
    ++fTreeDepth;
    int result = 0;
    for (const zRecord* childElement : element.ChildList()) {
        // A grid's "cell" child describes its cells; the grid keeps a copy.
        if (Equal(TagOf(*childElement), "cell")) continue;
        eView* child = nullptr;
        result = gui_tree(purse, *childElement, &child);
        if (child) parent->AddChild(child);
        // A failure anywhere below fails the whole tree: the caller deletes
        // what was built rather than showing a window with parts missing.
        if (result != 0 || !child) {
            if (result == 0) result = -1;
            break;
        }
    }
    --fTreeDepth;
    return result;
}

eView* ePhoenix::NewView(ePurse* purse, const zRecord& element) {
    const char* tag = TagOf(element);
    if (!tag) return nullptr;
    ePhoenixEntry* entry = find_entry(tag);
    return entry ? entry->MakeView(purse, tag, element) : nullptr;
}

eSash* ePhoenix::NewWindowSash(ePurse* purse, eSashData* data, int sashID, const zRecord& element) {
    const char* tag = TagOf(element);
    if (!tag) return nullptr;
    ePhoenixEntry* entry = find_entry(tag);
    return entry ? entry->MakeSash(purse, data, sashID, element) : nullptr;
}

// ---- factories

ePhoenixEntry* ePhoenix::find_entry(const char* name) const {
    if (!name) return nullptr;
    for (ePhoenixEntry* entry : fEntries)
        if (entry->Name() == name) return entry;
    return nullptr;
}

int ePhoenix::RegisterView(const char* name, ePhoenixViewFactory factory) {
    fEntries.Append(new ePhoenixEntry_Basic(name, nullptr, factory));
    return 0;
}

int ePhoenix::RegisterSash(const char* name, ePhoenixSashFactory factory) {
    fEntries.Append(new ePhoenixEntry_Basic(name, factory, nullptr));
    return 0;
}

int ePhoenix::RegisterEntry(ePhoenixEntry* entry) {
    if (!entry) return -1;
    fEntries.Append(entry);
    return 0;
}

void ePhoenix::MakeEmpty() {
    fEntries.RemoveAndDeleteAll();
}

void ePhoenix::MakeTreesEmpty() {
    fTrees.RemoveAndDeleteAll();
}

void ePhoenix::ForceToReleaseMode() {
    fReleaseMode = true;
    for (zRecord* tree : fTrees)
        remove_areas(*tree, nullptr);
}
