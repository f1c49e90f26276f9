#include "gxmCameraPreviewShotGlass.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bFilterCriteriaAccessor.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "eView.h"
#include "eWindowManager.h"
#include "gxActions.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxSourcesIterator.h"
#include "gxSourcesManager.h"
#include "gxmState.h"
#include "roSourcesPluginMethods.h"
#include "zList.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kAddSourceShot = "cmd_add_source_shot_";
constexpr unsigned kUniqueID = z4CC("runi");
constexpr unsigned kWindowClassVar = z4CC("winC");

class CameraHandler : public zObserverRouterBase {
public:
    using Call = void (gxmCameraPreviewShotGlass::*)();
    CameraHandler(gxmCameraPreviewShotGlass* glass, Call call) : fGlass(glass), fCall(call) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        (fGlass->*fCall)();
        return true;
    }

private:
    gxmCameraPreviewShotGlass* fGlass;
    Call fCall;
};

} // namespace

int gxmCameraPreviewAssetDataSource::Cursor_GetContextMenu(zRecord& menu) {
    int selected = 0;
    if (GetSelectedAssetID(selected) != 0 || selected == 0) return -1;
    eMenuRecord(menu).Item_Add(ePatois::Lookup("menu_Remove"), false, "cmd_shot_delete", nullptr);
    return 0;
}

gxmCameraPreviewShotGlass::gxmCameraPreviewShotGlass(gxBasket& basket, const char* name)
    : gxmBaseShotGlass(basket, name, kgxMasterLayerShow8) {
    state_initialize();
    if (gxDocument* document = basket.document)
        setAssetDataSource(new gxmCameraPreviewAssetDataSource(
            basket, *basket.Purse(), *document->AssetManager(), basket.MediaIcons(), nullptr));
}

void gxmCameraPreviewShotGlass::state_initialize() {
    gxDocument* document = Basket().document;
    if (!document) return;
    gxmState state;
    document->GetGxmState(state);
    gxmState::Layer layer;
    if (state.GetLayer(kgxMasterLayerShow8, layer) != 0 || layer.HasFilterState()) return;
    // The popup's items come from the application's filter descriptions when it has them.
    zRecord popup;
    gxActions* actions = Basket().Actions();
    const bool loaded = actions && actions->LoadFilterPopoup("shot_normal", popup) == 0;
    zRecord filterState;
    default_filter_by_layer(filterState, loaded ? &popup : nullptr, kgxMasterLayerShow8, false);
    layer.SetFilterState(filterState);
}

gxSourcesManager* gxmCameraPreviewShotGlass::sources_manager() {
    if (fSources) return fSources;
    gxAppFunctions* app = Basket().AppFunctions();
    return app ? app->SourceManager() : nullptr;
}

void gxmCameraPreviewShotGlass::InstallHandlers() {
    gxmBaseShotGlass::InstallHandlers();
    AddViewHandler(new CameraHandler(this, &gxmCameraPreviewShotGlass::handle_live_button),
                   "main_window_hdr_btn_live", z4CC("clks"));
    AddViewHandler(new CameraHandler(this, &gxmCameraPreviewShotGlass::handle_fps_slider),
                   "camera_fps_slider", z4CC("valu"));
    fill_empty_window();
}

unsigned gxmCameraPreviewShotGlass::RateForSlider(double value) {
    return static_cast<unsigned>((value * 0.9 + 0.1) * 30.0);
}

void gxmCameraPreviewShotGlass::handle_fps_slider() {
    LockRead();
    eView* slider = ViewFindByName("camera_fps_slider");
    const double value = slider ? slider->AsDouble(z4CC("valu"), 0.0) : 0.0;
    UnlockRead();
    SetLiveIconFPS(RateForSlider(value));
}

int gxmCameraPreviewShotGlass::shot_for_asset(int asset) {
    gxDocument* document = Basket().document;
    if (!document || asset == 0) return 0;
    int shotAsset = 0;
    const be_master_layer layer =
        static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(SelectedLayerID()));
    bShotUtils::CreateShotForAssetWithDefaults(asset, *document->AssetManager(), *document->LiveShow(),
                                               document->GetDefaultSceneID(), layer, nullptr, &shotAsset);
    return shotAsset;
}

void gxmCameraPreviewShotGlass::fill_empty_window() {
    gxDocument* document = Basket().document;
    if (!document || !fSource || fSource->AssetCount() != 0) return;
    zRecord criteria, multiple, video;
    bFilterCriteriaAccessor(&multiple).SetMediaTypeConstraint(kBeMediaLiveMultiple);
    bFilterCriteriaAccessor(&video).SetMediaTypeConstraint(kBeMediaLiveVideo);
    bFilterCriteriaAccessor either(&criteria);
    either.SetOperation(bFilterCriteriaAccessor::kOr);
    either.AddCriteria(multiple);
    either.AddCriteria(video);
    bAssetFilter* cameras = bAssetUtils::create_filter_for_criteria(document->AssetManager(), criteria);
    if (!cameras) return;
    std::vector<int> assets;
    for (int i = 0, n = cameras->CountAssets(); i < n; ++i)
        assets.push_back(cameras->AssetAt(i));
    cameras->Release();
    for (int asset : assets)
        shot_for_asset(asset);
}

