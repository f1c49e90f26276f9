#include "gxseWindowGlass4.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bBeamFunctions.h"
#include "bMediaIcons.h"
#include "bIcon.h"
#include "bRSTA.h"
#include "bShotEditShow.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "clPicture.h"
#include "eDialog.h"
#include "eFilePanel.h"
#include "eGridList_pi.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "eView.h"
#include "gxActions.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxDocumentKeys.h"
#include "gx3DViewGlass.h"
#include "gxMediaSystem.h"
#include "gxTemplateGlass.h"
#include "moSystemClock.h"
#include "gxseChromaGlass.h"
#include "gxseFilterGlass.h"
#include "gxseMediaGlass.h"
#include "gxseMotionGlass.h"
#include "gxseTextGlass.h"
#include "gxseTimeGlass.h"
#include "gxsePositionGlass.h"
#include "gxseShotGlass.h"
#include "bSceneList.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roEventKeys.h"
#include "roTheater.h"
#include "roPositionSettings.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zTable.h"
#include "zUndo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kIcon = z4CC("icon");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kMark = z4CC("mark");
constexpr unsigned kTimestamp = z4CC("time");
constexpr unsigned kIconChanged = z4CC("icSt");
constexpr unsigned kMediaReply = z4CC("vsMd");
constexpr unsigned kTrackBegin = z4CC("trkB");
constexpr unsigned kTrackMove = z4CC("trkP");
constexpr unsigned kModifiers = z4CC("mods");
constexpr unsigned kRightClick = z4CC("rClk");
constexpr unsigned kLive = z4CC("live");
constexpr unsigned kPreview = z4CC("prev");
constexpr unsigned kTemplatesDialog = z4CC("gxTS");
constexpr unsigned kAlertWhat = z4CC("alrt");
constexpr unsigned kTitleRecord = z4CC("runi");
constexpr char kQuiet = 2;
constexpr int kAllVariables = -1;
constexpr int kMediaTypeTitle = 7;
constexpr int kBottomLayer = 0;

constexpr const char* kTabViews[gxseWindowGlass4::kTabCount] = {
    "gxse_tab_media", "gxse_tab_position", "gxse_tab_crop",   "gxse_tab_text",
    "gxse_tab_chroma", "gxse_tab_motion",  "gxse_tab_time",   "gxse_tab_filter",
};
// The order in which the tabs are refreshed and committed (and embedded).
constexpr int kTabOrder[] = {gxseWindowGlass4::kFilter, gxseWindowGlass4::kChroma, gxseWindowGlass4::kTime,
                             gxseWindowGlass4::kMedia,  gxseWindowGlass4::kMotion, gxseWindowGlass4::kPosition,
                             gxseWindowGlass4::kText};

constexpr const char* kTagButtons[] = {"shot_layer_button_empty.png", "shot_layer_button_a.png",
                                       "shot_layer_button_b.png", "shot_layer_button_c.png"};

class Handler : public zObserverRouterBase {
public:
    using Call = bool (*)(gxseWindowGlass4&, unsigned, zRecord*);
    Handler(gxseWindowGlass4& glass, Call call) : fGlass(glass), fCall(call) {}
    bool Execute(unsigned what, zRecord* message, zRecord*, zRecord*) override { return fCall(fGlass, what, message); }

private:
    gxseWindowGlass4& fGlass;
    Call fCall;
};

// A theater lock held for a scope.
class ShowWrite {
public:
    explicit ShowWrite(bTheaterShow* show) : fShow(show) {
        if (fShow) fShow->LockWrite();
    }
    ~ShowWrite() {
        if (fShow) fShow->UnlockWrite();
    }
    ShowWrite(const ShowWrite&) = delete;
    ShowWrite& operator=(const ShowWrite&) = delete;

private:
    bTheaterShow* fShow;
};

class GuiWrite {
public:
    explicit GuiWrite(eGlass& glass) : fGlass(glass) { fGlass.LockWrite(); }
    ~GuiWrite() { fGlass.UnlockWrite(); }
    GuiWrite(const GuiWrite&) = delete;
    GuiWrite& operator=(const GuiWrite&) = delete;

private:
    eGlass& fGlass;
};

const char* localised(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text && *text ? text : key;
}

} // namespace

// ---- layer rows

gxseLayerDataSource::gxseLayerDataSource(gxBasket& basket) : fBasket(basket) {
    SetColumnCount(4);
}

gxseLayerDataSource::~gxseLayerDataSource() {
    delete fSample;
}

clPicture* gxseLayerDataSource::Cursor_GetPictureBegin(unsigned dataID, clPicture*, void** token) {
    if (token) *token = nullptr;
    if (dataID == kSample) {
        if (!fSample || fSample->Width() != kThumbWidth || fSample->Height() != kThumbHeight) {
            delete fSample;
            fSample = new clPicture;
            fSample->Create(kThumbWidth, kThumbHeight, 0, nullptr, 1.0f);
        }
        return fSample;
    }
    const int asset = Cursor_GetInt32(dataID, 0);
    if (asset == 0) return nullptr;
    auto* picture = new clPicture;
    if (picture->Create(kThumbWidth, kThumbHeight, 0, nullptr, 1.0f) != 0) {
        delete picture;
        return nullptr;
    }
    const zRect all{0, 0, kThumbWidth - 1, kThumbHeight - 1};
    picture->DrawColor(zColor(0, 0, 0, 80), all, false);
    bIcon* icon = nullptr;
    if (fBasket.MediaIcons() && fBasket.MediaIcons()->GetIconFor(asset, &icon, true) == 0 && icon) {
        if (clPicture* drawn = icon->LockPicture()) {
            picture->DrawPicture(drawn, all, 1.0f);
            icon->UnlockPicture();
        }
        icon->Release();
    }
    int row = 0, col = 0;
    Cursor_Get(row, col);
    const zRecord* record = row >= 0 && row < Rows().ChildCount() ? Rows().Child(row) : nullptr;
    if (fBadge && record && record->AsFloat(kOpacity, 1.0f) <= 0.0f) {
        const int w = fBadge->Width(), h = fBadge->Height();
        const int left = (kThumbWidth - w) / 2, top = (kThumbHeight - h) / 2;
        picture->DrawPicture(fBadge, zRect{left, top, left + w - 1, top + h - 1}, 1.0f);
    }
    if (token) *token = picture;
    return picture;
}

