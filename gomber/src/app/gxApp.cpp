#include "gxApp.h"
#include "roLocalised.h"
#include "roXISolAssets.h"

#include "bShotTemplateManager.h"
#include "bSplashScreen.h"
#include "bSystemInfo.h"

#include "bVeilRendererMaker.h"
#include "bVersionUtils.h"
#include "gxAffiliateManager.h"
#include "gxAssetManager.h"
#include "gxAssetManagerDocuments.h"

#include "bLauncher.h"
#include "bIconShow.h"
#include "bSceneList.h"
#include "bMediaIcons.h"
#include "bAssetUtils.h"
#include "bShotEditShow.h"
#include "bShotUtils.h"
#include "zDirectory.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxSplashBuilder.h"
#include "ePurse.h"
#include "roBufferGroup.h"
#include "gxEncoderPresets.h"
#include "gxGatherDocuments.h"
#include "gxMediaSystem.h"
#include "gxmWindowGlass.h"
#include "gxmShotGlass.h"
#include "zXML.h"
#include "gx3DViewGlass.h"
#include "roPlatform.h"
#include "roOGLVideoBufferGroup.h"
#include "soObjectManager.h"
#include "roCPUVideoOutputDevice.h"
#include "gxMethodsForSourcePlugin.h"
#include "gxPrefs.h"
#include "gxRiverletAPI.h"
#include "gxScripting.h"
#include "gxSourceSDKLink.h"
#include "OutputSDKDestinationGlass.h"
#include "OutputSDKManager.h"
#include "SourceSDKManager.h"
#include "SourceSDKRenderersFactory.h"
#include "roSourcesPluginMethods.h"
#include "bEncoderFormatOutputSDK.h"
#include "gxDestinationManager.h"
#include "gxEditDestinationsGlass.h"
#include "gxOnlineServiceDestinations.h"
#include "roEventKeys.h"
#include "roPositionSettings.h"
#include "gxmState.h"
#include "gxSourcesManager.h"
#include "Social_Network/gxKeychainCredentialStore.h"
#include "Social_Network/gxSocialNetwork.h"
#include "Social_Network/gxTwitCurl.h"
#include "Social_Network/gxTwitter.h"

#include "eDialog.h"
#include "eFilePanel.h"
#include "eKeyBoard.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eAppInfo.h"
#include "eCocoa.h"
#include "eCocoaApp.h"
#include "eGlass.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zFSPath.h"
#include "zObserverHandler.h"
#include "zRect.h"
#include "KivcoreRegistration.h"
#include "moFiles.h"
#include "moSystemClock.h"
#include "roBufferingManager.h"
#include "roRendererFactory.h"
#include "roRPC_Renderer.h"
#include "clPicture.h"
#include "system/SysMachine.h"
#include "clVeil.h"
#include "clVeilRecord.h"
#include "zCmdLine.h"
#include "zErrCodeManager.h"
#include "zFileStream.h"
#include "zMD5.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zList.h"
#include "zString.h"
#include "zTrace.h"
#include "zXML.h"

#include <algorithm>
#include <csignal>
#include <strings.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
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
    "templates_gui.xml",      "output_settings_gui.xml", "sns_socialMedia_gui.xml",
};

// Descriptions of windows and panels beside the numbered files, loaded with them.
const char* const kPanelXMLFiles[] = {"main_window_gui.xml", "output_controls_gui.xml"};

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

gxApp::gxApp() : fRendererFactory(new roRendererFactory) {
    string_defines();
    // A write to a closed socket must never end the process.
    struct sigaction quiet {};
    quiet.sa_handler = ignore_signal;
    sigemptyset(&quiet.sa_mask);
    sigaction(SIGPIPE, &quiet, nullptr);
    zErrCodeManager::RegisterCodeRange(-50000, -1000, "halvane errors");
    check_no_device_keys_held_down();
    // Cocoa's callbacks (menu actions, exception reports) reach the object through this.
    if (eCocoaApp* cocoa = eCocoaApp::Shared()) cocoa->setAppInstance(this);
}

gxApp::~gxApp() {
    delete fFilePanel;
    if (eCocoaApp* cocoa = eCocoaApp::Shared()) cocoa->setAppInstance(nullptr);
    SetFrontmostBasket(nullptr);
    // Windows open at quit are never closed: their views stop drawing the
    // documents before anything of a basket goes.
    for (gxBasket* basket : fBaskets)
        basket->StopViews();
    std::vector<gxBasket*> baskets;
    baskets.swap(fBaskets);
    for (gxBasket* basket : baskets) {
        if (fSourcesManager) fSourcesManager->BasketRemoved(basket);
        if (fSourceDocuments) fSourceDocuments->RemoveDocument(*basket);
        basket->Release();
    }
    // The manager takes its shim mold out of the renderer factory, so it goes first.
    delete fSourcesManager;
    fSourcesManager = nullptr;
    SourceSDKManager::Shutdown();
    delete fSourceSDK;
    fSourceSDK = nullptr;
    delete fSourceDocuments;
    fSourceDocuments = nullptr;
    delete fShotTemplates;
    fShotTemplates = nullptr;
    delete fRendererFactory;
    gxmWindowGlass::Shutdown();
    delete fMediaSystem;
    Scripting_Shutdown();
    bScreenSaverDisabler::DeleteDefault();
    gxAffiliateManager::Shutdown();
    // The preset store holds the partners' presets, which the destination manager owns.
    gxEncoderPresets::Shutdown();
    gxDestinationManager::Shutdown();
}

void gxApp::start_output_plugins(gxAppFunctions* app, const std::vector<std::string>& folders) {
    std::vector<zString> search;
    for (const std::string& folder : folders)
        search.emplace_back(folder.c_str());
    OutputSDKManager::Startup(app, 0, nullptr, search);
    if (OutputSDKManager* manager = OutputSDKManager::Default())
        for (const auto& loaded : manager->GetLibraries())
            zTrace::Default()->TraceNote("output plug-in loaded: %s\n", loaded.first.Str());
}

int gxApp::store_source_settings(gxAppFunctions* functions, const char* uniqueID, const zRecord& settings) {
    gxBasket* basket = functions ? functions->FrontmostBasket() : nullptr;
    if (!basket || !basket->document) return -1;
    return basket->document->SetSourceSettings(uniqueID, settings);
}

void gxApp::string_defines() {
    // Records with these ids are written and read by these names.
    static const struct {
        unsigned id;
        const char* name;
    } kNames[] = {
        {z4CC("gxSC"), "gx_last_clicked_shot"},
        {z4CC("gxDu"), "gx_duration"},
        {z4CC("asID"), "asset_id"},
        {z4CC("bkID"), "basket_id"},
        {z4CC("vsTx"), "sort_on_text"},
        {z4CC("vsOv"), "sort_on_overlay"},
        {z4CC("vsNm"), "sort_on_normal"},
        {z4CC("vsUn"), "sort_on_underlay"},
        {z4CC("vsAu"), "sort_on_audio"},
        {z4CC("PlSt"), "sort_on_playlist"},
        {z4CC("gxDN"), "reassign_display_name"},
        {z4CC("gxNA"), "reassign_new_asset_id"},
        {z4CC("gxNU"), "reassign_new_url"},
        {z4CC("vDAL"), "autoload_device"},
        {z4CC("mst0"), "layer_0"},
        {z4CC("mst1"), "layer_1"},
        {z4CC("mst2"), "layer_2"},
        {z4CC("mst3"), "layer_3"},
        {z4CC("mst4"), "layer_4"},
    };
    for (const auto& entry : kNames)
        if (zStringID::Default()->Add(static_cast<int>(entry.id), entry.name) != 0)
            zTrace::Default()->TraceNote("string id of %s is taken by another name\n", entry.name);
}

std::string gxApp::Localised(const char* key) {
    return localised(key);
}

void gxApp::trace_step(const char* step) {
    zTrace::Default()->TraceNote("startup step: %s\n", step);
}

const char* gxApp::GetXMLFilename(int number) {
    if (number < 1000 || number > 1019) return "";
    return kXMLFiles[number - 1000];
}

void gxApp::check_no_device_keys_held_down() {
    if (!fDevicesAllowed) return;
    // Control and Shift held while the program starts: no devices this run.
    const int held = eKeyBoard::HeldKeys();
    if ((held & eKeyBoard::kControl) && (held & eKeyBoard::kShift)) {
        fDevicesAllowed = false;
        zTrace::Default()->TraceNote("control and shift held: devices are not loaded\n");
    }
}

namespace {
// The version whose user guide the Help menu opens.
constexpr char kGuideVersion[] = "6.0.4";
} // namespace

