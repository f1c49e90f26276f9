#include "eApp.h"

#include <cstdio>
#include <memory>

#include "clFontManager.h"
#include "eAppInfo.h"
#include "eApp_TrackingState.h"
#include "eDialog.h"
#include "eFlow.h"
#include "eGridDrawCellManager.h"
#include "eIconGroups.h"
#include "eOSMenuBar.h"
#include "eOrim.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePluginPhoenix.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "eResources.h"
#include "eSash.h"
#include "eSashData.h"
#include "eSplitter.h"
#include "eTable.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "eWindowManager_desktop.h"
#include "eXIPlugin.h"
#include "eXIPluginList.h"
#include "jigIterator.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "zBootIncludeModule.h"
#include "zFSPath.h"
#include "zFileStream.h"
#include "zIDGenerator.h"
#include "zOS.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zXML.h"
#include "zTrace.h"
#include "zXPath.h"

// Any program that uses the application object carries the framework's boot module.
static zBootIncludeModule geApp_IncludeOrim(eOrim::boot_Module);

namespace {

constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kMenuID = z4CC("mnID");
constexpr unsigned kName = z4CC("name");
constexpr unsigned kMenuBar = z4CC("mnBa");
constexpr unsigned kMacMenuBar = z4CC("mcMB");
constexpr unsigned kNoResize = z4CC("No+-");
constexpr unsigned kAllBits = 0xFFFFFFFFu;

void xpath_for(char (&out)[512], const char* pattern, const char* name) {
    snprintf(out, sizeof out, pattern, name ? name : "");
}

// The built-in view and sash classes.
eView* make_view(ePurse* purse, const char*, const zRecord& element) {
    return new eView(purse, element);
}
eView* make_flow(ePurse* purse, const char*, const zRecord& element) {
    return new eFlow(purse, element);
}
eView* make_splitter(ePurse* purse, const char*, const zRecord& element) {
    return new eSplitter(purse, element);
}
eView* make_table(ePurse* purse, const char*, const zRecord& element) {
    return new eTable(purse, element);
}
eSash* make_sash(ePurse* purse, eSashData* data, int sashID, const zRecord& element) {
    return eSash::Factory(purse, data, sashID, element);
}

bool assign_menu_id(zRecord& record, void*) {
    record.SetInt32(kMenuID, static_cast<int>(zIDGenerator::Generate('m')));
    return true;
}

struct RebuildItems {
    eApp* app;
};

bool rebuild_item(zRecord& record, void* context) {
    eApp* app = static_cast<RebuildItems*>(context)->app;
    app->Menu_RebuildItem(record, record.AsCString(kName, nullptr), record.AsCString(kCommand, nullptr));
    return true;
}

// Parses an XML resource (attributes kept) into the record: 0, or -1.
int read_xml_resource(eResources* resources, const char* name, zRecord& out) {
    zString path;
    if (!resources || resources->GetResourcePath(name, path) != 0) return -1;
    zFileStream file(path, 5);
    if (file.Open() != 0) return -1;
    return zXML::ParseStream(1, &out, file) == 0 ? 0 : -1;
}

} // namespace

eApp::eApp()
    : fPhoenix(new ePhoenix), fDrawCells(nullptr), fPlugins(new jigManager),
      fResources(eResources::Default()), fFontManager(nullptr), fPurse(nullptr), fIconGroups(nullptr),
      fTracking(nullptr), fResourcePictures(nullptr) {
    fDrawCells = new eGridDrawCellManager;
    fFontManager = new clFontManager;
    fIconGroups = new eIconGroups(fResources);
    fTracking = new eApp_TrackingState;
    fResourcePictures = new eResourcePictures(fResources);
    fPurse = new ePurse;
    fPurse->iconGroups = fIconGroups;
    fPurse->resources = fResources;
    fPurse->drawCells = fDrawCells;
    fPurse->fontManager = fFontManager;
    fPurse->trackingState = fTracking;
    fPurse->resourcePictures = fResourcePictures;
}

