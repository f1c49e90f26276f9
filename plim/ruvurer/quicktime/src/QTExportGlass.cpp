#include "QTExportGlass.h"

#include "QTPacketizerDialogGlass.h"
#include "QTUtils.h"
#include "ePatois.h"
#include "ePopup_XI.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "moMediaIDs.h"
#include "zObserverRouterFunctor.h"
#include "zXML.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kChecked = z4CC("chk.");
constexpr unsigned kDimmed = z4CC("dim.");
constexpr char kQuiet = 2;

constexpr const char* kFrameRates[] = {"1",    "2",  "5",     "6.25", "7.5", "8.33",  "10", "12",
                                       "12.5", "15", "23.98", "24",   "25",  "29.97", "30"};

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

// The whole number a field shows (0 when it shows none).
int number_of(const char* text) {
    return text ? std::atoi(text) : 0;
}

ePopup_XI* popup_of(eView* view) {
    void* xi = nullptr;
    if (!view || view->QueryInterface(ePopup_XI::kName, &xi) != 0) return nullptr;
    return static_cast<ePopup_XI*>(xi);
}

// A copy of the selected item of a popup view: false when there is none.
bool copy_selected(eView* view, zRecord& out) {
    ePopup_XI* popup = popup_of(view);
    if (!popup) return false;
    zRecord items;
    popup->CopyItems(items);
    popup->Release();
    const int index = view->AsInt32(kSelected, -1);
    if (index < 0 || index >= items.ChildCount()) return false;
    out.MakeEmpty();
    out.Copy(*items.Child(unsigned(index)), true, false);
    return true;
}

void set_items(eView* view, const zRecord& items, int selected) {
    if (ePopup_XI* popup = popup_of(view)) {
        popup->SetItems(items);
        popup->Release();
    }
    if (view) view->SetInt32(kSelected, selected, kQuiet);
}

} // namespace

QTExportGlass::QTExportGlass(ePurse& purse, const zRecord& settings, int packetizerMode, int aspectMode)
    : eDataGlass(purse), fPacketizerMode(packetizerMode), fAspectMode(aspectMode) {
    fPreset.Copy(settings, true, false);
    fCodecs.push_back({kMoVideo, z4CC("avc1"), "H.264"});
    fCodecs.push_back({kMoAudio, z4CC("mp4a"), "MPEG 4 Low Complexity AAC"});
}

int QTExportGlass::FindCodec(unsigned mediaType, const char* name, const Codec** out) const {
    if (out) *out = nullptr;
    if (!name || !*name) return kErrNoCodecName;
    for (const Codec& codec : fCodecs)
        if (codec.mediaType == mediaType && same(codec.name, name)) {
            if (out) *out = &codec;
            return 0;
        }
    return kErrUnknownCodec;
}

zRecord* QTExportGlass::track(unsigned type) {
    zRecord* found = nullptr;
    for (zRecord* child : fPreset.ChildList())
        if (unsigned(child->AsInt32(kMoType, 0)) == type) found = child;
    return found;
}

// ---- setting up

void QTExportGlass::InstallHandlers() {
    if (fPacketizerMode == 1) {
        LockWrite();
        for (const char* name : {"qt_audio_packetizer_flow", "qt_video_packetizer"})
            if (eView* view = ViewFindByName(name)) {
                view->DetachFromWindow();
                if (eView* parent = view->Parent()) delete parent->RemoveChildPtr(view);
            }
        UnlockWrite();
    }
    using Router = zObserverRouterFunctor<QTExportGlass>;
    AddViewHandler(new Router(this, &QTExportGlass::handle_video_compressor), "video_compressor_popup",
                   kSelected);
    AddViewHandler(new Router(this, &QTExportGlass::handle_audio_compressor), "audio_compressor_popup",
                   kSelected);
    AddViewHandler(new Router(this, &QTExportGlass::handle_width), "video_width", kText);
    AddViewHandler(new Router(this, &QTExportGlass::handle_height), "video_height", kText);
    LockWrite();
    if (fAspectMode == 2) DataToScreen_Title(id("lock_aspect"), ePatois::Lookup("lock_to_aspect_169"));
    // The frame rates the panel offers.
    zRecord rates;
    for (const char* rate : kFrameRates) {
        auto* item = new zRecord;
        item->SetCString(kTitle, rate);
        item->SetCString(kFPS, rate);
        rates.AddChild(item);
    }
    set_items(ViewFindByName("video_fps_combo"), rates, 0);
    UnlockWrite();
    DataToScreen();
}

