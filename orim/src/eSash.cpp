#include "eSash.h"

#include "appkit/akApplication.h"
#include "eWindowBar_desktop.h"

#include "eChooseColor.h"
#include "eChooseFont.h"
#include "eDialog.h"
#include "eFilePanel.h"
#include "eMenuRecord.h"
#include "eGlass.h"
#include "eOSData_Provider.h"
#include "ePopupWindow.h"
#include "ePatois.h"
#include "eRootView.h"
#include "eSashData.h"
#include "eView.h"
#include "zRecord.h"
#include "zStringID.h"
#include "ePurse.h"
#include "zTable.h"
#include "zTime.h"
#include "zObserverRouterBase.h"
#include "zPoint.h"
#include "zXPath.h"

#include <cstring>
#include <deque>
#include <map>
#include <string>

namespace {

constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kMinMax = z4CC("mima");
constexpr unsigned kResizeBy = z4CC("szby");
constexpr unsigned kSnapshot = z4CC("snap");
constexpr unsigned kName = z4CC("name");
constexpr unsigned kWidth = z4CC("wdth");
constexpr unsigned kHeight = z4CC("hght");
constexpr unsigned kAllBits = 0xFFFFFFFFu;
constexpr unsigned kTooltip = z4CC("ttip");
constexpr unsigned kTabGroup = z4CC("tGrp");
constexpr unsigned kTabOrder = z4CC("tOrd");
constexpr unsigned kDefaultButton = z4CC("dBtn");
constexpr unsigned kXPos = z4CC("xxxx");
constexpr unsigned kYPos = z4CC("yyyy");
constexpr unsigned kDialogResult = z4CC("DlgW");
constexpr unsigned kPopupResult = z4CC("PopW");
constexpr unsigned kDialogID = z4CC("dgId");
constexpr unsigned kDialogWhat = z4CC("dgWh");
constexpr unsigned kButton = z4CC("bttn");
constexpr unsigned kChecked = z4CC("chk.");
constexpr unsigned kText = z4CC("text");

// The first record below the top (the top itself excluded) whose text
// variable equals the text exactly, depth first.
zRecord* find_below(zRecord& top, unsigned id, const char* text) {
    if (!text) return nullptr;
    for (int i = 0; i < top.ChildCount(); ++i) {
        zRecord* child = top.Child(i);
        const char* v = child->AsCString(id, nullptr);
        if (v && strcmp(v, text) == 0) return child;
        if (zRecord* below = find_below(*child, id, text)) return below;
    }
    return nullptr;
}
const zRect kNoLimits(0, 0, 2147483647, 2147483647);

} // namespace

eSash* eSash::Factory(ePurse* purse, eSashData* data, int sashID, const zRecord&) {
    return new eSash(purse, data, sashID);
}

eSash::eSash(ePurse* purse, eSashData* data, int sashID) : fPurse(purse), fData(data), fSashID(sashID) {}

eSash::~eSash() {
    SetWindowBar(nullptr);
    for (eGlass* glass : fGlasses)
        delete glass;
    fGlasses.RemoveAll();
    for (DialogEntry& entry : fDialogs)
        entry.dialog->Release();
    fDialogs.clear();
    for (PopupEntry& entry : fPopups)
        entry.popup->Release();
    fPopups.clear();
    // The table owns the root view and with it the whole view tree.
    if (fViewTable)
        delete fViewTable;
    else
        delete fRoot;
    delete fFilePanel;
}

// ---- hierarchy

void eSash::CreateHierarchy(eView* top) {
    fRoot = new eRootView(fPurse);
    if (top) fRoot->AddChild(top);
    fRoot->SetVisibility(false);
    fViewTable = new zTable("view hierarchy", 0, fRoot);
    fViewTable->LockWrite();
    fViewTable->Observe(ObserverID(), -1, kCommand);
    fViewTable->Observe(ObserverID(), fRoot->RecordID(), kMinMax);
    fViewTable->Observe(ObserverID(), fRoot->RecordID(), kResizeBy);
    fViewTable->Observe(ObserverID(), fRoot->RecordID(), kSnapshot);
    fViewTable->UnlockWrite();
}

