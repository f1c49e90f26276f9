#include "gxseChromaGlass.h"

#include "bAssetManager.h"
#include "bShotEditShow.h"
#include "ckChromaKey.h"
#include "ckParameters.h"
#include "eView.h"
#include "roChromaKeyAccessor.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"

#include <cstring>
#include <string>

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kTrackBegin = z4CC("trkB");
constexpr unsigned kUniqueID = z4CC("runi");
constexpr unsigned kTimestamp = z4CC("time");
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

} // namespace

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

zRecord* gxseChromaGlass::Configuration(bool create) {
    bShot::Channel channel;
    if (!TheaterShow() || !AssetManager() || GetSelectedChannel(channel) != 0) return nullptr;
    zRecord asset;
    if (channel.AssetID() == 0 || AssetManager()->GetAssetInformation(channel.AssetID(), asset) != 0) return nullptr;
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
    DataToScreen_Slider(ViewIDByName("chroma_luma_threshold_high"), static_cast<float>(params.lumaClipHi) / 255.0f);
    DataToScreen_Slider(ViewIDByName("chroma_black_clip"), static_cast<float>(params.blackClip) / 255.0f);
    DataToScreen_Title(ViewIDByName("chroma_key_cutoff_num"),
                       std::to_string(static_cast<int>(params.keyCutoff * 10.0f)).c_str());
    DataToScreen_Title(ViewIDByName("chroma_luma_threshold_high_num"), std::to_string(params.lumaClipHi).c_str());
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
    const int high = static_cast<int>(ScreenToData_Slider(ViewIDByName("chroma_luma_threshold_high"), 1.0f) * 255.0f);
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
            roChromaKeyAccessor accessor(config);
            // Only a change is written: committing the views adds no undo steps.
            if (params.active != active || params.keyCutoff != cutoff || params.lumaClipHi != high ||
                params.blackClip != black) {
                params.active = active;
                params.keyCutoff = cutoff;
                params.lumaClipHi = high;
                params.blackClip = black;
                accessor.SetUndoAble(&TheaterShow()->Theater(), &fUndo);
                accessor.FromCkParameters(params);
                channel.SetChromaKeyConfigID(config->RecordID());
                config->SetInt32(kTimestamp, config->AsInt32(kTimestamp, 0) + 1);
            }
        }
        if (active && channel.BorderDecorAssetID() != filter && !TheaterShow()->HasFilter(kChromaKeyAsset, channel)) {
            TheaterShow()->AppendFilter(kChromaKeyAsset, channel);
            appended = true;
        }
    }
    if (appended) Shot_SignalChange();
}

bool gxseChromaGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_chroma_defaults") == 0) {
        // The key colour comes from a frame of the source: the keyer's frame
        // service is not part of this build, so only the step is marked.
        Undo_Mark();
        return true;
    }
    if (std::strcmp(command, "cmd_toggle_click_picks_color") == 0) {
        fClickPicks = !fClickPicks;
        return true;
    }
    if (std::strcmp(command, "cmd_chroma_key_snapshot") == 0) return true;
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
            ShowLock lock(TheaterShow());
            zRecord* config = Configuration(true);
            roChromaKeyAccessor accessor(config);
            if (config && !accessor.Configured()) {
                // A frame of the source would set the key up here; the keyer's
                // frame service is not in this build, so the defaults stand and
                // the keyer samples the key colour itself.
                accessor.SetUndoAble(&TheaterShow()->Theater(), &fUndo);
                accessor.SetConfigured(true);
            }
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
