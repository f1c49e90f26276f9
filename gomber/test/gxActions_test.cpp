#include "asset_test_support.h"
#include "bOutputManager.h"
#include "eAppInfo.h"
#include "gxDocument.h"
#include "roBufferGroup.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxOutputErrors.h"
#include "moOutputAccessor.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zThread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kStarting = gxActions::kOutputStarting;
constexpr unsigned kRunning = gxActions::kOutputRunning;
constexpr unsigned kStopped = gxActions::kOutputStopped;
constexpr unsigned kStarted = gxActions::kOutputStarted;
constexpr unsigned kFailed = gxActions::kOutputStartFailed;

// An action layer whose per-output start answers from a table and can be held
// at a gate, so that requests pile up behind a start in progress.
class TableActions : public gxActions {
public:
    using gxActions::gxActions;
    using gxActions::output_running;
    using gxActions::output_starting;
    using gxActions::output_stopped;
    ~TableActions() override { SignalThread_Stop(); }

    void Close() {
        std::lock_guard<std::mutex> l(fMutex);
        fOpen = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> l(fMutex);
            fOpen = true;
        }
        fChanged.notify_all();
    }
    // Waits (with a deadline) until a start is held at the closed gate.
    bool WaitHeld() {
        std::unique_lock<std::mutex> l(fMutex);
        return fChanged.wait_for(l, std::chrono::seconds(5), [&] { return fHeld > 0; });
    }
    bool WaitStarts(size_t n) {
        std::unique_lock<std::mutex> l(fMutex);
        return fChanged.wait_for(l, std::chrono::seconds(5), [&] { return fOrder.size() >= n; });
    }
    std::vector<int> Order() {
        std::lock_guard<std::mutex> l(fMutex);
        return fOrder;
    }
    std::vector<std::string> Threads() {
        std::lock_guard<std::mutex> l(fMutex);
        return fThreads;
    }

    std::map<int, int> codes; // unique id -> start result (0 when missing)
    bool makeSession = false; // the first start opens an (empty) output session
    int Session() { return SessionID(); }

protected:
    int start_output(const Fuse& request, zRecord& output, zRecord& error) override {
        if (makeSession && SessionID() == 0) {
            int id = 0;
            if (OutputManager()->CreateEmptySession(nullptr, &id, request.observer) == 0) set_session_id(id);
        }
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::unique_lock<std::mutex> l(fMutex);
        ++fHeld;
        fChanged.notify_all();
        fChanged.wait(l, [&] { return fOpen; });
        --fHeld;
        const int id = moOutputAccessor(output).OutputUniqueID();
        fOrder.push_back(id);
        fThreads.push_back(name);
        fObservers.push_back(request.observer);
        fChanged.notify_all();
        auto it = codes.find(id);
        const int code = it == codes.end() ? 0 : it->second;
        if (code) error.SetInt32("port", 1935);
        return code;
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fOpen = true;
    int fHeld = 0;
    std::vector<int> fOrder;
    std::vector<std::string> fThreads;
    std::vector<int> fObservers;
};

struct Heard {
    unsigned what;
    int uniqueID;
    std::string firstError;
    int port;
    unsigned serial;
};

class Listener : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) override {
        heard.push_back({what, message->AsInt32(moOutputAccessor::kUniqueIDName, 0),
                         message->AsCString("first_error", ""), message->AsInt32("port", 0),
                         message->AsUInt32(gxActions::kStartSerialName, 0)});
    }
    std::vector<Heard> heard;
};

// Delivers queued messages on this thread until the condition holds or the
// deadline passes.
bool drain_until(zObserverHandler& handler, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (handler.ObserveOneMessage() == 0) continue;
        if (std::chrono::steady_clock::now() > deadline) return false;
        zThread::MicroSleep(1000);
    }
    return true;
}

std::vector<unsigned> kinds(const std::vector<Heard>& heard, int uniqueID) {
    std::vector<unsigned> out;
    for (const Heard& h : heard)
        if (h.uniqueID == uniqueID) out.push_back(h.what);
    return out;
}

