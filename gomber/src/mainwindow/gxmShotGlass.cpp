#include "gxmShotGlass.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetGlass.h"
#include "bAssetManager.h"
#include "bFilterStateAccessor.h"
#include "bMediaIcons.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eCommon_cocoa_view.h"
#include "eGridFlow_pi.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eSash.h"
#include "eView.h"
#include "eWindow.h"
#include "gxActions.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxmState.h"
#include "gxPlaylistShot.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "cBonjour.h"
#include "cXMLRPC.h"
#include "eDialog.h"
#include "eMacUtils.h"
#include "eScrollView_pi.h"
#include "gxGUIUtils.h"
#include "gxGlimmerpost.h"
#include "gxShotUtils.h"
#include "gxSourcesManager.h"
#include "zObserverRouterBase.h"
#include "zTrace.h"
#include "zRecord.h"
#include "zTable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kSelectionChanged = z4CC("selC");
constexpr unsigned kDoubleClick = z4CC("dclk");
constexpr unsigned kCellClick = z4CC("cclk");
constexpr unsigned kClicks = z4CC("clks");
constexpr unsigned kPartClicked = z4CC("pclk");
constexpr unsigned kIconPart = z4CC("icon");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kColour = z4CC("colr");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kCommandID = z4CC("cmd.");
constexpr unsigned kRightClick = z4CC("rClk");
constexpr unsigned kTrackBegin = z4CC("trkB");
constexpr unsigned kTrackPoint = z4CC("trkP");
// The handles that drag a bin's edge: the first bin's top and the last bin's
// bottom do not move.
const char* const kBinHandles[] = {"bin_handle_bot_0", "bin_handle_top_1", "bin_handle_bot_1",
                                   "bin_handle_top_2", "bin_handle_bot_2", "bin_handle_top_3",
                                   "bin_handle_bot_3", "bin_handle_top_4"};
constexpr unsigned kIcon = z4CC("icon");
constexpr const char* kMasterLayerName = "masterLayer";
constexpr const char* kSaveMinHeight = "saveMinHeight";

class GlassHandler : public zObserverRouterBase {
public:
    using Call = bool (gxmShotGlass::*)(unsigned, zRecord*, zRecord*, zRecord*);
    GlassHandler(gxmShotGlass* glass, Call call) : fGlass(glass), fCall(call) {}
    bool Execute(unsigned what, zRecord* message, zRecord* changed, zRecord* old) override {
        return (fGlass->*fCall)(what, message, changed, old);
    }

private:
    gxmShotGlass* fGlass;
    Call fCall;
};

// The header bar's buttons, each with the popup of its kind of shot.
const char* const kHeaderButtons[] = {"main_window_hdr_btn_live",    "main_window_hdr_btn_text",
                                      "main_window_hdr_btn_file",    "main_window_hdr_btn_template",
                                      "main_window_hdr_btn_picture", "main_window_hdr_btn_audio",
                                      "main_window_hdr_btn_screen"};

std::string numbered(const char* format, int n) {
    char name[64];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

bool starts(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The number after a prefix: true when the rest is a whole number.
bool number_after(const char* command, const char* prefix, int& out) {
    const char* rest = command + std::strlen(prefix);
    if (!*rest) return false;
    char* end = nullptr;
    const long value = std::strtol(rest, &end, 10);
    if (end == rest || *end) return false;
    out = static_cast<int>(value);
    return true;
}

gx_master_layer bin_layer(int bin) {
    return kgxMasterLayerTitle + static_cast<unsigned>(bin);
}

int height_of(const zRect& r) {
    return r.bottom - r.top + 1;
}

} // namespace

constexpr float gxmShotGlass::kScaleSteps[5];

// ---- one bin

void gxmShotGlass::MasterLayer::Free() {
    if (grid && grid->DataSource() == source) grid->SetDataSource(nullptr);
    if (gridView) {
        gridView->DragSink_Unregister();
        gridView->DragSource_Unregister();
    }
    delete source;
    if (filter) filter->Release();
    *this = MasterLayer();
}

bool gxmShotGlass::MasterLayer::Valid() const {
    return source && filter && grid && gridView && area && growUp && growDown && number && button;
}

gxmShotGlass::MasterLayer* gxmShotGlass::GetValidMasterLayer(int bin) {
    if (bin < 0 || bin >= kBinCount || !fMasterLayers[bin].Valid()) return nullptr;
    return &fMasterLayers[bin];
}

// ---- construction

gxmShotGlass::gxmShotGlass(gxBasket& basket, const char* prefsName, bool inMainWindow)
    : gxmBaseShotGlass(basket, "gxmShotGlass", kgxMasterLayerNormal), fInMainWindow(inMainWindow),
      fPrefsName(prefsName ? prefsName : "") {
    state_initialize();
}

gxmShotGlass::~gxmShotGlass() {
    for (MasterLayer& bin : fMasterLayers)
        bin.Free();
    if (gxDocument* document = Basket().document) {
        document->StopObserving(SashObserverID(), document->AutoLiveID());
        document->StopObserving(SashObserverID(), document->GoActionID());
        document->StopObserving(SashObserverID(), document->GetLayerVisibilityID());
    }
}

void gxmShotGlass::state_initialize() {
    gxDocument* document = Basket().document;
    if (!document) return;
    gxmState state;
    document->GetGxmState(state);
    static const char* const kPopups[kBinCount] = {"shot_text", "shot_overlay", "shot_normal",
                                                   "shot_underlay", "shot_audio"};
    for (int bin = 0; bin < kBinCount; ++bin) {
        gxmState::Layer layer;
        if (state.GetLayer(bin_layer(bin), layer) != 0 || layer.HasFilterState()) continue;
        zRecord filterState;
        filter_state_for_layer(filterState, kPopups[bin], bin_layer(bin));
        layer.SetFilterState(filterState);
    }
}

void gxmShotGlass::filter_state_for_layer(zRecord& state, const char* popupName, gx_master_layer layer) {
    // The popup's items come from the application's filter descriptions when it has them.
    zRecord popup;
    gxActions* actions = Basket().Actions();
    const bool loaded = actions && popupName && actions->LoadFilterPopoup(popupName, popup) == 0;
    default_filter_by_layer(state, loaded ? &popup : nullptr, layer, true);
}

long long gxmShotGlass::now_ms() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int gxmShotGlass::GetContextualMenuForShotAssetID(int assetID, zRecord& menu) {
    return GetContextualAssetID(assetID, menu, true);
}

// ---- set-up

void gxmShotGlass::InstallHandlers() {
    gxmBaseShotGlass::InstallHandlers();
    gxDocument* document = Basket().document;
    if (document) {
        document->StartObserving(SashObserverID(), document->AutoLiveID());
        // A go may change no asset (its shot was readied in preview), yet the
        // lights of the shots it took and left change.
        document->StartObserving(SashObserverID(), document->GoActionID());
    }
    AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_GridDblClick), "gxm_gridflow", kDoubleClick);
    AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_GridSelChanged), "gxm_gridflow",
                   kSelectionChanged);
    for (int bin = 0; bin < kBinCount; ++bin) {
        const std::string grid = numbered("gxm_gridflow_%d", bin);
        AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_GridDblClick), grid.c_str(),
                       kDoubleClick);
        AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_GridSelChanged), grid.c_str(),
                       kSelectionChanged);
        AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_GridSelChanged), grid.c_str(),
                       kCellClick);
        AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_GridRightClick), grid.c_str(),
                       kRightClick);
        AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_LayerRightClick),
                       numbered("gxm_master_layer_%d", bin).c_str(), kRightClick);
        fLayerViewIDs[bin] = AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_LayerClick),
                                            numbered("gxm_master_layer_%d", bin).c_str(), kClicks);
        fLayerViewIDs[bin + 5] =
            AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_LayerClick),
                           numbered("gxm_master_layer_container_%d", bin).c_str(), kClicks);
        AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_LayerDoubleClick),
                       numbered("gxm_master_layer_%d", bin).c_str(), kDoubleClick);
        AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_LayerDoubleClick),
                       numbered("gxm_master_layer_container_%d", bin).c_str(), kDoubleClick);
        AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_TrackBinHandleFrame),
                       numbered("bin_area_%d", bin).c_str(), eView::kFrame);
    }
    for (const char* handle : kBinHandles) {
        AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_TrackBinHandleBegin), handle,
                       kTrackBegin);
        AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_TrackBinHandle), handle, kTrackPoint);
    }
    AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_ScrollWidthChange), "bin_scrollview",
                   eView::kFrame);
    for (const char* header : kHeaderButtons)
        AddViewHandler(new GlassHandler(this, &gxmShotGlass::handle_HeaderButton), header, kClicks);
    LockRead();
    fBinScrollView = ViewFindByName("bin_scrollview");
    UnlockRead();
    ConfigureMasterLayer();
    LockWrite();
    for (int bin = 0; bin < kBinCount && document; ++bin) {
        zString name;
        if (document->GetLayerName(bin_layer(bin), name) == 0)
            DataToScreen_Title(fLayerViewIDs[bin], name.Str());
    }
    if (!fInMainWindow)
        if (eView* area = ViewFindByName("gui_gxm_layer_area")) area->SetVisibility(true);
    layer_visibility_to_screen();
    // The go button, its tips and the program view as the document's auto-live has them.
    UpdateAutoLiveUI();
    change_gui_for_autolive(true);
    if (document) AutoLiveChanged(document->AutoLive_IsOn());
    UnlockWrite();
    if (document) document->StartObserving(SashObserverID(), document->GetLayerVisibilityID());
    UpdateLayerVisibiliy();
    set_title_from_selected_layer();
}

