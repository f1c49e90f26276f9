#include "gxAssetManagerGlass.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bMediaIcons.h"
#include "bReplayShots.h"
#include "bSilentRPC.h"
#include "bShotEditShow.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eGridDataSource.h"
#include "eFilePanel.h"
#include "eGridList_pi.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eView.h"
#include "gxActions.h"
#include "gxAppFunctions.h"
#include "gxAssetGlassDataSrc.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "moReplayManifest.h"
#include "moSystemClock.h"
#include "zThread.h"
#include "zThreadMain.h"
#include "zList.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"
#include "zTable.h"
#include "zXMLRPC.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kDisplayName = z4CC("gxDN");
constexpr unsigned kNewAsset = z4CC("gxNA");
constexpr unsigned kNewURL = z4CC("gxNU");
constexpr unsigned kName = z4CC("name");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kSelectionChanged = z4CC("selC");
constexpr unsigned kIconChanged = z4CC("icSt");
constexpr unsigned kTextChanged = z4CC("text");
constexpr unsigned kCheckReply = z4CC("vAAr");
constexpr unsigned kBrowseReply = z4CC("vAAG");
constexpr int kCheckTimeoutSeconds = 10;
constexpr const char* kNewWidth = "new_square_pixel_width";
constexpr const char* kNewHeight = "new_square_pixel_height";
constexpr int kNoData = 2 | 8;
constexpr int kAll = -1;

const char* localised(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text && *text ? text : key;
}

bool delivers(const zRecord& row) {
    return row.AsInt32(kBeIsUnlinked, 0) == 0 && (row.AsInt32(kBeDataFlowState, 0) & kNoData) == 0;
}

constexpr const char* kListedCriteria = "asset_manager_glass_criteria";

// The media and sources the dialog lists when the resources name none: files,
// capture devices and companion-program sources (shots, titles, scenes and
// transitions are not media that can go missing).
void listed_criteria(zRecord& criteria) {
    criteria.MakeEmpty();
    criteria.SetCString(kBeFilterOperator, "or");
    for (const char* type : {"file", "capture", "rpc"}) {
        auto* one = new zRecord;
        one->SetCString(kBeType, type);
        criteria.AddChild(one);
    }
}

bool is_rpc(const zRecord& row) {
    return std::strcmp(row.AsCString(kBeType, ""), "rpc") == 0;
}

class Handler : public zObserverRouterBase {
public:
    Handler(gxAssetManagerGlass& glass, void (gxAssetManagerGlass::*method)()) : fGlass(glass), fMethod(method) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        (fGlass.*fMethod)();
        return true;
    }

private:
    gxAssetManagerGlass& fGlass;
    void (gxAssetManagerGlass::*fMethod)();
};

// Once the deleted assets' renderers have let go of their files: the replay segments no shot uses
// any longer, then the deleted recordings' manifests. Owns its lists.
class DeleteManifests : public zThreadMain {
public:
    DeleteManifests(bReplaySegmentMap* unused, std::vector<std::string> manifests)
        : fUnused(unused), fManifests(std::move(manifests)) {}
    ~DeleteManifests() override { delete fUnused; }
    int Main(int, const char**) override {
        zThread::MicroSleep(10 * 1000 * 1000);
        bReplayShots::RemoveReplaySegments(*fUnused, -1);
        fUnused->clear();
        for (const std::string& path : fManifests)
            moReplayManifest::DeleteManifest(path.c_str());
        return 0;
    }

private:
    bReplaySegmentMap* fUnused;
    std::vector<std::string> fManifests;
};

} // namespace

gxAssetManagerGlass::gxAssetManagerGlass(gxBasket& basket, int replyObserverID, unsigned mode)
    : eDialogGlass(*basket.Purse(), replyObserverID), fBasket(basket), fMode(mode),
      fCache(new zRecord("cache")), fMenu(new zRecord("menu")), fSource(new gxAssetGlassDataSrc) {}

