#pragma once

#include "bBeamFunctions.h"
#include "bPrefs.h"
#include "eApp.h"

class bRPC_LogUpload;
class bRPC_VersionCheck;
class eWindowManager;
class zRecord;
class zString;

// The application base between the GUI framework's application and the
// application object: it owns the preferences record and its file, and gives
// typed access to the preference groups. The record follows the file: every
// group read loads the file again, every change writes it at once.
class bApp : public eApp, public bBeamFunctions {
public:
    static constexpr int kMaxRecentDocuments = 15;

    bApp();
    ~bApp() override;

    int Startup() override;
    bool HandleCommand(const char* command) override;
    // The "window" menu lists the open windows after its fixed items; their
    // items are enabled in any menu.
    void Menu_RebuildItem(zRecord& menu, const char* menuName, const char* command) override;

    // bBeamFunctions
    ePhoenix* GetPhoenix() override { return Phoenix(); }
    ePurse* GetPurse() override { return Purse(); }
    void ForceAppModal_Begin() override;
    void ForceAppModal_End() override;
    int Prefs_GetGroup(const char* name, zRecord& out) override;
    void Prefs_SetGroup(const char* name, const zRecord& group) override;
    const char* VersionCheck_Current() override { return Version_Current(); }
    bool Version_ShouldOfferUpgrade() override;
    void Version_SetUpgradeOffered(bool) override { fUpgradeOffered = true; }
    bPrefs::General& Prefs_GetGeneral(bPrefs::General& view) override;
    bPrefs::Performance& Prefs_GetPerformance(bPrefs::Performance& view) override;
    bPrefs::Advanced& Prefs_GetAdvanced(bPrefs::Advanced& view) override;
    bPrefs::Update& Prefs_GetUpdate(bPrefs::Update& view) override;
    bPrefs::MRU& Prefs_GetMRU(bPrefs::MRU& view) override;
    void Prefs_Save() override;
    void GenerateDetailedTraceLogData() override;
    bool RedirectToWindow_HandleCommand(int window, const char* command) override;
    void RedirectToWindow_Menu_RebuildItem(int window, zRecord& menu, const char* menuName,
                                           const char* command) override;
    // The update check and the log upload run in the background; their
    // outcomes come back as 'whVC' and 'whLU' messages to the application.
    void VersionCheck_Start() override;
    int VersionCheck_Status(unsigned* flags) override;
    void VersionCheck_AddObserver(int observer) override;
    void LogUpload_Start() override;
    int LogUpload_Status(unsigned* flags) override;
    void LogUpload_AddObserver(int observer) override;
    void HandleMessage(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;

    // Called after every announced preference change.
    virtual void handle_prefs_changed() {}

    // Whether a feature is available: flags 1 needs a recent system (always
    // met here), 2 needs fragment support of the output device, told by its
    // record's "ro:has_fragment". Otherwise the title and message say why.
    bool FeatureCheck(const zRecord* device, zString& title, zString& message, const char* featureKey,
                      int flags);
    bool FeatureCheckWithModalAlert(const zRecord* device, const char* featureKey, int flags);

    void MRU_AddDocument(const char* path);
    void MRU_RemoveDocument(const char* path);

    // Loads the file into the record (made on first use); an empty result
    // falls back to the legacy file. The record stays owned by the base.
    zRecord* prefs_load();
    int prefs_save();
    zRecord* PrefsRecord() const { return fPrefs; }

protected:
    // The manager the window commands and the window menu work on.
    virtual eWindowManager* window_manager() const { return WindowManager(); }

private:
    const char* prefs_file_name();
    zRecord* fPrefs = nullptr;
    bRPC_LogUpload* fLogUpload;
    bRPC_VersionCheck* fVersionCheck;
    bool fUpgradeOffered = false;
};