zRecord* make_output(int uniqueID, int outputType, bool enabled = true, const char* url = nullptr) {
    zRecord* r = new zRecord();
    moOutputAccessor a(r);
    a.SetOutputGUID(("guid-" + std::to_string(uniqueID)).c_str());
    a.SetOutputUniqueID(static_cast<unsigned>(uniqueID));
    a.SetOutputType(outputType);
    a.SetOutputEnabled(enabled);
    if (url) a.SetURL(url);
    return r;
}

struct Fixture : ::testing::Test {
    void SetUp() override {
        handler.AddObserver(&states);
        handler.AddObserver(&results);
    }
    void TearDown() override {
        handler.RemoveObserver(states.ObserverID());
        handler.RemoveObserver(results.ObserverID());
    }
    int start(TableActions& actions, int uniqueID, int outputType, bool enabled = true) {
        std::unique_ptr<zRecord> r(make_output(uniqueID, outputType, enabled));
        zRecord error;
        return actions.StartOutputting(moOutputAccessor(r.get()), error, nullptr, results.ObserverID());
    }

    Listener states;
    Listener results;
    zObserverHandler handler{"actions test"};
    gxBasket* basket = new gxBasket();
    ~Fixture() override { basket->Release(); }
};

using gxActionsTest = Fixture;

} // namespace

TEST(gxActions, OutputTypesMapBothWays) {
    const struct {
        int action;
        int output;
    } toOutput[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}, {-1, 1}};
    for (const auto& c : toOutput)
        EXPECT_EQ(gxActions::ToOutputType(c.action), c.output) << c.action;
    const struct {
        int output;
        int action;
    } toAction[] = {{1, 0}, {2, 1}, {4, 3}, {6, 5}, {0, 0}, {7, 0}, {-3, 0}};
    for (const auto& c : toAction)
        EXPECT_EQ(gxActions::FromOutputType(c.output), c.action) << c.output;
}

TEST_F(gxActionsTest, RequestsQueuedWhileAStartRunsAreTakenInOrderOnTheSignalThread) {
    TableActions actions(*basket);
    EXPECT_TRUE(actions.SignalThread_Running());

    actions.Close();
    ASSERT_EQ(start(actions, 11, 2), 0);
    ASSERT_TRUE(actions.WaitHeld());
    ASSERT_EQ(start(actions, 12, 2), 0);
    ASSERT_EQ(start(actions, 13, 1), 0);
    // Both wait behind the start in progress; each was counted as a signal.
    EXPECT_EQ(actions.QueuedRequestCount(), 2);
    EXPECT_TRUE(actions.IsStarting(gxActionsInterface::gx_output_broadcast));
    EXPECT_TRUE(actions.IsStarting(gxActionsInterface::gx_output_disk));
    actions.Open();

    ASSERT_TRUE(actions.WaitStarts(3));
    EXPECT_EQ(actions.Order(), (std::vector<int>{11, 12, 13}));
    for (const std::string& name : actions.Threads())
        EXPECT_EQ(name, "signal thread");
    ASSERT_TRUE(drain_until(handler, [&] { return results.heard.size() == 3; }));
    EXPECT_EQ(actions.QueuedRequestCount(), 0);
    EXPECT_TRUE(actions.IsOutputtingAnything());
    EXPECT_FALSE(actions.IsStartingAnything());
}

TEST_F(gxActionsTest, RequestsWaitWhileTheSignalThreadIsStoppedAndRunWhenItStartsAgain) {
    TableActions actions(*basket);
    actions.SignalThread_Stop();
    EXPECT_FALSE(actions.SignalThread_Running());
    ASSERT_EQ(start(actions, 1, 2), 0);
    ASSERT_EQ(start(actions, 2, 2), 0);
    EXPECT_EQ(actions.QueuedRequestCount(), 2);
    EXPECT_TRUE(actions.Order().empty());

    actions.SignalThread_Start();
    EXPECT_TRUE(actions.SignalThread_Running());
    ASSERT_TRUE(actions.WaitStarts(2));
    EXPECT_EQ(actions.Order(), (std::vector<int>{1, 2}));
    ASSERT_TRUE(drain_until(handler, [&] { return results.heard.size() == 2; }));
    EXPECT_EQ(actions.QueuedRequestCount(), 0);
}

