#include "gxPrefsGlass.h"

#include "bApp.h"
#include "bLauncher.h"
#include "bPrefsPage.h"
#include "bVersionUtils.h"
#include "eDialog.h"
#include "ePatois.h"
#include "ePrefs.h"
#include "eView.h"
#include "gxAppFunctions.h"
#include "gxPrefs.h"
#include "zBuffer.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXML.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kSubCommand = z4CC("sbcm");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kURL = z4CC("url.");
constexpr unsigned kFont = z4CC("fnID");
constexpr unsigned kColour = z4CC("colr");
constexpr unsigned kWindowClass = z4CC("winC");
constexpr unsigned kTracking = z4CC("trkE");
constexpr unsigned kLogUploadDone = z4CC("whLU");
constexpr unsigned kVersionCheckDone = z4CC("whVC");
constexpr unsigned kNameRequest = z4CC("rNam");
constexpr unsigned kAlert = z4CC("alrt");
constexpr char kQuiet = 2;
constexpr unsigned kRunning = 1;
constexpr unsigned kFailed = 4;
constexpr int kDefaultDisplayRate = 30;
constexpr int kDefaultIconRate = 15;

struct Page {
    const char* title;
    const char* command;
    const char* view;
};
constexpr Page kPages[] = {
    {"prefs_general", "cmd_prefs_general", "page_general"},
    {"prefs_performance", "cmd_prefs_performance", "page_performance"},
    {"prefs_update", "cmd_prefs_update", "page_update"},
    {"prefs_advanced", "cmd_prefs_advanced", "page_advanced"},
};

struct Item {
    const char* command;
    int value;
};
constexpr Item kQuality[] = {{"cmd_presenter_quality_auto", 0x6175746F},
                             {"cmd_presenter_quality_highest", 0x68696768},
                             {"cmd_presenter_quality_normal", 0x6E6F726D},
                             {"cmd_presenter_quality_lowest", 0x6C6F772E}};
constexpr Item kPresenterFPS[] = {{"cmd_presenter_fps_auto", 0x6175746F},
                                  {"cmd_presenter_fps_30", 30},
                                  {"cmd_presenter_fps_15", 15},
                                  {"cmd_presenter_fps_5", 5}};
constexpr Item kDeviceSize[] = {{"cmd_device_size_low", 0x6C6F772E},
                                {"cmd_device_size_reduced", 0x72656475},
                                {"cmd_device_size_better", 0x62657472},
                                {"cmd_device_size_best", 0x62657374},
                                {"cmd_device_size_native", 0x6E617469}};
constexpr Item kDeinterlace[] = {{"cmd_deinterlancing_off", 0},
                                 {"cmd_deinterlacing_blend", 0x626C6E64},
                                 {"cmd_deinterlacing_forced_hardware", 0x66686477}};

template <size_t N> int value_of(const Item (&items)[N], const char* command, int fallback) {
    for (const Item& item : items)
        if (command && std::strcmp(item.command, command) == 0) return item.value;
    return fallback;
}

template <size_t N> const char* command_of(const Item (&items)[N], int value, const char* fallback) {
    for (const Item& item : items)
        if (item.value == value) return item.command;
    return fallback;
}

// The commands that only save the page shown.
constexpr const char* kSaveCommands[] = {
    "cmd_pref_perf_drop_shadows",
    "cmd_pref_perf_interp_icons",
    "cmd_pref_edit_bg_checkerboard",
    "cmd_pref_feedback_detection",
    "cmd_pref_perf_fps_preview",
    "cmd_pref_output_aspect_ratio",
    "cmd_pref_visual_style",
    "cmd_pref_screens_to_data",
    "cmd_pref_capture_device_size",
    "cmd_pref_update_check_for_updates",
    "cmd_pref_enable_matte",
    "cmd_pref_adv_scale_video",
    "cmd_prefs_screen_to_data",
    "cmd_pref_live_icon_state",
    "cmd_pref_gpu_compression",
    "cmd_pref_flipflop",
    "cmd_netwell_onvif",
    "cmd_netwell_bonjour",
};

