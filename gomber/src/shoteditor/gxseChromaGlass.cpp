#include "gxseChromaGlass.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bBeamFunctions.h"
#include "bPrefs.h"
#include "bShotEditShow.h"
#include "ckChromaKey.h"
#include "ckParameters.h"
#include "ckUtils.h"
#include "eDialog.h"
#include "eResources.h"
#include "eView.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxseInstanceData.h"
#include "roChromaKeyAccessor.h"
#include "roChromaKeyRenderer.h"
#include "zObserverRouterBase.h"
#include "zPoint.h"
#include "zRecord.h"
#include "zString.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kTrackBegin = z4CC("trkB");
constexpr unsigned kUniqueID = z4CC("runi");
constexpr unsigned kTimestamp = z4CC("time");
constexpr unsigned kTrackPoint = z4CC("trkP");
constexpr int kMediaTypeFilter = 13;
// A dialog's answer: its button and its show-again box.
constexpr unsigned kDialogButton = z4CC("bttn");
constexpr unsigned kDialogChecked = z4CC("chk.");
constexpr const char* kSliders[] = {"chroma_key_angle", "chroma_key_cutoff", "chroma_luma_threshold_low",
                                    "chroma_luma_threshold_high", "chroma_black_clip"};
constexpr const char* kColours[] = {"chroma_key_red", "chroma_key_green", "chroma_key_blue"};

class Handler : public zObserverRouterBase {
public:
    using Call = void (*)(gxseChromaGlass&);
    Handler(gxseChromaGlass& glass, Call call) : fGlass(glass), fCall(call) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fCall(fGlass);
        return true;
    }

private:
    gxseChromaGlass& fGlass;
    Call fCall;
};

class ShowLock {
public:
    explicit ShowLock(bTheaterShow* show) : fShow(show) {
        if (fShow) fShow->LockWrite();
    }
    ~ShowLock() {
        if (fShow) fShow->UnlockWrite();
    }
    ShowLock(const ShowLock&) = delete;
    ShowLock& operator=(const ShowLock&) = delete;

private:
    bTheaterShow* fShow;
};

class TrackingHandler : public zObserverRouterBase {
public:
    explicit TrackingHandler(gxseChromaGlass& glass) : fGlass(glass) {}
    bool Execute(unsigned, zRecord* message, zRecord*, zRecord*) override {
        return fGlass.LiveTracking(message);
    }

private:
    gxseChromaGlass& fGlass;
};

// The frame's picture, when its sizes fit its bytes; null otherwise.
const void* frame_pixels(const roChromaKeyFrame& frame) {
    if (frame.fWidth <= 0 || frame.fHeight <= 0 || frame.fRowBytes <= 0) return nullptr;
    const long long bytesPerPixel = frame.fEncoding == kCkEncodingARGB ? 4 : 2;
    const long long needed = static_cast<long long>(frame.fRowBytes) * frame.fHeight;
    if (static_cast<long long>(frame.fRowBytes) < bytesPerPixel * frame.fWidth ||
        static_cast<long long>(frame.fImage.GetSize()) < needed)
        return nullptr;
    return frame.fImage.GetData();
}

// The scaling warning's window: the alert's texts, its OK button and its
// show-again box, whose state goes back with the answer.
class WarningGlass : public eSimpleDialogGlass {
public:
    WarningGlass(ePurse& purse, int replyObserverID, const eDialogOptions& options)
        : eSimpleDialogGlass(purse, replyObserverID, nullptr), fOptions(options) {}
    void InstallHandlers() override { SetupGUI(fOptions, nullptr, eDialog::kAlert); }

private:
    eDialogOptions fOptions;
};

} // namespace

gxseChromaGlass::~gxseChromaGlass() {
    if (fPending) fPending->Concrete_Release();
}

int gxseChromaGlass::ChromaKeyAsset() {
    return AssetManager() ? AssetManager()->FindAssetForUniqueID(kChromaKeyAsset) : 0;
}

