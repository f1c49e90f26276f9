#include "gxsePositionGlass.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bFilterCriteriaAccessor.h"
#include "bPrefs.h"
#include "bSceneList.h"
#include "bShotEditShow.h"
#include "bShotTemplateManager.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "eDialog.h"
#include "ePatois.h"
#include "eView.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxActions.h"
#include "gxDocument.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roPositionSettings.h"
#include "roSceneList.h"
#include "soObjectSettings.h"
#include "soVectors.h"
#include "zFloatPoint.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"
#include "zRect.h"
#include "zString.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kTrackBegin = z4CC("trkB");
constexpr unsigned kTrackEnd = z4CC("trkE");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kTemplateTag = z4CC("ttag");
constexpr unsigned kUserScale = z4CC("rUSp");
constexpr float kPi = 3.1415927f;
constexpr int kTiled = 2;
constexpr int kNormal = 3;
enum { kLeft, kTop, kRight, kBottom };
constexpr const char* kCropTexts[] = {"crop_text_left", "crop_text_top", "crop_text_right", "crop_text_bottom"};
constexpr const char* kCropSliders[] = {"crop_slider_left", "crop_slider_top", "crop_slider_right",
                                        "crop_slider_bottom"};
int opposite(int side) {
    return (side + 2) % 4;
}

class Handler : public zObserverRouterBase {
public:
    using Call = void (*)(gxsePositionGlass&, unsigned, int);
    Handler(gxsePositionGlass& glass, Call call, int side = 0) : fGlass(glass), fCall(call), fSide(side) {}
    bool Execute(unsigned what, zRecord*, zRecord*, zRecord*) override {
        fCall(fGlass, fWhat ? fWhat : what, fSide);
        return true;
    }
    unsigned fWhat = 0;

private:
    gxsePositionGlass& fGlass;
    Call fCall;
    int fSide;
};

// The handler for one variable of a view; the variable is handed to the call.
Handler* handler(gxsePositionGlass& glass, Handler::Call call, unsigned what, int side = 0) {
    auto* h = new Handler(glass, call, side);
    h->fWhat = what;
    return h;
}

class TheaterLock {
public:
    explicit TheaterLock(bTheaterShow* show) : fShow(show) {
        if (fShow) fShow->LockWrite();
    }
    ~TheaterLock() {
        if (fShow) fShow->UnlockWrite();
    }
    TheaterLock(const TheaterLock&) = delete;
    TheaterLock& operator=(const TheaterLock&) = delete;

private:
    bTheaterShow* fShow;
};

bShotTemplateManager* templates(gxBasket& basket) {
    gxAppFunctions* app = basket.AppFunctions();
    return app ? app->TemplateManager() : nullptr;
}

} // namespace

gxsePositionGlass::gxsePositionGlass(gxseInstanceData& data) : gxseShotGlass(data), fBorderMenu(new zRecord("menu")) {}

gxsePositionGlass::~gxsePositionGlass() {
    delete fBorderMenu;
    if (fBorderFilter) fBorderFilter->Release();
}

void gxsePositionGlass::BorderCriteria(gxActions* actions, zRecord& criteria) {
    if (actions && actions->LoadCriteriaByName("border_media_base_criteria", criteria) == 0) return;
    criteria.MakeEmpty();
    bFilterCriteriaAccessor(&criteria).SetMediaTypeConstraint(kBeMediaBorder);
}

// ---- pure steps

int gxsePositionGlass::PlacementCode(const char* command) {
    static constexpr char kPrefix[] = "cmd_pos_";
    if (!command || std::strncmp(command, kPrefix, sizeof(kPrefix) - 1) != 0) return -1;
    const char* letters = command + sizeof(kPrefix) - 1;
    if (std::strlen(letters) != 2) return -1;
    const int vertical = letters[0] == 'T' ? 256 : letters[0] == 'B' ? 4 : 260;
    const int horizontal = letters[1] == 'R' ? 64 : letters[1] == 'L' ? 16 : 80;
    return vertical + horizontal;
}