void gxApp::FillAppInfo(zRecord& info) {
    // The maker's addresses; a deployment may give its own (below).
    info.SetCString("company", "Quor Software");
    info.SetCString("supportEmail", "support@orvelle.net");
    info.SetCString("website", "https://www.orvelle.net/halvane");
    info.SetCString("copyright", "Copyright \u00a9 2026 Quor Software. All rights reserved.");
    info.SetCString("documentExtension", "hlvd");
    info.SetCString("appUpdateURL", "https://www.orvelle.net/halvane/download");
    info.SetCString("appSupportURL", "https://www.orvelle.net/halvane/support");
    info.SetCString("prefs", "net.orvelle.halvane.xml");
    info.SetCString("name", "Halvane");
    info.SetCString("checkVersionAppID", "halvane");
    info.SetBool("throwTutorialOnLaunch", true);
    info.SetBool("disableEncoderVP6", true);
    info.SetBool("disableEncoderProRes", false);
    info.SetBool("disableEncoderMJPEG", true);
    info.SetColor("splashColorBackground", zColor(68, 68, 68, 255));
    info.SetColor("splashColorFont", zColor(225, 225, 225, 255));
    info.SetCString("appIcon512", "AppIcon512.png");
    info.SetCString("appIcon64", "AppIcon64.png");
    info.SetCString("veilTemplateFile", "veil_templates.xml");
    // New shows take the canvas size (1280 x 720 until set), not the old 3:2 frame.
    info.SetInt32("defaultAspectRatioType", static_cast<int32_t>(z4CC("AutC")));
    info.SetCString("WMDestinationLocationOnServer", "my_stream.asx");
    info.SetCString("legacyPreferencesFileName", "Halvane Preferences");
    info.SetCString("legacySourceConfigurationName", "source_configurations.xml");
    const struct {
        const char* key;
        const char* variable;
    } product[] = {{"supportEmail", "HALVANE_SUPPORT_EMAIL"},
                   {"website", "HALVANE_WEBSITE"},
                   {"appUpdateURL", "HALVANE_APP_UPDATE_URL"},
                   {"appSupportURL", "HALVANE_APP_SUPPORT_URL"}};
    for (const auto& setting : product)
        if (const char* value = std::getenv(setting.variable); value && *value)
            info.SetCString(setting.key, value);
    // The addresses of the online services are settings of the deployment.
    const struct {
        const char* key;
        const char* variable;
    } services[] = {{"helpBaseURL", "HALVANE_HELP_BASE"},
                    {"updateBaseURL", "HALVANE_UPDATE_BASE_URL"},
                    {"logServiceURL", "HALVANE_LOG_SERVICE_URL"},
                    {"affiliateBaseURL", "HALVANE_AFFILIATE_BASE_URL"},
                    {"affiliateTestBaseURL", "HALVANE_AFFILIATE_TEST_BASE_URL"},
                    {"riverletAPIHost", "HALVANE_RIVERLET_API_HOST"},
                    {"twitterAPIBaseURL", "HALVANE_TWITTER_API_BASE_URL"},
                    {"twitterConsumerKey", "HALVANE_TWITTER_CONSUMER_KEY"},
                    {"twitterConsumerSecret", "HALVANE_TWITTER_CONSUMER_SECRET"},
                    {"userGuideBaseURL", "HALVANE_USER_GUIDE_BASE"}};
    for (const auto& service : services)
        if (const char* value = std::getenv(service.variable)) info.SetCString(service.key, value);
    // The user guide of this version on the guide server: "6.0.4" gives the label "6-0".
    if (const char* base = info.AsCString("userGuideBaseURL", nullptr); base && *base) {
        const char label[] = {kGuideVersion[0], '-', kGuideVersion[2], 0};
        char path[160];
        std::snprintf(path, sizeof path, "/application-content/halvane/help/%s/%s/Halvane-User-Guide-%s.pdf",
                      label, "mac", "Mac");
        info.SetCString("userGuidePdfURL", (std::string(base) + path).c_str());
    }
    gxRiverletAPI::SetAPIHost(info.AsCString("riverletAPIHost", ""));
    gxTwitter::SetConsumerCredentials(info.AsCString("twitterConsumerKey", ""),
                                      info.AsCString("twitterConsumerSecret", ""));
    gxTwitter::SetClientFactory([base = std::string(info.AsCString("twitterAPIBaseURL", ""))] {
        return static_cast<gxTwitterClient*>(new gxTwitCurl(base));
    });
    // The preferences are loaded for it (their file is named above) when this
    // record is made first: without a limit a lost stream would be retried for
    // ever and its alert never shown.
    bPrefs::General general;
    if (zRecord* record = prefs()) bPrefs(record).GetGeneral(general);
    info.SetInt32("maxReconnectCount", general.MaxReconnect());
}

void gxApp::Initialize(zRecord* commandLine) {
    trace_step("initialize");
    // Account tokens of the social networks are kept in the user's keychain.
    static gxKeychainCredentialStore keychain;
    gxSocialNetwork::SetCredentialStore(&keychain);
    if (commandLine && zCmdLine::Arg_AsInt32(*commandLine, "-testaffiliate", 0) != 0)
        gxAffiliateManager::BeginTestMode();
    // The codecs, converters and containers this program can find.
    Orvelle::Kiv::AddHalvaneComponentDependancies(nullptr);
    gxAffiliateManager::Startup(this);
    const zRecord& info = AppInfo()->Record();
    bSplashScreen::Show(info.AsCString("name", ""), info.AsColor("splashColorFont", zColor()).RGBA(),
                        info.AsColor("splashColorBackground", zColor()).RGBA(),
                        info.AsInt32("splashBitmap", 0));
}

int gxApp::startup_choke_point(const char* key, const char* url, const char* button) {
    if (!Purse()) {
        zTrace::Default()->TraceNote("gxApp::startup_choke_point - no purse for choke message '%s'\n", key);
        return -1;
    }
    zTrace::Default()->TraceNote("startup_fail: %s\n", key);
    return startup_fail_with(localised(key), url, button);
}

int gxApp::startup_fail_with(std::string text, const char* url, const char* button) {
    bSplashScreen::Hide();
    std::string header = localised("startup_fail");
    if (!url || !*url) {
        eDialog::AppModalAlert(header.c_str(), text.c_str());
        return -1;
    }
    // The address gets a button of its own, which opens it in the browser.
    ePurse* purse = Purse();
    if (!purse) {
        eDialog::AppModalAlert(header.c_str(), (text + "\n" + url).c_str());
        return -1;
    }
    eDialogOptions options(z4CC("stFl"), "startup_fail", text.c_str(), false);
    options.button1 = button && *button ? button : url;
    options.button2 = "dialog_cancel";
    options.defaultButton = 1;
    options.cancelButton = 2;
    const int answer = eDialog::AppModalAlert(*purse, options, 0);
    zTrace::Default()->TraceNote("startup_fail: address %s, answer %d\n", url, answer);
    if (answer == eDialog::kButton1) bLauncher::OpenURL(url);
    return -1;
}

int gxApp::get_video_display_rate_pref() {
    bPrefs::Performance performance;
    bPrefs(PrefsRecord() ? PrefsRecord() : prefs_load()).GetPerformance(performance);
    int rate = performance.VideoDisplayRate(30);
    return rate == bPrefs::kMonitorRate ? -1 : rate;
}

void gxApp::show_audio_error_dialogue() {
    // Told beside the document window: a start by a script, or on a display
    // nobody watches, must not wait for an answer.
    eDialog::ShowNotice(localised("no_audio_initialize_header").c_str(),
                        localised("no_audio_initialize").c_str(), localised("dialog_ok").c_str(), nullptr,
                        nullptr);
}