void gxseChromaGlass::InstallHandlers() {
    fAvailable = ChromaKeyAsset() != 0;
    if (!fAvailable) {
        LockWrite();
        DataToScreen_SetVisibility(ViewIDByName("chroma_key_gui_holder"), false);
        DataToScreen_SetVisibility(ViewIDByName("gpu_no_chroma_key"), true);
        UnlockWrite();
        return;
    }
    for (const char* slider : kSliders) {
        AddViewHandler(new Handler(*this, [](gxseChromaGlass& g) { g.BeginTrack(); }), slider, kTrackBegin);
        AddViewHandler(new Handler(*this, [](gxseChromaGlass& g) { g.Changed(); }), slider, kValue);
    }
    for (const char* colour : kColours)
        AddViewHandler(new Handler(*this, [](gxseChromaGlass& g) { g.Changed(); }), colour, kValue);
    AddViewHandler(new TrackingHandler(*this), "preview_video_view", kTrackPoint);
    DataToScreen();
}

void gxseChromaGlass::BeginTrack() {
    Undo_Mark();
    ScreenToData();
}

void gxseChromaGlass::Changed() {
    ScreenToData();
    DataToScreen();
}

bool gxseChromaGlass::LiveTracking(const zRecord* message) {
    if (!message || !fClickPicks || !message->ExistsID(kTrackPoint)) return false;
    if (message->ExistsID(kTrackBegin)) Undo_Mark();
    const zPoint point = message->AsPoint(kTrackPoint, zPoint());
    RequestFrame(kPickRequest, &point);
    return true;
}

// ---- frames from the keyer

void gxseChromaGlass::RequestFrame(unsigned flags, const zPoint* point) {
    if (fPending || !AssetManager()) return;
    int configID = 0;
    {
        ShowLock lock(TheaterShow());
        if (zRecord* config = Configuration(true)) configID = config->RecordID();
    }
    if (configID == 0) return;
    const int keyer = ChromaKeyAsset();
    zRecord info;
    if (keyer == 0 || AssetManager()->GetAssetInformation(keyer, info) != 0 ||
        static_cast<int>(bAssetAccessorRO(&info).MediaType()) != kMediaTypeFilter)
        return;
    void* xi = nullptr;
    if (AssetManager()->RendererQueryInterface(keyer, 0, "roXIChromaKey", &xi) != 0 || !xi) return;
    auto* chroma = static_cast<roXIChromaKey*>(xi);
    zRecord reply;
    reply.SetUInt32(zRecord::kWhatID, kFrameReply);
    reply.SetInt32(kValue, static_cast<int>(flags));
    if (point) reply.SetPoint(kTrackPoint, *point);
    fPending = new roChromaKeyFrame;
    fPending->fChromaID = configID;
    // The keyer serves one request at a time: a refusal drops this one.
    if (chroma->RequestFrame(fPending, SashObserverID(), reply) != 0) {
        fPending->Concrete_Release();
        fPending = nullptr;
    }
    chroma->Release();
}

std::string gxseChromaGlass::SnapshotPath(const std::string& folder, int encoding) {
    const char* extension = encoding == kCkEncodingARGB ? "ppm" : "yuv";
    char name[64];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof(name), "HalvaneRawImage_%d.%s", i, extension);
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::error_code error;
        if (!std::filesystem::exists(path, error) && !error) return path.string();
    }
    return std::string();
}

void gxseChromaGlass::save_snapshot(const roChromaKeyFrame& frame) {
    const void* pixels = frame_pixels(frame);
    zString desktop;
    if (!pixels || eResources::Default()->GetDesktopDirectory(desktop) != 0 || desktop.Length() == 0) return;
    const std::string path = SnapshotPath(desktop.Str(), frame.fEncoding);
    if (path.empty()) return;
    const bool argb = frame.fEncoding == kCkEncodingARGB;
    ckUtils_Image image;
    image.Set(argb ? ckFourCC('a', 'r', 'g', 'b') : ckFourCC('u', 'y', 'v', 'y'), frame.fWidth, frame.fHeight,
              const_cast<void*>(pixels), frame.fRowBytes);
    if (argb)
        ckUtils::ARGB_Write_PPM(image, path.c_str());
    else
        ckUtils::UYVY_Write_YUV(image, path.c_str());
}

