#include "gxwWindowGlass.h"

#include "bAssetAccessor.h"
#include "bAssetDataSource.h"
#include "bAssetFilter.h"
#include "bAssetGlass.h"
#include "bAssetManager.h"
#include "bFilterCriteriaAccessor.h"
#include "bShotEditShow.h"
#include "bShowKeys.h"
#include "clVeilRecord.h"
#include "eDialog.h"
#include "ePatois.h"
#include "eView.h"
#include "gx3DViewGlass.h"
#include "gxActions.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moSystemClock.h"
#include "roEventKeys.h"
#include "zIDGenerator.h"
#include "zXML.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned kAllVariables = 0xFFFFFFFFu;
constexpr unsigned kWindowClassKey = 0x77696E43; // 'winC'
constexpr int kMediaMask = 6;                    // video and audio

// The title drawn over every tile: the camera's name (text 1) and a number (text 2).
constexpr const char* kOverlayTemplate =
    "<veil_graphic category=\"private\" type=\"veil_template\" width=\"720\" height=\"480\">"
    "<text text_id=\"1\" rect=\"10,410,719,500\" font_family=\"Arial\" font_size=\"40\" color=\"#F0F8FF\" "
    "shadow=\"1\" />"
    "<text text_id=\"2\" rect=\"650,380,710,500\" font_family=\"Arial\" font_size=\"100\" color=\"#FF0000\" "
    "shadow=\"1\" />"
    "</veil_graphic>";

const char* localised(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text && *text ? text : key;
}

} // namespace

// ---- one tile

gxw3DView::gxw3DView(gxBasket& basket, const char* viewName, int index)
    : fBasket(basket), fViewName(viewName ? viewName : ""), fIndex(index) {}

gxw3DView::~gxw3DView() {
    gxDocument* document = fBasket.document;
    if (fOverlay && document && document->AssetManager()) document->AssetManager()->RemoveAsset(fOverlay);
}

void gxw3DView::Initialize(gxwWindowGlass& selector, const moMediaRecord& format) {
    bShotEditShow* show = fBasket.ShotEditorShow();
    gxMediaSystem* media = fBasket.MediaSystem();
    if (!selector.ViewFindByName(fViewName.Str()) || !show || !media || !media->PreviewClock()) return;
    fGlass = new gx3DViewGlass(fBasket);
    selector.EmbedGlass(fGlass);
    fGlass->Initalize(fViewName.Str(), *show, format, *media->PreviewClock(), 0, nullptr, nullptr);
    show->LockWrite();
    show->CreateNewShot(fShot, false);
    show->UnlockWrite();
}

void gxw3DView::AssignCameraAsset(int camera) {
    gxDocument* document = fBasket.document;
    bShotEditShow* show = fBasket.ShotEditorShow();
    if (!fGlass || !document || !document->AssetManager() || !show) return;
    bAssetManager& assets = *document->AssetManager();
    fCamera = camera;
    const int scene = assets.FindAssetForUniqueID("one_quad");
    if (scene == 0) return;

    fShot.EnsureNLayers(2);
    bShot::Layer picture;
    if (fShot.LayerByIndex(picture, 0) == 0) {
        picture.SetZOrder(5, false);
        picture.ClearChannels();
        picture.SetSceneID(scene);
        bShot::Channel channel;
        if (camera != 0 && picture.ChannelA(channel, true) == 0)
            show->SetAssetToChannel(camera, channel, kMediaMask);
    }

    zRecord parsed;
    if (zXML::ParseBuffer(1, &parsed, kOverlayTemplate) == 0) {
        const zRecord& title = parsed.ChildCount() == 1 ? *parsed.Child(0) : parsed;
        char name[64];
        std::snprintf(name, sizeof name, "%ld_pv", static_cast<long>(zIDGenerator::Generate('p')));
        zRecord description;
        bAssetAccessor asset(&description);
        asset.SetName(name);
        asset.SetUniqueID(name);
        asset.SetType(title.AsCString(kBeType, "veil_template"));
        asset.SetMediaType(kBeMediaTitleTemplate);
        auto* child = new zRecord;
        child->Copy(title, true, false);
        description.AddChild(child);
        int overlay = 0;
        if (assets.AddPrivateAsset(description, &overlay) == 0 && overlay != 0) {
            fOverlay = overlay;
            bShot::Layer words;
            bShot::Channel channel;
            if (fShot.LayerByIndex(words, 1) == 0 && words.ChannelA(channel, true) == 0) {
                channel.SetVeilRecord(title);
                show->SetAssetToChannel(fOverlay, channel, kMediaMask);
            }
            UpdateOverlay(0);
        }
    }
    show->ResolveShotRenderers(fShot);
    fGlass->SetPlayingShot(fShot);
    fGlass->StartTicking();
}

