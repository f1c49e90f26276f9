#include "gnController.h"

#include "gnConfigurableSnapshot.h"
#include "gnEngine.h"
#include "gnFocus.h"
#include "gnHostApproval.h"
#include "gnPatois.h"
#include "gnRemoteControl.h"

#include "appkit/akAlert.h"
#include "appkit/akWorkspace.h"
#include "cBonjour.h"
#include "cFirewall.h"
#include "foundation/fdRunLoop.h"
#include "scScreen.h"
#include "zBoot.h"
#include "zMemCheck.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zString.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kServiceName[] = "quor-presenter";
// One TXT string: its length, then "v=2".
const unsigned char kTXT[] = {3, 'v', '=', '2'};

const char* text(const char* key) {
    return gnPatois::Default()->Lookup(key);
}

// The key's text, or the English one when the texts have none.
std::string text_or(const char* key, const char* english) {
    const char* found = text(key);
    return found && strcmp(found, key) != 0 ? found : english;
}

// The port of a /proc/net/tcp line's local address ("0100007F:1C70"), or -1.
bool listens_on(const std::string& line, int port) {
    // sl local_address rem_address st ...
    char local[80], remote[80], state[8];
    if (sscanf(line.c_str(), "%*s %79s %79s %7s", local, remote, state) != 3) return false;
    if (strcmp(state, "0A") != 0) return false; // TCP_LISTEN
    const char* colon = strrchr(local, ':');
    if (!colon) return false;
    char* end = nullptr;
    const long value = strtol(colon + 1, &end, 16);
    return end && *end == 0 && value == port;
}

} // namespace

gnController::gnController() : gnController(Settings()) {}

gnController::gnController(const Settings& settings) : fSettings(settings) {
    zMemCheck_Mark();
    zBoot::Startup();
    fIsZozaRunning = true;
    fAppPopupData = new zRecord;
    fWinPopupData = new zRecord;
    fRectPopupData = new zRecord;
    fStatusAppRecord = new zRecord;
    fStatusWinList = new zRecord;
    fDeviceRecord = new zRecord;
}

gnController::~gnController() {
    DeallocController();
}

bool gnController::PortHasListener(int port) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line))
            if (listens_on(line, port)) return true;
    }
    return false;
}

std::string gnController::DisplayTitle(int index, const char* productName) {
    if (productName && *productName && strcmp(productName, "Display") != 0) return productName;
    char title[32];
    snprintf(title, sizeof title, "Display #%ld", long(index) + 1);
    return title;
}

void gnController::ApplicationDidFinishLaunching() {
    if (!StartUp()) akApplication::Shared()->Stop();
}

void gnController::ApplicationWillTerminate() {
    Quit();
}

bool gnController::StartUp() {
    StatusOn();
    // Is another copy (or anything else) serving our port already? Asked
    // before the texts are loaded, answered after.
    const bool portTaken = PortHasListener(fSettings.port);

    gnPatois::Default();
    gnPatois* patois = gnPatois::Startup();
    const std::string language = patois->GetUserLanguage("en");
    if (!fSettings.resources.empty()) {
        const std::string base = fSettings.resources + "/patois_pellow_" + language + ".xml";
        patois->SetBasePath(base.c_str());
    }
    patois->LoadLanguage(language.c_str());

    if (portTaken) {
        akAlert alert;
        alert.SetMessageText(text("gn_gwt_running_title"));
        alert.SetInformativeText(text("gn_gwt_running_message"));
        alert.AddButton(text("gn_yes_button"));
        alert.AddButton(text("gn_no_button"));
        if (alert.RunModal() == akAlert::kFirstButtonReturn) return false;
    }

    fEngine = new gnEngine;
    if (fEngine->SetUpCapture(fSettings.display.empty() ? nullptr : fSettings.display.c_str()) == 0)
        fill_devices();
    fEngine->Grabber()->SetCurrentDeviceByIndex(0);
    // Other computers are served only once the user allowed them here.
    fApproval = std::make_shared<gnHostApproval>(
        fSettings.receiversPath.empty() ? gnHostApproval::DefaultPath() : fSettings.receiversPath);
    std::weak_ptr<gnHostApproval> approval = fApproval;
    fApproval->SetAsker([approval](const std::string& host) {
        fdRunLoop::Main()->Post([approval, host] {
            if (auto alive = approval.lock()) AskAboutReceiver(*alive, host);
        });
    });
    // A second listener keeps the port: the server then serves nothing and
    // the rest of the program goes on.
    auto* remote = new gnRemoteControl(this);
    const int served = fEngine->StartServer(fSettings.port, remote, &fBoundPort, fApproval);
    remote->Release();
    if (served != 0) {
        fBoundPort = 0;
        fprintf(stderr, "Glimmerpost: cannot listen on port %d\n", fSettings.port);
    } else {
        printf("listening on port %u\n", unsigned(fBoundPort));
        fflush(stdout);
    }

    zString address;
    zSocket::GetLocalIPAddress(nullptr, address);
    fAddressLabel = std::string(text("gn_network_address_label")) + " " + static_cast<const char*>(address);

    if (fBoundPort) {
        zString type;
        cBonjour::TCPServiceType(type, kServiceName);
        fBonjour = new cBonjour;
        if (fBonjour->Service_Register(type, fBoundPort, kTXT) != 0)
            fprintf(stderr,
                    "Glimmerpost: not announced over DNS-SD; receivers can still connect by address\n");
    }

    if (cFirewall::IsTCPPortFirewalled(fSettings.port)) {
        const std::string title = std::string(text("gn_firewall_title")) + " ";
        akAlert alert;
        alert.SetStyle(akAlert::kInformational);
        alert.SetMessageText(title.c_str());
        alert.SetInformativeText(text("gn_firewall_message"));
        alert.AddButton(title.c_str());
        alert.RunModal();
    }

    if (fSettings.disableAudio) {
        fAudioHidden = true;
    } else if (AudioDriverInstallerExists()) {
        if (!AudioDriverInstalled()) {
            fAudioCheckboxOn = false;
            offer_installation("gn_audio_driver_title", "gn_audio_driver_message");
        } else if (!InstalledAudioDriverCompatibleWithHostOS()) {
            offer_installation("gn_audio_update_title", "gn_audio_update_message");
        }
    }
    build_window();
    return true;
}