void gxseChromaGlass::frame_reply(const zRecord& reply) {
    roChromaKeyFrame& frame = *fPending;
    bool signal = false;
    {
        ShowLock lock(TheaterShow());
        // The configuration the frame was asked for, even when another layer
        // was selected meanwhile.
        zRecord* config = nullptr;
        if (zRecord* all = TheaterShow() ? TheaterShow()->GetChromaConfigRecord() : nullptr)
            for (zRecord* child : all->ChildList())
                if (child->RecordID() == frame.fChromaID) config = child;
        if (config) {
            const unsigned flags = static_cast<unsigned>(reply.AsInt32(kValue, -1));
            roChromaKeyAccessor accessor(config);
            accessor.SetUndoAble(&TheaterShow()->Theater(), &fUndo);
            ckParameters params;
            ckChromaKey::Param_Defaults(params);
            params.autoKeyColor = (flags & kSampleColour) != 0;
            const void* pixels = frame_pixels(frame);
            bool changed = false;
            if (flags & kSaveSnapshot) save_snapshot(frame);
            if ((flags & kPickColour) && reply.ExistsID(kTrackPoint) && pixels) {
                const zPoint point = reply.AsPoint(kTrackPoint, zPoint());
                eView* preview = ViewFindByName("preview_video_view");
                const zRect view = preview ? preview->Frame() : zRect(0, 0, 100, 100);
                const long long viewWidth = static_cast<long long>(view.right) + 1 - view.left;
                const long long viewHeight = static_cast<long long>(view.bottom) + 1 - view.top;
                if (viewWidth > 0 && viewHeight > 0) {
                    const long long x = static_cast<long long>(frame.fWidth) * point.x / viewWidth;
                    const long long y = static_cast<long long>(frame.fHeight) * point.y / viewHeight;
                    int cb = static_cast<int>(params.keyCb), cr = static_cast<int>(params.keyCr);
                    ckChromaKey::FindColorForRect(cb, cr, x - 3, y - 3, x + 3, y + 3, frame.fWidth,
                                                  frame.fHeight, pixels, frame.fRowBytes, frame.fEncoding);
                    params.keyCb = static_cast<float>(cb);
                    params.keyCr = static_cast<float>(cr);
                    accessor.SetKeyColorCb(params.keyCb);
                    accessor.SetKeyColorCr(params.keyCr);
                    accessor.SetIsUserGeneratedKeyColor(true);
                    changed = true;
                }
            }
            if (flags & (kSampleColour | kDetectEncoding)) {
                if (pixels)
                    ckChromaKey::Param_AutoConfigure(params, frame.fWidth, frame.fHeight, pixels,
                                                     frame.fRowBytes, frame.fEncoding);
                accessor.SetKeyColorCb(params.keyCb);
                accessor.SetKeyColorCr(params.keyCr);
                accessor.SetIsUserGeneratedKeyColor(true);
                if (params.sourceEncoding == 0) params.sourceEncoding = kCkEncoding422;
                accessor.SetSourceEncoding(params.sourceEncoding);
                accessor.SetSourceEncodingWidth(frame.fWidth);
                changed = true;
            }
            if (flags == kDefaultsRequest) {
                // Back to the defaults, with the colour and encoding found above.
                params.active = true;
                params.sourceEncodingWidth = 0;
                const int stamp = accessor.Timestamp();
                accessor.FromCkParameters(params);
                accessor.SetTimestamp(stamp);
                accessor.SetSourceEncoding(frame.fEncoding);
            }
            accessor.SetConfigured(true);
            // Not undoable: the keyer rebuilds its tables when the stamp moves on.
            if (changed) config->SetInt32(kTimestamp, config->AsInt32(kTimestamp, 0) + 1);
            signal = true;
        }
    }
    if (signal) Shot_SignalChange();
    fPending->Concrete_Release();
    fPending = nullptr;
    DataToScreen();
}

bool gxseChromaGlass::handle_Default(unsigned what, zRecord* message, zRecord*, zRecord*) {
    if (what != kFrameReply) return false;
    if (fPending && message) frame_reply(*message);
    return true;
}

bool gxseChromaGlass::ScalingWarningDue() {
    gxBasket& basket = InstanceData().Basket();
    bPrefs::Advanced advanced;
    bBeamFunctions* beam = basket.BeamFunctions();
    if (!beam || beam->Prefs_GetAdvanced(advanced).HighQuality(true)) return false;
    gxAppFunctions* app = basket.AppFunctions();
    return !app || !app->GetDialogCheckbox(kScalingWarningBox);
}

