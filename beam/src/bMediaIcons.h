#pragma once

#include "zObserver.h"

class bAssetManager;
class bIcon;
class bIconCache;
class bIconManager;
class bTheaterShow;
class bWorkerThread;
class clPicture;
class roBufferGroup;
class roImageOperations;
class roSceneList;
class roSnapshotMaker;
class zBuffer;
class zCritical;
class zRecord;
class zString;
template <class T> class zList;

// What the icon service asks of its document: the aspect ratio icons are
// drawn at (width over height).
class bIconAspect {
public:
    virtual ~bIconAspect() = default;
    virtual float IconAspectRatio() = 0;
};

// The icon service of one open document. Grids ask for icons on the main
// thread and get an answer at once; missing or outdated icons are built on
// the document's worker thread. An icon rendered before its source delivered
// a picture is pending: it is drawn with a turning spinner until the source
// stops, 15 s pass or the list is reset. Data-flow changes of assets rebuild
// their icons and those of the shots showing them.
class bMediaIcons : public zObserver {
public:
    bMediaIcons();
    ~bMediaIcons() override;
    bMediaIcons(const bMediaIcons&) = delete;
    bMediaIcons& operator=(const bMediaIcons&) = delete;

    // The strip of spinner frames (not owned): 32-bit pixels, 192 x 192 with
    // 768 bytes a row, 32 x 32 frames six to a row; 24 are drawn.
    void SetPendingSpinnerData(zBuffer* strip) { fSpinner = strip; }
    int LoadAudioIcon(const char* path);
    int LoadMissingIcon(const char* path);

    // Starts observing the assets' data flow, sets up the channel
    // placeholder pictures (their failure is answered, yet icons are still
    // made), and makes the snapshot maker, the cache and the icon manager.
    int Initalize(roBufferGroup& group, bTheaterShow& iconShow, bTheaterShow& mainShow, bAssetManager& assets,
                  roSceneList& scenes, const zList<zString>& channelImages);
    void UseWorkerThread(bWorkerThread* worker) { fWorker = worker; }
    void SetDocument(bIconAspect* document) { fDocument = document; }

    bTheaterShow* ShotShow() const { return fIconShow; }
    bAssetManager* AssetManager() const { return fAssets; }
    bIconManager* IconManager() const { return fManager; }
    bIconCache* IconCache() const { return fCache; }
    // The scene icons are composed with (the full-screen one); 0 before Initalize.
    int DefaultSceneID() const;
    int IconWidth();
    int IconHeight();

    // The icon to draw now (one reference, the caller's, or none). Quick
    // never renders; what is not built is queued for the worker. -22 without
    // an icon pointer; 0 and no icon before Initalize.
    int GetIconFor(int assetID, bIcon** icon, bool quick);
    // Queues a forced rebuild on the worker: 0, or -1 before Initalize,
    // without a worker thread or for asset 0.
    int DirtyIcon(int assetID);
    void DirtyAllShotIconsReferencingAsset(int assetID);
    void rebuild_icons_in_list(const zList<int>& assetIDs);
    void ResetPendingList();
    // Turns the spinner (at most one step per 33,333 µs) and lets pending
    // icons older than 15 s go; the views redraw the pending assets.
    void TicklePendingIcons();
    void TicklePendingIcons(long long nowMicroseconds);

    void HandleMessage(unsigned int what, zRecord* message, zRecord* changed, zRecord* old) override;

    // What the worker runs for one asset.
    static void build_icon(bMediaIcons* service, int assetID, bool force);
    // A build rendered before the source delivered: the icon becomes pending
    // (since now), unless the source stopped meanwhile, which consumes the
    // stop mark instead.
    void icon_has_no_frame(int assetID, long long now);
    // A copy of the icon's picture with the spinner's current frame in its
    // middle, as a new icon (one reference).
    int create_pending(bIcon* icon, bIcon** pending);

    bool IsPending(int assetID);
    bool HasStopMark(int assetID);
    int TickCount() const { return fTickCount; }

private:
    struct _pending;

    bIconManager* fManager = nullptr;
    bIconCache* fCache = nullptr;
    roSnapshotMaker* fMaker = nullptr;
    bAssetManager* fAssets = nullptr;
    bWorkerThread* fWorker = nullptr;
    bTheaterShow* fIconShow = nullptr;
    bTheaterShow* fMainShow = nullptr;
    clPicture* fAudioPicture;
    clPicture* fMissingPicture;
    _pending* fPending;
    zCritical* fLock;
    int fTickCount = 0;
    long long fLastTick = 0;
    roImageOperations* fImages;
    zBuffer* fSpinner = nullptr;
    bIconAspect* fDocument = nullptr;
};
