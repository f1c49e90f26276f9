// Helpers of the view, layout and GUI-description tests: module boot (the
// GUI vocabulary), a store with the framework's view factories, views that
// record what the base class calls on them, and a window stand-in for the
// root view.
#pragma once

#include "eFlow.h"
#include "eOSData.h"
#include "eOSData_Provider.h"
#include "ePhoenix.h"
#include "eRootView.h"
#include "eScrollView_pi.h"
#include "eSplitter.h"
#include "eTabView_pi.h"
#include "eTable.h"
#include "eView.h"
#include "zBoot.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orimviews_test {

// Starts module boot once per test program, so the GUI vocabulary maps
// description attributes to the framework's ids. Each test file installs it
// with testing::AddGlobalTestEnvironment at namespace scope.
class BootEnvironment : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};

// A view that counts the calls the base class makes on it.
class ProbeView : public eView {
public:
    ProbeView(ePurse* purse, const zRecord& element) : eView(purse, element) {}
    void VisibilityChanged() override {
        ++visibilityChanges;
        eView::VisibilityChanged();
    }
    void GhostedChanged() override {
        ++ghostChanges;
        eView::GhostedChanged();
    }
    int TakeFocus(int how) override {
        focusTaken.push_back(how);
        return 1;
    }
    int visibilityChanges = 0;
    int ghostChanges = 0;
    std::vector<int> focusTaken;
};

// The widget plug-in's half of a scroll view: scrollers 15 pixels thick.
class TestScrollView : public eScrollView_pi {
public:
    using eScrollView_pi::eScrollView_pi;
    void visible_rect(const zRect& frame, zRect& out) override {
        out = frame;
        if (HasVScroll()) out.right -= 15;
        if (HasHScroll()) out.bottom -= 15;
    }
    void scroll_container(int dx, int dy) override { containerMoves.push_back({dx, dy}); }
    std::vector<std::pair<int, int>> containerMoves;
};

// The widget plug-in's half of a tab view: tabs 24 pixels high, a 2-pixel
// frame around the content.
class TestTabView : public eTabView_pi {
public:
    using eTabView_pi::eTabView_pi;
    void tab_content_rect(const zRect& frame, zRect& out) override {
        out = zRect(frame.left + 2, frame.top + 24, frame.right - 2, frame.bottom - 2);
    }
    void tabs_changed() override { ++tabChanges; }
    int tabChanges = 0;
};

template <class View> eView* Make(ePurse* purse, const char*, const zRecord& element) {
    return new View(purse, element);
}

// A store with the factories an application registers, plus the test views.
inline void RegisterStandardViews(ePhoenix& store) {
    store.RegisterView("eView", eView::Factory);
    store.RegisterView("eRow", eView::Factory);
    store.RegisterView("eCol", eView::Factory);
    store.RegisterView("eFlow", eFlow::Factory);
    store.RegisterView("eSplitter", eSplitter::Factory);
    store.RegisterView("eTable", eTable::Factory);
    store.RegisterView("probe", Make<ProbeView>);
    store.RegisterView("testScroll", Make<TestScrollView>);
    store.RegisterView("testTab", Make<TestTabView>);
}

// Builds a view tree from XML text; fails the test when it does not build.
inline std::unique_ptr<eView> Build(const char* xml) {
    ePhoenix store;
    RegisterStandardViews(store);
    eView* view = nullptr;
    const int result = store.NewGUIFromXML(nullptr, xml, &view);
    std::unique_ptr<eView> owned(view);
    EXPECT_EQ(0, result) << xml;
    return owned;
}

// Computes min/max bottom up (as attaching to a window does), then gives the
// top view its frame.
inline void LayOut(eView& top, const zRect& frame) {
    top.AttachToWindow();
    top.SetFrame(frame);
}

inline eView* Named(eView& top, const char* name) {
    eView* view = top.ChildByName(name, true);
    EXPECT_NE(nullptr, view) << name;
    return view;
}

// (left, top, right, bottom) for readable failures.
inline std::string Str(const zRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A window as the root view sees it: platform data and a counted GUI lock.
class TestWindow : public eOSData_Provider {
public:
    eOSData* OSData() override { return hasData ? &data : nullptr; }
    void GUI_LockWrite() override { ++writeLocks, ++depth; }
    void GUI_UnlockWrite() override { --depth; }
    void GUI_LockRead() override { ++readLocks, ++depth; }
    void GUI_UnlockRead() override { --depth; }
    // Marks the data as naming a window (the pointer is only compared with null).
    void NameAWindow() { data.window = reinterpret_cast<akWindow*>(&windowToken); }
    eOSData data;
    bool hasData = true;
    int writeLocks = 0;
    int readLocks = 0;
    int depth = 0;

private:
    char windowToken = 0;
};

// Keeps a copy of every message delivered to it.
class Recorder : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord* child0, zRecord*) override {
        whats.push_back(what);
        changed.emplace_back(child0 ? new zRecord(*child0) : new zRecord);
        (void)message;
    }
    std::vector<unsigned> whats;
    std::vector<std::unique_ptr<zRecord>> changed;
};

// A handler drained by the test on its own thread.
struct Mailbox {
    Mailbox() : handler("orimviews") { handler.AddObserver(&recorder); }
    ~Mailbox() { handler.RemoveObserver(recorder.ObserverID()); }
    int Drain() {
        int n = 0;
        while (handler.ObserveOneMessage() == 0)
            ++n;
        return n;
    }
    zObserverHandler handler;
    Recorder recorder;
};

} // namespace orimviews_test