gxAssetManagerGlass::~gxAssetManagerGlass() {
    bAssetManager* assets = fBasket.document ? fBasket.document->AssetManager() : nullptr;
    if (fObserving && assets) {
        assets->LockWrite();
        assets->StopObserving(SashObserverID(), kAll, kAll);
        assets->UnlockWrite();
    }
    if (fGrid) fGrid->SetDataSource(nullptr);
    if (fCheck) fCheck->Stop();
    delete fCheck;
    if (fFilter) fFilter->Release();
    delete fSource;
    delete fMenu;
    delete fCache;
}

bool gxAssetManagerGlass::IsChanged(const zRecord& row) {
    const int id = row.AsInt32("asset_id", 0);
    return row.AsInt32(kNewAsset, id) != id ||
           std::strcmp(row.AsCString(kNewURL, ""), row.AsCString(kBeURL, "")) != 0 ||
           row.AsInt32(kNewWidth, 0) != row.AsInt32(kBeSquarePixelWidth, 0) ||
           row.AsInt32(kNewHeight, 0) != row.AsInt32(kBeSquarePixelHeight, 0);
}

zRecord* gxAssetManagerGlass::cached(int assetID) {
    for (zRecord* row : fCache->ChildList())
        if (row->AsInt32("asset_id", 0) == assetID) return row;
    return nullptr;
}

void gxAssetManagerGlass::add_to_cache(int assetID) {
    bAssetManager* assets = fBasket.document->AssetManager();
    auto* row = new zRecord;
    if (assets->GetAssetInformation(assetID, *row) != 0) {
        delete row;
        return;
    }
    row->SetInt32("asset_id", assetID);
    row->SetCString(kDisplayName, row->AsCString(kName, ""));
    row->SetInt32(kNewAsset, assetID);
    row->SetCString(kNewURL, row->AsCString(kBeURL, ""));
    row->SetInt32(kNewWidth, row->AsInt32(kBeSquarePixelWidth, 0));
    row->SetInt32(kNewHeight, row->AsInt32(kBeSquarePixelHeight, 0));
    fCache->AddChild(row);
}

void gxAssetManagerGlass::InstallHandlers() {
    AddViewHandler(new Handler(*this, &gxAssetManagerGlass::SelectionChanged), "asset_manager_gridlist",
                   kSelectionChanged);
    AddViewHandler(new Handler(*this, &gxAssetManagerGlass::AddressTyped), "rv_ip_addr", kTextChanged);
    bAssetManager* assets = fBasket.document ? fBasket.document->AssetManager() : nullptr;
    if (!assets) return;
    fFilter = new bAssetFilter(assets);
    zRecord criteria;
    gxActions* actions = fBasket.Actions();
    if (!actions || actions->LoadCriteriaByName(kListedCriteria, criteria) != 0) listed_criteria(criteria);
    fFilter->ChangeFilterCriteria(criteria);
    fFilter->Sort(kBeIsUnlinked);
    // In the filter's order, the unlinked assets (the ones to repair) first.
    const int count = fFilter->CountAssets();
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < count; ++i) {
            const int id = fFilter->AssetAt(i);
            zRecord record;
            if (assets->GetAssetInformation(id, record) != 0) continue;
            if ((record.AsInt32(kBeIsUnlinked, 0) != 0) == (pass == 0)) add_to_cache(id);
        }
    refresh();
    assets->LockWrite();
    assets->Observe(SashObserverID(), kAll, kAll);
    assets->UnlockWrite();
    fObserving = true;
    LockWrite();
    if (eView* list = ViewFindByName("asset_manager_gridlist")) {
        void* xi = nullptr;
        if (list->QueryInterface("ewGridList_XI", &xi) == 0 && xi) {
            fGrid = static_cast<eGridList_pi*>(xi);
            fGrid->Initialize(Purse() ? Purse()->drawCells : nullptr);
            // The description names no columns: without one (and its font) the grid drew no rows.
            if (fGrid->ColumnCount() == 0) {
                zRecord columns;
                auto* name = new zRecord;
                eGridColumnRecord::SetColumnWidth(*name, 1000);
                eGridColumnRecord::SetColumnType(*name, z4CC("text"));
                eGridColumnRecord::SetDataID(*name, kDisplayName);
                name->SetCString("font_id", "gui_default");
                columns.AddChild(name);
                fGrid->SetColumnInfo(columns);
            }
            fGrid->SetDataSource(fSource);
        }
    }
    bool anyUnlinked = false;
    for (const zRecord* row : fCache->ChildList())
        anyUnlinked = anyUnlinked || row->AsInt32(kBeIsUnlinked, 0) != 0;
    if (anyUnlinked) {
        DataToScreen_SetVisibility(ViewIDByName("dialog_msg"), true);
        DataToScreen_Title(ViewIDByName("dialog_msg"), localised("app_missing_media"));
        DataToScreen_SetVisibility(ViewIDByName("dialog_msg2"), true);
        DataToScreen_Title(ViewIDByName("dialog_msg2"), localised("app_media_not_found_colors"));
    } else if (fMode == 1) {
        DataToScreen_SetVisibility(ViewIDByName("dialog_msg"), true);
        DataToScreen_Title(ViewIDByName("dialog_msg"), localised("app_reassign_media"));
    }
    UnlockWrite();
    fill_popup(true);
    ghosting(false);
    Ticker_Start(300);
}