TEST_F(gxActionsTest, DestroyingTheLayerWaitsForTheStartInProgressAndDropsQueuedRequests) {
    std::vector<int> started;
    {
        TableActions actions(*basket);
        actions.SignalThread_Stop();
        ASSERT_EQ(start(actions, 3, 2), 0); // stays queued: nothing takes it
        actions.SignalThread_Start();
        ASSERT_TRUE(actions.WaitStarts(1));
        actions.SignalThread_Stop();
        ASSERT_EQ(start(actions, 4, 2), 0);
        started = actions.Order();
        EXPECT_EQ(actions.QueuedRequestCount(), 1);
    } // the queued request is deleted with the layer, never started
    EXPECT_EQ(started, (std::vector<int>{3}));
}

TEST_F(gxActionsTest, OutputStatesAndResultsArePostedAsMessages) {
    TableActions actions(*basket);
    actions.codes[22] = -1029;
    actions.ObserveOutputStateChanges(states.ObserverID());
    actions.ObserveOutputStateChanges(states.ObserverID()); // twice: hears everything twice

    ASSERT_EQ(start(actions, 21, 2), 0);
    ASSERT_EQ(start(actions, 22, 2), 0);
    ASSERT_TRUE(drain_until(handler, [&] { return results.heard.size() == 2 && states.heard.size() == 8; }));

    EXPECT_EQ(kinds(states.heard, 21), (std::vector<unsigned>{kStarting, kStarting, kRunning, kRunning}));
    EXPECT_EQ(kinds(states.heard, 22), (std::vector<unsigned>{kStarting, kStarting, kStopped, kStopped}));
    EXPECT_EQ(kinds(results.heard, 21), (std::vector<unsigned>{kStarted}));
    ASSERT_EQ(kinds(results.heard, 22), (std::vector<unsigned>{kFailed}));

    // The failure carries the error texts for its code and what the start added.
    zRecord expected;
    expected.SetInt32("port", 1935);
    gxOutputErrors::FillErrorRecordForCode(-1029, expected);
    for (const Heard& h : results.heard) {
        if (h.uniqueID != 22) continue;
        EXPECT_FALSE(h.firstError.empty());
        EXPECT_EQ(h.firstError, expected.AsCString("first_error", ""));
        EXPECT_EQ(h.port, 1935);
    }

    std::unique_ptr<zRecord> ok(make_output(21, 2)), failed(make_output(22, 2));
    EXPECT_TRUE(actions.IsOutputting(moOutputAccessor(ok.get())));
    EXPECT_FALSE(actions.IsOutputting(moOutputAccessor(failed.get())));
    EXPECT_FALSE(actions.IsStartingAnything());
}

// Each answer names the start it answers, so that an answer read after a
// later start of the same output was asked for is told apart from that one's.
TEST_F(gxActionsTest, AnswersCarryTheNumberOfTheStartTheyAnswer) {
    TableActions actions(*basket);
    EXPECT_EQ(actions.LatestStartSerial(41), 0u);
    actions.Close();
    ASSERT_EQ(start(actions, 41, 2), 0);
    const unsigned first = actions.LatestStartSerial(41);
    ASSERT_TRUE(actions.WaitHeld());
    ASSERT_EQ(start(actions, 41, 2), 0);
    ASSERT_EQ(start(actions, 42, 2), 0);
    const unsigned second = actions.LatestStartSerial(41);
    EXPECT_GT(second, first);
    EXPECT_GT(actions.LatestStartSerial(42), second);
    actions.Open();
    ASSERT_TRUE(drain_until(handler, [&] { return results.heard.size() == 3; }));
    std::vector<std::pair<unsigned, unsigned>> answers; // (kind, start number) of output 41
    for (const Heard& h : results.heard)
        if (h.uniqueID == 41) answers.emplace_back(h.what, h.serial);
    EXPECT_EQ(answers, (std::vector<std::pair<unsigned, unsigned>>{{kStarted, first}, {kStarted, second}}));
}

