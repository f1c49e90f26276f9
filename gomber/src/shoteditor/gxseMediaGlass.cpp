#include "gxseMediaGlass.h"

#include "bAssetAccessor.h"
#include "bAssetDataSource.h"
#include "bAssetFilter.h"
#include "bAssetGlass.h"
#include "bFilterStateAccessor.h"
#include "gxActions.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bPrefs.h"
#include "bShotEditShow.h"
#include "bShotTemplateManager.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterTimings.h"
#include "eFilePanel.h"
#include "eGridFlow_pi.h"
#include "ePurse.h"
#include "eView.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "eMenuRecord.h"
#include "gxDocument.h"
#include "gxGUIUtils.h"
#include "gxMediaSystem.h"
#include "gxSourcesManager.h"
#include "moSystemClock.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kSelectionChanged = z4CC("selC");
constexpr unsigned kEveryAssetVariable = 0xFFFFFFFFu;
constexpr unsigned kDoubleClick = z4CC("dclk");
constexpr unsigned kClicks = z4CC("clks");
constexpr unsigned kUniqueID = z4CC("runi");
constexpr const char* kIconScale = "media_asset_icon_scale";
constexpr const char* kAddSource = "cmd_add_source_";
constexpr const char* kAddGroup = "cmd_add_grp_";
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kTextID = z4CC("txID");
// Not kText: the segment of that name would stand for it inside the glass's own members.
constexpr unsigned kLineText = z4CC("text");
constexpr unsigned kRepliesVideo = z4CC("vm+v");
constexpr unsigned kRepliesPicture = z4CC("vm+p");
constexpr unsigned kRepliesMusic = z4CC("vm+m");
constexpr char kQuiet = 2;
constexpr int kFileType = 1, kTitleType = 7, kTemplateType = 8;
constexpr const char* kSegmentViews[] = {"media_seg_live", "media_seg_file", "media_seg_text"};

class Handler : public zObserverRouterBase {
public:
    explicit Handler(gxseMediaGlass& glass) : fGlass(glass) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fGlass.RefreshSelected();
        return true;
    }

private:
    gxseMediaGlass& fGlass;
};

class AddHandler : public zObserverRouterBase {
public:
    explicit AddHandler(gxseMediaGlass& glass) : fGlass(glass) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fGlass.PopUpAddMenu();
        return true;
    }

private:
    gxseMediaGlass& fGlass;
};

bool starts(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

int media_type(bAssetManager* assets, int asset) {
    zRecord record;
    if (!assets || asset == 0 || assets->GetAssetInformation(asset, record) != 0) return 0;
    return bAssetAccessorRO(&record).MediaType();
}

zRecord* text_of(zRecord& veil, int number) {
    for (zRecord* child : veil.ChildList())
        if (child->AsInt32(kTextID, -1) == number) return child;
    return nullptr;
}

} // namespace

gxseMediaGlass::gxseMediaGlass(gxseInstanceData& data) : gxseShotGlass(data) {}

gxseMediaGlass::~gxseMediaGlass() {
    if (fFilter && fObservingFilter) fFilter->StopObserving(SashObserverID());
    if (fObservedAssets && fObservedAssets == AssetManager()) {
        zTableAutoLockWrite lock(fObservedAssets);
        fObservedAssets->StopObserving(SashObserverID(), -1, kEveryAssetVariable);
    }
    if (fGrid) fGrid->SetDataSource(nullptr);
    delete fSource;
    if (fFilter) fFilter->Release();
}

void gxseMediaGlass::SegmentCriteria(int segment, zRecord& criteria) {
    criteria.MakeEmpty();
    // By the assets' kinds: their media types are known only once their
    // sources ran.
    auto type = [&criteria](const char* value) {
        auto* one = new zRecord;
        one->SetCString(kBeType, value);
        criteria.AddChild(one);
    };
    criteria.SetInt32(kBeFilterOperator, 1); // any of
    switch (segment) {
    case kFile:
        type("file");
        break;
    case kText:
        type("veil");
        type("veil_template");
        break;
    default:
        type("capture");
        type("rpc");
        // The sources of the sources manager: cameras, capture devices and plug-in sources.
        type(gxSourcesManager::kAssetType);
        break;
    }
}

