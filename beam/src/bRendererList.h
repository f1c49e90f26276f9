#pragma once

#include "roRendererList.h"

class bAssetManager;

// The renderers a show installed, by renderer id. A duplicating list fills a
// miss with the asset manager's duplicate of that renderer, so the previews
// and the shot editor each play their own copies; the live show's list does
// not duplicate and gets its renderers only through the show.
class bRendererList : public roRendererList {
public:
    bRendererList(bAssetManager* assets, bool duplicateOnMiss);
    ~bRendererList() override;

    bool BorrowRenderer(int rendererID, roRenderer** out) override;
    // Picks the asset's first renderer whose output is of the media type
    // ('vido', 'audo'; 0 takes the first) and borrows it, installing a
    // duplicate under the asset when the list has none. 0, or -1 when no
    // renderer fits or none can be made.
    int CreateAndBorrowRenderer(int assetID, roRenderer** out, int mediaType) override;

    bool DuplicatesOnMiss() const { return fDuplicate; }

private:
    // Installs the manager's duplicate of the renderer; false when none came.
    bool install_duplicate(int rendererID, int assetID);

    bAssetManager* fAssets;
    bool fDuplicate;
};
