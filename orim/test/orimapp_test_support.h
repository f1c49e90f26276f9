// Helpers of the application-shell tests: a small application and a window
// manager whose windows are plain framework windows (no platform window), so
// the manager's bookkeeping and the close protocol run without a display.
#pragma once

#include "eApp.h"
#include "eGlass.h"
#include "ePopup_XI.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zXML.h"

#include <cstring>
#include <string>
#include <vector>

namespace orimapp_test {

// What the test objects saw, in order.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

class TestApp : public eApp {
public:
    int Startup() override { return 0; }
    int ProcessCmdLine(zRecord*) override { return 0; }
    const char* AppTypeString() override { return "test"; }
    void FillAppInfo(zRecord& info) override { info.SetCString("name", "Test"); }
    bool HandleCommand(const char* command) override {
        Log().push_back(std::string("app:") + (command ? command : ""));
        return handled.empty() ? false : handled == (command ? command : "");
    }
    void Menu_RebuildItem(zRecord&, const char* name, const char*) override {
        Log().push_back(std::string("rebuild:") + (name ? name : "(none)"));
    }
    void HandleMessage(unsigned what, zRecord* message, zRecord* c0, zRecord* c1) override {
        messages.push_back(what);
        if (message) closedIDs.push_back(message->AsInt32(z4CC("wnID"), 0));
        eApp::HandleMessage(what, message, c0, c1);
    }
    std::string handled;
    std::vector<unsigned> messages;
    std::vector<int> closedIDs;
};

// A window that can refuse to be deleted yet and that logs the commands it sees.
class TestWindow : public eWindow {
public:
    using eWindow::eWindow;
    ~TestWindow() override { Log().push_back("deleted:" + std::to_string(WindowID())); }
    int Close() override {
        eWindow::Close();
        return holdOff;
    }
    bool HandleCommand(const char* command) override {
        Log().push_back("win" + std::to_string(WindowID()) + ":" + (command ? command : ""));
        if (!handled.empty() && handled == (command ? command : "")) return true;
        return eWindow::HandleCommand(command);
    }
    void GetWindowInformation(zRecord& out) override {
        eWindow::GetWindowInformation(out);
        out.VariablePut(info);
    }
    void SetWindowInformation(const zRecord& in) override {
        restored.Copy(in, true, false);
        eWindow::SetWindowInformation(in);
    }
    int holdOff = 0;
    std::string handled;
    zRecord info;
    zRecord restored;
};

// A glass that answers close questions as told.
class TestGlass : public eGlass {
public:
    explicit TestGlass(bool agree) : fAgree(agree) {}
    void State_CloseRequest() override {
        Log().push_back("asked:" + std::to_string(Sash()->WindowID()));
        State_CloseResponse(fAgree);
    }
    void Ticker_Tick(long long ms) override { ticks.push_back(ms); }
    void OneShot_Fire() override { ++oneShots; }
    std::vector<long long> ticks;
    int oneShots = 0;

private:
    bool fAgree;
};

// The manager with a "main" handler drained by the test itself.
class TestWindowManager : public eWindowManager {
public:
    using eWindowManager::NewWindow;
    TestWindowManager(eApp* app, ePurse* purse) : eWindowManager(app, purse) {
        SetMainHandler(new zObserverHandler("main"));
        if (app) MainEventLoop_ObserverHandler()->AddObserver(app);
    }
    eWindow* NewWindow(const zRecord&, zRect& rect, const zString& title, int style,
                       eWindow* parent) override {
        TestWindow* window = new TestWindow(this, zRecord(), rect, title, style, parent);
        add_window(window);
        return window;
    }
    void QuitEventLoop() override { ++quitLoops; }
    // Delivers everything queued for the main thread, then retries waiting deletions.
    int Drain() {
        int n = 0;
        while (MainEventLoop_ObserverHandler()->ObserveOneMessage() == 0)
            ++n;
        remove_deleted_windows();
        return n;
    }
    // A window from a description, with a sash (and a glass when asked) installed.
    TestWindow* Open(const char* xml, int parentID = 0, TestGlass* glass = nullptr) {
        zRecord description;
        zXML_Parse(description, xml);
        TestWindow* window = static_cast<TestWindow*>(NewWindow(description, zRecord(), parentID));
        if (!window) return nullptr;
        eSash* sash = new eSash(Purse(), SashData(), SashData()->AddSash());
        MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        if (glass) window->EmbedGlass(glass);
        return window;
    }
    int quitLoops = 0;

private:
    static void zXML_Parse(zRecord& out, const char* xml) { zXML::ParseBuffer(1, &out, xml); }
};

// A popup view without a screen, as the toolkit's popup behaves for glasses
// tested without a display: it keeps the items it is given, its selection is
// the index in 'sele', and a scripted choice stands for the user's pick.
class ItemsPopup : public eView, public ePopup_XI {
public:
    static constexpr unsigned kSelected = z4CC("sele");
    static constexpr unsigned kTitle = z4CC("titl");
    static constexpr unsigned kCommand = z4CC("cmd.");

    ItemsPopup(ePurse* purse, const zRecord& element) : eView(purse, element) {}
    explicit ItemsPopup(const char* name) : eView(nullptr) { SetName(name); }
    static eView* Factory(ePurse* purse, const char*, const zRecord& element) {
        return new ItemsPopup(purse, element);
    }
    int QueryInterface(const char* name, void** out) override {
        if (name && std::strcmp(name, ePopup_XI::kName) == 0) {
            AddRef();
            *out = static_cast<ePopup_XI*>(this);
            return 0;
        }
        return eView::QueryInterface(name, out);
    }
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    void SetItems(const zRecord& list) override {
        items.MakeEmpty();
        items.Copy(list, true, false);
    }
    const zRecord* CurrentItem() override {
        const int index = AsInt32(kSelected, -1);
        return index >= 0 && index < items.ChildCount() ? items.Child(unsigned(index)) : nullptr;
    }
    // The user picks the item at `choice`: the view writes its command.
    int PopupNow() override {
        ++popups;
        shown.MakeEmpty();
        shown.Copy(items, true, false);
        if (choice >= 0 && choice < items.ChildCount())
            SetCString(kCommand, items.Child(unsigned(choice))->AsCString(kCommand, ""), 1);
        return 0;
    }
    void CopyItems(zRecord& out) override {
        out.MakeEmpty();
        out.Copy(items, true, false);
    }
    int FindItemByTitle(const char* title, bool) override {
        for (int i = 0; title && i < items.ChildCount(); ++i)
            if (std::strcmp(items.Child(unsigned(i))->AsCString(kTitle, ""), title) == 0) return i;
        return -1;
    }
    int SelectItem(int index) override {
        if (index < 0 || index >= items.ChildCount()) return -1;
        SetInt32(kSelected, index, 0);
        return 0;
    }
    int Selected() { return AsInt32(kSelected, -1); }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (const zRecord* item : items.ChildList())
            titles.push_back(item->AsCString(kTitle, ""));
        return titles;
    }
    zRecord items;
    zRecord shown; // the items as they were when the popup last showed
    int refs = 0;
    int popups = 0;
    int choice = -1;
};

} // namespace orimapp_test