void gxmShotGlass::RemoveHandlers() {
    gxmBaseShotGlass::RemoveHandlers();
}

void gxmShotGlass::ConfigureMasterLayer() {
    gxDocument* document = Basket().document;
    if (!document) return;
    for (int bin = 0; bin < kBinCount; ++bin) {
        MasterLayer& ml = fMasterLayers[bin];
        LockWrite();
        eView* gridView = ViewFindByName(numbered("gxm_gridflow_%d", bin).c_str());
        eView* area = ViewFindByName(numbered("bin_area_%d", bin).c_str());
        eView* up = ViewFindByName(numbered("bin_grow_layer_up_%d", bin).c_str());
        eView* down = ViewFindByName(numbered("bin_grow_layer_down_%d", bin).c_str());
        eView* number = ViewFindByName(numbered("bin_number_%d", bin).c_str());
        UnlockWrite();
        ml.Free();
        if (!gridView || !area || !up || !down || !number) continue;
        void* xi = nullptr;
        if (gridView->QueryInterface("ewGridFlow_XI", &xi) != 0 || !xi) continue;

        ml.gridView = gridView;
        ml.area = area;
        ml.growUp = up;
        ml.growDown = down;
        ml.number = number;
        ml.grid = static_cast<eGridFlow_pi*>(xi);
        ml.source = new gxmAssetDataSource(Basket(), *Basket().Purse(), *document->AssetManager(),
                                           Basket().MediaIcons(), this);
        ml.filter = new bAssetFilter(document->AssetManager());
        const std::string command = numbered("cmd_bin_button_%d", bin);
        eView* button = create_widget(command.c_str());
        if (!button) {
            // Without the widget set's bin button a plain view carries the command.
            button = new eView(Purse());
            button->SetCString(kCommandID, command.c_str());
        }
        button->SetCString(eView::kName, numbered("bin_button_%d", bin).c_str());
        ml.button = button;
        ml.source->SetWidget(button);
        ml.source->SetAssociatedView(gridView);
        ml.source->SetSelectedLayerID(bin_layer(bin));
        ml.source->SetCanReorder(true);

        zRecord state;
        filter_state_for_layer(state, "shot_text", bin_layer(bin));
        zRecord criteria;
        zString caption;
        if (bFilterStateAccessor(&state).BuildCompositeCriteria(criteria, caption) == 0)
            ml.filter->ChangeFilterCriteria(criteria);
        ml.source->SetFilter(ml.filter);

        if (Purse() && Purse()->drawCells) ml.grid->Initialize(Purse()->drawCells);
        ml.grid->SetDataSource(ml.source);
        LockWrite();
        gridView->AddChildView(button);
        gridView->DragSink_Register(ml.source);
        if (gridView->AsBool("drag_source", false)) gridView->DragSource_Register(ml.source);
        UnlockWrite();
        ml.source->Filter_Resort();
        ml.source->RefreshShotStateCache();
        ml.grid->DataSource_DimensionChanged();
    }
}

// ---- bins