float gxsePositionGlass::FlippedRotation(float y) {
    return std::fabs(y - kPi) <= 0.001f ? 0.0f : y + kPi;
}

int gxsePositionGlass::PinnedCrop(int value, int opposite, int size) {
    return value >= size - opposite ? size - opposite - 1 : value;
}

int gxsePositionGlass::SliderCrop(float slider, float opposite, int size) {
    int value = static_cast<int>(slider * static_cast<float>(size));
    const int partner = static_cast<int>(opposite * static_cast<float>(size));
    if (value + partner >= size) value = size - partner - 1;
    return value < 0 ? 0 : value;
}

// ---- shared steps

bool gxsePositionGlass::media_size(bShot::Channel& channel, int& width, int& height) {
    if (!TheaterShow() || channel.EventID() == 0) return false;
    TheaterLock lock(TheaterShow());
    return bShotUtils::GetChannelMediaSize(*TheaterShow(), channel, &width, &height);
}

bool gxsePositionGlass::vectors(bShot::Layer& layer, bShot::Channel& channel, so_vectors& out) {
    const int scene = layer.SceneID();
    roSceneList* scenes = Document() ? Document()->SceneList() : nullptr;
    if (scene == 0 || !scenes) return false;
    Shot().LockRead();
    const int result = scenes->GetSceneVectors(scene, channel.ChannelID() - 1, out);
    Shot().UnlockRead();
    return result == 0;
}

bool gxsePositionGlass::align(bShot::Channel& channel, int& width, int& height, float& aspect) {
    if ((width == 0 || height == 0) && !media_size(channel, width, height)) return false;
    bShot::RenderInfo info;
    moMediaRecord format;
    if (channel.VideoInfo(info, 0) != 0 || TheaterShow()->OutputFormatFor(info, format) != 0) return true;
    int canvasWidth = format.AsInt32(kMoWidth, 0);
    int canvasHeight = format.AsInt32(kMoHeight, 0);
    format.AlignChannelAndCanvasCoordinates(canvasWidth, canvasHeight, width, height, aspect);
    return true;
}

// ---- handlers

void gxsePositionGlass::InstallHandlers() {
    fTransparency = ViewIDByName("position_transparency");
    fTile = ViewIDByName("position_tile");
    fRespect = ViewIDByName("position_respect_aspect");
    fVisible = ViewIDByName("position_visible");
    fGroup = ViewIDByName("position_group_box");
    fVirtualSet = ViewIDByName("gxse_virtual_set_slider");
    fBorder = ViewIDByName("edit_border_popup");
    for (int side = 0; side < 4; ++side) {
        fCropText[side] = ViewIDByName(kCropTexts[side]);
        fCropSlider[side] = ViewIDByName(kCropSliders[side]);
    }
    for (unsigned what : {kTrackBegin, kValue, kTrackEnd}) {
        AddViewHandler(handler(*this, [](gxsePositionGlass& g, unsigned w, int) { g.TransparencyMessage(w); }, what),
                       "position_transparency", what);
        AddViewHandler(handler(*this, [](gxsePositionGlass& g, unsigned w, int) { g.VirtualSetMessage(w); }, what),
                       "gxse_virtual_set_slider", what);
        for (int side = 0; side < 4; ++side)
            AddViewHandler(
                handler(*this, [](gxsePositionGlass& g, unsigned w, int s) { g.CropSliderMessage(s, w); }, what, side),
                kCropSliders[side], what);
    }
    AddViewHandler(handler(*this, [](gxsePositionGlass& g, unsigned, int) { g.TileChanged(); }, kValue),
                   "position_tile", kValue);
    for (int side = 0; side < 4; ++side)
        AddViewHandler(handler(*this, [](gxsePositionGlass& g, unsigned, int s) { g.CropFieldTyped(s); }, kText, side),
                       kCropTexts[side], kText);
    // The document's border assets as they are now: the menu is built once per set-up.
    std::vector<int> borders;
    if (bAssetManager* assets = AssetManager()) {
        if (!fBorderFilter) fBorderFilter = new bAssetFilter(assets);
        zRecord criteria;
        BorderCriteria(Basket().Actions(), criteria);
        fBorderFilter->ChangeFilterCriteria(criteria);
        for (int i = 0, n = fBorderFilter->CountAssets(); i < n; ++i)
            if (const int asset = fBorderFilter->AssetAt(i)) borders.push_back(asset);
    }
    BuildBorderMenu(borders.data(), int(borders.size()));
    DataToScreen();
}

