#pragma once

#include "bPrefs.h"

class ePhoenix;
class eGlass;
class zRecord;
struct ePurse;

// The services of the application base as the lower layers see them. The one
// object behind it is the application object; holders never delete it.
class bBeamFunctions {
public:
    virtual ~bBeamFunctions() = default;
    virtual void ShowHelpHTML(const char* page, const char* anchor) = 0;
    virtual ePhoenix* GetPhoenix() = 0;
    virtual ePurse* GetPurse() = 0;
    virtual void ForceAppModal_Begin() = 0;
    virtual void ForceAppModal_End() = 0;
    virtual int Prefs_GetGroup(const char* name, zRecord& group) = 0;
    virtual void Prefs_SetGroup(const char* name, const zRecord& group) = 0;
    virtual int OpenWindowWithGlass(const char* window, const char* gui, eGlass* glass, int options) = 0;
    virtual const char* VersionCheck_Current() = 0;
    virtual bool Version_ShouldOfferUpgrade() = 0;
    virtual void Version_SetUpgradeOffered(bool offered) = 0;
    virtual bPrefs::General& Prefs_GetGeneral(bPrefs::General& view) = 0;
    virtual bPrefs::Performance& Prefs_GetPerformance(bPrefs::Performance& view) = 0;
    virtual bPrefs::Advanced& Prefs_GetAdvanced(bPrefs::Advanced& view) = 0;
    virtual bPrefs::Update& Prefs_GetUpdate(bPrefs::Update& view) = 0;
    virtual bPrefs::MRU& Prefs_GetMRU(bPrefs::MRU& view) = 0;
    virtual void Prefs_Save() = 0;
    // The background version check and the log upload: started, asked for their
    // state, and observers added that are told of their result.
    virtual void VersionCheck_Start() = 0;
    virtual int VersionCheck_Status(unsigned* flags) = 0;
    virtual void VersionCheck_AddObserver(int observer) = 0;
    virtual void LogUpload_Start() = 0;
    virtual int LogUpload_Status(unsigned* flags) = 0;
    virtual void LogUpload_AddObserver(int observer) = 0;
    virtual void GenerateDetailedTraceLogData() = 0;
    virtual bool RedirectToWindow_HandleCommand(int window, const char* command) = 0;
    virtual void RedirectToWindow_Menu_RebuildItem(int window, zRecord& menu, const char* menuName,
                                                   const char* command) = 0;
};
