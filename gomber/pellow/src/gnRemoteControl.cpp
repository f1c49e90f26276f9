#include "gnRemoteControl.h"

#include "gnController.h"
#include "gnFocus.h"

#include "foundation/fdRunLoop.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr const char* kApp = "pid_low";

bool same_application(const zRecord& a, uint32_t pidLow, uint32_t pidHigh) {
    return a.AsUInt32(kApp, 0) == pidLow && a.AsUInt32("pid_high", 0) == pidHigh;
}

} // namespace

bool gnRemoteControl::on_main_thread(const std::function<void()>& work) {
    fdRunLoop* main = fdRunLoop::Main();
    if (main->IsCurrent()) {
        work();
        return true;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    AddRef();
    main->Post([this, done, work] {
        work();
        Release();
        std::lock_guard<std::mutex> hold(done->mutex);
        done->done = true;
        done->cv.notify_all();
    });
    std::unique_lock<std::mutex> hold(done->mutex);
    // A main thread that is ending never runs it: the request then fails
    // instead of holding the server thread forever.
    return done->cv.wait_for(hold, std::chrono::seconds(10), [&] { return done->done; });
}

// Each request has records of its own, shared with its work only: requests
// come on the server's threads, and a request that gave up waiting leaves
// work behind that the main thread may still run.
void gnRemoteControl::GetMenus(zRecord& menu) {
    AddRef();
    auto built = std::make_shared<zRecord>();
    if (on_main_thread([this, built] { GetMenusMainThread(*built); })) menu.Copy(*built, true, false);
    Release();
}

void gnRemoteControl::SetSourceFromMenuItem(zRecord& item) {
    AddRef();
    auto chosen = std::make_shared<zRecord>();
    chosen->Copy(item, true, false);
    on_main_thread([this, chosen] { SetSourceFromMenuItemMainThread(*chosen); });
    Release();
}

void gnRemoteControl::SetSourceFromMenuItemMainThread(const zRecord& item) {
    fController->SetGuiFromMenuItemRecord(item);
}

void gnRemoteControl::GetMenusMainThread(zRecord& menu) {
    menu.RemoveAndDeleteAllChildren();
    gnFocusManager* focus = fController->FocusManager();
    if (!focus) return;
    const uint32_t kind = focus->Focused();
    gnFocusWindow* windows = focus->FocusWindow();

    // Applications with their windows.
    windows->Applications(menu);
    uint32_t pidLow = 0, pidHigh = 0, windowID = 0;
    if (kind == gnFocusManager::kFocusWindow) {
        zRecord application, window;
        windows->GetFocus(application, window);
        pidLow = application.AsUInt32(kApp, 0);
        pidHigh = application.AsUInt32("pid_high", 0);
        windowID = window.AsUInt32("window_id", 0);
    }
    for (int i = 0; i < menu.ChildCount(); ++i) {
        zRecord* application = menu.Child(i);
        const bool appChecked =
            kind == gnFocusManager::kFocusWindow && same_application(*application, pidLow, pidHigh);
        application->SetBool("checked", appChecked);
        zRecord list;
        if (windows->WindowsForApplication(*application, list) != 0) continue;
        for (int w = 0; w < list.ChildCount(); ++w) {
            auto* window = new zRecord(*list.Child(w));
            window->SetBool("checked", appChecked && window->AsUInt32("window_id", 0) == windowID);
            application->AddChild(window);
        }
    }

    // Displays, inserted at the front one by one.
    zRecord devices, current;
    fController->FillDeviceRecord(&devices);
    int screen = 0;
    uint32_t options = 0;
    if (kind == gnFocusManager::kFocusRect) {
        fController->CurrentDeviceRecord(&current);
        screen = current.AsInt32("NSScreenNumber", 0);
        zRecord preset;
        focus->FocusRect()->Current(preset);
        options = gnFocusRect::Options(preset);
    }
    for (int i = 0; i < devices.ChildCount(); ++i) {
        const zRecord& device = *devices.Child(i);
        auto* entry = new zRecord;
        entry->Copy(device, false, false);
        const bool checked =
            kind == gnFocusManager::kFocusRect && device.AsInt32("NSScreenNumber", -2) == screen;
        entry->SetCString("title", ("Screen '" + std::string(device.AsCString("title", "")) + "'").c_str());
        entry->SetBool("checked", checked);
        entry->SetCString("id", kScreenDeviceID);

        auto* full = new zRecord;
        full->Copy(*entry, false, false);
        full->SetBool("checked", checked && options < 2);
        full->SetCString("title", "Full Screen");
        full->SetBool("fullScreen", true);
        auto* region = new zRecord;
        region->Copy(*entry, false, false);
        region->SetBool("checked", checked && options >= 2);
        region->SetCString("title", "Select Screen Region");
        region->SetUInt32("options", gnFocusRect::kRegionSelection);
        entry->AddChild(full);
        entry->AddChild(region);
        menu.AddChild(entry, 0);
    }
}
