#pragma once

#include "zColor.h"

class eDialogGlass;
class eFilePanel;
class eDialogOptions;
class eGlass;
class ePopupWindowGlass;
class eRootView;
class eSash;
class eView;
class ePhoenix;
class eResources;
class zObserverRouterBase;
class zPoint;
class zRecord;
class zRect;
class zString;
struct ePurse;

// A scoped GUI lock over a glass's window: Begin takes the write lock (mode
// bit 4) and then the read lock (bit 2); End releases them in reverse.
class eGlassRWLock {
public:
    enum : unsigned char { kWrite = 4, kRead = 2 };
    static eGlassRWLock* Factory(eGlass* glass, unsigned char mode);
    eGlassRWLock(eGlass* glass, unsigned char mode) : fMode(mode), fGlass(glass) {}
    // Releases nothing: only forgets the glass.
    virtual ~eGlassRWLock() { fGlass = nullptr; }
    void Begin();
    void End();
    unsigned char Mode() const { return fMode; }

private:
    unsigned char fMode;
    eGlass* fGlass;
};

// A window controller: moves data between records and views, takes
// commands, answers close requests and receives the window's timers. A
// glass never owns views: it reaches them through its sash by id or name.
// It belongs to the sash it is embedded in. Main thread (or the window's
// message thread) only.
class eGlass {
public:
    explicit eGlass(ePurse* purse = nullptr);
    virtual ~eGlass();
    eGlass(const eGlass&) = delete;
    eGlass& operator=(const eGlass&) = delete;

    virtual void SetOwnerSash(eSash* sash) { fSash = sash; }
    eSash* Sash() const { return fSash; }
    ePurse* Purse() const { return fPurse; }
    eResources* Resources() const;
    eGlassRWLock* Lock() const { return fLock; }
    zRecord& Data() { return *fData; }

    virtual bool WindowPositionIsPointInPrefs() { return false; }
    virtual void GetWindowInformation(zRecord&) {}
    virtual void SetWindowInformation(const zRecord&) {}
    virtual void WindowShown(bool) {}
    // The window is asked to close: answer through State_CloseResponse,
    // now or later. The base agrees at once.
    virtual void State_CloseRequest();
    virtual bool DialogStopsApplicationClose() { return true; }
    virtual void Activate(bool) {}
    // Called when embedded and when taken out of a sash.
    virtual void InstallHandlers() {}
    virtual void RemoveHandlers() {}
    // True when taken.
    virtual bool HandleCommand(const char*) { return false; }
    virtual bool handle_Default(unsigned, zRecord*, zRecord*, zRecord*) { return false; }
    // The time in milliseconds since 1970.
    virtual void Ticker_Tick(long long) {}
    virtual void Prefs_Changed(zRecord&) {}
    virtual void Menu_RebuildItem(zRecord&, const char*, const char*) {}
    virtual bool TooltipForView(eView&, zString&, zRect&, zPoint&) { return false; }
    virtual void OneShot_Fire() {}
    virtual void WindowModalAlert_Response(int, int, bool) {}
    virtual void WindowModalRequest_Response(int, int, const char*) {}
    virtual void WindowModalCustom_Response(int, const zRecord&) {}
    virtual int EmbedIntoView(ePhoenix&, eView&) { return -1; }
    virtual void PopupWindowCustom_Response(int, const zRecord&) {}
    virtual void SaveWindowInformation() {}
    virtual void SwitchLanguage(const char*) {}

