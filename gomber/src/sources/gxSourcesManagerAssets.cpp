// Source assets in the documents' asset managers: adding them, giving them
// their sources' stored data, following the open documents and reconnecting
// assets whose source came late.
#include "gxSourcesManager.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "gxBasket.h"
#include "gxSourcesManagerLinks.h"
#include "moMediaIDs.h"
#include "roEventKeys.h"
#include "roRendererFactory2.h"
#include "zRecord.h"

#include <algorithm>
#include <cstring>

namespace {

bool text_is(const zRecord& record, unsigned key, const char* text) {
    const char* value = record.AsCString(key, nullptr);
    return value && text && std::strcmp(value, text) == 0;
}

// Calls visit(assetID, record) for every asset the capture-source filter of
// the manager lists.
template <class Visit> void for_each_capture_asset(bAssetManager& assets, Visit&& visit) {
    bAssetFilter* filter = bAssetUtils::FilterForCaptureSources(&assets);
    if (!filter) return;
    // The ids first: a visit may change what the filter lists.
    std::vector<int> ids;
    for (int index = 0, count = filter->CountAssets(); index < count; ++index)
        ids.push_back(filter->AssetAt(index));
    filter->Release();
    for (int id : ids) {
        zRecord record;
        if (assets.GetAssetInformation(id, record) == 0) visit(id, record);
    }
}

} // namespace

bAssetManager* gxSourcesManager::basket_assets(gxBasket* basket) {
    return basket && m_documents ? m_documents->BasketAssets(*basket) : nullptr;
}

int gxSourcesManager::AddNewAssetToManager(const char* uniqueID, bAssetManager* assets) {
    if (!uniqueID || !assets) return 0;
    if (const int existing = assets->FindAssetForUniqueID(uniqueID)) return existing;

    for (const ro_source_description& source : m_sources) {
        if (std::strcmp(source.uniqueID, uniqueID) != 0) continue;
        zRecord record;
        record.SetCString(kBeType, kAssetType);
        record.SetCString(kBeURL, kAssetURL);
        record.SetCString(kRoUniqueID, uniqueID);
        record.SetCString(kRoName, source.localizedDisplayName);
        const be_media_type type = source.hasVideo && !source.hasAudio   ? kBeMediaLiveVideo
                                   : source.hasAudio && !source.hasVideo ? kBeMediaLiveAudio
                                                                         : kBeMediaLiveMultiple;
        record.SetInt32(kBeMediaType, type);
        record.SetInt32(kMoVideoTracks, source.hasVideo ? 1 : 0);
        record.SetInt32(kMoAudioTracks, source.hasAudio ? 1 : 0);
        int assetID = 0;
        assets->AddAsset(record, &assetID, nullptr, false);
        return assetID;
    }

    zRecord description;
    if (get_record_for_old_style_renderer(uniqueID, description) != 0) return 0;
    int assetID = 0;
    const int result = assets->AddAsset(description, &assetID, nullptr, false);
    setAssetDataFromPersistentData(assets, assetID, uniqueID);
    if (result == 0 && assetID != 0) assets->AttachAssetToBufferGroup(assetID);
    return assetID;
}

void gxSourcesManager::RemoveAssetFromManager(const char* uniqueID, bAssetManager* assets) {
    if (!uniqueID || !assets) return;
    if (const int assetID = assets->FindAssetForUniqueID(uniqueID)) assets->RemoveAsset(assetID);
}

void gxSourcesManager::setAssetDataFromPersistentData(bAssetManager* assets, int assetID,
                                                      const char* uniqueID) {
    if (!assets || assetID == 0 || !uniqueID) return;
    zRecord configuration;
    if (GetPersistentConfiguration(uniqueID, configuration, true) == 0) {
        bAssetUtils::ChangeCaptureDevicesQuality(assets, assetID, configuration);
        if (configuration.ExistsName("delay"))
            bAssetUtils::SetDelayForAudioAsset(assets, assetID, configuration.AsFloat("delay", 0.0f));
        zString name;
        if (GetSourceName(uniqueID, name) == 0) assets->SetAssetPrettyName(assetID, name.Str());
    }
    if (roRendererFactory2* factory = factory_for_uid(uniqueID)) {
        ro_factory_description description{};
        factory->GetDescription(description);
        description.factoryGUID[sizeof description.factoryGUID - 1] = '\0';
        zRecord update;
        update.SetCString(kBeSourceGUIDName, description.factoryGUID);
        assets->UpdateAssetInformation(assetID, update);
    }
}

