#pragma once

#include <memory>
#include <vector>

class fdTimer;
class roRendererList;
class roTheater;

// Releases the renderers of the shows that no render session borrowed for
// five seconds, on a timer of the run loop of the thread that registered
// first (the main thread). The list has no lock of its own: registration and
// the timer both run on that thread.
class roRecycleManager {
public:
    static constexpr long long kIdleMicros = 5000000;
    static constexpr double kIntervalSeconds = 1.5;

    // The process-wide manager, made at the first call.
    static roRecycleManager* Default();
    // Deletes the process-wide manager, when there is one.
    static void DeleteDefault();

    roRecycleManager();
    ~roRecycleManager();
    roRecycleManager(const roRecycleManager&) = delete;
    roRecycleManager& operator=(const roRecycleManager&) = delete;

    // One count per registration of the same list and theater.
    void Register(roRendererList& list, roTheater& theater);
    void Remove(roRendererList& list, roTheater& theater);

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    // The count of the entry for the list and theater, 0 when none.
    int RegistrationCount(const roRendererList& list, const roTheater& theater) const;
    bool HasTimer() const { return m_timer != nullptr; }

    // One firing of the timer as if it were `now` (microseconds of zTime::MicroNow).
    void recycle_list(long long now);

private:
    struct Entry {
        int count;
        roRendererList* list;
        roTheater* theater;
    };
    void install_loop();
    void stop_loop();

    std::vector<Entry> m_entries;
    std::unique_ptr<fdTimer> m_timer;
    bool m_enabled = true;
};
