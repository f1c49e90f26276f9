#include "eWindow.h"

#include <cctype>
#include <cstdlib>

#include "eKeyBoard.h"
#include "eOSMenuBar.h"
#include "ePatois.h"
#include "eRiroz_OSConduit.h"
#include "eSash.h"
#include "eView.h"
#include "zPoint.h"
#include "eWindowManager.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kMenuID = z4CC("mnID");
constexpr unsigned kName = z4CC("name");
constexpr unsigned kFrame = z4CC("fram");
// The largest window side a script may ask for: what the display server can draw.
constexpr long long kMaxScriptedSize = 32767;

} // namespace

eWindow::eWindow(eWindowManager* manager, const zRecord& menuRecord, zRect& rect, const zString& title,
                 int style, eWindow* parent)
    : fContentRect(rect), fTitle(title), fStyle(style), fManager(manager), fParent(parent),
      fMenuRecord(new zRecord(menuRecord)) {}

eWindow::~eWindow() {
    delete fConduit;
    delete fKeymap;
    delete fMenuBar;
    delete fNonMenuHotKeys;
    delete fMenuRecord;
    delete fSafeClick;
    // A window deleted without Close still lets its sash go.
    if (fSash) {
        fSash->RemoveFromOwner();
        delete fSash;
    }
}

// ---- locks

void eWindow::GUI_LockWrite() {
    if (fSash) fSash->LockWrite();
    ++fLockDepth;
}

void eWindow::GUI_UnlockWrite() {
    --fLockDepth;
    if (fSash) fSash->UnlockWrite();
}

void eWindow::GUI_LockRead() {
    if (fSash) fSash->LockRead();
    ++fLockDepth;
}

void eWindow::GUI_UnlockRead() {
    --fLockDepth;
    if (fSash) fSash->UnlockRead();
}

// ---- state

int eWindow::Show(bool visible) {
    if (fSash) {
        fSash->SetVisibility(visible);
        fSash->WindowShown(visible);
    }
    return 0;
}

int eWindow::MakeWindowForemost() {
    fForemost = true;
    return 0;
}

void eWindow::Notice_OSHasResized(int width, int height) {
    if (fSash) fSash->Resize(width, height);
    fContentRect.right = fContentRect.left + width - 1;
    fContentRect.bottom = fContentRect.top + height - 1;
}

void eWindow::WindowTitle(zString* out) {
    if (out) *out = fTitle;
}

void eWindow::RequestResizeBy(const zRect& delta) {
    zRect r = WindowRect();
    r.right += delta.right + 1 - delta.left;
    r.bottom += delta.bottom + 1 - delta.top;
    ResizeWindow(r);
}

void eWindow::GetWindowMinMax(zRect* out) {
    if (out) *out = fMinMax;
}

int eWindow::ConvertToScreen(zRect* out, const zRect& in) {
    if (!out) return -1;
    *out = in;
    return 0;
}

void eWindow::GetWindowInformation(zRecord& out) {
    out.SetRect(kFrame, ContentRect());
    if (fSash) fSash->GetWindowInformation(out);
}

void eWindow::SetWindowInformation(const zRecord& info) {
    if (fSash) fSash->SetWindowInformation(info);
}

void eWindow::Activate(bool active) {
    if (!fSash) return;
    fSash->Activate(active);
    if (fKeymap && fMenuBar && fManager) {
        delete fNonMenuHotKeys;
        fNonMenuHotKeys = new zRecord;
        fMenuBar->Hotkey_Assign(*fKeymap, *fManager->CommandIDs(), fNonMenuHotKeys);
    }
}

bool eWindow::IsActive() {
    return fSash ? fSash->IsWindowActive() : false;
}

bool eWindow::WindowPositionIsPointInPrefs() {
    return fSash ? fSash->WindowPositionIsPointInPrefs() : false;
}

eRootView* eWindow::RootView() {
    return fSash ? fSash->RootView() : nullptr;
}

void eWindow::SetSafeClickRegion(const zRect& region) {
    delete fSafeClick;
    fSafeClick = new zRect(region);
}

// ---- sash

void eWindow::move_menu_record_to_sash() {
    if (fMenuRecord && fSash) {
        fSash->MenuBar_Set(*fMenuRecord);
        delete fMenuRecord;
        fMenuRecord = nullptr;
    }
}