void eSash::ListenToHierarchy(const zRecord& description) {
    if (!fViewTable) return;
    LockWrite();
    for (int i = 0; i < description.ChildCount(); ++i) {
        const zRecord* listen = description.Child(i);
        const char* tag = listen->AsCString(zRecord::kXMLTagID, "");
        if (zString(tag) != "listen_view") continue;
        zRecord* target = nullptr;
        const char* xpath = listen->AsCString("xpath", nullptr);
        if (xpath && *xpath) {
            if (zRecord* first = fRoot->Child(0)) target = zXPath::Exact(*first, xpath);
        } else if (const char* name = listen->AsCString(kName, nullptr)) {
            target = fRoot->FindChildByStrVariable(kName, name, true, kAllBits, zRecord::kMatchExact);
        }
        if (!target) continue;
        const char* variable = listen->AsCString("variable", nullptr);
        unsigned id = variable && *variable ? static_cast<unsigned>(zStringID::ID(variable)) : kAllBits;
        fViewTable->Observe(ObserverID(), target->RecordID(), id);
    }
    UnlockWrite();
}

eView* eSash::ViewFindByName(const char* name) {
    if (!fRoot || !name) return nullptr;
    LockRead();
    zRecord* found = nullptr;
    for (int i = 0; i < fRoot->ChildCount() && !found; ++i)
        found = fRoot->Child(i)->FindChildByStrVariable(kName, name, true, kAllBits, zRecord::kMatchExact);
    UnlockRead();
    return dynamic_cast<eView*>(found);
}

eView* eSash::ViewFor(int id) {
    if (!id || !fViewTable) return nullptr;
    return dynamic_cast<eView*>(fViewTable->GetRecord(id));
}

eView* eSash::ViewFindByPoint(const zPoint& point) {
    if (!fRoot) return nullptr;
    LockRead();
    eView* found = fRoot->ChildByPoint(point, true);
    UnlockRead();
    return found;
}

eView* eSash::ViewFindVisibleDefaultButton(eView* from) {
    eView* view = from ? from : fRoot;
    if (!view) return nullptr;
    if (!view->IsVisible(false) || view->IsGhosted(false)) return nullptr;
    if (view->AsBool(kDefaultButton, false)) return view;
    for (zRecord* child : view->ChildList())
        if (eView* v = dynamic_cast<eView*>(child))
            if (eView* found = ViewFindVisibleDefaultButton(v)) return found;
    return nullptr;
}

void eSash::SetupTabOrder() {
    if (!fRoot) return;
    LockRead();
    std::map<std::string, std::vector<eView*>> groups;
    std::deque<eView*> queue{fRoot};
    while (!queue.empty()) {
        eView* view = queue.front();
        queue.pop_front();
        const char* group = view->AsCString(kTabGroup, nullptr);
        if (group && view->ExistsID(kTabOrder)) {
            std::vector<eView*>& members = groups[group];
            unsigned order = view->AsUInt32(kTabOrder, 0);
            auto at = members.begin();
            while (at != members.end() && (*at)->AsUInt32(kTabOrder, 0) <= order)
                ++at;
            members.insert(at, view);
        }
        for (zRecord* child : view->ChildList())
            if (eView* v = dynamic_cast<eView*>(child)) queue.push_back(v);
    }
    for (auto& group : groups) {
        std::vector<eView*>& members = group.second;
        for (size_t i = 0; i < members.size(); ++i)
            members[i]->SetNextTabView(members[(i + 1) % members.size()]);
    }
    UnlockRead();
}

void eSash::ObserveView(int id, unsigned variable) {
    if (!fViewTable || !id) return;
    LockWrite();
    fViewTable->Observe(ObserverID(), id, variable);
    fSubscriptions.emplace_back(id, variable);
    UnlockWrite();
}

void eSash::AddHandlerByID(zObserverRouterBase* handler, int id, unsigned variable) {
    if (!handler) return;
    if (!fViewTable) {
        handler->Release();
        return;
    }
    LockWrite();
    fViewTable->Observe(ObserverID(), id, variable);
    fSubscriptions.emplace_back(id, variable);
    AddHandler(handler, kAllBits, fViewTable->TableID(), id, variable);
    UnlockWrite();
}