float gxmShotGlass::BumpScale(int step, float scale) {
    int nearest = 0;
    float best = std::fabs(kScaleSteps[0] - scale);
    for (int i = 1; i < 5; ++i) {
        const float distance = std::fabs(kScaleSteps[i] - scale);
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    int index = nearest + step;
    if (index < 0) index = 0;
    if (index > 4) index = 4;
    return kScaleSteps[index];
}

void gxmShotGlass::GrowLayer(int bin, int step) {
    LockWrite();
    MasterLayer* ml = GetValidMasterLayer(bin);
    if (!ml) {
        UnlockWrite();
        return;
    }
    const float current = ml->source->Scale();
    const float scale = step == kCollapse ? 0.0f : BumpScale(step, current);
    if ((current < 0.5f && scale >= 0.5f) || (current >= 0.5f && scale < 0.5f))
        ToggleMasterLayerVisibility(bin);
    if (scale != 0.0f) {
        ml->source->SetScale(scale);
        recalculateAndSetLayerHeight(bin);
    } else {
        ml->source->SetScale(0.1f);
    }
    UnlockWrite();
    if (fInMainWindow && Basket().document)
        Basket().document->SetLayerScale(bin_layer(bin), ml->source->Scale());
}

void gxmShotGlass::CloseAllLayersExceptLayer(gx_master_layer layer) {
    for (int bin = 0; bin < kBinCount; ++bin)
        if (bin_layer(bin) != layer) GrowLayer(bin, kCollapse);
    // A layer window shows that one bin: the window fits it.
    if (!fInMainWindow) adjustWindowSizetoFitBin(layer);
}

// Called with the write lock held.
void gxmShotGlass::ToggleMasterLayerVisibility(int bin) {
    MasterLayer* ml = GetValidMasterLayer(bin);
    eView* empty = ml ? ViewFindByName(numbered("bin_empty_gridflow_%d", bin).c_str()) : nullptr;
    if (!empty) return;
    if (ml->number->IsVisible(false)) {
        ml->gridView->SetVisibility(false);
        ml->area->SetInt32(kSaveMinHeight, ml->area->AsInt32(eView::kMinHeight, 0));
        empty->SetVisibility(true);
        ml->number->SetVisibility(false);
        ml->growDown->SetVisibility(false);
        ml->growUp->SetCString(kIcon, "bin_grow_layer_hidden.png");
        SetMasterLayerHeight(bin, height_of(empty->Frame()));
    } else {
        ml->gridView->SetVisibility(true);
        empty->SetVisibility(false);
        ml->number->SetVisibility(true);
        ml->growDown->SetVisibility(true);
        ml->growUp->SetCString(kIcon, "bin_grow_layer_up.png");
        const int saved = ml->area->AsInt32(kSaveMinHeight, 0);
        const int gridMin = ml->gridView->AsInt32(eView::kMinHeight, 0);
        SetMasterLayerHeight(bin, saved > gridMin ? saved : gridMin);
    }
}

void gxmShotGlass::SetMasterLayerHeight(int bin, int height) {
    MasterLayer* ml = GetValidMasterLayer(bin);
    if (!ml || height_of(ml->area->Frame()) == height) return;
    ml->area->SetInt32(eView::kHeight, height);
    ml->area->SetInt32(eView::kMinHeight, height);
    zRect frame = ml->area->Frame();
    frame.bottom = frame.top + height - 1;
    if (frame.right - frame.left + 1 > 0 && height > 0) {
        ml->area->SetFrame(frame);
        ml->area->ForceReLayout(0, 0);
        fit_bins_to_their_content();
    }
}

void gxmShotGlass::fit_bins_to_their_content() {
    // The scroll view keeps the size its content had: the bins' column is
    // made exactly as tall as its bins, so scrolling ends at the last bin.
    eView* root = ViewFindByName("bin_rootview");
    auto* scroller = dynamic_cast<eScrollView_pi*>(fBinScrollView);
    if (!root || !scroller) return;
    zRect frame = root->Frame();
    const int height = root->MinMax().top;
    if (height <= 0 || height_of(frame) == height) return;
    frame.bottom = frame.top + height - 1;
    root->SetFrame(frame);
    scroller->Layout(scroller->Frame());
    scroller->ScrollBy(0, 0); // the scroller follows
}

void gxmShotGlass::recalculateAndSetLayerHeight(int bin) {
    MasterLayer* ml = GetValidMasterLayer(bin);
    if (!ml) return;
    ml->grid->DataSource_DimensionChanged();
    // Before the window is laid out the grid has no width to wrap its cells
    // in; a collapsed bin keeps the height of its empty view.
    const zRect& frame = ml->gridView->Frame();
    if (frame.right - frame.left + 1 <= 1 || !ml->gridView->IsVisible(false)) return;
    const int needed = ml->grid->CalculateCurrentHeight();
    // The bin holds its layer button and handles besides the grid.
    const int around = std::max(0, height_of(ml->area->Frame()) - height_of(frame));
    if (needed > 0 && needed + around != height_of(ml->area->Frame()))
        SetMasterLayerHeight(bin, needed + around);
}

void gxmShotGlass::redraw_all_grids() {
    LockWrite();
    for (int bin = 0; bin < kBinCount; ++bin)
        recalculateAndSetLayerHeight(bin);
    UnlockWrite();
}

void gxmShotGlass::RestoreBinState() {
    gxDocument* document = Basket().document;
    if (!fInMainWindow || !document) return;
    for (int bin = 0; bin < kBinCount; ++bin) {
        float scale = 0;
        if (document->GetLayerScale(bin_layer(bin), &scale) != 0) continue;
        if (scale < 0.5f) {
            GrowLayer(bin, kCollapse);
        } else if (MasterLayer* ml = GetValidMasterLayer(bin)) {
            ml->source->SetScale(scale);
            LockWrite();
            recalculateAndSetLayerHeight(bin);
            UnlockWrite();
        }
    }
}

void gxmShotGlass::PrepareSplashShotReplacement() {
    const int bin = 2; // 'mst2', the normal layer
    MasterLayer* ml = GetValidMasterLayer(bin);
    gxActions* actions = Basket().Actions();
    if (!ml || !actions || ml->filter->CountAssets() <= 0) return;
    actions->SendShotToLayer(ml->filter->AssetAt(0), bin_layer(bin));
}

void gxmShotGlass::IconChanged(int assetID) {
    for (int bin = 0; bin < kBinCount; ++bin)
        if (MasterLayer* ml = GetValidMasterLayer(bin))
            if (ml->source->IndexForAssetID(assetID) >= 0) ml->grid->NeedsRedraw();
}

void gxmShotGlass::ClearInPreviewFlagForOtherShotsOnLayer(gx_master_layer layer, int shotAsset) {
    bool changed = false;
    for (int bin = 0; bin < kBinCount; ++bin)
        if (MasterLayer* ml = GetValidMasterLayer(bin))
            if (bin_layer(bin) == layer)
                changed = ml->source->ClearInPreviewFlagForOtherShotsThan(shotAsset) || changed;
    if (changed && Basket().document) Basket().document->SetDirty(true);
}

void gxmShotGlass::RefreshShotState() {
    LockWrite();
    for (int bin = 0; bin < kBinCount; ++bin)
        recalculateAndSetLayerHeight(bin);
    UnlockWrite();
    for (int bin = 0; bin < kBinCount; ++bin)
        if (MasterLayer* ml = GetValidMasterLayer(bin)) ml->source->RefreshShotStateCache();
}

bool gxmShotGlass::RestoreShotsOnPreview() {
    gxDocument* document = Basket().document;
    gxActions* actions = Basket().Actions();
    bool nothing = true;
    for (int bin = 0; bin < kBinCount; ++bin) {
        MasterLayer* ml = GetValidMasterLayer(bin);
        if (!ml || !document) continue;
        int layer = -1;
        bool restore = false;
        const int shot = ml->source->GetShotIDWithPreviewState(layer, restore);
        if (layer < 0 || shot == -1 || !restore) continue;
        document->SetLastClickedShot(shot);
        document->SetShotOnLayer(gxDocument::TheaterLayerToDocLayer(layer), shot);
        if (actions) actions->GoPreview();
        nothing = false;
    }
    return nothing;
}

// ---- selection

gx_master_layer gxmShotGlass::SelectedLayerID() const {
    if (fActiveBin >= 0 && fActiveBin < kBinCount) return bin_layer(fActiveBin);
    return gxmBaseShotGlass::SelectedLayerID();
}

bool gxmShotGlass::GetSelectedShot(int& assetID) {
    assetID = 0;
    MasterLayer* ml = GetValidMasterLayer(fActiveBin);
    return ml && ml->source->GetSelectedAssetID(assetID) == 0 && assetID != 0;
}

int gxmShotGlass::GetShotsForLayer(gx_master_layer layer, zList<int>& out) {
    const gx_master_layer docLayer = gxDocument::TheaterLayerToDocLayer(static_cast<int>(layer));
    for (int bin = 0; bin < kBinCount; ++bin) {
        if (bin_layer(bin) != docLayer) continue;
        MasterLayer* ml = GetValidMasterLayer(bin);
        if (!ml || ml->source->AssetCount() == 0) return -1;
        for (int i = 0, n = ml->source->AssetCount(); i < n; ++i)
            out.Append(ml->source->AssetIDAtIndex(i));
        return 0;
    }
    return -1;
}

int gxmShotGlass::add_source_and_shot(const char* uniqueID) {
    const int shot = gxShotGlass::add_source_and_shot(uniqueID);
    if (shot > 0)
        if (MasterLayer* ml = GetValidMasterLayer(fActiveBin)) ml->grid->DataSource_DimensionChanged();
    return shot;
}

bool gxmShotGlass::IconsAreLive() {
    gxAppFunctions* app = Basket().AppFunctions();
    return app && app->GetLiveIconState();
}

unsigned gxmShotGlass::GetLiveIconFPS() {
    gxAppFunctions* app = Basket().AppFunctions();
    const int fps = app ? app->GetLiveIconFPS() : 0;
    return fps > 0 ? static_cast<unsigned>(fps) : 15;
}

int gxmShotGlass::bin_of_view(int viewID) {
    LockRead();
    eView* view = ViewByID(viewID);
    const int bin = view ? view->AsInt32(kMasterLayerName, -1) : -1;
    UnlockRead();
    return bin;
}

void gxmShotGlass::deselectAll(int keep) {
    for (int bin = 0; bin < kBinCount; ++bin) {
        MasterLayer* ml = bin == keep ? nullptr : GetValidMasterLayer(bin);
        if (!ml || ml->source->SelectedRow() < 0) continue;
        ml->source->Select_DeselectAll();
        ml->grid->NeedsRedraw();
    }
}

bool gxmShotGlass::handle_GridSelChanged(unsigned, zRecord* message, zRecord*, zRecord*) {
    const int bin = message ? bin_of_view(zTable::Msg_RecordID(message)) : -1;
    deselectAll(bin);
    fActiveBin = bin;
    make_selection_current_shot(false);
    fGridDoubleClicked = false;
    if (Basket().document && Basket().document->AutoLive_IsOn()) OneShot_Start(kAutoLiveDelayMs);
    int shot = 0;
    if (GetSelectedShot(shot)) SetLastTouchedAssetID(shot);
    fRefreshAt = now_ms() + kRefreshDelayMs;
    return true;
}

bool gxmShotGlass::handle_GridDblClick(unsigned, zRecord* message, zRecord*, zRecord*) {
    fGridDoubleClicked = true;
    fActiveBin = message ? bin_of_view(zTable::Msg_RecordID(message)) : -1;
    int shot = 0;
    if (GetSelectedShot(shot)) {
        SetLastTouchedAssetID(shot);
        HandleCommand("cmd_shot_edit");
    }
    return true;
}

void gxmShotGlass::OneShot_Fire() {
    if (fGridDoubleClicked) return;
    if (gxActions* actions = Basket().Actions())
        actions->Go(SelectedLayerID(), false, 0, gxActions::kGoAsync, -1);
}

void gxmShotGlass::make_selection_current_shot(bool goLive) {
    gxDocument* document = Basket().document;
    if (!document) return;
    int shot = 0;
    if (!GetSelectedShot(shot)) {
        document->SetLastClickedShot(0);
        return;
    }
    document->SetLastClickedShot(shot);
    document->SetShotOnLayer(SelectedLayerID(), shot);
    ClearInPreviewFlagForOtherShotsOnLayer(SelectedLayerID(), shot);
    gxActions* actions = Basket().Actions();
    if (!actions) return;
    actions->GoPreview();
    if (goLive && document->AutoLive_IsOn())
        actions->Go(SelectedLayerID(), false, 0, gxActions::kGoAsync, -1);
}

// ---- layers

bool gxmShotGlass::handle_LayerClick(unsigned, zRecord* message, zRecord* changed, zRecord*) {
    const int id = message ? zTable::Msg_RecordID(message) : 0;
    gx_master_layer layer = kgxMasterLayerNormal;
    for (int i = 0; i < 10; ++i)
        if (id != 0 && fLayerViewIDs[i] == id) layer = bin_layer(i % 5);
    if (changed && changed->As4CCCC(kPartClicked, 0) == kIconPart) {
        const int n = static_cast<int>(layer - kgxMasterLayerTitle);
        layer_visibility_command(n);
        return true;
    }
    select_layer(layer);
    return true;
}

void gxmShotGlass::select_layer(gx_master_layer layer) {
    fActiveBin = -1;
    LockWrite();
    screen_to_filter();
    SetSelectedLayerID(layer);
    layer_to_screen();
    UnlockWrite();
}

void gxmShotGlass::layer_to_screen() {
    const gx_master_layer selected = SelectedLayerID();
    for (int bin = 0; bin < kBinCount; ++bin) {
        eView* button = fLayerViewIDs[bin] ? ViewByID(fLayerViewIDs[bin]) : nullptr;
        eView* grand =
            button && button->Parent() ? dynamic_cast<eView*>(button->Parent()->Parent()) : nullptr;
        if (!grand) continue;
        const bool on = bin_layer(bin) == selected;
        grand->SetColor(kColour, on ? zColor(181, 213, 255, 255) : zColor(150, 150, 150, 255));
    }
    gxmBaseShotGlass::layer_to_screen();
}

void gxmShotGlass::layer_visibility_command(int n) {
    gxDocument* document = Basket().document;
    const bool valid = n >= 0 && n < kBinCount;
    const gx_master_layer layer = valid ? bin_layer(n) : kgxMasterLayerNormal;
    // What was applied last is what this document keeps, whichever of its
    // windows applied it: remembered anywhere else, a click in another
    // window or another document's window would read as the menu's and
    // undo itself.
    bool applied = valid ? fLayerShown[n] : true;
    if (valid && document) document->GetLayerVisibility(layer, &applied);
    bool value = true;
    LockWrite();
    eView* box = valid ? ViewFindByName(numbered("gxm_master_layer_cb_%d", n).c_str()) : nullptr;
    if (box) {
        value = box->AsBool(kValue, true);
        // Equal to what was applied last: the box did not change it, the menu did.
        if (value == applied) {
            value = !value;
            box->SetBool(kValue, value);
            box->NeedsRedraw();
        }
        fLayerShown[n] = value;
    }
    UnlockWrite();
    if (gxActions* actions = Basket().Actions())
        actions->SetLayerVisiblity(layer, value, gxActions::kViewPreview);
    if (document) document->SetLayerVisibility(layer, value);
}

gx_master_layer gxmShotGlass::IndicatorLayer(int layer) {
    return layer >= 0 && layer < kBinCount ? bin_layer(layer) : kgxMasterLayerNormal;
}

bool gxmShotGlass::handle_LayerVisibility(const zRecord* message) {
    if (!message) return false;
    LockRead();
    eView* view = ViewByID(zTable::Msg_RecordID(message));
    const bool visible = view ? view->AsBool(kValue, true) : true;
    const int layer = view ? view->AsInt32("layer", 0) : 0;
    const int live = view ? view->AsInt32("live", 0) : 0;
    UnlockRead();
    const gx_master_layer master = IndicatorLayer(layer);
    if (gxActions* actions = Basket().Actions())
        actions->SetLayerVisiblity(master, visible,
                                   live != 0 ? gxActions::kViewLive : gxActions::kViewPreview);
    if (gxDocument* document = Basket().document) document->SetLayerVisibility(master, visible);
    return true;
}

void gxmShotGlass::move_selected_to_layer(gx_master_layer layer) {
    gxDocument* document = Basket().document;
    int shot = 0;
    if (!document || !GetSelectedShot(shot)) return;
    zRecord change;
    change.SetInt32(kBeCreatedForLayer, gxDocument::DocLayerToTheaterLayer(layer));
    document->AssetManager()->UpdateAssetInformation(shot, change);
    redraw_all_grids();
}

void gxmShotGlass::go_to_shot_index_by_offset(int offset) {
    if (!fFilter || !fSource || !fAssetGlass) return;
    const int count = fFilter->CountAssets();
    int index = -1;
    if (count == 0 || fSource->GetSelectedAssetIndex(index) != 0 || index < 0) return;
    int next = index + offset;
    if (next < 0) next += count;
    if (next >= count) next -= count;
    fAssetGlass->SetSelectedAssetID(fFilter->AssetAt(next));
    make_selection_current_shot(true);
}

void gxmShotGlass::select_shot_by_number(const char* key) {
    gxDocument* document = Basket().document;
    if (!document || !key) return;
    zList<int> shots;
    document->GetShotAssetsIDForKey(key, shots);
    gxActions* actions = Basket().Actions();
    for (int shot : shots) {
        zRecord info;
        if (document->AssetManager()->GetAssetInformation(shot, info) != 0) continue;
        const gx_master_layer layer =
            gxDocument::TheaterLayerToDocLayer(bAssetAccessorRO(&info).CreatedForLayer());
        document->SetLastClickedShot(shot);
        document->SetShotOnLayer(layer, shot);
        if (!actions) continue;
        actions->GoPreview();
        if (document->AutoLive_IsOn()) actions->Go(layer, false, 0, gxActions::kGoAsync, -1);
    }
}

// ---- commands

bool gxmShotGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (gxmBaseShotGlass::HandleCommand(command)) return true;
    gxDocument* document = Basket().document;
    int n = 0;
    if (std::strcmp(command, "cmd_bin_gear_clicked") == 0) return true;
    if (starts(command, "cmd_bin_grow_layer_up_")) {
        if (number_after(command, "cmd_bin_grow_layer_up_", n)) GrowLayer(n, 1);
        return true;
    }
    if (starts(command, "cmd_bin_grow_layer_down_")) {
        if (number_after(command, "cmd_bin_grow_layer_down_", n)) GrowLayer(n, -1);
        return true;
    }
    if (starts(command, "cmd_show_layer_context_menu_")) {
        if (number_after(command, "cmd_show_layer_context_menu_", n) && n >= 0 && n < kBinCount) {
            zRecord menu;
            eMenuRecord(menu).Item_Add("Rename Layer...", false, "cmd_rename_layer", nullptr);
            // Then the ways of adding a shot to this layer.
            fActiveBin = n;
            eMenuRecord(menu).Item_Add("---", false, "", nullptr);
            BuildAddShotMenu(menu, true);
            LockWrite();
            eView* button = ViewFindByName(numbered("gxm_master_layer_%d", n).c_str());
            const int chosen = button ? button->DoPopupNow(menu, -1) : -1;
            const int id = button ? button->RecordID() : 0;
            UnlockWrite();
            if (chosen == 0) {
                renameLayerByViewID(id);
            } else if (chosen > 0 && chosen < menu.ChildCount()) {
                const zString item(menu.Child(static_cast<unsigned>(chosen))->AsCString(kCommandID, ""));
                if (item.Length()) TriggerCommand(item.Str());
            }
        }
        return true;
    }
    if (starts(command, "cmd_bin_button_")) {
        if (number_after(command, "cmd_bin_button_", n) && n >= 0 && n < kBinCount) {
            fActiveBin = n;
            if (MasterLayer* ml = GetValidMasterLayer(n)) DoBinButtonPopup(ml->button, true);
        }
        return true;
    }
    if (starts(command, "cmd_add_grp_")) {
        add_shot_for_new_source(command + std::strlen("cmd_add_grp_"));
        return true;
    }
    if (std::strcmp(command, "cmd_launch_glimmerpost") == 0) {
        launch_glimmerpost();
        return true;
    }
    if (std::strcmp(command, "cmd_new_playlist_shot") == 0) {
        if (document) {
            int asset = 0, shot = 0;
            const int layer = gxDocument::DocLayerToTheaterLayer(SelectedLayerID());
            if (gxShotUtils::CreatePlaylistShot(*document, &asset, &shot, layer) == 0 && asset) {
                set_dirty();
                new_shot_added(asset);
            }
        }
        return true;
    }
    if (std::strcmp(command, "cmd_toggle_shot_layers") == 0) {
        LockWrite();
        eView* panel = ViewFindByName("gxm_layer_panel");
        set_layer_panel_visibility(!(panel && panel->IsVisible(false)));
        UnlockWrite();
        return true;
    }
    if (std::strcmp(command, "cmd_shot_delete") == 0) {
        int shot = 0;
        if (GetSelectedShot(shot)) {
            delete_shot(shot);
            make_selection_current_shot(true);
        }
        return true;
    }
    if (std::strcmp(command, "cmd_shot_delete_touched") == 0) {
        int selected = 0;
        const bool wasSelected = GetSelectedShot(selected) && selected == LastTouchedAssetID();
        if (LastTouchedAssetID() >= 1) gxShotGlass::HandleCommand(command);
        if (wasSelected) make_selection_current_shot(true);
        return true;
    }
    if (std::strcmp(command, "cmd_open_inspector") == 0 ||
        std::strcmp(command, "cmd_toggle_inspector") == 0) {
        edit_shot(true);
        return true;
    }
    if (starts(command, "cmd_shot_move_to_")) {
        gx_master_layer layer = 0;
        if (number_after(command, "cmd_shot_move_to_", n) && n >= 0 && n < gxDocument::kLayerCount &&
            gxDocument::LayerByIndex(&layer, n) == 0)
            move_selected_to_layer(layer);
        return true;
    }
    static const char* const kMoves[] = {"cmd_shot_move_text", "cmd_shot_move_foreground",
                                         "cmd_shot_move_normal", "cmd_shot_move_background",
                                         "cmd_shot_move_audio"};
    static const char* const kGoes[] = {"cmd_go_text_layer", "cmd_go_fore_layer", "cmd_go_normal_layer",
                                        "cmd_go_back_layer", "cmd_go_audio_layer"};
    for (int bin = 0; bin < kBinCount; ++bin) {
        if (std::strcmp(command, kMoves[bin]) == 0) {
            move_selected_to_layer(bin_layer(bin));
            return true;
        }
        if (std::strcmp(command, kGoes[bin]) == 0) {
            select_layer_by_index(bin);
            return true;
        }
    }
    if (std::strcmp(command, "cmd_autolive_toggle") == 0) {
        if (document) document->AutoLive_UserClickedCheckbox(!document->AutoLive_IsOn());
        return true;
    }
    if (std::strcmp(command, "cmd_next_shot") == 0 || std::strcmp(command, "cmd_prev_shot") == 0) {
        go_to_shot_index_by_offset(command[4] == 'n' ? 1 : -1);
        return true;
    }
    if (starts(command, "cmd_shot_select_option_")) {
        select_shot_by_number(command + std::strlen("cmd_shot_select_option_"));
        return true;
    }
    if (starts(command, "cmd_shot_select_function_")) {
        select_shot_by_number(command + std::strlen("cmd_shot_select_function_"));
        return true;
    }
    if (starts(command, "cmd_add_asset_shot_") && number_after(command, "cmd_add_asset_shot_", n))
        return true;
    if (starts(command, kCmdChangePictureAsset)) {
        int tag = 0, asset = 0;
        bShot shot;
        if (std::sscanf(command + kCmdChangePictureAssetLen, "%d_%d", &tag, &asset) == 2 &&
            GetLastTouchedShot(shot) == 0)
            changeShotAsset(shot, tag, asset, false);
        return true;
    }
    if (starts(command, kCmdChangeAudioAsset)) {
        bShot shot;
        if (number_after(command, kCmdChangeAudioAsset, n) && GetLastTouchedShot(shot) == 0)
            changeAudioShotAsset(shot, n, false);
        return true;
    }
    if (starts(command, kCmdChangeTemplate)) {
        if (number_after(command, kCmdChangeTemplate, n)) applyTemplateToCurrentShot(n, true);
        return true;
    }
    if (starts(command, "cmd_main_layer_")) {
        if (number_after(command, "cmd_main_layer_", n)) layer_visibility_command(n);
        return true;
    }
    return gxShotGlass::HandleCommand(command);
}

