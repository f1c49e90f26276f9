#pragma once

#include <string>

class gxBasket;

// What scripts reach of an open document's show: its master layers ('mst0'
// to 'mst5'), its shots (assets of its asset manager, by id, 0 = none), its
// settings and its actions. The show document implements it; a document
// without one answers only for itself (id, name, window).
class gxScriptedShow {
public:
    virtual ~gxScriptedShow() = default;
    // The show of a basket's document and actions; null for a basket without a document.
    static gxScriptedShow* ForBasket(gxBasket& basket);

    // The five named layers, in order; 0 when there is no such layer.
    virtual int LayerCount() = 0;
    virtual unsigned LayerByIndex(int index) = 0;
    virtual unsigned LayerByName(const char* name) = 0;
    virtual bool GetLayerName(unsigned layer, std::string& name) = 0;
    virtual bool IsLayerVisible(unsigned layer) = 0;
    // Shows or hides the layer and stores the visibility in the document.
    virtual void SetLayerVisible(unsigned layer, bool visible) = 0;
    virtual int ShotOnLayerCount(unsigned layer) = 0;
    virtual int ShotOnLayerByIndex(unsigned layer, int index) = 0;
    virtual int ShotOnLayerByName(unsigned layer, const char* name) = 0;
    // The live shot of the main show on the layer.
    virtual int LiveShotOnLayer(unsigned layer) = 0;
    // The shot stored as selected on the layer, else its first shot.
    virtual int ActiveShotOnLayer(unsigned layer) = 0;
    // Remembers the shot as the last clicked one and sets it on the layer.
    virtual void SetShotOnLayer(unsigned layer, int shot) = 0;

    virtual bool AssetExists(int shot) = 0;
    virtual bool AssetName(int shot, std::string& name) = 0;
    virtual void SetAssetPrettyName(int shot, const char* name) = 0;
    virtual int AssetByPath(const char* path) = 0;
    // Removes the asset and every reference the show holds to it.
    virtual void RemoveAssetAndReferences(int shot) = 0;
    virtual void RemoveShotByID(int shot) = 0;
    virtual int AddShotWithMedia(unsigned layer, const char* path) = 0;
    virtual bool IsPlaylist(int shot) = 0;
    virtual bool PlaylistMemberLive(int shot) = 0;
    virtual bool PlaylistMemberInPreview(int shot) = 0;
    // Makes the next (or previous) member active; false when not a valid playlist.
    virtual bool PlaylistStep(int shot, bool next) = 0;

    virtual bool AutoLive() = 0;
    virtual void AutoLive_UserClickedCheckbox(bool on) = 0;
    virtual bool HasExportOrAdvancedOutputSettings() = 0;
    // The enabled outputs a start of that type (1 broadcasting, 0 recording to disk) would start;
    // 0 without output settings.
    virtual int OutputsToStart(int type) = 0;
    virtual bool IsMutedToSpeakers() = 0;
    virtual int ActiveTransition() = 0;
    // Output type 1 broadcasting, 0 recording to disk.
    virtual bool IsOutputting(int type) = 0;

    // The document's actions: take the layer live (asynchronously), refresh
    // the preview, and the snapshot and link requests.
    virtual void Go(unsigned layer, bool flag) = 0;
    virtual void GoPreview() = 0;
    virtual void EmbedHRef(const char* href) = 0;
    // 0 when the picture was written.
    virtual int SaveSnapshotOfStreamToFile(const char* path) = 0;
};