class ViewHandler : public zObserverRouterBase {
public:
    using Call = void (*)(gxPrefsGlass&);
    ViewHandler(gxPrefsGlass* glass, Call call) : fGlass(glass), fCall(call) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        fCall(*fGlass);
        return true;
    }

private:
    gxPrefsGlass* fGlass;
    Call fCall;
};

} // namespace

gxPrefsGlass::gxPrefsGlass(ePurse* purse, gxAppFunctions* app, bBeamFunctions* beam)
    : eGlass(purse), fApp(app), fBeam(beam) {}

gxPrefsGlass::~gxPrefsGlass() = default;

bApp* gxPrefsGlass::base() const {
    return dynamic_cast<bApp*>(fBeam);
}

const char* gxPrefsGlass::prefs_file() const {
    const zRecord* info = fApp ? fApp->ApplicationInfo() : nullptr;
    return info ? info->AsCString("prefs", "net.orvelle.halvane.xml") : "net.orvelle.halvane.xml";
}

bool gxPrefsGlass::load(zRecord& prefs) {
    return ePrefs::LoadPrefs(0, prefs, prefs_file()) == 0;
}

const char* gxPrefsGlass::ShownCommand() const {
    const int ids[] = {fGeneral, fPerformance, fUpdate, fAdvanced};
    for (int i = 0; i < 4; ++i)
        if (fShownPage != 0 && ids[i] == fShownPage) return kPages[i].command;
    return "";
}

// ---- pop-up decoders

int gxPrefsGlass::video_display_rate_by_sub_command(const char* command) {
    if (!command || !*command) return kDefaultDisplayRate;
    static constexpr char kPrefix[] = "cmd_video_display_rate_";
    if (std::strncmp(command, kPrefix, sizeof(kPrefix) - 1) != 0) return kMonitor;
    const char* number = command + sizeof(kPrefix) - 1;
    char* end = nullptr;
    const long rate = std::strtol(number, &end, 10);
    // Only a whole, plausible frame rate counts; anything else follows the monitor.
    if (end == number || *end != '\0' || rate < 1 || rate > 240) return kMonitor;
    return static_cast<int>(rate);
}

int gxPrefsGlass::capture_device_size_by_sub_command(const char* command) {
    return value_of(kDeviceSize, command, 0x72656475);
}

int gxPrefsGlass::deinterlacing_by_sub_command(const char* command) {
    return value_of(kDeinterlace, command, 0);
}

int gxPrefsGlass::presenter_quality_by_sub_command(const char* command) {
    return value_of(kQuality, command, 0x6175746F);
}

int gxPrefsGlass::presenter_fps_by_sub_command(const char* command) {
    return value_of(kPresenterFPS, command, 0x6175746F);
}

zString gxPrefsGlass::video_display_rate_command(int rate) {
    if (rate == kMonitor) return zString("cmd_video_display_rate_monitor");
    char text[64];
    std::snprintf(text, sizeof(text), "cmd_video_display_rate_%d", rate);
    return zString(text);
}

const char* gxPrefsGlass::capture_device_size_command(int value) {
    return command_of(kDeviceSize, value, "cmd_device_size_reduced");
}

const char* gxPrefsGlass::deinterlacing_command(int value) {
    return command_of(kDeinterlace, value, "cmd_deinterlancing_off");
}

const char* gxPrefsGlass::presenter_quality_command(int value) {
    return command_of(kQuality, value, "cmd_presenter_quality_auto");
}

const char* gxPrefsGlass::presenter_fps_command(int value) {
    return command_of(kPresenterFPS, value, "cmd_presenter_fps_auto");
}

// ---- window information

void gxPrefsGlass::GetWindowInformation(zRecord& info) {
    info.Set4CCCC(kWindowClass, z4CC("pref"));
    info.SetCString(kCommand, ShownCommand());
}

void gxPrefsGlass::SetWindowInformation(const zRecord& info) {
    if (!info.ExistsID(kCommand)) return;
    zString command = info.AsCString(kCommand, "");
    if (command.Length() > 0) HandleCommand(command.Str());
}

void gxPrefsGlass::State_CloseRequest() {
    save_locked();
    State_CloseResponse(true);
}

