#pragma once

#include "bShot.h"

class bAssetManager;
class bRendererList;
class bTheaterShowList;
class moMediaRecord;
class roBufferGroup;
class roEventAccessor;
class roOutputDevice;
class roRenderSession;
class roRenderer;
class roRendererList;
class roSceneList;
class roTheater;
class zCritical;
class zRecord;
template <class T> class zList;

// The unique ids of the two special transition assets every show has.
extern const char* const kUniqueID_Cut;    // "-- CUT --"
extern const char* const kUniqueID_Smooth; // "-- SMOOTH --"

// A show over one theater: the document's shots are the children of the
// theater's archive container, each master layer has a container in the live
// container holding its live shot, and the renderers the shots play are
// installed in the show's own renderer list, borrowed from the asset
// manager's on first use. Several shows may share a theater (the live show
// and the icon show); each has its own renderers and live-action container.
//
// Unless said otherwise an operation answers 0 or -1. Lock order: the
// theater's lock, then the show's renderer lock, then the asset manager's.
class bTheaterShow {
public:
    bTheaterShow(bAssetManager& assets, roSceneList* scenes, roTheater& theater);
    virtual ~bTheaterShow();
    bTheaterShow(const bTheaterShow&) = delete;
    bTheaterShow& operator=(const bTheaterShow&) = delete;

    // A new session on the show's timeline and renderers, owned by the caller.
    virtual roRenderSession* CreateSession(roBufferGroup& group, roOutputDevice& device, roSceneList* scenes,
                                           int patronFlags);
    virtual roRendererList& RendererList();
    virtual int GetSuperOverlayContainer();
    virtual bool ShouldLockWriteWhenBorrowRenderer() { return true; }

    // Every show alive, in the order they were made.
    static bTheaterShowList* ActiveTheaterShows();

    void LockWrite();
    void UnlockWrite();
    void LockRead();
    void UnlockRead();
    long long Timescale();
    roTheater& Theater() { return fTheater; }
    bAssetManager& AssetManager() { return fAssets; }
    roSceneList* SceneList() { return fScenes; }
    int TableID();
    zRecord* GetContainerRecord();
    // The "chroma_key_data" record, or null.
    zRecord* GetChromaConfigRecord();
    int ChromaConfigID() const { return fChromaConfig; }
    void SetTitleExpressions(const zRecord& expressions);
    int AssetIDForCut() const { return fCutAsset; }
    int AssetIDForSmooth() const { return fSmoothAsset; }
    // Width over height; 0 is never kept and reads and stores as 1.5.
    float OutputAspectRatio();
    void SetOutputAspectRatio(float ratio);
    // Refits the channels showing the asset on scene-placed layers; -1 refits
    // every such channel whose position respects the aspect ratio.
    int RebuildAspectRatioForAsset(int assetID);
    // Refits the channels showing the device; each refitted channel's shot
    // is appended to shots (a shot once per such channel).
    int DeviceAspectRatioChanged(int deviceAssetID, float ratio, zList<int>& shots);
    // Brings the positions of an older document's channels up to date once
    // their renderers exist; large is passed on to the position settings.
    int Convert_PostRendererCreation(int version, bool large);
    // The master layer's container in the live container; 0 for a number
    // that names none.
    int MasterLayerContainer(int masterLayer) const;
    int LiveActionContainer() const { return fLiveAction; }
    // 0 until a shot was warmed ahead of its go.
    int CueActionContainer() const { return fCueAction; }

    // Shots.
    int ShotCount();
    int ShotAt(int n, bShot& shot);
    // In the archive, or in an auxiliary container when inAuxiliary is set.
    int CreateNewShot(bShot& shot, bool inAuxiliary);
    // Copies the source's event tree over the destination, which must be an
    // event of this show's theater.
    int CopyShot(bShot& source, bShot& destination);
    int DuplicateShot(bShot& source, bShot& newShot);
    int DeleteShot(int shotID);
    int GetShotForID(int shotID, bShot& shot);

    // Live shots. During a transition the incoming shot is the live one.
    int GetLiveShot(bShot& shot, int masterLayer);
    // The archived shot the layer's live shot was copied from; 0 when none.
    int OriginalShotIDOnLayer(int masterLayer);
    int OriginalShotIDForLiveShot(bShot& liveShot);
    // The first master layer holding shots whose live shot came from the
    // archived shot; 0 when none.
    int FindLayerForLiveShotID(int shotID);
    int GetSuperOverlayLayer(bShot::Layer& layer);

    // Filters: filter events below an event, one per filter asset unique id.
    bool HasFilter(const char* uniqueID, roEventAccessor& event);
    int RemoveFilter(const char* uniqueID, roEventAccessor& event);
    int AppendFilter(const char* uniqueID, roEventAccessor& event);

