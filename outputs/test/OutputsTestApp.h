// The application as the destinations, their settings windows and the preset
// store see it: the function table over the application base, whose
// preference record follows its file. Visibility, user destinations, the
// partner-list cache and the preset choices are kept in that record as the
// application keeps them, so what a test reads back is what the file holds.
#pragma once

#include "bApp.h"
#include "eAppInfo.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "gxAppFunctions.h"
#include "gxPrefs.h"
#include "zRecord.h"

class OutputsTestApp : public bApp, public gxAppFunctions {
public:
    // eApp
    int ProcessCmdLine(zRecord*) override { return 0; }
    const char* AppTypeString() override { return "pro"; }
    void FillAppInfo(zRecord& info) override {
        info.SetCString("prefs", "net.orvelle.halvane.xml");
        info.SetCString("name", "Halvane");
        info.SetCString("documentExtension", "hlvd");
    }

    // bBeamFunctions
    void ShowHelpHTML(const char*, const char*) override {}
    int OpenWindowWithGlass(const char*, const char*, eGlass* glass, int) override {
        delete glass;
        return -1;
    }
    ePhoenix* GetPhoenix() override { return store ? store : bApp::GetPhoenix(); }

    // gxAppFunctions
    // The rest of the table: services the destinations do not reach here.
    gxSourcesManager* SourceManager() override { return nullptr; }
    bShotTemplateManager* TemplateManager() override { return nullptr; }
    roRendererFactory* GetRendererFactory() override { return nullptr; }
    gxMediaSystem* GetMediaSystem() override { return nullptr; }
    void SetWindowAsDirty(int, bool) override {}
    void SetLiveWindowResizing(bool) override {}
    void CreateDestinationList(gxBasket*, int, std::vector<gxDestination*>&) override {}
    void CreateCompleteDestinationList(gxBasket*, int, std::vector<gxDestination*>&) override {}
    void UpdateDestinationList(gxBasket*, int, std::vector<gxDestination*>&) override {}
    gxDestinationManager* GetDestinationManager() override { return nullptr; }
    int OpenPreferences(const char*) override { return -1; }
    eGlass* GetShotEditorGlass() override { return nullptr; }
    void ResetTitlePosiiton() override {}
    bool IsOutputtingAnything() override { return outputting; }
    zRecord* ApplicationInfo() override { return &AppInfo()->Record(); }
    gxBasket* FrontmostBasket() override { return nullptr; }
    void SetFrontmostBasket(gxBasket*) override {}
    int OpenTutorialDocument() override { return -1; }
    void OpenTutorialHTML() override {}
    void OpenHelpHTML() override {}
    int OpenDocumentWindow(gxBasket*) override { return -1; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    bool GetDialogCheckbox(const char* key) override { return bPrefs(prefs()).GetDialogCheckbox(key); }
    void ForceRedrawWindow(int) override {}
    void SetDialogCheckbox(const char* key, bool value) override {
        bPrefs(prefs()).SetDialogCheckbox(key, value);
        prefs_save();
    }
    int MaxShotLayerCount() override { return 7; }
    void GetPresenterSettings(int&, int&) override {}
    bool DestinationIsVisible(const char* name) override {
        return gxPrefs(prefs()).DestinationIsVisible(name);
    }
    void SetDestinationVisibilityState(const char* name, bool shown) override {
        gxPrefs(prefs()).SetDestinationVisibilityState(name, shown);
        prefs_save();
    }
    void SetDestinationVisibilityDefaultState(const char* name, bool shown) override {
        if (!gxPrefs(prefs()).DestinationVisibilityWasSet(name)) SetDestinationVisibilityState(name, shown);
    }
    int GetVisibiltyCount() override { return gxPrefs(prefs()).GetVisibilityCount(); }
    void AddUserDestination(const char* name) override {
        gxPrefs(prefs()).AddUserDestination(name);
        prefs_save();
    }
    void RemoveUserDestination(const char* name) override {
        gxPrefs(prefs()).RemoveUserDestination(name);
        prefs_save();
    }
    void GetUserDestinationList(zList<const char*>& out) override {
        gxPrefs(prefs()).GetUserDestinationList(out);
    }
    bool IsPresetVisible(const char* name) override { return gxPrefs(prefs()).IsPresetVisible(name); }
    void SetPresetVisiblityState(const char* name, bool shown, bool save) override {
        gxPrefs(prefs()).SetPresetVisiblityState(name, shown);
        if (save) prefs_save();
    }
    bool IsVirtualMicrophoneInstalled() override { return false; }
    int SaveSourceSettings(const char*, const char*, const zRecord&) override { return -1; }
    int GetSourceSettings(const char*, const char*, zRecord&) override { return -1; }
    bool GetLiveIconState() override { return true; }
    void SetLiveIconCacheState(bool) override {}
    int GetLiveIconFPS() override { return 15; }
    bool RestartMicOnBroadcast() override { return false; }
    void GetSourceSettingsDimensions(int&, int&) override {}
    void SetReplayPreferences(const zRecord& replay) override { Prefs_SetGroup("replay", replay); }
    void GetReplayPreferences(zRecord& out) override { Prefs_GetGroup("replay", out); }
    int ConvertToScreen(int, zRect*, const zRect&) override { return -1; }
    const zRecord* GetVirtualCameraApplicationRestrictions() override { return nullptr; }
    int CreateVirtualCameraPrefs() override { return -1; }
    int GetVirtualCameraVideoPrefs(unsigned&, unsigned&, bool&) override { return -1; }
    int SetVirtualCameraVideoPrefs(unsigned, unsigned, bool) override { return -1; }
    int GetVirtualCameraAudioPrefs(bool*, bool*) override { return -1; }
    int SetVirtualCameraAudioPrefs(const bool*, const bool*) override { return -1; }

    zRecord* LoadPreferences() override { return prefs_load(); }
    int SavePreferences() override { return prefs_save(); }
    bool SupportsDynamicAffiliates() override { return false; }
    void SetAffiliateCache(const char* data) override {
        gxPrefs(prefs()).SetAffiliateCache(data);
        prefs_save();
    }
    void GetAffiliateCache(zString& out) override { out = gxPrefs(prefs()).GetAffiliateCache(""); }
    ePhoenix* GuiStore() override { return GetPhoenix(); }
    const char* ProductType() override { return AppTypeString(); }
    eWindowManager* Windows() const override { return window_manager(); }
    // The stored window is fronted when open; otherwise made from the store's
    // description with the glass embedded, the preferences and the class
    // placement applied (the application's own rule).
    int OpenSingleWindow(int& storedID, const char* window, const char* view, unsigned windowClass,
                         eGlass* glass) override {
        eWindowManager* manager = Windows();
        if (storedID != 0 && manager && manager->MakeWindowForemost(storedID) == 0) {
            delete glass;
            return 0;
        }
        eWindow* made = NewWindow(window, view, nullptr, 0, false, nullptr);
        if (!made) {
            delete glass;
            return -1;
        }
        if (glass) made->EmbedGlass(glass);
        storedID = made->WindowID();
        made->Prefs_Changed(*prefs());
        if (windowClass && manager) manager->SetWindowInfoForClass(made, windowClass);
        return 0;
    }

    // What the tests set: the window manager windows go to (the base's when
    // null), the store of GUI descriptions and whether anything is output.
    eWindowManager* windows = nullptr;
    ePhoenix* store = nullptr;
    bool outputting = false;

protected:
    eWindowManager* window_manager() const override { return windows ? windows : bApp::window_manager(); }
    zRecord* prefs() { return PrefsRecord() ? PrefsRecord() : prefs_load(); }
};
