#include "gxTemplateGlassSrc.h"

gxTemplateGlassSrc::gxTemplateGlassSrc(ePurse& purse, bAssetManager& assets, bMediaIcons* icons,
                                       const std::vector<int>& ids)
    : bAssetDataSource(&purse, &assets, icons), fIDs(ids) {}

int gxTemplateGlassSrc::AssetIDAtIndex(int row) {
    return row >= 0 && row < static_cast<int>(fIDs.size()) ? fIDs[static_cast<size_t>(row)] : 0;
}

int gxTemplateGlassSrc::IndexForAssetID(int assetID) {
    for (size_t i = 0; i < fIDs.size(); ++i)
        if (fIDs[i] == assetID) return static_cast<int>(i);
    return static_cast<int>(fIDs.size());
}