void gnController::AskAboutReceiver(gnHostApproval& approval, const std::string& host) {
    const std::string message = text_or("gn_receiver_question_title", "Allow a receiver to see this screen?");
    std::string informative = text_or("gn_receiver_question_message",
                                      "The computer at %s asks for the picture and sound of this computer. "
                                      "Allow it only if you know it.");
    const size_t at = informative.find("%s");
    if (at != std::string::npos) informative.replace(at, 2, host);
    akAlert alert;
    alert.SetMessageText(message.c_str());
    alert.SetInformativeText(informative.c_str());
    // The default button refuses, so a key pressed as the question appears
    // allows nobody; closing it decides nothing.
    alert.AddButton(text_or("gn_receiver_deny_button", "Don't Allow").c_str());
    alert.AddButton(text_or("gn_receiver_allow_button", "&Allow").c_str());
    alert.AddButton(text_or("gn_receiver_later_button", "Ask Later").c_str());
    switch (alert.RunModal()) {
    case akAlert::kFirstButtonReturn:
        approval.Answer(host, false);
        break;
    case akAlert::kSecondButtonReturn:
        approval.Answer(host, true);
        break;
    default:
        approval.Dismiss(host);
        break;
    }
}

void gnController::fill_devices() {
    const int count = scDisplayCount();
    for (int i = 0; i < count; ++i) {
        std::string product;
        if (scDisplayName(i, &product) != 0) product.clear();
        auto* device = new zRecord;
        device->SetCString("title", DisplayTitle(i, product.c_str()).c_str());
        device->SetInt32("device_index", i);
        // X11 screens are numbered like the list.
        device->SetInt32("NSScreenNumber", i);
        fDeviceRecord->AddChild(device);
    }
}

void gnController::offer_installation(const char* titleKey, const char* messageKey) {
    akAlert alert;
    alert.SetStyle(akAlert::kInformational);
    alert.SetMessageText(text(titleKey));
    alert.SetInformativeText(text(messageKey));
    alert.AddButton(text("gn_yes_button"));
    alert.AddButton(text("gn_no_button"));
    if (alert.RunModal() == akAlert::kFirstButtonReturn) LaunchKEXTInstaller();
}

bool gnController::ShowHelpWindow() const {
    return !fSettings.helpAddress.empty() && akWorkspace::OpenURL(fSettings.helpAddress.c_str());
}

void gnController::QuitMessage() {
    if (akApplication* app = akApplication::Shared()) app->Terminate();
}

bool gnController::AudioDriverInstalled() const {
    if (fSettings.driverInstalled) return fSettings.driverInstalled();
    return access("/proc/asound", F_OK) == 0;
}

std::string gnController::PackageIn(const std::string& folder, const char* name) {
    if (folder.empty() || !name) return std::string();
    const std::string path = folder + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::string();
    return path;
}

std::string gnController::InstallerIn(const std::string& folder) {
    std::string path = PackageIn(folder, "OrvelleAudio.pkg");
    return path.empty() ? PackageIn(folder, "AudioDriverForGlimmerpost.pkg") : path;
}