TEST_F(gxActionsTest, OnlyEnabledOutputsOfTheirOwnTypeStart) {
    TableActions actions(*basket);
    actions.ObserveOutputStateChanges(states.ObserverID());
    EXPECT_EQ(start(actions, 31, 2, /*enabled*/ false), 0);
    zRecord error;
    EXPECT_EQ(actions.StartOutputting(moOutputAccessor(), error, nullptr, results.ObserverID()), -1);
    EXPECT_EQ(start(actions, 32, 2), 0);
    ASSERT_TRUE(drain_until(handler, [&] { return results.heard.size() == 1 && states.heard.size() == 2; }));
    EXPECT_EQ(actions.Order(), (std::vector<int>{32}));
    EXPECT_TRUE(kinds(states.heard, 31).empty());
}

TEST_F(gxActionsTest, StartingCountsForItsTypeButNotAsOutputtingAnything) {
    TableActions actions(*basket);
    actions.Close();
    ASSERT_EQ(start(actions, 41, 5), 0); // output plug-in output
    ASSERT_TRUE(actions.WaitHeld());
    std::unique_ptr<zRecord> r(make_output(41, 5)), other(make_output(42, 5));
    EXPECT_TRUE(actions.IsOutputting(gxActionsInterface::gx_output_sdk));
    EXPECT_TRUE(actions.IsStarting(gxActionsInterface::gx_output_sdk));
    EXPECT_FALSE(actions.IsOutputting(gxActionsInterface::gx_output_broadcast));
    EXPECT_FALSE(actions.IsOutputtingAnything());
    EXPECT_TRUE(actions.IsStarting(moOutputAccessor(r.get())));
    EXPECT_FALSE(actions.IsStarting(moOutputAccessor(other.get())));
    EXPECT_FALSE(actions.IsStarting(moOutputAccessor()));
    actions.Open();
    ASSERT_TRUE(actions.WaitStarts(1));
    ASSERT_TRUE(drain_until(handler, [&] { return results.heard.size() == 1; }));
    EXPECT_TRUE(actions.IsOutputtingAnything());
    EXPECT_FALSE(actions.IsStarting(gxActionsInterface::gx_output_sdk));
    EXPECT_TRUE(actions.IsOutputting(gxActionsInterface::gx_output_sdk));

    actions.output_stopped(*r);
    EXPECT_FALSE(actions.IsOutputting(gxActionsInterface::gx_output_sdk));
    EXPECT_FALSE(actions.IsOutputtingAnything());
}