void eWindow::InstallSash(eSash* sash) {
    if (fManager && sash) fManager->SetSashOwner(fWindowID, sash->SashID());
    fSash = sash;
    if (!fSash) return;
    fSash->SetTitle(fTitle);
    fSash->AttachToWindow(this);
    move_menu_record_to_sash();
    SetWindowMinMax(fSash->GetMinMax());
}

void eWindow::EmbedGlass(eGlass* glass) {
    if (fSash) fSash->EmbedGlass(glass);
}

void eWindow::CloseDialogs() {
    if (fSash) fSash->CloseDialogs();
}

void eWindow::Prefs_Changed(zRecord& prefs) {
    if (fSash) fSash->Prefs_Changed(prefs);
}

void eWindow::TriggerCloseWindow() {
    if (fSash) fSash->TriggerCloseWindow();
}

void eWindow::TriggerCommand(const char* command) {
    if (fSash) fSash->TriggerCommand(command);
}

void eWindow::Ticker_Tick() {
    if (fSash) fSash->Ticker_Tick();
}

void eWindow::OneShot_Fire() {
    if (fSash) fSash->OneShot_Fire();
}

bool eWindow::HandleCommand(const char* command) {
    return fSash ? fSash->HandleCommand(command) : false;
}

bool eWindow::Cmd_Execute(const char* command) {
    return fManager ? fManager->Cmd_Execute(this, command) : false;
}

void eWindow::SwitchLanguage(const char* language) {
    if (fSash) fSash->SwitchLanguage(language);
    if (fMenuBar && fManager) fMenuBar->SwitchLanguage(language, *fManager->CommandIDs());
}

void eWindow::State_CloseRequest() {
    fRunState = kClosing;
    if (fSash) fSash->State_CloseRequest();
}

void eWindow::State_CloseCancel() {
    fRunState = kRunning;
}

int eWindow::Close() {
    fClosed = true;
    if (fSash) {
        fSash->DetachFromWindow();
        fSash->RemoveFromOwner();
        delete fSash;
        fSash = nullptr;
    }
    return 0;
}

// ---- key map

void eWindow::Keymap_Set(const zRecord& keymap) {
    if (!fMenuBar || !fManager) return;
    delete fKeymap;
    fKeymap = new zRecord(keymap);
    delete fNonMenuHotKeys;
    fNonMenuHotKeys = new zRecord;
    fMenuBar->Hotkey_Assign(*fKeymap, *fManager->CommandIDs(), fNonMenuHotKeys);
}

int eWindow::Keymap_Get(zRecord& out) {
    if (!fKeymap) return -1;
    out.Copy(*fKeymap, true, false);
    return 0;
}

int eWindow::Keymap_NonMenuCommandForKey(const char* key, int modifiers, zString& command) {
    if (!fNonMenuHotKeys || !key) return -1;
    for (int i = 0; i < fNonMenuHotKeys->ChildCount(); ++i) {
        const zRecord* entry = fNonMenuHotKeys->Child(i);
        const char* text = entry->AsCString(platform_id(), "");
        if (!text || !*text) continue;
        int hotKey = 0, hotMods = 0;
        if (eKeyBoard::ParseHotkeyString(ePatois::Lookup(text), &hotKey, &hotMods) != 0) continue;
        if (hotKey >= 'A' && hotKey <= 'Z') hotKey = tolower(hotKey);
        if (hotKey == static_cast<unsigned char>(key[0]) && hotMods == modifiers) {
            command = entry->AsCString(kCommand, "");
            return 0;
        }
    }
    return -1;
}

// ---- menus

void eWindow::Menu_Create() {
    if (fStyle & kStylePopup) return;
    if (!fMenuBar) {
        fMenuBar = eOSMenuBar::Factory(OSData());
        if (!fMenuBar) return;
        fMenuBar->registerWindowManager(fManager);
    }
    if (!fManager) return;
    move_menu_record_to_sash();
    if (fSash)
        fMenuBar->FromRecord(fSash->MenuBar_Get(), *fManager->CommandIDs());
    else if (fMenuRecord)
        fMenuBar->FromRecord(*fMenuRecord, *fManager->CommandIDs());
    fMenuBar->Install(this);
}

void eWindow::SetMenuRecord(const zRecord& menuRecord) {
    if (fSash) {
        fSash->MenuBar_Set(menuRecord);
        return;
    }
    delete fMenuRecord;
    fMenuRecord = new zRecord(menuRecord);
}