void QTExportGlass::RemoveHandlers() {
    for (const char* name : {"video_compressor_popup", "audio_compressor_popup", "audio_channels_1",
                             "audio_channels_2", "video_width", "video_height"})
        RemoveViewHandler(name);
}

// ---- loading the panel

void QTExportGlass::fill_compressor_menu(const char* name, unsigned mediaType, const char* wanted,
                                         unsigned fallback) {
    eView* view = ViewFindByName(name);
    if (!view) return;
    zRecord items;
    int selected = -1;
    for (const Codec& codec : fCodecs) {
        if (codec.mediaType != mediaType) continue;
        auto* item = new zRecord;
        item->SetCString(kTitle, codec.name);
        item->SetCString(kCommand, codec.name);
        if (selected < 0 && same(codec.name, wanted)) selected = items.ChildCount();
        items.AddChild(item);
    }
    if (selected < 0)
        for (int i = 0; fallback && i < int(fCodecs.size()); ++i)
            if (fCodecs[size_t(i)].code == fallback) selected = 0;
    set_items(view, items, selected < 0 ? 0 : selected);
}

void QTExportGlass::DataToScreen() {
    LockWrite();
    fVideoCodec = nullptr;
    fAudioCodec = nullptr;
    const zRecord* video = track(kMoVideo);
    const zRecord* audio = track(kMoAudio);
    const bool neither = !video && !audio;
    DataToScreen_Checkbox(id("video_enabled"), video ? video->AsBool(kMoEnabled, false) : neither);

    const char* videoCodec = video ? video->AsCString(kMoCodecName, "MPEG-4 Video") : "MPEG-4 Video";
    fill_compressor_menu("video_compressor_popup", kMoVideo, videoCodec, 0);

    const float fps = video ? video->AsFloat(kMoFPS, 15.0f) : 15.0f;
    int rate = 0;
    for (int i = 0; i < int(sizeof(kFrameRates) / sizeof(kFrameRates[0])); ++i)
        if (std::fabs(std::atof(kFrameRates[i]) - fps) < 0.001) rate = i;
    DataToScreen_SetSelected(id("video_fps_combo"), rate);

    DataToScreen_TextInt32(id("video_width"), video ? video->AsInt32(kMoWidth, 320) : 320);
    DataToScreen_TextInt32(id("video_height"), video ? video->AsInt32(kMoHeight, 240) : 240);
    DataToScreen_Slider(id("video_quality"),
                        float(video ? video->AsInt32("qt_quality", 512) : 512) / 1024.0f);
    const unsigned profile = video ? unsigned(video->AsInt32(kMoProfile, int(kMoDefaultProfile))) : 0;
    DataToScreen_SetSelected(id("profile_popup"), profile == z4CC("base")   ? 0
                                                  : profile == z4CC("high") ? 2
                                                                            : 1);

    DataToScreen_Checkbox(id("lock_aspect"), video ? video->AsBool("qt_lock_ar", false) : false);
    if (video) {
        const auto number = [&](const char* view, const char* key) {
            const int value = video->AsInt32(key, 0);
            if (value == 0)
                DataToScreen_Text(id(view), "");
            else
                DataToScreen_TextInt32(id(view), value);
        };
        DataToScreen_Checkbox(id("kf_every_cb"), video->AsBool("qt_kfe_enabled", false));
        number("key_frame_every", "qt_kfe");
        DataToScreen_Checkbox(id("limit_dr_cb"), video->AsBool("qt_ldr_enabled", false));
        number("limit_data_rate", "qt_limitdr");
        DataToScreen_Checkbox(id("qt_hardlimit_datarate"), video->AsBool("qt_hard_limit", false));
    }
    FindCodec(kMoVideo, videoCodec, &fVideoCodec);
    apply_video_options();

    DataToScreen_Checkbox(id("audio_enabled"), audio ? audio->AsBool(kMoEnabled, false) : neither);
    zRecord rates;
    auto* only = new zRecord;
    only->SetCString(kTitle, "44.100");
    only->SetInt32(kAudioRate, 44100);
    rates.AddChild(only);
    set_items(ViewFindByName("audio_rate_popup"), rates, 0);

    const char* audioDefault = neither ? "MPEG-4 Audio" : kStringForNoneCodec;
    const char* audioCodec = audio ? audio->AsCString(kMoCodecName, audioDefault) : audioDefault;
    fill_compressor_menu("audio_compressor_popup", kMoAudio, audioCodec, z4CC("mp4a"));
    const int bps = audio ? audio->AsInt32(kMoBitsPerSample, 16) : 16;
    DataToScreen_Checkbox(id("audio_bps_8"), bps == 8);
    DataToScreen_Checkbox(id("audio_bps_16"), bps == 16);
    const int channelCount = audio ? audio->AsInt32(kMoChannels, 2) : 2;
    DataToScreen_Checkbox(id("audio_channels_1"), channelCount == 1);
    DataToScreen_Checkbox(id("audio_channels_2"), channelCount == 2);
    FindCodec(kMoAudio, audioCodec, &fAudioCodec);
    apply_audio_options();
    ghost_checkboxes();
    ghost_groups();
    build_bitrate_menu(audio ? audio->AsInt32(kMoTargetBitRate, kMoDefaultTargetBitRate)
                             : kMoDefaultTargetBitRate);
    UnlockWrite();
}

