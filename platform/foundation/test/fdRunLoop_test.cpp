#include "foundation/fdRunLoop.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

// Generous bound for anything that should happen "soon"; never reached when all is well.
constexpr double kPatience = 20.0;

// A thread that runs its own loop until told to stop; hands out its loop.
class LoopThread {
public:
    LoopThread() {
        std::promise<fdRunLoop*> ready;
        auto got = ready.get_future();
        m_thread = std::thread([&ready, this] {
            fdRunLoop* loop = fdRunLoop::Current();
            ready.set_value(loop->Retain());
            while (!m_quit.load())
                loop->RunFor(kPatience);
        });
        m_loop = got.get();
    }
    ~LoopThread() {
        m_quit = true;
        m_loop->Stop();
        m_thread.join();
        m_loop->Release();
    }
    fdRunLoop* loop() const { return m_loop; }

private:
    std::thread m_thread;
    fdRunLoop* m_loop = nullptr;
    std::atomic<bool> m_quit{false};
};

TEST(fdRunLoop, MainThreadLoopIsTheDefaultContext) {
    fdRunLoop* loop = fdRunLoop::Current();
    EXPECT_EQ(loop, fdRunLoop::Main());
    EXPECT_EQ(loop->Context(), g_main_context_default());
    EXPECT_TRUE(loop->IsCurrent());
}

TEST(fdRunLoop, EachThreadHasItsOwnLoopAndOnlyItRunsIt) {
    fdRunLoop* other = nullptr;
    GMainContext* otherDefault = nullptr;
    bool sameTwice = false;
    std::thread t([&] {
        other = fdRunLoop::Current()->Retain();
        sameTwice = fdRunLoop::Current() == other;
        otherDefault = g_main_context_get_thread_default();
    });
    t.join();
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(sameTwice);
    EXPECT_NE(other, fdRunLoop::Main());
    EXPECT_NE(other->Context(), g_main_context_default());
    // The thread's loop was its GLib default, so GLib users on that thread share it.
    EXPECT_EQ(otherDefault, other->Context());
    EXPECT_FALSE(other->IsCurrent());
    EXPECT_EQ(other->RunFor(0), -1);
    other->Release();
}

