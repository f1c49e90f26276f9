#include "gnFocus.h"

#include "gnPatois.h"
#include "scScreen.h"

#include "zIDGenerator.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char kPresetID[] = "preset_id";

zRecord* make_preset(const char* title, uint32_t options, const zRect* rect) {
    auto* preset = new zRecord;
    gnFocusRect::SetTitle(*preset, title);
    gnFocusRect::SetOptions(*preset, options);
    if (rect) gnFocusRect::SetRect(*preset, *rect);
    return preset;
}

bool listed_title(const std::string& title) {
    return !title.empty() && title != " ";
}

} // namespace

// ---- display and region ----

gnFocusRect::gnFocusRect() = default;

int gnFocusRect::Rect(zRect& rect) {
    const uint32_t options = Options(fCurrent);
    if ((fRegionDisplayIndex >= 0 && fRegionDisplayIndex != fDisplayIndex) || (options & kWholeDisplay)) {
        rect = fDisplayRect;
        return 0;
    }
    rect = Rect(fCurrent);
    if (rect.right - rect.left + 1 < 2 || rect.bottom - rect.top + 1 <= 1) rect = fDisplayRect;
    if (options & kCentered) rect.CenterInParent(fDisplayRect);
    return 0;
}

int gnFocusRect::AddPreset(const zRecord& preset) {
    auto* copy = new zRecord;
    copy->Copy(preset, true, false);
    const int id = int(zIDGenerator::Generate('p'));
    copy->SetInt32(kPresetID, id);
    fPresets.AddChild(copy);
    return id;
}

void gnFocusRect::ChangePreset(const zRecord& preset) {
    const int id = preset.AsInt32(kPresetID, 0);
    for (int i = 0; i < fPresets.ChildCount(); ++i) {
        zRecord* p = fPresets.Child(unsigned(i));
        if (p && p->AsInt32(kPresetID, 0) == id) {
            p->Copy(preset, true, false);
            return;
        }
    }
}

void gnFocusRect::InitializeFocusRectPresets() {
    fPresets.RemoveAndDeleteAllChildren();
    const zRect r800(0, 0, 799, 599), r320(0, 0, 319, 239);
    struct entry {
        const char* title;
        uint32_t options;
        const zRect* rect;
    } const entries[] = {{"gn_full_screen", kWholeDisplay, nullptr},
                         {"gn_select_screen_region", kRegionSelection, nullptr},
                         {"gn_800x600_centered", kCentered, &r800},
                         {"gn_320x240_centered", kCentered, &r320},
                         {"gn_custom_centered", kCentered | kRegionSelection, nullptr}};
    int n = 0;
    for (const entry& e : entries) {
        // Titled with the texts the user reads: the control window shows and finds them by these.
        const char* title = gnPatois::Default()->Lookup(e.title);
        zRecord* preset = make_preset(title ? title : e.title, e.options, e.rect);
        AddPreset(*preset);
        // The first two become current in turn, so the region choice is current at the end.
        if (n++ < 2) SetCurrent(*fPresets.Child(unsigned(fPresets.ChildCount() - 1)));
        delete preset;
    }
}

// ---- windows ----

gnFocusWindow* gnFocusWindow::Factory() {
    return new gnFocusWindow_x11;
}

void gnFocusWindow::FocusOnWindow(const zRecord& application, const zRecord& window) {
    fApplication.Copy(application, true, false);
    fWindow.Copy(window, true, false);
}

void gnFocusWindow::GetFocus(zRecord& application, zRecord& window) const {
    application.Copy(fApplication, true, false);
    window.Copy(fWindow, true, false);
}

int gnFocusWindow_x11::Rect(zRect& rect) {
    const unsigned long id = fWindow.AsUInt32("window_id", 0);
    if (!fApplication.VariableCount() || !id) return -1;
    scRect bounds;
    if (scWindowBounds(id, &bounds) != 0) return -1;
    rect.Set(bounds.x, bounds.y, bounds.x + bounds.width - 1, bounds.y + bounds.height - 1);
    return 0;
}