eApp::~eApp() {
    if (fThreads) {
        for (zObserverHandler* handler : *fThreads)
            delete handler; // stops and joins its thread
    }
    fTracking->SetWindowManager(nullptr);
    if (fWindowManager &&
        zObserverHandler::MainThreadObserverHandler() == fWindowManager->MainEventLoop_ObserverHandler())
        zObserverHandler::SetMainThreadObseverHandler(nullptr);
    // This object stays an observer only as long as its handler lives.
    RemoveFromOwner();
    delete fWindowManager;
    delete fPhoenix;
    delete fThreads;
    delete fPlugins;
    delete fPurse;
    delete fResourcePictures;
    // The resource locator is the process-wide instance: it outlives the application.
    delete fDrawCells;
    delete fFontManager;
    delete fIconGroups;
    delete fTracking;
    delete fMenuBar;
    delete fVersion;
    delete fRevision;
    if (fAppInfo) fAppInfo->Release();
}

eAppInfo* eApp::AppInfo() {
    if (!fAppInfo) {
        fAppInfo = new eAppInfo;
        FillAppInfo(fAppInfo->Record());
    }
    return fAppInfo;
}

// ---- running

int eApp::Run(bool documentsFromOS, zRecord* commandLine) {
    fResources->SetAppInfo(AppInfo()->Record());
    OnAppLaunch();
    fThreads = new zList<zObserverHandler*>;
    fWindowManager = eWindowManager::Factory(this, *fPurse);
    fTracking->SetWindowManager(fWindowManager);
    zObserverHandler::SetMainThreadObseverHandler(
        fWindowManager ? fWindowManager->MainEventLoop_ObserverHandler() : nullptr);
    register_base_classes();
    LoadFontTable("fonts.xml");

    zString patois;
    if (fResources->GetResourcePath("patois_common_en.xml", patois) != 0) {
        // No localisation exists yet: the texts stand as they are.
        eDialog::AppModalAlert("Language resources not located", "Please reinstall application.");
        StopRunning();
        return -1;
    }
    zFSPath base(patois);
    base.StripFileExtension();
    ePatois* tables = ePatois::Default();
    tables->Initialize(AppInfo()->Record(), base);
    zString language(tables->GetUserLanguage("en"));
    tables->LoadLanguage(language);
    fFontManager->SwitchLanguage(language);

    if (zOS::IsVersion(0x6C656F70)) { // 'leop'
        eDialog::AppModalAlert(
            "Mac OS X 10.5 (Leopard) is no longer supported by Halvane, please upgrade your OS at "
            "the earliest opportunity",
            "");
        StopRunning();
        return -1;
    }

    int result = Startup();
    if (result != 0)
        StopRunning();
    else
        result = ProcessCmdLine(commandLine);
    if (result != 0) {
        fQuitting = true;
        return Shutdown();
    }
    load_app_menu_bar();
    if (!documentsFromOS) {
        // Through the once-only gate, so the system's own finish-launching
        // call does not run the step a second time.
        if (auto* cocoa = dynamic_cast<eWindowManager_cocoa*>(fWindowManager))
            cocoa->call_os_done_loading_documents();
        else
            Startup_OSDoneLoadingDocuments();
    }
    Scripting_Startup();
    if (fWindowManager) fWindowManager->MainEventLoop();
    Scripting_Shutdown();
    return Shutdown();
}

void eApp::register_base_classes() {
    fPhoenix->RegisterView("eView", make_view);
    fPhoenix->RegisterView("eFlow", make_flow);
    fPhoenix->RegisterView("eSplitter", make_splitter);
    fPhoenix->RegisterView("eTable", make_table);
    fPhoenix->RegisterView("eRow", make_view);
    fPhoenix->RegisterView("eCol", make_view);
    fPhoenix->RegisterSash("eSash", make_sash);
    register_drawcell();
}

void eApp::register_drawcell() {
    fDrawCells->RegisterBuiltIns();
}

