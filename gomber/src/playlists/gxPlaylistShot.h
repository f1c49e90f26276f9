#pragma once

#include "roEventAccessor.h"
#include "zRecord.h"

class bAssetFilter;
class gxActions;
class gxDocument;
class zString;

// A playlist is a shot asset of type "playlist_shot" whose shot event has no
// layers and carries the playlist's settings in a child tagged "playlist".
// Its members are shot assets whose 'bcPl' names the playlist's unique id;
// they play one after the other on the playlist's master layer.
//
// gxPlaylistShot is a view over one playlist, bound to its shot event. The
// settings are read and written under the event's theater lock; members
// change through the asset manager and its own locks. Views are made for as
// long as a caller needs them, on the main thread and on the action layer's
// threads (playback timer, going live).
class gxPlaylistShot : public roEventAccessor {
public:
    // The member's position in its playlist when it was added (int32).
    static constexpr unsigned kPlaylistPosition = z4CC("PlSt");
    // Transition actions after the last member with completion behaviour 2.
    enum : int { kGoToShot = 0, kGoToPreviousLive = 1, kTakePreviewLive = 2 };
    // Completion behaviours.
    enum : int { kLoop = 0, kHoldLast = 1, kTransitionAway = 2 };

    // A view over the playlist asset; invalid (IsValidPlaylist false) when
    // the asset is not a playlist shot.
    gxPlaylistShot(gxDocument& document, gxActions* actions, int playlistAsset);
    ~gxPlaylistShot() override;
    gxPlaylistShot(const gxPlaylistShot&) = delete;
    gxPlaylistShot& operator=(const gxPlaylistShot&) = delete;

    void Set(int event, roTheater* theater, ro_event_lock mode, zUndo* undo) override;
    // The playlist's unique id, "" when there is none.
    const char* UniqueID() override;

    // A new view (the caller's) over the playlist the member belongs to;
    // null when the asset cannot be read, is a playlist or belongs to none.
    static gxPlaylistShot* GetPlaylistWithAssetID(gxDocument& document, gxActions* actions, int memberAsset);
    // Takes the member out of its playlist; -1 when it belongs to none.
    static int RemoveShotFromPlaylist(gxDocument& document, gxActions* actions, int memberAsset);

    bool IsValidPlaylist() const { return fValid; }
    // The playlist's asset id (the shot event's source id), 0 when none.
    int AssetID();
    gxDocument& Document() const { return fDocument; }

    // The member filter, linked to the playlist asset and sorted by
    // position; made on first use. Not referenced for the caller.
    bAssetFilter* GetFilter();
    // Unlinks the member filter from the playlist asset and releases it.
    void ClearFilter();

    // --- Members -----------------------------------------------------------
    // -1 for an unreadable asset, a playlist, the blank shot or a member;
    // a member of another playlist moves here.
    int AddShotAssetToPlaylist(int asset);
    // -1 when the asset cannot be read or is not a member.
    int RemoveShotAssetFromPlaylist(int asset);
    // Every member is taken out of the playlist, or its shot deleted.
    void removeAllShotsFromPlaylist(bool deleteShots);
    // Moves the other playlist's members here: -1 for an invalid other, 0
    // when it has none, else the last add's status.
    int AddPlaylistShots(gxPlaylistShot& other);
    bool ContainsAsset(int asset);
    int AssetCount();
    int GetFirstAsset();
    int GetLastAssset();
    int GetAssetAtIndex(int index);
    // -1 for a non-member.
    int GetIndexForAssetID(int asset);

    // The show layer the playlist plays on (2 when the asset cannot be read).
    int GetMasterLayer();
    // Stores the layer, with one more int32 value under the caller's key
    // (0: none), and moves every member to it.
    int SetMasterLayer(int layer, unsigned key, int value);
    // The playlist's name (also into out); null when out is null or the
    // asset cannot be read.
    const char* GetPrettyName(zString* out);
    int SetPrettyName(const char* name);

    // --- Settings ------------------------------------------------------------
    void GetPlaylistGlobalTransitionUID(zString& out);
    int SetPlaylistGlobalTransitionUID(const char* uniqueID);
    // 0 for a cut, else the document's transition duration.
    long long GetTransitionDuration();
    bool IsRememberingPlaybackPosition();
    void SetRememberPlaybackPosition(bool remember);
    unsigned long long GetLastPlaybackPosition();
    void SetLastPlaybackPosition(unsigned long long position);
    int GetTrasitionToShot();
    void SetTrasitionToShot(int asset);
    int GetPreviousLiveShot();
    void SetPreviousLiveShot(int asset);
    // The stored behaviour, reset to loop when it would go to a shot that
    // is gone or belongs to another layer.
    int GetComletionBehavior();
    int SetCompletionBehavior(int behavior);
    int GetTransitionAction();
    void SetTransitionAction(int action);
    void SetUsePreviousLiveShot() { SetTransitionAction(kGoToPreviousLive); }
    bool IsUsingPreviousLiveShot() { return GetTransitionAction() == kGoToPreviousLive; }
    void SetTransitionPreview() { SetTransitionAction(kTakePreviewLive); }
    bool IsUsingTransitionPreview() { return GetTransitionAction() == kTakePreviewLive; }
    float GetEditorScaleFactor();
    void SetEditorScaleFactor(float scale);

    // --- Playback ----------------------------------------------------------------
    // The live member, else (remembering) the stored active one, else the first.
    int GetActiveAsset();
    // After the last member: the completion shot; 0 for a non-member.
    int GetNextAsset(int asset);
    // The first member answers itself; 0 for a non-member.
    int GetPreviousAsset(int asset);
    int GetCompletetionShot();
    // 0 when the member became active (and, asked, went live) or a
    // completion shot went live; -1 otherwise.
    int SetActiveAsset(int asset, bool goLive);
    int SetActiveAssetNext(bool goLive);
    int SetActiveAssetPrevious(bool goLive);
    // Takes the preview live for transition action 2: 0, else -1.
    int PerformTransitionAction();

    // Show time units; negative when a member's duration cannot be told.
    long long GetPlaylistDuration();
    // The member's start within the playlist: 0, or -1 for a non-member.
    int GetTimeForAssetID(int asset, long long* start);
    long long GetTimeForActiveAsset();

    bool IsPlaylistLive();
    int GetPlaylistPreviewAssetID();
    bool IsPlaylistInPreview() { return GetPlaylistPreviewAssetID() > 0; }
    bool ActiveAssetContainsLiveSource();
    // The first member after the given one that shows a live source; 0 when none.
    int GetNextLiveSourceShot(int after);

private:
    // The settings record while the event's lock is held; null without one.
    zRecord* settings_locked(bool write);
    template <class F> auto read_settings(F&& read);
    template <class F> void write_settings(F&& write);
    bool shot_has_live_source(int shotAsset);
    // The index 0 to 5 of the playlist's document layer, -1 for none.
    int document_layer_index();
    int transition_asset();
    void update_member_layers(int layer);
    int asset_for_setting(const char* key);
    void set_asset_setting(const char* key, int asset);

    gxDocument& fDocument;
    gxActions* fActions;
    bool fValid = false;
    int fAsset = 0;
    zString* fUniqueID;
    bAssetFilter* fFilter = nullptr;
    bool fOwnsFilter = false;
    int fMasterLayer = 0;
};