void gxAssetManagerGlass::AddressTyped() {
    zRecord* row = selected_row();
    if (!row) return;
    LockRead();
    eView* field = ViewFindByName("rv_ip_addr");
    const std::string text = field ? field->AsCString(kTextChanged, "") : "";
    UnlockRead();
    std::string shown = row->AsCString(kName, "");
    if (text != row->AsCString(kBeURL, "")) shown += " -> " + text;
    row->SetCString(kDisplayName, shown.c_str());
    row->SetCString(kNewURL, text.c_str());
    row->SetBool("check_assigned_media", true);
    row->SetBool("assigned_to_valid_media", false);
    refresh();
    fill_popup(false);
    ghosting(true);
}

void gxAssetManagerGlass::Ticker_Tick(long long) {
    if (fCheck) return;
    std::string status;
    for (zRecord* row : fCache->ChildList()) {
        const char* address = row->AsCString(kNewURL, "");
        if (!is_rpc(*row) || !*address || gxAssetGlassDataSrc::IsAvailable(*row)) continue;
        if (std::strcmp(address, row->AsCString(kBeURL, "")) != 0) status = localised("p_amgr_status_bad_rv");
        if (!row->AsBool("check_assigned_media", false)) continue;
        row->SetBool("check_assigned_media", false);
        // The localised text is data, not a format: only its "%s" takes the address.
        status = localised("p_amgr_validating");
        const size_t slot = status.find("%s");
        if (slot != std::string::npos) status.replace(slot, 2, address);
        zRecord request, call;
        request.SetInt32(zRecord::kWhatID, static_cast<int>(kCheckReply));
        request.SetCString(kBeURL, address);
        zXMLRPC(call).SetMethod("CheckConnection");
        // A bare host (or host and port) is a companion program on its protocol's port.
        std::string url = address;
        if (url.find("://") == std::string::npos)
            url = "http://" + url + (url.find(':') == std::string::npos ? ":7272" : "");
        fCheck = new bSilentRPC;
        fCheck->Start(url.c_str(), SashObserverID(), request, call, false, kCheckTimeoutSeconds);
        break;
    }
    if (status == fStatus) return;
    fStatus = status;
    LockWrite();
    DataToScreen_Title(ViewIDByName("amgr_status"), fStatus.c_str());
    UnlockWrite();
}

void gxAssetManagerGlass::refresh() {
    zRecord rows("rows");
    for (const zRecord* row : fCache->ChildList()) {
        const int id = row->AsInt32("asset_id", 0);
        bool deleted = false;
        for (int gone : fDeleted)
            deleted = deleted || gone == id;
        if (deleted || (fMode == 1 && delivers(*row))) continue;
        rows.AddChild(new zRecord(*row));
    }
    const int selected = fSource->GetFirstSelectedRow();
    fSource->SetRecord(rows);
    if (selected >= 0 && selected < rows.ChildCount()) fSource->Select_Row(selected, true);
    if (fGrid) {
        fGrid->SetDataSource(fSource);
        fGrid->NeedsRedraw();
    }
}

