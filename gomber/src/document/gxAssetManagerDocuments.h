#pragma once

#include "gxSourcesManagerLinks.h"

#include <vector>

class bAssetManager;
class bTheaterShow;
class gxBasket;
class gxSourcesManager;
class zRecord;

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
