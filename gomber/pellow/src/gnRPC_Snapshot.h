#pragma once

#include "cRPCExecutor.h"
#include "gnSignalThread.h"

#include "zPoint.h"
#include "zRect.h"

#include <cstdint>
#include <mutex>

class gnEncoderBuffer;
class gnRPC_Encoder;
class gnRPC_SnapshotMouse;
class gnRemoteControlInterface;
class gnSnapshot;
class gnSnapshotBuffer;

// Whole pictures of the capture rectangle and the control methods.
class gnRPC_Snapshot : public cRPCExecutor, public gnSignalThread {
public:
    static constexpr int kNeverGrabbed = 0x6E6F4762; // 'noGb'

    // The grabber and the lock are shared and stay the caller's; the cursor
    // executor and the menu provider (may be null) are referenced.
    gnRPC_Snapshot(gnSnapshot* grabber, std::recursive_mutex* lock, gnRPC_SnapshotMouse* mouse,
                   gnRemoteControlInterface* menus);
    ~gnRPC_Snapshot() override;

    bool RPC_ImplementsMethod(const char* method) override;
    int RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& response, zRecord& multipart,
                          zList<cBuffer*>& attachments) override;
    void SignalThread_Tick() override;

private:
    int snapshot(const zRecord& request, zRecord& response, zRecord& multipart, zList<cBuffer*>& attachments);
    void fit_encoder(const zRect& rect);

    gnSnapshot* fGrabber;
    std::recursive_mutex* fLock;
    gnRPC_SnapshotMouse* fMouse;
    gnRemoteControlInterface* fMenus;
    gnRPC_Encoder* fEncoder = nullptr;
    zRect fEncoderRect;
    gnEncoderBuffer* fEncoderOut = nullptr;
    gnSnapshotBuffer* fPixels = nullptr;
    zRect fGrabbed;
    zRect fCrop{0, 0, 0, 0};
    int fLastResult = kNeverGrabbed;
    bool fCursorValid = false;
    zPoint fCursor;
    uint32_t fCursorID = 0;
};