void gxseMediaGlass::InstallHandlers() {
    AddViewHandler(new Handler(*this), "gxse_media_gridflow", kSelectionChanged);
    AddViewHandler(new Handler(*this), "gxse_media_gridflow", kDoubleClick);
    AddViewHandler(new AddHandler(*this), "gxse_media_add", kClicks);
    bAssetManager* assets = AssetManager();
    if (!assets) return;
    fFilter = new bAssetFilter(assets);
    fSource = new bAssetDataSource(Purse(), assets, Basket().MediaIcons());
    // Documents dropped on the grid are opened, not added as media.
    if (gxAppFunctions* app = Basket().AppFunctions())
        if (const zRecord* info = app->ApplicationInfo())
            fSource->SetApplicationDocumentExtension(info->AsCString("documentExtension", nullptr));
    fSource->SetFilter(fFilter);
    // The filter's changes reach the window, where the grid's glass redraws for them.
    fObservingFilter = fFilter->Observe(SashObserverID()) == 0;
    build_filter_states();
    // Every change of the document's assets reaches the window: the grid's glass redraws for it.
    {
        zTableAutoLockWrite lock(assets);
        if (assets->Observe(SashObserverID(), -1, kEveryAssetVariable) == 0) fObservedAssets = assets;
    }
    fAssetGlass = new bAssetGlass(Purse());
    fAssetGlass->Initialize(fFilter, fSource, "gxse_media_gridflow", "gxse_media_searchfield", "gxse_media_popup",
                            "gxse_media_bigger", "gxse_media_smaller", "gxse_media_helparea", nullptr, nullptr);
    EmbedGlass(fAssetGlass);
    LockWrite();
    for (int i = 0; i < 3; ++i)
        fSegmentViews[i] = ViewIDByName(kSegmentViews[i]);
    if (eView* grid = ViewFindByName("gxse_media_gridflow")) {
        void* xi = nullptr;
        if (grid->QueryInterface("ewGridFlow_XI", &xi) == 0 && xi) {
            fGrid = static_cast<eGridFlow_pi*>(xi);
            fGrid->Initialize(Purse() ? Purse()->drawCells : nullptr);
            fGrid->SetDataSource(fSource);
        }
    }
    UnlockWrite();
    SetSegmentFromAsset();
    DataToScreen();
}

void gxseMediaGlass::build_filter_states() {
    static constexpr const char* kNames[] = {"gxse_live_criteria", "gxse_file_criteria", "gxse_text_criteria"};
    gxActions* actions = Basket().Actions();
    fFilterStates.RemoveAndDeleteAllChildren();
    for (int segment = 0; segment < 3; ++segment) {
        zRecord criteria;
        if (!actions || actions->LoadCriteriaByName(kNames[segment], criteria) != 0)
            SegmentCriteria(segment, criteria);
        auto* state = new zRecord;
        bFilterStateAccessor(state).SetBaseCriteria(criteria);
        fFilterStates.AddChild(state);
    }
    zRecord nothing;
    if (!actions || actions->LoadCriteriaByName("nothing_matches_criteria", nothing) != 0)
        nothing.SetInt32(kBeMediaType, -1);
    fEmptyState.MakeEmpty();
    bFilterStateAccessor(&fEmptyState).SetBaseCriteria(nothing);
}