void gxw3DView::UpdateOverlay(int number) {
    gxDocument* document = fBasket.document;
    bShotEditShow* show = fBasket.ShotEditorShow();
    if (!fGlass || !document || !document->AssetManager() || !show) return;
    zString name(kUnnamedCamera);
    zRecord info;
    if (fCamera && document->AssetManager()->GetAssetInformation(fCamera, info) == 0) {
        const char* own = bAssetAccessorRO(&info).Name();
        if (own && *own) name = own;
    }
    bShot::Layer words;
    bShot::Channel channel;
    if (fShot.LayerByIndex(words, 1) != 0 || words.ChannelA(channel, false) != 0) return;
    zRecord title;
    if (channel.GetVeilRecord(title) != 0) return;
    clVeilRecord veil(&title);
    clVeilRecord::Text text;
    if (veil.GetText(text, 1, false) == 0 && text.Record()) text.SetString(name.Str());
    if (number > 0 && veil.GetText(text, 2, false) == 0 && text.Record()) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(number));
        text.SetString(digits);
    }
    channel.SetVeilRecord(title);
    channel.IncrementTimestamp();
    if (fOverlay) show->SetAssetToChannel(fOverlay, channel, kMediaMask);
}

int gxw3DView::CameraName(zString& name) {
    gxDocument* document = fBasket.document;
    zRecord info;
    if (fCamera && document && document->AssetManager() &&
        document->AssetManager()->GetAssetInformation(fCamera, info) == 0) {
        const char* own = bAssetAccessorRO(&info).Name();
        if (own && *own) {
            name = own;
            return 0;
        }
    }
    name = localised("unnamed_camera");
    return -1;
}

void gxw3DView::SetCameraName(const char* name) {
    gxDocument* document = fBasket.document;
    if (fCamera && document && document->AssetManager())
        document->AssetManager()->SetAssetPrettyName(fCamera, name);
}

void gxw3DView::ForgetGlasses() {
    gxDocument* document = fBasket.document;
    if (fOverlay && document && document->AssetManager()) document->AssetManager()->RemoveAsset(fOverlay);
    fOverlay = 0;
    fGlass = nullptr;
}

// ---- the selector

gxwWindowGlass::gxwWindowGlass(gxBasket& basket) : gxGlass(basket) {}

gxwWindowGlass::~gxwWindowGlass() {
    for (gxw3DView*& tile : fTiles) {
        delete tile;
        tile = nullptr;
    }
    if (fFilter) {
        fFilter->StopObserving(SashObserverID());
        fFilter->Release();
    }
    gxDocument* document = Basket().document;
    if (fObservingAssets && document && document->AssetManager()) {
        zTableAutoLockWrite lock(document->AssetManager());
        document->AssetManager()->StopObserving(SashObserverID(), -1, kAllVariables);
    }
    fGrid = nullptr;
    delete fSource;
}

void gxwWindowGlass::GetWindowInformation(zRecord& info) {
    info.SetUInt32(kWindowClassKey, kWindowClass);
}

void gxwWindowGlass::WindowShown(bool shown) {
    if (!shown || fShown) return;
    fShown = true;
    gxDocument* document = Basket().document;
    if (!document || !document->AssetManager()) return;
    auto* filter = new bAssetFilter(document->AssetManager());
    config_camera_filter(*filter);
    const int cameras = filter->CountAssets();
    filter->Release();
    if (cameras == 0 && ViewFindByName("gxw_live_a")) show_alert("gxw_camera_needs_cameras");
}

void gxwWindowGlass::InstallHandlers() {
    gxDocument* document = Basket().document;
    if (!document || !document->AssetManager() || fTiles[0]) return;
    for (int i = 0; i < kTileCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "gxw_live_%c", 'a' + i);
        fTiles[i] = new gxw3DView(Basket(), name, i);
    }
    int width = 0, height = 0;
    document->CalculateWidthHeightForAspectType(&width, &height);
    moMediaRecord format;
    format.SetInt32(kMoType, static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, width / 2);
    format.SetInt32(kMoHeight, height / 2);
    format.SetFloat(kMoFPS, 30.0f);
    LockWrite();
    for (gxw3DView* tile : fTiles)
        tile->Initialize(*this, format);
    UnlockWrite();
    reassign_cameras();

    // The media browser.
    bAssetManager* assets = document->AssetManager();
    fAssetGlass = new bAssetGlass(Basket().Purse());
    fFilter = new bAssetFilter(assets);
    fSource = new bAssetDataSource(Basket().Purse(), assets, Basket().MediaIcons());
    gxAppFunctions* app = Basket().AppFunctions();
    const zRecord* info = app ? app->ApplicationInfo() : nullptr;
    fSource->SetApplicationDocumentExtension(info ? info->AsCString("documentExtension", "") : "");
    fSource->SetFilter(fFilter);
    fFilter->Observe(SashObserverID());
    {
        zTableAutoLockWrite lock(assets);
        assets->Observe(SashObserverID(), -1, kAllVariables);
        fObservingAssets = true;
    }
    fAssetGlass->Initialize(fFilter, fSource, "gxw_media_gridflow", "gxw_media_searchfield",
                            "gxw_media_popup", "gxw_media_biggger", "gxw_media_smaller", "gxw_media_helparea",
                            nullptr, nullptr);
    EmbedGlass(fAssetGlass);
    config_media_filter();
    LockWrite();
    if (eView* grid = ViewFindByName("gxw_media_gridflow")) {
        void* flow = nullptr;
        if (grid->QueryInterface("ewGridFlow_XI", &flow) == 0) fGrid = static_cast<eGridFlow_pi*>(flow);
    }
    UnlockWrite();
}