void gxApp::load_pending_pictures() {
    zString path;
    // The spinner drawn over icons whose source has not delivered a picture yet.
    if (Resources()->GetResourcePath("spinner6by4.png", path) == 0) {
        clPicture picture;
        zBuffer pixels;
        unsigned rowBytes = 0;
        if (picture.ReadFromFile(path.Str()) == 0 && picture.ToPixelBuffer(pixels, &rowBytes) == 0) {
            fSpinner = pixels;
            zTrace::Default()->TraceNote("pending-icon spinner: %u bytes, %u a row\n", fSpinner.GetSize(),
                                         rowBytes);
        }
    }
    // What a companion-program source shows until its first frame arrives.
    if (Resources()->GetResourcePath("gwMac512.png", path) == 0) {
        clPicture picture;
        zBuffer pixels;
        unsigned rowBytes = 0;
        if (picture.ReadFromFile(path.Str()) == 0 && picture.ToPixelBuffer(pixels, &rowBytes) == 0) {
            roXIFactoryMold* factory = roRPC_Renderer::FactoryMaker();
            roXIPendingData* pending = nullptr;
            if (factory &&
                factory->QueryInterface("roXIRPC_Factory", reinterpret_cast<void**>(&pending)) == 0 &&
                pending) {
                int width = 0, height = 0;
                picture.GetPixelSize(&width, &height);
                pending->SetPendingDataImage(pixels.GetData(), width, height, static_cast<int>(rowBytes));
                pending->Release();
                zTrace::Default()->TraceNote("companion pending picture: %d x %d\n", width, height);
            }
            if (factory) factory->Release();
        }
    }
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
    {
        // The output plug-ins are loaded by the destination manager; their
        // presets are formats of their own.
        gxDestinationManager::Providers providers;
        providers.pluginStartup = start_output_plugins;
        providers.pluginShutdown = OutputSDKManager::Shutdown;
        providers.pluginDestinations = OutputSDKDestinationGlass::AppendDestinations;
        providers.onlineServices = gxAddOnlineServiceDestinations;
        DestinationWindowProviders(providers.partnerDestination, providers.showEditDialog);
        gxDestinationManager::SetProviders(providers);
        gxEncoderPresets::SetPluginFormatProc(bEncoderFormatOutputSDK::MakeForPlugin);
        gxDestinationManager::Startup(this);
        SourceSDKRenderersFactory::SetDocumentStore(store_source_settings);
    }
    trace_step("application base");
    bApp::Startup();

    trace_step("encoder presets");
    {
        gxEncoderPresets::Startup(this);
        fEncoderPresetsStarted = true;
        gxEncoderPresets* presets = gxEncoderPresets::Default();
        presets->SetBeamFunctions(this);
        presets->SetFileNames(AppInfo()->Record().AsCString("legacyEncoderPresetsFileName", ""),
                              "encoder_presets.xml");
        presets->SetAppInfo(AppInfo()->Record());
        if (presets->LoadEncoderFromResources(Resources(), false) != 0)
            return startup_choke_point("startup_export_xml");
    }
    // The program's icon on alerts that bring none of their own.
    if (const char* icon = AppInfo()->Record().AsCString("appIcon64", ""); icon && *icon)
        eDialog::SetApplicationIconName(icon);

    trace_step("sources manager");
    make_sources_manager();
    trace_step("source plug-ins");
    {
        zString plugins;
        Resources()->GetPluginPath(plugins);
        std::string sources = std::string(plugins.Str()) + "/Sources";
        zRecord settings;
        if (fSystemDevice) settings.SetBool("dshow-blackmagic", true);
        fSourcesManager->LoadSourceRuvurer(sources.c_str(), ObserverID(), Purse(), settings);
    }
    check_no_device_keys_held_down();
    trace_step("document type");
    trace_step("shot templates");
    load_shot_templates();
    RegisterWindowProviders();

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
    // The document windows' video views are an element kind of their own.
    gx3DViewGlass::RegisterVideoView(*Phoenix());
    for (int number : {1000, 1001, 1002, 1003, 1004, 1005, 1008, 1009, 1018}) {
        zString path;
        if (Resources()->GetResourcePath(GetXMLFilename(number), path) == 0)
            Phoenix()->Load(path.Str(), AppTypeString());
    }
    for (const char* file : kPanelXMLFiles) {
        zString path;
        if (Resources()->GetResourcePath(file, path) == 0) Phoenix()->Load(path.Str(), AppTypeString());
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
    if (PluginManager()) moFiles::LoadAddons(*PluginManager());
    trace_step("renderer factories");
    // Another login running the program shares its devices and its companion port.
    SetOtherUserUsingApplication(hsys::OtherUserRunsProcessNamed(AppInfo()->Record().AsCString("name", "")));
    if (PluginManager()) {
        zRecord options;
        if (fSystemDevice) options.SetBool("dshow-blackmagic", true);
        // The engine names its transitions in the user's language.
        roSetLocaliser(&ePatois::Lookup);
        roRendererStartup::Startup(*PluginManager(), *fRendererFactory, ObserverID(), options, *this,
                                   !IsOtherUserUsingApplication());
    }
    trace_step("title fonts");
    LoadFontTable(GetXMLFilename(1011));
    trace_step("title search paths");
    {
        zList<zString*> folders;
        title_search_paths(folders);
        fRendererFactory->InstallRenderer(new bVeilRendererMaker(folders, FontManager()));
        folders.RemoveAndDeleteAll();
    }
    trace_step("minimum system");
    {
        zString message, extra;
        if (bSystemInfo::MeetsMinimum(message, extra, PluginManager()) != 0) {
            zTrace::Default()->TraceNote("startup_fail: minimum system\n");
            return startup_fail_with(message.Str(), extra.Str());
        }
    }
    trace_step("video buffer group");
    // The engine's groups: OpenGL for documents and displays, memory where asked for.
    roPlatform::SetVideoBufferGroupMakers([]() -> roBufferGroup* { return new roCPUVideoBufferGroup; },
                                          []() -> roBufferGroup* { return new roOGLVideoBufferGroup; });
    roBufferGroup* video = nullptr;
    if (roPlatform::CreateVideoBufferGroup(&video, 0) != 0 || !video || video->Initalize() != 0) {
        if (video) video->Release();
        return startup_choke_point("startup_buffergroup");
    }
    trace_step("audio buffer group");
    roBufferGroup* audio = nullptr;
    if (roPlatform::CreateAudioBufferGroup(&audio) != 0 || !audio || audio->Initalize() != 0) {
        zTrace::Default()->TraceNote("audio buffer group not ready: programme sound is not played\n");
        show_audio_error_dialogue();
    }
    bSplashScreen::Status(localised("p_splash_screen_media_status").c_str(), "");
    trace_step("media system");
    fDisplayRate = get_video_display_rate_pref();
    if (!fMediaSystem) {
        fMediaSystem = new gxMediaSystem(video, audio, fDisplayRate);
        fMediaSystem->StartMaster(0);
        fMediaSystem->StartPreview();
        // Frames of live sources are queued against the master clock.
        roBufferingManager::Startup(fMediaSystem->MasterClock());
    }
    video->Release();
    if (audio) audio->Release();
    fDocumentListMade = true;

    trace_step("window placement");
    {
        zRecord placement;
        if (Prefs_GetGroup("window_information", placement) == 0 && WindowManager())
            WindowManager()->AppendWindowClassInfo(placement);
    }
    trace_step("preferences applied");
    handle_prefs_changed();
    trace_step("pending pictures");
    load_pending_pictures();
    trace_step("placeholder pictures");
    fSpecialKeys = false;
    initialize_live_icon_state_cache();
    initialize_resource_images_for_plim();
    trace_step("canvas frame rate");
    // The monitor's own rate (-1) is written as its unsigned value.
    if (SourceSDKManager* sdk = SourceSDKManager::Default()) {
        char rate[16];
        std::snprintf(rate, sizeof rate, "%u", static_cast<unsigned>(fDisplayRate));
        sdk->SetPreference(nullptr, "halvane.canvas_frame_rate", rate);
    }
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
        if (gxBasket* basket = create_initalized_document()) {
            open_media_dir_on_startup(*basket->document, media, true, nullptr, nullptr);
            OpenDocumentWindow(basket);
        }
        documentRequest = true;
    }
    if (zCmdLine::SwitchExists(args, 't', true)) {
        OpenTutorialDocument();
        documentRequest = true;
    }
    if (const char* file = zCmdLine::Arg_AsCString(args, "-f", nullptr)) {
        OpenDocument(file, false);
        documentRequest = true;
    }
    if (zCmdLine::Arg_AsInt32(args, "-restartmiconbroadcast", -1) != -1) fRestartMic = true;
    if (!documentRequest && zCmdLine::Arg_AsInt32(args, "-testaffiliate", -1) == -1)
        for (int i = 0;; ++i) { // the program's path is not among the arguments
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
    // The display needs no capturing here: hiding the dock and the menu bar is all.
    if (eCocoaApp* cocoa = eCocoaApp::Shared()) {
        if (on)
            cocoa->hideDockAndMenu();
        else
            cocoa->showDockAndMenu();
    }
}

zRecord* gxApp::prefs() {
    return PrefsRecord() ? PrefsRecord() : prefs_load();
}

zRecord* gxApp::ApplicationInfo() {
    return &AppInfo()->Record();
}

void gxApp::handle_prefs_changed() {
    // Every window sees the preferences as the file now holds them.
    if (zRecord* record = prefs_load(); record && WindowManager()) WindowManager()->Prefs_Changed(*record);
    checkerboard_follow_prefs();
    fDisplayRate = get_video_display_rate_pref();
    if (fMediaSystem) fMediaSystem->ChangeDisplayRate(fDisplayRate);
    apply_multitexturing_pref();
    FillAppInfo(AppInfo()->Record());
    if (fEncoderPresetsStarted) gxEncoderPresets::Default()->SetAppInfo(AppInfo()->Record());
    initialize_live_icon_state_cache();
    // The companion-program sources of every open document follow the preferences.
    if (zRecord* record = prefs()) update_glimmerpost_global_settings_from_prefs(*record);
}

void gxApp::initialize_live_icon_state_cache() {
    bPrefs::Performance performance;
    bPrefs(prefs()).GetPerformance(performance);
    fLiveIconFPS = performance.LiveIconRate(15);
    fLiveIconState = performance.LiveIconState(true);
}

int gxApp::BasketByIndex(int index, gxBasket** out) const {
    *out = index >= 0 && index < BasketCount() ? fBaskets[static_cast<size_t>(index)] : nullptr;
    return *out ? 0 : -1;
}

int gxApp::BasketByID(int id, gxBasket** out) const {
    *out = nullptr;
    for (gxBasket* basket : fBaskets)
        if (basket->BasketID() == id) {
            *out = basket;
            return 0;
        }
    return -1;
}

int gxApp::BasketByName(const char* name, int length, gxBasket** out) const {
    *out = nullptr;
    if (!name || length < 0) return -1;
    for (gxBasket* basket : fBaskets)
        if (std::strlen(basket->PrettyName()) == static_cast<size_t>(length) &&
            std::strncmp(basket->PrettyName(), name, static_cast<size_t>(length)) == 0) {
            *out = basket;
            return 0;
        }
    return -1;
}

void gxApp::SetFrontmostBasket(gxBasket* basket) {
    if (basket == fFrontmost) return;
    if (basket) basket->AddRef();
    gxBasket* earlier = fFrontmost;
    fFrontmost = basket;
    if (earlier) earlier->Release();
}

gxBasket* gxApp::FrontmostBasket() {
    if (!fFrontmost && !fBaskets.empty()) SetFrontmostBasket(fBaskets.front());
    return fFrontmost;
}

void gxApp::remove_basket(gxBasket* basket) {
    for (auto it = fBaskets.begin(); it != fBaskets.end(); ++it)
        if (*it == basket) {
            fBaskets.erase(it);
            if (fFrontmost == basket) SetFrontmostBasket(nullptr);
            // Only a basket the sources manager was told of is taken back
            // from it: a document that failed to open never was.
            if (fSourcesManager) {
                const auto& loaded = fSourcesManager->Baskets();
                if (std::find(loaded.begin(), loaded.end(), basket) != loaded.end())
                    fSourcesManager->BasketRemoved(basket);
            }
            if (fSourceDocuments) fSourceDocuments->RemoveDocument(*basket);
            basket->Release();
            return;
        }
}

void gxApp::make_sources_manager() {
    if (fSourcesManager) return;
    fSourceSDK = new gxSourceSDKLink;
    fSourcesManager = new gxSourcesManager(
        this, fRendererFactory, AppInfo()->Record().AsCString("legacySourceConfigurationName", nullptr),
        fSourceSDK);
    // Open documents reach the manager through their asset managers.
    fSourceDocuments = new gxAssetManagerDocuments(*fSourcesManager);
    fSourcesManager->SetDocumentLink(fSourceDocuments);
}

gxMediaSystem* gxApp::media_system() {
    // Before start-up has made it, documents get clocks that do not tick yet.
    if (!fMediaSystem) fMediaSystem = new gxMediaSystem(nullptr, nullptr, fDisplayRate);
    return fMediaSystem;
}

gxDocument* gxApp::allocateDocument() {
    return new gxDocument(AppInfo());
}

gxBasket* gxApp::create_empty_document() {
    gxDocument::RegisterKeyNames();
    gxDocument* document = allocateDocument();
    // Documents render through the application's video group; without one
    // (no start-up ran) through a plain group.
    roBufferGroup* group = fMediaSystem ? fMediaSystem->VideoBufferGroup() : nullptr;
    if (group)
        group->AddRef();
    else
        group = new roBufferGroup;
    const int initialised =
        document->Initialize(group, fRendererFactory, new gxAssetManager(fRendererFactory, fSourcesManager));
    group->Release();
    if (initialised != 0) {
        startup_choke_point("startup_doc_init");
        delete document;
        return nullptr;
    }
    zString path;
    if (Resources()->GetResourcePath(GetXMLFilename(1015), path) != 0 ||
        Resources()->GetResourcePath(GetXMLFilename(1016), path) != 0) {
        delete document;
        startup_choke_point("startup_scene_xml");
        return nullptr;
    }
    zRecord privateTitles;
    if (Resources()->GetResourcePath(GetXMLFilename(1007), path) != 0 ||
        zXML::ParseFile(1, &privateTitles, path.Str()) != 0) {
        delete document;
        startup_choke_point("startup_rsrc_damaged");
        return nullptr;
    }
    bAssetManager& assets = *document->AssetManager();
    // The private titles (the splash title among them) are the document's private assets.
    {
        zString privatePath, base;
        Resources()->GetResourcePath(GetXMLFilename(1007), privatePath);
        const bool hasBase = Resources()->GetResourcePath("graphics", base) == 0;
        if (bAssetUtils::ReadFromDisk(&assets, privatePath.Str(), true, hasBase ? base.Str() : nullptr) !=
            0) {
            delete document;
            startup_choke_point("startup_rsrc_damaged");
            return nullptr;
        }
    }
    // Mattes, the user's own titles, the checkerboard and the pictures for
    // missing media; each is left out when its resource is not there.
    if (Resources()->GetResourcePath(GetXMLFilename(1016), path) == 0) {
        zString mattes;
        const bool base = Resources()->GetResourcePath("mattes", mattes) == 0;
        bAssetUtils::ReadFromDisk(&assets, path.Str(), false, base ? mattes.Str() : nullptr);
    }
    if (user_titles_get_path(path) == 0) {
        const std::string folder = path.Str();
        bAssetUtils::ReadFromDisk(&assets, (folder + "/" + GetXMLFilename(1017)).c_str(), false,
                                  folder.c_str());
    }
    // The title templates: the text segment of the shot editor's media and new title shots start from them.
    if (const char* templates = AppInfo()->Record().AsCString("veilTemplateFile", nullptr);
        templates && *templates && Resources()->GetResourcePath(templates, path) == 0)
        bAssetUtils::ReadFromDisk(&assets, path.Str(), false, nullptr);
    if (Resources()->GetResourcePath("checkerboard.png", path) == 0 && zFileStream::Exists(path.Str())) {
        int checkerboard = 0;
        bAssetUtils::AddPrivateFileAsset(&assets, path.Str(), kCheckerboardAsset, &checkerboard, 0);
    }
    if (Resources()->GetResourcePath("3d", path) == 0)
        assets.SetSceneSearchPaths(path.Str(), nullptr, nullptr);
    // The layouts, the full-screen one among them; their files are found through the folder above.
    if (Resources()->GetResourcePath(GetXMLFilename(1015), path) == 0)
        bAssetUtils::ReadFromDisk(&assets, path.Str(), false, nullptr);
    if (Resources()->GetResourcePath("missing.jpg", path) == 0 && zFileStream::Exists(path.Str()))
        assets.SetUpMissingImage(path.Str());
    auto* icons = new bMediaIcons;
    // The spinner read at start-up turns over icons still waiting for their source.
    if (fSpinner.GetSize() > 0) icons->SetPendingSpinnerData(&fSpinner);
    {
        zList<zString> pictures;
        for (const char* name : {"A.jpg", "B.jpg", "C.jpg"})
            if (Resources()->GetResourcePath(name, path) == 0) pictures.Append(path);
        if (Resources()->GetResourcePath("noicon.png", path) == 0) icons->LoadMissingIcon(path.Str());
        if (Resources()->GetResourcePath("audio_icon.png", path) == 0) icons->LoadAudioIcon(path.Str());
        if (document->IconShow() && document->LiveShow() && document->SceneList())
            icons->Initalize(*document->BufferGroup(), *document->IconShow(), *document->LiveShow(),
                             *document->AssetManager(), *document->SceneList(), pictures);
    }
    static ePurse noPurse;
    gxBasket* basket =
        new gxBasket(Purse() ? *Purse() : noPurse, *media_system(), document, *this, *this, icons);
    checkerboard_install(*basket);
    fBaskets.push_back(basket);
    if (fSourceDocuments)
        fSourceDocuments->AddDocument(*basket, *document->AssetManager(), document->LiveShow());
    gxmState state;
    document->GetGxmState(state);
    state.SetShowMasterAudio(true);
    icons->SetDocument(document);
    return basket;
}

void gxApp::open_media_dir_on_startup(gxDocument& document, const char* folder, bool asShots,
                                      const char* exclude, const char* require) {
    std::unique_ptr<zDirectory> listing(zDirectory::Factory());
    if (!folder || !listing || listing->Open(folder) != 0) return;
    zString path;
    unsigned attributes = 0;
    // Files that do not open are told in one alert at the end, however many.
    zRecord failures;
    int added = 0;
    while (listing->GetNextFile(path, &attributes, true) == 0) {
        if (attributes & zDirectory::kIsDirectory) continue;
        const char* name = std::strrchr(path.Str(), '/');
        name = name ? name + 1 : path.Str();
        if (exclude && *exclude && std::strstr(name, exclude)) continue;
        if (require && *require && !std::strstr(name, require)) continue;
        int made = 0;
        const int result = asShots ? bShotUtils::LoadIntoShot(path.Str(), *document.LiveShow(), &made,
                                                              document.GetDefaultSceneID(), Purse(), nullptr,
                                                              true, nullptr, true, &failures)
                                   : bAssetUtils::AddFileAsset(document.AssetManager(), path.Str(), Purse(),
                                                               &made, nullptr, true, &failures);
        if (result == 0) ++added;
        zTrace::Default()->TraceNote("media folder: %s %s (%d)\n", path.Str(),
                                     result == 0 ? "added" : "not added", result);
    }
    listing->Close();
    zTrace::Default()->TraceNote("media folder: %d added, %d not opened\n", added, failures.ChildCount());
    if (failures.ChildCount() == 0) return;
    constexpr int kNamesShown = 20;
    zString names;
    int shown = 0;
    for (const zRecord* failure : failures.ChildList()) {
        if (shown == kNamesShown) {
            names += "\n\u2026";
            break;
        }
        if (shown++) names += "\n";
        names += failure->AsCString("file name", "");
    }
    bSplashScreen::Hide();
    eDialog::AppModalAlert(ePatois::Lookup("unable_to_open_media"), names.Str());
}

void gxApp::checkerboard_install(gxBasket& basket) {
    bShotEditShow* editor = basket.ShotEditorShow();
    gxDocument* document = basket.document;
    if (!editor || !document) return;
    bPrefs::General general;
    const bool shown = Prefs_GetGeneral(general).CheckerboardBackground();
    const int checkerboard = document->AssetManager()->FindPrivateAssetForUniqueID(kCheckerboardAsset);
    editor->LockWrite();
    bShot::Layer layer;
    if (editor->GetCheckerboardLayer(layer) == 0) {
        layer.SetInvisible(true);
        bShot::Channel channel;
        if (checkerboard != 0 && layer.ChannelA(channel, true) == 0) {
            layer.SetSceneID(document->GetDefaultSceneID());
            editor->SetAssetToChannel(checkerboard, channel, 6);
            layer.SetInvisible(!shown);
            roPositionSettings settings;
            if (channel.AssignToPositionSettings(settings) == 0) settings.SetScale(zFloatPoint(1.2f, 1.2f));
        }
    }
    editor->UnlockWrite();
}

void gxApp::checkerboard_follow_prefs() {
    bPrefs::General general;
    const bool shown = Prefs_GetGeneral(general).CheckerboardBackground();
    for (gxBasket* basket : fBaskets) {
        bShotEditShow* editor = basket->ShotEditorShow();
        if (!editor) continue;
        editor->LockWrite();
        bShot::Layer layer;
        if (editor->GetCheckerboardLayer(layer) == 0) layer.SetInvisible(!shown);
        editor->UnlockWrite();
    }
}

void gxApp::apply_multitexturing_pref() {
    roBufferGroup* group = fMediaSystem ? fMediaSystem->VideoBufferGroup() : nullptr;
    void* found = nullptr;
    if (!group || group->QueryInterface("roXISolAssets", &found) != 0 || !found) return;
    auto* assets = static_cast<roXISolAssets*>(static_cast<xIUnknown*>(found));
    bPrefs::Advanced advanced;
    if (soObjectManager* objects = assets->GetObjectManager())
        objects->SetMultitexturing(Prefs_GetAdvanced(advanced).MultitexturingEnabled(true));
    assets->Release();
}

void gxApp::add_capture_device_shots(gxDocument& document, int deviceAsset) {
    if (AppInfo()->Record().AsBool("addLiveShotByDefault", false)) return;
    if (roPlatform::GPU_RequiredCaptureModesAvailable() != 0) {
        if (GetDialogCheckbox("cannot_capture_with_GPU")) return;
        if (ePurse* purse = Purse()) {
            eDialogOptions options(z4CC("xGPc"), "cannot_capture_with_GPU_1", "cannot_capture_with_GPU_2",
                                   false);
            options.box = "dialog_do_not_tell_again";
            eDialog::AppModalAlert(*purse, options, ObserverID());
        }
        return;
    }
    if (!document.AssetManager() || !document.LiveShow()) return;
    const int made = bShotUtils::LoadCaptureDevicesIntoShot(*document.AssetManager(), *document.LiveShow(),
                                                            document.GetDefaultSceneID(), deviceAsset);
    zTrace::Default()->TraceNote("capture device shots: %d\n", made);
}

void gxApp::update_glimmerpost_global_settings_from_prefs(zRecord& record) {
    if (fBaskets.empty()) return;
    bPrefs::Performance performance;
    bPrefs(&record).GetPerformance(performance);
    const int kind = performance.PresenterQuality(static_cast<int>(z4CC("auto")));
    const int quality = kind == static_cast<int>(z4CC("high"))   ? 2
                        : kind == static_cast<int>(z4CC("low.")) ? 0
                                                                 : 1;
    const int rate = performance.PresenterFPS(static_cast<int>(z4CC("auto")));
    const int fps = rate == static_cast<int>(z4CC("auto")) ? 30 : rate;
    zRecord settings;
    roRPC_Renderer::FillSettingsRecord(settings, quality, fps);
    for (gxBasket* basket : fBaskets)
        if (basket->document && basket->document->AssetManager())
            bAssetUtils::ChangeGlobalGlimmerpostSettings(basket->document->AssetManager(), settings);
}

void gxApp::create_blank_shots(gxDocument& document) {
    if (!document.AssetManager() || !document.LiveShow()) return;
    for (gx_master_layer id : {kgxMasterLayerTitle, kgxMasterLayerOverlay, kgxMasterLayerNormal,
                               kgxMasterLayerUnderlay, kgxMasterLayerAudio}) {
        const auto layer = static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(id));
        int shot = 0, asset = 0;
        bShotUtils::CreateBlankShot(*document.AssetManager(), *document.LiveShow(), &shot, &asset, 0, &layer,
                                    true, false);
    }
}