void gxmShotGlass::Menu_RebuildItem(zRecord& item, const char* menuName, const char* command) {
    gxmBaseShotGlass::Menu_RebuildItem(item, menuName, command);
    eMenuRecord entry(item);
    if (menuName &&
        (std::strcmp(menuName, "menu_MoveToLayer") == 0 || std::strcmp(menuName, "menu_GoToLayer") == 0 ||
         std::strcmp(menuName, "menu_ActivateLayer") == 0))
        entry.SetDimmed(false);
    if (!command) return;
    if (std::strcmp(command, "cmd_toggle_shot_layers") == 0) {
        LockRead();
        eView* panel = ViewFindByName("gxm_layer_panel");
        entry.SetChecked(panel && panel->IsVisible(false));
        UnlockRead();
        entry.SetDimmed(false);
        return;
    }
    // Go-to and open-layer items carry the layer's name.
    static const char* const kLayerItems[][2] = {{"cmd_go_text_layer", "cmd_open_text_layer"},
                                                 {"cmd_go_fore_layer", "cmd_open_fore_layer"},
                                                 {"cmd_go_normal_layer", "cmd_open_norm_layer"},
                                                 {"cmd_go_back_layer", "cmd_open_back_layer"},
                                                 {"cmd_go_audio_layer", "cmd_open_audio_layer"}};
    for (int bin = 0; bin < kBinCount; ++bin)
        for (int kind = 0; kind < 2; ++kind) {
            if (std::strcmp(command, kLayerItems[bin][kind]) != 0) continue;
            zString name;
            if (Basket().document && Basket().document->GetLayerName(bin_layer(bin), name) == 0)
                entry.SetTitle(name.Str());
            if (kind == 0) entry.SetDimmed(false);
            return;
        }
    // What this glass (or the shot glass under it) does whatever is selected.
    static const char* const kAlways[] = {
        "cmd_toggle_inspector", "cmd_new_glimmerpost",   "cmd_autolive_toggle", "cmd_open_inspector",
        "cmd_add_empty_shot",   "cmd_new_playlist_shot", "cmd_add_video_shot",  "cmd_add_picture_shot",
        "cmd_add_music_shot",   "cmd_add_title_shot",    "cmd_next_shot",       "cmd_prev_shot"};
    for (const char* always : kAlways)
        if (std::strcmp(command, always) == 0) {
            entry.SetDimmed(false);
            return;
        }
    static const char* const kMoves[] = {"cmd_shot_move_text", "cmd_shot_move_foreground",
                                         "cmd_shot_move_normal", "cmd_shot_move_background",
                                         "cmd_shot_move_audio"};
    int shot = 0;
    const bool selected = GetSelectedShot(shot);
    gxDocument* document = Basket().document;
    for (int bin = 0; bin < kBinCount; ++bin) {
        if (std::strcmp(command, kMoves[bin]) != 0) continue;
        zString name;
        if (document && document->GetLayerName(bin_layer(bin), name) == 0) entry.SetTitle(name.Str());
        entry.SetDimmed(!selected);
        return;
    }
    int n = 0;
    if (starts(command, "cmd_main_layer_") && number_after(command, "cmd_main_layer_", n) && n >= 0 &&
        n < kBinCount) {
        zString name;
        if (document && document->GetLayerName(bin_layer(n), name) == 0) entry.SetTitle(name.Str());
        entry.SetDimmed(false);
        LockRead();
        eView* box = ViewFindByName(numbered("gxm_master_layer_cb_%d", n).c_str());
        entry.SetChecked(box ? box->AsBool(kValue, true) : true);
        UnlockRead();
    }
}