void gxseLayerDataSource::Cursor_GetPictureEnd(void* token) {
    delete static_cast<clPicture*>(token);
}

bool gxseLayerDataSource::Cursor_GetMenu(zRecord& menu) {
    int row = 0, col = 0;
    if (Cursor_Get(row, col) != 0 || col != 2) return false;
    const int tag = Cursor_GetInt32(kTag, 0);
    const struct {
        const char* title;
        const char* command;
        int tag;
    } items[] = {{"A", "cmd_layer_select_a", 1},
                 {"B", "cmd_layer_select_b", 2},
                 {"C", "cmd_layer_select_c", 3},
                 {"p_shot_layer_none", "cmd_layer_select_none", 0}};
    for (const auto& item : items) {
        auto* entry = new zRecord("item");
        entry->SetCString(kTitle, item.title);
        entry->SetCString(kCommand, item.command);
        if (item.tag == tag) eMenuRecord(*entry).SetChecked(true);
        menu.AddChild(entry);
    }
    return true;
}

// ---- the window

void gxseWindowGlass4::layer_columns(zRecord& columns) {
    // Visibility, thumbnail, tag button, name.
    const struct {
        int width;
        unsigned type;
        unsigned data;
        const char* cell;
    } kColumns[] = {{22, z4CC("cbox"), z4CC("opac"), nullptr},
                    {44, z4CC("text"), gxseLayerDataSource::kPicture, "eGridDrawCell_Pict"},
                    {22, z4CC("text"), gxseLayerDataSource::kTagButton, "eGridDrawCell_Pict"},
                    {110, z4CC("text"), gxseLayerDataSource::kName, nullptr}};
    for (const auto& c : kColumns) {
        auto* column = new zRecord("column");
        eGridColumnRecord::SetColumnWidth(*column, c.width);
        eGridColumnRecord::SetColumnType(*column, c.type);
        eGridColumnRecord::SetDataID(*column, c.data);
        if (c.cell) eGridColumnRecord::SetColumnDrawCell(*column, c.cell);
        columns.AddChild(column);
    }
}

gxseWindowGlass4::gxseWindowGlass4(gxBasket& basket, int shotAssetID, bool inspector, int masterLayer)
    : gxGlass(basket), gxseInstanceData(basket.ShotEditorShow(), 0), fInspector(inspector), fUndo(new zUndo),
      fLayerSource(new gxseLayerDataSource(basket)), fRows(new zRecord("rows")), fMasterLayer(masterLayer) {
    bind_shot(shotAssetID);
}

gxseWindowGlass4::~gxseWindowGlass4() {
    if (fObservingDocument && Document()) {
        auto* doc = static_cast<gxDocument*>(Document());
        const int observer = SashObserverID();
        doc->Table().StopObserving(observer, doc->LastClickedShotID(), kAllVariables);
        doc->Table().StopObserving(observer, doc->GoActionID(), kAllVariables);
        doc->Table().StopObserving(observer, doc->AspectRatioID(), kAllVariables);
    }
    if (fTheaterShow) {
        ShowWrite lock(fTheaterShow);
        if (fShotEvent != 0 && fHandlersInstalled) fTheaterShow->Shot_StopObserving(SashObserverID(), fShotEvent);
        if (fArea != 0) fTheaterShow->Area_Free(fArea);
    }
    if (fLayerGrid) fLayerGrid->SetDataSource(nullptr);
    delete fLayerSource;
    delete fRows;
    if (fBadge && Purse() && Purse()->ResourcePictures()) Purse()->ResourcePictures()->Return(fBadge);
    fShot.Set(0, nullptr, roEventAccessor::kLockPerCall, nullptr);
    delete fUndo;
}

bAssetManager* gxseWindowGlass4::AssetManager() const {
    return Document() ? Document()->AssetManager() : nullptr;
}

void gxseWindowGlass4::bind_shot(int shotAssetID) {
    fShotAssetID = 0;
    fShotEvent = 0;
    fShot.Set(0, nullptr, roEventAccessor::kLockPerCall, fUndo);
    bAssetManager* assets = AssetManager();
    if (shotAssetID == 0 || !assets || !Document()) return;
    zRecord record;
    if (assets->GetAssetInformation(shotAssetID, record) != 0) return;
    bAssetAccessorRO asset(&record);
    if (asset.IsSpecialBlankShot() || asset.ShotID() == 0) return;
    fShotAssetID = shotAssetID;
    fShotEvent = asset.ShotID();
    fShot.Set(fShotEvent, Document()->Theater(), roEventAccessor::kLockPerCall, fUndo);
}

void gxseWindowGlass4::set_title() {
    if (fShotAssetID == 0 || !AssetManager()) return;
    zRecord record;
    if (AssetManager()->GetAssetInformation(fShotAssetID, record) != 0) return;
    const char* name = bAssetAccessorRO(&record).Name();
    if (!name) return;
    char title[512];
    std::snprintf(title, sizeof(title), localised(fInspector ? "win_title_inspecting" : "win_title_editing"), name);
    SetTitle(zString(title));
}