int gxApp::ask_to_convert_document() {
    ePurse* purse = Purse();
    if (!purse)
        return eDialog::AppModalAlert(localised("b_do_upgrade_document_version").c_str(),
                                      localised("b_do_upgrade_document_version2").c_str());
    eDialogOptions options(z4CC("upDc"), "b_do_upgrade_document_version", "b_do_upgrade_document_version2",
                           false);
    options.button1 = "dialog_convert_document";
    options.button2 = "dialog_cancel";
    options.defaultButton = 1;
    options.cancelButton = 2;
    return eDialog::AppModalAlert(*purse, options, 0);
}

gxBasket* gxApp::create_initalized_document() {
    gxBasket* basket = create_empty_document();
    if (!basket) return nullptr;
    if (fSourcesManager) fSourcesManager->BasketLoaded(basket);
    zRecord errors;
    basket->document->AssetManager()->FillAssetsFromFactory(&errors, true);
    bSplashScreen::Status(localised("p_splash_screen_doc_status").c_str(), "");
    create_blank_shots(*basket->document);
    gxSplashBuilder::BuildSplash(*basket, Resources());
    if (basket->Actions()) basket->Actions()->LoadOutputSDKOutputs();
    return basket;
}

int gxApp::OpenDocumentWindow(gxBasket* basket) {
    if (!basket) return -1;
    // A document has one main window: an open one comes to the front.
    if (basket->WindowID() && Windows() && Windows()->MakeWindowForemost(basket->WindowID()) == 0) return 0;
    if (!basket->document) return -1;
    const char* gui = fKiosk ? "khlvd_gui" : "main_gui";
    const char* win = fKiosk ? "khlvd_win" : "main_win";
    eWindow* window = NewWindow(win, gui, nullptr, 0, false, nullptr);
    if (!window) {
        zTrace::Default()->TraceNote("document window not made\n");
        return -1;
    }
    basket->SetWindowID(window->WindowID());
    gxDocument& document = *basket->document;

    // The placements the document keeps for its other windows, marked as this
    // document's, so that its shot editors find theirs again.
    zRecord classInfo;
    document.GetWindowInformation(classInfo);
    for (int i = 0; i < classInfo.ChildCount(); ++i)
        classInfo.Child(static_cast<unsigned>(i))->SetInt32(z4CC("bkID"), basket->BasketID());
    if (WindowManager() && classInfo.HasChildren()) WindowManager()->AppendWindowClassInfo(classInfo);

    zRecord openInfo;
    document.GetOpenWindowInformation(openInfo);
    const zRecord* entry = zXML::LocateTag(openInfo, zXML::kTagID, "gxmWindowGlass");
    gxmShotGlass* shotGlass = InstantiateShotGlass(basket, true);
    window->EmbedGlass(CreateMainWindowGlass(basket, shotGlass, entry));
    if (entry) window->SetWindowInformation(*entry);

    bSplashScreen::Status(localised("p_splash_screen_video_status").c_str(), "");
    // Renderers that draw with their own GL context (the chroma keyer) make it
    // only when attached; without this they fail every render.
    if (bAssetManager* assets = basket->document->AssetManager()) {
        zRecord ignored;
        assets->AttachRenderersToBufferGroup(&ignored);
    }
    apply_multitexturing_pref();
    window->Prefs_Changed(*prefs());
    bSplashScreen::Status(localised("p_splash_screen_complete_status").c_str(), "");
    bSplashScreen::Hide();
    window->Show(true);

    shotGlass->RestoreBinState();
    gxSplashBuilder::SendSplashLive(*basket);
    shotGlass->PrepareSplashShotReplacement();
    zTrace::Default()->TraceNote("document window open\n");
    return 0;
}