void gxsePositionGlass::BuildBorderMenu(const int* borderAssets, int count) {
    fBorderMenu->RemoveAndDeleteAllChildren();
    auto add = [this](const char* title, const char* command) {
        auto* item = new zRecord("item");
        item->SetCString(kTitle, title);
        if (command) item->SetCString(kCommand, command);
        fBorderMenu->AddChild(item);
    };
    add("matte_none", kBorderNoneCmd);
    add("---", nullptr);
    bAssetManager* assets = AssetManager();
    for (int i = 0; assets && i < count; ++i) {
        zRecord record;
        if (assets->GetAssetInformation(borderAssets[i], record) != 0) continue;
        char command[64];
        std::snprintf(command, sizeof(command), "%s%d", kBorderBaseCmd, borderAssets[i]);
        add(record.AsCString(z4CC("name"), ""), command);
    }
    if (fBorder) Init_Popup("edit_border_popup", *fBorderMenu);
}

void gxsePositionGlass::TransparencyMessage(unsigned what) {
    if (what == kTrackBegin) Undo_Mark();
    ScreenToData();
    if (what == kTrackEnd) {
        Shot_SignalChange();
        DataToScreen();
    }
}

void gxsePositionGlass::TileChanged() {
    ScreenToData();
    Shot_SignalChange();
}

void gxsePositionGlass::VirtualSetMessage(unsigned what) {
    if (what == kValue) {
        LockRead();
        const float value = ScreenToData_Slider(fVirtualSet, 1.0f);
        UnlockRead();
        apply_zoom(value);
        return;
    }
    if (what == kTrackBegin) Undo_Mark();
    ScreenToData();
    if (what == kTrackEnd) {
        Shot_SignalChange();
        DataToScreen();
    }
}

void gxsePositionGlass::CropFieldTyped(int side) {
    bShot::Channel channel;
    int width = 0, height = 0;
    if (GetSelectedChannel(channel) == 0 && media_size(channel, width, height)) {
        const int size = side == kLeft || side == kRight ? width : height;
        LockWrite();
        const int value = ScreenToData_TextInt32(fCropText[side], 0);
        const int partner = ScreenToData_TextInt32(fCropText[opposite(side)], 0);
        const int pinned = PinnedCrop(value, partner, size);
        if (pinned != value) DataToScreen_TextInt32(fCropText[side], pinned);
        UnlockWrite();
    }
    ScreenToData();
    Shot_SignalChange();
}

int gxsePositionGlass::crop_size(int side, bShot::Channel& channel) {
    int width = 0, height = 0;
    if (!media_size(channel, width, height)) return 0;
    int alignedWidth = width, alignedHeight = height;
    float aspect = TheaterShow()->OutputAspectRatio();
    align(channel, alignedWidth, alignedHeight, aspect);
    if (alignedWidth == 0) alignedWidth = width;
    if (alignedHeight == 0) alignedHeight = height;
    return side == kLeft || side == kRight ? alignedWidth : alignedHeight;
}

void gxsePositionGlass::CropSliderMessage(int side, unsigned what) {
    if (fSyncing == 0) {
        ++fSyncing;
        bShot::Channel channel;
        const int size = GetSelectedChannel(channel) == 0 ? crop_size(side, channel) : 0;
        if (size > 0) {
            LockWrite();
            const float value = ScreenToData_Slider(fCropSlider[side], 0.0f);
            const float partner = ScreenToData_Slider(fCropSlider[opposite(side)], 0.0f);
            DataToScreen_TextInt32(fCropText[side], SliderCrop(value, partner, size));
            UnlockWrite();
        }
        --fSyncing;
    }
    if (what == kTrackBegin) Undo_Mark();
    ScreenToData();
    if (what == kTrackEnd) Shot_SignalChange();
}

