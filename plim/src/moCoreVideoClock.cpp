#include "moCoreVideoClock.h"

#include "corevideo/pxDisplayLink.h"
#include "zTime.h"

#include <cstdint>

moCoreVideoClock::moCoreVideoClock() : moSystemClock(0) {
    m_record.flags = kmoTickRender | kmoTickPresent;
    if (pxDisplayLinkCreate(0, &m_link) != 0) m_link = nullptr;
    const int64_t period = m_link ? pxDisplayLinkGetPeriod(m_link) : pxDefaultRefreshPeriod;
    m_rate = 1.0e9 / static_cast<double>(period);
    if (m_link) pxDisplayLinkSetOutputCallback(m_link, &moCoreVideoClock::output_callback, this);
}

moCoreVideoClock::~moCoreVideoClock() {
    // Stops the link first: no callback runs after this.
    if (m_link) pxDisplayLinkRelease(m_link);
    if (m_master) m_master->Release();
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
        std::lock_guard<std::mutex> hold(m_masterLock);
        masterClock = m_master;
        if (masterClock) masterClock->AddRef();
    }
    if (masterClock) {
        mo_time_rec master{};
        masterClock->GetTime(master);
        masterClock->Release();
        std::lock_guard<std::mutex> hold(m_recordLock);
        const long long ownMediaTime = m_record.media_time;
        m_record = master;
        if (m_haveMasterTime && master.media_time == m_lastMasterMediaTime) {
            // The master stands still: the record's media time runs on with the display.
            m_record.media_time = ownMediaTime + (videoTime - m_lastVideoTime) * 1000000 / timeScale;
        } else {
            m_record.tick = tickIndex;
            produce = true;
        }
        m_lastMasterMediaTime = master.media_time;
        m_haveMasterTime = true;
    } else {
        std::lock_guard<std::mutex> hold(m_recordLock);
        m_record.media_time = videoTime * 1000000 / timeScale;
        m_record.warped_time += m_warpSkip;
        m_record.real_time = 0;
        m_record.tick = tickIndex;
        m_record.scheduled_time = hostTime;
        m_record.clock_id = ClockID();
        produce = true;
    }
    if (produce) {
        std::lock_guard<std::mutex> hold(m_recordLock);
        m_record.flags = kmoTickRender | kmoTickPresent;
        produced = m_record;
    }
    m_lastVideoTime = videoTime;
    if (produce) ProduceTime(produced, true);
}

int moCoreVideoClock::GetTime(mo_time_rec& tick) {
    std::lock_guard<std::mutex> hold(m_recordLock);
    tick = m_record;
    return 0;
}

int moCoreVideoClock::StartTicking(long long, const char*, char) {
    if (m_link) pxDisplayLinkStart(m_link);
    return 0;
}

void moCoreVideoClock::StopTicking() {
    if (m_link) pxDisplayLinkStop(m_link);
}

void moCoreVideoClock::WarpTimeSkip(double skip) {
    std::lock_guard<std::mutex> hold(m_recordLock);
    m_warpSkip = skip;
}

double moCoreVideoClock::CurrentWarpSkipTime() {
    std::lock_guard<std::mutex> hold(m_recordLock);
    return m_warpSkip;
}

void moCoreVideoClock::RewindMediaTime(long long) {}

void moCoreVideoClock::RewindWarpedTime(double time) {
    std::lock_guard<std::mutex> hold(m_recordLock);
    m_record.warped_time = time;
}

double moCoreVideoClock::GetRate() {
    return m_rate;
}

void moCoreVideoClock::SlaveMediaTimeFromClock(moClock* master) {
    if (master) master->AddRef();
    moClock* previous;
    {
        std::lock_guard<std::mutex> hold(m_masterLock);
        previous = m_master;
        m_master = master;
    }
    {
        std::lock_guard<std::mutex> hold(m_recordLock);
        m_haveMasterTime = false;
    }
    if (previous) previous->Release();
}