void gxApp::open_saved_editor_windows(gxBasket& basket) {
    zRecord open;
    basket.document->GetOpenWindowInformation(open);
    bAssetManager* assets = basket.document->AssetManager();
    for (int i = 0; assets && i < open.ChildCount(); ++i) {
        const zRecord& entry = *open.Child(static_cast<unsigned>(i));
        if (std::strcmp(entry.AsCString(zXML::kTagID, ""), "gxseWindowGlass") != 0) continue;
        const char* unique = entry.AsCString(z4CC("asID"), "");
        const int asset = *unique ? assets->FindAssetForUniqueID(unique) : 0;
        if (asset != 0) OpenShotEditor(&basket, asset, false, kgxMasterLayerNormal, &entry);
    }
}

void gxApp::open_saved_layer_windows(gxBasket& basket) {
    zRecord open;
    basket.document->GetOpenWindowInformation(open);
    for (int i = 0; i < open.ChildCount(); ++i) {
        const zRecord& entry = *open.Child(static_cast<unsigned>(i));
        if (std::strcmp(entry.AsCString(zXML::kTagID, ""), "gxmShotGlass") != 0) continue;
        const int layer = entry.AsInt32("selected_layer", -1);
        if (layer == -1) continue;
        if (static_cast<unsigned>(layer) == z4CC("mscp")) {
            basket.document->SetCameraPreviewWindowInfo(entry);
            OpenCameraPreviewWindow(&basket, &entry);
        } else {
            OpenLayerWindow(&basket, static_cast<gx_master_layer>(layer), &entry);
        }
    }
}