void gxmShotGlass::WindowModalAlert_Response(int what, int button, bool box) {
    gxAppFunctions* app = Basket().AppFunctions();
    if (static_cast<unsigned>(what) == z4CC("aliv") && box && app)
        app->SetDialogCheckbox("autolive_info", true);
    gxmBaseShotGlass::WindowModalAlert_Response(what, button, box);
}

// ---- window information, ticker, messages

void gxmShotGlass::GetWindowInformation(zRecord& out) {
    gxmBaseShotGlass::GetWindowInformation(out);
    LockRead();
    eView* panel = ViewFindByName("gxm_layer_panel");
    out.SetBool("layer_panel_open", panel && panel->IsVisible(false));
    UnlockRead();
}

void gxmShotGlass::SetWindowInformation(const zRecord& in) {
    gxmBaseShotGlass::SetWindowInformation(in);
    if (!in.AsBool("layer_panel_open", false)) return;
    LockWrite();
    if (eView* panel = ViewFindByName("gxm_layer_panel")) panel->SetVisibility(true);
    UnlockWrite();
}

void gxmShotGlass::Prefs_Changed(zRecord& prefs) {
    gxmBaseShotGlass::Prefs_Changed(prefs);
    LockWrite();
    if (eView* bar = ViewFindByName("gxm_layer_splitter_bar"); bar && !bar->IsVisible(false)) {
        bar->SetVisibility(true);
        bar->ForceReLayout(0, 0);
    }
    UnlockWrite();
}

void gxmShotGlass::Ticker_Tick(long long now) {
    trace_bin_counts();
    for (int bin = 0; bin < kBinCount; ++bin)
        if (MasterLayer* ml = GetValidMasterLayer(bin))
            if (ml->source->AwaitedIconsArrived()) ml->grid->NeedsRedraw();
    if (fRefreshAt && fRefreshAt < now) {
        fRefreshAt = 0;
        RefreshShotState();
    }
    // Once per tick: a shot that cannot be put back would otherwise hold
    // the main thread here for good.
    if (!(fPreviewRestored && fRestoreCount > 1)) {
        fPreviewRestored = RestoreShotsOnPreview();
        ++fRestoreCount;
    }
    const unsigned fps = GetLiveIconFPS();
    if (!IconsAreLive() || !fInMainWindow ||
        now - fLastLivePass < static_cast<long long>(1000 / (fps ? fps : 1)))
        return;
    if (fLiveListAt && fLiveListAt > now) {
        fLiveListAt = 0;
        rebuildLiveShotList();
    }
    fLastLivePass = now;
    if (bMediaIcons* icons = Basket().MediaIcons())
        for (int asset : fLiveShots)
            icons->DirtyIcon(asset);
}