int eSash::AddHandlerByName(zObserverRouterBase* handler, const char* name, unsigned variable) {
    eView* view = ViewFindByName(name);
    if (!view) {
        if (handler) handler->Release();
        return 0;
    }
    int id = view->RecordID();
    AddHandlerByID(handler, id, variable);
    return id;
}

void eSash::RemoveHandlerByID(int id) {
    if (!fViewTable || !id) return;
    LockWrite();
    for (auto it = fSubscriptions.begin(); it != fSubscriptions.end();) {
        if (it->first == id) {
            fViewTable->StopObserving(ObserverID(), it->first, it->second);
            it = fSubscriptions.erase(it);
        } else {
            ++it;
        }
    }
    RemoveHandlerByRecord(fViewTable->TableID(), id);
    UnlockWrite();
}

void eSash::RemoveHandlerByName(const char* name) {
    if (eView* view = ViewFindByName(name)) RemoveHandlerByID(view->RecordID());
}

bool eSash::TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) {
    bool answered = false;
    if (view.ExistsID(kTooltip)) {
        zString key = view.AsCString(kTooltip, "");
        const char* localised = ePatois::Lookup(key.Str());
        text = localised ? localised : key.Str();
        answered = true;
    }
    for (eGlass* glass : fGlasses)
        answered = glass->TooltipForView(view, text, rect, point) || answered;
    return answered;
}

void eSash::Resize(int width, int height) {
    if (!fRoot) return;
    LockWrite();
    fRoot->ResizeTo(width, height);
    UnlockWrite();
}

void eSash::SetVisibility(bool visible) {
    if (!fRoot) return;
    LockWrite();
    fRoot->SetVisibility(visible);
    UnlockWrite();
}

void eSash::SwitchLanguage(const char* language) {
    if (fRoot) {
        LockWrite();
        fRoot->SwitchLanguage(language);
        UnlockWrite();
    }
    for (eGlass* glass : fGlasses)
        glass->SwitchLanguage(language);
}

void eSash::LockWrite() {
    if (fViewTable) fViewTable->LockWrite();
}

void eSash::UnlockWrite() {
    if (fViewTable) fViewTable->UnlockWrite();
}

void eSash::LockRead() {
    if (fViewTable) fViewTable->LockRead();
}

void eSash::UnlockRead() {
    if (fViewTable) fViewTable->UnlockRead();
}

zRecord* eSash::Msg_Resize(int width, int height) {
    zRecord* message = new zRecord;
    message->SetInt32(zRecord::kWhatID, static_cast<int>(kResizeMessage));
    message->SetInt32(kWidth, width);
    message->SetInt32(kHeight, height);
    return message;
}

zRecord* eSash::Msg_CloseWindow() {
    zRecord* message = new zRecord;
    message->SetInt32(zRecord::kWhatID, static_cast<int>(kCloseMessage));
    return message;
}

zRecord* eSash::Msg_MouseMove(int x, int y) {
    zRecord* message = new zRecord;
    message->SetInt32(zRecord::kWhatID, static_cast<int>(kMouseMoveMessage));
    message->SetInt32(kXPos, x);
    message->SetInt32(kYPos, y);
    return message;
}

// ---- attachment

void eSash::AttachToWindow(eOSData_Provider* window) {
    fWindow = window;
    if (!fRoot) return;
    LockWrite();
    fRoot->Initialize(window);
    fRoot->AttachToWindow();
    fRoot->Layout(fRoot->Frame());
    zRect minMax = fRoot->AsRect(kMinMax, kNoLimits);
    UnlockWrite();
    fData->SetMinMax(fSashID, minMax);
    SetupTabOrder();
}

void eSash::DetachFromWindow() {
    for (eGlass* glass : fGlasses)
        glass->RemoveHandlers();
    if (fRoot) {
        LockWrite();
        fRoot->DetachFromWindow();
        UnlockWrite();
    }
}

// ---- messages

