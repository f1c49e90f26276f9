#pragma once

#include "bShot.h"

enum be_master_layer : int;
class bAssetAccessorRO;
class bAssetManager;
class bShotTemplateManager;
class bTheaterShow;
class moClock;
class roRendererList;
class roTheater;
class zRecord;
class zString;
struct ePurse;
template <class T> class zList;

// The toolbox through which the application makes, deletes and edits shots.
// A shot lives twice: as a shot event of the show's timeline and as a shot
// asset of the asset manager, which the shot bins, playlists and the document
// list; the asset's shot id names the event and the event's source id names
// the asset, and these functions keep the two in step. Stateless: every call
// works on the manager, show and views it is given.
//
// Statuses are 0 or -1 unless said otherwise. Walks over a shot's channels
// take layers, then channels, in index order; walks over a show's shots go
// by index from 0.
class bShotUtils {
public:
    // ---- Creating shots

    // An empty shot and its shot asset. The private flag hides the asset
    // from filters. Answers the status of adding the asset.
    static int CreateBlankShot(bAssetManager& assets, bTheaterShow& show, int* shotID, int* shotAssetID,
                               int unused, const be_master_layer* masterLayer, bool specialBlank,
                               bool isPrivate);
    // A shot asset record for the shot event; its unique id is the base and
    // "_shot". The extra record goes to a public asset's addition only.
    static int add_asset_shot(bAssetManager& assets, const char* name, const char* uniqueIDBase, int shotID,
                              int* shotAssetID, zRecord* extra, bool isPrivate);
    // A shot event with one layer whose channel A shows the asset; audio-only
    // assets get their sound only, others the scene and full-screen template.
    static int create_shot(bTheaterShow& show, int assetID, int sceneID, bShot& shot);
    static int create_shot_and_asset(int assetID, bAssetManager& assets, bTheaterShow& show, int sceneID,
                                     const bAssetAccessorRO& asset);
    // The shot asset is named by name, else by the asset; its id goes out
    // (0 when adding it failed) when asked for.
    static int CreateShotForAssetWithDefaults(int assetID, bAssetManager& assets, bTheaterShow& show,
                                              int sceneID, be_master_layer masterLayer, const char* name,
                                              int* shotAssetID);
    // A shot for a capture device; a device with sound and pictures gets a
    // second shot for its sound. Other assets are left alone (success).
    static int CreateShotForCaptureAsset(int assetID, bAssetManager& assets, bTheaterShow& show, int sceneID);
    // Every asset, or only the one given; answers how many succeeded.
    static int LoadCaptureDevicesIntoShot(bAssetManager& assets, bTheaterShow& show, int sceneID,
                                          int onlyAssetID);
    // Adds the media file and a shot showing it. The layer is the one given,
    // else, when derive is set, the one its tracks suggest. The file asset id
    // goes out once the file was added, whatever follows.
    static int LoadIntoShot(const char* path, bTheaterShow& show, int* shotAssetID, int sceneID,
                            ePurse* purse, const be_master_layer* masterLayer, bool deriveLayer,
                            int* fileAssetID, bool collectErrors, zRecord* errors);
    // A private shot below the parent event, outside the show's shot list.
    static int CreateShotUnderEventID(roTheater& theater, int parentID, bShot& shot);
    static bool GetOrCreateLiveAudioSourcesShot(bTheaterShow& show, bShot& shot);
    // A shot showing a remote screen; the shot id goes out, 0 on failure.
    static void CreateRPCShot(bAssetManager& assets, bTheaterShow& show, int* shotID, int remoteAssetID,
                              int sceneID, const be_master_layer* masterLayer);
    // Removes the shot event and then its shot asset.
    static int DeleteShot(bAssetManager& assets, bTheaterShow& show, int shotAssetID);
    static int MoveShotToLayer(bAssetManager& assets, int shotAssetID, be_master_layer masterLayer);
    // Recounts the track counts of the shot's channels into its shot asset.
    static int UpdateShotAssetDescription(bAssetManager& assets, int shotAssetID, bShot& shot);
    static int GetShotForShotAssetID(bTheaterShow& show, int shotAssetID, bShot& shot);

    // ---- Questions about assets and shots

    static bool IsSpecialBlankShot(bAssetManager& assets, int assetID);
    static bool IsMicrophoneAsset(bAssetManager& assets, int assetID);
    static bool IsCameraAsset(bAssetManager& assets, int assetID);
    static bool IsLiveVideoAsset(bAssetManager& assets, int assetID);
    // Anything but a plain media file, and pictures made as placeholders or
    // virtual-set decor.
    static bool IsLiveAsset(bAssetManager& assets, int assetID);
    static bool IsGlimmerpostAsset(bAssetManager& assets, int assetID);
    // A replay file; its URL goes out when asked for.
    static bool ReplayAsset(bAssetManager& assets, int assetID, zString* url);
    static bool ShotHasAnyLiveVideoAssets(bTheaterShow& show, bShot& shot);
    static bool ShotHasReplayAsset(bTheaterShow& show, bShot& shot);
    static bool ShotHasAnyAudioAssets(bTheaterShow& show, bShot& shot);
    static bool DoesShotContainMicrophoneOrPresenter(bTheaterShow& show, bShot& shot);
    static bool IsMicrophoneOrPresenterLive(bTheaterShow& show);
    // The host of the shot's first remote-screen source.
    static int GetRPCShotInfo(bAssetManager& assets, bShot& shot, zString& host);
    // Appends, once each, the shot assets of the shots showing the asset.
    static int GetShotsReferencingChannelAsset(bTheaterShow& show, int assetID, zList<int>& shotAssets);
    // The channel of the second shot that shows the same source as the
    // given channel of the first, counting repeats of that source.
    static bool FindMatchingChannel(bShot& first, bShot::Channel& channel, bShot& second,
                                    bShot::Channel& match);

