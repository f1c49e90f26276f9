// The two transition buttons of the main window: their menus of the
// document's transitions, the chosen items, the selected button and taking
// the preview live with it (flip-flop included).
#include "gxmWindowGlass.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bDecibelConverter.h"
#include "bFilterCriteriaAccessor.h"
#include "bTheaterShow.h"
#include "eMenuRecord.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "gx3DViewGlass.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxmPopupInfo.h"
#include "gxmState.h"
#include "zObserverRouterBase.h"

#include <cstring>

namespace {

constexpr unsigned kCommand = 0x636D642E; // 'cmd.'
constexpr int kPopupCount = 3;
constexpr const char* kEditCommand = "cmd_transition_menu_edit";
constexpr unsigned kSubCommand = z4CC("sbcm");

class PopupHandler : public zObserverRouterBase {
public:
    PopupHandler(gxmWindowGlass* glass, int viewID) : fGlass(glass), fViewID(viewID) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        return fGlass->handle_TransitionPopup(fViewID, nullptr);
    }

private:
    gxmWindowGlass* fGlass;
    int fViewID;
};

// The index of the first item with the unique id, or -1.
int find_unique_id(const zRecord& menu, const char* uniqueID) {
    for (int i = 0; i < menu.ChildCount(); ++i) {
        const zRecord* item = menu.Child(i);
        if (item->ExistsID(gxmWindowGlass::kUniqueID) &&
            std::strcmp(item->AsCString(gxmWindowGlass::kUniqueID, ""), uniqueID) == 0)
            return i;
    }
    return -1;
}

} // namespace

void gxmWindowGlass::transition_init_one(int index, const char* viewName) {
    LockWrite();
    eView* view = ViewFindByName(viewName);
    const int id = view ? ViewIDByName(viewName) : 0;
    ePopup_XI* popup = nullptr;
    if (view && view->QueryInterface(ePopup_XI::kName, reinterpret_cast<void**>(&popup)) != 0)
        popup = nullptr;
    UnlockWrite();
    if (id) {
        AddViewHandlerByID(new PopupHandler(this, id), id, kValue);
        AddViewHandlerByID(new PopupHandler(this, id), id, kCommand);
    }
    fPopups.push_back(new gxmPopupInfo(viewName, index, id, popup));
}

void gxmWindowGlass::transition_build_menu(zRecord& menu) {
    gxDocument* d = doc();
    if (!d || !d->AssetManager()) return;
    bAssetManager& assets = *d->AssetManager();
    auto* filter = new bAssetFilter(&assets);
    zRecord criteria;
    bFilterCriteriaAccessor all(&criteria);
    all.SetOperation(bFilterCriteriaAccessor::kOr);
    zRecord transitions, special;
    bFilterCriteriaAccessor(&transitions).SetMediaTypeConstraint(kBeMediaTransition);
    bFilterCriteriaAccessor(&special).SetMediaTypeConstraint(kBeMediaSpecialTransition);
    all.AddCriteria(transitions);
    all.AddCriteria(special);
    filter->ChangeFilterCriteria(criteria);
    eMenuRecord items(menu);
    const int count = filter->CountAssets();
    for (int i = 0; i < count; ++i) {
        zRecord info;
        if (assets.GetAssetInformation(filter->AssetAt(i), info) != 0) continue;
        bAssetAccessorRO asset(&info);
        zRecord* item = items.Item_Add(asset.Name(), false, "cmd_trans_other", nullptr);
        if (item) item->SetCString(kUniqueID, asset.UniqueID());
    }
    items.AddSeparatorItem();
    if (zRecord* edit = items.Item_Add("transition_menu_edit", false, kEditCommand, nullptr))
        edit->SetBool(kMenuCommandFlag, true);
    filter->Release();
}

void gxmWindowGlass::transition_check_and_add(const zRecord& fresh, zRecord& stored) {
    for (int i = stored.ChildCount() - 1; i >= 0; --i) {
        const zRecord* item = stored.Child(i);
        if (item->ExistsID(kUniqueID) && find_unique_id(fresh, item->AsCString(kUniqueID, "")) < 0)
            delete stored.RemoveChild(i);
    }
    for (const zRecord* item : fresh.ChildList()) {
        if (!item->ExistsID(kUniqueID) || find_unique_id(stored, item->AsCString(kUniqueID, "")) >= 0)
            continue;
        auto* copy = new zRecord;
        copy->Copy(*item, true, false);
        stored.AddChild(copy);
    }
}