void gxseMediaGlass::show_filter_state(int segment) {
    if (!fAssetGlass || segment == fShownState) return;
    // The search typed into a segment stays with it.
    if (fShownState >= 0 && fShownState < fFilterStates.ChildCount()) {
        zRecord kept;
        fAssetGlass->GetFilterState(kept);
        fFilterStates.Child(unsigned(fShownState))->MakeEmpty();
        fFilterStates.Child(unsigned(fShownState))->Copy(kept, true, false);
    }
    fShownState = segment;
    const zRecord* state = segment >= 0 && segment < fFilterStates.ChildCount()
                               ? fFilterStates.Child(unsigned(segment))
                               : &fEmptyState;
    fAssetGlass->SetFilterState(*state);
}

void gxseMediaGlass::SetSegmentFromAsset() {
    bShot::Channel channel;
    const int type = GetSelectedChannel(channel) == 0 ? media_type(AssetManager(), channel.AssetID()) : 0;
    fSegment = type == kFileType ? kFile : (type == kTitleType || type == kTemplateType) ? kText : kLive;
    show_segment();
}

void gxseMediaGlass::show_segment() {
    LockWrite();
    for (int i = 0; i < 3; ++i)
        if (eView* view = ViewByID(fSegmentViews[i])) view->SetInt32(kValue, i == fSegment ? 1 : 0, kQuiet);
    UnlockWrite();
}

void gxseMediaGlass::DataToScreen() {
    if (!fFilter || !fSource) return;
    const int segment = fSegment < kLive || fSegment > kText ? kLive : fSegment;
    if (fAssetGlass) {
        show_filter_state(ShotIsEditable() ? segment : -1);
    } else {
        zRecord criteria;
        if (ShotIsEditable())
            SegmentCriteria(segment, criteria);
        else
            criteria.SetInt32(kBeMediaType, -1); // nothing matches
        fFilter->ChangeFilterCriteria(criteria);
    }
    fSource->FilterChanged();
    bShot::Channel channel;
    int selected = GetSelectedChannel(channel) == 0 ? channel.AssetID() : 0;
    if (selected && media_type(AssetManager(), selected) == kTitleType) {
        zRecord veil;
        if (channel.GetVeilRecord(veil) == 0) {
            const char* unique = veil.AsCString(z4CC("runi"), nullptr);
            const int shown = unique && *unique ? AssetManager()->FindAssetForUniqueID(unique) : 0;
            if (shown) selected = shown;
        }
    }
    fSource->SetSelectedAssetID(selected);
    if (fGrid) {
        fGrid->DataSource_DimensionChanged();
        fGrid->NeedsRedraw();
    }
    ghosting();
}

void gxseMediaGlass::ghosting() {
    int asset = 0;
    const bool none = !fSource || fSource->GetSelectedAssetID(asset) != 0 || asset == 0;
    LockWrite();
    DataToScreen_Ghost(ViewIDByName("gxse_media_remove"), none || fSegment == kText);
    DataToScreen_Ghost(ViewIDByName("gxse_media_add"), fSegment == kText);
    UnlockWrite();
}

void gxseMediaGlass::RefreshSelected() {
    Undo_Mark();
    change_asset();
    Shot_SignalChange();
    ghosting();
}

int gxseMediaGlass::carry_title(int chosen, bShot::Channel& channel) {
    bAssetManager* assets = AssetManager();
    if (media_type(assets, chosen) != kTemplateType) return chosen;
    zRecord layout;
    if (assets->GetAssetSourceRecord(chosen, layout, false, 0) != 0) return chosen;
    int title = channel.AssetID();
    zRecord current;
    const bool hasTitle = media_type(assets, title) == kTitleType;
    if (hasTitle) {
        channel.GetVeilRecord(current);
    } else {
        zRecord record;
        assets->GetAssetInformation(chosen, record);
        title = 0;
        if (bAssetUtils::AddEmptyVeilAsset(assets, record.AsCString(z4CC("name"), "Title"), nullptr, &title) != 0 ||
            title == 0)
            return chosen;
    }
    for (int i = 0; i <= 9; ++i) {
        zRecord* from = text_of(current, i);
        zRecord* to = text_of(layout, i);
        if (from && to) to->SetCString(kLineText, from->AsCString(kLineText, ""));
    }
    channel.SetVeilRecord(layout);
    return title;
}

