#include "gxseFilterGlass.h"

#include "bApp.h"
#include "bAssetManager.h"
#include "bMediaDisplay.h"
#include "bFilterGlassHelper.h"
#include "bTheaterShow.h"
#include "eGridDataSource.h"
#include "roOutputDevice.h"
#include "eGridList_pi.h"
#include "ePurse.h"
#include "eView.h"
#include "gxBasket.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"
#include "zRect.h"
#include "zString.h"
#include "zTable.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kSelectedKey = z4CC("sele");
constexpr unsigned kTypeKey = z4CC("type");
constexpr unsigned kSelectionChanged = z4CC("selC");
constexpr unsigned kTrackPoint = z4CC("trkP");
constexpr unsigned kModifiers = z4CC("mods");
constexpr unsigned kValue = z4CC("valu");
constexpr const char* kPrefix = "cmd_filter_";
constexpr int kAll = -1;

class Handler : public zObserverRouterBase {
public:
    using Call = bool (*)(gxseFilterGlass&);
    Handler(gxseFilterGlass& glass, Call call) : fGlass(glass), fCall(call) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override { return fCall(fGlass); }

private:
    gxseFilterGlass& fGlass;
    Call fCall;
};

} // namespace

gxseFilterGlass::gxseFilterGlass(gxseInstanceData& data, ePurse&, ePhoenix* store, bTheaterShow& show,
                                 bAssetManager& assets)
    : gxseShotGlass(data), fStore(store), fAssets(assets), fHelper(new bFilterGlassHelper(&show, kPrefix, false)),
      fSource(new eRecordDataSource), fList(new zRecord("filter_list")), fMenu(new zRecord("menu")) {}

gxseFilterGlass::~gxseFilterGlass() {
    if (fObserving) {
        fAssets.LockWrite();
        fAssets.StopObserving(SashObserverID(), kAll, kAll);
        fAssets.UnlockWrite();
    }
    if (fGrid) fGrid->SetDataSource(nullptr);
    delete fGui;
    delete fMenu;
    delete fList;
    delete fSource;
    delete fHelper;
}

bool gxseFilterGlass::filters_can_run() {
    // Filters run as fragment programs on the program display's video device.
    auto* app = dynamic_cast<bApp*>(Basket().AppFunctions());
    bMediaDisplay* display = MainWindowMediaDisplay();
    const zRecord* device = display ? display->VideoDevice() : nullptr;
    zString title, message;
    if (!app || app->FeatureCheck(device, title, message, "feature_needs_filters", 3)) return true;
    LockWrite();
    if (eView* controls = ViewFindByName("filter_container")) controls->SetVisibility(false);
    if (eView* notice = ViewFindByName("filter_not_available")) {
        notice->SetVisibility(true);
        if (eView* text = ViewFindByName("filter_not_available_msg1")) text->SetCString(z4CC("titl"), title.Str(), 1);
        notice->ForceReLayout(0, 0);
    }
    UnlockWrite();
    return false;
}

void gxseFilterGlass::InstallHandlers() {
    if (!filters_can_run()) return;
    AddViewHandler(new Handler(*this,
                               [](gxseFilterGlass& g) {
                                   g.SelectionChanged();
                                   return true;
                               }),
                   "gxse_filter_gridlist", kSelectionChanged);
    for (unsigned what : {kTrackPoint, kModifiers})
        AddViewHandler(new Handler(*this,
                                   [](gxseFilterGlass& g) {
                                       eView* preview = g.ViewFindByName("preview_video_view");
                                       return preview && g.LiveTracking(preview);
                                   }),
                       "preview_video_view", what);
    LockWrite();
    fHelper->Menu_Build(*fMenu);
    if (ViewFindByName("gxse_filter_popup")) Init_Popup("gxse_filter_popup", *fMenu);
    if (eView* list = ViewFindByName("gxse_filter_gridlist")) {
        void* xi = nullptr;
        if (list->QueryInterface("ewGridList_XI", &xi) == 0 && xi) {
            fGrid = static_cast<eGridList_pi*>(xi);
            fGrid->Initialize(Purse() ? Purse()->drawCells : nullptr);
            fGrid->SetDataSource(fSource);
        }
    }
    UnlockWrite();
    DataToScreen();
    fAssets.LockWrite();
    fAssets.Observe(SashObserverID(), kAll, kAll);
    fAssets.UnlockWrite();
    fObserving = true;
}