void gxmWindowGlass::state_initialize() {
    gxDocument* d = doc();
    if (!d) return;
    gxmState state;
    d->GetGxmState(state);
    if (!state.IsBound()) return;
    if (!state.HasTransition()) {
        transition_default_state();
        return;
    }
    zRecord fresh;
    transition_build_menu(fresh);
    gxmState::Transition transition;
    if (state.GetTransition(transition) != 0) return;
    for (int i = 0; i < kPopupCount; ++i) {
        zRecord stored;
        transition.Popup_GetMenu(i, stored);
        transition_check_and_add(fresh, stored);
        transition.Popup_SetMenu(i, stored);
    }
    zString uniqueID;
    if (transition.Popup_ItemSelectedUniqueID(transition.Selected(1), uniqueID, "") == 0)
        d->SetTransition(uniqueID.Str());
}

// A saved document names its chosen button and popup items; the popups were
// just rebuilt from the transitions there are, so the choices go back onto them.
void gxmWindowGlass::restore_saved_transition() {
    gxDocument* d = doc();
    if (!d) return;
    gxmState state;
    d->GetGxmState(state);
    if (!state.IsBound() || state.ConvertFromDisk() != 0 || !state.HasTransition()) return;
    gxmState::Transition transition;
    if (state.GetTransition(transition) != 0) return;
    zString uniqueID;
    if (transition.Popup_ItemSelectedUniqueID(transition.Selected(1), uniqueID, "") == 0 && uniqueID.Length())
        d->SetTransition(uniqueID.Str());
}

void gxmWindowGlass::transition_default_state() {
    gxDocument* d = doc();
    if (!d) return;
    gxmState state;
    d->GetGxmState(state);
    gxmState::Transition transition;
    if (state.GetTransition(transition) != 0) return;
    zRecord fresh;
    transition_build_menu(fresh);
    for (int i = 0; i < kPopupCount; ++i) {
        transition.Popup_SetMenu(i, fresh);
        transition.Popup_SetItemSelected(i, i);
    }
    transition.SetSelected(1);
}

// Called with the glass's write lock held.
void gxmWindowGlass::transition_button_to_screen(int index) {
    if (index < 0 || index >= static_cast<int>(fPopups.size())) return;
    gxmPopupInfo* info = fPopups[index];
    gxDocument* d = doc();
    if (!info->Popup() || !d) return;
    gxmState state;
    d->GetGxmState(state);
    gxmState::Transition transition;
    if (state.GetTransition(transition) != 0) return;
    zRecord menu;
    transition.Popup_GetMenu(index, menu);
    info->Popup()->SetItems(menu);
    eView* view = info->ViewID() ? ViewByID(info->ViewID()) : nullptr;
    if (!view) return;
    int chosen = transition.Popup_ItemSelected(index);
    if (chosen >= menu.ChildCount()) {
        chosen = menu.ChildCount() > 5 ? 5 : 0;
        transition.Popup_SetItemSelected(index, chosen);
    }
    const zRecord* item = chosen >= 0 && chosen < menu.ChildCount() ? menu.Child(chosen) : nullptr;
    view->SetInt32(kSelection, chosen, 2);
    view->SetInt32(kPreviousSelection, chosen, 2);
    view->SetCString(kTitle, item ? eMenuRecord(const_cast<zRecord&>(*item)).Title("") : "", 2);
}

// Called with the glass's write lock held.
void gxmWindowGlass::transition_select_button() {
    gxDocument* d = doc();
    if (!d) return;
    gxmState state;
    d->GetGxmState(state);
    gxmState::Transition transition;
    if (state.GetTransition(transition) != 0) return;
    const int button = transition.Selected(0);
    if (button < 0 || button >= static_cast<int>(fPopups.size())) return;
    const gxmPopupInfo* selected = fPopups[button];
    if (eView* view = selected->ViewID() ? ViewByID(selected->ViewID()) : nullptr)
        view->SetBool(kValue, true, 2);
    for (const char* name : {"trans_pop_0", "trans_pop_1"}) {
        if (std::strcmp(name, selected->ViewName()) == 0) continue;
        if (eView* other = ViewFindByName(name)) other->SetBool(kValue, false, 2);
    }
}