// ---- handlers

void gxPrefsGlass::InstallHandlers() {
    AddViewHandler(new ViewHandler(this,
                                   [](gxPrefsGlass& g) {
                                       g.LockRead();
                                       g.ScreenToData();
                                       g.UnlockRead();
                                   }),
                   "pref_shot_fps_slider", kTracking);
    AddViewHandler(new ViewHandler(this, [](gxPrefsGlass& g) { g.reconnect_changed(); }),
                   "pref_max_reconnect", kText);

    fPages = new bPrefsPageGlass(Purse());
    for (const Page& page : kPages)
        fPages->AddPage(new bPrefsPage(page.title, page.command));
    EmbedGlass(fPages);

    LockWrite();
    fGeneral = ViewIDByName("page_general");
    fPerformance = ViewIDByName("page_performance");
    fUpdate = ViewIDByName("page_update");
    fAdvanced = ViewIDByName("page_advanced");
    fMisc = ViewIDByName("page_misc");
    fMaxReconnect = ViewIDByName("pref_max_reconnect");
    // Only the page shown is visible.
    for (int id : {fGeneral, fPerformance, fUpdate, fAdvanced, fMisc})
        DataToScreen_SetVisibility(id, false);
    UnlockWrite();

    if (fGeneral)
        go_to_page(fGeneral, "cmd_prefs_general");
    else
        go_to_page(fPerformance, "cmd_prefs_performance");

    if (bApp* app = base()) {
        unsigned flags = 0;
        app->VersionCheck_Status(&flags);
        if (flags & kRunning) app->VersionCheck_AddObserver(SashObserverID());
        flags = 0;
        app->LogUpload_Status(&flags);
        if (flags & kRunning) app->LogUpload_AddObserver(SashObserverID());
    }
}

void gxPrefsGlass::RemoveHandlers() {
    RemoveViewHandler("pref_shot_fps_slider");
    RemoveViewHandler("pref_max_reconnect");
}

void gxPrefsGlass::reconnect_changed() {
    const int count = ScreenToData_TextInt32(fMaxReconnect, 0);
    if (count > 10 || count < 1) {
        LockWrite();
        DataToScreen_TextInt32(fMaxReconnect, count > 10 ? 10 : 1);
        UnlockWrite();
    }
    save_locked();
}

void gxPrefsGlass::save_locked() {
    LockWrite();
    ScreenToData();
    UnlockWrite();
}

bool gxPrefsGlass::HandleCommand(const char* command) {
    if (!command) return false;
    const zString c(command);
    if (c == "cmd_cancel") {
        TriggerCloseWindow();
        return true;
    }
    const int ids[] = {fGeneral, fPerformance, fUpdate, fAdvanced};
    for (int i = 0; i < 4; ++i)
        if (c == kPages[i].command) {
            go_to_page(ids[i], kPages[i].command);
            return true;
        }
    if (c == "cmd_upload_debug_log") {
        eDialogOptions options(kNameRequest, "log_upload_ask_name", "log_upload_ask_name_2", true);
        options.button2 = "dialog_cancel";
        WindowModalRequest(options);
        return true;
    }
    if (c == "cmd_pref_update_go_to_website") {
        bLauncher::OpenURL(getDirectDownloadURL());
        return true;
    }
    if (c == "cmd_pref_update_check_now") {
        if (bApp* app = base()) {
            app->VersionCheck_Start();
            app->VersionCheck_AddObserver(SashObserverID());
        }
        status_data_to_screen();
        return true;
    }
    if (c == "cmd_pref_device_deinterlacing" || c == "cmd_pref_disable_vertical_sync") {
        save_locked();
        window_alert("p_restart_to_apply_change", nullptr);
        return true;
    }
    for (const char* save : kSaveCommands)
        if (c == save) {
            save_locked();
            return true;
        }
    return false;
}

bool gxPrefsGlass::handle_Default(unsigned what, zRecord*, zRecord*, zRecord*) {
    if (what != kLogUploadDone && what != kVersionCheckDone) return false;
    LockWrite();
    status_data_to_screen();
    UnlockWrite();
    return true;
}