void eSash::HandleMessage(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) {
    if (what == zTable::kModified && message && child0 && fViewTable && fRoot &&
        message->AsInt32(zRecord::kTableIDVar, 0) == fViewTable->TableID() &&
        zTable::Msg_RecordID(message) == fRoot->RecordID()) {
        if (child0->ExistsID(kMinMax)) {
            zRect minMax = child0->AsRect(kMinMax, kNoLimits);
            zRect stored;
            if (fData->GetMinMax(fSashID, &stored) != 0 || !(stored == minMax))
                fData->SetMinMax(fSashID, minMax);
        }
        if (child0->ExistsID(kSnapshot)) {
            LockRead();
            zString file = fRoot->AsCString("filename", "");
            bool isWindow = fRoot->AsBool("is_window", false);
            UnlockRead();
            fData->TriggerSnapshot(fSashID, child0->AsRect(kSnapshot, zRect()), file, isWindow);
        }
        if (child0->ExistsID(kResizeBy))
            fData->SetResizeByRequest(fSashID, child0->AsRect(kResizeBy, zRect()));
    }
    if (what == kResizeMessage && message) Resize(message->AsInt32(kWidth, 0), message->AsInt32(kHeight, 0));
    zObserverRouter::HandleMessage(what, message, child0, child1);
}

void eSash::handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) {
    for (eGlass* glass : fGlasses)
        if (glass->handle_Default(what, message, child0, child1)) return;
    if (child0 && child0->ExistsID(kCommand)) {
        zString command = child0->VariableTypeByID(kCommand) == 12 ? child0->AsCString(kCommand, "") : "";
        if (HandleCommand(command)) return;
        fData->TriggerCommand(fSashID, command);
    }
    if (what == kDialogResult && message) {
        answer_dialog(*message);
        return;
    }
    if (what == kPopupResult && message) {
        answer_popup(*message);
        return;
    }
    zObserverRouter::handle_Default(what, message, child0, child1);
}

bool eSash::HandleCommand(const char* command) {
    // The window waits for its file panel: nothing it would do may run meanwhile.
    if (IsFilePanelOpen()) return true;
    for (eGlass* glass : fGlasses)
        if (glass->HandleCommand(command)) return true;
    if (command && zString(command) == "cmd_close") {
        fData->TriggerClose(fSashID);
        return true;
    }
    return false;
}

// ---- glasses

void eSash::EmbedGlass(eGlass* glass) {
    if (!glass) return;
    glass->SetOwnerSash(this);
    glass->InstallHandlers();
    fGlasses.Append(glass);
}

eGlass* eSash::RemoveGlass(eGlass* glass) {
    zList<eGlass*>::Entry* entry = fGlasses.FindEntry(glass);
    if (!entry) return nullptr;
    fGlasses.RemoveEntry(entry);
    if (fTickerHolder == glass) fTickerHolder = nullptr;
    if (fOneShotHolder == glass) fOneShotHolder = nullptr;
    if (fAsked == glass) fAsked = nullptr;
    // Its queued dialogs and popups answer nobody now.
    for (DialogEntry& queued : fDialogs)
        if (queued.requester == glass) queued.requester = nullptr;
    for (PopupEntry& queued : fPopups)
        if (queued.requester == glass) queued.requester = nullptr;
    glass->RemoveHandlers();
    return glass;
}

int eSash::GlassCount() const {
    return static_cast<int>(fGlasses.Count());
}

void eSash::WindowShown(bool shown) {
    for (eGlass* glass : fGlasses)
        glass->WindowShown(shown);
}

void eSash::Activate(bool active) {
    fActive = active;
    for (eGlass* glass : fGlasses)
        glass->Activate(active);
}

void eSash::Prefs_Changed(zRecord& prefs) {
    for (eGlass* glass : fGlasses)
        glass->Prefs_Changed(prefs);
}

void eSash::GetWindowInformation(zRecord& out) {
    for (eGlass* glass : fGlasses)
        glass->GetWindowInformation(out);
}

void eSash::SetWindowInformation(const zRecord& info) {
    for (eGlass* glass : fGlasses)
        glass->SetWindowInformation(info);
}

