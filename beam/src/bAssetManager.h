#pragma once

#include "roDataFlow.h"
#include "zList.h"
#include "zString.h"
#include "zTable.h"

enum be_master_layer : int;
enum be_media_type : int;
class bAssetFilter;
class bAssetManager;
class moMediaRecord;
class roBufferGroup;
class roRenderer;
class roRendererFactory;
class roRendererList;
class zCritical;
class zRecord;

// Carries the data-flow news of one renderer of an asset back to the asset.
// The manager installs one into every renderer that takes them and deletes it
// when the renderer leaves.
class bAssetManagerDataFlow : public roDataFlowFunctor {
public:
    bAssetManagerDataFlow(int assetID, bAssetManager* manager)
        : roDataFlowFunctor(assetID), fManager(manager) {}
    ~bAssetManagerDataFlow() override = default;

    void DataFlowStateChanged(unsigned mask, unsigned state) override;
    void DataFlowAspectRatioChanged(float aspect) override;
    void DataFlowSetSquarePixelWidthHeight(int width, int height, float aspect) override;

private:
    bAssetManager* fManager;
};

// The assets of one show document, as the records of a table named "asset
// manager". The table root's first child is the assets root, whose children
// are the public assets; further children of the table root are private
// assets (placeholders) that no lookup of public assets sees, and one record
// per filter. An asset's
// record id is its asset id; its children are its renderer slots, whose
// record ids are the keys of its renderers in the manager's renderer list.
// Shows never get those renderers themselves, only duplicates.
//
// Every operation takes the table lock itself: callers hold none.
class bAssetManager : public zTable {
public:
    explicit bAssetManager(roRendererFactory* factory);
    virtual ~bAssetManager();

    int AssetsRootID() const { return fAssetsRoot; }
    roRendererList* RendererList() const { return fRenderers; }

    // Holds a reference on the group (or none) the renderers draw into.
    void InitalizeBufferGroup(roBufferGroup* group);

    // 0 with the new asset's id, or the factory's code. Without
    // allowUnlinked an asset whose source cannot be opened is not added.
    int AddAsset(const zRecord& description, int* assetID, zRecord* factoryInfo, bool allowUnlinked);
    int AddPrivateAsset(const zRecord& description, int* assetID);
    int RemoveAsset(int assetID);
    // Merges the record's variables into the asset; 0.
    int UpdateAssetInformation(int assetID, const zRecord& record);

    // Over the filter's assets once its criteria were set, otherwise (and
    // for filter 0) over all public assets.
    int CountAssets(int filterID);
    int AssetAt(int index, int filterID);
    int IndexForAsset(int assetID, int filterID);

    // Exact text matches anywhere below the assets root; 0 when none.
    int FindAssetForUniqueID(const char* uniqueID);
    int FindAssetForURL(const char* url);
    int FindAssetForName(const char* name);
    // Only among the private assets.
    int FindPrivateAssetForUniqueID(const char* uniqueID);
    // -1 (and 0) when no public asset stands for the shot.
    int AssetIDForShotID(int shotID, int* assetID);
    bool IsPublicShot(int shotID);
    int FindBlankShotForMasterLayer(be_master_layer layer);
    int GetDefaultSceneID();

    // A copy of the asset with its slots.
    int GetAssetInformation(int assetID, zRecord& out);
    int GetAssetMediaType(int assetID, be_media_type* type);
    int GetAssetLinkStatus(int assetID, bool* linked);
    int SetAssetPrettyName(int assetID, const char* name);
    int TouchAssetForRedraw(int assetID);
    void PrintAsset(int) {}

    int CountRendererForAsset(int assetID);
    int GetIDForAssetRenderer(int assetID, int slot);
    int GetFormatForRenderer(int rendererID, moMediaRecord& format);
    int RendererQueryInterface(int assetID, int slot, const char* name, void** out);
    int GetRendererDescription(int assetID, zRecord& out);
    int GetAssetSourceRecord(int assetID, zRecord& out, bool brief, int slot);
    int set_asset_source(int assetID, const zRecord& source, int* timestamp, int slot);
    // A duplicate for the caller (one reference), made lazily when needed.
    int DuplicateRenderer(int rendererID, roRenderer** out);
    // A duplicate of the slot's renderer for a show; an unlinked asset gives
    // the missing-media placeholder's when asked to.
    int CreateRenderer(int assetID, roRenderer** out, int slot, bool useMissingImage);
    bool IsMissingRenderer(roRenderer* renderer);
    // Renderers refusing the group are listed in the report, when given.
    int AttachRenderersToBufferGroup(zRecord* report);
    int AttachAssetToBufferGroup(int assetID);