bool gxmWindowGlass::handle_TransitionPopup(int viewID, const zRecord*) {
    gxmPopupInfo* info = nullptr;
    for (gxmPopupInfo* candidate : fPopups)
        if (candidate->ViewID() == viewID && viewID != 0) info = candidate;
    gxDocument* d = doc();
    if (!info || !d) return true;
    gxmState state;
    d->GetGxmState(state);
    gxmState::Transition transition;
    if (state.GetTransition(transition) != 0) return true;
    LockWrite();
    eView* view = ViewFindByName(info->ViewName());
    if (!view) {
        UnlockWrite();
        return true;
    }
    const bool pressed = view->AsBool(kValue, false);
    const bool edit = std::strcmp(view->AsCString(kCommand, ""), kEditCommand) == 0;
    // The editor item is no transition: the button keeps the one it showed,
    // which the editor opens on.
    const int chosen = edit ? view->AsInt32(kPreviousSelection, 0) : view->AsInt32(kSelection, 0);
    transition.Popup_SetItemSelected(info->Index(), chosen);
    zString uniqueID;
    if (pressed) {
        transition.SetSelected(info->Index());
        transition.Popup_ItemSelectedUniqueID(info->Index(), uniqueID, "");
        d->SetTransition(uniqueID.Str());
    }
    if (edit) {
        view->RemoveID(kCommand);
        // The pop-up would show the item its command names: the editor item.
        view->RemoveID(kSubCommand);
        if (!pressed) transition.Popup_ItemSelectedUniqueID(info->Index(), uniqueID, "");
        transition_button_to_screen(info->Index());
        UnlockWrite();
        const int asset = uniqueID.Str()[0] && d->AssetManager()
                              ? d->AssetManager()->FindAssetForUniqueID(uniqueID.Str())
                              : 0;
        open_transition_params_window(asset);
        return true;
    }
    transition_button_to_screen(info->Index());
    UnlockWrite();
    d->SetDirty(true);
    return true;
}

void gxmWindowGlass::select_transition_popup(int button) {
    if (button != 0 && button != 1) return;
    gxDocument* d = doc();
    if (!d) return;
    gxmState state;
    d->GetGxmState(state);
    gxmState::Transition transition;
    if (state.GetTransition(transition) != 0) return;
    LockWrite();
    transition.SetSelected(button);
    zString uniqueID;
    transition.Popup_ItemSelectedUniqueID(button, uniqueID, "");
    d->SetTransition(uniqueID.Str());
    transition_select_button();
    UnlockWrite();
}

void gxmWindowGlass::go_using_transition_popup() {
    gxDocument* d = doc();
    if (!d) return;
    gxActions* actions = Basket().Actions();
    const gx_master_layer selected = shot_glass_selected_layer();
    if (d->FlipFlop_IsOn() && d->LiveShow() && d->AssetManager()) {
        bAssetManager& assets = *d->AssetManager();
        for (gx_master_layer layer : {kgxMasterLayerTitle, kgxMasterLayerOverlay, kgxMasterLayerNormal,
                                      kgxMasterLayerUnderlay, kgxMasterLayerAudio}) {
            const int showLayer = gxDocument::DocLayerToTheaterLayer(layer);
            const int shot = d->LiveShow()->OriginalShotIDOnLayer(showLayer);
            int asset = 0;
            if (shot == 0 || assets.AssetIDForShotID(shot, &asset) != 0 || asset == 0)
                asset = assets.FindBlankShotForMasterLayer(static_cast<be_master_layer>(showLayer));
            if (layer == selected) d->SetLastClickedShot(asset);
            d->SetShotOnLayer(layer, asset);
        }
        if (fShotGlass && actions) {
            actions->Go(selected, true, 0, gxActions::kGoAsync, -1);
            fGoPreviewPending = true;
        }
    } else if (fShotGlass && actions) {
        actions->Go(selected, true, 0, gxActions::kGoAsync, -1);
    }
    LockWrite();
    eView* master = ViewFindByName("gxm_master_audio_slider");
    eView* preview = ViewFindByName("gxm_preview_audio_slider");
    if (master && preview && master->IsVisible(true) && preview->IsVisible(true)) {
        const float db = preview->AsFloat(kDecibels, 0.0f);
        master->SetFloat(kDecibels, db, 2);
        UnlockWrite();
        d->SetVolume(fDecibels->DecibelToLinear(db));
        return;
    }
    UnlockWrite();
}
