#include "bTransitionParamGlass.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bBeamFunctions.h"
#include "bDocument.h"
#include "eMenuRecord.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "zObserverRouterBase.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kWindowClassVar = z4CC("winC");
constexpr unsigned kUniqueID = z4CC("runi");
constexpr int kTransitionMediaType = 12;
constexpr int kSpecialMediaType = 6;
constexpr const char* kPopup = "b_transition_popup";

class OkayHandler : public zObserverRouterBase {
public:
    explicit OkayHandler(bTransitionParamGlass* glass) : fGlass(glass) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override { return fGlass->OkayClicked(); }

private:
    bTransitionParamGlass* fGlass;
};

} // namespace

bTransitionParamGlass::bTransitionParamGlass(bBeamFunctions& beam, ePurse& purse, ePhoenix*, bDocument& document,
                                             int mode, int kinds)
    : eDynamicGlass(purse), fBeam(beam), fDocument(document), fMode(mode), fKinds(kinds) {
    if (fMode == kDocumentMode) fTransitionData.Copy(fDocument.TransitionDataStorage(), true, false);
}

bTransitionParamGlass::~bTransitionParamGlass() = default;

bool bTransitionParamGlass::Offers(int mediaType) const {
    return (mediaType == kTransitionMediaType && (fKinds & kTransitionAssets)) ||
           (mediaType == kSpecialMediaType && (fKinds & kSpecialTransitions));
}

void bTransitionParamGlass::SetAssets(int sourceA, int sourceB, int shotID, int transition, int propertyID) {
    fSourceA = sourceA;
    fSourceB = sourceB;
    fShotID = shotID;
    fPropertyID = propertyID;
    zRecord info;
    bAssetManager* assets = fDocument.AssetManager();
    const bool offered = transition != 0 && assets && assets->GetAssetInformation(transition, info) == 0 &&
                         Offers(static_cast<int>(bAssetAccessorRO(&info).MediaType()));
    fPreselected = offered ? transition : 0;
}

void bTransitionParamGlass::OfferedTransitions(std::vector<int>& out) const {
    out.clear();
    bAssetManager* assets = fDocument.AssetManager();
    if (!assets) return;
    for (int i = 0, n = assets->CountAssets(0); i < n; ++i) {
        const int id = assets->AssetAt(i, 0);
        zRecord info;
        if (id == 0 || assets->GetAssetInformation(id, info) != 0) break;
        if (Offers(static_cast<int>(bAssetAccessorRO(&info).MediaType()))) out.push_back(id);
    }
}

void bTransitionParamGlass::GetWindowInformation(zRecord& out) {
    out.Set4CCCC(kWindowClassVar, kWindowClass);
}

void bTransitionParamGlass::InstallHandlers() {
    AddViewHandler(new OkayHandler(this), "okay", z4CC("clks"));
    fill_popup();
}

void bTransitionParamGlass::RemoveHandlers() {
    RemoveViewHandler("okay");
}

void bTransitionParamGlass::fill_popup() {
    std::vector<int> offered;
    OfferedTransitions(offered);
    if (fPreselected == 0 && !offered.empty()) fPreselected = offered.front();
    zRecord items;
    eMenuRecord menu(items);
    int selected = -1;
    bAssetManager* assets = fDocument.AssetManager();
    for (size_t i = 0; i < offered.size(); ++i) {
        zRecord info;
        assets->GetAssetInformation(offered[i], info);
        char command[64];
        std::snprintf(command, sizeof command, "%s%d", kCommandPrefix, offered[i]);
        const char* name = bAssetAccessorRO(&info).Name();
        menu.Item_Add(name ? name : "", false, command, nullptr);
        if (offered[i] == fPreselected) selected = static_cast<int>(i);
    }
    LockWrite();
    ePopup_XI* popup = nullptr;
    eView* view = ViewFindByName(kPopup);
    if (view && view->QueryInterface(ePopup_XI::kName, reinterpret_cast<void**>(&popup)) == 0 && popup) {
        popup->SetItems(items);
        if (selected >= 0) popup->SelectItem(selected);
        popup->Release();
    }
    UnlockWrite();
    select_transition(fPreselected);
}

void bTransitionParamGlass::select_transition(int transition) {
    if (transition == fTransition) return;
    fTransition = transition;
    fValues.MakeEmpty();
    if (fMode != kDocumentMode || transition == 0) return;
    // The values kept for it before, when there are any.
    zRecord info;
    bAssetManager* assets = fDocument.AssetManager();
    const char* unique = assets && assets->GetAssetInformation(transition, info) == 0
                             ? bAssetAccessorRO(&info).UniqueID()
                             : nullptr;
    for (int i = 0; unique && i < fTransitionData.ChildCount(); ++i) {
        const zRecord* kept = fTransitionData.Child(i);
        if (std::strcmp(kept->AsCString(kUniqueID, ""), unique) == 0 && kept->ChildCount() > 0) {
            fValues.Copy(*kept, true, false);
            break;
        }
    }
}

void bTransitionParamGlass::store_values() {
    if (fMode != kDocumentMode || fTransition == 0) return;
    zRecord info;
    bAssetManager* assets = fDocument.AssetManager();
    if (!assets || assets->GetAssetInformation(fTransition, info) != 0) return;
    const char* unique = bAssetAccessorRO(&info).UniqueID();
    if (!unique || !*unique) return;
    zRecord* entry = nullptr;
    for (int i = 0; i < fTransitionData.ChildCount() && !entry; ++i)
        if (std::strcmp(fTransitionData.Child(i)->AsCString(kUniqueID, ""), unique) == 0)
            entry = fTransitionData.Child(i);
    if (!entry) {
        entry = new zRecord;
        fTransitionData.AddChild(entry);
    }
    entry->Copy(fValues, true, false);
    entry->SetCString(zRecord::kXMLTagID, "transition");
    entry->SetCString(kUniqueID, unique);
}

bool bTransitionParamGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strncmp(command, kCommandPrefix, std::strlen(kCommandPrefix)) == 0) {
        int transition = 0;
        if (std::sscanf(command, "cmd_trans_%d", &transition) != 1) transition = 0;
        zRecord info;
        bAssetManager* assets = fDocument.AssetManager();
        if (transition != 0 && !(assets && assets->GetAssetInformation(transition, info) == 0 &&
                                 Offers(static_cast<int>(bAssetAccessorRO(&info).MediaType()))))
            transition = 0;
        select_transition(transition);
        store_values();
        return true;
    }
    if (std::strcmp(command, "cmd_okay") == 0) return OkayClicked();
    if (std::strcmp(command, "cmd_cancel") == 0) {
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_page_help") == 0) {
        fBeam.ShowHelpHTML("trans_edit", "main");
        return true;
    }
    return false;
}

bool bTransitionParamGlass::OkayClicked() {
    if (fMode == kDocumentMode) {
        store_values();
        zRecord& stored = fDocument.TransitionDataStorage();
        stored.MakeEmpty();
        stored.Copy(fTransitionData, true, false);
        fDocument.SetDirty(true);
    }
    TriggerCloseWindow();
    return true;
}