bool gxmShotGlass::handle_Default(unsigned what, zRecord* message, zRecord* changed, zRecord* old) {
    const bool result = gxmBaseShotGlass::handle_Default(what, message, changed, old);
    gxDocument* document = Basket().document;
    if (!message || !document) return result;
    const int table = message->AsInt32(zRecord::kTableIDVar, 0);
    const int record = zTable::Msg_RecordID(message);
    const int assetTable = document->AssetManager()->TableID();
    if (what == zTable::kNewRecord || what == zTable::kDeleted) {
        if (record && table == assetTable) redraw_all_grids();
        return result;
    }
    if (what != zTable::kModified) return result;
    const long long now = now_ms();
    if (table == document->Table().TableID() && record == document->AutoLiveID()) {
        if (changed && changed->ExistsID(kValue)) AutoLiveChanged(changed->AsBool(kValue, false));
    } else if (table == document->Table().TableID() && record == document->GoActionID()) {
        fRefreshAt = now + kRefreshDelayMs;
    } else if (document->LiveShow() && table == document->LiveShow()->TableID()) {
        fRefreshAt = now + kRefreshDelayMs;
        LockWrite();
        layer_visibility_to_screen();
        UnlockWrite();
    }
    if (table == document->Table().TableID() && record == document->GetLayerVisibilityID())
        UpdateLayerVisibiliy();
    if (changed && std::strcmp(changed->AsCString(kCommandID, ""), "cmd_gxm_layer_vis") == 0)
        return handle_LayerVisibility(message);
    if (changed) {
        if (changed->ExistsID(kBeIconChanged)) {
            IconChanged(record);
        } else if (table == assetTable && !changed->ExistsID(eView::kVisible)) {
            if (!changed->ExistsName(gxmAssetDataSource::kStateKey)) fRefreshAt = now + kRefreshDelayMs;
            fLiveListAt = now + 500;
        }
    }
    if (table == assetTable) redraw_all_grids();
    return result;
}

// ---- live icons, layer names, auto-live

void gxmShotGlass::rebuildLiveShotList() {
    while (!fLiveShots.IsEmpty())
        fLiveShots.RemoveFirst();
    gxDocument* document = Basket().document;
    if (!document) return;
    bTheaterShow& show = *document->LiveShow();
    std::vector<int> shots;
    for (int bin = 0; bin < kBinCount; ++bin)
        if (MasterLayer* ml = GetValidMasterLayer(bin))
            for (int i = 0, n = ml->source->AssetCount(); i < n; ++i)
                shots.push_back(ml->source->AssetIDAtIndex(i));
    auto shows_live = [&](int asset) {
        bShot shot;
        return bShotUtils::GetShotForShotAssetID(show, asset, shot) == 0 &&
               bShotUtils::ShotHasAnyLiveVideoAssets(show, shot);
    };
    for (int asset : shots) {
        zRecord info;
        if (document->AssetManager()->GetAssetInformation(asset, info) != 0) continue;
        if (bAssetAccessorRO(&info).IsPlaylistShot()) {
            gxPlaylistShot playlist(*document, Basket().Actions(), asset);
            for (int m = 0, members = playlist.AssetCount(); m < members; ++m)
                if (shows_live(playlist.GetAssetAtIndex(m))) fLiveShots.Append(playlist.GetAssetAtIndex(m));
        } else if (shows_live(asset)) {
            fLiveShots.Append(asset);
        }
    }
}

void gxmShotGlass::renameLayerByViewID(int viewID) {
    for (int i = 5; i < 10; ++i)
        if (viewID != 0 && fLayerViewIDs[i] == viewID) viewID = fLayerViewIDs[i - 5];
    LockWrite();
    eView* button = ViewByID(viewID);
    const int layer = button ? button->AsInt32("layer", -1) : -1;
    const zString title(button ? button->AsCString(kTitle, "") : "");
    UnlockWrite();
    if (layer < 0) return;
    fActiveBin = layer < kBinCount ? layer : fActiveBin;
    eDialogOptions options(kRenameLayer, "p_rename_layer", "", true);
    options.button2 = "dialog_cancel";
    options.text = ePatois::Lookup(title.Str());
    WindowModalRequest(options);
}

void gxmShotGlass::WindowModalRequest_Response(int what, int button, const char* text) {
    if (static_cast<unsigned>(what) == kRenameLayer && button == 1 && text && Basket().document) {
        const gx_master_layer layer = SelectedLayerID();
        Basket().document->SetLayerName(layer, text);
        const int bin = static_cast<int>(layer - kgxMasterLayerTitle);
        if (bin >= 0 && bin < kBinCount) {
            LockWrite();
            DataToScreen_Title(fLayerViewIDs[bin], text);
            UnlockWrite();
            zTrace::Default()->TraceNote("shot bins: layer %d named \"%s\"\n", bin + 1, text);
        }
    }
    gxmBaseShotGlass::WindowModalRequest_Response(what, button, text);
}

void gxmShotGlass::ThrowOptionalAutoLiveDialog() {
    gxDocument* document = Basket().document;
    gxAppFunctions* app = Basket().AppFunctions();
    if (!document || document->AutoLive_IsOn() || AnyWindowDialogsActive() ||
        (app && app->GetDialogCheckbox("autolive_info")))
        return;
    eDialogOptions options(kAutoLiveAlert, "autolive_alert", "autolive_alert2", true);
    options.box = "dialog_do_not_tell_again";
    WindowModalAlert(options);
}

void gxmShotGlass::UpdateAutoLiveUI() {
    gxDocument* document = Basket().document;
    if (!document) return;
    const bool flipFlop = document->FlipFlop_IsOn();
    eView* go = ViewFindByName("gxm_go");
    eView* flip = ViewFindByName("gxm_go_flipflop");
    if (go) go->SetVisibility(!flipFlop);
    if (flip) flip->SetVisibility(flipFlop);
    eView* shown = flipFlop ? flip : go;
    const bool on = document->AutoLive_IsOn();
    if (shown && shown->AsBool("alt.", false) != on) shown->SetBool("alt.", on, 2);
    for (eView* button : {go, flip})
        if (button) button->ForceReLayout(0, 0);
}

void gxmShotGlass::change_gui_for_autolive(bool on) {
    static const struct {
        const char* view;
        const char* tipOn;
        const char* tipOff;
    } kTips[] = {
        {"gxm_preview_vistrel", "tip_preview_video_view_autolive_on", "tip_preview_video_view_autolive_off"},
        {"gxm_live_vistrel", "tip_live_video_view_autolive_on", "tip_live_video_view_autolive_off"},
        {"gxm_go", "tip_go_autolive_on", "tip_go_autolive_off"},
        {"gxm_autolive", "tip_autolive_on", "tip_autolive_off"},
        {"gxm_autolive_text", "tip_autolive_on", "tip_autolive_off"}};
    LockWrite();
    for (const auto& t : kTips)
        if (eView* view = ViewFindByName(t.view)) {
            view->SetCString("ttip", on ? t.tipOn : t.tipOff, 2);
            view->NeedsRedraw();
        }
    // The program view keeps its settings under the application's preferences.
    if (eView* live = ViewFindByName("gxm_live_vistrel")) {
        live->SetCString(z4CC("prNm"), fPrefsName.Str(), 2);
        live->SetInt32(z4CC("prID"), kLiveViewPrefsID, 2);
        live->SetBool(kValue, true, 2);
    }
    if (eView* text = ViewFindByName("gxm_autolive_text"))
        text->SetCString(kTitle, "autolive_checkbox_title_live", 2);
    if (eView* label = ViewFindByName("gxm_static_autolive")) {
        if (fInMainWindow) {
            label->SetCString(kTitle, on ? "autolive_static_title_live" : "autolive_static_title_preview", 2);
        } else {
            label->SetCString(kTitle, "", 2);
            label->SetVisibility(false);
        }
        // The sentence wraps in the narrow switcher column: the label takes the height of its lines
        // and the views below it move.
        if (eCommon_cocoa_view::FitHeightToTitle(label) != 0) label->NeedsRedraw();
    }
    UnlockWrite();
}

void gxmShotGlass::AutoLiveChanged(bool on) {
    LockWrite();
    UpdateAutoLiveUI();
    UnlockWrite();
    change_gui_for_autolive(on);
}

bool gxmShotGlass::handle_ScrollWidthChange(unsigned, zRecord*, zRecord* changed, zRecord* old) {
    // The bins wrap their cells anew when the width they have changes.
    if (!changed || !changed->ExistsID(eView::kFrame)) return true;
    const zRect now = changed->AsRect(eView::kFrame, zRect());
    const zRect before = old && old->ExistsID(eView::kFrame) ? old->AsRect(eView::kFrame, zRect()) : zRect();
    if (old && old->ExistsID(eView::kFrame) && now.right - now.left == before.right - before.left)
        return true;
    redraw_all_grids();
    return true;
}

