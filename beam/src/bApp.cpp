#include "bApp.h"

#include "bRPC_VersionCheck.h"
#include "bSystemInfo.h"
#include "bVersionUtils.h"
#include "eAppInfo.h"
#include "eDialog.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePrefs.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zOS.h"
#include "zRecord.h"
#include "zString.h"
#include "zTrace.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr e_domain kUserDomain = 0;
constexpr const char* kShowWindow = "cmd_show_window_";

bool is_show_window(const char* command) {
    return command && std::strncmp(command, kShowWindow, std::strlen(kShowWindow)) == 0;
}
} // namespace

bApp::bApp() : fLogUpload(new bRPC_LogUpload()), fVersionCheck(new bRPC_VersionCheck()) {}

bApp::~bApp() {
    delete fPrefs;
    delete fLogUpload;
    delete fVersionCheck;
}

// The service addresses are deployment settings of the app-info record.
void bApp::VersionCheck_Start() {
    const zRecord& info = AppInfo()->Record();
    fVersionCheck->SetServerBaseURL(info.AsCString("updateBaseURL", ""));
    zRecord request;
    request.SetInt32(zRecord::kWhatID, int(z4CC("whVC")));
    fVersionCheck->Start(info.AsCString("checkVersionAppID", ""), info.AsCString("version", ""), ObserverID(),
                         request, this);
}

int bApp::VersionCheck_Status(unsigned* flags) {
    return fVersionCheck->Status(flags);
}

void bApp::VersionCheck_AddObserver(int observer) {
    fVersionCheck->AddObserver(observer);
}

void bApp::LogUpload_Start() {
    const zRecord& info = AppInfo()->Record();
    fLogUpload->SetServiceURL(info.AsCString("logServiceURL", ""));
    zRecord request;
    request.SetInt32(zRecord::kWhatID, int(z4CC("whLU")));
    fLogUpload->Start(info.AsCString("checkVersionAppID", ""), Version_Current(), ObserverID(), request);
}

int bApp::LogUpload_Status(unsigned* flags) {
    return fLogUpload->Status(flags);
}

void bApp::LogUpload_AddObserver(int observer) {
    fLogUpload->AddObserver(observer);
}

bool bApp::Version_ShouldOfferUpgrade() {
    if (fUpgradeOffered) return false;
    bPrefs::Update update;
    Prefs_GetUpdate(update);
    return bVersionUtils::Upgrade_ShouldOfferToUser(update, AppInfo()->Record().AsCString("version", ""));
}

void bApp::HandleMessage(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) {
    if (what == z4CC("whLU") && child0) {
        fLogUpload->Completed(*child0);
        return;
    }
    if (what == z4CC("whVC") && child0) {
        fVersionCheck->Completed(*child0, AppInfo()->Record().AsCString("checkVersionAppID", ""), this);
        return;
    }
    eApp::HandleMessage(what, message, child0, child1);
}

int bApp::Startup() {
    if (zTrace::IsFirstTime()) GenerateDetailedTraceLogData();
    return 0;
}

void bApp::GenerateDetailedTraceLogData() {
    zTrace* trace = zTrace::Default();
    trace->TraceNote("+GenerateDetailedTraceLogData\n");
    zString os;
    zOS::GetDetailedOSVersion(os);
    trace->TraceNote("%s\n", os.Str());
    int mhz = 0;
    if (bSystemInfo::GetCPUMhz(&mhz) == 0) trace->TraceNote("CPU MHz=%ld\n", long(mhz));
    trace->TraceNote("-GenerateDetailedTraceLogData\n");
}

const char* bApp::prefs_file_name() {
    return AppInfo()->Record().AsCString("prefs", "net.orvelle.halvane.xml");
}

zRecord* bApp::prefs_load() {
    if (!fPrefs) fPrefs = new zRecord;
    ePrefs::LoadPrefs(kUserDomain, *fPrefs, prefs_file_name());
    if (!fPrefs->HasChildren()) {
        const char* legacy = AppInfo()->Record().AsCString("legacyPreferencesFileName", nullptr);
        if (legacy && *legacy) ePrefs::LoadPrefs(kUserDomain, *fPrefs, legacy);
    }
    return fPrefs;
}

int bApp::prefs_save() {
    if (!fPrefs) return 0;
    return ePrefs::SavePrefs(kUserDomain, *fPrefs, prefs_file_name());
}

int bApp::Prefs_GetGroup(const char* name, zRecord& out) {
    return ePrefs::GetGroup(*prefs_load(), name, out);
}

void bApp::Prefs_SetGroup(const char* name, const zRecord& group) {
    if (!fPrefs) prefs_load();
    ePrefs::SetGroup(*fPrefs, name, group);
    prefs_save();
    if (!IsQuitting()) handle_prefs_changed();
}

