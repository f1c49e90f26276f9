#include "gxmBaseShotGlass.h"

#include "bAssetFilter.h"
#include "bAssetGlass.h"
#include "bAssetManager.h"
#include "bFilterCriteriaAccessor.h"
#include "bFilterStateAccessor.h"
#include "bShowKeys.h"
#include "bAssetAccessor.h"
#include "bMediaIcons.h"
#include "bPrefs.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "eGridFlow_pi.h"
#include "eView.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxmAssetDataSource.h"
#include "gxmState.h"
#include "zRecord.h"
#include "zTable.h"

#include <vector>

namespace {
constexpr const char* kGridName = "gxm_gridflow";
constexpr unsigned kXMLTag = z4CC("xTag");
constexpr unsigned kMaxLiveIconFPS = 30;
constexpr int kAnyRecord = -1;
constexpr unsigned kAnyVariable = 0xFFFFFFFFu;
} // namespace

gxmBaseShotGlass::gxmBaseShotGlass(gxBasket& basket, const char* name, gx_master_layer defaultLayer)
    : gxShotGlass(basket), fName(name ? name : ""), fDefaultLayer(defaultLayer), fWindowInfo(new zRecord) {
    gxDocument* document = basket.document;
    if (!document) return;
    fFilter = new bAssetFilter(document->AssetManager());
    setAssetDataSource(new gxmAssetDataSource(basket, *basket.Purse(), *document->AssetManager(),
                                              basket.MediaIcons(), nullptr));
}

gxmBaseShotGlass::~gxmBaseShotGlass() {
    if (gxDocument* document = Basket().document) {
        document->StopObserving(SashObserverID(), document->ShotOnLayerID());
        zTableAutoLockWrite lock(document->AssetManager());
        document->AssetManager()->StopObserving(SashObserverID(), kAnyRecord, kAnyVariable);
    }
    if (fFilter) fFilter->StopObserving(SashObserverID());
    delete fSource;
    if (fFilter) fFilter->Release();
    delete fWindowInfo;
}

void gxmBaseShotGlass::setAssetDataSource(gxmAssetDataSource* source) {
    if (source == fSource) return;
    delete fSource;
    fSource = source;
    if (!fSource) return;
    fSource->SetCanReorder(true);
    if (gxAppFunctions* app = Basket().AppFunctions())
        if (const zRecord* info = app->ApplicationInfo())
            fSource->SetApplicationDocumentExtension(info->AsCString("documentExtension", nullptr));
    fSource->SetFilter(fFilter);
    fSource->SetSelectedLayerID(fDefaultLayer);
}

gx_master_layer gxmBaseShotGlass::SelectedLayerID() const {
    return fSource ? fSource->SelectedLayerID() : fDefaultLayer;
}

void gxmBaseShotGlass::SetSelectedLayerID(gx_master_layer layer) {
    int index = 0;
    if (gxDocument::LayerGetIndex(layer, &index) != 0) layer = fDefaultLayer;
    if (fSource) fSource->SetSelectedLayerID(layer);
}

bool gxmBaseShotGlass::GetSelectedShot(int& assetID) {
    assetID = 0;
    return fSource && fSource->GetSelectedAssetID(assetID) == 0 && assetID != 0;
}

void gxmBaseShotGlass::SetLiveIconFPS(unsigned fps) {
    if (fps > kMaxLiveIconFPS) return;
    fLiveIconFPS = fps;
    if (fSource) fSource->SetIconUpdateFPS(fps);
}

// ---- window information

void gxmBaseShotGlass::GetWindowInformation(zRecord& out) {
    out.VariablePut(*fWindowInfo);
    if (!out.ExistsID(kXMLTag)) out.SetCString(kXMLTag, "gxmShotGlass");
    LockRead();
    if (fSource) {
        out.SetFloat("asset_icon_scale", fSource->Scale());
        out.SetUInt32("asset_icon_updateFPS", fSource->iconUpdateFPS());
    }
    out.SetInt32("selected_layer", static_cast<int>(SelectedLayerID()));
    UnlockRead();
}

void gxmBaseShotGlass::SetWindowInformation(const zRecord& in) {
    if (fSource) {
        if (in.ExistsName("asset_icon_scale")) fSource->SetScale(in.AsFloat("asset_icon_scale", 0.5f));
        if (in.ExistsName("asset_icon_updateFPS"))
            fSource->SetIconUpdateFPS(in.AsUInt32("asset_icon_updateFPS", 15));
    }
    DataToScreen();
}

// ---- set-up

void gxmBaseShotGlass::AddGlasses() {
    if (fAssetGlass || !fSource) return;
    fAssetGlass = new bAssetGlass(Purse());
    fAssetGlass->Initialize(fFilter, fSource, kGridName, "main_filter_searchfield", "--none--",
                            "main_filter_biggger", "main_filter_smaller", "main_filter_helparea",
                            "main_icon_size_slider", "camera_fps_slider");
    EmbedGlass(fAssetGlass);
}

void gxmBaseShotGlass::InstallHandlers() {
    gxShotGlass::InstallHandlers();
    gxDocument* document = Basket().document;
    if (fFilter) fFilter->Observe(SashObserverID());
    if (document) {
        document->StartObserving(SashObserverID(), document->ShotOnLayerID());
        zTableAutoLockWrite lock(document->AssetManager());
        document->AssetManager()->Observe(SashObserverID(), kAnyRecord, kAnyVariable);
    }
    AddGlasses();
    LockRead();
    if (eView* grid = ViewFindByName(kGridName)) {
        void* xi = nullptr;
        if (grid->QueryInterface("ewGridFlow_XI", &xi) == 0) fGridFlow = static_cast<eGridFlow_pi*>(xi);
    }
    UnlockRead();
    DataToScreen();
}