int gxApp::OpenEmptyDocument(bool) {
    gxBasket* basket = create_initalized_document();
    if (!basket) return -1;
    configureDevicesForDocument(basket);
    const int opened = OpenDocumentWindow(basket);
    if (basket->document) add_capture_device_shots(*basket->document, 0);
    return opened;
}

void gxApp::load_shot_templates() {
    delete fShotTemplates;
    fShotTemplates = new bShotTemplateManager;
    fShotTemplates->LoadTemplatesFromXML(Resources());
}

int gxApp::OpenDocument(const char* path, bool) {
    return open_document(path, nullptr);
}

int gxApp::open_document(const char* path, const char* recoveredName) {
    if (!path || !*path) return -1;
    zFSPath file(path);
    const char* extension = file.GetExtension();
    bool settingsOnly = extension && strcasecmp(extension, "hlvdset") == 0;
    for (gxBasket* open : fBaskets)
        if (std::strcmp(open->FileName(), path) == 0) {
            if (WindowManager() && open->WindowID()) WindowManager()->MakeWindowForemost(open->WindowID());
            return 0;
        }
    if (!zFileStream::Exists(path)) return -1;
    gxBasket* basket = create_empty_document();
    if (!basket) return -1;
    gxDocument& document = *basket->document;
    // The plug-in sources the file uses exist before its assets link to them.
    zRecord sdkSettings;
    zList<zString> sdkSources;
    if (document.LoadSdkSettings(path, sdkSettings) == 0) {
        gxDocument::GetSourceSettingUidList(sdkSources, sdkSettings);
        if (SourceSDKManager* sdk = SourceSDKManager::Default(); sdk && fSourcesManager)
            sdk->CreateDynamicSourcesWithUids(sdkSources);
    }
    zRecord errors;
    document.AssetManager()->FillAssetsFromFactory(&errors, true);
    int version = 0;
    zList<int> devices;
    int loaded = document.Load(path, settingsOnly ? bDocument::kLoadSettingsOnly : 0, &version, &devices);
    bool modified = false;
    modifyDocumentOnLoad(basket, modified);
    configureDevicesForDocument(basket);
    if (loaded == -11302 && ask_to_convert_document() == eDialog::kButton1)
        loaded = document.Load(path, bDocument::kLoadConvertOlder, &version, &devices);
    if (loaded != 0) {
        if (loaded == -11301 && Purse())
            eDialog::AppModalAlert(localised("b_cant_read_doc_version").c_str(), "");
        zTrace::Default()->TraceNote("document not opened (%d): %s\n", loaded, path);
        remove_basket(basket);
        return -1;
    }
    // Virtual-set pictures are private assets, which no file keeps: the decor
    // layers of the file's shots get them back from their templates.
    if (fShotTemplates && document.LiveShow())
        fShotTemplates->ResolveAllVirtualSetDecorInShow(*document.LiveShow());
    gxSplashBuilder::BuildSplash(*basket, Resources());
    if (basket->Actions()) basket->Actions()->LoadOutputSDKOutputs();
    if (recoveredName) {
        // A recovery copy is no file of the user's: the changes it holds are
        // unsaved, and saving asks where they go.
        basket->SetFileName("");
        basket->SetPrettyName(recoveredName);
        modified = true;
    } else if (settingsOnly) {
        create_blank_shots(document);
        basket->SetFileName("");
        basket->SetPrettyName(nullptr);
    } else {
        // Named after its file from here on.
        basket->SetFileName(path);
    }
    document.MergeDocumentPresetsIntoUserExportPresets();
    OpenDocumentWindow(basket);
    if (!modified && !settingsOnly) MRU_AddDocument(path);
    if (fSourcesManager) fSourcesManager->BasketLoaded(basket);
    bPrefs::Advanced advanced;
    document.Convert_PostRendererCreation(version, Prefs_GetAdvanced(advanced).HighQuality(true));
    open_saved_editor_windows(*basket);
    open_saved_layer_windows(*basket);
    take_saved_shots_live(*basket);
    if (SourceSDKManager* sdk = SourceSDKManager::Default())
        for (auto* e = sdkSources.Head(); e; e = e->Next()) {
            zRecord settings;
            if (document.GetSourceSettings(e->Value().Str(), settings) == 0)
                sdk->SetSourceSettings(e->Value().Str(), settings);
        }
    if (recoveredName) document.SetDirty(true);
    zTrace::Default()->TraceNote("document opened: %s\n", path);
    return 0;
}

void gxApp::take_saved_shots_live(gxBasket& basket) {
    gxDocument& document = *basket.document;
    zRecord live;
    document.GetShotsLiveAtDocumentSaveAndReset(live);
    for (const zRecord* entry : live.ChildList()) {
        const auto layer = static_cast<gx_master_layer>(entry->AsInt32("gxLayerEnum", 0));
        const char* uniqueID = entry->AsCString(kRoUniqueID, nullptr);
        if (layer == 0 || !uniqueID || !*uniqueID) continue;
        const int asset = document.AssetManager()->FindAssetForUniqueID(uniqueID);
        if (asset == 0) continue;
        basket.Actions()->SendShotToLayer(asset, layer);
        document.SetShotOnLayer(layer, asset);
        basket.Actions()->Go(layer, false, 0, gxActions::kGoAsync, 0);
    }
}

int gxApp::OpenMostRecentDocument() {
    bPrefs::MRU recent;
    const char* first = Prefs_GetMRU(recent).FileByIndex(0, nullptr);
    if (!first) return -1;
    std::string path(first);
    return zFileStream::Exists(path.c_str()) ? OpenDocument(path.c_str(), true) : -1;
}

int gxApp::OpenTutorialDocument() {
    gxBasket* basket = create_initalized_document();
    if (!basket) return -1;
    zString path;
    if (Resources()->GetResourcePath("startup_media", path) != 0) return -1;
    path += "/tutorial.hlvd";
    // Without its file the tutorial basket stays, without a window.
    int version = 0;
    if (basket->document->Load(path.Str(), bDocument::kLoadConvertOlder, &version, nullptr) != 0) return -1;
    basket->SetFileName("");
    basket->SetPrettyName(localised("tutorial_doc_name").c_str());
    const int opened = OpenDocumentWindow(basket);
    bPrefs::Advanced advanced;
    basket->document->Convert_PostRendererCreation(version, Prefs_GetAdvanced(advanced).HighQuality(true));
    // The tutorial's capture shots take their sound from the built-in audio device.
    const int builtInAudio = basket->document->AssetManager()
                                 ? basket->document->AssetManager()->FindAssetForName("Built-in Audio")
                                 : 0;
    add_capture_device_shots(*basket->document, builtInAudio);
    return opened;
}

int gxApp::crash_marker_path(zString& path) {
    if (eResources::Default()->GetDataDirectory(path, kUserDomain) != 0) return -1;
    if (path.Length() && path.Str()[path.Length() - 1] != '/') path += "/";
    path += kCrashMarker;
    return 0;
}

int gxApp::user_titles_get_path(zString& path) {
    const int result = eResources::Default()->GetDataDirectory(path, kUserDomain);
    if (result != 0) return result;
    zFSPath folder(path.Str());
    folder.GoChild("Halvane_User_Titles");
    struct stat info;
    if (stat(folder.Str(), &info) != 0 || !S_ISDIR(info.st_mode)) return -1;
    path = folder.Str();
    return 0;
}

void gxApp::title_search_paths(zList<zString*>& out) {
    zString graphics;
    if (eResources::Default()->GetResourcePath("graphics", graphics) == 0) {
        out.Append(new zString(graphics));
        zFSPath parent(graphics.Str());
        if (parent.GoParent()) out.Append(new zString(parent.Str()));
    }
    zString user;
    if (user_titles_get_path(user) == 0) out.Append(new zString(user));
}

void gxApp::Startup_OSDoneLoadingDocuments() {
    // What an unattended quit kept comes back before anything else opens.
    open_recovered_documents();
    if (fBaskets.empty()) {
        bPrefs::General general;
        if (!Prefs_GetGeneral(general).OpenLastDocument(false) || OpenMostRecentDocument() != 0)
            OpenEmptyDocument(true);
    }
    fDocumentWindowOpened = true;
    if (!fDevicesAllowed) {
        bSplashScreen::Hide();
        eDialog::AppModalAlert(localised("devices_not_loaded_1").c_str(),
                               localised("devices_not_loaded_2").c_str());
    }
    if (IsOtherUserUsingApplication()) {
        bSplashScreen::Hide();
        zTrace::Default()->TraceNote("another user is running the program\n");
        // Told beside the document window, as the crash notice is: nothing waits for it.
        eDialog::ShowNotice(localised("other_user_using_app").c_str(),
                            localised("other_user_using_app_2").c_str(), localised("dialog_ok").c_str(),
                            nullptr, nullptr);
    }
    bSplashScreen::Hide();
    // Until a newer version has been seen, every start asks the update server.
    bPrefs::Update update;
    const zRecord& info = AppInfo()->Record();
    if (*info.AsCString("updateBaseURL", "") && Prefs_GetUpdate(update).AutoCheck(true) &&
        bVersionUtils::Upgrade_NeedServerVersion(update, info.AsCString("version", "")))
        VersionCheck_Start();
    showAudioPanelOnStartup();
    if (!IsHelvorySupported()) {
        zTrace::Default()->TraceNote("launch finished\n");
        return;
    }
    zString marker;
    if (crash_marker_path(marker) != 0) {
        zTrace::Default()->TraceNote("launch finished\n");
        return;
    }
    if (zFileStream::Exists(marker)) {
        std::remove(marker.Str());
        tell_last_run_ended_abruptly();
    }
    std::ofstream(marker.Str()).flush();
    zTrace::Default()->TraceNote("launch finished\n");
}