int eWindow::MenuBar_Get(zRecord& out) {
    if (!fSash) return -1;
    out.Copy(fSash->MenuBar_Get(), true, false);
    return 0;
}

bool eWindow::MenuBar_Exists() {
    return fSash && fSash->MenuBar_Get().HasChildren();
}

void eWindow::Menu_RebuildItem(zRecord& item, const char* name, const char* command) {
    if (fParent)
        fParent->Menu_RebuildItem(item, name, command);
    else if (fManager)
        fManager->Menu_RebuildItem(item, name, command);
    if (fSash) fSash->Menu_RebuildItem(item, name, command);
}

namespace {

struct RebuildContext {
    eWindow* window;
};

bool rebuild_item(zRecord& record, void* context) {
    eWindow* window = static_cast<RebuildContext*>(context)->window;
    window->Menu_RebuildItem(record, record.ExistsID(kName) ? record.AsCString(kName, nullptr) : nullptr,
                             record.ExistsID(kCommand) ? record.AsCString(kCommand, nullptr) : nullptr);
    return true;
}

} // namespace

void eWindow::Menu_Rebuild(int menuID) {
    if (!fSash) return;
    zRecord& bar = fSash->MenuBar_Get();
    for (int i = 0; i < bar.ChildCount(); ++i) {
        zRecord* menu = bar.Child(i);
        if (menuID != 0 && menu->AsInt32(kMenuID, 0) != menuID) continue;
        RebuildContext context{this};
        menu->DoForEach(rebuild_item, &context, zRecord::kPreOrder);
        if (fMenuBar && fManager)
            fMenuBar->RebuildMenu(menu->AsInt32(kMenuID, 0), *menu, *fManager->CommandIDs());
        if (menuID != 0) break;
    }
}

// ---- scripting

eRiroz_OSConduit* eWindow::Riroz_OSConduit() {
    if (!fConduit) fConduit = new eRiroz_OSConduit(this);
    return fConduit;
}

int eWindow::Riroz_Get(zString* out, const char* property) {
    if (!out || !property) return -1;
    zString p(property);
    zRect r = ContentRect();
    if (p == "width") {
        out->sprintf("%d", r.right + 1 - r.left);
    } else if (p == "height") {
        out->sprintf("%d", r.bottom + 1 - r.top);
    } else if (p == "title") {
        *out = fTitle;
    } else {
        return -1;
    }
    return 0;
}

int eWindow::Riroz_Set(zString* out, const char* property, const char* value) {
    if (!property) return -1;
    zString p(property);
    if (p == "title") {
        if (out) *out = fTitle;
        SetWindowTitle(zString(value));
        return 0;
    }
    if (p == "width" || p == "height") {
        // A size from a script: a whole number of pixels a window can have, else refused
        // (the edge is the left or top edge plus it, which must not overflow).
        char* end = nullptr;
        const long long asked = value ? std::strtoll(value, &end, 10) : 0;
        if (!value || end == value || *end != 0 || asked < 1 || asked > kMaxScriptedSize) return -1;
        zRect r = ContentRect();
        const int v = static_cast<int>(asked);
        if (p == "width")
            r.right = r.left + v - 1;
        else
            r.bottom = r.top + v - 1;
        ResizeWindow(r);
        return 0;
    }
    if (p == "execute") {
        zString command;
        if (value && value[0] == '<') {
            zRecord parsed;
            if (zXML::ParseBuffer(1, &parsed, value) == 0) command = parsed.AsCString(kCommand, "");
        } else {
            command = value;
        }
        if (fManager) fManager->Cmd_Execute(this, command);
        return -1;
    }
    return -1;
}

int eWindow::Riroz_FindView(eView** out, const char* name) {
    if (!out) return -1;
    *out = nullptr;
    if (!fSash) return -1;
    GUI_LockWrite();
    *out = fSash->ViewFindByName(name);
    GUI_UnlockWrite();
    return *out ? 0 : -1;
}

bool eWindow::TooltipForPoint(zPoint& point, zString& text, zRect& rect) {
    if (!fSash) return false;
    fSash->LockWrite();
    bool answered = false;
    if (eView* view = fSash->ViewFindByPoint(point)) {
        rect = view->Frame();
        point.x -= rect.left;
        point.y -= rect.top;
        answered = fSash->TooltipForView(*view, text, rect, point);
    }
    fSash->UnlockWrite();
    return answered;
}
