#include "gnEngine.h"

#include "gnConfigurableSnapshot.h"
#include "gnFocus.h"
#include "gnHostApproval.h"
#include "gnNotFoundHandler.h"
#include "gnRPC_Snapshot.h"
#include "gnRPC_SnapshotByDiffs.h"
#include "gnRPC_SnapshotMouse.h"
#include "gnSnapshot_x11.h"
#include "scScreen.h"

#include "cHttpHandlerRPC.h"
#include "cHttpServer.h"

#include <string>
#include <time.h>

gnEngine::gnEngine() : fFocus(new gnFocusManager), fGrabber(new gnConfigurableSnapshot) {
    fGrabber->SetFocus(fFocus);
    fFocus->FocusRect()->InitializeFocusRectPresets();
}

gnEngine::~gnEngine() {
    StopServer();
    delete fGrabber;
    delete fFocus;
}

uint32_t gnEngine::InstanceNumber() {
    timespec ts;
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 60u + uint64_t(ts.tv_nsec) / 16666667u);
}

int gnEngine::SetUpCapture(const char* displayName) {
    if (scScreenOpen(displayName) != 0) return -1;
    const int count = scDisplayCount();
    for (int i = 0; i < count; ++i) {
        std::string name;
        scDisplayName(i, &name);
        fGrabber->AddDevice(name.c_str(), new gnSnapshot_x11(i));
    }
    // The main display is the focus until the user chooses another.
    scRect main;
    if (scDisplayBounds(0, &main) == 0) {
        fFocus->FocusRect()->SetMaximumRect(
            zRect(main.x, main.y, main.x + main.width - 1, main.y + main.height - 1));
        zRecord presets;
        fFocus->FocusRect()->Presets(presets);
        if (presets.ChildCount() > 0) fFocus->FocusRect()->SetCurrent(*presets.Child(0));
    }
    return 0;
}

int gnEngine::StartServer(int port, gnRemoteControlInterface* menus, unsigned short* boundPort,
                          std::shared_ptr<gnHostApproval> approval) {
    StopServer();
    auto* mouse = new gnRPC_SnapshotMouse(fGrabber, &fLock, InstanceNumber());
    auto* snapshot = new gnRPC_Snapshot(fGrabber, &fLock, mouse, menus);
    auto* diffs = new gnRPC_SnapshotByDiffs(fGrabber, &fLock, mouse);
    if (!approval) approval = std::make_shared<gnHostApproval>(std::string());
    fHandler = new gnApprovedRPCHandler("/", std::move(approval));
    fHandler->InstallExecutor(snapshot);
    fHandler->InstallExecutor(diffs);
    fHandler->InstallExecutor(mouse);
    snapshot->Release();
    diffs->Release();
    mouse->Release();
    fServer = new cHttpServer(port, 65536);
    fServer->InstallHandler(fHandler);
    auto* notFound = new gnNotFoundHandler;
    fServer->InstallHandler(notFound);
    notFound->Release();
    unsigned short bound = 0;
    if (fServer->WaitForListening(10000, &bound) != 0) {
        StopServer();
        return -1;
    }
    if (boundPort) *boundPort = bound;
    return 0;
}

void gnEngine::StopServer() {
    if (fServer) {
        fServer->Stop();
        delete fServer;
        fServer = nullptr;
    }
    if (fHandler) {
        fHandler->Release();
        fHandler = nullptr;
    }
}