int gxseFilterGlass::selected_row() {
    const int row = fSource->GetFirstSelectedRow();
    return row >= 0 && row < fSource->Rows().ChildCount() ? row : -1;
}

void gxseFilterGlass::save_list() {
    roEventAccessor event;
    GetSelectedEventAccessor(event);
    fList->SetInt32(kSelectedKey, fSelected);
    fHelper->List_save(Shot(), event, *fList);
}

void gxseFilterGlass::refresh_grid() {
    zRecord rows("rows");
    for (const zRecord* entry : fList->ChildList())
        rows.AddChild(new zRecord(*entry));
    fSource->SetRecord(rows);
    if (fSelected >= 0 && fSelected < rows.ChildCount()) fSource->Select_Row(fSelected, true);
    if (fGrid) {
        fGrid->SetDataSource(fSource);
        fGrid->NeedsRedraw();
    }
}

void gxseFilterGlass::SelectionChanged() {
    LockWrite();
    ScreenToData();
    fSelected = selected_row();
    save_list();
    rebuild_widgets();
    UnlockWrite();
}

void gxseFilterGlass::rebuild_widgets() {
    roEventAccessor event;
    GetSelectedEventAccessor(event);
    fList->MakeEmpty();
    fHelper->List_build(Shot(), event, *fList);
    fSelected = fList->AsInt32(kSelectedKey, -1);
    if (fSelected >= fList->ChildCount()) fSelected = -1;
    delete fGui;
    fGui = nullptr;
    eView* container = ViewFindByName("gxse_filter_container");
    if (fSelected >= 0) {
        zRecord* entry = fList->Child(fSelected);
        const char* type = entry->AsCString(kTypeKey, "");
        const int item = bFilterGlassHelper::Menu_FindByName(*fMenu, type);
        if (item >= 0) DataToScreen_Popup(ViewIDByName("gxse_filter_popup"), item);
        fGui = fHelper->DataToScreen_filter(type);
        if (fGui) {
            fHelper->FillValuesFromFilter(*fGui, *entry);
            if (container && fStore) {
                DynGUI_clear_all(*container);
                DynGUI_build(*fStore, *container, *fGui);
                fHelper->FillImagePopupsWithAssets(container, *fGui);
                container->ForceReLayout(0, 0);
            }
        }
    } else if (container) {
        DynGUI_clear_all(*container);
    }
    DataToScreen_Ghost(ViewIDByName("gxse_filter_ghoster"), fSelected < 0);
    DataToScreen_Ghost(ViewIDByName("filter_remove_button"), fSelected < 0);
    if (container) container->SetVisibility(fSelected >= 0);
}

void gxseFilterGlass::DataToScreen() {
    rebuild_widgets();
    refresh_grid();
}

void gxseFilterGlass::ScreenToData() {
    LockRead();
    if (fSelected >= 0 && fSelected < fList->ChildCount() && fGui) {
        if (eView* container = ViewFindByName("gxse_filter_container"))
            fHelper->ScreenToData_filter(container, *fGui, *fList->Child(fSelected));
    }
    UnlockRead();
    if (fSelected >= 0) save_list();
}

bool gxseFilterGlass::DynGUI_handle_Slider(unsigned, zRecord*, zRecord*, zRecord*) {
    ScreenToData();
    Shot_SignalChange();
    return true;
}

void gxseFilterGlass::rebuild_and_signal() {
    roEventAccessor event;
    GetSelectedEventAccessor(event);
    const int selected = fSelected;
    fList->MakeEmpty();
    fHelper->List_build(Shot(), event, *fList);
    fSelected = selected;
    refresh_grid();
    LockWrite();
    if (fList->ChildCount() > 0) save_list();
    DataToScreen();
    UnlockWrite();
    Shot_SignalChange();
}

