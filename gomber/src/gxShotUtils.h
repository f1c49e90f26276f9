#pragma once

class bAssetManager;
class gxActions;
class gxDocument;
class gxMediaSystem;
class zString;
template <class T> class zList;

// Time questions about shots for the main window, the playlist view and the
// actions: how long a shot lasts, how much of a live media file is left to
// play, which assets of the live and preview shots can drive a countdown,
// and whether a shot is live or in preview. Times are in show time units
// (microseconds). The functions take the show's, the preview show's and the
// asset manager's own locks and hold none of their own.
namespace gxShotUtils {

// One asset of a shot as the preview controls track it.
struct ShotAssetStruct {
    int shot = 0;    // the shot asset
    int asset = 0;   // the channel's asset
    int layer = -1;  // the document layer index, 0 to 5
    int channel = -1; // counted from 1 over all layers of the shot
    bool nested = false;
    zList<ShotAssetStruct*>* entries; // owned

    ShotAssetStruct();
    ShotAssetStruct(const ShotAssetStruct& other);
    // A null pointer gives the defaults.
    explicit ShotAssetStruct(const ShotAssetStruct* other);
    ShotAssetStruct& operator=(const ShotAssetStruct& other);
    ~ShotAssetStruct();
    bool operator==(const ShotAssetStruct& other) const;
    bool operator!=(const ShotAssetStruct& other) const { return !(*this == other); }

private:
    void copy_from(const ShotAssetStruct& other);
};

// Whether the asset is a media file of moving pictures or sound that is not
// live (a still picture's count-down would mean nothing).
bool IsValidCountDownAsset(int asset, bAssetManager& assets);
// The shot asset's duration: the stored one unless asked to measure, else
// its longest channel; -1 when it cannot be told.
long long GetDuration(int shotAsset, gxDocument& document, gxActions* actions, bool measure);
// The time left to play of an asset in the live program; -1 when it is not
// live or its length is unknown.
long long GetRemainingTime(int asset, gxDocument& document, gxMediaSystem& media);
// "hh:mm:ss", or "--:--:--:" when the time is not known.
void GetRemainingTimeString(int asset, gxDocument& document, gxMediaSystem& media, zString& out);
// For every layer's preview slot, the countdown assets of the shot it shows.
void GetFileMediaAssetsFromPreviewShot(zList<ShotAssetStruct*>& out, gxDocument& document, gxActions* actions);
// For each layer visible in the live view, the assets of its live shot's
// channels that can drive a countdown (every asset of a playlist member),
// each once.
void GetCountdownAssetsFromLiveShot(zList<int>& out, gxDocument& document, gxActions* actions);
bool ShotIsLive(int shotAsset, gxDocument& document);
bool ShotIsInPreview(int shotAsset, gxDocument& document);
bool ShotIsInLiveOrPreview(int shotAsset, gxDocument& document, bool preview);

// Makes an empty playlist shot (its event, its asset named by
// "playlist_new_shot_name") on the show layer, or on none for 0: the add's
// status, -1 without an asset out value or a unique id.
int CreatePlaylistShot(gxDocument& document, int* asset, int* shot, int layer);
// Takes every member out of the playlist (deleting their shots when asked)
// and deletes the playlist shot: its status, -1 for no playlist.
int DeletePlaylistShot(gxDocument& document, gxActions* actions, int asset, bool deleteMembers);

} // namespace gxShotUtils