bool eSash::WindowPositionIsPointInPrefs() {
    bool any = false;
    for (eGlass* glass : fGlasses)
        any = glass->WindowPositionIsPointInPrefs() || any;
    return any;
}

void eSash::Menu_RebuildItem(zRecord& item, const char* name, const char* command) {
    if (IsFilePanelOpen()) {
        eMenuRecord(item).SetDimmed(true);
        return;
    }
    for (eGlass* glass : fGlasses)
        glass->Menu_RebuildItem(item, name, command);
}

// ---- window state

int eSash::SetTitle(const zString& title) {
    return fData->SetTitle(fSashID, title);
}

int eSash::GetTitle(zString* title) {
    return fData->GetTitle(fSashID, title);
}

int eSash::SetMinMax(const zRect& minMax) {
    return fData->SetMinMax(fSashID, minMax);
}

int eSash::GetMinMax(zRect* minMax) {
    return fData->GetMinMax(fSashID, minMax);
}

zRect eSash::GetMinMax() {
    if (!fRoot) return kNoLimits;
    LockRead();
    zRect minMax = fRoot->AsRect(kMinMax, kNoLimits);
    UnlockRead();
    return minMax;
}

int eSash::DisableResize(bool disable) {
    return fData->SetDisableResize(fSashID, disable);
}

int eSash::WindowID() {
    int id = 0;
    fData->GetWindowID(fSashID, &id);
    return id;
}

int eSash::Close() {
    return fData->Close(fSashID);
}

int eSash::TriggerCloseWindow() {
    return fData->TriggerClose(fSashID);
}

int eSash::TriggerCommand(const char* command) {
    return fData->TriggerCommand(fSashID, command);
}

void eSash::SetWindowBar(eWindowBar_XI* bar) {
    if (bar) bar->AddRef();
    if (fWindowBar) fWindowBar->Release();
    fWindowBar = bar;
}

eWindowBar_XI* eSash::WindowBarXI() {
    if (fWindowBar) fWindowBar->AddRef();
    return fWindowBar;
}

void eSash::MenuBar_Set(const zRecord& menuBar) {
    fMenuBar.MakeEmpty();
    fMenuBar.Copy(menuBar, true, false);
}

zRecord* eSash::Menu_FindByName(const char* name) {
    return find_below(fMenuBar, kName, name);
}

zRecord* eSash::Menu_FindByCommand(const char* command) {
    return find_below(fMenuBar, kCommand, command);
}

// ---- timers

int eSash::Ticker_Start(int intervalMs, eGlass* glass) {
    if (fTickerHolder) return -1;
    fTickerHolder = glass;
    return fData->SetTicker(fSashID, intervalMs);
}

void eSash::Ticker_Stop() {
    fTickerHolder = nullptr;
    fData->SetTicker(fSashID, 0);
}

void eSash::Ticker_Tick() {
    long long now = zTime::MicroNow() / 1000;
    for (eGlass* glass : fGlasses)
        glass->Ticker_Tick(now);
}

int eSash::OneShot_Start(int delayMs, eGlass* glass) {
    if (fOneShotHolder && fOneShotHolder != glass) return -1;
    fOneShotHolder = glass;
    return fData->SetOneShotTimer(fSashID, delayMs);
}

void eSash::OneShot_Fire() {
    eGlass* holder = fOneShotHolder;
    fOneShotHolder = nullptr;
    if (holder) holder->OneShot_Fire();
}

// ---- close protocol

void eSash::State_CloseRequest() {
    if (AnyWindowDialogsStopClosing()) {
        // The dialog on the window has to be answered first: the user hears why nothing closes.
        akApplication::Beep();
        fData->CanClose(fSashID, false);
        return;
    }
    fClosing = true;
    fAsked = fGlasses.First();
    if (!fAsked) {
        state_close_done(true);
        return;
    }
    fAsked->State_CloseRequest();
}

