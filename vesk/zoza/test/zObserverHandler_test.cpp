#include "zObserverHandler.h"
#include "zObserver.h"
#include "zRecord.h"

#include "observer_test_support.h"
#include "threads_test_support.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace observer_test;

namespace {

constexpr unsigned int kWhat = zRecord::kWhatID;
constexpr unsigned int kObsID = zObserverHandler::kObserverIDVar;
constexpr unsigned int kSeq = z4CC("seq_");
constexpr unsigned int kKey = z4CC("key_");
constexpr unsigned int kNone = 0;

zRecord* message(int what, int seq) {
    zRecord* m = new zRecord;
    m->SetInt32(kWhat, what);
    m->SetInt32(kSeq, seq);
    return m;
}

// One observer held by a thread-less handler for a whole test.
class HandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        handler.AddObserver(&a);
        handler.AddObserver(&b);
    }
    void TearDown() override {
        handler.RemoveObserver(a.ObserverID());
        handler.RemoveObserver(b.ObserverID());
    }
    CountingHandler handler;
    RecordingObserver a, b;
};

// A post: observer (0 = a, 1 = b), 'what', sequence number, coalescing
// variable; the key variable is set only when `key` is not -1.
struct Post {
    int target;
    int what;
    int seq;
    unsigned int coalesce;
    int key = -1;
};

struct CoalesceCase {
    const char* name;
    std::vector<Post> posts;
    std::vector<int> deliveredToA; // sequence numbers
    std::vector<int> deliveredToB;
    int signals;
};

class Coalescing : public HandlerTest, public ::testing::WithParamInterface<CoalesceCase> {};

TEST_P(Coalescing, ComparesOnlyWithTheLastQueuedMessage) {
    const CoalesceCase& c = GetParam();
    for (const Post& p : c.posts) {
        zRecord* m = message(p.what, p.seq);
        if (p.key != -1) m->SetInt32(kKey, p.key);
        RecordingObserver& to = p.target == 0 ? a : b;
        ASSERT_EQ(0, zObserverHandler::PostNotification(to.ObserverID(), m, p.coalesce));
    }
    EXPECT_EQ(c.signals, handler.signals.load());
    handler.drain();
    EXPECT_EQ(c.deliveredToA, a.values(kSeq));
    EXPECT_EQ(c.deliveredToB, b.values(kSeq));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Coalescing,
    ::testing::Values(
        CoalesceCase{"EqualWhatReplaces", {{0, 5, 1, kWhat}, {0, 5, 2, kWhat}}, {2}, {}, 1},
        CoalesceCase{"OnlyTheLastIsCompared",
                     {{0, 1, 1, kWhat}, {0, 2, 2, kWhat}, {0, 1, 3, kWhat}},
                     {1, 2, 3},
                     {},
                     3},
        CoalesceCase{"BothLackingTheVariableCountAsEqual", {{0, 1, 1, kKey}, {0, 2, 2, kKey}}, {2}, {}, 1},
        CoalesceCase{
            "OnlyOneHoldingTheVariableDiffers", {{0, 1, 1, kKey, 7}, {0, 1, 2, kKey}}, {1, 2}, {}, 2},
        CoalesceCase{"DifferentValuesStay", {{0, 1, 1, kKey, 7}, {0, 1, 2, kKey, 8}}, {1, 2}, {}, 2},
        CoalesceCase{
            "NoCoalescingVariableNeverReplaces", {{0, 5, 1, kNone}, {0, 5, 2, kNone}}, {1, 2}, {}, 2},
        CoalesceCase{"TheFirstPostIntoAnEmptyQueueIsQueued", {{0, 5, 1, kWhat}}, {1}, {}, 1},
        CoalesceCase{
            "AcrossObserversTheLastQueuedIsReplaced", {{0, 5, 1, kNone}, {1, 5, 2, kWhat}}, {}, {2}, 1},
        CoalesceCase{
            "ReplacementChainsKeepOneSignal",
            {{0, 5, 1, kWhat}, {0, 5, 2, kWhat}, {0, 5, 3, kWhat}, {1, 6, 4, kWhat}, {1, 6, 5, kWhat}},
            {3},
            {5},
            2}),
    [](const ::testing::TestParamInfo<CoalesceCase>& info) { return std::string(info.param.name); });