void gxApp::tell_last_run_ended_abruptly() {
    zTrace::Default()->TraceNote("crash marker found: the last run did not end cleanly\n");
    // Asked beside the document window, never in a modal alert: a start by a
    // script, or on a display nobody watches, must not wait for an answer.
    eDialog::ShowNotice(localised("p_halvane_previously_crashed").c_str(), "",
                        localised("dialog_yes").c_str(), localised("dialog_no").c_str(), [this](int button) {
                            if (button != eDialog::kButton1) return;
                            zTrace::Default()->TraceNote("support assistant offered\n");
                            open_support_assistant();
                        });
}

void gxApp::showAudioPanelOnStartup() {
    zRecord audio;
    if (Prefs_GetGroup("audio_panel", audio) != 0 || !audio.AsBool("show_window", false)) return;
    zTrace::Default()->TraceNote("audio inspector reopened\n");
    showAudioInspector();
}

void gxApp::Quit_Request() {
    if (!fAskedAudioPanel) {
        fAskedAudioPanel = true;
        zRecord audio;
        Prefs_GetGroup("audio_panel", audio);
        // Open now means open again at the next launch.
        const bool open = fAudioWindow != 0 && Windows() && Windows()->IsWindowOpen(fAudioWindow);
        audio.SetBool("show_window", open);
        Prefs_SetGroup("audio_panel", audio);
    }
    bApp::Quit_Request();
}

void gxApp::NoWindowsLeft() {
    bApp::NoWindowsLeft();
    // Before the launch opened its document no window is expected yet; a
    // document open without a window is still reached by scripts.
    if (!fDocumentWindowOpened || IsQuitting() || !Windows() || Windows()->WindowCount() != 0 ||
        !fBaskets.empty())
        return;
    zTrace::Default()->TraceNote("last window closed: quitting\n");
    Quit_Request();
}

int gxApp::Shutdown() {
    zTrace* trace = zTrace::Default();
    trace->TraceNote("shutdown step: full screen\n");
    setFullScreen(false);
    trace->TraceNote("shutdown step: buffer groups\n");
    if (fBaskets.empty()) fDocumentListMade = false;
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
    remove_recovered_copies();
    if (IsHelvorySupported()) {
        zString marker;
        if (crash_marker_path(marker) == 0) std::remove(marker.Str());
    }
    trace->TraceNote("shutdown step: framework\n");
    gxEditDestinationsGlass::SetApplication(nullptr);
    return eApp::Shutdown();
}

void gxApp::HandleMessage(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) {
    switch (what) {
    case z4CC("DlgW"):
        if (message && message->As4CCCC(z4CC("dgWh"), 0) == z4CC("xGPc") &&
            message->AsBool(z4CC("chk."), false))
            SetDialogCheckbox("cannot_capture_with_GPU", true);
        break;
    case z4CC("PChg"):
        handle_prefs_changed();
        break;
    case gxMethodsForSourcePlugin::kSourceMessage:
        if (message && fSourcesManager) fSourcesManager->ObserverEventReceived(*message);
        break;
    case z4CC("SDKP"): {
        const zRecord* settings =
            child0 ? child0 : (message && message->ChildCount() > 0 ? message->Child(0) : nullptr);
        const char* plugin = message ? message->AsCString("PluginName", nullptr) : nullptr;
        if (settings && plugin && *plugin) {
            bPrefs(prefs()).SetNamedRecord(plugin, *settings);
            prefs_save();
        }
        break;
    }
    case z4CC("vGSI"):
        // The save panel of the support report: the report goes where the user chose.
        if (message && eFilePanelRecord::GetType(*message) == eFilePanelRecord::kSave) {
            const char* path = eFilePanelRecord::GetFile(*message, 0, nullptr);
            if (path && *path) {
                static ePurse noPurse;
                gxGatherDocuments report;
                report.SetTheFullPath(path);
                report.GatherSupportInfoFactory(Purse() ? *Purse() : noPurse);
                zTrace::Default()->TraceNote("support report: %s (%s)\n", path,
                                             report.Written() ? "written" : "not written");
            }
        }
        break;
    case z4CC("vPnl"):
        // The open panel of "cmd_open": the chosen document opens.
        if (message && eFilePanelRecord::GetType(*message) == eFilePanelRecord::kOpen) {
            const char* path = eFilePanelRecord::GetFile(*message, 0, nullptr);
            if (path && *path) OpenDocument(std::string(path).c_str(), false);
        }
        break;
    case z4CC("cmLn"):
        if (message && message->ChildCount() == 1) ProcessCmdLine(message->Child(0));
        break;
    case kWindowClosed: {
        int windowID = message ? message->AsInt32(z4CC("wnID"), 0) : 0;
        for (gxBasket* basket : fBaskets)
            if (windowID != 0 && basket->WindowID() == windowID) {
                basket->SetWindowID(0);
                remove_basket(basket);
                break;
            }
        break;
    }
    default:
        break;
    }
    bApp::HandleMessage(what, message, child0, child1);
}

namespace {
bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
} // namespace

namespace {
// The factory of the companion program's screen source.
constexpr const char* kGlimmerpostFactoryID = "A7A3A83A-5B57-4d84-8650-3CC5E05D46EF";
} // namespace

void gxApp::open_document_panel() {
    delete fFilePanel;
    fFilePanel = eFilePanel::Factory(ObserverID(), nullptr);
    if (!fFilePanel) return;
    const zRecord& info = AppInfo()->Record();
    const std::string filter = std::string(info.AsCString("name", "")) + " " + localised("p_document");
    const char* extension = info.AsCString("documentExtension", "");
    fFilePanel->AddFilter(filter.c_str(), extension && *extension ? extension : "*");
    zRecord request;
    eFilePanelRecord::SetWhat(request, z4CC("vPnl"));
    fFilePanel->OpenFile(request, nullptr, nullptr, nullptr);
}

void gxApp::ShowManualPDF() {
    const char* guide = AppInfo()->Record().AsCString("userGuidePdfURL", "");
    if (!guide || !*guide) {
        zTrace::Default()->TraceNote("user guide: no guide server is set\n");
        return;
    }
    // A secure web address is a web address too, not a file.
    const bool web = strncasecmp(guide, "http://", 7) == 0 || strncasecmp(guide, "https://", 8) == 0;
    const int opened = web ? bLauncher::OpenURL(guide) : bLauncher::OpenPath(guide);
    zTrace::Default()->TraceNote("user guide: %s (%d)\n", guide, opened);
}

void gxApp::addSourceByFactoryGUID(const char* factoryID) {
    roRendererFactory2* factory =
        fSourcesManager && factoryID ? fSourcesManager->GetRendererFactoryForFactoryGUID(factoryID) : nullptr;
    if (!factory) {
        zTrace::Default()->TraceNote("no source factory %s\n", factoryID ? factoryID : "");
        return;
    }
    zString uniqueID;
    const int made = fSourcesManager->CreateNewSourceForFactory(factory, uniqueID);
    zTrace::Default()->TraceNote("new source of factory %s: %s (%d)\n", factoryID, uniqueID.Str(), made);
    if (made == 0) ShowSourceSettingsWindow(uniqueID.Str());
}

void gxApp::open_support_assistant() {
    zString path;
    if (Resources()->GetResourcePath("Helvory.app", path) != 0) {
        zTrace::Default()->TraceNote("support assistant not installed\n");
        return;
    }
    // The bundle's program, started with no arguments.
    const std::string program = std::string(path.Str()) + "/Contents/Linux/Helvory";
    if (bLauncher::OpenAppWithArguments(program.c_str(), {}, 0) != 0)
        zTrace::Default()->TraceNote("support assistant did not start: %s\n", program.c_str());
}

