#pragma once

#include "bShot.h"

class bAssetAccessorRO;
class bAssetManager;
class bIcon;
class bIconCache;
class bTheaterShow;
class clPicture;
class roSnapshotMaker;
class zRecord;

// What an icon answer stands for.
enum be_returned_icon : int {
    kBeReturnedAudioIcon = 1,   // sound and no picture
    kBeReturnedMissingIcon = 2, // neither picture nor sound
    kBeReturnedNotBuilt = 3,    // no final icon yet (perhaps a substitute)
    kBeReturnedPictureIcon = 4, // a rendered icon from the cache
};

// How an icon is asked for.
enum be_icon_request : int {
    kBeIconBuild = 1, // render it now when needed
    kBeIconQuick = 2, // answer at once, never render
};

// Renders the icons of assets: the asset goes into a private shot of the
// document's icon show, which the snapshot maker renders off screen into a
// picture that is kept in the icon cache under the asset's unique id. The
// private shots A and B and a transition between them stay in an auxiliary
// container of the timeline for the manager's life; every build reuses them.
// Builds are not reentrant: one thread at a time asks for builds.
class bIconManager {
public:
    // The audio and missing pictures stay the caller's.
    bIconManager(bAssetManager& assets, bTheaterShow& iconShow, roSnapshotMaker& maker, bIconCache& cache,
                 clPicture* audioPicture, clPicture* missingPicture);
    ~bIconManager();
    bIconManager(const bIconManager&) = delete;
    bIconManager& operator=(const bIconManager&) = delete;

    // The asset's icon, one reference the caller's, with what it stands for.
    // A forced build renders again even when an icon is cached (not for blank
    // shots). 0, or -2001 when a source had no picture yet (the icon is kept
    // and returned all the same); -1 without an icon pointer; the asset
    // manager's status for an asset it cannot read; a failed build's status
    // with no icon.
    int GetIconFor(int assetID, bIcon** icon, be_returned_icon* kind, be_icon_request request, bool force);

    // Composes and renders one icon; the picture goes out only when kind is
    // left as a picture icon and rendering did not fail.
    int make_icon(int assetID, const zRecord& asset, const char* unused, clPicture** picture,
                  be_returned_icon* kind);
    int prepare_pure_media(int assetID, be_returned_icon* kind);
    int prepare_veil(int assetID);
    int prepare_template_scene(int assetID, const zRecord& asset);
    int prepare_shot(const zRecord& asset, be_returned_icon* kind, int* event);
    // A null asset keeps the transition's scene as it is.
    int prepare_transition(int assetID, const zRecord* asset);
    int prepare_transition_renderer(int assetID);

    // The substitute icon of a shot not built yet: its first layer's scene's
    // cached icon (kind 3) when it has pictures, else kind 1 or 2.
    int check_shot_scene_icon(const bAssetAccessorRO& asset, bIcon** icon, be_returned_icon* kind);

    // Render infos over all channels of all layers, by media type.
    static void shot_stream_count(bShot& shot, int* video, int* audio, int* other);
    // Removes every "text" of a title record and of all its descendants.
    static void strip_veil_text(zRecord& record);

    bShot& ShotA() { return fShotA; }
    bShot& ShotB() { return fShotB; }
    int Container() const { return fContainer; }
    int TransitionEvent() const { return fTransition; }
    // Where the last transition icon was caught, 0 to 1.
    float TransitionPosition() const { return fPosition; }
    bIcon* AudioIcon() const { return fAudioIcon; }
    bIcon* MissingIcon() const { return fMissingIcon; }

private:
    bAssetManager& fAssets;
    bTheaterShow& fShow;
    roSnapshotMaker& fMaker;
    bIconCache& fCache;
    bIcon* fAudioIcon;
    bIcon* fMissingIcon;
    bShot fShotA;
    bShot fShotB;
    int fContainer = 0;
    int fTransition = 0;
    float fPosition = 0.5f;
};