bool gnFocusWindow_x11::CanFocusOnWindows() {
    return scScreenIsOpen() || scScreenOpen(nullptr) == 0;
}

void gnFocusWindow_x11::Applications(zRecord& out) {
    out.MakeEmpty();
    out.RemoveAndDeleteAllChildren();
    std::vector<scWindowInfo> windows;
    if (!CanFocusOnWindows() || scWindows(&windows) != 0) return;
    std::map<int, std::string> seen;
    std::vector<int> order;
    for (const scWindowInfo& w : windows) {
        if (w.pid <= 0 || w.program.empty() || !listed_title(w.title) || seen.count(w.pid)) continue;
        seen[w.pid] = w.program;
        order.push_back(w.pid);
    }
    for (int pid : order) {
        auto* app = new zRecord;
        app->SetCString("title", seen[pid].c_str());
        app->SetCString("id", seen[pid].c_str());
        app->SetInt32("pid_high", 0);
        app->SetInt32("pid_low", pid);
        out.AddChild(app);
    }
}

bool gnFocusWindow_x11::FrontmostApplication(zRecord* out) {
    // The front process is the owner of the window with the input focus.
    unsigned long active = 0;
    std::vector<scWindowInfo> windows;
    if (!CanFocusOnWindows() || scActiveWindow(&active) != 0) return false;
    if (!out) return true;
    if (scWindows(&windows) != 0) return false;
    for (const scWindowInfo& w : windows) {
        if (w.id != active || w.pid <= 0 || w.program.empty()) continue;
        out->MakeEmpty();
        out->SetCString("title", w.program.c_str());
        out->SetCString("id", w.program.c_str());
        out->SetInt32("pid_high", 0);
        out->SetInt32("pid_low", w.pid);
        return true;
    }
    return false;
}

void gnFocusWindow_x11::MakeFrontmost(const zRecord&, const zRecord& window) {
    scRaiseWindow(window.AsUInt32("window_id", 0));
}

int gnFocusWindow_x11::WindowsForApplication(const zRecord& application, zRecord& out) {
    out.MakeEmpty();
    out.RemoveAndDeleteAllChildren();
    std::vector<scWindowInfo> windows;
    if (!CanFocusOnWindows() || scWindows(&windows) != 0) return 0;
    const int pid = application.AsInt32("pid_low", 0);
    for (const scWindowInfo& w : windows) {
        if (w.pid != pid || !listed_title(w.title)) continue;
        auto* window = new zRecord;
        window->SetCString("title", w.title.c_str());
        window->SetInt32("window_id", int(w.id));
        out.AddChild(window);
    }
    return 0;
}

// ---- manager ----

gnFocusManager::gnFocusManager() : fWindow(gnFocusWindow::Factory()), fRect(new gnFocusRect) {
    fRect->SetCurrentDisplayIndex(0);
    fRect->SetCurrentScreenRegionDisplayIndex(-1);
}

gnFocusManager::~gnFocusManager() {
    delete fWindow;
    delete fRect;
}

int gnFocusManager::Rect(zRect& rect) {
    int result = -1;
    if (fKind == kFocusWindow)
        result = fWindow->Rect(rect);
    else if (fKind == kFocusRect)
        result = fRect->Rect(rect);
    if (rect.right - rect.left + 1 > fMaxWidth) rect.right = rect.left + fMaxWidth - 1;
    if (rect.bottom - rect.top + 1 > fMaxHeight) rect.bottom = rect.top + fMaxHeight - 1;
    return result;
}

bool gnFocusManager::CanFocusOn(uint32_t kind) {
    if (kind == kFocusRect) return true;
    if (kind == kFocusWindow) return fWindow->CanFocusOnWindows();
    return false;
}
