#include "bRendererList.h"

#include "bAssetManager.h"
#include "moMediaRecord.h"
#include "roRenderer.h"

bRendererList::bRendererList(bAssetManager* assets, bool duplicateOnMiss)
    : fAssets(assets), fDuplicate(duplicateOnMiss) {}

bRendererList::~bRendererList() = default;

bool bRendererList::install_duplicate(int rendererID, int assetID) {
    if (!fAssets) return false;
    roRenderer* duplicate = nullptr;
    if (fAssets->DuplicateRenderer(rendererID, &duplicate) != 0 || !duplicate) return false;
    // Another thread may have installed one meanwhile: keep that one.
    if (!InstallRenderer(duplicate, rendererID, assetID, false)) duplicate->Release();
    return true;
}

bool bRendererList::BorrowRenderer(int rendererID, roRenderer** out) {
    if (roRendererList::BorrowRenderer(rendererID, out)) return true;
    if (!fDuplicate || !install_duplicate(rendererID, 0)) return false;
    return roRendererList::BorrowRenderer(rendererID, out);
}

int bRendererList::CreateAndBorrowRenderer(int assetID, roRenderer** out, int mediaType) {
    if (out) *out = nullptr;
    if (!fAssets || !out) return -1;
    const int count = fAssets->CountRendererForAsset(assetID);
    int picked = 0;
    for (int i = 0; i < count && picked == 0; ++i) {
        const int rendererID = fAssets->GetIDForAssetRenderer(assetID, i);
        if (rendererID == 0) continue;
        moMediaRecord format;
        if (mediaType == 0 || fAssets->GetFormatForRenderer(rendererID, format) != 0 ||
            static_cast<int>(format.MediaType()) == mediaType)
            picked = rendererID;
    }
    if (picked == 0) return -1;
    if (roRendererList::BorrowRenderer(picked, out)) return 0;
    if (!install_duplicate(picked, assetID)) return -1;
    return roRendererList::BorrowRenderer(picked, out) ? 0 : -1;
}
