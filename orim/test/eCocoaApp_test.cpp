// The shared application of the framework: presentation options, menu
// commands that close popup windows first, exception reports, and the
// event-protection count.
#include "eCocoaApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "appkit/akAlert.h"
#include "appkit/akMenu.h"
#include "eApp.h"
#include "eCocoa.h"
#include "eEventProtection.h"
#include "eHalvaneDocument.h"
#include "eMenuItemActionProxy.h"
#include "eMenuItemInfo.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "foundation/fdRunLoop.h"
#include "zBoot.h"
#include "zBuffer.h"
#include "zMemoryStream.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

class BootEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(eCocoa::Initialize(), 0);
        zBoot::Startup();
    }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

const std::string kResources = std::string(HALVANE_TEST_DATA) + "/appkit/Resources";

class TestApp : public eApp {
public:
    std::function<int()> onStartup;
    std::vector<std::string> commands;
    int Startup() override {
        zString gui;
        if (Resources()->GetResourcePath("gui", gui) != 0 || Phoenix()->Load(gui, AppTypeString()) != 0)
            return -1;
        return onStartup ? onStartup() : 0;
    }
    int ProcessCmdLine(zRecord*) override { return 0; }
    const char* AppTypeString() override { return "test"; }
    void FillAppInfo(zRecord& info) override { info.SetCString("name", "Halvane"); }
    bool HandleCommand(const char* command) override {
        commands.push_back(command);
        return true;
    }
};

// Writes this thread's trace lines into memory while it lives.
class TraceCapture {
public:
    TraceCapture() : fStream(256) { fSaved = zTrace::Default()->set_stream(&fStream); }
    ~TraceCapture() { zTrace::Default()->set_stream(fSaved); }
    std::string Text() {
        zBuffer buffer;
        fStream.Seek(0, 0);
        fStream.ReadAll(&buffer);
        return std::string(reinterpret_cast<char*>(buffer.GetData()), buffer.GetSize());
    }

private:
    zMemoryStream fStream;
    zStream* fSaved;
};

class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::out_of_range("index 9 of 3");
        return QObject::event(e);
    }
};

std::vector<akAlert> gAlerts;
int gAnswer = akAlert::kFirstButtonReturn;

int answer(const akAlert& alert) {
    gAlerts.push_back(alert);
    return gAnswer;
}

} // namespace

TEST(CocoaAppTest, DockAndMenuBarBitsFlipOnAndOff) {
    eCocoaApp* app = eCocoaApp::Shared();
    ASSERT_NE(app, nullptr);
    app->SetPresentationOptions(1);
    app->hideDockAndMenu();
    EXPECT_EQ(app->PresentationOptions(), 11u);
    app->hideDockAndMenu();
    EXPECT_EQ(app->PresentationOptions(), 11u);
    app->showDockAndMenu();
    EXPECT_EQ(app->PresentationOptions(), 1u);
    app->SetPresentationOptions(0);
}

TEST(CocoaAppTest, AnExceptionInTheLoopIsTracedAndOffersASupportReport) {
    eCocoaApp* shared = eCocoaApp::Shared();
    akAlert::SetResponderForTesting(answer);
    gAlerts.clear();
    TestApp app;

    struct Case {
        bool withApp;
        int answer;
        size_t alerts;
        size_t commands;
    } cases[] = {{false, akAlert::kFirstButtonReturn, 0, 0},
                 {true, akAlert::kSecondButtonReturn, 1, 0},
                 {true, akAlert::kFirstButtonReturn, 1, 1}};
    for (const Case& c : cases) {
        gAlerts.clear();
        app.commands.clear();
        gAnswer = c.answer;
        shared->setAppInstance(c.withApp ? &app : nullptr);
        TraceCapture trace;
        Thrower target;
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        bool after = false;
        fdRunLoop::Main()->Post([&] {
            fdRunLoop::Main()->Post([&] {
                after = true;
                shared->Stop();
            });
        });
        shared->Run();
        EXPECT_TRUE(after); // the program went on
        std::string text = trace.Text();
        EXPECT_NE(text.find("COCOA EXCEPTION CAUGHT on "), std::string::npos) << text;
        EXPECT_NE(text.find(": std::out_of_range, index 9 of 3"), std::string::npos) << text;
        EXPECT_NE(text.find("Backtrace:"), std::string::npos);
        EXPECT_NE(text.find("0x0000"), std::string::npos);
        ASSERT_EQ(gAlerts.size(), c.alerts);
        if (!gAlerts.empty()) {
            // Texts are localisation keys (no table holds them here).
            EXPECT_EQ(gAlerts[0].MessageText(), "cocoa_exception_title");
            EXPECT_EQ(gAlerts[0].InformativeText(), "cocoa_exception_message");
            ASSERT_EQ(gAlerts[0].Buttons().size(), 2u);
            EXPECT_EQ(gAlerts[0].Buttons()[0], "cocoa_exception_send_report");
            EXPECT_EQ(gAlerts[0].Buttons()[1], "cocoa_exception_dont_send");
        }
        ASSERT_EQ(app.commands.size(), c.commands);
        if (c.commands) {
            EXPECT_EQ(app.commands[0], "cmd_send_support_info");
        }
    }
    shared->setAppInstance(nullptr);
    akAlert::SetResponderForTesting(nullptr);
}