void gxseWindowGlass4::InstallHandlers() {
    set_title();
    auto* doc = static_cast<gxDocument*>(Document());
    const int observer = SashObserverID();
    if (doc) {
        doc->Table().Observe(observer, doc->LastClickedShotID(), kAllVariables);
        doc->Table().Observe(observer, doc->GoActionID(), kAllVariables);
        doc->Table().Observe(observer, doc->AspectRatioID(), kAllVariables);
        fObservingDocument = true;
    }
    if (bAssetManager* assets = AssetManager()) {
        assets->LockWrite();
        assets->Observe(observer, kAllVariables, kAllVariables);
        assets->UnlockWrite();
        fObservingAssets = true;
    }
    const unsigned clicked = static_cast<unsigned>(zStringID::ID(eGridList_pi::kClickedCellName));
    AddViewHandler(new Handler(*this,
                               [](gxseWindowGlass4& g, unsigned, zRecord*) {
                                   if (eView* list = g.ViewFindByName("gxse_layer_list"))
                                       g.LayerCellClicked(list->AsInt32(eGridList_pi::kClickedCellName, 0));
                                   return true;
                               }),
                   "gxse_layer_list", clicked);
    AddViewHandler(new Handler(*this,
                               [](gxseWindowGlass4& g, unsigned, zRecord*) {
                                   zRecord menu;
                                   g.LayerContextMenu(menu);
                                   if (eView* list = g.ViewFindByName("gxse_layer_list")) {
                                       const int chosen = list->DoPopupNow(menu, -1);
                                       if (chosen >= 0 && chosen < menu.ChildCount())
                                           g.TriggerCommand(menu.Child(chosen)->AsCString(kCommand, ""));
                                   }
                                   return true;
                               }),
                   "gxse_layer_list", kRightClick);
    for (unsigned what : {kTrackBegin, kTrackMove, kModifiers})
        fTrackingHandler = AddViewHandler(new Handler(*this,
                                                      [](gxseWindowGlass4& g, unsigned w, zRecord* m) {
                                                          g.drag_in_preview(w, m);
                                                          return true;
                                                      }),
                                          "preview_video_view", what);
    if (Purse() && Purse()->ResourcePictures() && !fBadge)
        fBadge = Purse()->ResourcePictures()->GetByName("shot_layer_no_picture_badge.png");
    fLayerSource->SetBadge(fBadge);
    add_preview();
    add_tabs();
    {
        GuiWrite lock(*this);
        fCurrentTab = 0;
        for (int i = 0; i < kTabCount; ++i) {
            fTabView[i] = ViewIDByName(kTabViews[i]);
            DataToScreen_SetVisibility(fTabView[i], i == 0);
        }
        fLivePin = ViewIDByName("gxse_live_pin");
        fPreviewArea = ViewIDByName("gxse_preview_area");
        if (eView* area = ViewByID(fPreviewArea)) fPreviewShown = area->IsVisible(false);
        if (eView* list = ViewFindByName("gxse_layer_list")) {
            void* xi = nullptr;
            if (list->QueryInterface("ewGridList_XI", &xi) == 0 && xi) {
                fLayerGrid = static_cast<eGridList_pi*>(xi);
                fLayerGrid->Initialize(Purse() ? Purse()->drawCells : nullptr);
                zRecord columns("columns");
                layer_columns(columns);
                fLayerGrid->SetColumnInfo(columns);
                fLayerGrid->SetDataSource(fLayerSource);
            }
        }
        rebuildLayers();
    }
    fCurrentLayer = 0;
    setCurrentLayer(0);
    DataToScreen();
    if (fTheaterShow && fShotEvent != 0) {
        ShowWrite lock(fTheaterShow);
        fTheaterShow->Shot_Observe(observer, fShotEvent);
        fChangeStamp = fShot.Timestamp();
    }
    fUndo->MakeUndoEmpty();
    fUndo->MakeRedoEmpty();
    observe_render_infos(true);
    fHandlersInstalled = true;
}

void gxseWindowGlass4::add_preview() {
    if (!fTheaterShow) return;
    fPreview = new gx3DViewGlass(Basket());
    EmbedGlass(fPreview);
    // Half the canvas at 30 frames a second, on the preview clock.
    int width = 0, height = 0;
    if (auto* doc = static_cast<gxDocument*>(Document())) doc->CalculateWidthHeightForAspectType(&width, &height);
    moMediaRecord format;
    format.SetInt32(kMoType, static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, width / 2);
    format.SetInt32(kMoHeight, height / 2);
    format.SetFloat(kMoFPS, 30.0f);
    fPreview->SetPreviewViewDimensions(true);
    gxMediaSystem* media = Basket().MediaSystem();
    if (media && media->PreviewClock())
        fPreview->Initalize("preview_video_view", *fTheaterShow, format, *media->PreviewClock(), 0, nullptr, nullptr);
    {
        // The editor plays its shot in an editing area of the shot-editor
        // show, over the checkerboard.
        ShowWrite lock(fTheaterShow);
        if (fShotEvent != 0) fTheaterShow->ResolveShotRenderers(fShot);
        if (fArea == 0) fArea = fTheaterShow->Area_Allocate();
        if (fArea != 0) {
            if (fShotEvent != 0) fTheaterShow->SetPreviewShot(fArea, fShot, kBeMasterLayerNormal);
            bShot checkerboard;
            if (fTheaterShow->GetCheckerboardShot(checkerboard) == 0)
                fTheaterShow->SetPreviewShot(fArea, checkerboard, kBeMasterLayerUnderlay);
            fPreview->SetPlayingEvent(fArea);
        }
    }
    fPreview->StartTicking();
}

void gxseWindowGlass4::add_tabs() {
    bBeamFunctions* beam = Basket().BeamFunctions();
    if (fTheaterShow && AssetManager())
        add_tab(kFilter, new gxseFilterGlass(*this, *Purse(), beam ? beam->GetPhoenix() : nullptr, *fTheaterShow,
                                             *AssetManager()));
    add_tab(kChroma, new gxseChromaGlass(*this, *fUndo));
    add_tab(kTime, new gxseTimeGlass(*this));
    add_tab(kMedia, new gxseMediaGlass(*this));
    add_tab(kMotion, new gxseMotionGlass(*this));
    add_tab(kPosition, new gxsePositionGlass(*this));
    auto* text = new gxseTextGlass(*this);
    add_tab(kText, text);
    text->setTextChanged(false);
}

void gxseWindowGlass4::add_tab(int tab, gxseShotGlass* glass) {
    if (tab < 0 || tab >= kTabCount || !glass) return;
    fTabGlass[tab] = glass;
    EmbedGlass(glass);
}