bPrefs::General& bApp::Prefs_GetGeneral(bPrefs::General& view) {
    bPrefs(prefs_load()).GetGeneral(view);
    return view;
}
bPrefs::Performance& bApp::Prefs_GetPerformance(bPrefs::Performance& view) {
    bPrefs(prefs_load()).GetPerformance(view);
    return view;
}
bPrefs::Advanced& bApp::Prefs_GetAdvanced(bPrefs::Advanced& view) {
    bPrefs(prefs_load()).GetAdvanced(view);
    return view;
}
bPrefs::Update& bApp::Prefs_GetUpdate(bPrefs::Update& view) {
    bPrefs(prefs_load()).GetUpdate(view);
    return view;
}
bPrefs::MRU& bApp::Prefs_GetMRU(bPrefs::MRU& view) {
    bPrefs(prefs_load()).GetMRU(view);
    return view;
}

void bApp::Prefs_Save() {
    prefs_save();
    if (!IsQuitting()) handle_prefs_changed();
}

void bApp::MRU_AddDocument(const char* path) {
    bPrefs::MRU recent;
    Prefs_GetMRU(recent).AddFile(path, kMaxRecentDocuments);
    prefs_save();
    handle_prefs_changed();
}

void bApp::MRU_RemoveDocument(const char* path) {
    bPrefs::MRU recent;
    Prefs_GetMRU(recent).RemoveFile(path);
    prefs_save();
    handle_prefs_changed();
}

bool bApp::HandleCommand(const char* command) {
    if (!is_show_window(command)) return false;
    int id = 0;
    if (std::sscanf(command, "cmd_show_window_%d", &id) == 1 && window_manager())
        window_manager()->MakeWindowForemost(id);
    return true;
}

void bApp::Menu_RebuildItem(zRecord& menu, const char* menuName, const char* command) {
    eWindowManager* manager = window_manager();
    if (menuName && std::strcmp(menuName, "window") == 0) {
        // The window items follow the fixed ones: drop the old ones before listing the windows again.
        eMenuRecord items(menu);
        for (int i = 0; i < items.ItemCount(); ++i) {
            if (!is_show_window(items.Item_Command(i))) continue;
            while (menu.ChildCount() > i)
                delete menu.RemoveChild(static_cast<unsigned>(menu.ChildCount() - 1));
            break;
        }
        int count = 0;
        if (manager && manager->Riroz_WindowCount(count) == 0) {
            for (int i = 0; i < count; ++i) {
                eWindow* window = nullptr;
                if (manager->Riroz_WindowByIndex(&window, i) != 0 || !window) continue;
                zString title;
                window->WindowTitle(&title);
                char windowCommand[64];
                std::snprintf(windowCommand, sizeof(windowCommand), "%s%ld", kShowWindow,
                              static_cast<long>(window->WindowID()));
                items.Item_Add(title.Str(), manager->IsWindowForemost(window->WindowID()), windowCommand,
                               nullptr);
            }
        }
    }
    if (is_show_window(command)) eMenuRecord(menu).SetDimmed(false);
}

void bApp::ForceAppModal_Begin() {
    if (window_manager()) window_manager()->ForceAppModal_Begin();
}

void bApp::ForceAppModal_End() {
    if (window_manager()) window_manager()->ForceAppModal_End();
}

bool bApp::RedirectToWindow_HandleCommand(int window, const char* command) {
    return window_manager() && window_manager()->Cmd_Execute(window, command);
}

void bApp::RedirectToWindow_Menu_RebuildItem(int window, zRecord& menu, const char* menuName,
                                             const char* command) {
    if (window_manager()) window_manager()->Menu_RebuildItem(window, menu, menuName, command);
}

bool bApp::FeatureCheck(const zRecord* device, zString& title, zString& message, const char* featureKey,
                        int flags) {
    // The platform answers as a current system: never too old.
    const bool tooOld = false;
    const bool noFragments = (flags & 2) && device && !device->AsBool("ro:has_fragment", false);
    if (!tooOld && !noFragments) return true;
    const char* first = tooOld && noFragments ? "feature_needs_tiger_coreimage1"
                        : tooOld              ? "feature_needs_tiger1"
                                              : "feature_needs_coreimage1";
    const char* second = tooOld && noFragments ? "feature_needs_tiger_coreimage2"
                         : tooOld              ? "feature_needs_tiger2"
                                               : "feature_needs_coreimage2";
    // The localised text is data, never a format: only its "%s" is replaced.
    std::string text = ePatois::Lookup(first);
    size_t slot = text.find("%s");
    if (slot != std::string::npos) text.replace(slot, 2, ePatois::Lookup(featureKey ? featureKey : ""));
    title = text.c_str();
    message = ePatois::Lookup(second);
    return false;
}

bool bApp::FeatureCheckWithModalAlert(const zRecord* device, const char* featureKey, int flags) {
    zString title, message;
    if (FeatureCheck(device, title, message, featureKey, flags)) return true;
    eDialog::AppModalAlert(title.Str(), message.Str());
    return false;
}
