#include "eGlass.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "ePopup_XI.h"
#include "eDialog.h"
#include "ePurse.h"
#include "eRootView.h"
#include "eSash.h"
#include "eView.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"

namespace {

constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kColour = z4CC("colr");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kRadioGroup = z4CC("rgrp");
constexpr char kQuiet = 2; // the view shows it; nobody else is told

// The popup interface of a view, or null; the caller releases it.
ePopup_XI* popup_of(eView* view) {
    void* out = nullptr;
    if (!view || view->QueryInterface(ePopup_XI::kName, &out) != 0) return nullptr;
    return static_cast<ePopup_XI*>(out);
}

// Every view of the tree (the top included, depth first) in the radio group.
void radio_views(zRecord* top, const char* group, std::vector<eView*>& out) {
    if (!top || !group) return;
    std::function<void(zRecord*)> walk = [&](zRecord* r) {
        const char* g = r->AsCString(kRadioGroup, nullptr);
        if (g && strcmp(g, group) == 0)
            if (eView* v = dynamic_cast<eView*>(r)) out.push_back(v);
        for (int i = 0; i < r->ChildCount(); ++i)
            walk(r->Child(i));
    };
    walk(top);
}

} // namespace

// ---- the scoped lock

eGlassRWLock* eGlassRWLock::Factory(eGlass* glass, unsigned char mode) {
    return new eGlassRWLock(glass, mode);
}

void eGlassRWLock::Begin() {
    if (!fGlass) return;
    if (fMode & kWrite) fGlass->LockWrite();
    if (fMode & kRead) fGlass->LockRead();
}

void eGlassRWLock::End() {
    if (!fGlass) return;
    if (fMode & kRead) fGlass->UnlockRead();
    if (fMode & kWrite) fGlass->UnlockWrite();
}

// ---- life

eGlass::eGlass(ePurse* purse)
    : fPurse(purse), fLock(eGlassRWLock::Factory(this, eGlassRWLock::kWrite | eGlassRWLock::kRead)),
      fData(new zRecord) {}

eGlass::~eGlass() {
    delete fLock;
    delete fData;
}

eResources* eGlass::Resources() const {
    return fPurse ? fPurse->resources : nullptr;
}

void eGlass::State_CloseRequest() {
    State_CloseResponse(true);
}

// ---- through the sash

int eGlass::LockWrite() {
    if (!fSash) return -1;
    fSash->LockWrite();
    return 0;
}

int eGlass::UnlockWrite() {
    if (!fSash) return -1;
    fSash->UnlockWrite();
    return 0;
}

int eGlass::LockRead() {
    if (!fSash) return -1;
    fSash->LockRead();
    return 0;
}

int eGlass::UnlockRead() {
    if (!fSash) return -1;
    fSash->UnlockRead();
    return 0;
}

eView* eGlass::ViewByID(int id) {
    return fSash && id ? fSash->ViewFor(id) : nullptr;
}

eView* eGlass::ViewFindByName(const char* name) {
    return fSash ? fSash->ViewFindByName(name) : nullptr;
}

int eGlass::ViewIDByName(const char* name) {
    eView* view = ViewFindByName(name);
    return view ? view->RecordID() : 0;
}

eRootView* eGlass::RootView() {
    return fSash ? fSash->RootView() : nullptr;
}

// The handler's reference is taken over whatever happens, as the sash's own calls do.
int eGlass::AddViewHandler(zObserverRouterBase* handler, const char* viewName, unsigned variable) {
    if (!fSash) {
        if (handler) handler->Release();
        return 0;
    }
    return fSash->AddHandlerByName(handler, viewName, variable);
}

void eGlass::AddViewHandlerByID(zObserverRouterBase* handler, int id, unsigned variable) {
    if (fSash)
        fSash->AddHandlerByID(handler, id, variable);
    else if (handler)
        handler->Release();
}

void eGlass::RemoveViewHandler(const char* viewName) {
    if (fSash) fSash->RemoveHandlerByName(viewName);
}

void eGlass::RemoveViewHandlerByID(int id) {
    if (fSash) fSash->RemoveHandlerByID(id);
}

void eGlass::ObserveView(int id, unsigned variable) {
    if (fSash) fSash->ObserveView(id, variable);
}

void eGlass::SetTitle(const zString& title) {
    if (fSash) fSash->SetTitle(title);
}