void gxseWindowGlass4::RemoveHandlers() {
    for (auto*& glass : fTabGlass)
        glass = nullptr;
    if (fPreview) fPreview->StopTicking();
    fPreview = nullptr;
    if (fObservingAssets && AssetManager()) {
        AssetManager()->LockWrite();
        AssetManager()->StopObserving(SashObserverID(), kAllVariables, kAllVariables);
        AssetManager()->UnlockWrite();
        fObservingAssets = false;
    }
    observe_render_infos(false);
}

void gxseWindowGlass4::observe_render_infos(bool observe) {
    if (!fTheaterShow) return;
    ShowWrite lock(fTheaterShow);
    const int observer = SashObserverID();
    if (!observe) {
        for (int& info : fObservedInfos) {
            if (info != 0) fTheaterShow->Theater().StopObserving(observer, info, static_cast<unsigned>(-1));
            info = 0;
        }
        return;
    }
    bShot::Layer layer;
    bShot::Channel channel;
    if (GetSelectedLayer(layer) != 0 || layer.ChannelA(channel, false) != 0) return;
    bShot::RenderInfo video, audio;
    if (channel.VideoInfo(video, 0) == 0) fObservedInfos[0] = video.EventID();
    if (channel.AudioInfo(audio, 0) == 0) fObservedInfos[1] = audio.EventID();
    for (int info : fObservedInfos)
        if (info != 0) fTheaterShow->Theater().Observe(observer, info, static_cast<unsigned>(-1));
}

// ---- layers

int gxseWindowGlass4::GetSelectedLayer(bShot::Layer& layer) {
    if (fShotEvent == 0) return -1;
    return fShot.LayerByIndex(layer, fCurrentLayer);
}

void gxseWindowGlass4::rebuildLayers() {
    fRows->RemoveAndDeleteAllChildren();
    if (fShotEvent != 0) {
        fShot.SortLayersByZOrder();
        const int count = fShot.LayerCount();
        bAssetManager* assets = AssetManager();
        for (int i = count - 1; i >= 0; --i) {
            bShot::Layer layer;
            if (fShot.LayerByIndex(layer, i) != 0) continue;
            bShot::Channel channel;
            layer.ChannelA(channel, true);
            auto* row = new zRecord("layer");
            int asset = channel.EventID() != 0 ? channel.AssetID() : 0;
            zRecord record;
            if (asset != 0 && assets && assets->GetAssetInformation(asset, record) == 0 &&
                bAssetAccessorRO(&record).MediaType() == kMediaTypeTitle) {
                zRecord title;
                const char* templateID = nullptr;
                if (channel.GetVeilRecord(title) == 0) templateID = title.AsCString(kTitleRecord, nullptr);
                const int shown = templateID && *templateID ? assets->FindAssetForUniqueID(templateID) : 0;
                if (shown != 0) {
                    asset = shown;
                    assets->GetAssetInformation(asset, record);
                }
            }
            if (asset != 0) {
                const char* name = bAssetAccessorRO(&record).Name();
                row->SetCString(gxseLayerDataSource::kName, name ? name : "");
                row->SetInt32(gxseLayerDataSource::kPicture, asset);
            } else {
                row->SetCString(gxseLayerDataSource::kName, "");
            }
            const int tag = layer.TemplateTag();
            row->SetInt32(gxseLayerDataSource::kTag, tag);
            row->SetCString(gxseLayerDataSource::kTagButton, kTagButtons[tag >= 1 && tag <= 3 ? tag : 0]);
            float opacity = 1.0f;
            if (channel.EventID() != 0) {
                channel.LockRead();
                roPositionSettings position;
                if (channel.AssignToPositionSettings(position) == 0) opacity = position.GetTransparency();
                channel.UnlockRead();
            }
            row->SetFloat(gxseLayerDataSource::kOpacity, opacity);
            fRows->AddChild(row);
        }
    }
    const int selected = fLayerSource->GetFirstSelectedRow();
    fLayerSource->SetRecord(*fRows);
    if (selected >= 0 && selected < fRows->ChildCount()) fLayerSource->Select_Row(selected, true);
    reload_grid();
}

void gxseWindowGlass4::reload_grid() {
    if (!fLayerGrid) return;
    fLayerGrid->SetDataSource(fLayerSource);
    fLayerGrid->NeedsRedraw();
}

void gxseWindowGlass4::setCurrentLayer(int layer) {
    const int count = fRows->ChildCount();
    int row = layer < count ? count - 1 - layer : 0;
    if (row < 0) row = 0;
    if (count > 0 && row > count - 1) row = count - 1;
    fLayerSource->Select_DeselectAll();
    if (count > 0) fLayerSource->Select_Row(row, true);
    reload_grid();
    pick_media_segment();
    DataToScreen();
}

void gxseWindowGlass4::updateCurrentLayer() {
    const int count = fRows->ChildCount();
    const int row = fLayerSource->GetFirstSelectedRow();
    int layer = row >= 0 && row < count ? count - 1 - row : 0;
    if (layer > count - 1) layer = count - 1;
    if (layer < 0) layer = 0;
    if (layer == fCurrentLayer) return;
    fCurrentLayer = layer;
    pick_media_segment();
    DataToScreen();
}

void gxseWindowGlass4::setCurrentLayerByEventID(int eventID) {
    const int count = fShotEvent != 0 ? fShot.LayerCount() : 0;
    for (int i = count - 1; i >= 0; --i) {
        bShot::Layer layer;
        if (fShot.LayerByIndex(layer, i) == 0 && layer.EventID() == eventID) {
            fCurrentLayer = i;
            setCurrentLayer(i);
            return;
        }
    }
    DataToScreen();
}