// ---- visibility and ghosting (the caller holds the write lock)

void QTExportGlass::apply_video_options() {
    DataToScreen_SetVisibility(id("video_options"), false);
    if (eView* profile = ViewFindByName("profile_popup")) {
        profile->SetVisibility(true);
        if (eView* root = ViewFindByName("quicktime_gui")) root->ForceReLayout(0, 0);
    }
    DataToScreen_Ghost(id("qt_quality_flow"), true);
    for (const char* name : {"datarate_flow", "limit_bitrate_flow", "keyframe_flow"})
        DataToScreen_Ghost(id(name), false);
}

void QTExportGlass::apply_audio_options() {
    for (const char* name :
         {"audio_rate_popup", "rate_ghost_group", "bps_chls_ghost_group", "qt_audio_packetizer_flow"})
        DataToScreen_Ghost(id(name), false);
    // AAC is written as 16-bit stereo.
    DataToScreen_Ghost(id("audio_channels_1"), true);
    DataToScreen_Ghost(id("audio_bps_8"), true);
    DataToScreen_Ghost(id("audio_channels_2"), false);
    DataToScreen_Ghost(id("audio_bps_16"), false);
}

void QTExportGlass::ghost_checkboxes() {
    DataToScreen_Ghost(id("key_frame_every"), !ScreenToData_Checkbox(id("kf_every_cb"), false));
    DataToScreen_Ghost(id("limit_data_rate"), !ScreenToData_Checkbox(id("limit_dr_cb"), false));
}

void QTExportGlass::ghost_groups() {
    DataToScreen_Ghost(id("video_ghost_group"), !ScreenToData_Checkbox(id("video_enabled"), false));
    DataToScreen_Ghost(id("audio_ghost_group"), !ScreenToData_Checkbox(id("audio_enabled"), false));
}

int QTExportGlass::channels() {
    if (ScreenToData_Checkbox(id("audio_channels_2"), false)) return 2;
    if (ScreenToData_Checkbox(id("audio_channels_1"), false)) return 1;
    return 2;
}

void QTExportGlass::build_bitrate_menu(long wanted) {
    if (wanted == 0) wanted = kMoDefaultTargetBitRate;
    const bool mono = channels() == 1;
    zRecord rateItem;
    const long sampleRate =
        copy_selected(ViewFindByName("audio_rate_popup"), rateItem) ? rateItem.AsInt32(kAudioRate, 0) : 0;
    const QTAACRateRow* limits = QTFindAACRow(mono ? kAACMonoSampleRates : kAACStereoSampleRates, sampleRate);
    zRecord items;
    int selected = -1;
    for (const QTAACRateRow* row = mono ? kAACMonoBitRates : kAACStereoBitRates; row->key != 0; ++row) {
        char title[64];
        std::snprintf(title, sizeof title, "%ld kbits/s", row->key);
        char command[64];
        std::snprintf(command, sizeof command, "%s%ld", kTargetBitRate, row->key);
        auto* item = new zRecord;
        item->SetCString(kTitle, title);
        item->SetCString(kCommand, command);
        item->SetInt32(kMoTargetBitRate, int(row->key));
        item->SetBool(kChecked, row->key == wanted);
        if (limits && (row->key < limits->lowest || row->key > limits->highest)) item->SetBool(kDimmed, true);
        if (row->key == wanted) selected = items.ChildCount();
        items.AddChild(item);
    }
    // A rate the table does not hold selects past the last item.
    set_items(ViewFindByName("config_mp4_bit_rate"), items, selected < 0 ? items.ChildCount() : selected);
}

// ---- changes

