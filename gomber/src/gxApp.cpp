#include "gxApp.h"

#include "eDialog.h"
#include "eKeyBoard.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eWindowManager.h"
#include "zCmdLine.h"
#include "zErrCodeManager.h"
#include "zFileStream.h"
#include "zMD5.h"
#include "zRecord.h"
#include "zList.h"
#include "zString.h"
#include "zTrace.h"
#include "zXML.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#ifndef HALVANE_VEIL_PRIVATE_MD5
#define HALVANE_VEIL_PRIVATE_MD5 ""
#endif

namespace {

constexpr e_domain kUserDomain = 0;

const char* const kXMLFiles[] = {
    "prefs_gui.xml",          "transitions.xml",         "camera_selector.xml",
    "device_manager_gui.xml", "audio_inspector_gui.xml", "source_settings_gui.xml",
    "event_log_gui.xml",      "veil_private.xml",        "sync_gui.xml",
    "asset_manager_gui.xml",  "dialogs_gui.xml",         "veil_fonts.xml",
    "usb_devices_gui.xml",    "export_gui.xml",          "veil_templates.xml",
    "scene_list.xml",         "matte_list.xml",          "description.xml",
    "templates_gui.xml",      "output_settings_gui.xml",
};

void ignore_signal(int) {}

// The text of a localisation key, or the key itself.
std::string localised(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text && *text ? text : key;
}

bool read_file(const zString& path, std::string& out) {
    std::ifstream in(path.Str(), std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

gxApp::gxApp() {
    string_defines();
    // A write to a closed socket must never end the process.
    struct sigaction quiet {};
    quiet.sa_handler = ignore_signal;
    sigemptyset(&quiet.sa_mask);
    sigaction(SIGPIPE, &quiet, nullptr);
    zErrCodeManager::RegisterCodeRange(-50000, -1000, "halvane errors");
    check_no_device_keys_held_down();
}

gxApp::~gxApp() = default;

void gxApp::string_defines() {}

void gxApp::trace_step(const char* step) {
    zTrace::Default()->TraceNote("startup step: %s\n", step);
}

const char* gxApp::GetXMLFilename(int number) {
    if (number < 1000 || number > 1019) return "";
    return kXMLFiles[number - 1000];
}

void gxApp::check_no_device_keys_held_down() {
    if (!fDevicesAllowed) return;
    // Control and Shift held: start without devices. The framework reports no
    // held-key state outside events yet, so the flag stays as it is.
    const unsigned modifiers = 0;
    if ((modifiers & eKeyBoard::kControl) && (modifiers & eKeyBoard::kShift)) fDevicesAllowed = false;
}

void gxApp::FillAppInfo(zRecord& info) {
    info.SetCString("name", "Halvane");
    info.SetCString("prefs", "net.orvelle.halvane.xml");
    info.SetCString("legacyPreferencesFileName", "Halvane Preferences");
    info.SetCString("company", "Quor Software");
    bPrefs::General general;
    if (PrefsRecord()) {
        bPrefs(PrefsRecord()).GetGeneral(general);
        info.SetInt32("maxReconnectCount", general.MaxReconnect());
    }
}

void gxApp::Initialize(zRecord*) {
    trace_step("initialize");
}

int gxApp::startup_choke_point(const char* key, const char* url, const char* button) {
    if (!Purse()) {
        zTrace::Default()->TraceNote("gxApp::startup_choke_point - no purse for choke message '%s'\n", key);
        return -1;
    }
    zTrace::Default()->TraceNote("startup_fail: %s\n", key);
    std::string header = localised("startup_fail");
    std::string text = localised(key);
    if (url && *url) {
        (void)button;
        text += "\n";
        text += url;
    }
    eDialog::AppModalAlert(header.c_str(), text.c_str());
    return -1;
}

int gxApp::get_video_display_rate_pref() {
    bPrefs::Performance performance;
    bPrefs(PrefsRecord() ? PrefsRecord() : prefs_load()).GetPerformance(performance);
    int rate = performance.VideoDisplayRate(30);
    return rate == bPrefs::kMonitorRate ? -1 : rate;
}

int gxApp::Startup() {
    trace_step("string names");
    string_defines();

    trace_step("preferences");
    {
        // Brought to the current layout (with the standard groups) before it
        // is written back, since every later read starts from the file again.
        bPrefs prefs(prefs_load());
        bPrefs::MRU recent;
        bPrefs::General general;
        bPrefs::Performance performance;
        bPrefs::Update update;
        bPrefs::Advanced advanced;
        prefs.GetMRU(recent);
        prefs.GetGeneral(general);
        prefs.GetPerformance(performance);
        prefs.GetUpdate(update);
        prefs.GetAdvanced(advanced);
        prefs_save();
    }

    trace_step("destination manager");
    trace_step("application base");
    bApp::Startup();

    trace_step("encoder presets");
    {
        zString path;
        zRecord presets;
        if (Resources()->GetResourcePath("encoder_presets.xml", path) != 0 ||
            zXML::ParseFile(1, &presets, path.Str()) != 0)
            return startup_choke_point("startup_export_xml");
    }

    trace_step("sources manager");
    trace_step("source plug-ins");
    check_no_device_keys_held_down();
    trace_step("document type");
    trace_step("shot templates");

    trace_step("private titles");
    {
        zString path;
        std::string content;
        char digest[33] = {};
        if (Resources()->GetResourcePath(GetXMLFilename(1007), path) != 0 || !read_file(path, content) ||
            md5_make_hash_return_hex(content.data(), static_cast<unsigned>(content.size()), digest) != 0 ||
            std::strcmp(digest, HALVANE_VEIL_PRIVATE_MD5) != 0)
            return startup_choke_point("startup_rsrc_damaged");
    }

    trace_step("plug-in bundles");
    {
        zString plugins;
        Resources()->GetPluginPath(plugins);
        if (LoadOrimRuvurer(plugins.Str()) != 0) return startup_choke_point("startup_load_ruvurer");
    }

    trace_step("optional GUI descriptions");
    for (int number : {1000, 1001, 1002, 1003, 1004, 1005, 1008, 1009, 1018}) {
        zString path;
        if (Resources()->GetResourcePath(GetXMLFilename(number), path) == 0)
            Phoenix()->Load(path.Str(), AppTypeString());
    }

    trace_step("main GUI descriptions");
    if (!LoadPhoenixXML()) return startup_choke_point("startup_halvane_xml");

    trace_step("dialogs");
    {
        zString path;
        if (Resources()->GetResourcePath(GetXMLFilename(1010), path) != 0 ||
            Phoenix()->Load(path.Str(), AppTypeString()) != 0)
            return startup_choke_point("startup_dialogs_xml");
    }

    trace_step("output plug-ins");
    trace_step("renderer factories");
    trace_step("title fonts");
    LoadFontTable(GetXMLFilename(1011));
    trace_step("minimum system");
    trace_step("video buffer group");
    trace_step("audio buffer group");
    trace_step("media system");
    fDisplayRate = get_video_display_rate_pref();
    fDocumentListMade = true;

    trace_step("window placement");
    {
        zRecord placement;
        if (Prefs_GetGroup("window_information", placement) == 0 && WindowManager())
            WindowManager()->AppendWindowClassInfo(placement);
    }
    trace_step("preferences applied");
    handle_prefs_changed();
    trace_step("placeholder pictures");
    trace_step("canvas frame rate");
    zTrace::Default()->TraceNote("halvane.canvas_frame_rate=%u\n", static_cast<unsigned>(fDisplayRate));
    return IsRunning() ? 0 : -1;
}

int gxApp::ProcessCmdLine(zRecord* commandLine) {
    zRecord empty;
    const zRecord& args = commandLine ? *commandLine : empty;
    fKiosk = zCmdLine::SwitchExists(args, 'k', true);
    if (fKiosk) setFullScreen(true);
    check_no_device_keys_held_down();
    bool documentRequest = false;
    if (const char* media = zCmdLine::Arg_AsCString(args, "-m", nullptr)) {
        zTrace::Default()->TraceNote("command line: media folder %s\n", media);
        OpenEmptyDocument();
        documentRequest = true;
    }
    if (zCmdLine::SwitchExists(args, 't', true)) {
        zTrace::Default()->TraceNote("command line: tutorial\n");
        documentRequest = true;
    }
    if (const char* file = zCmdLine::Arg_AsCString(args, "-f", nullptr)) {
        OpenDocument(file, false);
        documentRequest = true;
    }
    if (zCmdLine::Arg_AsInt32(args, "-restartmiconbroadcast", -1) != -1) fRestartMic = true;
    if (!documentRequest && zCmdLine::Arg_AsInt32(args, "-testaffiliate", -1) == -1)
        for (int i = 1;; ++i) {
            const char* arg = zCmdLine::Arg_IdxAsCString(args, i, nullptr);
            if (!arg) break;
            OpenDocument(arg, false);
        }
    zTrace::Default()->TraceNote("command line: kiosk=%d restart_mic=%d\n", fKiosk ? 1 : 0,
                                 fRestartMic ? 1 : 0);
    return IsRunning() ? 0 : -1;
}

void gxApp::setFullScreen(bool on) {
    if (fFullScreen == on) return;
    fFullScreen = on;
}

int gxApp::OpenDocument(const char* path, bool) {
    // A show document is a readable ".hlvd" file; anything else is dropped.
    if (!path) return -1;
    size_t length = std::strlen(path);
    if (length < 5 || std::strcmp(path + length - 5, ".hlvd") != 0 || !zFileStream::Exists(path)) return -1;
    zTrace::Default()->TraceNote("document opened: %s\n", path);
    MRU_AddDocument(path);
    return OpenEmptyDocument();
}

int gxApp::OpenMostRecentDocument() {
    bPrefs::MRU recent;
    const char* path = Prefs_GetMRU(recent).FileByIndex(0, nullptr);
    return path && OpenDocument(std::string(path).c_str(), true) == 0 ? 0 : -1;
}

int gxApp::OpenEmptyDocument() {
    const char* gui = fKiosk ? "khlvd_gui" : "main_gui";
    const char* win = fKiosk ? "khlvd_win" : "main_win";
    if (!NewWindow(win, gui, nullptr, 0, false, nullptr)) {
        zTrace::Default()->TraceNote("document window not made\n");
        return -1;
    }
    ++fDocuments;
    zTrace::Default()->TraceNote("document window open\n");
    return 0;
}

int gxApp::crash_marker_path(zString& path) {
    if (eResources::Default()->GetDataDirectory(path, kUserDomain) != 0) return -1;
    if (path.Length() && path.Str()[path.Length() - 1] != '/') path += "/";
    path += kCrashMarker;
    return 0;
}

void gxApp::Startup_OSDoneLoadingDocuments() {
    if (fDocuments == 0) {
        bPrefs::General general;
        if (!Prefs_GetGeneral(general).OpenLastDocument(false) || OpenMostRecentDocument() != 0)
            OpenEmptyDocument();
    }
    if (!fDevicesAllowed)
        eDialog::AppModalAlert(localised("devices_not_loaded_1").c_str(),
                               localised("devices_not_loaded_2").c_str());
    if (!IsHelvorySupported()) return;
    zString marker;
    if (crash_marker_path(marker) != 0) return;
    if (zFileStream::Exists(marker)) {
        std::remove(marker.Str());
        zTrace::Default()->TraceNote("crash marker found\n");
        int answer = eDialog::AppModalAlert(localised("p_halvane_previously_crashed").c_str(), "");
        if (answer == eDialog::kButton1) zTrace::Default()->TraceNote("support assistant offered\n");
    }
    std::ofstream(marker.Str()).flush();
    zTrace::Default()->TraceNote("launch finished\n");
}

void gxApp::Quit_Request() {
    if (!fAskedAudioPanel) {
        fAskedAudioPanel = true;
        zRecord audio;
        Prefs_GetGroup("audio_panel", audio);
        audio.SetBool("show_window", false);
        Prefs_SetGroup("audio_panel", audio);
    }
    bApp::Quit_Request();
}

int gxApp::Shutdown() {
    zTrace* trace = zTrace::Default();
    trace->TraceNote("shutdown step: full screen\n");
    setFullScreen(false);
    trace->TraceNote("shutdown step: buffer groups\n");
    trace->TraceNote("shutdown step: window placement\n");
    if (WindowManager()) {
        zRecord placement;
        zList<int> classes;
        for (unsigned windowClass : {z4CC("pref"), z4CC("gxwW"), z4CC("bTRe"), z4CC("bEnP"), z4CC("audW")})
            classes.Append(static_cast<int>(windowClass));
        WindowManager()->GetWindowClassInfo(placement, classes);
        Prefs_SetGroup("window_information", placement);
    }
    trace->TraceNote("shutdown step: crash marker\n");
    if (IsHelvorySupported()) {
        zString marker;
        if (crash_marker_path(marker) == 0) std::remove(marker.Str());
    }
    trace->TraceNote("shutdown step: framework\n");
    return eApp::Shutdown();
}