// ---- commands

bool gxsePositionGlass::HandleCommand(const char* command) {
    if (!command) return false;
    bShot::Layer layer;
    bShot::Channel channel;
    const bool selected = GetSelectedLayer(layer) == 0 && layer.ChannelA(channel, false) == 0;
    const int code = PlacementCode(command);
    if (code >= 0) {
        Undo_Mark();
        if (selected) place(code);
        Shot_SignalChange();
        return true;
    }
    if (std::strcmp(command, "cmd_toggle_layer_visibility") == 0) {
        Undo_Mark();
        if (selected) channel.SetInvisible(!channel.IsInvisible());
        DataToScreen();
        Shot_SignalChange();
        return true;
    }
    if (std::strcmp(command, "cmd_reset_position") == 0) {
        Undo_Mark();
        bShotTemplateManager* manager = templates(Basket());
        if (selected && manager) {
            TheaterLock lock(TheaterShow());
            bShotUtils::ResetPosition(*TheaterShow(), *manager, Shot(), layer);
        }
        Shot_SignalChange();
        return true;
    }
    if (std::strcmp(command, "cmd_flip_x") == 0) {
        Undo_Mark();
        if (selected) {
            TheaterLock lock(TheaterShow());
            channel.LockWrite();
            roPositionSettings position;
            if (channel.AssignToPositionSettings(position) == 0) {
                zFloatPoint rotation = position.GetRotation();
                rotation.y = FlippedRotation(rotation.y);
                position.SetRotation(rotation);
            }
            channel.UnlockWrite();
        }
        Shot_SignalChange();
        return true;
    }
    if (std::strcmp(command, "cmd_respect_aspect_ratio") == 0) {
        Undo_Mark();
        int width = 0, height = 0;
        if (selected && media_size(channel, width, height)) {
            TheaterLock lock(TheaterShow());
            float aspect = TheaterShow()->OutputAspectRatio();
            channel.LockWrite();
            roPositionSettings position;
            if (channel.AssignToPositionSettings(position) == 0) {
                position.SetRespectAspectRatio(!position.RespectAspectRatio());
                align(channel, width, height, aspect);
                position.RecalculateActualFromUser(width, height, aspect, nullptr);
            }
            channel.UnlockWrite();
        }
        Shot_SignalChange();
        return true;
    }
    if (std::strcmp(command, "cmd_scale_to_fit") == 0) {
        Undo_Mark();
        int width = 0, height = 0;
        so_vectors scene;
        if (selected && media_size(channel, width, height) && vectors(layer, channel, scene)) {
            TheaterLock lock(TheaterShow());
            float aspect = TheaterShow()->OutputAspectRatio();
            channel.LockWrite();
            roPositionSettings position;
            if (channel.AssignToPositionSettings(position) == 0) {
                align(channel, width, height, aspect);
                position.ScaleToFit(width, height, aspect, &scene);
                position.RecalculateActualFromUser(width, height, aspect, &scene);
            }
            channel.UnlockWrite();
        }
        Shot_SignalChange();
        return true;
    }
    if (std::strcmp(command, kBorderNoneCmd) == 0) {
        Undo_Mark();
        if (selected) {
            set_border(0);
            Shot_SignalChange();
        }
        return true;
    }
    if (std::strncmp(command, kBorderBaseCmd, std::strlen(kBorderBaseCmd)) == 0) {
        const char* number = command + std::strlen(kBorderBaseCmd);
        char* end = nullptr;
        const long asset = std::strtol(number, &end, 10);
        if (end == number || *end != '\0') return true;
        if (!mattes_enabled()) {
            mattes_alert();
            return true;
        }
        Undo_Mark();
        if (selected) {
            set_border(static_cast<int>(asset));
            Shot_SignalChange();
        }
        return true;
    }
    return false;
}

bool gxsePositionGlass::mattes_enabled() {
    bBeamFunctions* beam = Basket().BeamFunctions();
    if (!beam) return false;
    bPrefs::Advanced advanced;
    return beam->Prefs_GetAdvanced(advanced).MultitexturingEnabled(false);
}