// ---- adding shots: header bar, right-clicks, new sources, companion sender

bool gxmShotGlass::handle_HeaderButton(unsigned, zRecord* message, zRecord*, zRecord*) {
    LockRead();
    eView* view = message ? ViewByID(zTable::Msg_RecordID(message)) : nullptr;
    const zString name(view && view->Name() ? view->Name() : "");
    UnlockRead();
    zRecord menu;
    eMenuRecord items(menu);
    gxDocument* document = Basket().document;
    bool needsShot = false;
    if (name == "main_window_hdr_btn_live") {
        // The sources there are, and a new one of each kind the user may
        // add (a screen capture, a network camera): without a camera on the
        // machine the popup would otherwise offer nothing to take live.
        if (gxGUIUtils::BuildSourcePopup(menu, *fSourceList, Sources(), 3,
                                         document ? document->AssetManager() : nullptr, "p_gxm_add_live_shot",
                                         "cmd_add_source_shot_%ld", "cmd_add_grp_%s", nullptr,
                                         ePatois::Lookup("p_source_presenter"), false, 0, false) > 0)
            items.Item_Add("---", false, "", nullptr);
        items.Item_Add(ePatois::Lookup("p_source_presenter"), false, "cmd_launch_glimmerpost", nullptr);
    } else if (name == "main_window_hdr_btn_text") {
        items.Item_Add("Add New Title Shot", false, "cmd_add_title_shot", nullptr);
    } else if (name == "main_window_hdr_btn_file") {
        buildFileButtonPopup(menu, true);
    } else if (name == "main_window_hdr_btn_screen") {
        buildGlimmerpostPopup(menu, false);
    } else {
        bShot shot;
        int selected = 0;
        const bool bound = name == "main_window_hdr_btn_audio"
                               ? GetLastTouchedShot(shot) == 0
                               : GetSelectedShot(selected) &&
                                     (SetLastTouchedAssetID(selected), GetLastTouchedShot(shot) == 0);
        // The blank shot's sources do not change: its own alert, not the one about no selection.
        if (bound && blankShotDisallowed(shot)) return true;
        if (bound && name == "main_window_hdr_btn_audio")
            buildChangeShotAudioPopup(shot, menu);
        else if (bound && name == "main_window_hdr_btn_template")
            buildChangeShotTemplatePopup(shot, menu);
        else if (bound && name == "main_window_hdr_btn_picture")
            buildChangeShotImagePopup(shot, menu);
        needsShot = true;
    }
    if (needsShot && menu.ChildCount() == 0) {
        eDialogOptions options(0, "p_modify_shot_no_selection", "p_modify_shot_no_selection2", true);
        WindowModalAlert(options);
        return true;
    }
    if (name.Length()) DoPopupNowOnButton(name.Str(), menu, true);
    return true;
}

bool gxmShotGlass::handle_GridRightClick(unsigned, zRecord* message, zRecord*, zRecord*) {
    // Beside the shots of a bin: the ways of adding a shot to it.
    const int bin = message ? bin_of_view(zTable::Msg_RecordID(message)) : -1;
    if (bin < 0 || bin >= kBinCount) return true;
    fActiveBin = bin;
    zRecord menu;
    BuildAddShotMenu(menu, true);
    zString command;
    if (eMacUtils::DoPopupCmd_cocoa(command, zPoint(32767, 32767), menu, 0) && command.Length())
        TriggerCommand(command.Str());
    return true;
}

bool gxmShotGlass::handle_LayerDoubleClick(unsigned, zRecord* message, zRecord*, zRecord*) {
    const int id = message ? zTable::Msg_RecordID(message) : 0;
    if (id != 0) renameLayerByViewID(id);
    return true;
}

bool gxmShotGlass::handle_TrackBinHandleBegin(unsigned, zRecord* message, zRecord*, zRecord*) {
    LockRead();
    eView* handle = message ? ViewByID(zTable::Msg_RecordID(message)) : nullptr;
    const int bin = handle ? handle->AsInt32("masterLayer", -1) : -1;
    if (MasterLayer* ml = GetValidMasterLayer(bin)) fTrackStartRect = ml->area->Frame();
    UnlockRead();
    return true;
}

bool gxmShotGlass::handle_TrackBinHandle(unsigned, zRecord* message, zRecord*, zRecord*) {
    if (!fBinScrollView) return true;
    LockWrite();
    eView* handle = message ? ViewByID(zTable::Msg_RecordID(message)) : nullptr;
    const int bin = handle ? handle->AsInt32("masterLayer", -1) : -1;
    MasterLayer* ml = GetValidMasterLayer(bin);
    if (handle && ml) {
        const zPoint now = handle->AsPoint(kTrackPoint, zPoint());
        const zPoint began = handle->AsPoint(kTrackBegin, now);
        int delta = now.y - began.y;
        // A top handle grows its bin upwards: dragging it up makes the bin taller.
        const bool upwards = *handle->AsCString("resize_direction", "") == 'u';
        fBinScrollView->SetBool("inverted_grow", upwards);
        if (upwards) delta = -delta;
        const int height = height_of(fTrackStartRect) + delta;
        // Never shorter than the bin's own rows: its layer button, a row of
        // cells and its handles. (The area's own minimum is the height last
        // set, so it cannot be the floor: the bin could then never shrink.)
        const int around = std::max(0, height_of(ml->area->Frame()) - height_of(ml->gridView->Frame()));
        const int floor = ml->gridView->AsInt32(eView::kMinHeight, 0) + around;
        if (height >= floor && height > 0) SetMasterLayerHeight(bin, height);
    }
    UnlockWrite();
    return true;
}

bool gxmShotGlass::handle_TrackBinHandleFrame(unsigned, zRecord* message, zRecord*, zRecord*) {
    LockWrite();
    eView* area = message ? ViewByID(zTable::Msg_RecordID(message)) : nullptr;
    const char* name = area ? area->Name() : nullptr;
    const size_t length = name ? std::strlen(name) : 0;
    if (area && length > 0) {
        // The grid inside the bin, however deep.
        eView* grid = nullptr;
        std::vector<eView*> walk{area};
        while (!walk.empty() && !grid) {
            eView* view = walk.back();
            walk.pop_back();
            // The grid's element is "ewGridFlow", its engine "eGridFlow".
            const char* tag = view->AsCString("xTag", view->TypeName());
            if (view != area && tag && std::strstr(tag, "GridFlow")) grid = view;
            for (int i = 0; eView* child = view->Child(i); ++i)
                walk.push_back(child);
        }
        if (grid) {
            const int minHeight = grid->AsInt32(eView::kMinHeight, 0);
            const char last = name[length - 1];
            eView* top = ViewFindByName((std::string("bin_handle_top_") + last).c_str());
            eView* bottom = ViewFindByName((std::string("bin_handle_bot_") + last).c_str());
            const bool room = minHeight < height_of(grid->Frame());
            if (top) top->SetCString("arrowStyle", room ? "*" : "^");
            if (bottom) bottom->SetCString("arrowStyle", room ? "*" : "v");
        }
    }
    UnlockWrite();
    return true;
}

void gxmShotGlass::set_title_from_selected_layer() {
    if (fInMainWindow) return;
    SetTitle(zString(ePatois::Lookup("gxm_master_layers")));
}

void gxmShotGlass::adjustWindowSizetoFitBin(gx_master_layer layer) {
    const int bin = static_cast<int>(layer - kgxMasterLayerTitle);
    if (bin < 0 || bin >= kBinCount) return;
    auto* window = Sash() ? dynamic_cast<eWindow*>(Sash()->Window()) : nullptr;
    LockWrite();
    eView* grid = ViewFindByName(numbered("gxm_gridflow_%d", bin).c_str());
    eView* area = ViewFindByName(numbered("bin_area_%d", bin).c_str());
    eView* root = grid ? grid->Root() : nullptr;
    MasterLayer* ml = GetValidMasterLayer(bin);
    if (window && grid && area && root && ml) {
        // The grid as wide as the window, then the window as tall as the
        // grid needs, within limits.
        const int width = root->Frame().right - root->Frame().left + 1;
        zRect frame = grid->Frame();
        frame.right += (width - 1) - (area->Frame().right - area->Frame().left + 1);
        grid->SetFrame(frame);
        const int needed = ml->grid->CalculateCurrentHeight();
        zRect resized = window->WindowRect();
        resized.right = resized.left + width - 1;
        resized.bottom = resized.top + std::min(needed + 85, 308) - 1;
        window->ResizeWindow(resized);
        const int top = grid->Frame().top;
        if (top != 0) {
            resized.bottom += top + 5;
            window->ResizeWindow(resized);
        }
    }
    UnlockWrite();
}