zRecord* gxAssetManagerGlass::selected_row() {
    const int row = fSource->GetFirstSelectedRow();
    if (row < 0 || row >= fSource->Rows().ChildCount()) return nullptr;
    return cached(fSource->Rows().Child(row)->AsInt32("asset_id", 0));
}

void gxAssetManagerGlass::fill_popup(bool empty) {
    fMenu->RemoveAndDeleteAllChildren();
    auto add = [this](const char* title, const char* command) {
        auto* item = new zRecord("item");
        item->SetCString(kTitle, title);
        if (command) item->SetCString(kCommand, command);
        fMenu->AddChild(item);
    };
    add(localised("p_no_media"), "cmd_no_media_selected");
    if (!empty) {
        add("---", nullptr);
        for (const zRecord* row : fCache->ChildList()) {
            if (!delivers(*row)) continue;
            char command[64];
            std::snprintf(command, sizeof(command), "cmd_asset_mgr_pop_%d", row->AsInt32("asset_id", 0));
            add(is_rpc(*row) ? row->AsCString(kNewURL, "") : row->AsCString(kName, ""), command);
        }
    }
    if (ViewFindByName("asset_popup")) Init_Popup("asset_popup", *fMenu);
}

void gxAssetManagerGlass::ghosting(bool selected) {
    LockWrite();
    for (const char* name : {"asset_title", "asset_popup", "asset_button", "btn_delete"})
        DataToScreen_Ghost(ViewIDByName(name), !selected);
    bool changed = !fDeleted.empty();
    for (const zRecord* row : fCache->ChildList())
        changed = changed || IsChanged(*row);
    DataToScreen_Ghost(ViewIDByName("btn_apply"), !changed);
    UnlockWrite();
    fill_popup(!selected);
}

void gxAssetManagerGlass::SelectionChanged() {
    zRecord* row = selected_row();
    ghosting(row != nullptr);
    LockWrite();
    char command[64];
    if (row)
        std::snprintf(command, sizeof(command), "cmd_asset_mgr_pop_%d", row->AsInt32(kNewAsset, 0));
    else
        std::snprintf(command, sizeof(command), "cmd_no_media_selected");
    DataToScreen_PopupByCmd(ViewIDByName("asset_popup"), command, fMenu);
    const bool video = row && std::strcmp(row->AsCString(kBeType, ""), "capture") == 0 &&
                       std::strcmp(row->AsCString("format", ""), "video") == 0;
    show_area("amgr_source_aspect_ratio", video);
    if (video) {
        char size[96];
        std::snprintf(size, sizeof(size), "cmd_capture_square_pixel_size:%ld,%ld", long(row->AsInt32(kNewWidth, 0)),
                      long(row->AsInt32(kNewHeight, 0)));
        DataToScreen_PopupByCmd(ViewIDByName("amgr_capture_aspect_ratio"), size, nullptr);
    }
    UnlockWrite();
    choose_replacement(row ? row->AsInt32(kNewAsset, -1) : -1);
}

void gxAssetManagerGlass::show_area(const char* name, bool visible) {
    eView* area = ViewFindByName(name);
    if (!area || area->IsVisible(false) == visible) return;
    eView* parent = area->Parent();
    // The height its description gives it: a hidden area was never laid out.
    const int height = area->ExistsID(eView::kHeight) ? area->AsInt32(eView::kHeight, 0) : area->Height();
    if (!visible) {
        // The dialog gives back the area's height and the gap before it, and takes them again
        // when the area comes back.
        int by = height;
        if (parent && parent->Child(1)) by += parent->AsInt32(eView::kGap, 0);
        area->SetInt32(eView::kResizeBy, by);
        area->SetVisibility(false);
        if (parent) parent->ForceReLayout(0, -by);
        return;
    }
    const int by = area->ExistsID(eView::kResizeBy) ? area->AsInt32(eView::kResizeBy, height) : height;
    area->SetVisibility(true);
    if (parent) parent->ForceReLayout(0, by);
}