void gxsePositionGlass::mattes_alert() {
    const char* text = ePatois::Lookup("mattes_disabled_in_prefs");
    eDialogOptions options(z4CC("alrt"), text && *text ? text : "mattes_disabled_in_prefs", "", true);
    WindowModalAlert(options);
}

void gxsePositionGlass::set_border(int asset) {
    bShot::Channel channel;
    if (GetSelectedChannel(channel) != 0) return;
    TheaterLock lock(TheaterShow());
    channel.SetBorderDecorAssetID(asset);
}

void gxsePositionGlass::place(int code) {
    bShot::Layer layer;
    bShot::Channel channel;
    if (GetSelectedLayer(layer) != 0 || layer.ChannelA(channel, false) != 0) return;
    int width = 0, height = 0;
    so_vectors scene;
    if (!media_size(channel, width, height) || !vectors(layer, channel, scene)) return;
    TheaterLock lock(TheaterShow());
    float aspect = TheaterShow()->OutputAspectRatio();
    align(channel, width, height, aspect);
    channel.LockWrite();
    roPositionSettings position;
    if (channel.AssignToPositionSettings(position) == 0) {
        position.RecalculateActualFromUser(width, height, aspect, &scene);
        position.NudgePositionTo(static_cast<unsigned>(code), width, height, aspect, &scene);
    }
    channel.UnlockWrite();
}

// ---- data

void gxsePositionGlass::DataToScreen() {
    if (!ShotIsEditable()) return;
    float transparency = 1.0f, zoom = 0.0f;
    int mode = kNormal, border = 0;
    bool respect = false, shown = true, virtualSet = false;
    bShot::Layer layer;
    bShot::Channel channel;
    const bool selected = GetSelectedLayer(layer) == 0 && layer.ChannelA(channel, false) == 0;
    if (selected) {
        channel.LockRead();
        roPositionSettings position;
        if (channel.AssignToPositionSettings(position) == 0) {
            transparency = position.GetTransparency();
            mode = position.GetDrawingMode();
            respect = position.RespectAspectRatio();
        }
        channel.UnlockRead();
        border = channel.BorderDecorAssetID();
        shown = !channel.IsInvisible();
    }
    zString uuid;
    bShotTemplateManager* manager = templates(Basket());
    if (manager && Shot().TemplateUUID(uuid) == 0 && uuid.Length() > 0)
        virtualSet = manager->TemplateIsVirtualSet(manager->TemplateForUUID(uuid.Str()));
    zoom = Shot().AsFloat(kBeVirtualSetZoom, 0.0f);
    show_crop();
    sync_crop_sliders();
    LockWrite();
    if (eView* slider = ViewByID(fVirtualSet)) {
        if (slider->IsVisible(false) != virtualSet) {
            slider->SetVisibility(virtualSet);
            slider->ForceReLayout(0, 0);
        }
    }
    DataToScreen_Slider(fTransparency, transparency);
    DataToScreen_Slider(fVirtualSet, zoom);
    char command[64];
    if (border != 0)
        std::snprintf(command, sizeof(command), "%s%d", kBorderBaseCmd, border);
    else
        std::snprintf(command, sizeof(command), "%s", kBorderNoneCmd);
    DataToScreen_PopupByCmd(fBorder, command, fBorderMenu);
    DataToScreen_Checkbox(fRespect, respect);
    DataToScreen_Checkbox(fTile, mode == kTiled);
    char percent[16];
    std::snprintf(percent, sizeof(percent), "%d%%", static_cast<int>(transparency * 100.0f));
    DataToScreen_Title(ViewIDByName("position_trans_text"), percent);
    DataToScreen_Checkbox(fVisible, shown);
    if (selected || GetSelectedLayer(layer) == 0) {
        DataToScreen_Ghost(ViewIDByName("position_scale"), false);
        DataToScreen_Ghost(fRespect, false);
        DataToScreen_Ghost(ViewIDByName("gxse_position_dir_flow"), false);
        DataToScreen_Ghost(fGroup, !shown);
    }
    UnlockWrite();
}