TEST_F(HandlerTest, DeliveryPassesWhatChildrenAndTheStampedObserverID) {
    zRecord* m = message(42, 1);
    m->AddChild(new zRecord("zero"));
    ASSERT_EQ(0, zObserverHandler::PostNotification(a.ObserverID(), m, 0));
    zRecord* bare = new zRecord; // no 'what', no children
    ASSERT_EQ(0, zObserverHandler::PostNotification(b.ObserverID(), bare, 0));
    EXPECT_EQ(2, handler.drain());
    ASSERT_EQ(1u, a.count());
    EXPECT_EQ(42u, a.deliveries[0].what);
    EXPECT_TRUE(a.deliveries[0].hadChild0);
    EXPECT_FALSE(a.deliveries[0].hadChild1);
    EXPECT_EQ(a.ObserverID(), a.deliveries[0].message->AsInt32(kObsID, 0));
    ASSERT_EQ(1u, b.count());
    EXPECT_EQ(0u, b.deliveries[0].what);
    EXPECT_FALSE(b.deliveries[0].hadChild0);
    EXPECT_EQ(b.ObserverID(), b.deliveries[0].message->AsInt32(kObsID, 0));
    EXPECT_EQ(-1, handler.ObserveOneMessage());
}

TEST(ObserverHandler, PostingToAnObserverNoHandlerHoldsDeletesTheMessage) {
    std::atomic<int> deleted{0};
    RecordingObserver loose; // never added
    EXPECT_EQ(-1, zObserverHandler::PostNotification(loose.ObserverID(), new CountedRecord(&deleted), 0));
    EXPECT_EQ(-1, zObserverHandler::PostNotification(0x7FFFFFF0, new CountedRecord(&deleted), z4CC("what")));
    EXPECT_EQ(2, deleted.load());
    EXPECT_EQ(-1, zObserverHandler::PostNotification(loose.ObserverID(), nullptr, 0));

    CountingHandler handler;
    RecordingObserver gone;
    handler.AddObserver(&gone);
    EXPECT_EQ(&handler, gone.Owner());
    handler.RemoveObserver(gone.ObserverID());
    EXPECT_EQ(nullptr, gone.Owner());
    EXPECT_EQ(-1, zObserverHandler::PostNotification(gone.ObserverID(), new CountedRecord(&deleted), 0));
    EXPECT_EQ(3, deleted.load());
    EXPECT_EQ(0, handler.signals.load());
}

TEST_F(HandlerTest, AStoppedObserverLosesItsMessagesAtDelivery) {
    std::atomic<int> deleted{0};
    ASSERT_EQ(0, zObserverHandler::PostNotification(a.ObserverID(), new CountedRecord(&deleted), 0));
    a.StopRunning();
    EXPECT_FALSE(a.IsRunning());
    ASSERT_EQ(0, zObserverHandler::PostNotification(a.ObserverID(), new CountedRecord(&deleted), 0));
    ASSERT_EQ(0, zObserverHandler::PostNotification(b.ObserverID(), message(1, 1), 0));
    EXPECT_EQ(0, handler.ObserveOneMessage());
    EXPECT_EQ(1, deleted.load());
    EXPECT_EQ(2, handler.drain());
    EXPECT_EQ(2, deleted.load());
    EXPECT_EQ(0u, a.count());
    EXPECT_EQ(1u, b.count());
}

TEST_F(HandlerTest, RemovingAnObserverDeletesOnlyItsQueuedMessages) {
    std::atomic<int> deleted{0};
    ASSERT_EQ(0, zObserverHandler::PostNotification(a.ObserverID(), new CountedRecord(&deleted), 0));
    ASSERT_EQ(0, zObserverHandler::PostNotification(b.ObserverID(), message(1, 7), 0));
    ASSERT_EQ(0, zObserverHandler::PostNotification(a.ObserverID(), new CountedRecord(&deleted), 0));
    handler.RemoveObserver(a.ObserverID());
    EXPECT_EQ(2, deleted.load());
    // Three wake-ups were counted; the two that lost their message find nothing.
    EXPECT_EQ(3, handler.signals.load());
    EXPECT_EQ(1, handler.drain());
    EXPECT_EQ(std::vector<int>{7}, b.values(kSeq));
    EXPECT_EQ(0u, a.count());
}