void eSash::StateGlass_CloseResponse(eGlass*, bool mayClose) {
    if (!mayClose) {
        state_close_done(false);
        return;
    }
    if (!fAsked) return;
    zList<eGlass*>::Entry* entry = fGlasses.FindEntry(fAsked);
    zList<eGlass*>::Entry* next = entry ? entry->Next() : nullptr;
    if (!next) {
        state_close_done(true);
        return;
    }
    fAsked = next->Value();
    fAsked->State_CloseRequest();
}

void eSash::state_close_done(bool mayClose) {
    fAsked = nullptr;
    fClosing = false;
    fData->CanClose(fSashID, mayClose);
}

// ---- dialogs and popup windows

eDialog* eSash::Dialog_Borrow(eGlass* requester) {
    eOSData* os = fWindow ? fWindow->OSData() : nullptr;
    if (!os || !fPurse) return nullptr;
    eDialog* dialog = eDialog::Factory(*fPurse, WindowID(), os, ObserverID());
    fDialogs.push_back({dialog, requester});
    return dialog;
}

ePopupWindow* eSash::PopupWindow_Borrow(eGlass* requester) {
    eOSData* os = fWindow ? fWindow->OSData() : nullptr;
    if (!os || !fPurse) return nullptr;
    ePopupWindow* popup = ePopupWindow::Factory(*fPurse, WindowID(), os, ObserverID());
    fPopups.push_back({popup, requester});
    return popup;
}

eDialog* eSash::Dialog_New() {
    if (!fPurse) return nullptr;
    return eDialog::Factory(*fPurse, WindowID(), fWindow ? fWindow->OSData() : nullptr, ObserverID());
}

void eSash::Dialog_Return(eDialog* dialog) {
    for (auto it = fDialogs.begin(); it != fDialogs.end(); ++it)
        if (it->dialog == dialog) {
            fDialogs.erase(it);
            dialog->Release();
            return;
        }
}

void eSash::PopupWindow_Return(ePopupWindow* popup) {
    for (auto it = fPopups.begin(); it != fPopups.end(); ++it)
        if (it->popup == popup) {
            fPopups.erase(it);
            popup->Release();
            return;
        }
}

eSash::DialogEntry* eSash::find_sash_dlg(int dialogID) {
    for (DialogEntry& entry : fDialogs)
        if (entry.dialog->DialogID() == dialogID) return &entry;
    return nullptr;
}

eSash::PopupEntry* eSash::find_sash_popup_win(int id) {
    for (PopupEntry& entry : fPopups)
        if (entry.popup->PopupID() == id) return &entry;
    return nullptr;
}

int eSash::WindowModalAlert(eGlass& requester, eDialogOptions& options) {
    eDialog* dialog = Dialog_Borrow(&requester);
    if (!dialog) return -1;
    dialog->Configure(eDialog::kAlert, fAppIconName.Str(), options);
    if (fDialogs.size() == 1) dialog->Start();
    return 0;
}

int eSash::WindowModalRequest(eGlass& requester, eDialogOptions& options) {
    eDialog* dialog = Dialog_Borrow(&requester);
    if (!dialog) return -1;
    dialog->Configure(eDialog::kRequest, fAppIconName.Str(), options);
    if (fDialogs.size() == 1) dialog->Start();
    return 0;
}

int eSash::WindowModalCustom_Request(eGlass& requester, int what, const char* windowName, const char* guiName,
                                     eDialogGlass* glass, const zRecord* data) {
    eDialog* dialog = Dialog_Borrow(&requester);
    if (!dialog) return -1;
    dialog->Configure(eDialog::kCustom, what, fAppIconName.Str(), windowName, guiName, glass, data);
    if (fDialogs.size() == 1) dialog->Start();
    return 0;
}

int eSash::PopupWindowCustom_Request(eGlass& requester, int what, const char* windowName, const char* guiName,
                                     zPoint& where, ePopupWindowGlass* glass, const zRecord* description,
                                     zRect* safeClickRect) {
    ePopupWindow* popup = PopupWindow_Borrow(&requester);
    if (!popup) return -1;
    popup->Configure(what, windowName, guiName, where, glass, description, safeClickRect);
    if (fPopups.size() == 1) popup->Start();
    return 0;
}