bool gxseFilterGlass::HandleCommand(const char* command) {
    if (!command) return false;
    roEventAccessor event;
    const bool selectedChannel = GetSelectedEventAccessor(event) == 0;
    if (std::strcmp(command, "cmd_filter_add") == 0) {
        if (fMenu->ChildCount() == 0 || !selectedChannel) return true;
        Undo_Mark();
        ScreenToData();
        int item = bFilterGlassHelper::Menu_FindByName(*fMenu, "CIColorControls");
        if (item < 0) item = 0;
        const zRecord* chosen = fMenu->Child(item);
        fHelper->List_add(Shot(), event, *fList, chosen->AsCString(z4CC("titl"), ""),
                          chosen->AsCString(z4CC("cmd."), ""));
        fSelected = fList->ChildCount() - 1;
        rebuild_and_signal();
        return true;
    }
    if (std::strcmp(command, "cmd_filter_remove") == 0) {
        Undo_Mark();
        if (selectedChannel && fSelected >= 0) {
            int selected = fSelected;
            fHelper->List_remove(Shot(), event, *fList, selected);
            fSelected = fList->ChildCount() > 0 ? selected : -1;
            fSource->Select_DeselectAll();
            rebuild_and_signal();
        }
        return true;
    }
    const size_t prefix = std::strlen(kPrefix);
    if (std::strncmp(command, kPrefix, prefix) != 0) return false;
    const char* name = command + prefix;
    if (selectedChannel && fSelected >= 0 && fSelected < fList->ChildCount() &&
        std::strcmp(fList->Child(fSelected)->AsCString(kTypeKey, ""), name) != 0) {
        fHelper->List_SelectByName(Shot(), event, *fList, *fList->Child(fSelected), name);
        refresh_grid();
        Shot_SignalChange();
        DataToScreen();
    }
    return true;
}

bool gxseFilterGlass::LiveTracking(zRecord* state) {
    if (!state || fSelected < 0 || !fGui) return false;
    eView* page = ViewFindByName("gxse_tab_filter");
    if (!page || !page->IsVisible(false)) return false;
    eView* preview = ViewFindByName("preview_video_view");
    const zRect frame = preview ? preview->Frame() : zRect{0, 0, 100, 100};
    if (frame.right < frame.left || frame.bottom < frame.top) return false;
    if (!state->ExistsID(kTrackPoint)) return true;
    float vector[4] = {};
    unsigned modifiers = 0;
    if (bFilterGlassHelper::TrackPos_GetVector(*state, frame, vector, &modifiers)) {
        zString name;
        float target[4] = {};
        if (bFilterGlassHelper::TrackPos_FindByMods(*fGui, modifiers, name, target)) {
            const float stored[4] = {vector[0], vector[1], target[2], target[3]};
            roEventAccessor event;
            if (GetSelectedEventAccessor(event) == 0)
                fHelper->TracPos_SetVector(event, *fList, *fList->Child(fSelected), name.Str(), stored);
        }
    }
    Shot_SignalChange();
    return true;
}

bool gxseFilterGlass::handle_Default(unsigned what, zRecord* message, zRecord*, zRecord*) {
    if (!message || message->AsInt32(zRecord::kTableIDVar, 0) != fAssets.TableID()) return false;
    if (what == zTable::kNewRecord || what == zTable::kDeleted) {
        LockWrite();
        if (eView* container = ViewFindByName("gxse_filter_container"))
            if (fGui) fHelper->FillImagePopupsWithAssets(container, *fGui);
        UnlockWrite();
    }
    return false;
}

bool gxseFilterGlass::TooltipForView(eView& view, zString& text, zRect&, zPoint&) {
    if (std::strcmp(view.AsCString(zRecord::kXMLTagID, ""), "eSlider") != 0) return false;
    char value[32];
    std::snprintf(value, sizeof(value), "%.2f", view.AsFloat(kValue, 0.0f));
    text = value;
    return true;
}
