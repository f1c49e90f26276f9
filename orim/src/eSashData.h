#pragma once

#include "zRecord.h"
#include "zString.h"

class zTable;

// The table "windowsash" through which sashes and the window manager exchange
// window state: one record per sash (the record id is the sash id). A sash
// writes a variable; the table tells the window manager's observer, which
// acts on the window. Every operation locks the table and answers 0, or -1
// when no record has the sash id (a reader then leaves its output alone).
class eSashData {
public:
    // Variables of a sash record.
    static constexpr unsigned kWindowID = z4CC("wnID");
    static constexpr unsigned kTitle = z4CC("titl");
    static constexpr unsigned kMinMax = z4CC("mima");
    static constexpr unsigned kNoResize = z4CC("No+-");
    static constexpr unsigned kResizeBy = z4CC("szby");
    static constexpr unsigned kTicker = z4CC("TMms");
    static constexpr unsigned kOneShot = z4CC("ONEm");
    static constexpr unsigned kCommand = z4CC("cmd.");
    static constexpr unsigned kClose = z4CC("clos");
    static constexpr unsigned kTriggerClose = z4CC("tgCl");
    static constexpr unsigned kCanClose = z4CC("clok");
    static constexpr unsigned kSnapshot = z4CC("snap");

    eSashData();
    ~eSashData();
    eSashData(const eSashData&) = delete;
    eSashData& operator=(const eSashData&) = delete;

    zTable* Table() const { return fTable; }

    // Subscribes the observer to every variable of every record.
    int Observe(int observerID);
    int StopObserving(int observerID);
    // A new empty record; answers its id, the sash id.
    int AddSash();
    int RemoveSash(int sashID);
    int RemoveSashByWindowID(int windowID);

    int SetWindowID(int sashID, int windowID);
    int GetWindowID(int sashID, int* windowID);
    int SetTitle(int sashID, const zString& title);
    int GetTitle(int sashID, zString* title);
    int SetMinMax(int sashID, const zRect& minMax);
    int GetMinMax(int sashID, zRect* minMax);
    int SetDisableResize(int sashID, bool disable);
    int GetDisableResize(int sashID, bool* disable);
    int SetResizeByRequest(int sashID, const zRect& delta);
    int GetResizeByRequest(int sashID, zRect* delta);
    int SetTicker(int sashID, int milliseconds);
    int GetTicker(int sashID, int* milliseconds);
    int SetOneShotTimer(int sashID, int milliseconds);
    int GetOneShotTimer(int sashID, int* milliseconds);
    int TriggerCommand(int sashID, const char* command);
    int Close(int sashID);
    int TriggerClose(int sashID);
    int CanClose(int sashID, bool mayClose);
    int TriggerSnapshot(int sashID, const zRect& rect, const char* filename, bool isWindow);

private:
    template <class F> int write(int sashID, F&& change);
    template <class F> int read(int sashID, F&& get);

    zTable* fTable;
};