void gxseMediaGlass::change_asset() {
    bShot::Layer layer;
    bShot::Channel channel;
    if (GetSelectedLayer(layer) != 0 || layer.ChannelA(channel, true) != 0 || !fSource) return;
    // The play heads, the title carried over, the asset and the position it fits
    // go to the editor's show in one hold of its write lock: its preview never
    // draws the new asset where the old one stood, nor the template's lines on
    // the old title.
    bShotEditShow* show = TheaterShow();
    if (show) show->LockWrite();
    if (show && MediaSystem()) bTheaterTimings(*show, MediaSystem()->PreviewClock(), 6).ResetPlayheads(channel);
    int chosen = 0;
    if (fSource->GetSelectedAssetID(chosen) != 0 || chosen == 0) {
        if (show) show->UnlockWrite();
        fSource->SetSelectedAssetID(channel.AssetID());
        return;
    }
    const int oldType = media_type(AssetManager(), channel.AssetID());
    const int newType = media_type(AssetManager(), chosen);
    const bool titles = oldType == kTitleType || oldType == kTemplateType || newType == kTitleType ||
                        newType == kTemplateType;
    chosen = carry_title(chosen, channel);
    SetAssetToChannel(chosen, channel);
    gxAppFunctions* app = Basket().AppFunctions();
    if (titles && Document() && app && app->TemplateManager())
        bShotUtils::ResetPosition(*Document()->LiveShow(), *app->TemplateManager(), Shot(), layer);
    if (show) show->UnlockWrite();
    Sibling_DataToScreen();
}

bool gxseMediaGlass::HandleCommand(const char* command) {
    if (!command) return false;
    for (int i = 0; i < 3; ++i) {
        static constexpr const char* kCommands[] = {"cmd_media_seg_live", "cmd_media_seg_file", "cmd_media_seg_text"};
        if (std::strcmp(command, kCommands[i]) == 0) {
            fSegment = i;
            show_segment();
            DataToScreen();
            return true;
        }
    }
    if (starts(command, kAddSource)) {
        const char* number = command + std::strlen(kAddSource);
        char* end = nullptr;
        const long row = std::strtol(number, &end, 10);
        if (end == number || *end || row < 0 || row >= fSourceList.ChildCount()) return true;
        const char* unique = fSourceList.Child(unsigned(row))->AsCString(kUniqueID, "");
        if (*unique) add_source_asset(unique);
        return true;
    }
    if (starts(command, kAddGroup)) {
        gxSourcesManager* sources = Sources();
        roRendererFactory2* factory =
            sources ? sources->GetRendererFactoryForFactoryGUID(command + std::strlen(kAddGroup)) : nullptr;
        zString unique;
        if (factory && sources->CreateNewSourceForFactory(factory, unique) == 0 && unique.Length())
            add_source_asset(unique.Str());
        return true;
    }
    gxDocument* document = static_cast<gxDocument*>(Document());
    if (std::strcmp(command, "cmd_add_video") == 0) {
        if (document) gxGUIUtils::OpenVideoPanel(*document, FilePanel(), 1, kRepliesVideo);
        return true;
    }
    if (std::strcmp(command, "cmd_add_picture") == 0) {
        if (document) gxGUIUtils::OpenPicturePanel(*document, FilePanel(), 1, kRepliesPicture);
        return true;
    }
    if (std::strcmp(command, "cmd_add_music") == 0) {
        if (document) gxGUIUtils::OpenMusicPanel(*document, FilePanel(), 1, kRepliesMusic);
        return true;
    }
    if (std::strcmp(command, "cmd_gxse_media_remove") == 0) {
        int asset = 0;
        if (fSource && fSource->GetSelectedAssetID(asset) == 0 && asset != 0) {
            RemoveAsset(asset);
            change_asset();
            Shot_SignalChange();
            ghosting();
        }
        return true;
    }
    return false;
}

