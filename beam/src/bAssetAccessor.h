#pragma once

class zRecord;

// What an asset is ('medt', "media-type").
enum be_media_type : int {
    kBeMediaUndetermined = 0,
    kBeMediaFile = 1,         // "file"
    kBeMediaLiveVideo = 2,    // "capture" delivering pictures, also "rpc"
    kBeMediaLiveAudio = 3,    // "capture" delivering sound
    kBeMediaLiveMultiple = 4, // "capture" that made more than one renderer
    kBeMediaScene = 5,        // "scene"
    kBeMediaSpecialTransition = 6,
    kBeMediaTitle = 7,         // "veil"
    kBeMediaTitleTemplate = 8, // "veil_template"
    kBeMediaShot = 9,
    kBeMediaBlank = 11,
    kBeMediaTransition = 12, // "transition"
    kBeMediaFilter = 13,     // "filter"
    kBeMediaBorder = 14,     // "border"
};

// The factory id of the companion program's receiver source ("sourceGUID").
inline constexpr const char* kBeGlimmerpostSourceGUID = "A7A3A83A-5B57-4d84-8650-3CC5E05D46EF";
inline constexpr const char* kBeSourceGUIDName = "sourceGUID";

// The typed reading of one asset record. The record is not owned; without one
// every getter answers its default. Texts read null when absent.
class bAssetAccessorRO {
public:
    explicit bAssetAccessorRO(const zRecord* record) : fRecord(record) {}

    const zRecord* Record() const { return fRecord; }

    const char* Type() const;
    const char* Name() const;
    be_media_type MediaType() const;
    const char* UniqueID() const;
    const char* URL() const;
    int ShotID() const;
    int CreatedForLayer() const;            // -1 when absent
    const char* CreatedForPlaylist() const; // "" when absent
    // 0 or 1; a stored value above 1 reads 1 when the asset names a playlist.
    unsigned IsShotInPlaylist() const;
    bool IsPlaylistShot() const;
    bool IsSpecialBlankShot() const;
    bool DontSaveToDisk() const;
    bool IsUnLinked() const;
    int DataFlowState() const;
    int InputCount() const;
    int VeilTrackCount() const;
    int StillImageTrackCount() const;
    int AlphaChannelTrackCount() const;
    int AudioTrackCount() const;
    int VideoTrackCount() const;
    // Sound and no pictures of any kind.
    bool IsAudioOnly() const;
    bool IsGlimmerpost() const;

protected:
    const zRecord* fRecord;
};

// The same over a record it may change. Setters answer 0, or -1 without a
// record.
class bAssetAccessor : public bAssetAccessorRO {
public:
    explicit bAssetAccessor(zRecord* record) : bAssetAccessorRO(record), fWritable(record) {}

    zRecord* Record() const { return fWritable; }

    int SetType(const char* type);
    int SetName(const char* name);
    int SetMediaType(be_media_type type);
    int SetUniqueID(const char* id);
    int SetURL(const char* url);
    int SetShotID(int id);
    int SetCreatedForLayer(int layer);
    int SetCreatedForPlaylist(const char* playlist);
    int SetShotInPlaylist(unsigned inPlaylist);
    int SetSpecialBlankShot(bool blank);
    int SetDontSaveToDisk(bool dontSave);
    int SetUnLinked(bool unlinked);
    int SetDataFlowState(int state);
    int SetDeviceAspectRatio(float ratio);
    int SetLazyLoadTracks(int count);
    // As the read-only form, and a stored value above 1 is replaced by the
    // answer.
    unsigned IsShotInPlaylist();
    // Drops what only a running asset carries: icon touch, unlinked mark,
    // shot id, data-flow state and device aspect ratio.
    int RemoveState();

private:
    zRecord* fWritable;
};