bool gxApp::HandleCommand(const char* command) {
    if (!command) return false;
    const zRecord& info = AppInfo()->Record();
    auto open_url = [&](const char* key) {
        const char* url = info.AsCString(key, "");
        if (url && *url) eCocoa::OpenURL(url);
    };
    std::string c(command);
    if (c == "cmd_open") {
        open_document_panel();
    } else if (c == "cmd_open_help_pdf") {
        ShowManualPDF();
    } else if (c == "cmd_new_local_presenter") {
        // The presenter source of the local companion plug-in, when it is installed.
        ro_factory_description plugin{};
        SourceSDKManager* sdk = SourceSDKManager::Default();
        if (sdk && sdk->GetFactoryDescriptionByPluginName("LocalGlimmerpost", plugin) == 0) {
            plugin.factoryGUID[sizeof plugin.factoryGUID - 1] = 0;
            addSourceByFactoryGUID(plugin.factoryGUID);
        } else {
            zTrace::Default()->TraceNote("no local presenter plug-in\n");
        }
    } else if (c == "cmd_new_glimmerpost") {
        addSourceByFactoryGUID(kGlimmerpostFactoryID);
    } else if (c == "cmd_new") {
        OpenEmptyDocument(false);
    } else if (c == "cmd_open_source_settings") {
        ShowSourceSettingsWindow(nullptr);
    } else if (c == "cmd_open_usb_devices") {
        ShowUSBDevicesWindow(nullptr);
    } else if (c == "cmd_show_device_manager") {
        showDeviceManagerWindow();
    } else if (c == "cmd_quit") {
        Quit_Request();
    } else if (c == "cmd_about_box") {
        char header[256];
        const char* revision = Version_SVNRevision();
        std::string rev = revision && *revision ? std::string(" (") + revision + ")" : std::string();
        std::snprintf(header, sizeof(header), "%s %s%s  %d-bit\n", info.AsCString("name", ""),
                      info.AsCString("version", ""), rev.c_str(), 64);
        eDialog::AppModalAlert(header, info.AsCString("copyright", ""));
    } else if (c == "cmd_open_tutorial_document") {
        OpenTutorialDocument();
    } else if (c == "cmd_open_tutorial") {
        OpenTutorialHTML();
    } else if (c == "cmd_prefs_changed") {
        handle_prefs_changed();
    } else if (c == "cmd_download_gw_mac" || c == "cmd_download_gw_win" || c == "cmd_visit_downloads") {
        open_url("appUpdateURL");
    } else if (c == "cmd_app_feedback") {
        open_url("appSupportURL");
    } else if (c == "cmd_send_support_info") {
        open_support_assistant();
    } else if (c == "cmd_quor_website") {
        open_url("website");
    } else if (starts_with(command, "cmd_recent_file_")) {
        int index = -1;
        if (std::sscanf(command, "cmd_recent_file_%d", &index) == 1) {
            bPrefs::MRU recent;
            const char* path = Prefs_GetMRU(recent).FileByIndex(index, nullptr);
            if (path) OpenDocument(std::string(path).c_str(), false);
        }
    } else if (c == "cmd_open_help") {
        OpenHelpHTML();
    } else if (eDialogOptions::HelpButton_IsCommand(command)) {
        // An alert's help button: its page and anchor.
        zString page, anchor;
        if (eDialogOptions::HelpButton_ParseCommand(command, page, anchor))
            ShowHelpHTML(page.Str(), anchor.Str());
    } else if (c == "cmd_edit_encoder") {
        OpenEncoderPresetWindow(nullptr, false, nullptr);
    } else if (c == "cmd_open_audio_inspector") {
        showAudioInspector();
    } else if (c == "cmd_open_sync_window") {
        OpenSyncWindow();
    } else if (c == "cmd_orim_preferences") {
        OpenPreferences(nullptr);
    } else if (c == "cmd_cknowledgments") {
        ShowHelpHTML(kAppHelpAck);
    } else if (starts_with(command, "cmd_menu_add_src_")) {
        const char* factory = command + std::strlen("cmd_menu_add_src_");
        if (*factory) addSourceByFactoryGUID(factory);
    } else {
        return bApp::HandleCommand(command);
    }
    return true;
}

int gxApp::OpenWindowWithGlass(const char* window, const char* gui, eGlass* glass, int) {
    eWindow* made = NewWindow(window, gui, nullptr, 0, false, nullptr);
    if (!made) {
        delete glass;
        return -1;
    }
    if (glass) made->EmbedGlass(glass);
    made->Prefs_Changed(*prefs());
    made->Show(true);
    return made->WindowID();
}

void gxApp::AddObserverToMainThread(zObserver* observer) {
    if (zObserverHandler* main = MainThreadObserverHandler()) main->AddObserver(observer);
}

void gxApp::RemoveObserverFromMainThread(zObserver* observer) {
    if (zObserverHandler* main = MainThreadObserverHandler()) main->RemoveObserver(observer->ObserverID());
}

void gxApp::ForceRedrawWindow(int windowID) {
    if (WindowManager()) WindowManager()->ForceRedrawWindow(windowID);
}

void gxApp::SetWindowAsDirty(int windowID, bool dirty) {
    if (eWindowManager* windows = Windows()) windows->SetWindowAsDirty(windowID, dirty);
}

void gxApp::SetLiveWindowResizing(bool live) {
    if (eWindowManager* windows = Windows()) windows->SetLiveWindowResizing(live);
}

void gxApp::ResetTitlePosiiton() {
    gxBasket* basket = FrontmostBasket();
    if (basket && basket->document && fShotTemplates)
        basket->document->ResetTitlePosiiton(*fShotTemplates, *basket);
}

bool gxApp::GetDialogCheckbox(const char* key) {
    return bPrefs(prefs()).GetDialogCheckbox(key);
}

void gxApp::SetDialogCheckbox(const char* key, bool value) {
    bPrefs(prefs()).SetDialogCheckbox(key, value);
    Prefs_Save();
}

bool gxApp::DestinationIsVisible(const char* name) {
    return gxPrefs(prefs()).DestinationIsVisible(name);
}

void gxApp::SetAffiliateCache(const char* data) {
    gxPrefs(prefs()).SetAffiliateCache(data);
    prefs_save();
}

void gxApp::GetAffiliateCache(zString& out) {
    out = gxPrefs(prefs()).GetAffiliateCache("");
}

void gxApp::SetDestinationVisibilityState(const char* name, bool shown) {
    gxPrefs(prefs()).SetDestinationVisibilityState(name, shown);
    prefs_save();
}

void gxApp::SetDestinationVisibilityDefaultState(const char* name, bool shown) {
    if (!gxPrefs(prefs()).DestinationVisibilityWasSet(name)) SetDestinationVisibilityState(name, shown);
}

int gxApp::GetVisibiltyCount() {
    return gxPrefs(prefs()).GetVisibilityCount();
}

void gxApp::AddUserDestination(const char* name) {
    gxPrefs(prefs()).AddUserDestination(name);
    prefs_save();
}

void gxApp::RemoveUserDestination(const char* name) {
    gxPrefs(prefs()).RemoveUserDestination(name);
    prefs_save();
}

void gxApp::GetUserDestinationList(zList<const char*>& out) {
    gxPrefs(prefs()).GetUserDestinationList(out);
}

bool gxApp::IsPresetVisible(const char* name) {
    return gxPrefs(prefs()).IsPresetVisible(name);
}

void gxApp::SetPresetVisiblityState(const char* name, bool shown, bool save) {
    gxPrefs(prefs()).SetPresetVisiblityState(name, shown);
    if (save) prefs_save();
}

int gxApp::SaveSourceSettings(const char* device, const char* source, const zRecord& settings) {
    int result = gxPrefs(prefs()).SaveSDKSourceSettings(device, source, settings);
    if (result == 0) prefs_save();
    return result;
}

int gxApp::GetSourceSettings(const char* device, const char* source, zRecord& out) {
    return gxPrefs(prefs()).LoadSDKSourceSettings(device, source, out);
}

void gxApp::GetSourceSettingsDimensions(int& width, int& height) {
    gxPrefs(prefs()).GetSourceSettingsDimensions(width, height);
}

int gxApp::ConvertToScreen(int window, zRect* screen, const zRect& local) {
    return WindowManager() ? WindowManager()->ConvertToScreen(window, screen, local) : -1;
}

void gxApp::initialize_resource_images_for_plim() {
    const int width = kReplayMissingWidth, height = kReplayMissingHeight;
    zRecord description;
    description.SetInt32(z4CC("wdth"), width);
    description.SetInt32(z4CC("hght"), height);
    clVeilRecord title(&description);
    title.SetBackGroundColor(zColor(0, 0, 0, 255));
    clVeilRecord::Text text;
    title.GetText(text, 1, true);
    text.SetFontID("arial_33_bold");
    text.SetString(localised("p_replay_segment_missing").c_str());
    text.SetColor(zColor(255, 255, 255, 255));
    text.SetFontJust("lt");
    text.SetRect(zRect(0, 0, width, height));
    if (text.Record()) text.Record()->SetBool("wrap_text_nicely", true);
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height, 0);
    clVeil veil(FontManager(), description);
    if (veil.BuildToBuffer(argb.data(), zRect(0, 0, width, height), width * 4, nullptr,
                           clVeil::kLayerStatic | clVeil::kLayerDynamic, 0, nullptr) != 0)
        return;
    // To 2vuy (Cb Y0 Cr Y1), studio range, BT.601; the picture is opaque.
    fReplayMissing.assign(static_cast<size_t>(width) * height * 2, 0);
    auto luma = [](int r, int g, int b) { return (66 * r + 129 * g + 25 * b + 128) / 256 + 16; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) {
            const uint32_t p0 = argb[static_cast<size_t>(y) * width + x];
            const uint32_t p1 = argb[static_cast<size_t>(y) * width + x + 1];
            const int r0 = (p0 >> 16) & 255, g0 = (p0 >> 8) & 255, b0 = p0 & 255;
            const int r1 = (p1 >> 16) & 255, g1 = (p1 >> 8) & 255, b1 = p1 & 255;
            const int r = (r0 + r1 + 1) / 2, g = (g0 + g1 + 1) / 2, b = (b0 + b1 + 1) / 2;
            unsigned char* out = &fReplayMissing[(static_cast<size_t>(y) * width + x) * 2];
            out[0] = static_cast<unsigned char>((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
            out[1] = static_cast<unsigned char>(luma(r0, g0, b0));
            out[2] = static_cast<unsigned char>((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
            out[3] = static_cast<unsigned char>(luma(r1, g1, b1));
        }
}