TEST(fdRunLoop, AChildForkedFromAnotherThreadRunsTheMainLoop) {
    fdRunLoop* main = fdRunLoop::Main();
    int status = -1;
    std::thread t([&] {
        // The thread has asked once, as a thread that is not the main one.
        ASSERT_NE(fdRunLoop::Current(), main);
        const pid_t pid = fork();
        if (pid == 0) _exit(fdRunLoop::Current() == main && main->IsCurrent() ? 0 : 1);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    });
    t.join();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(fdRunLoop, AdoptsAContextAlreadyMadeTheThreadDefault) {
    GMainContext* adopted = nullptr;
    std::thread t([&] {
        GMainContext* own = g_main_context_new();
        g_main_context_push_thread_default(own);
        adopted = fdRunLoop::Current()->Context() == own ? own : nullptr;
        g_main_context_pop_thread_default(own);
        g_main_context_unref(own);
    });
    t.join();
    EXPECT_NE(adopted, nullptr);
}

TEST(fdRunLoop, PostedWorkRunsLaterOnTheLoopThreadInOrder) {
    LoopThread worker;
    std::vector<int> seen;
    std::thread::id ranOn;
    std::promise<void> done;
    for (int i = 0; i < 200; ++i)
        worker.loop()->Post([&, i] {
            seen.push_back(i);
            ranOn = std::this_thread::get_id();
            if (i == 199) done.set_value();
        });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(int(kPatience))), std::future_status::ready);
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(fdRunLoop, PostToOwnThreadIsNeverRunWithinTheCall) {
    fdRunLoop* loop = fdRunLoop::Current();
    bool ran = false;
    loop->Post([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(loop->RunFor(kPatience, true), fdRunLoop::kRunHandledSource);
    EXPECT_TRUE(ran);
}

TEST(fdRunLoop, RunResults) {
    fdRunLoop* loop = fdRunLoop::Current();
    // Nothing to do: a pass without waiting and a short wait both time out.
    EXPECT_EQ(loop->RunFor(0), fdRunLoop::kRunTimedOut);
    EXPECT_EQ(loop->RunFor(0.01), fdRunLoop::kRunTimedOut);

    int count = 0;
    loop->Post([&] { ++count; });
    EXPECT_EQ(loop->RunFor(0), fdRunLoop::kRunHandledSource);
    EXPECT_EQ(count, 1);

    // Without returnAfterSourceHandled the run goes on past handled sources until stopped.
    loop->Post([&] { ++count; });
    loop->Post([&] {
        ++count;
        loop->Stop();
    });
    EXPECT_EQ(loop->RunFor(kPatience), fdRunLoop::kRunStopped);
    EXPECT_EQ(count, 3);
}

TEST(fdRunLoop, StopFromAnotherThreadIsNotLostBeforeTheRunStarts) {
    fdRunLoop* loop = fdRunLoop::Current();
    std::thread([loop] { loop->Stop(); }).join();
    EXPECT_EQ(loop->RunFor(kPatience), fdRunLoop::kRunStopped);
    // The stop was used up by that run.
    EXPECT_EQ(loop->RunFor(0), fdRunLoop::kRunTimedOut);
}

TEST(fdRunLoop, StopWakesAWaitingRun) {
    fdRunLoop* loop = fdRunLoop::Current();
    std::atomic<bool> running{false};
    loop->Post([&] { running = true; });
    std::thread stopper([&] {
        while (!running.load())
            std::this_thread::yield();
        loop->Stop();
    });
    EXPECT_EQ(loop->RunFor(fdRunLoop::kForever), fdRunLoop::kRunStopped);
    stopper.join();
}

TEST(fdRunLoop, StopEndsOnlyTheInnermostRun) {
    fdRunLoop* loop = fdRunLoop::Current();
    int inner = 0;
    bool afterInner = false;
    loop->Post([&] {
        loop->Post([&] { loop->Stop(); });
        inner = loop->RunFor(kPatience);
        afterInner = true;
        loop->Post([&] { loop->Stop(); });
    });
    EXPECT_EQ(loop->RunFor(kPatience), fdRunLoop::kRunStopped);
    EXPECT_EQ(inner, fdRunLoop::kRunStopped);
    EXPECT_TRUE(afterInner);
}

TEST(fdTimer, OneShotFiresOnceAndCanBeArmedAgain) {
    fdRunLoop* loop = fdRunLoop::Current();
    int fired = 0;
    fdTimer timer([&] {
        ++fired;
        loop->Stop();
    });
    ASSERT_EQ(timer.Schedule(nullptr, 0.001), 0);
    EXPECT_EQ(loop->RunFor(kPatience), fdRunLoop::kRunStopped);
    EXPECT_EQ(fired, 1);
    // Disarmed now: a short run passes without a second firing.
    EXPECT_EQ(loop->RunFor(0.02), fdRunLoop::kRunTimedOut);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(timer.IsValid());
    timer.SetNextFire(0);
    EXPECT_EQ(loop->RunFor(kPatience), fdRunLoop::kRunStopped);
    EXPECT_EQ(fired, 2);
}

TEST(fdTimer, RepeatingTimerFiresUntilInvalidated) {
    fdRunLoop* loop = fdRunLoop::Current();
    int fired = 0;
    fdTimer* timer = nullptr;
    fdTimer t([&] {
        if (++fired == 3) {
            timer->Invalidate();
            loop->Stop();
        }
    });
    timer = &t;
    ASSERT_EQ(t.Schedule(loop, 0, 0.001), 0);
    EXPECT_EQ(loop->RunFor(kPatience), fdRunLoop::kRunStopped);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(t.IsValid());
    t.SetNextFire(0);
    EXPECT_EQ(loop->RunFor(0.02), fdRunLoop::kRunTimedOut);
    EXPECT_EQ(fired, 3);
}

TEST(fdTimer, FarFiringWaitsAndATimerMayDeleteItselfWhenFiring) {
    fdRunLoop* loop = fdRunLoop::Current();
    int farFired = 0;
    fdTimer far([&] { ++farFired; });
    ASSERT_EQ(far.Schedule(loop, 1.5768e9), 0);

    bool fired = false;
    fdTimer* self = nullptr;
    self = new fdTimer([&] {
        fired = true;
        delete self;
        self = nullptr;
        loop->Stop();
    });
    self->Schedule(loop, 0);
    EXPECT_EQ(loop->RunFor(kPatience), fdRunLoop::kRunStopped);
    EXPECT_TRUE(fired);
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(farFired, 0);
}

TEST(fdTimer, ArmedAgainFromItsOwnCallbackOrFromAnotherThread) {
    // From its own callback, on the loop's thread, while the loop runs.
    fdRunLoop* loop = fdRunLoop::Current();
    int fired = 0;
    fdTimer* self = nullptr;
    fdTimer timer([&] {
        if (++fired < 3)
            self->SetNextFire(fired == 1 ? 0 : 0.001);
        else
            loop->Stop();
    });
    self = &timer;
    ASSERT_EQ(timer.Schedule(loop, 0), 0);
    EXPECT_EQ(loop->RunFor(kPatience), fdRunLoop::kRunStopped);
    EXPECT_EQ(fired, 3);

    // From another thread, while the loop waits with no end in sight: the
    // new time must reach the waiting loop.
    std::promise<fdRunLoop*> ready;
    std::promise<void> firedThere;
    fdTimer* far = nullptr;
    std::thread worker([&] {
        fdRunLoop* own = fdRunLoop::Current();
        far = new fdTimer([&] { firedThere.set_value(); });
        far->Schedule(own, 1.5768e9);
        ready.set_value(own->Retain());
        own->Run();
        delete far;
    });
    fdRunLoop* other = ready.get_future().get();
    far->SetNextFire(0);
    auto f = firedThere.get_future();
    EXPECT_EQ(f.wait_for(std::chrono::seconds(int(kPatience))), std::future_status::ready);
    other->Stop();
    worker.join();
    other->Release();
}

TEST(fdTimer, FiresOnTheLoopItWasScheduledOn) {
    LoopThread worker;
    std::promise<std::thread::id> firedOn;
    fdTimer* timer = nullptr;
    // Made, scheduled and deleted on the worker's thread, as a timer should be.
    worker.loop()->Post([&] {
        timer = new fdTimer([&] { firedOn.set_value(std::this_thread::get_id()); });
        timer->Schedule(nullptr, 0.001);
    });
    auto f = firedOn.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(int(kPatience))), std::future_status::ready);
    EXPECT_NE(f.get(), std::this_thread::get_id());
    std::promise<void> gone;
    worker.loop()->Post([&] {
        delete timer;
        gone.set_value();
    });
    gone.get_future().wait();
}