void gxPrefsGlass::Prefs_Changed(zRecord&) {
    LockWrite();
    DataToScreen();
    UnlockWrite();
}

void gxPrefsGlass::OneShot_Fire() {
    LockWrite();
    DataToScreen();
    UnlockWrite();
    TriggerCommand("cmd_prefs_changed");
}

void gxPrefsGlass::WindowModalRequest_Response(int what, int button, const char* text) {
    if (static_cast<unsigned>(what) != kNameRequest || button != 1) return;
    const char* name = text ? text : "";
    zTrace::Default()->TraceNote("User Supplied Name: %s\n", name);
    if (!*name) {
        HandleCommand("cmd_upload_debug_log");
        return;
    }
    fBeam->GenerateDetailedTraceLogData();
    if (bApp* app = base()) {
        app->LogUpload_Start();
        app->LogUpload_AddObserver(SashObserverID());
    }
}

void gxPrefsGlass::window_alert(const char* message, const char* informative) {
    eDialogOptions options(kAlert, message, informative ? informative : "", true);
    WindowModalAlert(options);
}

bool gxPrefsGlass::ask_display_rate_restart() {
    eDialogOptions options(kAlert, "chg_display_rate_requires_restart2", "", true);
    options.button1 = "dialog_yes";
    options.button2 = "dialog_no";
    return AppModalAlert(options) == 1;
}

// ---- pages

void gxPrefsGlass::go_to_page(int pageID, const char* command) {
    LockWrite();
    if (fShownPage != 0 && ViewByID(fShownPage)) {
        ScreenToData();
        DataToScreen_SetVisibility(fShownPage, false);
    }
    fShownPage = pageID;
    if (fShownPage != 0 && ViewByID(fShownPage)) {
        DataToScreen_SetVisibility(fShownPage, true);
        DataToScreen();
    }
    UnlockWrite();
    if (fPages) fPages->PageChanged(command);
}

namespace {

// The control's view when it exists and belongs to the page shown.
eView* control(eGlass& glass, int page, const char* name) {
    eView* view = glass.ViewFindByName(name);
    if (!view || page == 0) return nullptr;
    for (eView* up = view; up; up = up->Parent())
        if (up->RecordID() == page) return view;
    return nullptr;
}

} // namespace