bool QTExportGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (same(command, "cmd_qt_limit_dr") || same(command, "cmd_qt_kf_every") ||
        same(command, "cmd_qt_audio_enabled") || same(command, "cmd_qt_video_enabled")) {
        LockWrite();
        if (same(command, "cmd_qt_limit_dr")) apply_video_options();
        if (same(command, "cmd_qt_audio_enabled") || same(command, "cmd_qt_video_enabled"))
            ghost_groups();
        else
            ghost_checkboxes();
        UnlockWrite();
        return true;
    }
    if (same(command, "cmd_audio_packetizer") || same(command, "cmd_video_packetizer")) {
        // Without the packetizer controls there is nothing to open.
        if (fPacketizerMode != 2) return true;
        const bool video = same(command, "cmd_video_packetizer");
        zRecord* record = track(video ? kMoVideo : kMoAudio);
        if (record) show_packetizer_dialog(record, video ? z4CC("vide") : z4CC("soun"), video ? 1438 : 1400);
        return true;
    }
    if (same(command, "cmd_cancel")) {
        TriggerCloseWindow();
        return true;
    }
    return false;
}

void QTExportGlass::compressor_changed(unsigned mediaType) {
    LockWrite();
    zRecord item;
    const bool video = mediaType == kMoVideo;
    const char* popup = video ? "video_compressor_popup" : "audio_compressor_popup";
    const char* name =
        copy_selected(ViewFindByName(popup), item) ? item.AsCString(kCommand, nullptr) : nullptr;
    if (video) {
        FindCodec(kMoVideo, name, &fVideoCodec);
        apply_video_options();
    } else {
        FindCodec(kMoAudio, name, &fAudioCodec);
        apply_audio_options();
    }
    if (zRecord* record = track(mediaType)) record->RemoveVariable("qt_packetizer_4cc");
    UnlockWrite();
}

bool QTExportGlass::handle_video_compressor(unsigned, zRecord*, zRecord*, zRecord*) {
    compressor_changed(kMoVideo);
    return true;
}

bool QTExportGlass::handle_audio_compressor(unsigned, zRecord*, zRecord*, zRecord*) {
    compressor_changed(kMoAudio);
    return true;
}

bool QTExportGlass::handle_width(unsigned, zRecord*, zRecord*, zRecord*) {
    LockWrite();
    char buffer[64];
    if (ScreenToData_Checkbox(id("lock_aspect"), false)) {
        const int width = number_of(ScreenToData_Text(id("video_width"), "", &buffer));
        DataToScreen_TextInt32(id("video_height"), int(width * (fAspectMode == 2 ? 0.5625 : 0.75)));
    }
    UnlockWrite();
    return true;
}

bool QTExportGlass::handle_height(unsigned, zRecord*, zRecord*, zRecord*) {
    LockWrite();
    char buffer[64];
    if (ScreenToData_Checkbox(id("lock_aspect"), false)) {
        const int height = number_of(ScreenToData_Text(id("video_height"), "", &buffer));
        // The factors as single-precision values, so widths come out as they always have.
        int width = int(height * (fAspectMode == 2 ? 1.7777777910232544 : 1.3333333730697632));
        if (width % 2 != 0) ++width;
        DataToScreen_TextInt32(id("video_width"), width);
    }
    UnlockWrite();
    return true;
}

// ---- the packetizer dialog

void QTExportGlass::show_packetizer_dialog(zRecord* record, unsigned kind, int defaultPacketSize) {
    eResources* resources = Purse() ? Purse()->resources : nullptr;
    zString pluginPath;
    if (!record || !resources || resources->GetPluginPath(pluginPath) != 0) return;
    std::unique_ptr<zRecord> gui(QTUtils::LoadGUI(pluginPath.Str(), "quicktime_gui_packetizer.xml"));
    if (!gui) return;
    zRecord copy;
    copy.Copy(*record, true, false);
    if (copy.AsInt32("qt_max_packet_size", 0) == 0) copy.SetInt32("qt_max_packet_size", defaultPacketSize);
    auto* dialog = new QTPacketizerDialogGlass(*Purse(), SashObserverID(), copy, kind);
    if (WindowModalCustom_Request(kind == z4CC("vide") ? z4CC("pakV") : z4CC("pakA"), "dialog_alert",
                                  "test_gui", dialog, gui.get()) != 0)
        delete dialog;
}

void QTExportGlass::WindowModalCustom_Response(int what, const zRecord& result) {
    unsigned type = 0;
    if (unsigned(what) == z4CC("pakV")) type = kMoVideo;
    if (unsigned(what) == z4CC("pakA")) type = kMoAudio;
    zRecord* record = type ? track(type) : nullptr;
    if (!record) return;
    LockWrite();
    for (const char* key : {"qt_packetizer_4cc", "qt_max_packet_size"})
        if (result.ExistsName(key)) record->SetInt32(key, result.AsInt32(key, 0));
    UnlockWrite();
}

// ---- writing the panel

