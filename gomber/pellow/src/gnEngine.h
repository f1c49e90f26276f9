#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

class cHttpHandlerRPC;
class cHttpServer;
class gnConfigurableSnapshot;
class gnFocusManager;
class gnHostApproval;
class gnRemoteControlInterface;

// The capture engine a controller drives: the focus, one grabber per display
// behind the configurable grabber, the shared capture lock, and the HTTP
// server with the three executors.
class gnEngine {
public:
    gnEngine();
    ~gnEngine();
    gnEngine(const gnEngine&) = delete;
    gnEngine& operator=(const gnEngine&) = delete;

    // Connects to the X server (null: $DISPLAY) and adds a grabber for each
    // display; -1 when the server cannot be reached.
    int SetUpCapture(const char* displayName);
    // Starts serving on the port (0 picks one) the hosts `approval` allows
    // (null: this computer alone); -1 when it cannot listen.
    int StartServer(int port, gnRemoteControlInterface* menus, unsigned short* boundPort,
                    std::shared_ptr<gnHostApproval> approval = nullptr);
    void StopServer();

    gnFocusManager* Focus() { return fFocus; }
    gnConfigurableSnapshot* Grabber() { return fGrabber; }
    std::recursive_mutex* CaptureLock() { return &fLock; }

    // Sixtieths of a second since the computer started.
    static uint32_t InstanceNumber();

private:
    gnFocusManager* fFocus;
    gnConfigurableSnapshot* fGrabber;
    std::recursive_mutex fLock;
    cHttpServer* fServer = nullptr;
    cHttpHandlerRPC* fHandler = nullptr;
};