void gxPrefsGlass::ScreenToData() {
    if (fShownPage == 0) return;
    zRecord record;
    if (!load(record)) return;
    gxPrefs prefs(&record);
    bPrefs::General general;
    bPrefs::Performance performance;
    bPrefs::Advanced advanced;
    bPrefs::Update update;
    prefs.GetGeneral(general);
    prefs.GetPerformance(performance);
    prefs.GetAdvanced(advanced);
    prefs.GetUpdate(update);
    const int page = fShownPage;
    auto box = [&](const char* name, bool def, auto&& store) {
        if (eView* v = control(*this, page, name)) store(v->AsBool(kValue, def));
    };
    auto popup = [&](const char* name, auto&& store) {
        if (eView* v = control(*this, page, name)) store(v->AsCString(kSubCommand, ""));
    };

    box("pref_edit_bg_checkerboard", false, [&](bool v) { general.SetCheckerboardBackground(v); });
    box("pref_open_last_document", false, [&](bool v) { general.SetOpenLastDocument(v); });
    box("pref_feedback_detection", false, [&](bool v) { general.SetFeedbackDetection(v); });
    if (fMaxReconnect && ViewByID(fMaxReconnect)) {
        int count = ScreenToData_TextInt32(fMaxReconnect, 0);
        general.SetMaxReconnect(count > 10 ? 10 : count < 1 ? 1 : count);
    }
    box("pref_perf_drop_shadows", false, [&](bool v) { performance.SetDropShadows(v); });
    box("pref_perf_interp_icons", false, [&](bool v) { performance.SetIterpIcons(v); });
    box("pref_perf_fps_preview", false, [&](bool v) { performance.SetFPSPreview(v); });
    box("pref_live_icon_state", true, [&](bool v) { performance.SetLiveIconState(v); });
    if (eView* v = control(*this, page, "pref_shot_fps_slider")) {
        float position = v->AsFloat(kValue, 0.5f);
        position = position < 0 ? 0 : position > 1 ? 1 : position;
        performance.SetLiveIconRate(static_cast<int>(position * 29.0f + 1.0f));
    }
    popup("pref_presenter_quality",
          [&](const char* c) { performance.SetPresenterQuality(presenter_quality_by_sub_command(c)); });
    popup("pref_presenter_fps",
          [&](const char* c) { performance.SetPresenterFPS(presenter_fps_by_sub_command(c)); });
    box("pref_adv_scale_video", true, [&](bool v) { advanced.SetHighQuality(v); });
    popup("pref_capture_device_size",
          [&](const char* c) { advanced.SetCaptureDeviceSize(capture_device_size_by_sub_command(c)); });
    popup("pref_device_deinterlacing",
          [&](const char* c) { advanced.SetDeviceDeinterlacing(deinterlacing_by_sub_command(c)); });
    box("pref_disable_yuv", true, [&](bool v) { advanced.SetDisableYUVTexturing(v); });
    box("pref_gpu_compression", true, [&](bool v) { advanced.SetUseGPUCompression(v); });
    box("pref_enable_matte", true, [&](bool v) { advanced.SetMultitexturingEnabled(v); });
    box("pref_disable_vertical_sync", false, [&](bool v) { advanced.SetDisableVerticalSync(v); });
    box("pref_update_check_for_updates", true, [&](bool v) { update.SetAutoCheck(v); });

    if (eView* v = control(*this, page, "pref_video_display_rate")) {
        const int stored = performance.VideoDisplayRate(kDefaultDisplayRate);
        const int chosen = video_display_rate_by_sub_command(v->AsCString(kSubCommand, ""));
        if (chosen != stored) {
            bool keep = false;
            if (fApp && fApp->IsOutputtingAnything()) {
                keep = true;
                window_alert("chg_display_rate_outputting", "chg_display_rate_outputting2");
            } else if (ask_display_rate_restart()) {
                performance.SetVideoDisplayRate(chosen);
                TriggerCommand("cmd_quit");
            } else {
                keep = true;
            }
            if (keep) v->SetCString(kSubCommand, video_display_rate_command(stored).Str(), kQuiet);
        }
    }

    ePrefs::SavePrefs(0, record, prefs_file());
    NetwellPrefs_ScreenToData();
    TriggerCommand("cmd_prefs_changed");
}

void gxPrefsGlass::DataToScreen() {
    if (fShownPage == 0) return;
    zRecord record;
    if (!load(record)) return;
    gxPrefs prefs(&record);
    bPrefs::General general;
    bPrefs::Performance performance;
    bPrefs::Advanced advanced;
    bPrefs::Update update;
    prefs.GetGeneral(general);
    prefs.GetPerformance(performance);
    prefs.GetAdvanced(advanced);
    prefs.GetUpdate(update);
    const int page = fShownPage;
    auto box = [&](const char* name, bool value) {
        if (eView* v = control(*this, page, name)) v->SetBool(kValue, value, kQuiet);
    };
    auto popup = [&](const char* name, const char* command) {
        if (eView* v = control(*this, page, name)) v->SetCString(kSubCommand, command, kQuiet);
    };

    box("pref_edit_bg_checkerboard", general.CheckerboardBackground());
    box("pref_open_last_document", general.OpenLastDocument(false));
    box("pref_feedback_detection", general.FeedbackDetection());
    if (fMaxReconnect && ViewByID(fMaxReconnect)) {
        const int count = general.MaxReconnect();
        DataToScreen_TextInt32(fMaxReconnect, count > 10 ? 10 : count < 1 ? 1 : count);
    }
    box("pref_perf_drop_shadows", performance.DropShadows());
    box("pref_perf_interp_icons", performance.IterpIcons());
    box("pref_perf_fps_preview", performance.FPSPreview(true));
    box("pref_live_icon_state", performance.LiveIconState(true));
    if (eView* v = control(*this, page, "pref_shot_fps_slider")) {
        int rate = performance.LiveIconRate(kDefaultIconRate);
        rate = rate < 1 ? 1 : rate > 30 ? 30 : rate;
        v->SetFloat(kValue, static_cast<float>(rate - 1) / 29.0f, kQuiet);
    }
    popup("pref_video_display_rate",
          video_display_rate_command(performance.VideoDisplayRate(kDefaultDisplayRate)).Str());
    popup("pref_presenter_quality", presenter_quality_command(performance.PresenterQuality(0x6175746F)));
    popup("pref_presenter_fps", presenter_fps_command(performance.PresenterFPS(0x6175746F)));
    box("pref_adv_scale_video", advanced.HighQuality(true));
    popup("pref_capture_device_size", capture_device_size_command(advanced.CaptureDeviceSize(0x72656475)));
    popup("pref_device_deinterlacing", deinterlacing_command(advanced.DeviceDeinterlacing(0)));
    box("pref_disable_yuv", advanced.DisableYUVTexturing(false));
    box("pref_gpu_compression", advanced.UseGPUCompression(true));
    box("pref_enable_matte", advanced.MultitexturingEnabled(true));
    box("pref_disable_vertical_sync", advanced.DisableVerticalSync(true));
    box("pref_update_check_for_updates", update.AutoCheck(true));

    NetwellPrefs_DataToScreen();
    status_data_to_screen();
}