void gxAssetManagerGlass::choose_replacement(int assetID) {
    zRecord* row = selected_row();
    zRecord* replacement = assetID > 0 ? cached(assetID) : nullptr;
    std::string text;
    if (replacement) {
        if (is_rpc(*replacement))
            text = (row && assetID == row->AsInt32(kNewAsset, 0) ? row : replacement)->AsCString(kNewURL, "");
        else
            text = replacement->AsCString(kName, "");
    } else {
        text = localised("p_no_media");
        assetID = -1;
    }
    if (row) {
        const int own = row->AsInt32("asset_id", 0);
        std::string shown = row->AsCString(kName, "");
        if (assetID != own) {
            shown += " -> " + text;
        } else if (std::strcmp(row->AsCString(kNewURL, ""), row->AsCString(kBeURL, "")) != 0) {
            shown += std::string(" -> ") + row->AsCString(kNewURL, "");
        }
        const bool changed =
            shown != row->AsCString(kDisplayName, "") || row->AsInt32(kNewAsset, 0) != assetID;
        row->SetCString(kDisplayName, shown.c_str());
        row->SetInt32(kNewAsset, assetID);
        if (replacement && gxAssetGlassDataSrc::IsAvailable(*replacement))
            row->SetBool("assigned_to_valid_media", true);
        if (changed) refresh();
    }
    LockWrite();
    show_area("rv_tcp_ip_flow", replacement && is_rpc(*replacement));
    UnlockWrite();
    ghosting(row != nullptr);
}

bool gxAssetManagerGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_cancel") == 0) {
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_apply") == 0) {
        apply();
        TriggerCloseWindow();
        return true;
    }
    if (std::strcmp(command, "cmd_delete") == 0) {
        if (zRecord* row = selected_row()) {
            fDeleted.push_back(row->AsInt32("asset_id", 0));
            fSource->Select_DeselectAll();
            refresh();
            ghosting(false);
        }
        return true;
    }
    if (std::strcmp(command, "cmd_browse") == 0) {
        if (eFilePanel* panel = FilePanel()) {
            zRecord request;
            eFilePanelRecord::SetWhat(request, kBrowseReply);
            panel->EmptyFilters();
            panel->AddFilter(localised("p_file_panel_media_filter"), "*");
            panel->OpenFile(request, "", localised("p_select_replacement_media"), nullptr);
        }
        return true;
    }
    if (std::strcmp(command, "cmd_no_media_selected") == 0) {
        choose_replacement(-1);
        return true;
    }
    int id = 0;
    if (std::sscanf(command, "cmd_asset_mgr_pop_%d", &id) == 1) {
        choose_replacement(id);
        return true;
    }
    int width = 0, height = 0;
    if (std::strncmp(command, "cmd_capture_square_pixel_size:", 30) == 0) {
        if (std::sscanf(command + 30, "%d,%d", &width, &height) == 2)
            if (zRecord* row = selected_row()) {
                row->SetInt32(kNewWidth, width);
                row->SetInt32(kNewHeight, height);
                ghosting(true);
            }
        return true;
    }
    return false;
}