int gxSourcesManager::load_asset_manager_asset(const zRecord& record) {
    const char* uniqueID = record.AsCString(kRoUniqueID, nullptr);
    if (!uniqueID) return -1;
    const int result = open_source(uniqueID);
    if (result != 0) AddSourceWaitingForReconnection(uniqueID);
    return result;
}

void gxSourcesManager::close_asset_manager_asset(const char* uniqueID) {
    close_source(uniqueID);
}

void gxSourcesManager::BasketLoaded(gxBasket* basket) {
    if (!basket) return;
    basket->AddRef();
    m_baskets.push_back(basket);

    if (bAssetManager* assets = basket_assets(basket)) {
        zRecord criteria;
        criteria.SetCString(kBeType, "capture");
        if (bAssetFilter* filter = bAssetUtils::create_filter_for_criteria(assets, criteria)) {
            std::vector<int> ids;
            for (int index = 0, count = filter->CountAssets(); index < count; ++index)
                ids.push_back(filter->AssetAt(index));
            filter->Release();
            for (int id : ids) {
                zRecord record;
                if (assets->GetAssetInformation(id, record) != 0) continue;
                if (const char* uniqueID = record.AsCString(kRoUniqueID, nullptr))
                    setAssetDataFromPersistentData(assets, id, uniqueID);
            }
        }
    }

    for (roRendererFactory2* factory : m_factories)
        factory->DocumentBasketLoaded();

    // A copy: reconnecting may add to the list.
    const std::vector<zString> waiting = m_waiting;
    for (const zString& uniqueID : waiting) {
        if (!reconnect_source_to_asset_managers(uniqueID.Str())) continue;
        auto at = std::find(m_waiting.begin(), m_waiting.end(), uniqueID);
        if (at != m_waiting.end()) m_waiting.erase(at);
    }
}

void gxSourcesManager::BasketRemoved(gxBasket* basket) {
    if (!basket) return;
    if (bAssetManager* assets = basket_assets(basket)) AssetManagedRemoved(assets);
    auto at = std::find(m_baskets.begin(), m_baskets.end(), basket);
    if (at == m_baskets.end()) return;
    m_baskets.erase(at);
    basket->Release();
}

void gxSourcesManager::AssetManagedRemoved(bAssetManager* assets) {
    if (!assets) return;
    for_each_capture_asset(*assets, [&](int, const zRecord& record) {
        if (text_is(record, kBeType, kAssetType)) close_source(record.AsCString(kRoUniqueID, nullptr));
    });
}

bool gxSourcesManager::reconnect_source_to_asset_managers(const char* uniqueID) {
    if (!uniqueID || !*uniqueID || m_baskets.empty()) return false;
    bool restored = false;
    // A copy: the documents may be told to go while shots are updated.
    const std::vector<gxBasket*> baskets = m_baskets;
    for (gxBasket* basket : baskets) {
        bAssetManager* assets = basket_assets(basket);
        if (!assets) continue;
        bTheaterShow* show = m_documents->BasketShow(*basket);
        for_each_capture_asset(*assets, [&](int assetID, const zRecord& record) {
            if (!text_is(record, kRoUniqueID, uniqueID) || !bAssetAccessorRO(&record).IsUnLinked()) return;
            if (open_source(uniqueID) != 0) return;
            setAssetDataFromPersistentData(assets, assetID, uniqueID);
            zRecord information;
            assets->GetAssetInformation(assetID, information);
            if (assets->RestoreUnlinkedDevice(information) == 0) restored = true;
            zRecord linked;
            linked.SetBool(kBeIsUnlinked, false);
            assets->UpdateAssetInformation(assetID, linked);
            if (show) bShotUtils::UpdateChangedAsset(*show, assetID);
        });
    }
    return restored;
}

void gxSourcesManager::update_assets_icons(const char* uniqueID) {
    if (!uniqueID) return;
    for (gxBasket* basket : m_baskets) {
        bAssetManager* assets = basket_assets(basket);
        if (!assets) continue;
        const int assetID = assets->FindAssetForUniqueID(uniqueID);
        if (assetID == 0) continue;
        assets->TouchAssetForRedraw(assetID);
        m_documents->DirtyShotIconsReferencingAsset(*basket, assetID);
    }
}
