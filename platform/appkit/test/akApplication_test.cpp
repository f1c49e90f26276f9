#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "akTestApp.h"
#include "appkit/akApplication.h"
#include "foundation/fdRunLoop.h"

namespace {

class Recorder : public akApplicationDelegate {
public:
    std::vector<std::string> calls;
    int terminateReply = kTerminateCancel;
    void ApplicationWillFinishLaunching() override { calls.push_back("will"); }
    void ApplicationDidFinishLaunching() override { calls.push_back("did"); }
    bool ApplicationOpenFile(const char* path) override {
        calls.push_back(std::string("open ") + path);
        return true;
    }
    int ApplicationShouldTerminate() override {
        calls.push_back("should-terminate");
        return terminateReply;
    }
    void ApplicationWillTerminate() override { calls.push_back("will-terminate"); }
};

class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = akTestApp::Get();
        app->SetDelegate(&recorder);
    }
    void TearDown() override { app->SetDelegate(nullptr); }
    akApplication* app = nullptr;
    Recorder recorder;
};

} // namespace

TEST_F(ApplicationTest, RunsOnGLibWithoutQuittingOnLastWindow) {
    ASSERT_NE(QAbstractEventDispatcher::instance(), nullptr);
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"));
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_EQ(akApplication::Shared(), app);
    // A second shared application is refused.
    akApplication other;
    EXPECT_EQ(akApplication::Initialize(&other), -1);
    EXPECT_EQ(akApplication::Shared(), app);
}

TEST_F(ApplicationTest, LaunchingHandsOverDocumentsOnceThenMainQueueWorkAndTimersRunInsideTheLoop) {
    // Launching happens once per application object: after a test that ran the loop, a new
    // one, as a program starts with.
    if (app->IsFinishedLaunching()) {
        app->SetDelegate(nullptr);
        app = akTestApp::Renew();
        app->SetDelegate(&recorder);
    }
    ASSERT_FALSE(app->IsFinishedLaunching());
    app->AddFileToOpenAtLaunch("/tmp/a.hvn");
    app->AddFileToOpenAtLaunch("/tmp/b.hvn");
    std::vector<std::string> seen;
    // Posted from another thread before the loop runs: delivered inside it, in order.
    std::thread poster([&] {
        fdRunLoop::Main()->Post([&] { seen.push_back("first"); });
        fdRunLoop::Main()->Post([&] { seen.push_back("second"); });
    });
    poster.join();
    fdTimer timer([&] {
        seen.push_back("timer");
        // A nested run: timers and posts still fire inside it.
        fdRunLoop::Main()->Post([&] {
            seen.push_back("nested post");
            app->Stop(); // ends the nested run
        });
        app->Run();
        seen.push_back("after nested");
        app->Stop(); // ends the outer run
    });
    timer.Schedule(fdRunLoop::Main(), 0.01);
    app->Run();
    std::vector<std::string> expectCalls{"will", "open /tmp/a.hvn", "open /tmp/b.hvn", "did"};
    EXPECT_EQ(recorder.calls, expectCalls);
    std::vector<std::string> expectSeen{"first", "second", "timer", "nested post", "after nested"};
    EXPECT_EQ(seen, expectSeen);
    EXPECT_TRUE(app->IsFinishedLaunching());
    EXPECT_FALSE(app->IsRunning());

    // Launching happens once: a later run does not announce it again.
    recorder.calls.clear();
    fdRunLoop::Main()->Post([&] { app->Stop(); });
    app->Run();
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ApplicationTest, StopBeforeRunEndsTheNextRunAndStopFromAnotherThreadIsHonoured) {
    app->Stop();
    app->Run(); // returns at once
    EXPECT_FALSE(app->IsRunning());

    bool ran = false;
    std::thread stopper;
    fdRunLoop::Main()->Post([&] {
        ran = true;
        stopper = std::thread([&] { app->Stop(); });
    });
    app->Run();
    stopper.join();
    EXPECT_TRUE(ran);
}

TEST_F(ApplicationTest, TerminateAsksTheDelegate) {
    recorder.terminateReply = akApplicationDelegate::kTerminateCancel;
    bool stillRunning = false;
    fdRunLoop::Main()->Post([&] {
        app->Terminate(); // cancelled: the loop goes on
        fdRunLoop::Main()->Post([&] {
            stillRunning = app->IsRunning();
            recorder.terminateReply = akApplicationDelegate::kTerminateNow;
            app->Terminate();
        });
    });
    app->Run();
    EXPECT_TRUE(stillRunning);
    std::vector<std::string> expect{"should-terminate", "should-terminate", "will-terminate"};
    std::vector<std::string> calls;
    for (const std::string& c : recorder.calls)
        if (c != "will" && c != "did") calls.push_back(c); // launching, when this test runs the loop first
    EXPECT_EQ(calls, expect);
}

TEST_F(ApplicationTest, AnExceptionInAnEventHandlerIsReportedAndTheLoopGoesOn) {
    akTestApplication* shared = akTestApp::Get();
    std::string name, reason;
    size_t frames = 0;
    shared->onException = [&](const std::string& n, const std::string& r, size_t f) {
        name = n;
        reason = r;
        frames = f;
    };
    Thrower target;
    bool after = false;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    fdRunLoop::Main()->Post([&] {
        // Posted after the throwing event: the loop survived it.
        fdRunLoop::Main()->Post([&] {
            after = true;
            app->Stop();
        });
    });
    app->Run();
    shared->onException = nullptr;
    EXPECT_TRUE(after);
    EXPECT_EQ(name, "std::runtime_error");
    EXPECT_EQ(reason, "handler failed");
    EXPECT_GT(frames, 0u);
}