void QTExportGlass::WriteSettingsTo(zRecord& out) {
    LockRead();
    out.SetCString(zXML::kTagID, "movie");
    out.SetCString("format", "QuickTime");
    char buffer[64];
    zRecord item;
    const zRecord* presetVideo = track(kMoVideo);
    const zRecord* presetAudio = track(kMoAudio);

    const auto common = [&](zRecord& t, unsigned type, const char* enabledView, const char* popup,
                            const zRecord* preset) {
        t.SetCString(zXML::kTagID, "track");
        t.SetInt32(kMoType, int(type));
        if (ViewFindByName(enabledView)) t.SetBool(kMoEnabled, ScreenToData_Checkbox(id(enabledView), false));
        if (copy_selected(ViewFindByName(popup), item) && item.ExistsID(kCommand))
            t.SetCString(kMoCodecName, item.AsCString(kCommand, ""));
        t.SetBool(kMoCompressed, !same(t.AsCString(kMoCodecName, "cake"), kStringForNoneCodec));
        for (const char* key : {"qt_packetizer_4cc", "qt_max_packet_size"})
            if (preset && preset->ExistsName(key)) t.SetInt32(key, preset->AsInt32(key, 0));
        t.RemoveVariable("qt_specific");
    };
    const auto number = [&](zRecord& t, const char* view, const char* key) {
        if (ViewFindByName(view)) t.SetInt32(key, number_of(ScreenToData_Text(id(view), "", &buffer)));
    };
    const auto check = [&](zRecord& t, const char* view, const char* key) {
        if (ViewFindByName(view)) t.SetBool(key, ScreenToData_Checkbox(id(view), false));
    };

    auto* video = new zRecord;
    common(*video, kMoVideo, "video_enabled", "video_compressor_popup", presetVideo);
    if (eView* w = ViewFindByName("video_width"))
        video->SetInt32(kMoWidth, number_of(w->AsCString(kText, "", &buffer)));
    if (eView* h = ViewFindByName("video_height"))
        video->SetInt32(kMoHeight, number_of(h->AsCString(kText, "", &buffer)));
    if (ViewFindByName("video_quality"))
        video->SetInt32("qt_quality", int(ScreenToData_Slider(id("video_quality"), 0.5f) * 1024.0f));
    check(*video, "kf_every_cb", "qt_kfe_enabled");
    number(*video, "key_frame_every", "qt_kfe");
    check(*video, "limit_dr_cb", "qt_ldr_enabled");
    number(*video, "limit_data_rate", "qt_limitdr");
    check(*video, "qt_hardlimit_datarate", "qt_hard_limit");
    check(*video, "lock_aspect", "qt_lock_ar");
    if (eView* combo = ViewFindByName("video_fps_combo")) {
        const float fps = copy_selected(combo, item) ? float(std::atof(item.AsCString(kFPS, "0"))) : 0.0f;
        video->SetFloat(kMoFPS, fps);
        video->SetInt32(kMoTimescale, int(fps * 100.0f));
    }
    video->SetInt32(kMoColourSpace, int(z4CC("rgb ")));
    if (ViewFindByName("profile_popup")) {
        const int profile = ScreenToData_Selected(id("profile_popup"), 1);
        video->SetInt32(kMoProfile, int(profile == 0   ? z4CC("base")
                                        : profile == 2 ? z4CC("high")
                                                       : z4CC("main")));
    }
    out.AddChild(video);

    auto* audio = new zRecord;
    common(*audio, kMoAudio, "audio_enabled", "audio_compressor_popup", presetAudio);
    int bps = 0;
    if (ScreenToData_Checkbox(id("audio_bps_8"), false)) bps = 8;
    if (ScreenToData_Checkbox(id("audio_bps_16"), false)) bps = 16;
    if (bps) audio->SetInt32(kMoBitsPerSample, bps);
    audio->SetInt32(kMoChannels, channels());
    const int rate =
        copy_selected(ViewFindByName("audio_rate_popup"), item) ? item.AsInt32(kAudioRate, 0) : 0;
    audio->SetInt32(kMoSampleRate, rate);
    audio->SetInt32(kMoTimescale, rate);
    int bitRate = kMoDefaultTargetBitRate;
    if (copy_selected(ViewFindByName("config_mp4_bit_rate"), item))
        bitRate = item.AsInt32(kMoTargetBitRate, kMoDefaultTargetBitRate);
    audio->SetInt32(kMoTargetBitRate, bitRate);
    out.AddChild(audio);
    UnlockRead();
}

void QTExportGlass::UpdateFormat(const zRecord& settings) {
    LockWrite();
    fPreset.MakeEmpty();
    fPreset.Copy(settings, true, false);
    UnlockWrite();
    DataToScreen();
}