    // Gives an unlinked device asset its renderers again; the caller clears
    // the unlinked mark.
    int RestoreUnlinkedDevice(const zRecord& description);
    // Adds every source the factory lists; failures go to errors.
    int FillAssetsFromFactory(zRecord* errors, bool includeCaptureDevices);
    int SetUpMissingImage(const char* path);
    int SetUpChannelImages(const zList<zString>& paths);
    int AssetIDForChannelImages(int index);
    int MissingImageAssetID() const { return fMissingImage; }
    // Each directory that is given is appended to the search list.
    void SetSceneSearchPaths(const char* first, const char* second, const char* third);

    // Filters: a criteria record with the ordered list of the public assets
    // that match it, kept current as assets come, change and go. Each has a
    // record of the table, whose 'fchg' is touched when the criteria change.
    int CreateFilter(int* filterID);
    int RemoveFilter(int filterID);
    int ObserveFilter(int filterID, int observerID);
    int StopObservingFilter(int filterID, int observerID);
    int ChangeFilterCriteria(int filterID, const zRecord& criteria);
    int GetFilterCriteria(int filterID, zRecord& out);
    // By the variable, assets lacking it last, ties by asset id.
    int SortFilter(int filterID, unsigned variableID);
    // At most one filter per asset; the link takes over the caller's reference.
    int LinkFilterWithAsset(int assetID, bAssetFilter* filter);
    int UnlinkFilterFromAssetAndRemove(int assetID);
    // No reference added.
    bAssetFilter* GetLinkedFilterForAsset(int assetID);
    // Whether the asset record meets the criteria record.
    static bool MatchesCriteria(const zRecord& asset, const zRecord& criteria);

    void DataFlowStateChanged(int assetID, unsigned mask, unsigned state);
    void DataFlowAspectRatioChanged(int assetID, float aspect);

    // The document's loader names the shots of the assets it read.
    int set_shot_id_for_unique_id(const char* uniqueID, int shotID);

protected:
    // Makes the asset's renderers and adds its record below the parent.
    virtual int add_media_to_record(const zRecord& description, int* assetID, zRecord* factoryInfo,
                                    int parentID, bool allowUnlinked);
    virtual void asset_will_be_removed(const char* uniqueID);

    // True with the path replaced when it, or it below a search directory,
    // names an existing file.
    bool find_scene_path(zString& path);

private:
    struct _filter;
    struct _links;

    _filter* find_filter(int filterID);
    // The assets a query walks: the filter's list, or null for all.
    const _filter* query_filter(int filterID);
    void filters_asset_added(const zRecord& asset);
    void filters_asset_changed(const zRecord& asset);
    void filters_asset_removed(int assetID);

    // The record of a public or private asset; null for any other id.
    zRecord* asset_record(int assetID);
    zRecord* find_text(unsigned key, const char* text);
    // Replaces the asset's slots by one per renderer (references taken over).
    // The renderers of the old slots go to retired, for release_retired once
    // the table lock is given up.
    void add_renderers_to_asset(zList<roRenderer*>& renderers, zRecord& asset, zList<roRenderer*>& retired);
    // Sources call their functors under a lock of their own and then take
    // the table lock: functors are taken out only while the table is not
    // held, or the two would wait for each other.
    void release_retired(zList<roRenderer*>& retired, int assetID);
    int load_lazy_renderers(zRecord& asset);
    int restore_device(const char* uniqueID, zList<roRenderer*>& retired, int* assetID);
    void install_data_flow(roRenderer* renderer, int assetID);
    // Removes the renderer's functor for the asset and releases the renderer.
    void release_renderer(roRenderer* renderer, int assetID);
    // Borrows and duplicates the installed renderer; null when none.
    roRenderer* duplicate_installed(int rendererID);

    roRendererFactory* fFactory;
    roBufferGroup* fBufferGroup = nullptr;
    roRendererList* fRenderers;
    int fAssetsRoot = 0;
    int fMissingImage = 0;
    zList<int> fChannelImages; // A, B, C, then any further
    zList<zString> fSceneDirectories;
    zList<_filter*> fFilters;
    _links* fLinks;
    zCritical* fLinkLock;
};
