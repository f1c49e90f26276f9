#include "moClock.h"
#include "moClockFactory.h"
#include "moClockWatcher.h"
#include "moSystemClock.h"
#include "moSystemClockInternals.h"

#include "moClock_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace clock_test;

namespace {

// Receives ticks handed over unqueued, noting who got each one in one shared list.
class NamedWatcher : public moClockWatcher {
public:
    NamedWatcher(char name, std::vector<char>* order) : name(name), order(order) {}
    ~NamedWatcher() override { Stop(); }
    int ReceiveTime(const mo_time_rec& tick) override {
        order->push_back(name);
        last = tick;
        receivingThread = std::this_thread::get_id();
        return 0;
    }

    char name;
    std::vector<char>* order;
    mo_time_rec last{};
    std::thread::id receivingThread;
};

struct ClockReleaser {
    void operator()(moClock* clock) const { clock->Release(); }
};
using ClockRef = std::unique_ptr<moClock, ClockReleaser>;

TEST(moClock, HandsEachTickToEveryWatcherOnceInOrderOfAddition) {
    ClockRef clock(new moClock);
    std::vector<char> order;
    NamedWatcher a('a', &order), b('b', &order), c('c', &order);
    clock->AddWatcher(&b);
    clock->AddWatcher(&a);
    clock->AddWatcher(&b); // already there: stays once, in its first place
    clock->AddWatcher(&c);

    clock->ProduceTime(make_tick(1), false);
    EXPECT_EQ((std::vector<char>{'b', 'a', 'c'}), order);
    EXPECT_EQ(1, a.last.tick);
    EXPECT_EQ(2000, a.last.media_time);
    EXPECT_EQ(std::this_thread::get_id(), a.receivingThread); // unqueued: on the producing thread

    order.clear();
    clock->RemoveWatcher(&a);
    clock->RemoveWatcher(&a); // not in the list any more: nothing changes
    clock->ProduceTime(make_tick(2), false);
    EXPECT_EQ((std::vector<char>{'b', 'c'}), order);
    EXPECT_EQ(1, a.last.tick);

    order.clear();
    clock->AddWatcher(&a); // back at the end
    clock->ProduceTime(make_tick(3), false);
    EXPECT_EQ((std::vector<char>{'b', 'c', 'a'}), order);
}

// An unqueued receiver may take itself off the clock while the tick is handed out.
class SelfRemovingWatcher : public moClockWatcher {
public:
    SelfRemovingWatcher(moClock* clock, int* calls) : clock(clock), calls(calls) {}
    ~SelfRemovingWatcher() override { Stop(); }
    int ReceiveTime(const mo_time_rec&) override {
        ++*calls;
        clock->RemoveWatcher(this);
        return 0;
    }
    moClock* clock;
    int* calls;
};

TEST(moClock, WatcherMayRemoveItselfDuringUnqueuedDelivery) {
    ClockRef clock(new moClock);
    int calls = 0;
    std::vector<char> order;
    SelfRemovingWatcher quitter(clock.get(), &calls);
    NamedWatcher stayer('s', &order);
    clock->AddWatcher(&quitter);
    clock->AddWatcher(&stayer);
    clock->ProduceTime(make_tick(1), false);
    clock->ProduceTime(make_tick(2), false);
    EXPECT_EQ(1, calls);
    EXPECT_EQ((std::vector<char>{'s', 's'}), order); // the one behind it missed nothing
}

TEST(moClock, RemembersTheLastProducedRealTime) {
    ClockRef clock(new moClock);
    EXPECT_EQ(0, clock->GetLastProducedRealTime());
    mo_time_rec tick = make_tick(5);
    tick.real_time = 123456789;
    clock->ProduceTime(tick, true); // no watchers: still remembered
    EXPECT_EQ(123456789, clock->GetLastProducedRealTime());
    tick.real_time = -5;
    clock->ProduceTime(tick, false);
    EXPECT_EQ(-5, clock->GetLastProducedRealTime());
}

TEST(moClock, BaseCannotTellTheTime) {
    ClockRef clock(new moClock);
    mo_time_rec tick = make_tick(9);
    EXPECT_EQ(-1012, clock->GetTime(tick));
    EXPECT_EQ(0, tick.real_time);
    EXPECT_EQ(0, tick.media_time);
    EXPECT_EQ(0, tick.tick);
    EXPECT_EQ(clock->ClockID(), tick.clock_id);
    EXPECT_EQ(0, clock->GetTickRate());
}

TEST(moClock, IdsAreUniqueAndReferencesCounted) {
    ClockRef first(new moClock);
    ClockRef second(new moClock);
    EXPECT_NE(0u, first->ClockID());
    EXPECT_NE(first->ClockID(), second->ClockID());

    EXPECT_EQ(2, first->AddRef());
    EXPECT_EQ(1, first->Release());
    void* out = &out;
    EXPECT_EQ(-1, first->QueryInterface("moClock", &out)); // answers no interface of its own
    EXPECT_EQ(nullptr, out);
}

TEST(moClockFactory, RefreshRateClockIsASixtyTickClockNotYetTicking) {
    EXPECT_TRUE(moClockFactory::SupportsRefreshRateClock());
    ClockRef clock(moClockFactory::RefreshRateClock());
    ASSERT_NE(nullptr, clock);
    auto* system = dynamic_cast<moSystemClock*>(clock.get());
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(60.0, system->GetRate());
    EXPECT_EQ(60, system->GetIntTickRate());
    EXPECT_FALSE(system->IsTicking());
    mo_time_rec tick{};
    EXPECT_EQ(moSystemClockInternals::kErrNotTicking, system->GetTime(tick));

    ASSERT_EQ(0, system->StartTicking(0, nullptr, 0));
    EXPECT_TRUE(system->IsTicking());
    system->StopTicking();
    EXPECT_FALSE(system->IsTicking());
}

} // namespace