TEST_F(HandlerTest, RemoveFromOwnerDetaches) {
    a.RemoveFromOwner();
    EXPECT_EQ(nullptr, a.Owner());
    EXPECT_EQ(-1, zObserverHandler::PostNotification(a.ObserverID(), message(1, 1), 0));
    a.RemoveFromOwner(); // no owner: nothing happens
    // Another handler cannot remove an observer it does not hold.
    CountingHandler other("other");
    other.RemoveObserver(b.ObserverID());
    EXPECT_EQ(&handler, b.Owner());
    EXPECT_EQ(0, zObserverHandler::PostNotification(b.ObserverID(), message(1, 1), 0));
    EXPECT_EQ(1, handler.drain());
}

TEST(ObserverHandler, AnObserverAlreadyHeldStaysWithItsHandler) {
    CountingHandler first("first"), second("second");
    RecordingObserver o;
    first.AddObserver(&o);
    second.AddObserver(&o);
    EXPECT_EQ(&first, o.Owner());
    ASSERT_EQ(0, zObserverHandler::PostNotification(o.ObserverID(), message(1, 1), 0));
    EXPECT_EQ(1, first.signals.load());
    EXPECT_EQ(0, second.signals.load());
    first.RemoveObserver(o.ObserverID());
}

TEST(ObserverHandler, ObserverIDsAreUnique) {
    RecordingObserver x, y, z;
    EXPECT_NE(0, x.ObserverID());
    EXPECT_NE(x.ObserverID(), y.ObserverID());
    EXPECT_NE(y.ObserverID(), z.ObserverID());
    EXPECT_NE(x.ObserverID(), z.ObserverID());
}

TEST(ObserverHandler, DestroyingAHandlerDropsItsQueueAndItsObservers) {
    std::atomic<int> deleted{0};
    RecordingObserver o;
    {
        CountingHandler handler;
        handler.AddObserver(&o);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(0, zObserverHandler::PostNotification(o.ObserverID(), new CountedRecord(&deleted), 0));
    }
    EXPECT_EQ(3, deleted.load());
    EXPECT_EQ(nullptr, o.Owner());
    // The lookup no longer points at the dead handler.
    EXPECT_EQ(-1, zObserverHandler::PostNotification(o.ObserverID(), new CountedRecord(&deleted), 0));
    EXPECT_EQ(4, deleted.load());
}

TEST(ObserverHandler, MainThreadHandlerIsSetAndUsed) {
    RecordingObserver o;
    zObserverHandler::SetMainThreadObseverHandler(nullptr);
    EXPECT_FALSE(zObserverHandler::AddObserverToMainThreadHandler(&o));
    EXPECT_FALSE(zObserverHandler::RemoveObserverFromMainThreadHandler(o.ObserverID()));

    CountingHandler main("main");
    zObserverHandler::SetMainThreadObseverHandler(&main);
    EXPECT_EQ(&main, zObserverHandler::MainThreadObserverHandler());
    EXPECT_TRUE(zObserverHandler::AddObserverToMainThreadHandler(&o));
    EXPECT_EQ(&main, o.Owner());

    // The drain contract: one wake-up call per appended message, made after
    // the post; the owner then drains on its own thread.
    std::thread poster([&] {
        for (int i = 1; i <= 3; ++i)
            zObserverHandler::PostNotification(o.ObserverID(), message(9, i), 0);
    });
    poster.join();
    EXPECT_EQ(3, main.signals.load());
    EXPECT_EQ(0u, o.count()); // nothing delivered before the drain
    EXPECT_EQ(3, main.drain());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), o.values(kSeq));
    EXPECT_EQ(std::this_thread::get_id(), o.deliveries[0].thread);

    EXPECT_TRUE(zObserverHandler::RemoveObserverFromMainThreadHandler(o.ObserverID()));
    EXPECT_EQ(nullptr, o.Owner());
    zObserverHandler::SetMainThreadObseverHandler(nullptr);
}

// Handlers with threads.