void eGlass::DisableResize(bool disable) {
    if (fSash) fSash->DisableResize(disable);
}

void eGlass::EmbedGlass(eGlass* glass) {
    if (fSash) fSash->EmbedGlass(glass);
}

eGlass* eGlass::RemoveGlass(eGlass* glass) {
    return fSash ? fSash->RemoveGlass(glass) : glass;
}

void eGlass::TriggerCloseWindow() {
    if (fSash) fSash->TriggerCloseWindow();
}

void eGlass::TriggerCommand(const char* command) {
    if (fSash) fSash->TriggerCommand(command);
}

int eGlass::Ticker_Start(int intervalMs) {
    return fSash ? fSash->Ticker_Start(intervalMs, this) : -1;
}

int eGlass::Ticker_Stop() {
    if (!fSash) return -1;
    fSash->Ticker_Stop();
    return 0;
}

int eGlass::OneShot_Start(int delayMs) {
    return fSash ? fSash->OneShot_Start(delayMs, this) : -1;
}

zRecord* eGlass::Menu_FindByName(const char* name) {
    return fSash ? fSash->Menu_FindByName(name) : nullptr;
}

zRecord* eGlass::Menu_FindByCommand(const char* command) {
    return fSash ? fSash->Menu_FindByCommand(command) : nullptr;
}

zRecord* eGlass::MenuBar_Get() {
    return fSash ? &fSash->MenuBar_Get() : nullptr;
}

int eGlass::WindowID() {
    return fSash ? fSash->WindowID() : 0;
}

int eGlass::SashObserverID() {
    return fSash ? fSash->ObserverID() : 0;
}

eFilePanel* eGlass::FilePanel() {
    return fSash ? fSash->FilePanel() : nullptr;
}

bool eGlass::AnyWindowDialogsActive() {
    return fSash && fSash->AnyWindowDialogsActive();
}

bool eGlass::AnyWindowPopupWindowsActive() {
    return fSash && fSash->AnyWindowPopupWindowsActive();
}

int eGlass::WindowModalAlert(eDialogOptions& options) {
    return fSash ? fSash->WindowModalAlert(*this, options) : -1;
}

int eGlass::WindowModalRequest(eDialogOptions& options) {
    return fSash ? fSash->WindowModalRequest(*this, options) : -1;
}

int eGlass::WindowModalCustom_Request(int what, const char* windowName, const char* guiName,
                                      eDialogGlass* glass, const zRecord* data) {
    return fSash ? fSash->WindowModalCustom_Request(*this, what, windowName, guiName, glass, data) : -1;
}

int eGlass::PopupWindowCustom_Request(int what, const char* windowName, const char* guiName, zPoint& where,
                                      ePopupWindowGlass* glass, const zRecord* description,
                                      zRect* safeClickRect) {
    return fSash ? fSash->PopupWindowCustom_Request(*this, what, windowName, guiName, where, glass,
                                                    description, safeClickRect)
                 : -1;
}

int eGlass::AppModalAlert(eDialogOptions& options) {
    eDialog* dialog = fSash ? fSash->Dialog_New() : nullptr;
    if (!dialog) return 0;
    int answer = dialog->AppModalAlert(options);
    dialog->Release();
    return answer;
}

bool eGlass::IsWindowActive() {
    return fSash && fSash->IsWindowActive();
}

void eGlass::State_CloseResponse(bool mayClose) {
    if (fSash) fSash->StateGlass_CloseResponse(this, mayClose);
}

// ---- data to screen and back

void eGlass::DataToScreen_Title(int id, const char* text) {
    if (eView* v = ViewByID(id)) v->SetCString(kTitle, text ? text : "", kQuiet);
}

const char* eGlass::ScreenToData_Title(int id, const char* dflt, char (*buffer)[64]) {
    eView* v = ViewByID(id);
    return v ? v->AsCString(kTitle, dflt, buffer) : dflt;
}

void eGlass::DataToScreen_TitleInt32(int id, int value) {
    if (eView* v = ViewByID(id)) v->SetInt32(kTitle, value, kQuiet);
}

int eGlass::ScreenToData_TitleInt32(int id, int dflt) {
    eView* v = ViewByID(id);
    return v ? v->AsInt32(kTitle, dflt) : dflt;
}

