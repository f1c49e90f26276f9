#pragma once

#include "bAssetManager.h"

class gxSourcesManager;

// The application's asset manager: a document's (or a display view's) assets,
// where an asset of a plug-in source keeps its source open for as long as it
// exists.
class gxAssetManager : public bAssetManager {
public:
    // Neither is owned; the sources manager may be null (no plug-in sources).
    gxAssetManager(roRendererFactory* factory, gxSourcesManager* sources);
    ~gxAssetManager() override;

protected:
    int add_media_to_record(const zRecord& description, int* assetID, zRecord* factoryInfo, int parentID,
                            bool allowUnlinked) override;
    void asset_will_be_removed(const char* uniqueID) override;

private:
    gxSourcesManager* fSources;
};
