#include "bAssetFilter.h"

#include "bAssetManager.h"

bAssetFilter::bAssetFilter(bAssetManager* manager) : fManager(manager) {
    fManager->CreateFilter(&fFilterID);
}

bAssetFilter::~bAssetFilter() {
    fManager->RemoveFilter(fFilterID);
}

int bAssetFilter::Release() {
    const int count = --fRefCount;
    if (count == 0) delete this;
    return count;
}

int bAssetFilter::Observe(int observerID) {
    return fManager->ObserveFilter(fFilterID, observerID);
}

int bAssetFilter::StopObserving(int observerID) {
    return fManager->StopObservingFilter(fFilterID, observerID);
}

int bAssetFilter::Sort(unsigned variableID) {
    return fManager->SortFilter(fFilterID, variableID);
}

int bAssetFilter::CountAssets() {
    return fManager->CountAssets(fFilterID);
}

int bAssetFilter::AssetAt(int index) {
    return fManager->AssetAt(index, fFilterID);
}

int bAssetFilter::IndexForAsset(int assetID) {
    return fManager->IndexForAsset(assetID, fFilterID);
}

int bAssetFilter::ChangeFilterCriteria(const zRecord& criteria) {
    return fManager->ChangeFilterCriteria(fFilterID, criteria);
}

int bAssetFilter::GetFilterCriteria(zRecord& out) {
    return fManager->GetFilterCriteria(fFilterID, out);
}