void gxseWindowGlass4::LayerContextMenu(zRecord& menu) {
    const int count = fRows->ChildCount();
    const int row = fLayerSource->GetFirstSelectedRow();
    auto add = [&menu](const char* title, const char* command) {
        auto* item = new zRecord("item");
        item->SetCString(kTitle, title);
        if (command) item->SetCString(kCommand, command);
        menu.AddChild(item);
    };
    if (row > 0 && count >= 2) add("p_shot_layer_move_up", "cmd_gxse_layer_move_up");
    if (row >= 0 && row < count - 1) add("p_shot_layer_move_down", "cmd_gxse_layer_move_down");
    if (menu.ChildCount() > 0) add("---", nullptr);
    add("p_shot_remove_source", "cmd_gxse_layer_remove");
}

void gxseWindowGlass4::LayerCellClicked(int packed) {
    const int row = packed >> 8;
    const int column = packed & 0xF;
    const int count = fRows->ChildCount();
    bool toggled = false;
    if (row >= 0 && row < count) {
        if (column == 0) {
            const int index = std::clamp(count - 1 - row, 0, count - 1);
            bShot::Layer layer;
            bShot::Channel channel;
            if (fShot.LayerByIndex(layer, index) == 0 && layer.ChannelA(channel, true) == 0) {
                channel.LockWrite();
                roPositionSettings position;
                if (channel.AssignToPositionSettings(position) == 0)
                    position.SetTransparency(position.GetTransparency() > 0.0f ? 0.0f : 1.0f);
                channel.UnlockWrite();
                toggled = true;
            }
            rebuildLayers();
        }
        fLayerSource->Select_DeselectAll();
        fLayerSource->Select_Row(row, true);
        reload_grid();
    }
    observe_render_infos(false);
    updateCurrentLayer();
    observe_render_infos(true);
    if (toggled) {
        DataToScreen();
        Shot_SignalChange();
    }
}

void gxseWindowGlass4::AddLayer() {
    // A full shot gets no empty undo step.
    if (fShotEvent != 0 && Basket().AppFunctions() &&
        fShot.LayerCount() >= Basket().AppFunctions()->MaxShotLayerCount())
        return;
    Undo_Mark();
    if (fShotEvent == 0) return;
    int z = 0;
    {
        ShowWrite lock(fTheaterShow);
        bShotUtils::RefreshZOrder(fShot);
        bShot::Layer selected;
        if (GetSelectedLayer(selected) == 0) z = selected.ZOrder();
        bShot::Layer layer;
        if (fShot.CreateLayer(layer) == 0) {
            layer.SetZOrder(z + 5, true);
            if (AssetManager()) layer.SetSceneID(AssetManager()->GetDefaultSceneID());
        }
    }
    fShot.SortLayersByZOrder();
    // The new layer sits directly above the selected one.
    const int count = fShot.LayerCount();
    for (int i = 0; i < count; ++i) {
        bShot::Layer layer;
        if (fShot.LayerByIndex(layer, i) == 0 && layer.ZOrder() == z + 5 && (count == 1 || i > 0 || z + 5 == 5)) {
            fCurrentLayer = i;
            break;
        }
    }
    rebuildLayers();
    setCurrentLayer(fCurrentLayer);
    Shot_SignalChange();
}

void gxseWindowGlass4::RemoveLayer() {
    Undo_Mark();
    bShot::Layer layer;
    if (GetSelectedLayer(layer) != 0) return;
    {
        ShowWrite lock(fTheaterShow);
        fShot.DeleteLayer(layer);
    }
    rebuildLayers();
    if (fCurrentLayer > 0) --fCurrentLayer;
    setCurrentLayer(fCurrentLayer);
    updateCurrentLayer();
    Shot_SignalChange();
}

void gxseWindowGlass4::MoveLayer(int delta) {
    bShot::Layer current, other;
    if (GetSelectedLayer(current) != 0 || fShot.LayerByIndex(other, fCurrentLayer + delta) != 0) return;
    Undo_Mark();
    {
        ShowWrite lock(fTheaterShow);
        const int a = current.ZOrder(), b = other.ZOrder();
        current.SetZOrder(b, true);
        other.SetZOrder(a, true);
    }
    rebuildLayers();
    fCurrentLayer += delta;
    setCurrentLayer(fCurrentLayer);
    fShot.SortLayersByZOrder();
    Shot_SignalChange();
}

void gxseWindowGlass4::tag_selected_layer(int tag) {
    bShot::Layer layer;
    if (GetSelectedLayer(layer) == 0) {
        const int old = layer.TemplateTag();
        if (tag != 0) {
            const int count = fShot.LayerCount();
            for (int i = 0; i < count; ++i) {
                bShot::Layer holder;
                if (i != fCurrentLayer && fShot.LayerByIndex(holder, i) == 0 && holder.TemplateTag() == tag)
                    holder.SetTemplateTag(old);
            }
        }
        layer.SetTemplateTag(tag);
    }
    Shot_SignalChange();
}

// ---- shared state

int gxseWindowGlass4::SetAssetToChannel(int assetID, bShot::Channel& channel) {
    if (fTheaterShow) {
        ShowWrite lock(fTheaterShow);
        fTheaterShow->SetAssetToChannel(assetID, channel, 6);
    }
    rebuildLayers();
    return 0;
}

void gxseWindowGlass4::Shot_SignalChange() {
    if (fTheaterShow && fShotEvent != 0) {
        ShowWrite lock(fTheaterShow);
        int stamp = 0;
        if (fTheaterShow->Shot_SignalChange(fShotEvent, &stamp) == 0) fChangeStamp = stamp;
    }
    if (Document()) Document()->SetDirty(true);
    rebuildLayers();
    updateCurrentLayer();
    doGhosting();
}

void gxseWindowGlass4::Undo_Mark() {
    zUndo* undo = fShot.Undo();
    if (!undo) return;
    undo->Mark(static_cast<int>(kMark));
    undo->MakeRedoEmpty();
}

void gxseWindowGlass4::RefreshSelectedMedia() {
    if (auto* media = dynamic_cast<gxseMediaGlass*>(fTabGlass[kMedia])) media->RefreshSelected();
}

void gxseWindowGlass4::pick_media_segment() {
    if (auto* media = dynamic_cast<gxseMediaGlass*>(fTabGlass[kMedia])) media->SetSegmentFromAsset();
}