void eGlass::DataToScreen_Text(int id, const char* text) {
    if (eView* v = ViewByID(id)) v->SetCString(kText, text ? text : "", kQuiet);
}

const char* eGlass::ScreenToData_Text(int id, const char* dflt, char (*buffer)[64]) {
    eView* v = ViewByID(id);
    return v ? v->AsCString(kText, dflt, buffer) : dflt;
}

void eGlass::DataToScreen_TextInt32(int id, int value) {
    if (eView* v = ViewByID(id)) v->SetInt32(kText, value, kQuiet);
}

int eGlass::ScreenToData_TextInt32(int id, int dflt) {
    eView* v = ViewByID(id);
    return v ? v->AsInt32(kText, dflt) : dflt;
}

void eGlass::DataToScreen_ComboFloat(int id, float value) {
    if (eView* v = ViewByID(id)) v->SetFloat(kText, value, kQuiet);
}

float eGlass::ScreenToData_ComboFloat(int id, float dflt) {
    eView* v = ViewByID(id);
    return v ? v->AsFloat(kText, dflt) : dflt;
}

void eGlass::DataToScreen_Checkbox(int id, bool value) {
    if (eView* v = ViewByID(id)) v->SetBool(kValue, value, kQuiet);
}

bool eGlass::ScreenToData_Checkbox(int id, bool dflt) {
    eView* v = ViewByID(id);
    return v ? v->AsBool(kValue, dflt) : dflt;
}

void eGlass::DataToScreen_Slider(int id, float value) {
    if (eView* v = ViewByID(id)) v->SetFloat(kValue, value, kQuiet);
}

float eGlass::ScreenToData_Slider(int id, float dflt) {
    eView* v = ViewByID(id);
    return v ? v->AsFloat(kValue, dflt) : dflt;
}

void eGlass::DataToScreen_Popup(int id, int index) {
    DataToScreen_SetSelected(id, index);
}

int eGlass::ScreenToData_Popup(int id, int dflt) {
    return ScreenToData_Selected(id, dflt);
}

void eGlass::DataToScreen_SetSelected(int id, int index) {
    if (eView* v = ViewByID(id)) v->SetInt32(kSelected, index, kQuiet);
}

int eGlass::ScreenToData_Selected(int id, int dflt) {
    eView* v = ViewByID(id);
    return v ? v->AsInt32(kSelected, dflt) : dflt;
}

void eGlass::DataToScreen_Color(int id, const zColor& colour) {
    if (eView* v = ViewByID(id)) v->SetColor(kColour, colour, kQuiet);
}

zColor eGlass::ScreenToData_Color(int id, const zColor& dflt) {
    eView* v = ViewByID(id);
    return v ? v->AsColor(kColour, dflt) : dflt;
}

void eGlass::DataToScreen_SetVisibility(int id, bool visible) {
    if (eView* v = ViewByID(id)) v->SetVisibility(visible);
}

void eGlass::DataToScreen_Ghost(int id, bool ghosted) {
    eView* v = ViewByID(id);
    if (v && v->IsGhosted(false) != ghosted) v->SetGhosted(ghosted);
}

void eGlass::ghost_view(int id, bool ghosted) {
    if (eView* v = ViewByID(id)) v->SetGhosted(ghosted);
}

// ---- popup views

int eGlass::Init_Popup(const char* viewName, const zRecord& items) {
    eView* view = fSash ? ViewFindByName(viewName) : nullptr;
    ePopup_XI* popup = popup_of(view);
    if (!popup) return 0;
    popup->SetItems(items);
    popup->Release();
    return view->RecordID();
}

void eGlass::DataToScreen_PopupByCmd(int id, const char* command, zRecord* items) {
    eView* view = ViewByID(id);
    ePopup_XI* popup = popup_of(view);
    if (!popup) return;
    zRecord* list = items;
    zRecord copy;
    if (!list) {
        popup->CopyItems(copy);
        list = &copy;
    }
    int index = 0;
    for (int i = 0; command && i < list->ChildCount(); ++i) {
        const char* c = list->Child(i)->AsCString(kCommand, nullptr);
        if (c && strcmp(c, command) == 0) {
            index = i;
            break;
        }
    }
    popup->Release();
    view->SetInt32(kSelected, index, kQuiet);
}