void gxseChromaGlass::WindowModalAlert_Response(int what, int, bool checked) {
    gxAppFunctions* app = InstanceData().Basket().AppFunctions();
    if (static_cast<unsigned>(what) == kScalingAlert && checked && app)
        app->SetDialogCheckbox(kScalingWarningBox, true);
}

void gxseChromaGlass::WindowModalCustom_Response(int what, const zRecord& answer) {
    WindowModalAlert_Response(what, answer.AsInt32(kDialogButton, 0), answer.AsBool(kDialogChecked, false));
}

void gxseChromaGlass::WarnOfScaling() {
    eDialogOptions options(kScalingAlert, "chroma_warning_HQ_off_1", "chroma_warning_HQ_off_2", true);
    options.box = "dialog_do_not_tell_again";
    auto* warning = Purse() ? new WarningGlass(*Purse(), SashObserverID(), options) : nullptr;
    if (warning && WindowModalCustom_Request(static_cast<int>(kScalingAlert), kScalingWarningWindow,
                                             kScalingWarningGui, warning, nullptr) == 0)
        return;
    delete warning;
    WindowModalAlert(options);
}

zRecord* gxseChromaGlass::Configuration(bool create) {
    bShot::Channel channel;
    if (!TheaterShow() || !AssetManager() || GetSelectedChannel(channel) != 0) return nullptr;
    zRecord asset;
    if (channel.AssetID() == 0 || AssetManager()->GetAssetInformation(channel.AssetID(), asset) != 0)
        return nullptr;
    const char* unique = asset.AsCString(kUniqueID, nullptr);
    zRecord* all = TheaterShow()->GetChromaConfigRecord();
    if (!unique || !all) return nullptr;
    for (zRecord* config : all->ChildList())
        if (std::strcmp(config->AsCString(kUniqueID, ""), unique) == 0) return config;
    if (!create) return nullptr;
    auto* config = new zRecord("chroma_config");
    config->SetCString(kUniqueID, unique);
    all->AddChild(config);
    return config;
}

bool gxseChromaGlass::KeyIsOn() {
    ShowLock lock(TheaterShow());
    bShot::Channel channel;
    if (GetSelectedChannel(channel) != 0 || ChromaKeyAsset() == 0) return false;
    return TheaterShow()->HasFilter(kChromaKeyAsset, channel);
}

void gxseChromaGlass::working_parameters(ckParameters& params, bool onlyConfigured) {
    ckChromaKey::Param_Defaults(params);
    ShowLock lock(TheaterShow());
    zRecord* config = Configuration(true);
    if (!config) return;
    roChromaKeyAccessor accessor(config);
    if (!onlyConfigured || accessor.Configured()) accessor.ToCkParameters(params);
}

void gxseChromaGlass::ghosting(bool on) {
    DataToScreen_Ghost(ViewIDByName("chroma_defaults"), !on);
    DataToScreen_Ghost(ViewIDByName("chroma_controls"), !on);
}

void gxseChromaGlass::DataToScreen() {
    if (!fAvailable) return;
    ckParameters params;
    working_parameters(params, true);
    const bool on = KeyIsOn();
    LockWrite();
    DataToScreen_Checkbox(ViewIDByName("chroma_key_active"), on);
    DataToScreen_Slider(ViewIDByName("chroma_key_cutoff"), params.keyCutoff / 10.0f);
    DataToScreen_Slider(ViewIDByName("chroma_luma_threshold_low"), 0.0f);
    DataToScreen_Slider(ViewIDByName("chroma_luma_threshold_high"),
                        static_cast<float>(params.lumaClipHi) / 255.0f);
    DataToScreen_Slider(ViewIDByName("chroma_black_clip"), static_cast<float>(params.blackClip) / 255.0f);
    DataToScreen_Title(ViewIDByName("chroma_key_cutoff_num"),
                       std::to_string(static_cast<int>(params.keyCutoff * 10.0f)).c_str());
    DataToScreen_Title(ViewIDByName("chroma_luma_threshold_high_num"),
                       std::to_string(params.lumaClipHi).c_str());
    DataToScreen_Title(ViewIDByName("chroma_black_clip_num"), std::to_string(params.blackClip).c_str());
    ghosting(on);
    UnlockWrite();
}

