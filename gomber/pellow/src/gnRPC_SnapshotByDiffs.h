#pragma once

#include "cRPCExecutor.h"
#include "gnSignalThread.h"

#include "zPoint.h"
#include "zRect.h"

#include <cstdint>
#include <mutex>
#include <vector>

class gnAudio;
class gnEncoderBuffer;
class gnRPC_Encoder;
class gnRPC_SnapshotMouse;
class gnScreenDiffs;
class gnSnapshot;
class gnSnapshotBuffer;

// One grabbed picture: a tile or the full picture, stamped with the grab's
// sequence number (0 marks a free tile).
struct gnDiffBuffer {
    uint32_t sequence = 0;
    gnSnapshotBuffer* pixels = nullptr;
    zRect rect;
};

// Changed tiles, full pictures and the computer's sound, pulled by receivers
// in a loop: each reply starts the next grab on the grab thread.
class gnRPC_SnapshotByDiffs : public cRPCExecutor, public gnSignalThread {
public:
    static constexpr int kNeverGrabbed = 0x6E6F4762; // 'noGb'
    // Tiles more than this many grabs old are dropped.
    static constexpr uint32_t kTileLifetime = 10;
    // Every this many grabs one is whole.
    static constexpr int kFullGrabEvery = 242;

    // The change collector is made here unless one is given (then owned too).
    gnRPC_SnapshotByDiffs(gnSnapshot* grabber, std::recursive_mutex* lock, gnRPC_SnapshotMouse* mouse,
                          gnScreenDiffs* diffs = nullptr);
    ~gnRPC_SnapshotByDiffs() override;

    bool RPC_ImplementsMethod(const char* method) override;
    int RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& response, zRecord& multipart,
                          zList<cBuffer*>& attachments) override;
    void RPC_DataSent() override;
    void SignalThread_Tick() override;

    uint32_t SequenceCounter() const { return fSequence; }
    // Tiles in use (not free).
    int TileCount() const;

private:
    int snapshot_by_diffs(bool withAudio, const zRecord& request, zRecord& response, zRecord& multipart,
                          zList<cBuffer*>& attachments);
    void fit_encoder(const zRect& rect);
    void free_all_tiles();
    void add_audio(zRecord& response, zRecord& multipart, zList<cBuffer*>& attachments);

    gnSnapshot* fGrabber;
    std::recursive_mutex* fLock;
    gnRPC_SnapshotMouse* fMouse;
    gnRPC_Encoder* fEncoder = nullptr;
    zRect fEncoderRect;
    gnEncoderBuffer* fEncoderOut = nullptr;
    bool fForceFull = true;
    int fTicks = 0;
    bool fReset = false;
    gnScreenDiffs* fDiffs;
    gnAudio* fAudio = nullptr;
    uint32_t fSequence = 0;
    std::vector<gnDiffBuffer*> fTiles;
    gnDiffBuffer fFull;
    zRect fCapture{0, 0, -1, -1};
    zRect fCrop{0, 0, 0, 0};
    int fLastResult = kNeverGrabbed;
    bool fCursorValid = false;
    zPoint fCursor;
    uint32_t fCursorID = 0;
    long long fAudioClock = 0;
};
