#include "gxAssetManager.h"

#include "bShowKeys.h"
#include "gxSourcesManager.h"
#include "roEventKeys.h"
#include "zRecord.h"

#include <cstring>

gxAssetManager::gxAssetManager(roRendererFactory* factory, gxSourcesManager* sources)
    : bAssetManager(factory), fSources(sources) {}

gxAssetManager::~gxAssetManager() = default;

int gxAssetManager::add_media_to_record(const zRecord& description, int* assetID, zRecord* factoryInfo,
                                        int parentID, bool allowUnlinked) {
    const char* type = description.AsCString(kBeType, nullptr);
    const bool isSource = fSources && type && std::strcmp(type, gxSourcesManager::kAssetType) == 0;
    if (!isSource)
        return bAssetManager::add_media_to_record(description, assetID, factoryInfo, parentID, allowUnlinked);

    const bool opened = fSources->load_asset_manager_asset(description) == 0;
    int added = 0;
    const int result =
        bAssetManager::add_media_to_record(description, &added, factoryInfo, parentID, allowUnlinked);
    const char* uniqueID = description.AsCString(kRoUniqueID, nullptr);
    if (added == 0) {
        // No asset holds the source: the open is given back.
        if (opened) fSources->close_asset_manager_asset(uniqueID);
    } else {
        fSources->setAssetDataFromPersistentData(this, added, uniqueID);
    }
    if (assetID) *assetID = added;
    return result;
}

void gxAssetManager::asset_will_be_removed(const char* uniqueID) {
    if (fSources) fSources->close_asset_manager_asset(uniqueID);
}