bool gxmShotGlass::handle_LayerRightClick(unsigned, zRecord* message, zRecord*, zRecord*) {
    const int id = message ? zTable::Msg_RecordID(message) : 0;
    for (int n = 0; n < kBinCount; ++n) {
        if (id == 0 || fLayerViewIDs[n] != id) continue;
        select_layer_by_index(n);
        TriggerCommand(numbered("cmd_show_layer_context_menu_%d", n).c_str());
    }
    return true;
}

void gxmShotGlass::select_layer_by_index(int n) {
    LockWrite();
    eView* root = ViewFindByName("bin_rootview");
    eView* area = ViewFindByName(numbered("bin_area_%d", n).c_str());
    eView* grid = ViewFindByName(numbered("gxm_gridflow_%d", n).c_str());
    if (root && grid && area && fBinScrollView) {
        fBinScrollView->SetPoint(kValue, zPoint(0, grid->Frame().top - root->Frame().top));
        // The bin with its layer button at the top, as far as the bins below allow.
        if (auto* scroller = dynamic_cast<eScrollView_pi*>(fBinScrollView)) {
            const zRect shown = scroller->Frame();
            const long long room = static_cast<long long>(shown.bottom) - shown.top + 1;
            const long long all = static_cast<long long>(root->Frame().bottom) - root->Frame().top + 1;
            const long long offset = std::max(std::min(0LL, room - all),
                                              static_cast<long long>(root->Frame().top) - area->Frame().top);
            scroller->ScrollTo(scroller->ScrollX(), static_cast<int>(offset));
        }
    }
    UnlockWrite();
}

void gxmShotGlass::set_layer_panel_visibility(bool show) {
    eView* panel = ViewFindByName("gxm_layer_panel");
    eView* bar = ViewFindByName("gxm_layer_splitter_bar");
    if (!panel || !bar) return;
    bar->SetFloat(kValue, show ? 1.0f : 0.0f);
    panel->SetVisibility(true);
    bar->ForceReLayout(0, 0);
}

int gxmShotGlass::add_shot_for_new_source(const char* factoryGUID) {
    gxSourcesManager* sources = Sources();
    roRendererFactory2* factory =
        sources && factoryGUID ? sources->GetRendererFactoryForFactoryGUID(factoryGUID) : nullptr;
    zString uniqueID;
    if (!factory || sources->CreateNewSourceForFactory(factory, uniqueID) != 0 || !uniqueID.Length())
        return 0;
    return add_source_and_shot(uniqueID.Str());
}

void gxmShotGlass::launch_glimmerpost() {
    gxGlimmerpost::EnsureRunning(Basket());
    cXMLRPC client(gxGlimmerpost::DefaultURL(), 1.0);
    if (!gxGlimmerpost::IsRunning(client, 3.0)) {
        eDialogOptions options(0, "p_cannot_start_gw", "p_cannot_start_gw2", true);
        WindowModalAlert(options);
        return;
    }
    gxAppFunctions* app = Basket().AppFunctions();
    const zRecord* info = app ? app->ApplicationInfo() : nullptr;
    const bool legacy = info && info->AsBool("legacyGlimmerpost", false);
    if (!cBonjour::SystemHasBonjour() && legacy && !haveAnyShotsWithRemoteGlimmerpost()) addGlimmerpostShot();
}

bool gxmShotGlass::haveAnyShotsWithRemoteGlimmerpost() {
    gxDocument* document = Basket().document;
    if (!document) return false;
    const int layer = gxDocument::DocLayerToTheaterLayer(SelectedLayerID());
    zList<int> shots;
    for (int bin = 0; bin < kBinCount; ++bin)
        if (MasterLayer* ml = GetValidMasterLayer(bin))
            for (int i = 0, n = ml->source->AssetCount(); i < n; ++i)
                shots.Append(ml->source->AssetIDAtIndex(i));
    bTheaterShow& show = *document->LiveShow();
    for (int asset : shots) {
        zRecord info;
        if (document->AssetManager()->GetAssetInformation(asset, info) != 0 ||
            bAssetAccessorRO(&info).CreatedForLayer() != layer)
            continue;
        bShot shot;
        zString host;
        if (bShotUtils::GetShotForShotAssetID(show, asset, shot) == 0 &&
            bShotUtils::GetRPCShotInfo(*document->AssetManager(), shot, host) == 0 &&
            std::strstr(host.Str(), "127.0.0.1"))
            return true;
    }
    return false;
}

void gxmShotGlass::addGlimmerpostShot() {
    gxDocument* document = Basket().document;
    const int asset = document ? gxGlimmerpost::AssetIDForBasket(Basket()) : 0;
    if (!asset) return;
    int shotID = 0;
    const auto layer = static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(SelectedLayerID()));
    bShotUtils::CreateRPCShot(*document->AssetManager(), *document->LiveShow(), &shotID, asset,
                              document->GetDefaultSceneID(), &layer);
    if (!shotID) return;
    bShot shot(shotID, &document->LiveShow()->Theater(), roEventAccessor::kLockPerCall, nullptr);
    const int shotAsset = shot.AssetID();
    if (!shotAsset) return;
    document->AssetManager()->SetAssetPrettyName(shotAsset, ePatois::Lookup("p_gw_pretty_name"));
    set_dirty();
    new_shot_added(shotAsset);
}

void gxmShotGlass::new_shot_added(int assetID) {
    if (to_shot_target(assetID)) return;
    gxmBaseShotGlass::new_shot_added(assetID);
    // The bins lay their cells out again for the new shot.
    redraw_all_grids();
    for (int bin = 0; bin < kBinCount; ++bin)
        if (MasterLayer* ml = GetValidMasterLayer(bin)) ml->grid->DataSource_DimensionChanged();
}

void gxmShotGlass::trace_bin_counts() {
    char counts[64] = "";
    bool changed = false;
    for (int bin = 0; bin < kBinCount; ++bin) {
        MasterLayer* ml = GetValidMasterLayer(bin);
        const int n = ml ? ml->source->AssetCount() : -1;
        changed = changed || n != fTracedCounts[bin];
        fTracedCounts[bin] = n;
        std::snprintf(counts + std::strlen(counts), sizeof counts - std::strlen(counts), bin ? " %d" : "%d",
                      n);
    }
    if (changed) zTrace::Default()->TraceNote("shot bins: %s\n", counts);
}

// ---- layer visibility on the screen

void gxmShotGlass::UpdateLayerVisibiliy() {
    gxDocument* document = Basket().document;
    if (!document) return;
    LockWrite();
    for (int n = 0; n < kBinCount; ++n) {
        bool visible = true;
        document->GetLayerVisibility(bin_layer(n), &visible);
        if (eView* box = ViewFindByName(numbered("gxm_master_layer_cb_%d", n).c_str())) {
            box->SetBool(kValue, visible, 2);
            box->NeedsRedraw();
        }
    }
    UnlockWrite();
}

void gxmShotGlass::change_layer_ui(gx_master_layer layer, int kind) {
    static const struct {
        const char* view;
        int kind;
        gx_master_layer layer;
    } kIndicators[] = {{"gxm_preview_layer_text", 1, kgxMasterLayerTitle},
                       {"gxm_preview_layer_over", 1, kgxMasterLayerOverlay},
                       {"gxm_preview_layer_normal", 1, kgxMasterLayerNormal},
                       {"gxm_preview_layer_under", 1, kgxMasterLayerUnderlay},
                       {"gxm_preview_layer_audio", 1, kgxMasterLayerAudio},
                       {"gxm_layer_text", 1, kgxMasterLayerTitle},
                       {"gxm_layer_over", 1, kgxMasterLayerOverlay},
                       {"gxm_layer_normal", 1, kgxMasterLayerNormal},
                       {"gxm_layer_under", 1, kgxMasterLayerUnderlay},
                       {"gxm_layer_audio", 1, kgxMasterLayerAudio},
                       {"gxm_live_layer_text", 2, kgxMasterLayerTitle},
                       {"gxm_live_layer_over", 2, kgxMasterLayerOverlay},
                       {"gxm_live_layer_normal", 2, kgxMasterLayerNormal},
                       {"gxm_live_layer_under", 2, kgxMasterLayerUnderlay},
                       {"gxm_live_layer_audio", 2, kgxMasterLayerAudio}};
    gxActions* actions = Basket().Actions();
    const bool visible = actions ? actions->GetLayerVisiblity(layer, kind) : true;
    for (const auto& indicator : kIndicators)
        if (indicator.layer == layer && indicator.kind == kind)
            if (eView* view = ViewFindByName(indicator.view)) view->SetBool(kValue, visible, 2);
}

void gxmShotGlass::layer_visibility_to_screen() {
    for (int kind : {gxActions::kViewLive, gxActions::kViewPreview})
        for (int bin = 0; bin < kBinCount; ++bin)
            change_layer_ui(bin_layer(bin), kind);
}
