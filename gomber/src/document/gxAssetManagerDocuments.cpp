#include "gxAssetManagerDocuments.h"

#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "gxSourcesManager.h"
#include "zRecord.h"

#include <algorithm>

gxAssetManagerDocuments::gxAssetManagerDocuments(gxSourcesManager& sources) : fSources(sources) {}

gxAssetManagerDocuments::~gxAssetManagerDocuments() = default;

void gxAssetManagerDocuments::AddDocument(gxBasket& basket, bAssetManager& assets, bTheaterShow* show) {
    RemoveDocument(basket);
    fDocuments.push_back({&basket, &assets, show});
}

void gxAssetManagerDocuments::RemoveDocument(gxBasket& basket) {
    std::erase_if(fDocuments, [&](const Document& d) { return d.basket == &basket; });
}

const gxAssetManagerDocuments::Document* gxAssetManagerDocuments::find(const gxBasket* basket) const {
    for (const Document& document : fDocuments)
        if (document.basket == basket) return &document;
    return nullptr;
}

std::vector<gxAssetManagerDocuments::Document> gxAssetManagerDocuments::open_documents() const {
    std::vector<Document> out;
    for (gxBasket* basket : fSources.Baskets())
        if (const Document* document = find(basket)) out.push_back(*document);
    return out;
}

bAssetManager* gxAssetManagerDocuments::BasketAssets(gxBasket& basket) {
    const Document* document = find(&basket);
    return document ? document->assets : nullptr;
}

bTheaterShow* gxAssetManagerDocuments::BasketShow(gxBasket& basket) {
    const Document* document = find(&basket);
    return document ? document->show : nullptr;
}

void gxAssetManagerDocuments::LockTheaters() {
    // The shows locked are remembered: a document that arrives or goes in
    // between is not unlocked by mistake.
    for (const Document& document : open_documents()) {
        if (!document.show) continue;
        document.show->LockWrite();
        fLocked.push_back(document.show);
    }
}

void gxAssetManagerDocuments::UnlockTheaters() {
    while (!fLocked.empty()) {
        fLocked.back()->UnlockWrite();
        fLocked.pop_back();
    }
}

void gxAssetManagerDocuments::RefreshSourcePictures(const char* uniqueID) {
    fSources.update_assets_icons(uniqueID);
}

int gxAssetManagerDocuments::UnlinkSourceAssets(const char* uniqueID) {
    if (!uniqueID) return 0;
    int documents = 0;
    for (const Document& document : open_documents()) {
        const int assetID = document.assets->FindAssetForUniqueID(uniqueID);
        if (assetID == 0) continue;
        zRecord unlinked;
        unlinked.SetBool(kBeIsUnlinked, true);
        document.assets->UpdateAssetInformation(assetID, unlinked);
        if (document.show) bShotUtils::UpdateChangedAsset(*document.show, assetID);
        ++documents;
    }
    return documents;
}

void gxAssetManagerDocuments::RemoveSourceAssets(const char* uniqueID) {
    if (!uniqueID) return;
    for (const Document& document : open_documents()) {
        const int assetID = document.assets->FindAssetForUniqueID(uniqueID);
        if (assetID == 0) continue;
        if (document.show) bShotUtils::RemoveReferencesToAsset(assetID, *document.show);
        document.assets->RemoveAsset(assetID);
    }
}

bool gxAssetManagerDocuments::ReconnectSource(const char* uniqueID) {
    return fSources.reconnect_source_to_asset_managers(uniqueID);
}

bool gxAssetManagerDocuments::ChangeCaptureSettings(const char* uniqueID, const zRecord& configuration) {
    if (!uniqueID) return false;
    bool any = false;
    for (const Document& document : open_documents()) {
        const int assetID = document.assets->FindAssetForUniqueID(uniqueID);
        if (assetID == 0) continue;
        if (document.show) document.show->LockWrite();
        bAssetUtils::ChangeCaptureDevicesQuality(document.assets, assetID, configuration);
        if (document.show) document.show->UnlockWrite();
        any = true;
    }
    return any;
}
