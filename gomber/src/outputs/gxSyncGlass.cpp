#include "gxSyncGlass.h"

#include "eDialog.h"
#include "ePatois.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "zList.h"
#include "zRecord.h"

#include <cmath>

namespace {

constexpr unsigned kObserverKey = 0x6F624944; // 'obID'

// The view's title as an int32, truncated toward zero.
void show_value(eGlass& glass, const char* view, double value) {
    if (int id = glass.ViewIDByName(view)) glass.DataToScreen_TitleInt32(id, static_cast<int>(value));
}

} // namespace

gxSyncGlass::gxSyncGlass(ePurse& purse, gxBasket* basket) : eDataGlass(purse), fBasket(basket) {}

gxSyncGlass::~gxSyncGlass() {
    stop();
}

void gxSyncGlass::InstallHandlers() {
    start();
}

int gxSyncGlass::alert(eDialogOptions& options) {
    return WindowModalAlert(options);
}

bool gxSyncGlass::send(const char* method) {
    gxActions* actions = fBasket ? fBasket->Actions() : nullptr;
    if (!actions) return false;
    zList<int> ids;
    actions->OutputtingUniqueIDs(ids);
    bool taken = false;
    for (int id : ids) {
        zRecord request, reply;
        request.SetCString("method", method);
        request.SetInt32(kObserverKey, SashObserverID());
        if (actions->OutputStatisticsControl(id, request, reply)) taken = true;
    }
    return taken;
}

void gxSyncGlass::start() {
    if (fRunning) return;
    fCount = fLast = fSum = fLargest = fMoment = 0;
    if (send("startSync")) {
        fRunning = true;
        return;
    }
    const char* text = ePatois::Lookup("p_syncglass_start_message");
    eDialogOptions options(0, text, "", true);
    alert(options);
}

void gxSyncGlass::stop() {
    if (!fRunning) return;
    send("stopSync");
    fRunning = false;
}

double gxSyncGlass::StandardDeviation() const {
    return fCount > 0 ? std::sqrt(fMoment / fCount) : 0.0;
}

bool gxSyncGlass::handle_Default(unsigned what, zRecord* message, zRecord*, zRecord*) {
    if (what != kMeasurement || !message) return false;
    const double d = message->AsDouble("diff_ms", 0.0);
    const double oldMean = fCount > 0 ? fSum / fCount : 0.0;
    fLast = d;
    fSum += d;
    fCount += 1;
    // The largest by the size of the whole milliseconds; a tie takes the new one.
    if (!(std::fabs(std::trunc(fLargest)) > std::fabs(std::trunc(d)))) fLargest = d;
    fMoment += (d - oldMean) * (d - fSum / fCount);
    show();
    return true;
}

void gxSyncGlass::show() {
    LockWrite();
    show_value(*this, "gx_sync_last", fLast);
    show_value(*this, "gx_sync_max", fLargest);
    show_value(*this, "gx_sync_avg", fSum / fCount);
    show_value(*this, "gx_sync_count", fCount);
    show_value(*this, "gx_sync_stddev", StandardDeviation());
    UnlockWrite();
}