void gxmBaseShotGlass::RemoveHandlers() {
    fAssetGlass = nullptr;
    gxShotGlass::RemoveHandlers();
}

// ---- screen and document

void gxmBaseShotGlass::DataToScreen() {
    LockWrite();
    layer_to_screen();
    UnlockWrite();
}

void gxmBaseShotGlass::layer_to_screen() {
    gxDocument* document = Basket().document;
    if (!document || !fSource) return;
    gxmState state;
    document->GetGxmState(state);
    gxmState::Layer layer;
    zRecord filterState;
    if (fAssetGlass && state.GetLayer(SelectedLayerID(), layer) == 0 &&
        layer.GetFilterState(filterState) == 0)
        fAssetGlass->SetFilterState(filterState);
    const int shot = document->GetShotOnLayer(SelectedLayerID(), 0);
    if (shot == 0 || fSource->SetSelectedAssetID(shot) != 0) {
        fSource->Select_DeselectAll();
        fSource->Select_Row(0, true);
    }
}

void gxmBaseShotGlass::screen_to_filter() {
    gxDocument* document = Basket().document;
    if (!document || !fAssetGlass) return;
    zRecord filterState;
    fAssetGlass->GetFilterState(filterState);
    gxmState state;
    document->GetGxmState(state);
    gxmState::Layer layer;
    if (state.GetLayer(SelectedLayerID(), layer) == 0) layer.SetFilterState(filterState);
}

void gxmBaseShotGlass::default_filter_by_layer(zRecord& state, const zRecord* popupData,
                                               gx_master_layer layer, bool excludePlaylistMembers) {
    bFilterStateAccessor access(&state);
    if (popupData) access.SetPopupData(*popupData);
    zRecord shots, madeFor, notInPlaylist, base;
    bFilterCriteriaAccessor(&shots).SetMediaTypeConstraint(kBeMediaShot);
    bFilterCriteriaAccessor(&madeFor).SetCreatedForLayer(gxDocument::DocLayerToTheaterLayer(layer));
    bFilterCriteriaAccessor criteria(&base);
    criteria.SetOperation(bFilterCriteriaAccessor::kAnd);
    criteria.AddCriteria(shots);
    criteria.AddCriteria(madeFor);
    if (excludePlaylistMembers) {
        bFilterCriteriaAccessor(&notInPlaylist).SetShotInPlaylist(false);
        criteria.AddCriteria(notInPlaylist);
    }
    access.SetBaseCriteria(base);
}

bool gxmBaseShotGlass::handle_Default(unsigned what, zRecord* message, zRecord* changed, zRecord* old) {
    gxDocument* document = Basket().document;
    if (message && document) {
        const int table = message->AsInt32(zRecord::kTableIDVar, 0);
        const int record = zTable::Msg_RecordID(message);
        if ((what == zTable::kNewRecord || what == zTable::kDeleted) &&
            table == document->AssetManager()->TableID() && record != 0) {
            if (fGridFlow) fGridFlow->DataSource_DimensionChanged();
        } else if (what == zTable::kModified && table == document->Table().TableID() &&
                   record == document->ShotOnLayerID() && fAssetGlass) {
            const int shot = document->GetShotOnLayer(SelectedLayerID(), 0);
            int selected = 0;
            if (fAssetGlass->GetSelectedAssetID(selected) != 0 || selected != shot)
                fAssetGlass->SetSelectedAssetID(shot);
        }
    }
    return gxShotGlass::handle_Default(what, message, changed, old);
}

void gxmBaseShotGlass::Prefs_Changed(zRecord& prefs) {
    gxShotGlass::Prefs_Changed(prefs);
    if (fSource) fSource->SetOptions(bPrefs::Performance::ModifyGridDataSourceOptions(fSource->Options()));
    if (fGridFlow) fGridFlow->DataSource_DimensionChanged();
    LockWrite();
    if (eView* status = ViewFindByName("gxm_status_text")) {
        status->SetCString(z4CC("titl"), "", 2);
        status->ForceReLayout(0, 0);
    }
    UnlockWrite();
}

void gxmBaseShotGlass::Ticker_Tick(long long now) {
    if (!IconsAreLive() || !fSource) return;
    const unsigned fps = GetLiveIconFPS();
    // A rate of 0 refreshes nothing.
    if (fps == 0 || now - fLastLiveIcon < static_cast<long long>(1000 / fps)) return;
    fLastLiveIcon = now;
    gxDocument* document = Basket().document;
    bMediaIcons* icons = Basket().MediaIcons();
    if (!document || !icons) return;
    bTheaterShow& show = *document->LiveShow();
    std::vector<int> live;
    show.LockRead();
    for (int i = 0, n = fSource->AssetCount(); i < n; ++i) {
        const int asset = fSource->AssetIDAtIndex(i);
        bShot shot;
        if (bShotUtils::GetShotForShotAssetID(show, asset, shot) == 0 &&
            bShotUtils::ShotHasAnyLiveVideoAssets(show, shot))
            live.push_back(asset);
    }
    show.UnlockRead();
    for (int asset : live)
        icons->DirtyIcon(asset);
}