TEST(fdFileSource, ReportsReadableAndHangUpAndMayDeleteItself) {
    fdRunLoop* loop = fdRunLoop::Current();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);

    std::string got;
    unsigned last = 0;
    fdFileSource* source = nullptr;
    source = new fdFileSource(fds[0], fdFileSource::kReadable, [&](unsigned occurred) {
        last = occurred;
        char buffer[64];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) got.append(buffer, size_t(n));
        if (n <= 0) {
            delete source;
            source = nullptr;
        }
        loop->Stop();
    });
    ASSERT_EQ(source->Schedule(loop), 0);
    EXPECT_EQ(source->Schedule(loop), -1);

    // Nothing written yet: the run passes without a callback.
    EXPECT_EQ(loop->RunFor(0.02), fdRunLoop::kRunTimedOut);
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    EXPECT_EQ(loop->RunFor(kPatience), fdRunLoop::kRunStopped);
    EXPECT_EQ(got, "abc");
    EXPECT_TRUE(last & fdFileSource::kReadable);

    close(fds[1]);
    EXPECT_EQ(loop->RunFor(kPatience), fdRunLoop::kRunStopped);
    EXPECT_TRUE(last & fdFileSource::kHangUp);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(loop->RunFor(0.02), fdRunLoop::kRunTimedOut);
    close(fds[0]);
}

TEST(fdFileSource, WritableOnlyWhileAsked) {
    fdRunLoop* loop = fdRunLoop::Current();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    fdFileSource source(fds[1], 0, [&](unsigned occurred) {
        if (occurred & fdFileSource::kWritable) ++calls;
        loop->Stop();
    });
    ASSERT_EQ(source.Schedule(loop), 0);
    EXPECT_EQ(loop->RunFor(0.02), fdRunLoop::kRunTimedOut);
    EXPECT_EQ(calls, 0);
    source.SetEvents(fdFileSource::kWritable);
    EXPECT_EQ(loop->RunFor(kPatience), fdRunLoop::kRunStopped);
    EXPECT_EQ(calls, 1);
    source.Invalidate();
    EXPECT_EQ(loop->RunFor(0.02), fdRunLoop::kRunTimedOut);
    EXPECT_EQ(calls, 1);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