gxSourcesManager* gxseMediaGlass::Sources() {
    if (fSourcesOverride) return fSourcesOverride;
    gxAppFunctions* app = Basket().AppFunctions();
    return app ? app->SourceManager() : nullptr;
}

void gxseMediaGlass::BuildAddMenu(zRecord& menu) {
    menu.RemoveAndDeleteAllChildren();
    if (fSegment == kLive) {
        gxGUIUtils::BuildSourcePopup(menu, fSourceList, Sources(), 0, AssetManager(), "p_gxm_add_live",
                                     "cmd_add_source_%ld", "cmd_add_grp_%s", nullptr, nullptr, false, 0, false);
    } else if (fSegment == kFile) {
        eMenuRecord items(menu);
        items.Item_Add("p_popup_add_video", false, "cmd_add_video", nullptr);
        items.Item_Add("p_popup_add_picture", false, "cmd_add_picture", nullptr);
        items.Item_Add("p_popup_add_music", false, "cmd_add_music", nullptr);
    }
}

void gxseMediaGlass::PopUpAddMenu() {
    zRecord menu;
    BuildAddMenu(menu);
    DoPopupNowOnButton("gxse_media_add", menu, false);
}

void gxseMediaGlass::add_source_asset(const char* uniqueID) {
    gxSourcesManager* sources = Sources();
    if (!sources || !AssetManager() || !uniqueID || !*uniqueID) return;
    if (sources->AddNewAssetToManager(uniqueID, AssetManager()) != 0) DataToScreen();
}

void gxseMediaGlass::Prefs_Changed(zRecord&) {
    if (!fSource) return;
    // The performance preferences decide how the grid draws its icons.
    fSource->SetOptions(bPrefs::Performance::ModifyGridDataSourceOptions(fSource->Options()));
    if (fGrid) {
        fGrid->DataSource_DimensionChanged();
        fGrid->NeedsRedraw();
    }
}

void gxseMediaGlass::GetWindowInformation(zRecord& info) {
    if (fSource) info.SetFloat(kIconScale, fSource->Scale());
}

void gxseMediaGlass::SetWindowInformation(const zRecord& info) {
    if (!fSource || !info.ExistsName(kIconScale)) return;
    fSource->SetScale(info.AsFloat(kIconScale, fSource->Scale()));
    if (fGrid) {
        fGrid->DataSource_DimensionChanged();
        fGrid->NeedsRedraw();
    }
}

bool gxseMediaGlass::handle_Default(unsigned what, zRecord* message, zRecord*, zRecord*) {
    if (!message || (what != kRepliesVideo && what != kRepliesPicture && what != kRepliesMusic)) return false;
    gxDocument* doc = static_cast<gxDocument*>(Document());
    if (!doc || eFilePanelRecord::GetType(*message) != eFilePanelRecord::kOpen) return false;
    const char* folder = eFilePanelRecord::GetLocation(*message, nullptr);
    const char* key = what == kRepliesVideo     ? "import_video_default_dir"
                      : what == kRepliesPicture ? "import_images_default_dir"
                                                : "import_music_default_dir";
    if (folder) doc->SetMediaDirectory(key, folder);
    eFilePanelRecord::Sort(*message);
    for (int i = 0, n = eFilePanelRecord::GetFileCount(*message); i < n; ++i) {
        int asset = 0;
        if (const char* path = eFilePanelRecord::GetFile(*message, i, nullptr))
            bAssetUtils::AddFileAsset(AssetManager(), path, Purse(), &asset, nullptr, false, nullptr);
    }
    // The grid lays its cells out again for the new assets.
    DataToScreen();
    return false;
}