void eApp::load_app_menu_bar() {
    zString menuName, keymapName;
    if (!fPhoenix->GetAppInfo(&menuName, &keymapName)) return;
    zRecord menuBar;
    if (GetMenuBarRecord(menuName, menuBar) != 0) return;
    zRecord keymap;
    if (find_keymap(keymapName, keymap) != 0) return;
    if (!fMenuBar) fMenuBar = eOSMenuBar::Factory(nullptr);
    if (!fMenuBar || !fWindowManager) return;
    fMenuBar->registerWindowManager(fWindowManager);
    RebuildItems context{this};
    menuBar.DoForEach(rebuild_item, &context, zRecord::kPreOrder);
    fMenuBar->FromRecord(menuBar, *fWindowManager->CommandIDs());
    fMenuBar->Hotkey_Assign(keymap, *fWindowManager->CommandIDs(), nullptr);
    fMenuBar->Install(nullptr);
}

int eApp::find_keymap(const char* name, zRecord& out) {
    char xpath[512];
    xpath_for(xpath, "/app/keymaps/*[@name='%s']", name);
    return fPhoenix->GetDNA(xpath, out);
}

// ---- descriptions

int eApp::get_dna_by_data_or_phoenix(const char* xpath, zRecord& out, const zRecord* data, const char* name) {
    if (data) {
        const zRecord* found = zXPath::Exact(*data, xpath);
        if (!found && name) {
            found = const_cast<zRecord*>(data)->FindChildByStrVariable(kName, name, true, kAllBits,
                                                                       zRecord::kMatchExact);
        }
        if (found) {
            out.Copy(*found, true, false);
            return 0;
        }
    }
    const int result = fPhoenix->GetDNA(xpath, out);
    // Windows are made only from descriptions the code names: one that is
    // nowhere is a fault of the installation, said once in the trace log.
    if (result != 0) zTrace::Default()->TraceNote("missing resource: GUI description %s\n", xpath);
    return result;
}

bool eApp::CanShowWindow(const char* windowName, const char* guiName) {
    char xpath[512];
    zRecord scratch;
    xpath_for(xpath, "/app/windows/*[@name='%s']", windowName);
    if (fPhoenix->GetDNA(xpath, scratch) != 0) return false;
    xpath_for(xpath, "/app/gui/*[@name='%s']", guiName);
    zRecord gui;
    return fPhoenix->GetDNA(xpath, gui) == 0;
}

int eApp::GetSashDNA(const char* sashName, zRecord& out, const zRecord* data) {
    char xpath[512];
    xpath_for(xpath, "/app/sash/*[@name='%s']", sashName);
    return get_dna_by_data_or_phoenix(xpath, out, data, nullptr) == 0 ? 0 : -1;
}

int eApp::GetMenuBarRecord(const char* menuName, zRecord& out) {
    if (!menuName) return 0;
    char xpath[512];
    xpath_for(xpath, "/app/menus/*[@name='%s']", menuName);
    if (fPhoenix->GetDNA(xpath, out) != 0) {
        zTrace::Default()->TraceNote("missing resource: menu %s\n", menuName);
        return -1;
    }
    out.DoForEach(assign_menu_id, nullptr, zRecord::kPreOrder);
    return 0;
}

int eApp::AttachWindowBar(eWindow* window, zRecord& description) {
    const char* name = description.AsCString("windowbar", nullptr);
    if (!window || !name) return -1;
    char xpath[512];
    xpath_for(xpath, "/app/windowbars/*[@name='%s']", name);
    zRecord bar;
    if (fPhoenix->GetDNA(xpath, bar) != 0) return -1;
    return window->AttachWindowBar(bar);
}

zObserverHandler* eApp::handler_from_dna(const zRecord& thread) {
    zString name(thread.AsCString(kName, ""));
    if (name == "main") return fWindowManager ? fWindowManager->MainEventLoop_ObserverHandler() : nullptr;
    if (!fThreads) return nullptr;
    for (zObserverHandler* handler : *fThreads)
        if (name == handler->Name()) return handler;
    zObserverHandler* handler = new zObserverHandler(name);
    if (handler->Run(name) != 0) {
        delete handler;
        return nullptr;
    }
    fThreads->Append(handler);
    return handler;
}