TEST(CocoaAppTest, AMenuCommandClosesThePopupWindowsFirst) {
    eResources::Default()->SetBasePaths(kResources.c_str(), kResources.c_str());
    eCocoaApp* shared = eCocoaApp::Shared();
    TestApp app;
    shared->setAppInstance(&app);
    std::vector<std::string> handled;
    struct Proxy : eMenuItemActionProxy {
        std::vector<std::string>* handled;
        void HandleCommand(const char* command) override { handled->push_back(command); }
    } proxy;
    proxy.handled = &handled;
    struct Other : akMenuTarget {
        int count = 0;
        void PerformAction(akMenuItem*) override { ++count; }
    } other;
    akMenu menu;
    akMenuItem* item = menu.AddItem("Do");
    item->SetRepresentedObject(std::make_shared<eMenuItemInfo>(item, "cmd_do", 1, nullptr, 0));

    int mainID = 0, popupID = 0;
    bool popupOpenAfterOther = false, mainOpenAtEnd = false, popupClosed = false;
    int polls = 0;
    fdTimer poll([&] {
        if (++polls > 2000 || !app.WindowManager()->IsWindowOpen(popupID)) {
            popupClosed = !app.WindowManager()->IsWindowOpen(popupID);
            mainOpenAtEnd = app.WindowManager()->IsWindowOpen(mainID);
            app.Quit_Request();
        }
    });
    app.onStartup = [&] {
        eWindow* main = app.NewWindow("shot", "plain_gui", nullptr, 0, false, nullptr);
        eWindow* popup = app.NewWindow("popup", "plain_gui", nullptr, 0, false, nullptr);
        if (!main || !popup) return -2;
        mainID = main->WindowID();
        popupID = popup->WindowID();
        EXPECT_EQ(popup->GetWindowStyle() & 0x1000, 0x1000);
        fdRunLoop::Main()->Post([&] {
            item->SetTarget(&other); // not a menu command: popups stay
            item->PerformAction();
            fdRunLoop::Main()->Post([&] {
                popupOpenAfterOther = app.WindowManager()->IsWindowOpen(popupID);
                item->SetTarget(&proxy);
                item->PerformAction();
                poll.Schedule(fdRunLoop::Main(), 0.005, 0.005);
            });
        });
        return 0;
    };
    fdTimer watchdog([&] { shared->Stop(); });
    watchdog.Schedule(fdRunLoop::Main(), 60.0);
    EXPECT_EQ(app.Run(false, nullptr), 0);
    poll.Invalidate();
    shared->setAppInstance(nullptr);
    EXPECT_EQ(other.count, 1);
    EXPECT_TRUE(popupOpenAfterOther);
    // The popup was asked to close and went; the main window stayed; the command went on.
    EXPECT_TRUE(popupClosed);
    EXPECT_TRUE(mainOpenAtEnd);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], "cmd_do");
}

TEST(HalvaneDocumentTest, TheApplicationReadsAndWritesItsDocumentsItself) {
    eHalvaneDocument document;
    EXPECT_EQ(document.windowNibName(), nullptr);
    EXPECT_FALSE(document.autosavesInPlace());
    zString name, reason;
    EXPECT_EQ(document.dataOfType("doc", &name, &reason), -1);
    EXPECT_STREQ(name.Str(), "UnimplementedMethod");
    EXPECT_STREQ(reason.Str(), "dataOfType:error: is unimplemented");
    EXPECT_EQ(document.readFromData("x", 1, "doc", &name, &reason), -1);
    EXPECT_STREQ(reason.Str(), "readFromData:ofType:error: is unimplemented");
}

TEST(EventProtectionTest, OnlyTheOutermostEntryCountsAndEntriesFromThreadsAddUp) {
    ASSERT_EQ(eEventProtection::Depth(), 0);
    EXPECT_TRUE(eEventProtection::Enter());
    EXPECT_FALSE(eEventProtection::Enter());
    EXPECT_EQ(eEventProtection::Depth(), 2);
    eEventProtection::Exit();
    EXPECT_FALSE(eEventProtection::Enter());
    eEventProtection::Exit();
    eEventProtection::Exit();
    EXPECT_EQ(eEventProtection::Depth(), 0);

    std::atomic<int> outermost{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (eEventProtection::Enter()) outermost.fetch_add(1);
                eEventProtection::Exit();
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(eEventProtection::Depth(), 0);
    EXPECT_GT(outermost.load(), 0);
}