// ---- network-camera discovery

bool gxPrefsGlass::NetwellFlags_Read(const char* xml, unsigned long long& flags) {
    flags = 0;
    if (!xml || !*xml) return false;
    zRecord record;
    if (zXML::ParseBuffer(zXML::kAttributes | zXML::kText, &record, xml) != 0) return false;
    zRecord* netwell = record.FindChildByStrVariable(zXML::kTagID, "Netwell", true, 1, zRecord::kMatchWhole);
    if (!netwell) return false;
    flags = netwell->AsUInt64("Enable_Auto_Detect", 0);
    return true;
}

zString gxPrefsGlass::NetwellFlags_Write(const char* xml, unsigned long long flags) {
    zRecord record;
    if (!xml || zXML::ParseBuffer(zXML::kAttributes | zXML::kText, &record, xml) != 0) return zString();
    zRecord* netwell = record.FindChildByStrVariable(zXML::kTagID, "Netwell", true, 1, zRecord::kMatchWhole);
    if (!netwell) return zString();
    netwell->SetUInt64("Enable_Auto_Detect", flags);
    zBuffer buffer;
    if (zXML::RecordToBuffer(buffer, record, zXML::kAttributes | zXML::kText, true) != 0) return zString();
    return zString(reinterpret_cast<const char*>(buffer.GetData()));
}

bool gxPrefsGlass::netwell_get_preference(zString& xml) {
    zRecord group;
    if (!fBeam || fBeam->Prefs_GetGroup("plugin_preferences", group) != 0) return false;
    xml = group.AsCString("Netwell_Preferences", "");
    return xml.Length() > 0;
}

void gxPrefsGlass::netwell_set_preference(const char* xml) {
    if (!fBeam) return;
    zRecord group;
    fBeam->Prefs_GetGroup("plugin_preferences", group);
    group.SetCString("Netwell_Preferences", xml);
    fBeam->Prefs_SetGroup("plugin_preferences", group);
}

void gxPrefsGlass::NetwellPrefs_DataToScreen() {
    zString xml;
    unsigned long long flags = 0;
    if (!netwell_get_preference(xml) || !NetwellFlags_Read(xml.Str(), flags)) return;
    const int onvif = ViewIDByName("pref_netwell_onvif"), bonjour = ViewIDByName("pref_netwell_bonjour");
    DataToScreen_Checkbox(onvif, (flags & 1) == 0);
    DataToScreen_Checkbox(bonjour, (flags & 2) == 0);
}