const char* eGlass::ScreenToData_PopupCmd(int id, const char* dflt, zString& out, zRecord* items) {
    eView* view = ViewByID(id);
    ePopup_XI* popup = popup_of(view);
    if (!popup) return dflt;
    zRecord* list = items;
    zRecord copy;
    if (!list) {
        popup->CopyItems(copy);
        list = &copy;
    }
    popup->Release();
    int index = view->AsInt32(kSelected, 0);
    const zRecord* item = index >= 0 && index < list->ChildCount() ? list->Child(index) : nullptr;
    const char* command = item ? item->AsCString(kCommand, nullptr) : nullptr;
    out = command ? command : (dflt ? dflt : "");
    return out.Str();
}

int eGlass::DataToScreen_PopupTitle(int id, const char* title, bool flag) {
    if (!id) return -1;
    eView* view = ViewByID(id);
    ePopup_XI* popup = popup_of(view);
    if (!popup) return -1;
    int index = popup->FindItemByTitle(title, flag);
    popup->Release();
    if (index < 0) return -1;
    view->SetInt32(kSelected, index, kQuiet);
    return 0;
}

int eGlass::DataToScreen_PopupIntTitle(int id, int value) {
    char text[16];
    snprintf(text, sizeof(text), "%d", value);
    return DataToScreen_PopupTitle(id, text, false);
}

const char* eGlass::ScreenToData_PopupTitle(int id, const char* dflt, unsigned variable, char (*buffer)[64]) {
    ePopup_XI* popup = popup_of(ViewByID(id));
    if (!popup) return dflt;
    const zRecord* item = popup->CurrentItem();
    const char* text = item ? item->AsCString(variable, dflt, buffer) : dflt;
    // The text may belong to the item: hand out the caller's copy when there is one.
    if (buffer && text && text != *buffer && text != dflt) {
        snprintf(*buffer, sizeof(*buffer), "%s", text);
        text = *buffer;
    }
    popup->Release();
    return text;
}

int eGlass::ScreenToData_PopupIntTitle(int id, int dflt) {
    char buffer[64];
    const char* title = ScreenToData_PopupTitle(id, nullptr, kTitle, &buffer);
    int value = dflt;
    if (!title || sscanf(title, "%d", &value) != 1) return dflt;
    return value;
}

int eGlass::ScreenToData_CopyCurrentPopupItem(int id, zRecord& out) {
    ePopup_XI* popup = popup_of(ViewByID(id));
    if (!popup) return -1;
    const zRecord* item = popup->CurrentItem();
    if (item) {
        out.MakeEmpty();
        out.Copy(*item, true, false);
    }
    popup->Release();
    return item ? 0 : -1;
}

void eGlass::DoPopupNowOnButton(const char* viewName, const zRecord& items, bool restore) {
    if (fSash) fSash->LockWrite();
    eView* view = fSash ? fSash->ViewFindByName(viewName) : nullptr;
    ePopup_XI* popup = popup_of(view);
    if (popup) {
        zString command = view->AsCString(kCommand, "");
        view->SetInt32(kSelected, -1, 0);
        popup->SetItems(items);
        popup->PopupNow();
        popup->SetItems(zRecord());
        popup->Release();
        if (restore) view->SetCString(kCommand, command, kQuiet);
    }
    if (fSash) fSash->UnlockWrite();
}

// ---- radio groups

void eGlass::ListenToRadioGroup(const char* group) {
    std::vector<eView*> views;
    radio_views(RootView(), group, views);
    for (eView* v : views)
        ObserveView(v->RecordID(), kValue);
}

int eGlass::ScreenToData_RadioGroup(const char* group, const char* key, int dflt) {
    std::vector<eView*> views;
    radio_views(fSash ? RootView() : nullptr, group, views);
    unsigned id = key ? static_cast<unsigned>(zStringID::ID(key)) : 0;
    for (eView* v : views)
        if (v->AsBool(kValue, false)) return v->AsInt32(id, dflt);
    return dflt;
}

void eGlass::DataToScreen_RadioGroup(const char* group, const char* key, int value) {
    std::vector<eView*> views;
    radio_views(fSash ? RootView() : nullptr, group, views);
    unsigned id = key ? static_cast<unsigned>(zStringID::ID(key)) : 0;
    for (eView* v : views)
        if (v->ExistsID(id)) v->SetBool(kValue, v->AsInt32(id, 0) == value, kQuiet);
}
