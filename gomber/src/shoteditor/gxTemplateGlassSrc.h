#pragma once

#include "bAssetDataSource.h"

#include <vector>

// An asset grid whose rows are a fixed list of asset ids (the preview shots
// of the template chooser) instead of an asset filter.
class gxTemplateGlassSrc : public bAssetDataSource {
public:
    gxTemplateGlassSrc(ePurse& purse, bAssetManager& assets, bMediaIcons* icons, const std::vector<int>& ids);

    // Icons with a drop shadow, scaled with high quality.
    unsigned Options() override { return kOptionShadow | kOptionHighQuality; }
    int AssetCount() override { return static_cast<int>(fIDs.size()); }
    // 0 past the end.
    int AssetIDAtIndex(int row) override;
    // The count when absent.
    int IndexForAssetID(int assetID) override;
    void SetAssets(const std::vector<int>& ids) { fIDs = ids; }

private:
    std::vector<int> fIDs;
};