bool gnController::LaunchKEXTInstaller() {
    const std::string path = KextPackagePath();
    if (path.empty()) {
        fprintf(stderr, "KEXT package path nil\n");
        return false;
    }
    if (!akWorkspace::OpenURL(("file://" + path).c_str())) {
        fprintf(stderr, "[[NSWorkspace sharedWorkspace] openFile: '%s'] failed\n", path.c_str());
        return false;
    }
    return true;
}

void gnController::InstallAudioDriverMessage() {
    const bool installed = AudioDriverInstalled();
    if (installed && InstalledAudioDriverCompatibleWithHostOS()) {
        fprintf(stderr, "Audio KEXT already installed.\n");
        return;
    }
    if (!installed && !AudioDriverInstallerExists()) {
        fprintf(stderr, "Audio KEXT installer pkg file missing\n");
        return;
    }
    LaunchKEXTInstaller();
}

const char* gnController::DriverMenuState(bool installed, bool compatible, bool installerPresent,
                                          bool* enabled) {
    const char* key;
    bool on;
    if (installed) {
        key = compatible ? "gn_audio_state_2" : "gn_audio_state_1";
        on = !compatible;
    } else if (installerPresent) {
        key = "gn_audio_state_4";
        on = true;
    } else {
        key = "gn_audio_state_3";
        on = false;
    }
    if (enabled) *enabled = on;
    return key;
}

void gnController::Quit() {
    if (fEngine) fEngine->StopServer();
    if (fBonjour) {
        zString type;
        cBonjour::TCPServiceType(type, kServiceName);
        fBonjour->Service_Unregister(type, fBoundPort);
    }
    DeallocController();
}

void gnController::DeallocController() {
    if (!fIsZozaRunning) return;
    fIsZozaRunning = false;
    delete fBonjour;
    fBonjour = nullptr;
    delete fEngine;
    fEngine = nullptr;
    fApproval.reset();
    destroy_window();
    for (zRecord** record : {&fAppPopupData, &fWinPopupData, &fRectPopupData, &fStatusAppRecord,
                             &fStatusWinList, &fDeviceRecord}) {
        delete *record;
        *record = nullptr;
    }
    gnPatois::Default();
    gnPatois::Shutdown();
    zBoot::Shutdown();
    zMemCheck_ReportFromMark(true);
}

gnFocusManager* gnController::FocusManager() const {
    return fEngine ? fEngine->Focus() : nullptr;
}

void gnController::FillDeviceRecord(zRecord* out) const {
    if (out && fDeviceRecord) out->Copy(*fDeviceRecord, true, false);
}

void gnController::CurrentDeviceRecord(zRecord* out) const {
    if (!out || !fEngine || !fDeviceRecord) return;
    const int index = fEngine->Grabber()->CurrentDeviceIndex();
    if (index >= 0 && index < fDeviceRecord->ChildCount())
        out->Copy(*fDeviceRecord->Child(index), false, false);
}

void gnController::SetGuiFromMenuItemRecord(const zRecord& item) {
    if (!fEngine || item.ChildCount() == 0) return;
    const zRecord& chosen = *item.Child(0);
    gnFocusManager* focus = fEngine->Focus();
    std::lock_guard<std::recursive_mutex> hold(*fEngine->CaptureLock());
    if (!strcmp(item.AsCString("id", ""), gnRemoteControl::kScreenDeviceID)) {
        focus->SetFocus(gnFocusManager::kFocusRect);
        const int index = item.AsInt32("device_index", 0);
        fEngine->Grabber()->SetCurrentDeviceByIndex(index);
        if (!fEngine->Grabber()->DeviceSnapshotByIndex(index)) return;
        scRect bounds;
        if (scDisplayBounds(index, &bounds) != 0) return;
        const zRect whole(bounds.x, bounds.y, bounds.x + bounds.width - 1, bounds.y + bounds.height - 1);
        gnFocusRect* rect = focus->FocusRect();
        rect->SetCurrentDisplayIndex(index);
        zRecord preset;
        rect->Current(preset);
        gnFocusRect::SetOptions(preset, chosen.AsUInt32("options", 0));
        // Meanwhile the whole display is captured.
        gnFocusRect::SetRect(preset, whole);
        rect->ChangePreset(preset);
        rect->SetMaximumRect(whole);
        rect->SetCurrent(preset);
        GuiFillFromFocusManager();
        if (gnFocusRect::IsRegionSelection(preset) && fWindow) {
            // The user picks the region on this computer's screen.
            ShowAppWindow();
            SelectRegionPressed();
        }
    } else {
        zRecord application;
        application.Copy(item, false, false);
        focus->FocusWindow()->FocusOnWindow(application, chosen);
        focus->SetFocus(gnFocusManager::kFocusWindow);
        fEngine->Grabber()->SetCurrentDeviceByIndex(-1);
        GuiFillFromFocusManager();
    }
}