std::string current_thread_name() {
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(ObserverHandlerThread, DeliversOnItsOwnNamedThread) {
    zObserverHandler handler("worker");
    RecordingObserver o;
    std::string seenName;
    o.hook = [&](unsigned int, zRecord*) { seenName = current_thread_name(); };
    handler.AddObserver(&o);
    ASSERT_EQ(0, handler.Run("obs test thread"));
    EXPECT_EQ(-1, handler.Run("again"));
    ASSERT_EQ(0, zObserverHandler::PostNotification(o.ObserverID(), message(3, 1), 0));
    ASSERT_TRUE(o.wait_for(1));
    EXPECT_NE(std::this_thread::get_id(), o.deliveries[0].thread);
    EXPECT_EQ("obs test thread", seenName);
    handler.Stop();
    handler.RemoveObserver(o.ObserverID());
}

// A handler that could make no thread says so, and keeps its messages for
// whoever drains it.
int handler_without_threads() {
    if (!threads_test::make_thread_creation_fail()) return 1;
    zObserverHandler handler("threadless");
    RecordingObserver o;
    handler.AddObserver(&o);
    if (zObserverHandler::PostNotification(o.ObserverID(), message(1, 7), 0) != 0) return 2;
    if (handler.Run("never runs") != -1) return 3;
    if (handler.Run("never runs") != -1) return 4;
    handler.Stop();
    if (o.count() != 0) return 5;
    if (handler.ObserveOneMessage() != 0 || o.values(kSeq) != std::vector<int>{7}) return 6;
    handler.RemoveObserver(o.ObserverID());
    return 0;
}

TEST(ObserverHandlerThreadDeathTest, RunWithoutAThreadFailsAndKeepsTheQueue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(handler_without_threads()), ::testing::ExitedWithCode(0), "");
}

TEST(ObserverHandlerThread, MessagesPostedBeforeRunWaitForTheThread) {
    zObserverHandler handler("late");
    RecordingObserver o;
    handler.AddObserver(&o);
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(0, zObserverHandler::PostNotification(o.ObserverID(), message(1, i), 0));
    EXPECT_EQ(0u, o.count());
    ASSERT_EQ(0, handler.Run("late thread"));
    ASSERT_TRUE(o.wait_for(5));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), o.values(kSeq));
    handler.Stop();
    handler.RemoveObserver(o.ObserverID());
}

// Many posters, two handler threads: everything arrives once, each poster's
// messages in the order posted.
TEST(ObserverHandlerThread, ManyPostersKeepTheirOrderPerHandler) {
    constexpr int kPosters = 8;
    constexpr int kEach = 2000;
    zObserverHandler h1("h1"), h2("h2");
    RecordingObserver o1, o2, o3;
    h1.AddObserver(&o1);
    h1.AddObserver(&o2);
    h2.AddObserver(&o3);
    ASSERT_EQ(0, h1.Run("handler one"));
    ASSERT_EQ(0, h2.Run("handler two"));
    RecordingObserver* targets[] = {&o1, &o2, &o3};
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                RecordingObserver* to = targets[(p + i) % 3];
                EXPECT_EQ(0, zObserverHandler::PostNotification(to->ObserverID(), message(p, i), 0));
            }
        });
    for (auto& t : posters)
        t.join();
    size_t total = 0;
    for (RecordingObserver* o : targets) {
        size_t expected = 0;
        for (int p = 0; p < kPosters; ++p)
            for (int i = 0; i < kEach; ++i)
                if (targets[(p + i) % 3] == o) ++expected;
        ASSERT_TRUE(o->wait_for(expected));
        total += o->count();
    }
    EXPECT_EQ(static_cast<size_t>(kPosters * kEach), total);
    // Per observer, each poster's sequence numbers rise.
    for (RecordingObserver* o : targets) {
        std::vector<int> last(kPosters, -1);
        std::lock_guard<std::mutex> hold(o->mutex);
        for (auto& d : o->deliveries) {
            int p = static_cast<int>(d.what);
            int seq = d.message->AsInt32(kSeq, -1);
            EXPECT_LT(last[p], seq);
            last[p] = seq;
        }
    }
    h1.Stop();
    h2.Stop();
    for (RecordingObserver* o : targets)
        o->RemoveFromOwner();
}