void gxwWindowGlass::RemoveHandlers() {
    for (gxw3DView* tile : fTiles)
        if (tile) tile->ForgetGlasses();
}

void gxwWindowGlass::config_camera_filter(bAssetFilter& filter) {
    zRecord criteria;
    bFilterCriteriaAccessor any(&criteria);
    any.SetOperation(bFilterCriteriaAccessor::kOr);
    zRecord multiple, video;
    bFilterCriteriaAccessor(&multiple).SetMediaTypeConstraint(kBeMediaLiveMultiple);
    bFilterCriteriaAccessor(&video).SetMediaTypeConstraint(kBeMediaLiveVideo);
    any.AddCriteria(multiple);
    any.AddCriteria(video);
    filter.ChangeFilterCriteria(criteria);
}

void gxwWindowGlass::config_media_filter() {
    gxActions* actions = Basket().Actions();
    if (!fAssetGlass || !actions) return;
    zRecord state;
    zRecord popup, criteria;
    if (actions->LoadFilterPopoup("media", popup) == 0) {
        auto* child = new zRecord;
        child->Copy(popup, true, false);
        state.AddChild(child);
    }
    if (actions->LoadCriteriaByName("gxse_normal_base_criteria", criteria) == 0) {
        auto* child = new zRecord;
        child->Copy(criteria, true, false);
        state.AddChild(child);
    }
    fAssetGlass->SetFilterState(state);
}

void gxwWindowGlass::reassign_cameras() {
    gxDocument* document = Basket().document;
    if (!document || !document->AssetManager()) return;
    auto* filter = new bAssetFilter(document->AssetManager());
    config_camera_filter(*filter);
    int cameras = filter->CountAssets();
    if (cameras > kTileCount) cameras = kTileCount;
    for (int i = 0; i < kTileCount; ++i) {
        gxw3DView* tile = fTiles[i];
        if (!tile) continue;
        const int camera = i < cameras ? filter->AssetAt(i) : 0;
        tile->AssignCameraAsset(camera);
        LockWrite();
        eView* view = ViewFindByName(tile->ViewName());
        eView* frame = view ? view->Parent() : nullptr;
        if (frame) {
            frame->SetVisibility(camera != 0);
            view->ForceReLayout(0, 0);
            if (camera != 0)
                if (eView* outer = frame->Parent()) {
                    outer->SetVisibility(true);
                    frame->ForceReLayout(0, 0);
                }
        }
        UnlockWrite();
    }
    filter->Release();
}

bool gxwWindowGlass::HandleCommand(const char* command) {
    if (!command) return false;
    const size_t length = std::strlen(command);
    if (length > 9 && std::strstr(command, "_rename")) {
        fRenameIndex = command[8] - 'a';
        if (fRenameIndex >= 0 && fRenameIndex < kTileCount && fTiles[fRenameIndex]) {
            zString name;
            fTiles[fRenameIndex]->CameraName(name);
            show_rename_request(name.Str());
        }
        return true;
    }
    if (length > 10 && std::strncmp(command, "cmd_gxw_", 8) == 0) {
        const int tile = command[8] - 'a';
        const int digit = command[10] - '0';
        if (tile >= 0 && tile < kTileCount && digit >= 1 && digit <= 6 && fTiles[tile]) {
            fTiles[tile]->UpdateOverlay(digit);
            return true;
        }
    }
    return false;
}

void gxwWindowGlass::WindowModalRequest_Response(int, int button, const char* text) {
    if (button == 1 && fRenameIndex >= 0 && fRenameIndex < kTileCount && fTiles[fRenameIndex]) {
        fTiles[fRenameIndex]->SetCameraName(text ? text : "");
        fTiles[fRenameIndex]->UpdateOverlay(0);
        fRenameIndex = -1;
    }
}

int gxwWindowGlass::show_alert(const char* message) {
    eDialogOptions options(0, message, "", true);
    return WindowModalAlert(options);
}

int gxwWindowGlass::show_rename_request(const char* current) {
    eDialogOptions options(kRenameRequest, "rename_camera", "", true);
    options.text = current ? current : "";
    options.button2 = "dialog_cancel";
    return WindowModalRequest(options);
}
