#pragma once

class bAssetManager;
class bTheaterShow;
class ePurse;
class gxBasket;
class gxSourcesManager;
class roRendererFactory2;
class zRecord;
class zString;
struct ro_source_description;
template <class T> class zList;

// What the sources manager asks of the source-SDK plug-in host. The manager
// works without one: then it hosts renderer plug-ins only.
class gxSourcesManagerSDKLink {
public:
    virtual ~gxSourcesManagerSDKLink() = default;
    // Loads the source-SDK plug-ins from the "SourceSDK" folder of each folder.
    virtual void Startup(gxSourcesManager& manager, int observerID, ePurse* purse,
                         const zList<zString*>& folders) = 0;
    virtual int FactoryCount() = 0;
    // The factory at the index with its id; one reference passes to the caller.
    virtual roRendererFactory2* FactoryAt(int index, int* factoryID) = 0;
    virtual bool IsSourceSDKFactory(const roRendererFactory2* factory) = 0;
    virtual bool OwnsSource(const char* uniqueID) = 0;
    // The source was deleted (true) or only went away (false).
    virtual void RemoveSource(const char* uniqueID, bool deleted) = 0;
    // A new named source of one of its factories: its description and
    // configuration; 0 on success.
    virtual int CreateNamedSourceConfigurationSettings(roRendererFactory2* factory,
                                                       ro_source_description& source, zRecord& configuration,
                                                       const char* name) = 0;
};

// What the sources manager does to the open documents and their assets.
// Without one, no document is open.
class gxSourcesManagerDocumentLink {
public:
    virtual ~gxSourcesManagerDocumentLink() = default;
    // The write lock of every open document's theater, in document order.
    virtual void LockTheaters() = 0;
    virtual void UnlockTheaters() = 0;
    // Refreshes the pictures of the source's assets.
    virtual void RefreshSourcePictures(const char* uniqueID) = 0;
    // Marks the source's assets unlinked and tells the shots; answers the
    // number of documents that had such an asset.
    virtual int UnlinkSourceAssets(const char* uniqueID) = 0;
    // Removes the shots' references to the source's assets and the assets.
    virtual void RemoveSourceAssets(const char* uniqueID) = 0;
    // Reconnects the documents' unlinked assets of the source: true when done.
    virtual bool ReconnectSource(const char* uniqueID) = 0;
    // Changes the capture settings of the documents' assets of a capture
    // device: true when any open document had one.
    virtual bool ChangeCaptureSettings(const char* uniqueID, const zRecord& configuration) = 0;

    // The parts of an open document that the manager works on: its asset
    // manager and its show; null when the document has none (yet).
    virtual bAssetManager* BasketAssets(gxBasket&) { return nullptr; }
    virtual bTheaterShow* BasketShow(gxBasket&) { return nullptr; }
    // Marks the icons of the document's shots that show the asset as out of
    // date.
    virtual void DirtyShotIconsReferencingAsset(gxBasket&, int /*assetID*/) {}
};