bool eSash::AnyWindowDialogsStopClosing() const {
    for (const DialogEntry& entry : fDialogs)
        if (entry.dialog->StopsClose()) return true;
    return false;
}

void eSash::CloseDialogs() {
    if (fDialogs.empty()) return;
    // The first dialog is held until it has been cancelled.
    eDialog* first = fDialogs.front().dialog;
    first->AddRef();
    std::vector<DialogEntry> queued;
    queued.swap(fDialogs);
    for (DialogEntry& entry : queued)
        entry.dialog->Release();
    first->CloseDialog();
    first->Release();
}

void eSash::ClosePopupWindows() {
    if (fPopups.empty()) return;
    ePopupWindow* first = fPopups.front().popup;
    first->AddRef();
    std::vector<PopupEntry> queued;
    queued.swap(fPopups);
    for (PopupEntry& entry : queued)
        entry.popup->Release();
    first->ClosePopupWindow();
    first->Release();
}

bool eSash::answer_dialog(zRecord& message) {
    DialogEntry* entry = find_sash_dlg(message.AsInt32(kDialogID, 0));
    if (!entry) return true;
    // Only the answer of the dialog on screen makes room for the next one.
    const bool wasShowing = entry == &fDialogs.front();
    eDialog* dialog = entry->dialog;
    eGlass* requester = entry->requester;
    // Held while the requester answers: it may close the dialogs meanwhile.
    dialog->AddRef();
    // A requester that has left the window gets nothing, but its dialog
    // still leaves the queue so that the next one can show.
    if (requester) answer_requester(*dialog, *requester, message);
    Dialog_Return(dialog);
    dialog->Release();
    if (wasShowing && !fDialogs.empty()) fDialogs.front().dialog->Start();
    return true;
}

void eSash::answer_requester(eDialog& dialog_, eGlass& requester_, zRecord& message) {
    eDialog* dialog = &dialog_;
    eGlass* requester = &requester_;
    int what = message.AsInt32(kDialogWhat, 0);
    int button = message.AsInt32(kButton, 0);
    switch (dialog->DialogType()) {
    case eDialog::kAlert:
        requester->WindowModalAlert_Response(what, button, message.AsBool(kChecked, false));
        dialog->WindowModalAlert_Finish();
        break;
    case eDialog::kRequest: {
        zString text = message.VariableTypeByID(kText) == 12 ? message.AsCString(kText, "") : "";
        requester->WindowModalRequest_Response(what, button, text.Str());
        dialog->WindowModalRequest_Finish();
        break;
    }
    default:
        requester->WindowModalCustom_Response(what, message);
        dialog->WindowModalCustom_Finish();
        break;
    }
}

bool eSash::answer_popup(zRecord& message) {
    PopupEntry* entry = find_sash_popup_win(message.AsInt32(kDialogID, 0));
    if (!entry) return true;
    ePopupWindow* popup = entry->popup;
    eGlass* requester = entry->requester;
    popup->AddRef();
    if (requester) requester->PopupWindowCustom_Response(message.AsInt32(kDialogWhat, 0), message);
    PopupWindow_Return(popup);
    popup->Release();
    // The next queued popup opens when the one on screen has answered.
    if (!fPopups.empty()) fPopups.front().popup->Start();
    return true;
}

eFilePanel* eSash::FilePanel() {
    eOSData* os = fWindow ? fWindow->OSData() : nullptr;
    if (!fFilePanel && os) fFilePanel = eFilePanel::Factory(ObserverID(), os);
    if (fFilePanel) fFilePanel->EmptyFilters();
    return fFilePanel;
}

bool eSash::IsFilePanelOpen() {
    return fFilePanel && fFilePanel->IsPanelOpen();
}

int eSash::ChooseColor_AskUser(zColor& colour, zColor* initial) {
    return eChooseColor::AskUser(ObserverID(), fWindow, colour, initial);
}

int eSash::ChooseFont_AskUser(const zRecord& font) {
    if (!fPurse || !fPurse->fontManager) return -1;
    return eChooseFont::AskUser(*fPurse->fontManager, fWindow, font, ObserverID());
}
