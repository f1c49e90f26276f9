#pragma once

#include "zRecord.h"

class eWindowManager;
struct eOSData;

// Request and result record of a file panel: 'what' (the message kind the
// answer comes under), 'opts' (the caller's bits, carried through), 'cont'
// ('open', 'save' or 'cncl'), one child per chosen item with 'name' = its
// path, "location" = the folder of the last one.
class eFilePanelRecord {
public:
    enum : unsigned { kOpen = z4CC("open"), kSave = z4CC("save"), kCancel = z4CC("cncl") };
    static void SetWhat(zRecord& r, unsigned what);
    static unsigned GetWhat(const zRecord& r);
    static void SetOptions(zRecord& r, unsigned options);
    static unsigned GetOptions(const zRecord& r);
    static void SetType(zRecord& r, unsigned type);
    static unsigned GetType(const zRecord& r);
    static void AppendFile(zRecord& r, const char* path);
    static int GetFileCount(const zRecord& r);
    static const char* GetFile(const zRecord& r, int index, const char* def);
    static void SetLocation(zRecord& r, const char* folder);
    static const char* GetLocation(const zRecord& r, const char* def);
    // The children by 'name', ascending byte order.
    static void Sort(zRecord& r);
};

// The open, save and choose-folder panels of one window: a sheet on the
// window when it has one, application-modal otherwise. The answer is posted
// to the observer as a copy of the request record. Main thread only.
class eFilePanel {
public:
    // A new panel (the caller owns it); the OS data stays the caller's.
    static eFilePanel* Factory(int observerID, eOSData* osData);
    // Both forget the window manager.
    static void Startup();
    static void Shutdown();
    static void SetWindowManager(eWindowManager* manager);
    static eWindowManager* WindowManager();

    eFilePanel(int observerID, eOSData* osData) : fOSData(osData), fObserverID(observerID) {}
    virtual ~eFilePanel() = default;
    eFilePanel(const eFilePanel&) = delete;
    eFilePanel& operator=(const eFilePanel&) = delete;

    // The name is not used by the open panels; the message titles the panel;
    // the folder is where it starts. 0.
    virtual int OpenFile(const zRecord& templ, const char* name, const char* message, const char* folder) = 0;
    virtual int SaveFile(const zRecord& templ, const char* name, const char* message, const char* folder) = 0;
    virtual int OpenDir(const zRecord& templ, const char* name, const char* message, const char* folder) = 0;
    virtual bool IsPanelOpen() = 0;

    void EmptyFilters();
    // A filter: a localisation key to show and "mp4", "mov;mp4" or "*".
    void AddFilter(const char* name, const char* extensions);
    const zRecord& Filters() const { return fFilters; }
    void AssignTemplate(const zRecord& templ);
    zRecord& GetNotificationRecord() { return fNotification; }
    // Posts a copy of the notification record to the observer.
    void SendNotification();

protected:
    eOSData* fOSData;

private:
    int fObserverID;
    zRecord fFilters;
    bool fHasTemplate = false;
    zRecord fNotification;
};
