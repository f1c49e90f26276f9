#pragma once

#include "bAssetManager.h"
#include "gxSourcesManagerLinks.h"

#include <vector>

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

// The open documents as the sources manager sees them: for each document its
// asset manager and its show, and what the manager does to their assets.
// Documents are registered here when they are made and leave when they
// close; the sources manager's list of open documents gives the order.
class gxAssetManagerDocuments : public gxSourcesManagerDocumentLink {
public:
    explicit gxAssetManagerDocuments(gxSourcesManager& sources);
    ~gxAssetManagerDocuments() override;
    gxAssetManagerDocuments(const gxAssetManagerDocuments&) = delete;
    gxAssetManagerDocuments& operator=(const gxAssetManagerDocuments&) = delete;

    // The show may be null. Nothing is owned.
    void AddDocument(gxBasket& basket, bAssetManager& assets, bTheaterShow* show);
    void RemoveDocument(gxBasket& basket);

    // gxSourcesManagerDocumentLink
    void LockTheaters() override;
    void UnlockTheaters() override;
    void RefreshSourcePictures(const char* uniqueID) override;
    int UnlinkSourceAssets(const char* uniqueID) override;
    void RemoveSourceAssets(const char* uniqueID) override;
    bool ReconnectSource(const char* uniqueID) override;
    bool ChangeCaptureSettings(const char* uniqueID, const zRecord& configuration) override;
    bAssetManager* BasketAssets(gxBasket& basket) override;
    bTheaterShow* BasketShow(gxBasket& basket) override;

private:
    struct Document {
        gxBasket* basket;
        bAssetManager* assets;
        bTheaterShow* show;
    };
    const Document* find(const gxBasket* basket) const;
    // The registered documents in the sources manager's order.
    std::vector<Document> open_documents() const;

    gxSourcesManager& fSources;
    std::vector<Document> fDocuments;
    std::vector<bTheaterShow*> fLocked;
};
