#include "gxseTimeWatcher.h"

#include "zObserverHandler.h"
#include "zRecord.h"
#include "zStringID.h"

bool gxseTimeWatcher::Report(unsigned clock, long long time) {
    std::lock_guard<std::mutex> hold(fLock);
    long long& last = fLast[clock]; // 0 for a clock seen for the first time
    if (time < last || time - last < kInterval) return false;
    last = time;
    return true;
}

int gxseTimeWatcher::ReceiveTime(const mo_time_rec& tick) {
    if (!Report(tick.clock_id, tick.media_time)) return 0;
    auto* message = new zRecord;
    message->SetInt32(zRecord::kWhatID, static_cast<int>(kMessage));
    message->SetInt64("clock_media_time", tick.media_time);
    message->SetInt32("clock_id", static_cast<int>(tick.clock_id));
    zObserverHandler::PostNotification(fObserver, message, static_cast<unsigned>(zStringID::ID("clock_media_time")));
    return 0;
}