    // ---- through the sash
    int LockWrite();
    int UnlockWrite();
    int LockRead();
    int UnlockRead();
    eView* ViewByID(int id);
    eView* ViewFindByName(const char* name);
    int ViewIDByName(const char* name);
    eRootView* RootView();
    // The router owns the handler; 0 (handler released) when no view has the name.
    int AddViewHandler(zObserverRouterBase* handler, const char* viewName, unsigned variable);
    void AddViewHandlerByID(zObserverRouterBase* handler, int id, unsigned variable);
    void RemoveViewHandler(const char* viewName);
    void RemoveViewHandlerByID(int id);
    void ObserveView(int id, unsigned variable);
    void SetTitle(const zString& title);
    void DisableResize(bool disable);
    void EmbedGlass(eGlass* glass);
    eGlass* RemoveGlass(eGlass* glass);
    void TriggerCloseWindow();
    void TriggerCommand(const char* command);
    // The window's timers: 0, or -1 when another glass holds it (the ticker: any glass).
    int Ticker_Start(int intervalMs);
    int Ticker_Stop();
    int OneShot_Start(int delayMs);
    zRecord* Menu_FindByName(const char* name);
    zRecord* Menu_FindByCommand(const char* command);
    zRecord* MenuBar_Get();
    int WindowID();
    int SashObserverID();
    // The window's file panel (made on first use, filters emptied); null without a sash or a window.
    eFilePanel* FilePanel();
    bool AnyWindowDialogsActive();
    bool AnyWindowPopupWindowsActive();
    bool IsWindowActive();
    // Queued on the window: 0, or -1 without a sash or a window to show them
    // on; the answer comes to the matching _Response with the tag.
    int WindowModalAlert(eDialogOptions& options);
    int WindowModalRequest(eDialogOptions& options);
    int WindowModalCustom_Request(int what, const char* windowName, const char* guiName, eDialogGlass* glass,
                                  const zRecord* data);
    int PopupWindowCustom_Request(int what, const char* windowName, const char* guiName, zPoint& where,
                                  ePopupWindowGlass* glass, const zRecord* description, zRect* safeClickRect);
    // Shown at once, waiting for the button value (0 without a sash).
    int AppModalAlert(eDialogOptions& options);
    void State_CloseResponse(bool mayClose);

    // ---- data to screen and screen to data (notification mode 2 for writes)
    void DataToScreen_Title(int id, const char* text);
    const char* ScreenToData_Title(int id, const char* dflt, char (*buffer)[64]);
    void DataToScreen_TitleInt32(int id, int value);
    int ScreenToData_TitleInt32(int id, int dflt);
    void DataToScreen_Text(int id, const char* text);
    const char* ScreenToData_Text(int id, const char* dflt, char (*buffer)[64]);
    void DataToScreen_TextInt32(int id, int value);
    int ScreenToData_TextInt32(int id, int dflt);
    void DataToScreen_ComboFloat(int id, float value);
    float ScreenToData_ComboFloat(int id, float dflt);
    void DataToScreen_Checkbox(int id, bool value);
    bool ScreenToData_Checkbox(int id, bool dflt);
    void DataToScreen_Slider(int id, float value);
    float ScreenToData_Slider(int id, float dflt);
    void DataToScreen_Popup(int id, int index);
    int ScreenToData_Popup(int id, int dflt);
    void DataToScreen_SetSelected(int id, int index);
    int ScreenToData_Selected(int id, int dflt);
    void DataToScreen_Color(int id, const zColor& colour);
    zColor ScreenToData_Color(int id, const zColor& dflt);
    void DataToScreen_SetVisibility(int id, bool visible);
    void DataToScreen_Ghost(int id, bool ghosted);
    void ghost_view(int id, bool ghosted);

    // ---- popup views
    int Init_Popup(const char* viewName, const zRecord& items);
    void DataToScreen_PopupByCmd(int id, const char* command, zRecord* items);
    const char* ScreenToData_PopupCmd(int id, const char* dflt, zString& out, zRecord* items);
    int DataToScreen_PopupTitle(int id, const char* title, bool flag);
    int DataToScreen_PopupIntTitle(int id, int value);
    const char* ScreenToData_PopupTitle(int id, const char* dflt, unsigned variable, char (*buffer)[64]);
    int ScreenToData_PopupIntTitle(int id, int dflt);
    int ScreenToData_CopyCurrentPopupItem(int id, zRecord& out);
    void DoPopupNowOnButton(const char* viewName, const zRecord& items, bool restore);

    // ---- radio groups (views carrying the group's name in 'rgrp')
    void ListenToRadioGroup(const char* group);
    int ScreenToData_RadioGroup(const char* group, const char* key, int dflt);
    void DataToScreen_RadioGroup(const char* group, const char* key, int value);

private:
    ePurse* fPurse;
    eSash* fSash = nullptr;
    eGlassRWLock* fLock;
    zRecord* fData;
};