// ---- commands

bool gxseWindowGlass4::HandleCommand(const char* command) {
    if (!command) return false;
    static constexpr char kTagPrefix[] = "cmd_layer_select_";
    static constexpr char kTabPrefix[] = "cmd_gxse_tab_";
    if (std::strncmp(command, kTagPrefix, sizeof(kTagPrefix) - 1) == 0) {
        const char* which = command + sizeof(kTagPrefix) - 1;
        const int tag = std::strcmp(which, "a") == 0 ? 1 : std::strcmp(which, "b") == 0 ? 2 : std::strcmp(which, "c") == 0 ? 3 : 0;
        tag_selected_layer(tag);
        return true;
    }
    if (std::strncmp(command, kTabPrefix, sizeof(kTabPrefix) - 1) == 0) {
        const char* number = command + sizeof(kTabPrefix) - 1;
        char* end = nullptr;
        const long tab = std::strtol(number, &end, 10);
        if (end != number) GoToTab(static_cast<int>(std::clamp<long>(tab, 0, kTabCount - 1)));
        return true;
    }
    if (std::strcmp(command, "cmd_gxse_layer_add") == 0) {
        AddLayer();
    } else if (std::strcmp(command, "cmd_gxse_layer_remove") == 0) {
        RemoveLayer();
    } else if (std::strcmp(command, "cmd_gxse_layer_move_up") == 0) {
        MoveLayer(1);
    } else if (std::strcmp(command, "cmd_gxse_layer_move_down") == 0) {
        MoveLayer(-1);
    } else if (std::strcmp(command, "cmd_show_template_window") == 0) {
        open_template_chooser();
    } else if (std::strcmp(command, "cmd_switch_flush") == 0) {
        if (Basket().Actions()) Basket().Actions()->FlushShotByShotAssetID(fShotAssetID);
    } else if (std::strcmp(command, "cmd_toggle_gxse_preview") == 0) {
        toggle_area("gxse_preview_area", true);
    } else if (std::strcmp(command, "cmd_gxse_live_pin") == 0) {
        show_alert("alert_live_pin_led1", "alert_live_pin_led2");
    } else if (std::strcmp(command, "cmd_gxse_lock") == 0) {
        fLocked = !fLocked;
        GuiWrite lock(*this);
        if (eView* view = ViewFindByName("gxse_lock")) view->SetInt32(kValue, fLocked ? 1 : 0, kQuiet);
    } else if (std::strcmp(command, "gxse_media_add") == 0) {
        open_media_panel();
    } else if (std::strcmp(command, "cmd_undo_clear") == 0) {
        fUndo->MakeUndoEmpty();
        fUndo->MakeRedoEmpty();
    } else if (std::strcmp(command, "cmd_undo") == 0) {
        undo_redo(true);
    } else if (std::strcmp(command, "cmd_redo") == 0) {
        undo_redo(false);
    } else if (std::strcmp(command, "gxse_disclosure") == 0) {
        toggle_area("bot_split", false);
    } else {
        return false;
    }
    return true;
}

void gxseWindowGlass4::undo_redo(bool undo) {
    if (undo) ScreenToData();
    bShot::Layer selected;
    const int remembered = GetSelectedLayer(selected) == 0 ? selected.EventID() : 0;
    if (fTheaterShow && fShotEvent != 0) {
        ShowWrite lock(fTheaterShow);
        if (undo)
            fShot.UndoToMark(static_cast<int>(kMark), true);
        else
            fShot.RedoToMark(static_cast<int>(kMark), true);
        fTheaterShow->ResolveShotRenderers(fShot);
    }
    rebuildLayers();
    setCurrentLayerByEventID(remembered);
    Shot_SignalChange();
    if (undo)
        if (auto* text = dynamic_cast<gxseTextGlass*>(fTabGlass[kText])) text->Undo_PostProcess();
}

void gxseWindowGlass4::GoToTab(int tab) {
    tab = std::clamp(tab, 0, kTabCount - 1);
    if (tab == fCurrentTab) return;
    GuiWrite lock(*this);
    DataToScreen_SetVisibility(fTabView[fCurrentTab], false);
    DataToScreen_SetVisibility(fTabView[tab], true);
    fCurrentTab = tab;
    // A tab hidden when the window was laid out has no place yet: laid out again with the tab shown.
    if (eView* shown = ViewByID(fTabView[tab])) shown->ForceReLayout(0, 0);
    if (eView* bar = ViewFindByName("edit_gui_layer_splitter_bar"))
        bar->SetCString(eView::kImage, tab == kMedia ? "shotEditorBotSplitter.png" : "shotEditorBotSplitterGray.png",
                        kQuiet);
}

void gxseWindowGlass4::toggle_area(const char* viewName, bool preview) {
    GuiWrite lock(*this);
    eView* area = ViewFindByName(viewName);
    if (!area) return;
    const bool shown = area->IsVisible(false);
    if (shown) {
        const int height = area->Height();
        area->SetInt32(eView::kResizeBy, height, kQuiet);
        area->SetVisibility(false);
        area->ForceReLayout(0, -height);
    } else {
        const int height = area->AsInt32(eView::kResizeBy, area->Height());
        area->SetVisibility(true);
        area->ForceReLayout(0, height);
    }
    if (preview) {
        fPreviewShown = !shown;
        if (eView* pin = ViewByID(fLivePin)) pin->SetVisibility(fPreviewShown);
    }
}

void gxseWindowGlass4::open_template_chooser() {
    auto* chooser = new gxTemplateGlass(Basket(), SashObserverID(), *this);
    if (WindowModalCustom_Request(static_cast<int>(kTemplatesDialog), "templates_selector_window",
                                  "templates_selector", chooser, nullptr) != 0)
        delete chooser;
}

void gxseWindowGlass4::open_media_panel() {
    eFilePanel* panel = eFilePanel::Factory(SashObserverID(), nullptr);
    if (!panel) return;
    panel->EmptyFilters();
    panel->AddFilter("Media", "*");
    zRecord reply;
    eFilePanelRecord::SetWhat(reply, kMediaReply);
    panel->OpenFile(reply, nullptr, localised("gxse_open_media_dialog_message"), nullptr);
}

