#include "eFilePanel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "appkit/akPanels.h"
#include "eMacUtils.h"
#include "eOSData.h"
#include "zObserverHandler.h"

namespace {

std::atomic<eWindowManager*> gManager{nullptr};

constexpr unsigned kWhat = z4CC("what");
constexpr unsigned kOptions = z4CC("opts");
constexpr unsigned kContent = z4CC("cont");
constexpr unsigned kName = z4CC("name");
constexpr unsigned kValue = z4CC("valu");

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

class eFilePanel_mac : public eFilePanel {
public:
    using eFilePanel::eFilePanel;

    int OpenFile(const zRecord& templ, const char*, const char* message, const char* folder) override {
        AssignTemplate(templ);
        auto panel = std::make_shared<akFilePanel>(akFilePanel::kOpenFiles);
        panel->SetMessage(message);
        // Filters of several extensions are only for the folder panel; "*" allows everything.
        std::vector<std::string> extensions;
        for (int i = 0; i < Filters().ChildCount(); ++i) {
            const char* v = Filters().Child(unsigned(i))->AsCString(kValue, "");
            if (strchr(v, ';')) continue;
            if (strcmp(v, "*") == 0) {
                extensions.clear();
                break;
            }
            if (*v) extensions.emplace_back(v);
        }
        panel->SetAllowedExtensions(extensions);
        panel->SetDirectory(folder);
        run(panel, eFilePanelRecord::kOpen);
        return 0;
    }

    int SaveFile(const zRecord& templ, const char* name, const char* message, const char* folder) override {
        AssignTemplate(templ);
        auto panel = std::make_shared<akFilePanel>(akFilePanel::kSave);
        panel->SetMessage(message);
        panel->SetDirectory(folder);
        panel->SetNameFieldValue(name);
        run(panel, eFilePanelRecord::kSave);
        return 0;
    }

    int OpenDir(const zRecord& templ, const char*, const char* message, const char* folder) override {
        AssignTemplate(templ);
        auto panel = std::make_shared<akFilePanel>(akFilePanel::kOpenFolders);
        panel->SetMessage(message);
        panel->SetPrompt("Choose");
        // Every filter is an allowed type as it stands; types apply to files only and never keep
        // a folder from being chosen.
        std::vector<std::string> types;
        for (int i = 0; i < Filters().ChildCount(); ++i) {
            const char* v = Filters().Child(unsigned(i))->AsCString(kValue, "");
            if (*v) types.emplace_back(v);
        }
        panel->SetAllowedExtensions(types);
        panel->SetDirectory(folder);
        run(panel, eFilePanelRecord::kOpen);
        return 0;
    }

    bool IsPanelOpen() override { return fOpen; }

private:
    void run(std::shared_ptr<akFilePanel> panel, unsigned okContent) {
        fOpen = true;
        fPanel = panel;
        auto done = [this, okContent](int result, const std::vector<std::string>& paths) {
            zRecord& r = GetNotificationRecord();
            if (result == akFilePanel::kOK) {
                for (const std::string& p : paths) {
                    eFilePanelRecord::AppendFile(r, p.c_str());
                    eFilePanelRecord::SetLocation(r, folder_of(p).c_str());
                }
                eFilePanelRecord::SetType(r, okContent);
            } else {
                eFilePanelRecord::SetType(r, eFilePanelRecord::kCancel);
            }
            fOpen = false;
            SendNotification();
            eMacUtils::PostMenuRebuildEventToApp();
        };
        akWindow* window = fOSData ? fOSData->window : nullptr;
        if (window) {
            panel->BeginSheet(window, done);
            return;
        }
        std::vector<std::string> paths;
        int result = panel->RunModal(paths);
        done(result, paths);
    }

    std::shared_ptr<akFilePanel> fPanel; // the last panel shown, kept until the next
    bool fOpen = false;
};

} // namespace

// ---- record

void eFilePanelRecord::SetWhat(zRecord& r, unsigned what) {
    r.SetUInt32(kWhat, what);
}

unsigned eFilePanelRecord::GetWhat(const zRecord& r) {
    return r.AsUInt32(kWhat, 0);
}

void eFilePanelRecord::SetOptions(zRecord& r, unsigned options) {
    r.SetUInt32(kOptions, options);
}

unsigned eFilePanelRecord::GetOptions(const zRecord& r) {
    return r.AsUInt32(kOptions, 0);
}

void eFilePanelRecord::SetType(zRecord& r, unsigned type) {
    r.SetUInt32(kContent, type);
}

unsigned eFilePanelRecord::GetType(const zRecord& r) {
    return r.AsUInt32(kContent, 0);
}

void eFilePanelRecord::AppendFile(zRecord& r, const char* path) {
    auto* child = new zRecord;
    child->SetCString(kName, path ? path : "");
    r.AddChild(child);
}

int eFilePanelRecord::GetFileCount(const zRecord& r) {
    return r.ChildCount();
}

const char* eFilePanelRecord::GetFile(const zRecord& r, int index, const char* def) {
    if (index < 0 || index >= r.ChildCount()) return def;
    return r.Child(unsigned(index))->AsCString(kName, def);
}

void eFilePanelRecord::SetLocation(zRecord& r, const char* folder) {
    r.SetCString("location", folder ? folder : "");
}

const char* eFilePanelRecord::GetLocation(const zRecord& r, const char* def) {
    return r.AsCString("location", def);
}

void eFilePanelRecord::Sort(zRecord& r) {
    std::vector<zRecord*> children;
    while (r.ChildCount() > 0)
        children.push_back(r.RemoveChild(0));
    std::stable_sort(children.begin(), children.end(), [](const zRecord* a, const zRecord* b) {
        return strcmp(a->AsCString(kName, ""), b->AsCString(kName, "")) < 0;
    });
    for (zRecord* c : children)
        r.AddChild(c);
}

// ---- panel

eFilePanel* eFilePanel::Factory(int observerID, eOSData* osData) {
    return new eFilePanel_mac(observerID, osData);
}

void eFilePanel::Startup() {
    gManager = nullptr;
}

void eFilePanel::Shutdown() {
    gManager = nullptr;
}

void eFilePanel::SetWindowManager(eWindowManager* manager) {
    gManager = manager;
}

eWindowManager* eFilePanel::WindowManager() {
    return gManager;
}

void eFilePanel::EmptyFilters() {
    fFilters.RemoveAndDeleteAllChildren();
}

void eFilePanel::AddFilter(const char* name, const char* extensions) {
    auto* filter = new zRecord;
    filter->SetCString(kName, name ? name : "");
    filter->SetCString(kValue, extensions ? extensions : "");
    fFilters.AddChild(filter);
}

void eFilePanel::AssignTemplate(const zRecord& templ) {
    fHasTemplate = true;
    fNotification.Copy(templ, true, false);
}

void eFilePanel::SendNotification() {
    zObserverHandler::PostNotification(fObserverID, new zRecord(fNotification), 0);
}
