#include "roRecycleManager.h"

#include "foundation/fdRunLoop.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "zTime.h"

#include <algorithm>

namespace {

roRecycleManager* g_default = nullptr;

} // namespace

roRecycleManager* roRecycleManager::Default() {
    if (!g_default) g_default = new roRecycleManager;
    return g_default;
}

void roRecycleManager::DeleteDefault() {
    delete g_default;
    g_default = nullptr;
}

roRecycleManager::roRecycleManager() = default;

roRecycleManager::~roRecycleManager() {
    stop_loop();
}

void roRecycleManager::Register(roRendererList& list, roTheater& theater) {
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry& e) { return e.list == &list && e.theater == &theater; });
    if (found != m_entries.end())
        ++found->count;
    else
        m_entries.push_back({1, &list, &theater});
    if (!m_timer) install_loop();
}

void roRecycleManager::Remove(roRendererList& list, roTheater& theater) {
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry& e) { return e.list == &list && e.theater == &theater; });
    if (found == m_entries.end()) return;
    if (--found->count <= 0) m_entries.erase(found);
}

int roRecycleManager::RegistrationCount(const roRendererList& list, const roTheater& theater) const {
    for (const Entry& e : m_entries)
        if (e.list == &list && e.theater == &theater) return e.count;
    return 0;
}

void roRecycleManager::install_loop() {
    stop_loop();
    m_timer = std::make_unique<fdTimer>([this] { recycle_list(zTime::MicroNow()); });
    m_timer->Schedule(fdRunLoop::Current(), kIntervalSeconds, kIntervalSeconds);
}

void roRecycleManager::stop_loop() {
    if (!m_timer) return;
    m_timer->Invalidate();
    m_timer.reset();
}

void roRecycleManager::recycle_list(long long now) {
    if (!m_enabled) return;
    const long long cutoff = now - kIdleMicros;
    // A copy: releasing a renderer may end a show, which unregisters.
    const std::vector<Entry> entries = m_entries;
    for (const Entry& e : entries) {
        const bool stillRegistered = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& r) {
            return r.list == e.list && r.theater == e.theater;
        });
        if (stillRegistered) e.list->recycle_during_lock(cutoff, e.theater->Table());
    }
}
