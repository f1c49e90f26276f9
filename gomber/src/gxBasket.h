#pragma once

#include "zRefCount.h"

#include <memory>
#include <string>

class bWorkerThread;
class gxScriptedShow;
class gxEventDocLog;
class zMetricsXI;

// One open document with its runtime. Reference counted: the application's
// list of open documents holds one reference, the frontmost basket another.
// So far it holds the document's file, names, window and worker thread; the
// show document and its actions join it as they are built.
class gxBasket : public zRefCount {
public:
    gxBasket();
    ~gxBasket() override;

    int BasketID() const { return fID; }
    int WindowID() const { return fWindowID; }
    void SetWindowID(int id) { fWindowID = id; }
    const char* FileName() const { return fFileName.c_str(); }
    void SetFileName(const char* path) { fFileName = path ? path : ""; }
    const char* PrettyName() const { return fPrettyName.c_str(); }
    void SetPrettyName(const char* name) { fPrettyName = name ? name : ""; }
    bWorkerThread* WorkerThread() const { return fWorker.get(); }
    // Control and Command held together: the auto-live takes the next shot
    // live while they are down.
    void AutoLive_UserPressedSpecialKey(bool down) { fSpecialKeyDown = down; }
    bool AutoLive_SpecialKeyDown() const { return fSpecialKeyDown; }
    // The show as scripts reach it (not owned; none until a show is loaded).
    gxScriptedShow* ScriptedShow() const { return fShow; }
    void SetScriptedShow(gxScriptedShow* show) { fShow = show; }
    // The document's metrics, handed to the renderers its factories make.
    zMetricsXI* Metrics() const;

private:
    int fID;
    int fWindowID = 0;
    std::string fFileName;
    std::string fPrettyName;
    bool fSpecialKeyDown = false;
    gxScriptedShow* fShow = nullptr;
    std::unique_ptr<bWorkerThread> fWorker;
    gxEventDocLog* fMetrics; // one reference, released with the document
};