void gxseWindowGlass4::show_alert(const char* message, const char* informative) {
    eDialogOptions options(kAlertWhat, localised(message), localised(informative), true);
    WindowModalAlert(options);
}

void gxseWindowGlass4::media_panel_reply(zRecord& reply) {
    if (eFilePanelRecord::GetType(reply) != eFilePanelRecord::kOpen) return;
    eFilePanelRecord::Sort(reply);
    bAssetManager* assets = AssetManager();
    if (!assets) return;
    const int count = eFilePanelRecord::GetFileCount(reply);
    for (int i = 0; i < count; ++i) {
        const char* path = eFilePanelRecord::GetFile(reply, i, nullptr);
        int asset = 0;
        if (!path || bAssetUtils::AddFileAsset(assets, path, Purse(), &asset, nullptr, false, nullptr) != 0 ||
            asset == 0)
            continue;
        Document()->SetDirty(true);
        bShot::Layer layer;
        bShot::Channel channel;
        if (GetSelectedLayer(layer) == 0 && layer.ChannelA(channel, true) == 0 && channel.AssetID() == 0) {
            SetAssetToChannel(asset, channel);
            pick_media_segment();
            DataToScreen();
            Shot_SignalChange();
        }
    }
}

// ---- messages

bool gxseWindowGlass4::handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord*) {
    if (!message) return false;
    if (what == kMediaReply) {
        media_panel_reply(*message);
        return true;
    }
    const int table = message->AsInt32(zRecord::kTableIDVar, 0);
    auto* doc = static_cast<gxDocument*>(Document());
    if (what == zTable::kModified) {
        if (fTheaterShow && table == fTheaterShow->TableID() && child0 && child0->ExistsID(kTimestamp) &&
            zTable::Msg_RecordID(message) == fShotEvent) {
            if (child0->AsInt32(kTimestamp, 0) <= fChangeStamp) return true;
            fChangeStamp = child0->AsInt32(kTimestamp, 0);
            rebuildLayers();
            updateCurrentLayer();
            doGhosting();
            DataToScreen();
            fUndo->MakeUndoEmpty();
            fUndo->MakeRedoEmpty();
            return true;
        }
        if (doc && table == doc->TableID()) {
            const int record = zTable::Msg_RecordID(message);
            if (record == doc->LastClickedShotID()) {
                if (child0 && child0->ExistsID(gx_document_keys::kLastClickedShot) && fInspector)
                    FollowShot(child0->AsInt32(gx_document_keys::kLastClickedShot, 0));
                return true;
            }
            if (record == doc->GoActionID()) {
                live_indicator();
                return true;
            }
            if (record == doc->AspectRatioID()) return true;
        }
        if (child0 && child0->ExistsID(kIconChanged)) {
            reload_grid();
            return true;
        }
        return false;
    }
    if (what == zTable::kDeleted && AssetManager() && table == AssetManager()->TableID() && fShotEvent != 0) {
        if (Document()->Theater() && !Document()->Theater()->GetRecord(fShotEvent)) {
            if (fInspector)
                FollowShot(0);
            else
                TriggerCommand("cmd_close");
            return true;
        }
    }
    return false;
}

void gxseWindowGlass4::FollowShot(int shotAssetID) {
    if (fTheaterShow && fShotEvent != 0) {
        ShowWrite lock(fTheaterShow);
        fTheaterShow->Shot_StopObserving(SashObserverID(), fShotEvent);
    }
    observe_render_infos(false);
    bind_shot(shotAssetID);
    if (fTheaterShow && fShotEvent != 0) {
        ShowWrite lock(fTheaterShow);
        fTheaterShow->ResolveShotRenderers(fShot);
        fTheaterShow->Shot_Observe(SashObserverID(), fShotEvent);
        fChangeStamp = fShot.Timestamp();
        if (fArea != 0) fTheaterShow->SetPreviewShot(fArea, fShot, kBeMasterLayerNormal);
    }
    set_title();
    fCurrentLayer = 0;
    rebuildLayers();
    setCurrentLayer(0);
    observe_render_infos(true);
    doGhosting();
    DataToScreen();
}

void gxseWindowGlass4::drag_in_preview(unsigned, zRecord* message) {
    eView* view = ViewFindByName("preview_video_view");
    const zRect frame = view ? view->Frame() : zRect{0, 0, 100, 100};
    gxseShotGlass* tab = fTabGlass[fCurrentTab];
    if (tab && tab->HandlesLiveTracking()) return;
    bShot::Layer layer;
    bShot::Channel channel;
    if (!message || GetSelectedLayer(layer) != 0 || layer.ChannelA(channel, false) != 0 || !fTheaterShow) return;
    // The notification carries the view's new values in its first child:
    // 'trkB' only when the drag starts, 'trkP' as it moves.
    const zRecord& tracking = message->ChildCount() > 0 ? *message->Child(0) : *message;
    if (tab && tracking.ExistsID(kTrackBegin)) Undo_Mark();
    {
        ShowWrite lock(fTheaterShow);
        bRSTA::DoTrackingForChannel(frame, *fTheaterShow, layer, channel, Document()->SceneList(), tracking,
                                    fDragRotation, fDragScale, fDragAspect, fDragPosition);
    }
    Shot_SignalChange();
    DataToScreen();
}

// ---- refresh

void gxseWindowGlass4::live_indicator() {
    int state = 0;
    if (fShotAssetID != 0 && Basket().Actions()) state = Basket().Actions()->IsShotInPreviewOrLive(fShotAssetID);
    const char* icon = static_cast<unsigned>(state) == kLive      ? "pin_red.png"
                       : static_cast<unsigned>(state) == kPreview ? "pin_yellow.png"
                                                                  : "pin_clear.png";
    if (eView* pin = ViewByID(fLivePin)) pin->SetCString(kIcon, icon, kQuiet);
}

