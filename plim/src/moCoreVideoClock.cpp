#include "moCoreVideoClock.h"

#include "corevideo/pxDisplayLink.h"
#include "zTime.h"

#include <cstdint>

moCoreVideoClock::moCoreVideoClock() : moSystemClock(0) {
    fRecord.flags = kmoTickRender | kmoTickPresent;
    if (pxDisplayLinkCreate(0, &fLink) != 0) fLink = nullptr;
    const int64_t period = fLink ? pxDisplayLinkGetPeriod(fLink) : pxDefaultRefreshPeriod;
    fRate = 1.0e9 / static_cast<double>(period);
    if (fLink) pxDisplayLinkSetOutputCallback(fLink, &moCoreVideoClock::output_callback, this);
}

moCoreVideoClock::~moCoreVideoClock() {
    // Stops the link first: no callback runs after this.
    if (fLink) pxDisplayLinkRelease(fLink);
    if (fMaster) fMaster->Release();
}

void moCoreVideoClock::output_callback(pxDisplayLink* link, int64_t, int64_t outputTime, void* context) {
    // Video time in microseconds of the monotonic clock, at the refresh its
    // picture is shown.
    const long long period = pxDisplayLinkGetPeriod(link) / 1000;
    static_cast<moCoreVideoClock*>(context)->display_link_output(outputTime / 1000, 1000000, period,
                                                                 zTime::MicroNow());
}

void moCoreVideoClock::display_link_output(long long videoTime, long long timeScale, long long refreshPeriod,
                                           long long hostTime) {
    if (timeScale <= 0) return;
    const long long tickIndex = refreshPeriod > 0 ? videoTime / refreshPeriod : 0;
    mo_time_rec produced{};
    bool produce = false;
    moClock* masterClock = nullptr;
    {
        std::lock_guard<std::mutex> hold(fMasterLock);
        masterClock = fMaster;
        if (masterClock) masterClock->AddRef();
    }
    if (masterClock) {
        mo_time_rec master{};
        masterClock->GetTime(master);
        masterClock->Release();
        std::lock_guard<std::mutex> hold(fRecordLock);
        const long long ownMediaTime = fRecord.media_time;
        fRecord = master;
        if (fHaveMasterTime && master.media_time == fLastMasterMediaTime) {
            // The master stands still: the record's media time runs on with the display.
            fRecord.media_time = ownMediaTime + (videoTime - fLastVideoTime) * 1000000 / timeScale;
        } else {
            fRecord.tick = tickIndex;
            produce = true;
        }
        fLastMasterMediaTime = master.media_time;
        fHaveMasterTime = true;
    } else {
        std::lock_guard<std::mutex> hold(fRecordLock);
        fRecord.media_time = videoTime * 1000000 / timeScale;
        fRecord.warped_time += fWarpSkip;
        fRecord.real_time = 0;
        fRecord.tick = tickIndex;
        fRecord.scheduled_time = hostTime;
        fRecord.clock_id = ClockID();
        produce = true;
    }
    if (produce) {
        std::lock_guard<std::mutex> hold(fRecordLock);
        fRecord.flags = kmoTickRender | kmoTickPresent;
        produced = fRecord;
    }
    fLastVideoTime = videoTime;
    if (produce) ProduceTime(produced, true);
}

int moCoreVideoClock::GetTime(mo_time_rec& tick) {
    std::lock_guard<std::mutex> hold(fRecordLock);
    tick = fRecord;
    return 0;
}

int moCoreVideoClock::StartTicking(long long, const char*, char) {
    if (fLink) pxDisplayLinkStart(fLink);
    return 0;
}

void moCoreVideoClock::StopTicking() {
    if (fLink) pxDisplayLinkStop(fLink);
}

void moCoreVideoClock::WarpTimeSkip(double skip) {
    std::lock_guard<std::mutex> hold(fRecordLock);
    fWarpSkip = skip;
}

double moCoreVideoClock::CurrentWarpSkipTime() {
    std::lock_guard<std::mutex> hold(fRecordLock);
    return fWarpSkip;
}

void moCoreVideoClock::RewindMediaTime(long long) {}

void moCoreVideoClock::RewindWarpedTime(double time) {
    std::lock_guard<std::mutex> hold(fRecordLock);
    fRecord.warped_time = time;
}

double moCoreVideoClock::GetRate() {
    return fRate;
}

void moCoreVideoClock::SlaveMediaTimeFromClock(moClock* master) {
    if (master) master->AddRef();
    moClock* previous;
    {
        std::lock_guard<std::mutex> hold(fMasterLock);
        previous = fMaster;
        fMaster = master;
    }
    {
        std::lock_guard<std::mutex> hold(fRecordLock);
        fHaveMasterTime = false;
    }
    if (previous) previous->Release();
}