bool gxAssetManagerGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord*) {
    if (what == kCheckReply) {
        delete fCheck;
        fCheck = nullptr;
        const char* address = message ? message->AsCString(kBeURL, nullptr) : nullptr;
        const zRecord* response = message && message->HasChildren() ? message->ChildList().Tail()->Value() : nullptr;
        if (address && response && !zXMLRPC(*response).IsFault()) {
            for (zRecord* row : fCache->ChildList())
                if (std::strcmp(row->AsCString(kNewURL, ""), address) == 0) row->SetBool("assigned_to_valid_media", true);
            refresh();
        }
        return true;
    }
    bAssetManager* assets = fBasket.document ? fBasket.document->AssetManager() : nullptr;
    if (what == kBrowseReply) {
        if (!message || !assets || eFilePanelRecord::GetType(*message) != eFilePanelRecord::kOpen) return true;
        eFilePanelRecord::Sort(*message);
        int added = 0;
        for (int i = 0, n = eFilePanelRecord::GetFileCount(*message); i < n; ++i) {
            int asset = 0;
            const char* path = eFilePanelRecord::GetFile(*message, i, nullptr);
            if (!path || bAssetUtils::AddFileAsset(assets, path, Purse(), &asset, nullptr, false, nullptr) != 0 ||
                asset <= 0)
                continue;
            if (!cached(asset)) add_to_cache(asset);
            if (!added) added = asset;
        }
        if (!added) return true;
        fill_popup(false);
        char command[64];
        std::snprintf(command, sizeof(command), "cmd_asset_mgr_pop_%d", added);
        LockWrite();
        DataToScreen_PopupByCmd(ViewIDByName("asset_popup"), command, fMenu);
        UnlockWrite();
        choose_replacement(added);
        fBasket.document->SetDirty(true);
        return true;
    }
    if (!message || !assets || message->AsInt32(zRecord::kTableIDVar, 0) != assets->TableID()) return false;
    if (what != zTable::kNewRecord && what != zTable::kModified) return false;
    if (what == zTable::kModified && child0 && child0->VariableCount() == 1 && child0->ExistsID(kIconChanged))
        return false;
    if (!fFilter) return false;
    bool changed = false;
    const int count = fFilter->CountAssets();
    for (int i = 0; i < count; ++i) {
        const int id = fFilter->AssetAt(i);
        zRecord record;
        if (assets->GetAssetInformation(id, record) != 0) continue;
        zRecord* row = cached(id);
        if (!row) {
            add_to_cache(id);
            changed = true;
            continue;
        }
        for (unsigned key : {kBeIsUnlinked, kBeDataFlowState})
            if (row->AsInt32(key, 0) != record.AsInt32(key, 0)) {
                row->SetInt32(key, record.AsInt32(key, 0));
                changed = true;
            }
    }
    if (changed) refresh();
    return false;
}

// New addresses of companion-program sources: each becomes the source of that address (made when
// the document has none), and a source no row uses any longer goes.
void gxAssetManagerGlass::apply_addresses() {
    gxDocument* doc = fBasket.document;
    bAssetManager& assets = *doc->AssetManager();
    std::vector<int> replaced;
    for (zRecord* row : fCache->ChildList()) {
        const int id = row->AsInt32("asset_id", 0);
        const int to = row->AsInt32(kNewAsset, id);
        if (to == id && !is_rpc(*row)) continue;
        if (is_rpc(*row) && std::strcmp(row->AsCString(kNewURL, ""), row->AsCString(kBeURL, "")) == 0) continue;
        const zRecord* target = cached(to);
        const char* address = row->AsCString(kNewURL, "");
        if (!target || !is_rpc(*target) || !*address) continue;
        int source = assets.FindAssetForURL(address);
        if (source <= 0) {
            int quality = 0, fps = 0;
            if (gxAppFunctions* app = fBasket.AppFunctions()) app->GetPresenterSettings(quality, fps);
            source = 0;
            if (bAssetUtils::AddRPCAsset(&assets, address, nullptr, &source, quality, fps) != 0) source = 0;
        }
        if (source <= 0) continue;
        row->SetInt32(kNewAsset, source);
        if (is_rpc(*row)) replaced.push_back(id);
    }
    for (int id : replaced) {
        bool named = false;
        for (const zRecord* row : fCache->ChildList())
            named = named || row->AsInt32(kNewAsset, 0) == id;
        if (!named) assets.RemoveAsset(id);
    }
}

