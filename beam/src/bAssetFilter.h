#pragma once

class bAssetManager;
class zRecord;

// The handle through which grids and popups use one filter of an asset
// manager: the public assets that match a criteria record, kept current by
// the manager. Made with one reference; the last Release removes the filter.
// The count is not atomic: handles live on the main thread.
class bAssetFilter {
public:
    explicit bAssetFilter(bAssetManager* manager);

    int FilterID() const { return fFilterID; }
    bAssetManager* Manager() const { return fManager; }

    int AddRef() { return ++fRefCount; }
    int Release();

    int Observe(int observerID);
    int StopObserving(int observerID);
    int Sort(unsigned variableID);
    int CountAssets();
    int AssetAt(int index);
    int IndexForAsset(int assetID);
    int ChangeFilterCriteria(const zRecord& criteria);
    int GetFilterCriteria(zRecord& out);

private:
    ~bAssetFilter();
    bAssetFilter(const bAssetFilter&) = delete;
    bAssetFilter& operator=(const bAssetFilter&) = delete;

    bAssetManager* fManager;
    int fFilterID = 0;
    int fRefCount = 1;
};