eWindow* eApp::NewWindow(const char* windowName, const char* guiName, eSash* sash, int parentID,
                         bool floating, const zRecord* data) {
    // Every failure lets go of the sash, the caller's or our own (with its record).
    std::unique_ptr<eSash> sashHolder(sash);
    int madeSashID = 0;
    auto fail = [&]() -> eWindow* {
        sashHolder.reset();
        if (madeSashID && fWindowManager) fWindowManager->SashData()->RemoveSash(madeSashID);
        return nullptr;
    };
    if (!fWindowManager) return fail();
    char xpath[512];

    zRecord window;
    xpath_for(xpath, "/app/windows/*[@name='%s']", windowName);
    if (get_dna_by_data_or_phoenix(xpath, window, data, nullptr) != 0) return fail();

    zRecord sashDNA;
    if (GetSashDNA(window.AsCString("sash", ""), sashDNA, data) != 0) return fail();

    zRecord thread;
    xpath_for(xpath, "/app/threads/*[@name='%s']", window.AsCString("observer_handler", ""));
    if (get_dna_by_data_or_phoenix(xpath, thread, data, nullptr) != 0) return fail();
    zObserverHandler* handler = handler_from_dna(thread);
    if (!handler) return fail();

    if (!sashHolder) {
        eSashData* table = fWindowManager->SashData();
        madeSashID = table->AddSash();
        sashHolder.reset(fPhoenix->NewWindowSash(fPurse, table, madeSashID, sashDNA));
        if (!sashHolder) return fail();
    }

    zRecord gui;
    xpath_for(xpath, "/app/gui/*[@name='%s']", guiName);
    if (get_dna_by_data_or_phoenix(xpath, gui, data, guiName) != 0) return fail();
    eView* root = nullptr;
    fPhoenix->NewGUIFromXMLRecord(fPurse, gui, &root);
    if (!root) {
        gui.Print(0, 0);
        return fail();
    }
    sashHolder->CreateHierarchy(root);
    sashHolder->ListenToHierarchy(sashDNA);

    zRecord menuBar;
    zString menu(window.ExistsID(kMenuBar) ? window.AsCString(kMenuBar, "")
                                           : window.AsCString(kMacMenuBar, ""));
    int foremost = fWindowManager->ForemostWindowID();
    if (menu == "foremost_window_menubar") {
        if (!foremost || fWindowManager->Menu_CopyForWindowID(foremost, menuBar) != 0)
            GetMenuBarRecord("main_menubar", menuBar);
    } else if (menu == "dialog") {
        if (parentID) fWindowManager->Menu_CopyForWindowID(parentID, menuBar);
    } else if (menu == "parent") {
        fWindowManager->Menu_CopyForWindowID(parentID, menuBar);
    } else if (menu.Length()) {
        GetMenuBarRecord(menu, menuBar);
    }

    window.SetBool("floating", floating);
    eWindow* made = fWindowManager->NewWindow(window, menuBar, parentID);
    if (!made) return fail();

    zString keymapName(window.AsCString("keymap", ""));
    zRecord keymap;
    int found = -1;
    if (keymapName == "parent" && parentID)
        found = fWindowManager->Keymap_GetForWindowID(parentID, keymap);
    else if (keymapName == "foremost_window_keymap")
        found = foremost ? fWindowManager->Keymap_GetForWindowID(foremost, keymap) : -1;
    else
        found = find_keymap(keymapName, keymap);
    if (found != 0) {
        keymap.MakeEmpty();
        found = find_keymap("map_main", keymap);
    }
    if (found == 0) made->Keymap_Set(keymap);

    eSash* installed = sashHolder.release();
    handler->AddObserver(installed);
    made->InstallSash(installed);

    zRect screen;
    if (window.AsBool("center_as_dialog", false) &&
        fWindowManager->GetScreenRectForWindow(screen, parentID) == 0) {
        zRect minMax = installed->GetMinMax();
        zRect r(0, 0, minMax.left, minMax.top);
        r.CenterInParent(screen);
        made->MoveWindowTo(r.left, r.top);
    }
    if (window.AsBool(kNoResize, false)) made->DisableResizing(true);
    AttachWindowBar(made, window);
    return made;
}

// ---- resources