TEST_F(gxActionsTest, OutputtingOnlyToDomainComparesHostSuffixes) {
    struct Out {
        int type;
        const char* url;
    };
    const struct {
        std::vector<Out> running;
        const char* domain;
        bool expected;
    } cases[] = {
        {{}, "example.net", false},
        {{{1, "/tmp/show.mov"}}, "example.net", false}, // disk only: nothing counts
        {{{2, "rtmp://live.example.net/app"}}, "example.net", true},
        {{{2, "rtmp://LIVE.Example.NET:1935/app"}}, "example.net", true},
        {{{2, "rtmp://myexample.net/app"}}, "example.net", true}, // a plain suffix
        {{{2, "rtmp://live.example.net/app"}, {2, "rtmp://other.org/app"}}, "example.net", false},
        {{{2, "rtmp://live.example.net/app"}, {1, "/tmp/a.mov"}}, "example.net", true},
        {{{2, "rtmp://net/app"}}, "example.net", false}, // host shorter than the domain
        {{{2, nullptr}}, "example.net", false},
        {{{5, "not a url"}}, "example.net", false},
        {{{2, "rtmp://live.example.net/app"}}, nullptr, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        TableActions actions(*basket);
        int id = 100;
        for (const Out& o : c.running) {
            std::unique_ptr<zRecord> r(make_output(++id, o.type, true, o.url));
            if (id % 2)
                actions.output_running(*r);
            else
                actions.output_starting(*r); // starting entries count as well
        }
        EXPECT_EQ(actions.IsOutputtingOnlyToDomain(c.domain), c.expected) << "case " << n;
        ++n;
    }
}

TEST_F(gxActionsTest, SessionForwardsAnswerOnlyOnceASessionExists) {
    TableActions actions(*basket);
    actions.makeSession = true;
    actions.SetStatisticsObserver(results.ObserverID());
    zRecord request, reply, metadata;
    b_output_stats stats;
    EXPECT_FALSE(actions.OutputRPC(51, request, reply));
    EXPECT_FALSE(actions.OutputStatisticsControl(51, request, reply));
    EXPECT_FALSE(actions.OutputInsertMetaDataIntoStream(51, 1, metadata));
    EXPECT_FALSE(actions.OutputDoesAutoReconnectOnError(51, -1));
    EXPECT_EQ(actions.GetStatistics(stats), -1);

    actions.Close();
    ASSERT_EQ(start(actions, 51, 2), 0);
    ASSERT_TRUE(actions.WaitHeld());
    EXPECT_EQ(actions.GetStatistics(stats), -1); // a broadcast is starting
    actions.Open();
    ASSERT_TRUE(actions.WaitStarts(1));
    ASSERT_TRUE(drain_until(handler, [&] { return results.heard.size() == 1; }));
    ASSERT_NE(actions.Session(), 0);
    // The session holds no movie for the output: the manager answers 0 for it.
    EXPECT_TRUE(actions.OutputRPC(51, request, reply));
    EXPECT_TRUE(actions.OutputStatisticsControl(51, request, reply));
    EXPECT_FALSE(actions.OutputInsertMetaDataIntoStream(51, 1, metadata));
}

TEST_F(gxActionsTest, StartingAKindStartsTheDocumentsEnabledOutputsOfThatKindInListOrder) {
    assets_test::FactoryRig factory;
    eAppInfo* info = new eAppInfo;
    info->Record().SetCString("documentExtension", "hlvd");
    auto* doc = new gxDocument(info);
    info->Release();
    roBufferGroup* group = new roBufferGroup;
    ASSERT_EQ(doc->Initialize(group, &factory.factory, nullptr), 0);
    group->Release();

    {
        TableActions actions(*basket);
        zRecord error;
        // Without a document, and with a document without outputs, nothing starts.
        EXPECT_EQ(actions.StartOutputting(gxActionsInterface::gx_output_broadcast, error, nullptr,
                                          results.ObserverID()),
                  -1);
        actions.SetDocument(doc);
        EXPECT_EQ(actions.StartOutputting(gxActionsInterface::gx_output_broadcast, error, nullptr,
                                          results.ObserverID()),
                  -1);

        zRecord list;
        list.AddChild(make_output(61, 2));
        list.AddChild(make_output(62, 1));
        list.AddChild(make_output(63, 2, /*enabled*/ false));
        list.AddChild(make_output(64, 2));
        doc->SetAdvancedOutputSettings(list);
        ASSERT_EQ(actions.StartOutputting(gxActionsInterface::gx_output_broadcast, error, nullptr,
                                          results.ObserverID()),
                  0);
        ASSERT_TRUE(actions.WaitStarts(2));
        ASSERT_TRUE(drain_until(handler, [&] { return results.heard.size() == 2; }));
        EXPECT_EQ(actions.Order(), (std::vector<int>{61, 64}));
        EXPECT_EQ(kinds(results.heard, 61), (std::vector<unsigned>{kStarted}));
        EXPECT_EQ(kinds(results.heard, 64), (std::vector<unsigned>{kStarted}));
        EXPECT_FALSE(actions.IsOutputting(gxActionsInterface::gx_output_disk));
        EXPECT_EQ(actions.OwnedRequestCount(), 0); // finished requests are deleted

        // Lookups over the document's list.
        zList<int> ids;
        actions.OutputtingUniqueIDs(ids);
        std::vector<int> got;
        for (auto* e = ids.Head(); e; e = e->Next())
            got.push_back(e->Value());
        EXPECT_EQ(got, (std::vector<int>{61, 64}));
        zRecord found;
        EXPECT_TRUE(actions.OutputForUniqueID(found, 62));
        EXPECT_EQ(moOutputAccessor(found).OutputType(), 1);
        EXPECT_FALSE(actions.OutputForUniqueID(found, 99));
        zRecord byGUID;
        EXPECT_TRUE(actions.OutputForGUID(byGUID, "guid-64"));
        EXPECT_EQ(moOutputAccessor(byGUID).OutputUniqueID(), 64u);
        EXPECT_FALSE(actions.OutputForGUID(byGUID, "GUID-64"));
        EXPECT_FALSE(actions.OutputForGUID(byGUID, nullptr));
    }
    delete doc;
}
