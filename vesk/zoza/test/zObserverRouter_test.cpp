#include "zObservable.h"
#include "zObserverRouter.h"
#include "zObserverRouterFunctor.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zTable.h"

#include "observer_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace observer_test;

namespace {

constexpr unsigned int kAnyWhat = 0xFFFFFFFFu;
constexpr unsigned int kAnyVar = 0xFFFFFFFFu;
constexpr unsigned int kSize = z4CC("size");
constexpr unsigned int kName = z4CC("name");

// A router that counts what reached its default.
class TestRouter : public zObserverRouter {
public:
    void handle_Default(unsigned int what, zRecord*, zRecord*, zRecord*) override {
        defaults.push_back(what);
    }
    std::vector<unsigned int> defaults;
};

// A controller whose member functions are registered through functors.
class Controller {
public:
    bool OnAny(unsigned int what, zRecord*, zRecord*, zRecord*) {
        calls.push_back(what);
        return answer;
    }
    std::vector<unsigned int> calls;
    bool answer = true;
};

zObserverRouterFunctor<Controller>* functor(Controller* c) {
    return new zObserverRouterFunctor<Controller>(c, &Controller::OnAny);
}

// A change message as a table sends it: what, table id, record id, children.
struct Message {
    zRecord record;
    Message(unsigned int what, int table, int recordID, std::vector<unsigned int> in0,
            std::vector<unsigned int> in1, bool withChildren = true) {
        record.SetInt32(z4CC("what"), static_cast<int>(what));
        record.SetInt32(zRecord::kTableIDVar, table);
        record.set_id(recordID);
        if (!withChildren) return;
        zRecord* c0 = new zRecord;
        for (unsigned int v : in0)
            c0->SetInt32(v, 1);
        zRecord* c1 = new zRecord;
        for (unsigned int v : in1)
            c1->SetInt32(v, 1);
        record.AddChild(c0);
        record.AddChild(c1);
    }
    void deliver(zObserverRouter& router) {
        router.HandleMessage(static_cast<unsigned int>(record.AsInt32(z4CC("what"), 0)), &record,
                             record.Child(0), record.Child(1));
    }
};

struct FilterCase {
    const char* name;
    unsigned int what;
    int table;
    int recordID;
    unsigned int variable;
    bool matches;
};

class RouterFilters : public ::testing::TestWithParam<FilterCase> {};

// The message: what 'Rmod', table 7, record 70, 'size' in child 0, 'name' in child 1.
TEST_P(RouterFilters, EachFilterIsAnyOrEqual) {
    const FilterCase& c = GetParam();
    TestRouter router;
    Controller controller;
    ASSERT_EQ(0, router.AddHandler(functor(&controller), c.what, c.table, c.recordID, c.variable));
    Message m(zTable::kModified, 7, 70, {kSize}, {kName});
    m.deliver(router);
    EXPECT_EQ(c.matches ? 1u : 0u, controller.calls.size());
    EXPECT_EQ(c.matches ? 0u : 1u, router.defaults.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RouterFilters,
    ::testing::Values(FilterCase{"AllAny", kAnyWhat, -1, -1, kAnyVar, true},
                      FilterCase{"AllEqual", zTable::kModified, 7, 70, kSize, true},
                      FilterCase{"OtherWhat", zTable::kNewRecord, -1, -1, kAnyVar, false},
                      FilterCase{"OtherTable", kAnyWhat, 8, -1, kAnyVar, false},
                      FilterCase{"OtherRecord", kAnyWhat, -1, 71, kAnyVar, false},
                      FilterCase{"VariableOnlyInChild1", kAnyWhat, -1, -1, kName, true},
                      FilterCase{"VariableInNeitherChild", kAnyWhat, -1, -1, z4CC("none"), false}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

TEST(ObserverRouter, AbsentChildrenMatchNoVariable) {
    TestRouter router;
    Controller controller;
    router.AddHandler(functor(&controller), kAnyWhat, -1, -1, kSize);
    Message bare(zTable::kModified, 7, 70, {}, {}, false);
    bare.deliver(router);
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_EQ(1u, router.defaults.size());
}

TEST(ObserverRouter, AHandlerUnderTwoMatchingEntriesRunsOnce) {
    TestRouter router;
    Controller controller;
    zObserverRouterFunctor<Controller>* f = functor(&controller);
    f->AddRef(); // one reference for each entry, both taken over by the router
    router.AddHandler(f, kAnyWhat, -1, -1, kAnyVar);
    router.AddHandler(f, zTable::kModified, 7, -1, kSize);
    Message m(zTable::kModified, 7, 70, {kSize}, {});
    m.deliver(router);
    EXPECT_EQ(1u, controller.calls.size());
    EXPECT_TRUE(router.defaults.empty());

    controller.answer = false;
    m.deliver(router);
    EXPECT_EQ(2u, controller.calls.size());
    EXPECT_EQ(std::vector<unsigned int>{zTable::kModified}, router.defaults);
    EXPECT_EQ(2, f->RefCount()); // delivery gave back what it took
}

TEST(ObserverRouter, DefaultRunsOnlyWhenNoHandlerTakesTheMessage) {
    TestRouter router;
    Controller yes, no;
    no.answer = false;
    router.AddHandler(functor(&no), kAnyWhat, -1, -1, kAnyVar);
    router.AddHandler(functor(&yes), kAnyWhat, -1, -1, kAnyVar);
    Message m(1, 0, 0, {}, {});
    m.deliver(router);
    EXPECT_EQ(1u, no.calls.size());
    EXPECT_EQ(1u, yes.calls.size());
    EXPECT_TRUE(router.defaults.empty());

    TestRouter empty;
    m.deliver(empty);
    EXPECT_EQ(1u, empty.defaults.size());
}

// A handler object that reports its deletion.
class Probe : public zObserverRouterBase {
public:
    explicit Probe(int* deleted) : deleted(deleted) {}
    ~Probe() override { ++*deleted; }
    bool Execute(unsigned int, zRecord*, zRecord*, zRecord*) override {
        ++runs;
        return true;
    }
    int* deleted;
    int runs = 0;
};

TEST(ObserverRouter, RemovalReleasesExactlyTheRemovedEntries) {
    int deleted = 0;
    Probe* kept = new Probe(&deleted);
    kept->AddRef(); // ours
    {
        TestRouter router;
        EXPECT_EQ(-1, router.AddHandler(nullptr, kAnyWhat, -1, -1, kAnyVar));
        kept->AddRef();
        kept->AddRef();
        router.AddHandler(kept, kAnyWhat, 5, 50, kAnyVar);
        router.AddHandler(kept, kAnyWhat, 5, 51, kAnyVar);
        router.AddHandler(kept, kAnyWhat, 5, 50, kSize);
        EXPECT_EQ(4, kept->RefCount());
        EXPECT_EQ(-1, router.RemoveHandler(kept, kAnyWhat, 5, 50, kName));
        EXPECT_EQ(0, router.RemoveHandler(kept, kAnyWhat, 5, 51, kAnyVar));
        EXPECT_EQ(3, kept->RefCount());
        EXPECT_EQ(2, router.RemoveHandlerByRecord(5, 50));
        EXPECT_EQ(1, kept->RefCount());
        EXPECT_EQ(0, router.RemoveHandlerByRecord(5, 50));

        router.AddHandler(new Probe(&deleted), kAnyWhat, -1, -1, kAnyVar);
        Message m(1, 5, 50, {}, {});
        m.deliver(router);
        EXPECT_EQ(0, kept->runs);
        EXPECT_EQ(0, deleted);
    }
    EXPECT_EQ(1, deleted); // the router's own Probe went with it
    EXPECT_EQ(0, kept->Release());
    EXPECT_EQ(2, deleted);
}

// A handler that unregisters itself while it runs is kept alive for the call.
class SelfRemover : public zObserverRouterBase {
public:
    SelfRemover(zObserverRouter* router, int* deleted) : router(router), deleted(deleted) {}
    ~SelfRemover() override { ++*deleted; }
    bool Execute(unsigned int, zRecord*, zRecord*, zRecord*) override {
        router->RemoveHandler(this, 0xFFFFFFFFu, -1, -1, 0xFFFFFFFFu);
        seen = true; // still alive here
        return true;
    }
    zObserverRouter* router;
    int* deleted;
    bool seen = false;
};

TEST(ObserverRouter, AHandlerMayRemoveItselfWhileRunning) {
    int deleted = 0;
    TestRouter router;
    router.AddHandler(new SelfRemover(&router, &deleted), kAnyWhat, -1, -1, kAnyVar);
    Message m(1, 0, 0, {}, {});
    m.deliver(router);
    EXPECT_EQ(1, deleted);
    m.deliver(router);
    EXPECT_EQ(1u, router.defaults.size());
}

TEST(ObserverRouter, RoutesMessagesDeliveredByAHandler) {
    CountingHandler handler;
    TestRouter router;
    Controller controller;
    router.AddHandler(functor(&controller), zTable::kModified, -1, -1, kSize);
    handler.AddObserver(&router);
    Message m(zTable::kModified, 3, 30, {kSize}, {});
    ASSERT_EQ(0, zObserverHandler::PostNotification(router.ObserverID(), new zRecord(m.record), 0));
    ASSERT_EQ(0, zObserverHandler::PostNotification(router.ObserverID(), new zRecord, 0));
    EXPECT_EQ(2, handler.drain());
    EXPECT_EQ(std::vector<unsigned int>{zTable::kModified}, controller.calls);
    EXPECT_EQ(std::vector<unsigned int>{0u}, router.defaults);
    handler.RemoveObserver(router.ObserverID());
}

// zObservable.

TEST(Observable, NotifyPostsACopyToEachListedIdInOrder) {
    CountingHandler handler;
    RecordingObserver seven, nine;
    handler.AddObserver(&seven);
    handler.AddObserver(&nine);
    zObservable observable;
    observable.Observe(seven.ObserverID());
    observable.Observe(nine.ObserverID());
    observable.Observe(seven.ObserverID());

    zRecord mine;
    mine.SetInt32(z4CC("keep"), 1);
    EXPECT_EQ(0, observable.Notify(z4CC("ping"), "level", 11, &mine));
    // The caller's record stays the caller's, now with 'what' and the value.
    EXPECT_EQ(static_cast<int>(z4CC("ping")), mine.AsInt32(z4CC("what"), 0));
    EXPECT_EQ(11, mine.AsInt32("level", 0));
    EXPECT_FALSE(mine.ExistsID(zObserverHandler::kObserverIDVar));

    EXPECT_EQ(0, observable.Notify(z4CC("pong"), nullptr, 0, nullptr));
    EXPECT_EQ(6, handler.drain());
    EXPECT_EQ((std::vector<unsigned int>{z4CC("ping"), z4CC("ping"), z4CC("pong"), z4CC("pong")}),
              seven.whats());
    EXPECT_EQ((std::vector<unsigned int>{z4CC("ping"), z4CC("pong")}), nine.whats());
    EXPECT_EQ((std::vector<int>{11, 11, -1, -1}), seven.values(zStringID::ID("level")));
    EXPECT_EQ(1, seven.deliveries[0].message->AsInt32(z4CC("keep"), 0));

    EXPECT_EQ(0, observable.StopObserving(seven.ObserverID()));
    EXPECT_EQ(0, observable.StopObserving(nine.ObserverID()));
    EXPECT_EQ(-1, observable.StopObserving(nine.ObserverID()));
    observable.Notify(1, nullptr, 0, nullptr);
    EXPECT_EQ(1, handler.drain()); // the second 7 is left
    handler.RemoveObserver(seven.ObserverID());
    handler.RemoveObserver(nine.ObserverID());
}

} // namespace
