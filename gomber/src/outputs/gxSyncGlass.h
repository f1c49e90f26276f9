#pragma once

#include "eDataGlass.h"

class eDialogOptions;
class gxBasket;

// The sync measurement window: asks every running output of one document to
// measure how far its audio and video are apart, and shows the last, the
// largest, the mean and the standard deviation of the offsets it reports and
// their count. Destroying the glass asks the outputs to stop.
class gxSyncGlass : public eDataGlass {
public:
    static constexpr unsigned kWindowClass = 0x65766C67; // 'evlg'
    static constexpr const char* kWindowName = "sync_gui_window";
    static constexpr const char* kGuiName = "sync_gui";
    static constexpr unsigned kMeasurement = 0x73796E63; // 'sync'

    // The basket is not referenced; the opener keeps it while the window lives.
    gxSyncGlass(ePurse& purse, gxBasket* basket);
    ~gxSyncGlass() override;

    void InstallHandlers() override;
    bool HandleCommand(const char*) override { return false; }
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    bool WindowPositionIsPointInPrefs() override { return true; }

    void start();
    void stop();
    bool Running() const { return fRunning; }
    double Count() const { return fCount; }
    double Last() const { return fLast; }
    double Largest() const { return fLargest; }
    double Mean() const { return fCount > 0 ? fSum / fCount : 0.0; }
    double StandardDeviation() const;

protected:
    // The window-modal alert; a test replaces it to see it.
    virtual int alert(eDialogOptions& options);

private:
    // Sends the request to every outputting output: true when one took it.
    bool send(const char* method);
    void show();

    gxBasket* fBasket;
    bool fRunning = false;
    double fCount = 0, fLast = 0, fSum = 0, fLargest = 0, fMoment = 0;
};