    // Renderers. A borrowed renderer goes back with ReturnRenderer.
    roRenderer* borrow_renderer(int rendererID, int assetID, int index);
    void ReturnRenderer(int rendererID);
    void check_renderer_is_available(int rendererID, int assetID, int index);
    void check_renderer_is_available(int rendererID, const char* uniqueID);
    int ResolveShotRenderers(bShot& shot);
    // Makes the renderers of every shot in the master layers' containers (the
    // live shots and the outgoing ones of running transitions) that the
    // renderer list lost, e.g. to the recycle manager while nothing drew.
    void ResolveLiveShotRenderers();
    int resolve_shot_renderers(bShot& shot, bool refreshReferences);
    roRenderer* ResolveAssetSourceID(int assetID, int rendererID);
    int OutputFormatFor(bShot::RenderInfo& info, moMediaRecord& format);
    int SetAssetSource(int assetID, const zRecord& source, int* outID, int flags);
    int GetAssetSource(int assetID, zRecord& out, bool brief, int rendererIndex);

    // Assets in channels. The media mask lets audio renderers in with bit 2
    // and video renderers with bit 4.
    int SetAssetToChannel(int assetID, bShot::Channel& channel, int mediaMask);
    int set_asset_for_channel(int assetID, int channelID, bShot::Channel& channel, int mediaMask);
    // oldAndNew holds pairCount pairs of asset ids; the shot assets of the
    // shots that changed are appended to changedShots.
    int ReassignAssets(const int* oldAndNew, int pairCount, zList<int>& changedShots);

    // Observation through the theater's table.
    int ObserveVisibility(int observer);
    int StopObservingVisibility(int observer);
    void Observe(int observer, int event, unsigned key);
    int Shot_Observe(int observer, int shotID);
    int Shot_StopObserving(int observer, int shotID);
    // Bumps the shot's timestamp so its observers hear of a change.
    int Shot_SignalChange(int shotID, int* newValue);

    // Taking shots live. An entry without a shot is skipped; the transition
    // asset is the cut, the smooth or a one-layer transition asset.
    struct be_transition_layer {
        int masterLayer = 0; // be_master_layer
        bShot* shot = nullptr;
        int transitionAsset = 0;
        bool invisible = false;
    };
    struct be_transition_layers {
        be_transition_layer layer[6];
    };
    // The last switched layer's answer; -1 when no entry has a shot or an
    // all-layer transition runs. A non-zero all-layer asset then runs over
    // all master layers; parameters may be null.
    int Transition(long long start, long long duration, be_transition_layers& layers, int allLayerAsset,
                   const zRecord* parameters);
    int transition_layer(long long start, long long duration, be_transition_layer& entry);
    bool IsTransitioningBetweenShots(int masterLayer);
    // Whether a transition over all master layers runs now.
    bool IsAllLayerTransitionRunning();
    int UpdateAllLayerTransitionParameters(int transitionAsset, const zRecord& parameters);
    int WarmAndFillLiveActionTimes(long long time, bShot& shot, bShot& outShot);
    // The same into the show's cue container, made on first use: a shot
    // readied while it waits in preview leaves the live-action container as
    // it is. Renderers already playing live are cleared from the copy, so a
    // cue of it never moves what the programme shows.
    int WarmAndFillCueActionTimes(long long time, bShot& shot, bShot& outShot);
    int MoveMarker(long long time, bool forward);
    // Keeps a live title independent of later edits of its archived shot.
    int DuplicateVeilRenderers(bShot& newShot, bShot& liveShot);
    int do_transition(bShot& liveShot, int container, long long start, long long duration, bShot& newShot,
                      int transitionAsset, bool invisible);
    void start_actions_in_shot(long long start, long long layerActionDuration, long long duration,
                               bShot& shot, bool clearWhenActive);
    void start_render_action(long long start, bShot::RenderInfo& info, bool continuing, int markerIndex,
                             long long duration);
    void transition_all_layers_with_renderer(int asset, long long start, long long duration,
                                             const zRecord* parameters);
    void move_marker_layers(int masterLayer, long long time, bool forward);

protected:
    // The list this show made; derived shows may hand out another.
    bRendererList& OwnRendererList() { return *fRenderers; }

private:
    void build_layout();
    // Fits the channel's position to the video the renderer makes; the
    // caller holds the theater's write lock.
    void fit_channel_to_media(bShot::Channel& channel, roRenderer& renderer, int assetID);
    // The rendered size, or the asset's square-pixel size when it has one.
    int channel_media_size(bShot::Channel& channel, int& width, int& height);
    // Copies the shot over the container's and starts its actions at the time.
    int warm_into(int container, long long time, bShot& shot, bShot& outShot);
    void ensure_transition_asset(const char* uniqueID, const char* nameKey, int& assetID);

    bAssetManager& fAssets;
    roTheater& fTheater;
    bRendererList* fRenderers;
    roSceneList* fScenes;
    int fContainers[7] = {}; // in the order they are made: normal, title, overlay,
                             // underlay, audio, live audio sources, super overlay
    int fLiveAction = 0;
    int fCueAction = 0;
    int fNewShots = 0;
    int fChromaConfig = 0;
    int fCutAsset = 0;
    int fSmoothAsset = 0;
    float fAspectRatio = 1.5f;
    zCritical* fRendererLock;
};