    // ---- Editing

    // Puts channel A of the layer back in place: a title at the corners its
    // position string names, a tagged layer of a templated shot where its
    // template's source puts it, anything else centred at its own size.
    static int ResetPosition(bTheaterShow& show, bShotTemplateManager& templates, bShot& shot,
                             bShot::Layer& layer);
    // Anchors a title to the corners its position string names ("bl" when
    // unset) for its size and the aspect ratio.
    static int PositionVeilInChannel(const zRecord& title, bShot::Channel& channel, float aspectRatio,
                                     bool unused, float userScale);
    // The channel's picture size: its square-pixel size when the asset has
    // one, else the size its video renderer makes.
    static bool GetChannelMediaSize(bTheaterShow& show, bShot::Channel& channel, int* width, int* height);
    static bool GetChannelRenderSize(bTheaterShow& show, bShot::Channel& channel, int* width, int* height);
    // The asset goes on channel A of the first layer with that tag.
    static bool SetAssetByTag(bTheaterShow& show, bShot& shot, int templateTag, int assetID);
    static int ReplaceAssetReferences(bTheaterShow& show, int oldAssetID, int newAssetID);
    static int UpdateChangedAsset(bTheaterShow& show, int assetID);
    // Channels showing the asset show the missing-media picture instead.
    static int RemoveReferencesToAsset(int assetID, bTheaterShow& show);
    // Layers sorted by z-order and renumbered 5, 15, 25, ...
    static int RefreshZOrder(bShot& shot);

    // ---- Play attributes of file media

    static bool PlayFlagForChannel(bAssetManager& assets, bShot::Channel& channel, int* audioFlags,
                                   int* videoFlags);
    static int DisablePlayFlagForShot(bAssetManager& assets, bShot& shot, int mask);
    static int EnablePlayFlagForShot(bAssetManager& assets, bShot& shot, int mask);
    static int DisableDefaultActionFlagForShot(bAssetManager& assets, bShot& shot, int mask);
    static int EnableDefaultActionFlagForShot(bAssetManager& assets, bShot& shot, int mask);
    static int CachePlayFlagsForShot(bAssetManager& assets, bShot& shot);
    static int RestoreCachedPlayFlagsForShot(bAssetManager& assets, bShot& shot);
    static int CacheDefaultActionFlagsForShot(bAssetManager& assets, bShot& shot);
    static int RestoreCachedDefaultActionFlagsForShot(bAssetManager& assets, bShot& shot);

    // Each input may be null. Negative positions and media-in offsets become
    // 0, also in the caller's variables. A seek keeps the channel playing; a
    // new speed without a seek or play flag stops it.
    static int SetShotFileMediaAttributesByChannel(moClock* clock, bTheaterShow& show, bShot& shot,
                                                   bShot::Channel& channel, long long* playPosition,
                                                   long long* mediaIn, long long* mediaOut, float* speed,
                                                   bool* play, int* defaultActionFlags);
    // The n-th channel over all layers, counted from 1.
    static int SetShotFileMediaAttributesByChannelIndex(moClock* clock, bTheaterShow& show, bShot& shot,
                                                        int index, long long* playPosition,
                                                        long long* mediaIn, long long* mediaOut, float* speed,
                                                        bool* play, int* defaultActionFlags);
    // The first channel showing the asset.
    static int SetShotFileMediaAttributesByAsset(moClock* clock, bTheaterShow& show, bShot& shot, int assetID,
                                                 long long* playPosition, long long* mediaIn,
                                                 long long* mediaOut, float* speed, bool* play,
                                                 int* defaultActionFlags);
    // Each output may be null.
    static int GetShotFileMediaAttributesByChannel(moClock* clock, bTheaterShow& show, bShot& shot,
                                                   bShot::Channel& channel, long long* playPosition,
                                                   long long* mediaIn, long long* mediaOut,
                                                   long long* duration, float* speed, bool* playing);
    static int GetShotFileMediaAttributesByChannelIndex(moClock* clock, bTheaterShow& show, bShot& shot,
                                                        int index, long long* playPosition,
                                                        long long* mediaIn, long long* mediaOut,
                                                        long long* duration, float* speed, bool* playing);

    // The longest sound and the longest picture of the channel, in
    // microseconds.
    static int GetRenderDurations(bShot::Channel& channel, roRendererList& renderers, long long* audio,
                                  long long* video);
    // a when it is not 0 and not shorter than b, else b.
    static long long GetTotalDurationForAV(long long a, long long b);
    // A negative mark-out already counts from the beginning; a positive one
    // counts back from the end.
    static long long ConvertMarkOutRelativeToBeginning(long long markOut, long long duration);
};