void gxsePositionGlass::ScreenToData() {
    LockWrite();
    const float transparency = ScreenToData_Slider(fTransparency, 1.0f);
    const bool respect = ScreenToData_Checkbox(fRespect, false);
    const bool tile = ScreenToData_Checkbox(fTile, false);
    const float zoom = ScreenToData_Slider(fVirtualSet, 1.0f);
    char percent[16];
    std::snprintf(percent, sizeof(percent), "%d%%", static_cast<int>(transparency * 100.0f));
    DataToScreen_Title(ViewIDByName("position_trans_text"), percent);
    UnlockWrite();
    bShot::Channel channel;
    if (GetSelectedChannel(channel) == 0) {
        TheaterLock lock(TheaterShow());
        channel.LockWrite();
        roPositionSettings position;
        // Only what differs is written: committing the views before an undo
        // must add no steps of its own.
        if (channel.AssignToPositionSettings(position) == 0) {
            if (Shot().AsFloat(kBeVirtualSetZoom, 0.0f) != zoom) Shot().SetFloat(kBeVirtualSetZoom, zoom);
            if (position.GetTransparency() != transparency) position.SetTransparency(transparency);
            const int mode = tile ? kTiled : kNormal;
            if (position.GetDrawingMode() != mode) position.SetDrawingMode(mode);
            if (position.RespectAspectRatio() != respect) position.SetRespectAspectRatio(respect);
        }
        channel.UnlockWrite();
    }
    store_crop();
    sync_crop_sliders();
}

void gxsePositionGlass::show_crop() {
    bShot::Channel channel;
    if (GetSelectedChannel(channel) != 0) return;
    channel.LockRead();
    roPositionSettings position;
    zRect crop{0, 0, 0, 0};
    if (channel.AssignToPositionSettings(position) == 0) crop = position.GetCropRect();
    channel.UnlockRead();
    int width = 0, height = 0;
    float aspect = TheaterShow()->OutputAspectRatio();
    if (!align(channel, width, height, aspect)) return;
    if (crop.left + crop.right >= width || crop.top + crop.bottom >= height) return;
    const int values[] = {crop.left, crop.top, crop.right, crop.bottom};
    LockWrite();
    for (int side = 0; side < 4; ++side)
        DataToScreen_TextInt32(fCropText[side], values[side] < 0 ? 0 : values[side]);
    UnlockWrite();
}

void gxsePositionGlass::store_crop() {
    LockRead();
    int values[4];
    for (int side = 0; side < 4; ++side) {
        values[side] = ScreenToData_TextInt32(fCropText[side], 0);
        if (values[side] < 0) values[side] = 0;
    }
    UnlockRead();
    bShot::Layer layer;
    bShot::Channel channel;
    if (GetSelectedLayer(layer) != 0 || layer.ChannelA(channel, false) != 0) return;
    int width = 0, height = 0;
    so_vectors scene;
    if (!media_size(channel, width, height) || !vectors(layer, channel, scene)) return;
    TheaterLock lock(TheaterShow());
    float aspect = TheaterShow()->OutputAspectRatio();
    align(channel, width, height, aspect);
    if (values[kLeft] + values[kRight] >= width && values[kTop] + values[kBottom] >= height) return;
    int renderWidth = 0, renderHeight = 0;
    if (bShotUtils::GetChannelRenderSize(*TheaterShow(), channel, &renderWidth, &renderHeight) && renderHeight > 0 &&
        (renderWidth != width || renderHeight != height)) {
        width = renderWidth;
        height = renderHeight;
        aspect = static_cast<float>(renderWidth) / static_cast<float>(renderHeight);
    }
    channel.LockWrite();
    roPositionSettings position;
    const zRect crop{values[kLeft], values[kTop], values[kRight], values[kBottom]};
    if (channel.AssignToPositionSettings(position) == 0 && !(position.GetCropRect() == crop)) {
        position.SetCropRect(crop);
        position.RecalculateActualFromUser(width, height, aspect, &scene);
    }
    channel.UnlockWrite();
}