void gxAssetManagerGlass::apply() {
    gxDocument* doc = fBasket.document;
    if (!doc) return;
    bAssetManager& assets = *doc->AssetManager();
    bTheaterShow& show = *doc->LiveShow();
    apply_addresses();
    // Replacements.
    std::vector<int> pairs;
    for (const zRecord* row : fCache->ChildList()) {
        const int id = row->AsInt32("asset_id", 0);
        const int to = row->AsInt32(kNewAsset, id);
        if (to != id && to > 0) {
            pairs.push_back(id);
            pairs.push_back(to);
        }
    }
    if (!pairs.empty()) {
        zList<int> changedShots;
        show.LockWrite();
        const int result =
            show.ReassignAssets(pairs.data(), static_cast<int>(pairs.size() / 2), changedShots);
        show.UnlockWrite();
        if (result == 0) {
            for (size_t i = 0; i < pairs.size(); i += 2) {
                bool linked = true;
                if (assets.GetAssetLinkStatus(pairs[i], &linked) == 0 && !linked)
                    assets.RemoveAsset(pairs[i]);
            }
            if (fBasket.MediaIcons())
                for (int shot : changedShots)
                    fBasket.MediaIcons()->DirtyIcon(shot);
            doc->SetDirty(true);
        }
    }
    // Pixel sizes.
    for (const zRecord* row : fCache->ChildList()) {
        const int width = row->AsInt32(kNewWidth, 0), height = row->AsInt32(kNewHeight, 0);
        if (width == row->AsInt32(kBeSquarePixelWidth, 0) && height == row->AsInt32(kBeSquarePixelHeight, 0))
            continue;
        const int id = row->AsInt32("asset_id", 0);
        zRecord update;
        update.SetInt32(kBeSquarePixelWidth, width);
        update.SetInt32(kBeSquarePixelHeight, height);
        assets.UpdateAssetInformation(id, update);
        doc->SetDirty(true);
        show.LockWrite();
        show.RebuildAspectRatioForAsset(id);
        show.UnlockWrite();
    }
    delete_marked();
}

void gxAssetManagerGlass::recording_alert() {
    eDialog::AppModalAlert(localised("replay_delete_asset_1"), localised("replay_cannot_delete_asset"));
}

bool gxAssetManagerGlass::confirm_replay_delete() {
    eDialogOptions options(0, "replay_delete_asset_1", "replay_delete_asset_2", true);
    options.button1 = "dialog_yes";
    options.button2 = "dialog_no";
    return Purse() && eDialog::AppModalAlert(*Purse(), options, 0) == eDialog::kButton1;
}

// Deletions, in marking order. A replay recording that is still being made stays; another goes
// only when the operator agrees (if the replay preferences ask), and its manifest is deleted once
// nothing uses it.
void gxAssetManagerGlass::delete_marked() {
    gxDocument* doc = fBasket.document;
    bAssetManager& assets = *doc->AssetManager();
    bTheaterShow& show = *doc->LiveShow();
    std::vector<std::string> manifests;
    for (int id : fDeleted) {
        zString url;
        if (bShotUtils::ReplayAsset(assets, id, &url)) {
            moReplayManifest* manifest = moReplayManifest::GetManifest(url.Str());
            const bool recording = manifest->IsRecording();
            moReplayManifest::ReleaseManifest(manifest);
            if (recording) {
                recording_alert();
                continue;
            }
            zRecord settings;
            gxActions* actions = fBasket.Actions();
            if (actions && actions->GetReplaySettings(settings, true) == 0 &&
                settings.AsBool("replay_prompt_delete_shot", false) && !confirm_replay_delete())
                continue;
            manifests.push_back(url.Str());
        }
        bShotUtils::RemoveReferencesToAsset(id, show);
        if (fBasket.ShotEditorShow()) bShotUtils::RemoveReferencesToAsset(id, *fBasket.ShotEditorShow());
        assets.RemoveAsset(id);
    }
    if (fBasket.MediaIcons()) fBasket.MediaIcons()->ResetPendingList();
    doc->SetDirty(true);
    if (manifests.empty()) return;
    zList<zString> paths;
    for (const std::string& path : manifests)
        paths.Append(zString(path.c_str()));
    auto* unused = new bReplaySegmentMap;
    moClock* clock = fBasket.MediaSystem() ? static_cast<moClock*>(fBasket.MediaSystem()->MasterClock()) : nullptr;
    if (bReplayShots::GetUnusedReplaySegments(clock, show, &paths, *unused) != 0) {
        delete unused;
        return;
    }
    zThread::Factory("delete_manifests", new DeleteManifests(unused, manifests),
                     zThread::kDeleteMain | zThread::kSelfDelete, 4);
}
