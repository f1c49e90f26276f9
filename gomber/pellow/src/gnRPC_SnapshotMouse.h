#pragma once

#include "cRPCExecutor.h"

#include "zList.h"
#include "zPoint.h"

#include <cstdint>
#include <mutex>

class gnSnapBuff_mouse;
class gnSnapshot;

// Answers "SnapshotMouse" with the cursor shape of an id, and gives the
// picture executors the cursor's position and shape id.
class gnRPC_SnapshotMouse : public cRPCExecutor {
public:
    gnRPC_SnapshotMouse(gnSnapshot* grabber, std::recursive_mutex* lock, uint32_t instance);
    ~gnRPC_SnapshotMouse() override;

    bool RPC_ImplementsMethod(const char* method) override;
    int RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& response, zRecord& multipart,
                          zList<cBuffer*>& attachments) override;

    // 0 with the cursor picture's top-left corner and its shape id; else the
    // grabber's result (hidden cursor, none to report).
    int MouseInfo(zPoint& position, uint32_t& shapeID);
    uint32_t Instance() const { return fInstance; }

private:
    gnSnapshot* fGrabber;
    std::recursive_mutex* fLock;
    uint32_t fInstance;
    zList<gnSnapBuff_mouse*> fShapes;
    gnSnapBuff_mouse* fPending = nullptr;
};
