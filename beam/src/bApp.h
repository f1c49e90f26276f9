#pragma once

#include "bPrefs.h"
#include "eApp.h"

class zRecord;

// The application base between the GUI framework's application and the
// application object: it owns the preferences record and its file, and gives
// typed access to the preference groups. The record follows the file: every
// group read loads the file again, every change writes it at once.
class bApp : public eApp {
public:
    static constexpr int kMaxRecentDocuments = 15;

    bApp();
    ~bApp() override;

    int Startup() override;
    bool HandleCommand(const char* command) override;

    virtual int Prefs_GetGroup(const char* name, zRecord& out);
    virtual void Prefs_SetGroup(const char* name, const zRecord& group);
    virtual bPrefs::General& Prefs_GetGeneral(bPrefs::General& view);
    virtual bPrefs::Performance& Prefs_GetPerformance(bPrefs::Performance& view);
    virtual bPrefs::Advanced& Prefs_GetAdvanced(bPrefs::Advanced& view);
    virtual bPrefs::Update& Prefs_GetUpdate(bPrefs::Update& view);
    virtual bPrefs::MRU& Prefs_GetMRU(bPrefs::MRU& view);
    virtual void Prefs_Save();
    virtual void GenerateDetailedTraceLogData();
    // Called after every announced preference change.
    virtual void handle_prefs_changed() {}

    void MRU_AddDocument(const char* path);
    void MRU_RemoveDocument(const char* path);

    // Loads the file into the record (made on first use); an empty result
    // falls back to the legacy file. The record stays owned by the base.
    zRecord* prefs_load();
    int prefs_save();
    zRecord* PrefsRecord() const { return fPrefs; }

private:
    const char* prefs_file_name();
    zRecord* fPrefs = nullptr;
};