void gxsePositionGlass::sync_crop_sliders() {
    if (fSyncing != 0) return;
    bShot::Channel channel;
    if (GetSelectedChannel(channel) != 0) return;
    int width = 0, height = 0;
    if (!media_size(channel, width, height)) return;
    ++fSyncing;
    LockWrite();
    for (int side = 0; side < 4; ++side) {
        const int size = crop_size(side, channel);
        if (size <= 0) continue;
        int value = ScreenToData_TextInt32(fCropText[side], 0);
        const int partner = ScreenToData_TextInt32(fCropText[opposite(side)], 0);
        if (value + partner >= size) value = size - partner - 1;
        const float share = static_cast<float>(value) / static_cast<float>(size);
        DataToScreen_Slider(fCropSlider[side], share < 0.0f ? 0.0f : share);
    }
    UnlockWrite();
    --fSyncing;
}

void gxsePositionGlass::apply_zoom(float slider) {
    bShotTemplateManager* manager = templates(Basket());
    zString uuid;
    if (!manager || Shot().TemplateUUID(uuid) != 0 || uuid.Length() == 0) return;
    zRecord templateRecord;
    if (manager->GetTemplate(manager->TemplateForUUID(uuid.Str()), templateRecord) != 0) return;
    const float t = ZoomShare(slider);
    TheaterLock lock(TheaterShow());
    bShot& shot = Shot();
    const int count = shot.LayerCount();
    for (int i = 0; i < count; ++i) {
        bShot::Layer layer;
        bShot::Channel channel;
        if (shot.LayerByIndex(layer, i) != 0 || layer.ChannelA(channel, false) != 0) continue;
        const int tag = layer.TemplateTag();
        const zRecord* match = nullptr;
        zRecord asset;
        const char* unique = nullptr;
        if (tag == 0 && AssetManager() && AssetManager()->GetAssetInformation(channel.AssetID(), asset) == 0)
            unique = asset.AsCString(z4CC("runi"), nullptr);
        for (const zRecord* child : templateRecord.ChildList()) {
            if (tag != 0 ? child->AsInt32(kTemplateTag, 0) == tag
                         : (unique && std::strcmp(child->AsCString("file", ""), unique) == 0))
                match = child;
        }
        if (!match) continue;
        channel.LockWrite();
        roPositionSettings position;
        if (channel.AssignToPositionSettings(position) == 0) {
            if (match->ExistsName("end_scale")) {
                const zFloatPoint end = match->AsFloatPoint("end_scale", zFloatPoint(0, 0));
                const zFloatPoint start = match->AsFloatPoint(kUserScale, zFloatPoint(1, 1));
                const zFloatPoint base(end.x * t + start.x, end.y * t + start.y);
                const zFloatPoint current = position.GetUserScale();
                const zFloatPoint previous = channel.AsFloatPoint(kBeScaleFromVirtualSet, current);
                channel.SetFloatPoint(kBeScaleFromVirtualSet, base);
                position.SetUserScale(zFloatPoint(base.x + current.x - previous.x, base.y + current.y - previous.y));
            }
            int width = 0, height = 0;
            if (bShotUtils::GetChannelMediaSize(*TheaterShow(), channel, &width, &height)) {
                float aspect = TheaterShow()->OutputAspectRatio();
                align(channel, width, height, aspect);
                position.RecalculateActualFromUser(width, height, aspect, nullptr);
            }
            if (match->ExistsName("end_position")) {
                const zFloatPoint end = match->AsFloatPoint("end_position", zFloatPoint(0, 0));
                const zFloatPoint start = match->AsFloatPoint(kSoPos, zFloatPoint(0, 0));
                const zFloatPoint base((end.x - start.x) * t + start.x, (end.y - start.y) * t + start.y);
                const zFloatPoint current = position.GetPosition();
                const zFloatPoint previous = channel.AsFloatPoint(kBePosFromVirtualSet, current);
                channel.SetFloatPoint(kBePosFromVirtualSet, base);
                position.SetPosition(zFloatPoint(base.x + current.x - previous.x, base.y + current.y - previous.y));
            }
        }
        channel.UnlockWrite();
    }
}