void gxPrefsGlass::NetwellPrefs_ScreenToData() {
    const int onvif = ViewIDByName("pref_netwell_onvif"), bonjour = ViewIDByName("pref_netwell_bonjour");
    if (!onvif || !bonjour) return;
    zString xml;
    unsigned long long flags = 0;
    if (!netwell_get_preference(xml) || !NetwellFlags_Read(xml.Str(), flags)) return;
    const bool onvifOn = ScreenToData_Checkbox(onvif, false),
               bonjourOn = ScreenToData_Checkbox(bonjour, false);
    if (onvifOn == ((flags & 1) == 0) && bonjourOn == ((flags & 2) == 0)) return;
    unsigned long long updated = flags;
    updated = onvifOn ? (updated & ~1ull) : (updated | 1ull);
    updated = bonjourOn ? (updated & ~2ull) : (updated | 2ull);
    zString written = NetwellFlags_Write(xml.Str(), updated);
    if (written.Length() > 0) netwell_set_preference(written.Str());
}

// ---- update status

const char* gxPrefsGlass::getDirectDownloadURL() {
    zRecord record;
    const char* stored = nullptr;
    if (load(record)) {
        gxPrefs prefs(&record);
        bPrefs::Update update;
        prefs.GetUpdate(update);
        // Read whole: an address may be longer than the view's short buffer.
        stored = update.Group() ? update.Group()->AsCString(bPrefs::Update::kDownloadURL, nullptr) : nullptr;
    }
    if (stored && *stored) {
        fDownloadURL = stored;
    } else {
        const zRecord* info = fApp ? fApp->ApplicationInfo() : nullptr;
        fDownloadURL = info ? info->AsCString("appUpdateURL", "") : "";
    }
    return fDownloadURL.Str();
}

void gxPrefsGlass::status_data_to_screen() {
    zRecord record;
    if (!load(record)) return;
    gxPrefs prefs(&record);
    bPrefs::Update update;
    prefs.GetUpdate(update);
    char seenBuffer[64];
    const char* seen = update.SeenServerVersion(nullptr, &seenBuffer);
    const char* running = fBeam ? fBeam->VersionCheck_Current() : "";
    unsigned flags = 0;
    int error = 0;
    if (bApp* app = base()) error = app->VersionCheck_Status(&flags);

    bool needUpdate = false;
    zString status;
    if (flags & kRunning) {
        status = ePatois::Lookup("pref_update_in_progress");
    } else if (flags & kFailed) {
        // The localised text is a format of our own tables: the code alone is filled in.
        const char* format = ePatois::Lookup("pref_update_failed");
        const char* percent = format ? std::strchr(format, '%') : nullptr;
        char text[512];
        if (percent && percent[1] == 'd' && !std::strchr(percent + 2, '%'))
            std::snprintf(text, sizeof(text), format, error);
        else
            std::snprintf(text, sizeof(text), "%s %d", format ? format : "", error);
        status = text;
    } else if (seen && *seen) {
        needUpdate = bVersionUtils::Compare(seen, running ? running : "") > 0;
        status =
            ePatois::Lookup(needUpdate ? "pref_update_need_to_update" : "pref_update_at_current_version");
    } else {
        status = ePatois::Lookup("pref_update_need_to_check");
    }

    zString last;
    bVersionUtils::Upgrade_LastUpdateTimeAsString(update, last);
    // The text for the glass's readers, the title for the label or link that shows it.
    const int lastCheck = ViewIDByName("pref_update_last_check");
    DataToScreen_Text(lastCheck, last.Str());
    DataToScreen_Title(lastCheck, last.Str());

    if (eView* info = ViewFindByName("pref_update_version_info")) {
        info->SetCString(kText, status.Str(), kQuiet);
        info->SetCString(kTitle, status.Str(), kQuiet);
        if (needUpdate) {
            info->SetCString(kCommand, "cmd_pref_update_go_to_website", kQuiet);
            info->SetCString(kURL, getDirectDownloadURL(), kQuiet);
            info->SetCString(kFont, "url", kQuiet);
        } else {
            info->RemoveID(kCommand);
            info->RemoveID(kURL);
            info->RemoveID(kColour);
            info->SetCString(kFont, "gui_default", kQuiet);
        }
        info->ForceReLayout(0, 0);
    }
    DataToScreen_Ghost(ViewIDByName("pref_update_check_now"), (flags & kRunning) != 0);
}