// While the handler is busy with one message, a burst of equal posts
// collapses into the newest one: exactly two deliveries, the newest last.
TEST(ObserverHandlerThread, CoalescingWhileTheHandlerIsBusy) {
    zObserverHandler handler("busy");
    RecordingObserver o;
    std::mutex gate;
    std::unique_lock<std::mutex> closed(gate);
    std::atomic<bool> inside{false};
    o.hook = [&](unsigned int, zRecord* m) {
        if (m->AsInt32(kSeq, 0) == 0) {
            inside = true;
            std::lock_guard<std::mutex> wait(gate);
        }
    };
    handler.AddObserver(&o);
    ASSERT_EQ(0, handler.Run("busy thread"));
    ASSERT_EQ(0, zObserverHandler::PostNotification(o.ObserverID(), message(1, 0), 0));
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!inside && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(inside);
    std::vector<std::thread> posters;
    std::atomic<int> seq{1};
    for (int p = 0; p < 4; ++p)
        posters.emplace_back([&] {
            for (int i = 0; i < 250; ++i)
                zObserverHandler::PostNotification(o.ObserverID(), message(1, seq.fetch_add(1)), kWhat);
        });
    for (auto& t : posters)
        t.join();
    closed.unlock();
    ASSERT_TRUE(o.wait_for(2));
    // A further plain post proves no stale wake-up is pending in between.
    ASSERT_EQ(0, zObserverHandler::PostNotification(o.ObserverID(), message(2, 5000), 0));
    ASSERT_TRUE(o.wait_for(3));
    std::vector<int> seqs = o.values(kSeq);
    ASSERT_EQ(3u, seqs.size());
    EXPECT_EQ(0, seqs[0]);
    EXPECT_GE(seqs[1], 1);
    EXPECT_LE(seqs[1], 1000);
    EXPECT_EQ(5000, seqs[2]);
    handler.Stop();
    handler.RemoveObserver(o.ObserverID());
}

// An observer may post, add and remove observers while it handles a message.
TEST(ObserverHandlerThread, HandleMessageRunsWithoutLocks) {
    zObserverHandler handler("reentrant");
    RecordingObserver relay, sink, late;
    relay.hook = [&](unsigned int what, zRecord*) {
        if (what == 1) {
            handler.AddObserver(&late);
            zObserverHandler::PostNotification(sink.ObserverID(), message(2, 1), 0);
            zObserverHandler::PostNotification(late.ObserverID(), message(3, 1), 0);
            handler.RemoveObserver(relay.ObserverID());
        }
    };
    handler.AddObserver(&relay);
    handler.AddObserver(&sink);
    ASSERT_EQ(0, handler.Run("reentrant thread"));
    ASSERT_EQ(0, zObserverHandler::PostNotification(relay.ObserverID(), message(1, 1), 0));
    ASSERT_TRUE(sink.wait_for(1));
    ASSERT_TRUE(late.wait_for(1));
    EXPECT_EQ(nullptr, relay.Owner());
    EXPECT_EQ(-1, zObserverHandler::PostNotification(relay.ObserverID(), message(1, 2), 0));
    handler.Stop();
    handler.RemoveObserver(sink.ObserverID());
    handler.RemoveObserver(late.ObserverID());
}

// Posters racing the removal of an observer and the destruction of its
// handler: every post is answered 0 or -1 and nothing is touched after it is
// gone (the sanitizer builds check the latter).
TEST(ObserverHandlerThread, PostersRaceTheRemovalOfTheirTarget) {
    for (int round = 0; round < 20; ++round) {
        auto handler = std::make_unique<zObserverHandler>("doomed");
        RecordingObserver o;
        handler->AddObserver(&o);
        ASSERT_EQ(0, handler->Run("doomed thread"));
        std::atomic<bool> go{false};
        std::atomic<int> accepted{0}, refused{0};
        std::vector<std::thread> posters;
        for (int p = 0; p < 3; ++p)
            posters.emplace_back([&] {
                while (!go)
                    std::this_thread::yield();
                for (int i = 0; i < 200; ++i)
                    (zObserverHandler::PostNotification(o.ObserverID(), message(1, i), i % 2 ? kWhat : 0) == 0
                         ? accepted
                         : refused)
                        .fetch_add(1);
            });
        go = true;
        handler->Stop();
        handler->RemoveObserver(o.ObserverID());
        handler.reset();
        for (auto& t : posters)
            t.join();
        EXPECT_EQ(600, accepted.load() + refused.load());
    }
}

} // namespace