void gxseChromaGlass::ScreenToData() {
    if (!fAvailable) return;
    ckParameters params;
    working_parameters(params, false);
    LockRead();
    const int box = ViewIDByName("chroma_key_active");
    const bool active = ViewByID(box) ? ScreenToData_Checkbox(box, false) : false;
    const float cutoff = ScreenToData_Slider(ViewIDByName("chroma_key_cutoff"), 1.0f) * 10.0f;
    const int high =
        static_cast<int>(ScreenToData_Slider(ViewIDByName("chroma_luma_threshold_high"), 1.0f) * 255.0f);
    const int black = static_cast<int>(ScreenToData_Slider(ViewIDByName("chroma_black_clip"), 1.0f) * 255.0f);
    UnlockRead();
    const int filter = ChromaKeyAsset();
    bShot::Channel channel;
    if (filter == 0 || GetSelectedChannel(channel) != 0) return;
    bool appended = false;
    {
        ShowLock lock(TheaterShow());
        zRecord* config = Configuration(true);
        if (config) {
            // Written even when nothing moved: a channel showing a source keyed elsewhere only
            // learns its configuration here, and the keyer finds nothing to key without it.
            roChromaKeyAccessor accessor(config);
            params.active = active;
            params.keyCutoff = cutoff;
            params.lumaClipHi = high;
            params.blackClip = black;
            accessor.SetUndoAble(&TheaterShow()->Theater(), &fUndo);
            accessor.FromCkParameters(params);
            channel.SetChromaKeyConfigID(config->RecordID());
            config->SetInt32(kTimestamp, config->AsInt32(kTimestamp, 0) + 1);
        }
        if (active && channel.BorderDecorAssetID() != filter &&
            !TheaterShow()->HasFilter(kChromaKeyAsset, channel)) {
            TheaterShow()->AppendFilter(kChromaKeyAsset, channel);
            appended = true;
        }
    }
    if (appended) Shot_SignalChange();
}

bool gxseChromaGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_chroma_defaults") == 0) {
        Undo_Mark();
        RequestFrame(kDefaultsRequest, nullptr);
        return true;
    }
    if (std::strcmp(command, "cmd_toggle_click_picks_color") == 0) {
        fClickPicks = !fClickPicks;
        return true;
    }
    if (std::strcmp(command, "cmd_chroma_key_snapshot") == 0) {
        RequestFrame(kSnapshotRequest, nullptr);
        return true;
    }
    if (std::strcmp(command, "cmd_chroma_key_active") == 0) {
        Undo_Mark();
        LockWrite();
        const int box = ViewIDByName("chroma_key_active");
        if (!ViewByID(box)) {
            UnlockWrite();
            return true;
        }
        ScreenToData();
        const bool on = ScreenToData_Checkbox(box, false);
        roEventAccessor event;
        if (GetSelectedEventAccessor(event) == 0) {
            {
                ShowLock lock(TheaterShow());
                if (!on)
                    TheaterShow()->RemoveFilter(kChromaKeyAsset, event);
                else if (ChromaKeyAsset() != 0 && !TheaterShow()->HasFilter(kChromaKeyAsset, event))
                    TheaterShow()->AppendFilter(kChromaKeyAsset, event);
            }
            Shot_SignalChange();
        }
        if (on) {
            bool unconfigured = false;
            {
                ShowLock lock(TheaterShow());
                zRecord* config = Configuration(true);
                unconfigured = config && !roChromaKeyAccessor(config).Configured();
            }
            // A key never set up takes its colour and encoding from the source's next frame.
            if (unconfigured) RequestFrame(kDefaultsRequest, nullptr);
            if (ScalingWarningDue()) WarnOfScaling();
        }
        ghosting(on);
        UnlockWrite();
        return true;
    }
    if (std::strcmp(command, "cmd_bleed_active") == 0 || std::strcmp(command, "cmd_edge_blend_active") == 0) {
        Undo_Mark();
        ScreenToData();
        DataToScreen();
        return true;
    }
    return false;
}