int eApp::LoadFontTable(const char* resourceName) {
    zRecord table;
    if (read_xml_resource(fResources, resourceName, table) != 0) {
        StopRunning();
        return -1;
    }
    fFontManager->AddTable(table);
    return 0;
}

bool eApp::LoadIconGroups(const char* resourceName) {
    zRecord icons;
    if (read_xml_resource(fResources, resourceName, icons) != 0) return false;
    return fIconGroups->AddIcons(icons);
}

int eApp::LoadOrimRuvurer(const char* folder) {
    if (!folder) return -1;
    int result = fPlugins->LoadFromPath(folder);
    if (result != 0) return result;
    {
        jigIterator walk(*fPlugins, "eXIPlugin");
        for (walk.Init(); !walk.Done(); walk.Next()) {
            void* plugin = nullptr;
            if (walk.GetInterface(&plugin) == 0 && plugin)
                fPhoenix->RegisterEntry(new ePluginPhoenix(static_cast<eXIPlugin*>(plugin)));
        }
    }
    jigIterator walk(*fPlugins, "eXIPluginList");
    for (walk.Init(); !walk.Done(); walk.Next()) {
        void* out = nullptr;
        if (walk.GetInterface(&out) != 0 || !out) continue;
        eXIPluginList* list = static_cast<eXIPluginList*>(out);
        int count = list->EPluginCount();
        for (int i = 0; i < count; ++i)
            if (eXIPlugin* entry = list->EPluginAt(i)) fPhoenix->RegisterEntry(new ePluginPhoenix(entry));
        list->Release();
    }
    return 0;
}

// ---- messages, commands, quitting

void eApp::HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) {
    switch (what) {
    case kCommandMessage:
        if (message && message->ExistsID(kCommand)) Cmd_Execute(message->AsCString(kCommand, ""));
        break;
    case kWindowClosed:
        if (fWindowManager && fWindowManager->WindowCount() == fWindowManager->InactiveWindowCount())
            NoWindowsLeft();
        if (message && message->ExistsID(kCommand)) Cmd_Execute(message->AsCString(kCommand, ""));
        break;
    case kQuitAgreed:
        if (fWindowManager) fWindowManager->QuitEventLoop();
        StopRunning();
        break;
    default:
        break;
    }
}

bool eApp::Cmd_Execute(const char* command) {
    if (HandleCommand(command)) return true;
    if (command && zString(command) == "cmd_quit") Quit_Request();
    return false;
}

void eApp::Quit_Request() {
    if (fQuitting) return;
    fQuitting = true;
    if (!fWindowManager || !IsRunning()) {
        StopRunning();
        return;
    }
    fWindowManager->Quit_Request();
}

void eApp::Quit_Response(bool agreed) {
    if (!agreed) {
        fQuitting = false;
        return;
    }
    zRecord* quit = new zRecord;
    quit->SetInt32(zRecord::kWhatID, static_cast<int>(kQuitAgreed));
    zObserverHandler::PostNotification(ObserverID(), quit, 0);
}

void eApp::NoWindowsLeft() {
    if (fMenuBar) fMenuBar->Install(nullptr);
}

void eApp::SwitchLanguage(const char* language) {
    ePatois::Default()->LoadLanguage(language);
    fFontManager->SwitchLanguage(language);
    if (fWindowManager) fWindowManager->SwitchLanguage(language);
}

void eApp::OneShot_Start(int id, int microseconds) {
    if (fWindowManager) fWindowManager->StartOneShotForApp(id, microseconds);
}

zObserverHandler* eApp::MainThreadObserverHandler() {
    return fWindowManager ? fWindowManager->MainEventLoop_ObserverHandler() : nullptr;
}

void eApp::Version_SetCurrentVersionString(const char* version, const char* revision) {
    delete fVersion;
    fVersion = new zString(version);
    if (revision) {
        delete fRevision;
        fRevision = new zString(revision);
    }
}

const char* eApp::Version_Current() const {
    return fVersion ? fVersion->Str() : "";
}

const char* eApp::Version_SVNRevision() const {
    return fRevision ? fRevision->Str() : "";
}