void gxseWindowGlass4::DataToScreen() {
    {
        GuiWrite lock(*this);
        for (int tab : kTabOrder)
            if (fTabGlass[tab]) fTabGlass[tab]->DataToScreen();
        live_indicator();
    }
    doGhosting();
}

void gxseWindowGlass4::ScreenToData() {
    GuiWrite lock(*this);
    for (int tab : kTabOrder)
        if (fTabGlass[tab]) fTabGlass[tab]->ScreenToData();
}

void gxseWindowGlass4::doGhosting() {
    GuiWrite lock(*this);
    const bool editing = fShotEvent != 0;
    DataToScreen_Ghost(ViewIDByName("gxseWindow"), !editing);
    DataToScreen_SetVisibility(ViewIDByName("gxse_no_shot_selected"), !editing);
    if (!editing && fPreview) fPreview->ClearVideoDisplay();
    auto* text = dynamic_cast<gxseTextGlass*>(fTabGlass[kText]);
    if (eView* preview = ViewFindByName("preview_video_view")) {
        preview->SetVisibility(editing);
        // Not while a keystroke is being applied: the text field keeps its place.
        if (editing && !(text && text->getTextChanged())) preview->ForceReLayout(0, 0);
    }
    bShot::Layer layer;
    bShot::Channel channel;
    bShot::RenderInfo video, audio;
    const bool hasLayer = GetSelectedLayer(layer) == 0;
    const bool hasChannel = hasLayer && layer.ChannelA(channel, false) == 0;
    const bool hasVideo = hasChannel && channel.VideoInfo(video, 0) == 0;
    const bool hasAudio = hasChannel && channel.AudioInfo(audio, 0) == 0;
    for (const char* name : {"header_btn_position", "header_btn_crop", "header_btn_chroma", "header_btn_filters",
                             "header_btn_opacity", "gxse_tab_filter"})
        DataToScreen_Ghost(ViewIDByName(name), !hasVideo);
    DataToScreen_Ghost(ViewIDByName("header_btn_audio"), !hasVideo && !hasAudio);
    const int count = editing ? fShot.LayerCount() : 0;
    const int maximum = Basket().AppFunctions() ? Basket().AppFunctions()->MaxShotLayerCount() : 7;
    DataToScreen_Ghost(ViewIDByName("footer_btn_layer_plus"), !editing || count >= maximum);
    DataToScreen_Ghost(ViewIDByName("footer_btn_layer_minus"), count == 0);
    DataToScreen_Ghost(ViewIDByName("footer_btn_up_arrow"), fCurrentLayer >= count - 1);
    DataToScreen_Ghost(ViewIDByName("footer_btn_down_arrow"), count == 1 || fCurrentLayer == kBottomLayer);
}

// ---- window

void gxseWindowGlass4::Menu_RebuildItem(zRecord& item, const char*, const char* command) {
    if (!command) return;
    auto enable = [&item](bool on) { item.SetInt32(eView::kGhosted, on ? 0 : 1, kQuiet); };
    if (std::strcmp(command, "cmd_switch_flush") == 0) {
        enable(true);
    } else if (std::strcmp(command, "cmd_toggle_gxse_preview") == 0) {
        enable(true);
        item.SetInt32(kMark, fPreviewShown ? 1 : 0, kQuiet);
    } else if (std::strcmp(command, "cmd_undo") == 0 && fTabGlass[kMedia] != nullptr) {
        const bool empty = fUndo->IsUndoEmpty(true);
        enable(!empty);
        item.SetCString(kTitle, localised(empty ? "menu_CantUndo" : "menu_Undo"), kQuiet);
    } else if (std::strcmp(command, "cmd_redo") == 0 && fTabGlass[kMedia] != nullptr) {
        const bool empty = fUndo->IsRedoEmpty(true);
        enable(!empty);
        item.SetCString(kTitle, localised(empty ? "menu_CantRedo" : "menu_Redo"), kQuiet);
    }
}

bool gxseWindowGlass4::TooltipForView(eView& view, zString& text, zRect&, zPoint&) {
    const char* name = view.Name();
    if (!name || std::strcmp(name, "edit_gui_template_button") != 0) return false;
    text = localised("p_shot_edit_gxsewindow4_template_tooltip");
    return true;
}

void gxseWindowGlass4::GetWindowInformation(zRecord& info) {
    info.Set4CCCC(z4CC("winC"), kWindowClass);
    info.SetCString(zRecord::kXMLTagID, "gxseWindowGlass");
    if (fShotAssetID == 0 || !AssetManager()) return;
    zRecord record;
    if (AssetManager()->GetAssetInformation(fShotAssetID, record) != 0) return;
    const char* unique = bAssetAccessorRO(&record).UniqueID();
    if (!unique) return;
    char uid[512];
    std::snprintf(uid, sizeof(uid), "%ld:%s", static_cast<long>(Basket().BasketID()), unique);
    info.SetCString(z4CC("wUid"), uid);
    info.SetInt32(z4CC("bkID"), Basket().BasketID());
    info.SetCString(z4CC("asID"), unique);
    if (fInspector) info.SetBool("inspector", true);
}

void gxseWindowGlass4::SetWindowInformation(const zRecord&) {
    GuiWrite lock(*this);
    DataToScreen();
}

void gxseWindowGlass4::WindowShown(bool shown) {
    if (shown && fShotEvent != 0 && fShot.LayerCount() == 0) open_template_chooser();
}

void gxseWindowGlass4::State_CloseRequest() {
    SaveWindowInformation();
    eGlass::State_CloseRequest();
}

void gxseWindowGlass4::SaveWindowInformation() {
    zRecord info;
    GetWindowInformation(info);
    zRecord wrapper;
    wrapper.AddChild(new zRecord(info));
    if (auto* doc = static_cast<gxDocument*>(Document())) doc->SetShotEditorWindowInfo(*wrapper.Child(0));
}

void gxseWindowGlass4::Activate(bool active) {
    if (active && Basket().AppFunctions()) Basket().AppFunctions()->SetFrontmostBasket(&Basket());
}