int gxmCameraPreviewShotGlass::addSourceAndShot(const char* uniqueID) {
    gxDocument* document = Basket().document;
    gxSourcesManager* sources = sources_manager();
    if (!document || !uniqueID || !sources) return 0;
    const int asset = sources->AddNewAssetToManager(uniqueID, document->AssetManager());
    return asset ? shot_for_asset(asset) : 0;
}

void gxmCameraPreviewShotGlass::BuildSourceMenu(zRecord& menu) {
    gxDocument* document = Basket().document;
    gxSourcesManager* sources = sources_manager();
    if (!document || !sources) return;
    bAssetManager& assets = *document->AssetManager();
    // The names of the shots the window shows.
    std::vector<std::string> shown;
    for (int i = 0; fSource && i < fSource->AssetCount(); ++i) {
        zRecord info;
        if (assets.GetAssetInformation(fSource->AssetIDAtIndex(i), info) == 0)
            if (const char* name = bAssetAccessorRO(&info).Name()) shown.push_back(name);
    }
    fSources_list.RemoveAndDeleteAllChildren();
    eMenuRecord items(menu);
    bool listed = false;
    gxGroupedSourcesIterator* grouped = sources->CreateGroupedIterator();
    zList<ro_source_description*>* group = nullptr;
    zString groupName;
    while (grouped && grouped->GetNextGroup(&group, groupName) == 0) {
        if (std::strcmp(groupName.Str(), "Presenter") == 0) continue;
        bool first = true;
        for (ro_source_description* source : *group) {
            const int asset = assets.FindAssetForUniqueID(source->uniqueID);
            if (!asset || !source->hasVideo) continue;
            if (first) {
                if (listed) eMenuRecord(*items.Item_Add("", false, "", nullptr)).SetDimmed(true);
                eMenuRecord(*items.Item_Add(groupName.Str(), false, "", nullptr)).SetDimmed(true);
                first = false;
                listed = true;
            }
            zString name;
            sources->GetSourceName(source->uniqueID, name);
            if (name.Length() == 0) name = source->localizedDisplayName;
            char title[512], command[64];
            std::snprintf(title, sizeof title, ePatois::Lookup("p_gxm_add_live_shot"), name.Str());
            std::snprintf(command, sizeof command, "cmd_add_source_shot_%d", fSources_list.ChildCount());
            zRecord info;
            const char* assetName =
                assets.GetAssetInformation(asset, info) == 0 ? bAssetAccessorRO(&info).Name() : nullptr;
            bool hasShot = false;
            for (const std::string& s : shown)
                hasShot = hasShot || (assetName && s == assetName);
            zRecord* item = items.Item_Add(title, false, command, nullptr);
            if (item) {
                eMenuRecord(*item).SetDimmed(hasShot);
                item->SetCString(kUniqueID, source->uniqueID);
            }
            auto* entry = new zRecord;
            entry->SetCString(kUniqueID, source->uniqueID);
            fSources_list.AddChild(entry);
        }
    }
    if (grouped) grouped->Release();
}

void gxmCameraPreviewShotGlass::handle_live_button() {
    zRecord menu;
    BuildSourceMenu(menu);
    DoPopupNowOnButton("main_window_hdr_btn_live", menu, false);
}

bool gxmCameraPreviewShotGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strncmp(command, kAddSourceShot, std::strlen(kAddSourceShot)) == 0) {
        const char* rest = command + std::strlen(kAddSourceShot);
        char* end = nullptr;
        const long n = std::strtol(rest, &end, 10);
        if (end == rest) return false;
        const zRecord* entry =
            n >= 0 && n < fSources_list.ChildCount() ? fSources_list.Child(static_cast<int>(n)) : nullptr;
        const char* uniqueID = entry ? entry->AsCString(kUniqueID, nullptr) : nullptr;
        if (uniqueID && *uniqueID) addSourceAndShot(uniqueID);
        return true;
    }
    if (std::strcmp(command, "cmd_shot_delete") == 0) {
        gxDocument* document = Basket().document;
        int shot = 0;
        if (document && GetSelectedShot(shot) &&
            bShotUtils::DeleteShot(*document->AssetManager(), *document->LiveShow(), shot) == 0)
            document->SetDirty(true);
        return true;
    }
    return false;
}

void gxmCameraPreviewShotGlass::GetWindowInformation(zRecord& out) {
    gxmBaseShotGlass::GetWindowInformation(out);
    out.Set4CCCC(kWindowClassVar, kWindowClass);
}

void gxmCameraPreviewShotGlass::State_CloseRequest() {
    SaveWindowInformation();
    State_CloseResponse(true);
}

void gxmCameraPreviewShotGlass::SaveWindowInformation() {
    if (!fDocumentRecord) return;
    // The window manager's record holds the window's frame besides the glass's own values.
    gxAppFunctions* app = Basket().AppFunctions();
    eWindowManager* manager = app ? app->Windows() : nullptr;
    const int window = WindowID();
    if (!manager || window == 0) return;
    zRecord info;
    manager->GetWindowInformation(info, window);
    if (info.ChildCount() == 0) return;
    fDocumentRecord->MakeEmpty();
    fDocumentRecord->Copy(*info.Child(0), true, false);
}
