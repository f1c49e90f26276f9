#include "bAssetManager.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bShowKeys.h"
#include "bSplashScreen.h"
#include "bSystemInfo.h"
#include "ePatois.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roRenderer.h"
#include "roRendererFactory.h"
#include "roRendererList.h"
#include "zAutoCritical.h"
#include "zBabel.h"
#include "zCritical.h"
#include "zFSPath.h"
#include "zRecord.h"
#include "zVariable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <vector>

namespace {

constexpr const char* kTableName = "asset manager";
constexpr const char* kDataFlowInterface = "roXIDataFlowNotification";
constexpr const char* kDefaultSceneID = "one_quad";
constexpr unsigned kRGBAColourSpace = z4CC("rgba");
// A document asks for this many renderers to be made on first use; more
// than this is a damaged document, not a source.
constexpr int kMaxLazyTracks = 256;

const char* const kChannelNames[] = {
    "p_shot_editor_A_placeholder",
    "p_shot_editor_B_placeholder",
    "p_shot_editor_C_placeholder",
};

bool file_exists(const char* path) {
    struct stat info;
    return path && *path && stat(path, &info) == 0;
}

bool text_equals(const zRecord& record, unsigned key, const char* text) {
    char buffer[64];
    const char* value = record.AsCString(key, nullptr, &buffer);
    return value && std::strcmp(value, text) == 0;
}

// Depth-first, parents before their children; the start itself is not tested.
zRecord* find_below(const zRecord& start, unsigned key, const char* text) {
    for (zRecord* child : start.ChildList()) {
        if (text_equals(*child, key, text)) return child;
        if (zRecord* hit = find_below(*child, key, text)) return hit;
    }
    return nullptr;
}

// The track counts the factory reported for the source it opened; counts it
// did not report are left as the description had them.
void copy_track_counts(const zRecord& info, zRecord& asset) {
    for (unsigned key : {kMoVideoTracks, kMoAudioTracks, kMoStillImageTracks})
        if (info.ExistsID(key)) asset.SetInt32(key, info.AsInt32(key, 0));
}

void release_all(zList<roRenderer*>& renderers) {
    while (!renderers.IsEmpty())
        renderers.RemoveFirst()->Release();
}

be_media_type media_type_for(const char* type, zList<roRenderer*>& renderers) {
    if (!type) return kBeMediaUndetermined;
    if (std::strcmp(type, "file") == 0) return kBeMediaFile;
    if (std::strcmp(type, "capture") == 0) {
        if (renderers.Count() > 1) return kBeMediaLiveMultiple;
        if (renderers.IsEmpty()) return kBeMediaUndetermined;
        moMediaRecord format;
        renderers.First()->OutputFormat(format, 0);
        if (static_cast<unsigned>(format.MediaType()) == kMoAudio) return kBeMediaLiveAudio;
        if (static_cast<unsigned>(format.MediaType()) == kMoVideo) return kBeMediaLiveVideo;
        return kBeMediaUndetermined;
    }
    static const struct {
        const char* type;
        be_media_type media;
    } kTypes[] = {
        {"veil", kBeMediaTitle},
        {"veil_template", kBeMediaTitleTemplate},
        {"transition", kBeMediaTransition},
        {"filter", kBeMediaFilter},
        {"border", kBeMediaBorder},
    };
    for (const auto& entry : kTypes)
        if (std::strcmp(type, entry.type) == 0) return entry.media;
    return kBeMediaUndetermined;
}

// Whole seconds of a duration; 0 when the timescale says nothing.
long long whole_seconds(unsigned long long duration, long long timescale) {
    return timescale > 0 ? static_cast<long long>(duration / static_cast<unsigned long long>(timescale)) : 0;
}

enum be_filter_operator { kFilterAnd = 0, kFilterOr = 1, kFilterNot = 2 };

be_filter_operator filter_operator(const zRecord& criteria) {
    const int type = criteria.VariableTypeByID(kBeFilterOperator);
    if (type == zVariable::kInt32 || type == zVariable::kUInt32) {
        const int value = criteria.AsInt32(kBeFilterOperator, 0);
        return value == kFilterOr ? kFilterOr : value == kFilterNot ? kFilterNot : kFilterAnd;
    }
    const char* text = criteria.AsCString(kBeFilterOperator, nullptr);
    if (!text) return kFilterAnd;
    if (*text == 'n' || *text == 'N') return kFilterNot;
    if (*text == 'o' || *text == 'O') return kFilterOr;
    return kFilterAnd;
}

bool is_empty_text(const char* text) {
    return !text || !*text;
}

} // namespace

struct bAssetManager::_filter {
    int id = 0;
    std::vector<int> results;
    int criteriaSet = 0;
    zRecord criteria;
};

struct bAssetManager::_links {
    std::map<int, bAssetFilter*> byAsset;
};

// ---------------------------------------------------------------------------
// Data-flow news

void bAssetManagerDataFlow::DataFlowStateChanged(unsigned mask, unsigned state) {
    fManager->DataFlowStateChanged(ID(), mask, state);
}

void bAssetManagerDataFlow::DataFlowAspectRatioChanged(float aspect) {
    fManager->DataFlowAspectRatioChanged(ID(), aspect);
}

void bAssetManagerDataFlow::DataFlowSetSquarePixelWidthHeight(int width, int height, float aspect) {
    zRecord change;
    change.SetInt32(kBeSquarePixelWidth, width);
    change.SetInt32(kBeSquarePixelHeight, height);
    fManager->UpdateAssetInformation(ID(), change);
    fManager->DataFlowAspectRatioChanged(ID(), aspect);
}

// ---------------------------------------------------------------------------
// Life

bAssetManager::bAssetManager(roRendererFactory* factory)
    : zTable(kTableName, 0, nullptr), fFactory(factory), fRenderers(new roRendererList), fLinks(new _links),
      fLinkLock(zCritical::Factory(0)) {
    zTableAutoLockWrite lock(this);
    fAssetsRoot = InsertRecord(new zRecord);
}

bAssetManager::~bAssetManager() {
    // A linked filter's last release removes its filter from this manager.
    std::map<int, bAssetFilter*> linked;
    {
        zAutoCritical hold(fLinkLock);
        linked.swap(fLinks->byAsset);
    }
    for (auto& [asset, filter] : linked)
        filter->Release();
    // The functors go first: a source thread must not reach a manager that is
    // half gone.
    roRenderer* renderer = nullptr;
    int assetID = 0;
    for (unsigned i = 0; fRenderers->RendererAt(i, &renderer, nullptr, &assetID); ++i) {
        void* iface = nullptr;
        if (renderer->QueryInterface(kDataFlowInterface, &iface) != 0 || !iface) continue;
        auto* flow = static_cast<roXIDataFlowNotification*>(iface);
        delete flow->RemoveDataFlowFunctor(assetID);
        flow->Release();
    }
    fRenderers->DetachAllFromGroup();
    fRenderers->RemoveAndDeleteAll();
    delete fRenderers;
    if (fBufferGroup) fBufferGroup->Release();
    while (!fFilters.IsEmpty())
        delete fFilters.RemoveFirst();
    delete fLinks;
    delete fLinkLock;
}

void bAssetManager::InitalizeBufferGroup(roBufferGroup* group) {
    if (group) group->AddRef();
    if (fBufferGroup) fBufferGroup->Release();
    fBufferGroup = group;
}

// ---------------------------------------------------------------------------
// Records

zRecord* bAssetManager::asset_record(int assetID) {
    if (assetID <= 0 || assetID == fAssetsRoot) return nullptr;
    zRecord* record = GetRecord(assetID);
    if (!record || !record->Parent()) return nullptr;
    const int parent = record->Parent()->RecordID();
    if (parent == fAssetsRoot) return record;
    return parent == RootID() && !find_filter(assetID) ? record : nullptr;
}

zRecord* bAssetManager::find_text(unsigned key, const char* text) {
    if (!text) return nullptr;
    const zRecord* root = GetRecord(fAssetsRoot);
    return root ? find_below(*root, key, text) : nullptr;
}

// ---------------------------------------------------------------------------
// Adding and removing

int bAssetManager::AddAsset(const zRecord& description, int* assetID, zRecord* factoryInfo,
                            bool allowUnlinked) {
    return add_media_to_record(description, assetID, factoryInfo, fAssetsRoot, allowUnlinked);
}

int bAssetManager::AddPrivateAsset(const zRecord& description, int* assetID) {
    zTableAutoLockWrite lock(this);
    return add_media_to_record(description, assetID, nullptr, RootID(), false);
}

int bAssetManager::add_media_to_record(const zRecord& description, int* assetID, zRecord* factoryInfo,
                                       int parentID, bool allowUnlinked) {
    if (assetID) *assetID = 0;
    const char* url = description.AsCString(kBeURL, nullptr);
    const char* type = description.AsCString(kBeType, nullptr);
    const char* name = description.AsCString(kRoName, nullptr);
    int mediaType = description.AsInt32(kBeMediaType, 0);
    int lazy = description.AsInt32(kBeLazyTracks, 0);
    if (lazy > kMaxLazyTracks) return -1;
    if (lazy < 0) lazy = 0;

    zList<roRenderer*> renderers;
    // The factory describes the source it opened (its track counts) into
    // the information record; one of our own stands in when none is given.
    zRecord ownInfo;
    zRecord* info = factoryInfo ? factoryInfo : &ownInfo;
    bool unlinked = false;
    const bool needsNoRenderer = mediaType == kBeMediaScene || mediaType == kBeMediaSpecialTransition ||
                                 mediaType == kBeMediaShot || mediaType == kBeMediaBlank;
    if (lazy == 0 && !needsNoRenderer) {
        zRecord result;
        const int code =
            fFactory ? fFactory->CreateRenderer(description, renderers, fBufferGroup, nullptr, result, info)
                     : -2074;
        if (code != 0) {
            release_all(renderers);
            if (!allowUnlinked) return code;
            unlinked = true;
        } else if (renderers.IsEmpty()) {
            if (!allowUnlinked) return 0;
            unlinked = true;
        }
    }
    if (mediaType == kBeMediaUndetermined) mediaType = media_type_for(type, renderers);

    zTableAutoLockWrite lock(this);
    zRecord* parent = GetRecord(parentID);
    if (!parent) {
        release_all(renderers);
        return -1;
    }
    auto* asset = new zRecord;
    asset->Copy(description, false, false);
    asset->RemoveID(kRecIndexID);
    bAssetAccessor access(asset);
    if (url) access.SetURL(url);
    if (name) access.SetName(name);
    if (type) access.SetType(type);
    access.SetMediaType(static_cast<be_media_type>(mediaType));
    if (unlinked) access.SetUnLinked(true);
    asset->SetInt32(kBeIconChanged, 0);
    if (!unlinked) copy_track_counts(*info, *asset);

    if (!description.AsCString(kRoUniqueID, nullptr) && url) {
        zString unique;
        bSystemInfo::GenerateUniqueID(unique);
        unique += "_";
        unique += zFSPath(url).GetLeaf();
        access.SetUniqueID(unique);
    }
    if ((mediaType == kBeMediaScene || mediaType == kBeMediaSpecialTransition ||
         mediaType == kBeMediaBorder) &&
        url) {
        zString path(url);
        if (find_scene_path(path)) asset->SetCString(kBeResolvedPath, path);
    }
    switch (mediaType) {
    case kBeMediaScene:
    case kBeMediaSpecialTransition:
    case kBeMediaTitleTemplate:
    case kBeMediaTransition:
    case kBeMediaFilter:
    case kBeMediaBorder:
        access.SetDontSaveToDisk(true);
        break;
    default:
        break;
    }
    if (mediaType == kBeMediaTitle || mediaType == kBeMediaTitleTemplate)
        asset->SetInt32(kBeVeilTrackCount, 1);

    const int id = parent->AddChild(asset);
    // The functors go in while the list still holds the renderers.
    for (auto* e = renderers.Head(); e; e = e->Next())
        install_data_flow(e->Value(), id);
    zList<roRenderer*> none;
    add_renderers_to_asset(renderers, *asset, none);
    if (parentID == fAssetsRoot) filters_asset_added(*asset);
    for (int i = 0; i < lazy; ++i)
        asset->AddChild(new zRecord);
    if (unlinked) asset->AddChild(new zRecord);

    if (assetID) *assetID = id;
    return 0;
}

void bAssetManager::add_renderers_to_asset(zList<roRenderer*>& renderers, zRecord& asset,
                                           zList<roRenderer*>& retired) {
    const int assetID = asset.RecordID();
    while (asset.HasChildren()) {
        zRecord* slot = asset.RemoveChild(0);
        if (roRenderer* old = fRenderers->RemoveRenderer(slot->RecordID())) retired.Append(old);
        delete slot;
    }
    const bool isFile = text_equals(asset, kBeType, "file");
    int alphaCount = 0;
    while (!renderers.IsEmpty()) {
        roRenderer* renderer = renderers.RemoveFirst();
        const int slotID = asset.AddChild(new zRecord);
        moMediaRecord format;
        renderer->OutputFormat(format, 0);
        if (format.ExistsID(kMoSqPixelWidth))
            asset.SetInt32(kBeSquarePixelWidth, format.AsInt32(kMoSqPixelWidth, 0));
        if (format.ExistsID(kMoSqPixelHeight))
            asset.SetInt32(kBeSquarePixelHeight, format.AsInt32(kMoSqPixelHeight, 0));
        if (isFile) {
            const long long timescale = renderer->Timescale();
            const long long duration = renderer->Duration();
            const bool hasBoth = asset.ExistsID(kMoTimescale) && asset.ExistsID(kMoDuration);
            const long long stored =
                whole_seconds(asset.AsUInt64(kMoDuration, 0), asset.AsInt64(kMoTimescale, 0));
            if (!hasBoth || stored < whole_seconds(static_cast<unsigned long long>(duration), timescale)) {
                asset.SetUInt64(kMoTimescale, static_cast<unsigned long long>(timescale));
                asset.SetUInt64(kMoDuration, static_cast<unsigned long long>(duration));
            }
        }
        if (static_cast<unsigned>(format.ColourSpace()) == kRGBAColourSpace) ++alphaCount;
        if (!fRenderers->InstallRenderer(renderer, slotID, assetID, false))
            release_renderer(renderer, assetID);
    }
    if (alphaCount > 0) asset.SetInt32(kBeAlphaTrackCount, alphaCount);
}

void bAssetManager::install_data_flow(roRenderer* renderer, int assetID) {
    void* iface = nullptr;
    if (renderer->QueryInterface(kDataFlowInterface, &iface) != 0 || !iface) return;
    auto* flow = static_cast<roXIDataFlowNotification*>(iface);
    flow->InstallDataFlowFunctor(new bAssetManagerDataFlow(assetID, this));
    flow->Release();
}

void bAssetManager::release_retired(zList<roRenderer*>& retired, int assetID) {
    while (!retired.IsEmpty())
        release_renderer(retired.RemoveFirst(), assetID);
}

void bAssetManager::release_renderer(roRenderer* renderer, int assetID) {
    void* iface = nullptr;
    if (renderer->QueryInterface(kDataFlowInterface, &iface) == 0 && iface) {
        auto* flow = static_cast<roXIDataFlowNotification*>(iface);
        delete flow->RemoveDataFlowFunctor(assetID);
        flow->Release();
    }
    renderer->Release();
}

int bAssetManager::RemoveAsset(int assetID) {
    zRecord* asset = nullptr;
    zList<roRenderer*> retired;
    {
        zTableAutoLockWrite lock(this);
        if (!asset_record(assetID)) return -1;
        asset = RemoveReturnRecord(assetID);
        if (!asset) return -1;
        for (zRecord* slot : asset->ChildList())
            if (roRenderer* renderer = fRenderers->RemoveRenderer(slot->RecordID())) retired.Append(renderer);
        filters_asset_removed(assetID);
        if (fMissingImage == assetID) fMissingImage = 0;
        if (int at = fChannelImages.IndexOf(assetID); at >= 0)
            fChannelImages.RemoveIndex(static_cast<unsigned>(at));
    }
    // News still arriving for the asset finds no record and is dropped.
    release_retired(retired, assetID);
    if (const char* unique = asset->AsCString(kRoUniqueID, nullptr)) asset_will_be_removed(unique);
    delete asset;
    return 0;
}

void bAssetManager::asset_will_be_removed(const char*) {}

int bAssetManager::UpdateAssetInformation(int assetID, const zRecord& record) {
    zTableAutoLockWrite lock(this);
    zRecord* asset = asset_record(assetID);
    if (!asset) return 0;
    asset->SuspendNotifications();
    asset->VariablePut(record);
    asset->ResumeNotifications();
    if (asset->Parent()->RecordID() == fAssetsRoot) filters_asset_changed(*asset);
    return 0;
}

// ---------------------------------------------------------------------------
// Queries

int bAssetManager::CountAssets(int filterID) {
    zTableAutoLockRead lock(this);
    if (const _filter* filter = query_filter(filterID)) return static_cast<int>(filter->results.size());
    return CountChildren(fAssetsRoot);
}

int bAssetManager::AssetAt(int index, int filterID) {
    if (index < 0) return 0;
    zTableAutoLockRead lock(this);
    if (const _filter* filter = query_filter(filterID))
        return static_cast<size_t>(index) < filter->results.size()
                   ? filter->results[static_cast<size_t>(index)]
                   : 0;
    return ChildAt(fAssetsRoot, static_cast<unsigned>(index));
}

int bAssetManager::IndexForAsset(int assetID, int filterID) {
    zTableAutoLockRead lock(this);
    if (const _filter* filter = query_filter(filterID)) {
        const auto at = std::find(filter->results.begin(), filter->results.end(), assetID);
        return at == filter->results.end() ? -1 : static_cast<int>(at - filter->results.begin());
    }
    const zRecord* root = GetRecord(fAssetsRoot);
    if (!root || assetID <= 0) return -1;
    int index = 0;
    for (const zRecord* child : root->ChildList()) {
        if (child->RecordID() == assetID) return index;
        ++index;
    }
    return -1;
}

int bAssetManager::FindAssetForUniqueID(const char* uniqueID) {
    zTableAutoLockRead lock(this);
    const zRecord* hit = find_text(kRoUniqueID, uniqueID);
    return hit ? hit->RecordID() : 0;
}

int bAssetManager::FindAssetForURL(const char* url) {
    zTableAutoLockRead lock(this);
    const zRecord* hit = find_text(kBeURL, url);
    return hit ? hit->RecordID() : 0;
}

int bAssetManager::FindAssetForName(const char* name) {
    zTableAutoLockRead lock(this);
    const zRecord* hit = find_text(kRoName, name);
    return hit ? hit->RecordID() : 0;
}

int bAssetManager::FindPrivateAssetForUniqueID(const char* uniqueID) {
    if (!uniqueID) return 0;
    zTableAutoLockRead lock(this);
    for (const zRecord* child : Root()->ChildList())
        if (child->RecordID() != fAssetsRoot && text_equals(*child, kRoUniqueID, uniqueID))
            return child->RecordID();
    return 0;
}

int bAssetManager::AssetIDForShotID(int shotID, int* assetID) {
    if (assetID) *assetID = 0;
    if (shotID == 0) return -1;
    zTableAutoLockRead lock(this);
    const zRecord* root = GetRecord(fAssetsRoot);
    for (const zRecord* child : root->ChildList()) {
        if (!child->ExistsID(kBeShotID) || child->AsInt32(kBeShotID, 0) != shotID) continue;
        if (assetID) *assetID = child->RecordID();
        return 0;
    }
    return -1;
}

bool bAssetManager::IsPublicShot(int shotID) {
    int assetID = 0;
    return AssetIDForShotID(shotID, &assetID) == 0;
}

int bAssetManager::FindBlankShotForMasterLayer(be_master_layer layer) {
    zTableAutoLockRead lock(this);
    const zRecord* root = GetRecord(fAssetsRoot);
    for (const zRecord* child : root->ChildList()) {
        bAssetAccessorRO access(child);
        if (access.IsSpecialBlankShot() && access.CreatedForLayer() == layer) return child->RecordID();
    }
    return 0;
}

int bAssetManager::GetDefaultSceneID() {
    return FindAssetForUniqueID(kDefaultSceneID);
}

int bAssetManager::GetAssetInformation(int assetID, zRecord& out) {
    zTableAutoLockRead lock(this);
    const zRecord* asset = asset_record(assetID);
    if (!asset) return -1;
    out.Copy(*asset, true, true);
    return 0;
}

int bAssetManager::GetAssetMediaType(int assetID, be_media_type* type) {
    zTableAutoLockRead lock(this);
    const zRecord* asset = asset_record(assetID);
    if (!asset) return -1;
    if (type) *type = bAssetAccessorRO(asset).MediaType();
    return 0;
}

int bAssetManager::GetAssetLinkStatus(int assetID, bool* linked) {
    zTableAutoLockRead lock(this);
    const zRecord* asset = asset_record(assetID);
    if (!asset) return -1;
    if (linked) *linked = !bAssetAccessorRO(asset).IsUnLinked();
    return 0;
}

int bAssetManager::SetAssetPrettyName(int assetID, const char* name) {
    zTableAutoLockWrite lock(this);
    zRecord* asset = asset_record(assetID);
    if (!asset) return -1;
    return bAssetAccessor(asset).SetName(name ? name : "");
}

int bAssetManager::TouchAssetForRedraw(int assetID) {
    zTableAutoLockWrite lock(this);
    zRecord* asset = asset_record(assetID);
    if (!asset) return -1;
    asset->TouchVariable(kBeIconChanged, true);
    return 0;
}

// ---------------------------------------------------------------------------
// Renderers

int bAssetManager::CountRendererForAsset(int assetID) {
    zTableAutoLockRead lock(this);
    const zRecord* asset = asset_record(assetID);
    return asset ? asset->ChildCount() : 0;
}

int bAssetManager::GetIDForAssetRenderer(int assetID, int slot) {
    zTableAutoLockRead lock(this);
    const zRecord* asset = asset_record(assetID);
    if (!asset || slot < 0 || slot >= asset->ChildCount()) return 0;
    return asset->Child(static_cast<unsigned>(slot))->RecordID();
}

int bAssetManager::GetFormatForRenderer(int rendererID, moMediaRecord& format) {
    roRenderer* renderer = nullptr;
    if (!fRenderers->BorrowRenderer(rendererID, &renderer) || !renderer) return -1;
    const int result = renderer->OutputFormat(format, 0);
    fRenderers->ReturnRenderer(rendererID);
    return result;
}

int bAssetManager::RendererQueryInterface(int assetID, int slot, const char* name, void** out) {
    if (out) *out = nullptr;
    const int rendererID = GetIDForAssetRenderer(assetID, slot);
    roRenderer* renderer = nullptr;
    if (rendererID == 0 || !fRenderers->BorrowRenderer(rendererID, &renderer) || !renderer) return -1;
    const int result = renderer->QueryInterface(name, out);
    fRenderers->ReturnRenderer(rendererID);
    return result;
}

int bAssetManager::GetRendererDescription(int assetID, zRecord& out) {
    zTableAutoLockRead lock(this);
    const zRecord* asset = asset_record(assetID);
    if (!asset) return -1;
    bool described = false;
    for (const zRecord* slot : asset->ChildList()) {
        roRenderer* renderer = nullptr;
        if (!fRenderers->BorrowRenderer(slot->RecordID(), &renderer) || !renderer) continue;
        described = renderer->DescribeReference(out, false) || described;
        fRenderers->ReturnRenderer(slot->RecordID());
    }
    return described ? 0 : -1;
}

int bAssetManager::GetAssetSourceRecord(int assetID, zRecord& out, bool brief, int slot) {
    const int rendererID = GetIDForAssetRenderer(assetID, slot);
    roRenderer* renderer = nullptr;
    if (rendererID == 0 || !fRenderers->BorrowRenderer(rendererID, &renderer) || !renderer) return -1;
    const bool described = renderer->DescribeReference(out, brief);
    fRenderers->ReturnRenderer(rendererID);
    return described ? 0 : -1;
}

int bAssetManager::set_asset_source(int assetID, const zRecord& source, int* timestamp, int slot) {
    zTableAutoLockWrite lock(this);
    zRecord* asset = asset_record(assetID);
    if (!asset || slot < 0 || slot >= asset->ChildCount()) return -1;
    const int rendererID = asset->Child(static_cast<unsigned>(slot))->RecordID();
    roRenderer* renderer = nullptr;
    if (!fRenderers->BorrowRenderer(rendererID, &renderer) || !renderer) return -1;
    renderer->ChangeReference(source);
    fRenderers->ReturnRenderer(rendererID);
    const int stamp = asset->AsInt32(kRoTimestamp, 0) + 1;
    asset->SetInt32(kRoTimestamp, stamp);
    if (timestamp) *timestamp = stamp;
    for (int i = 0, n = source.VariableCount(); i < n; ++i) {
        const unsigned id = source.VariableID(static_cast<unsigned>(i));
        if (!asset->ExistsID(id)) asset->VariablePutOne(source, id);
    }
    return 0;
}

roRenderer* bAssetManager::duplicate_installed(int rendererID) {
    roRenderer* renderer = nullptr;
    if (!fRenderers->BorrowRenderer(rendererID, &renderer) || !renderer) return nullptr;
    roRenderer* copy = renderer->Duplicate();
    fRenderers->ReturnRenderer(rendererID);
    return copy;
}

int bAssetManager::load_lazy_renderers(zRecord& asset) {
    if (asset.AsInt32(kBeLazyTracks, 0) == 0) return -1;
    if (!fFactory) return -1;
    zList<roRenderer*> renderers;
    zRecord result;
    const int code = fFactory->CreateRenderer(asset, renderers, fBufferGroup, nullptr, result, nullptr);
    if (code == 0 && renderers.Count() == static_cast<unsigned>(asset.ChildCount())) {
        const int assetID = asset.RecordID();
        for (zRecord* slot : asset.ChildList()) {
            roRenderer* renderer = renderers.RemoveFirst();
            if (!fRenderers->InstallRenderer(renderer, slot->RecordID(), assetID, false))
                release_renderer(renderer, assetID);
        }
    }
    release_all(renderers);
    return code;
}

int bAssetManager::DuplicateRenderer(int rendererID, roRenderer** out) {
    if (!out) return -1;
    *out = duplicate_installed(rendererID);
    if (!*out) {
        zTableAutoLockRead lock(this);
        zRecord* slot = rendererID > 0 ? GetRecord(rendererID) : nullptr;
        zRecord* asset = slot && slot->Parent() ? asset_record(slot->Parent()->RecordID()) : nullptr;
        if (asset && load_lazy_renderers(*asset) == 0) *out = duplicate_installed(rendererID);
    }
    return *out ? 0 : -1;
}

int bAssetManager::CreateRenderer(int assetID, roRenderer** out, int slot, bool useMissingImage) {
    if (!out) return -1;
    *out = nullptr;
    zTableAutoLockRead lock(this);
    zRecord* asset = asset_record(assetID);
    if (!asset || slot < 0 || slot >= asset->ChildCount()) return -1;
    const int rendererID = asset->Child(static_cast<unsigned>(slot))->RecordID();

    bool usePlaceholder = false;
    zRecord* placeholder = asset_record(fMissingImage);
    if (placeholder && useMissingImage && bAssetAccessorRO(asset).IsUnLinked()) {
        // An unlinked asset's own sound renderer still plays: it is silent.
        roRenderer* installed = nullptr;
        usePlaceholder = true;
        if (fRenderers->BorrowRenderer(rendererID, &installed) && installed) {
            moMediaRecord format;
            installed->OutputFormat(format, 0);
            usePlaceholder = static_cast<unsigned>(format.MediaType()) != kMoAudio;
            fRenderers->ReturnRenderer(rendererID);
        }
    }
    if (usePlaceholder) {
        if (!placeholder->HasChildren()) return -1;
        const int placeholderID = placeholder->Child(0)->RecordID();
        *out = duplicate_installed(placeholderID);
        if (!*out && load_lazy_renderers(*placeholder) == 0) *out = duplicate_installed(placeholderID);
    } else {
        *out = duplicate_installed(rendererID);
        if (!*out && load_lazy_renderers(*asset) == 0) *out = duplicate_installed(rendererID);
    }
    return *out ? 0 : -1;
}

bool bAssetManager::IsMissingRenderer(roRenderer* renderer) {
    if (!renderer) return false;
    zTableAutoLockRead lock(this);
    const zRecord* placeholder = asset_record(fMissingImage);
    if (!placeholder || !placeholder->HasChildren()) return false;
    roRenderer* first = nullptr;
    const int rendererID = placeholder->Child(0)->RecordID();
    if (!fRenderers->BorrowRenderer(rendererID, &first)) return false;
    fRenderers->ReturnRenderer(rendererID);
    return first == renderer;
}

int bAssetManager::AttachRenderersToBufferGroup(zRecord* report) {
    if (fBufferGroup) fRenderers->AttachAllToGroup(fBufferGroup, report);
    return 0;
}

int bAssetManager::AttachAssetToBufferGroup(int assetID) {
    zTableAutoLockRead lock(this);
    const zRecord* asset = asset_record(assetID);
    if (!asset) return -1;
    if (!fBufferGroup) return 0;
    for (const zRecord* slot : asset->ChildList()) {
        roRenderer* renderer = nullptr;
        if (!fRenderers->BorrowRenderer(slot->RecordID(), &renderer) || !renderer) continue;
        renderer->AttachedToBufferGroup(fBufferGroup);
        fRenderers->ReturnRenderer(slot->RecordID());
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Devices and placeholders

int bAssetManager::RestoreUnlinkedDevice(const zRecord& description) {
    const char* unique = description.AsCString(kRoUniqueID, nullptr);
    if (!unique || !fFactory) return -1;
    zList<roRenderer*> retired;
    int assetID = 0;
    const int result = restore_device(unique, retired, &assetID);
    release_retired(retired, assetID);
    return result;
}

int bAssetManager::restore_device(const char* unique, zList<roRenderer*>& retired, int* restoredID) {
    zTableAutoLockWrite lock(this);
    zRecord* asset = find_text(kRoUniqueID, unique);
    if (!asset) return -1;
    zList<roRenderer*> renderers;
    zRecord result;
    const int code = fFactory->CreateRenderer(*asset, renderers, fBufferGroup, nullptr, result, nullptr);
    if (code != 0 || renderers.IsEmpty()) {
        release_all(renderers);
        return -1;
    }
    const int assetID = asset->RecordID();
    *restoredID = assetID;
    add_renderers_to_asset(renderers, *asset, retired);
    for (const zRecord* slot : asset->ChildList()) {
        roRenderer* renderer = nullptr;
        if (!fRenderers->BorrowRenderer(slot->RecordID(), &renderer) || !renderer) continue;
        if (fBufferGroup) renderer->AttachedToBufferGroup(fBufferGroup);
        void* iface = nullptr;
        if (renderer->QueryInterface(kDataFlowInterface, &iface) == 0 && iface) {
            auto* flow = static_cast<roXIDataFlowNotification*>(iface);
            if (!flow->HasDataFlowFunctor())
                flow->InstallDataFlowFunctor(new bAssetManagerDataFlow(assetID, this));
            flow->Release();
        }
        fRenderers->ReturnRenderer(slot->RecordID());
    }
    return 0;
}

int bAssetManager::FillAssetsFromFactory(zRecord* errors, bool includeCaptureDevices) {
    if (!fFactory) return -1;
    zTableAutoLockWrite lock(this);
    roRFactoryIterator* walk = fFactory->CreateIterator();
    zRecord description;
    while (walk->GetNext(description)) {
        bAssetAccessorRO access(&description);
        const char* type = access.Type();
        const char* unique = access.UniqueID();
        const bool skip = !access.URL() ||
                          (!includeCaptureDevices && (!type || std::strcmp(type, "capture") == 0)) ||
                          !unique || FindAssetForUniqueID(unique) != 0;
        if (!skip) {
            const char* name = access.Name();
            bSplashScreen::Status("Loading", name ? name : "");
            int assetID = 0;
            const int code = AddAsset(description, &assetID, nullptr, false);
            if (code != 0 && errors) {
                auto* error = new zRecord;
                error->SetInt32("error", code);
                error->SetCString(kRoName, name ? name : "");
                errors->AddChild(error);
            }
        }
        description.MakeEmpty();
    }
    delete walk;
    return 0;
}

int bAssetManager::SetUpMissingImage(const char* path) {
    if (!path) return -1;
    zRecord description;
    bAssetAccessor access(&description);
    access.SetURL(path);
    access.SetName(path);
    access.SetType("file");
    access.SetUniqueID(zFSPath(path).GetLeaf());
    int assetID = 0;
    const int result = AddPrivateAsset(description, &assetID);
    if (result == 0 && assetID != 0) fMissingImage = assetID;
    return result == 0 && assetID == 0 ? -1 : result;
}

int bAssetManager::SetUpChannelImages(const zList<zString>& paths) {
    zTableAutoLockWrite lock(this);
    const unsigned wanted = paths.Count();
    for (auto* e = paths.Head(); e; e = e->Next()) {
        const char* path = e->Value().Str();
        zRecord description;
        bAssetAccessor access(&description);
        access.SetURL(path);
        access.SetType("file");
        access.SetUniqueID(zFSPath(path).GetLeaf());
        const unsigned held = fChannelImages.Count();
        access.SetName(held < 3 ? ePatois::Lookup(kChannelNames[held]) : path);
        int assetID = 0;
        if (AddPrivateAsset(description, &assetID) == 0 && assetID != 0) fChannelImages.Append(assetID);
    }
    return fChannelImages.Count() == wanted ? 0 : -1;
}

int bAssetManager::AssetIDForChannelImages(int index) {
    zTableAutoLockRead lock(this);
    if (index < 0 || static_cast<unsigned>(index) >= fChannelImages.Count()) return 0;
    return fChannelImages.Index(static_cast<unsigned>(index));
}

void bAssetManager::SetSceneSearchPaths(const char* first, const char* second, const char* third) {
    zTableAutoLockWrite lock(this);
    for (const char* directory : {first, second, third})
        if (directory) fSceneDirectories.Append(zString(directory));
}

bool bAssetManager::find_scene_path(zString& path) {
    if (file_exists(path)) return true;
    for (auto* e = fSceneDirectories.Head(); e; e = e->Next()) {
        zString candidate(e->Value());
        candidate += zFSPath::fDirString;
        candidate += path;
        if (file_exists(candidate)) {
            path = candidate;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Data flow

void bAssetManager::DataFlowStateChanged(int assetID, unsigned mask, unsigned state) {
    zTableAutoLockWrite lock(this);
    zRecord* asset = asset_record(assetID);
    if (!asset) return;
    const unsigned old = static_cast<unsigned>(asset->AsInt32(kBeDataFlowState, 0));
    asset->SetInt32(kBeDataFlowState, static_cast<int>((mask & state) | (~mask & old)));
}

void bAssetManager::DataFlowAspectRatioChanged(int assetID, float aspect) {
    zTableAutoLockWrite lock(this);
    zRecord* asset = asset_record(assetID);
    if (!asset) return;
    bAssetAccessor(asset).SetDeviceAspectRatio(aspect);
}

int bAssetManager::set_shot_id_for_unique_id(const char* uniqueID, int shotID) {
    zTableAutoLockWrite lock(this);
    zRecord* asset = find_text(kRoUniqueID, uniqueID);
    if (!asset) return -1;
    return bAssetAccessor(asset).SetShotID(shotID);
}

// ---------------------------------------------------------------------------
// Filters

bAssetManager::_filter* bAssetManager::find_filter(int filterID) {
    if (filterID == 0) return nullptr;
    for (auto* e = fFilters.Head(); e; e = e->Next())
        if (e->Value()->id == filterID) return e->Value();
    return nullptr;
}

const bAssetManager::_filter* bAssetManager::query_filter(int filterID) {
    const _filter* filter = find_filter(filterID);
    return filter && filter->criteriaSet > 0 ? filter : nullptr;
}

int bAssetManager::CreateFilter(int* filterID) {
    zTableAutoLockWrite lock(this);
    auto* filter = new _filter;
    filter->id = InsertRecord(new zRecord);
    fFilters.Append(filter);
    if (filterID) *filterID = filter->id;
    return 0;
}

int bAssetManager::RemoveFilter(int filterID) {
    zTableAutoLockWrite lock(this);
    _filter* filter = find_filter(filterID);
    if (!filter) return 0;
    fFilters.Remove(filter);
    delete filter;
    RemoveRecord(filterID);
    return 0;
}

int bAssetManager::ObserveFilter(int filterID, int observerID) {
    zTableAutoLockWrite lock(this);
    return Observe(observerID, filterID, kBeFilterChanged);
}

int bAssetManager::StopObservingFilter(int filterID, int observerID) {
    zTableAutoLockWrite lock(this);
    return StopObserving(observerID, filterID, kBeFilterChanged);
}

int bAssetManager::ChangeFilterCriteria(int filterID, const zRecord& criteria) {
    zTableAutoLockWrite lock(this);
    _filter* filter = find_filter(filterID);
    zRecord* record = filter ? GetRecord(filterID) : nullptr;
    if (!record) return -1;
    filter->results.clear();
    for (const zRecord* asset : GetRecord(fAssetsRoot)->ChildList())
        if (MatchesCriteria(*asset, criteria)) filter->results.push_back(asset->RecordID());
    filter->criteria.Copy(criteria, true, false);
    ++filter->criteriaSet;
    record->TouchVariable(kBeFilterChanged, true);
    return 0;
}

int bAssetManager::GetFilterCriteria(int filterID, zRecord& out) {
    zTableAutoLockRead lock(this);
    const _filter* filter = find_filter(filterID);
    if (!filter) return -1;
    out.Copy(filter->criteria, true, false);
    return 0;
}

int bAssetManager::SortFilter(int filterID, unsigned variableID) {
    zTableAutoLockWrite lock(this);
    _filter* filter = find_filter(filterID);
    if (!filter || filter->criteriaSet == 0) return 0;
    std::sort(filter->results.begin(), filter->results.end(), [&](int a, int b) {
        const zRecord* ra = GetRecord(a);
        const zRecord* rb = GetRecord(b);
        if (ra && rb) {
            // Values of different types do not compare the same way round
            // (each converts the other to its own type): they are kept apart
            // by type, or the sort would get no consistent order.
            const int ta = ra->ExistsID(variableID) ? ra->VariableTypeByID(variableID) : -1;
            const int tb = rb->ExistsID(variableID) ? rb->VariableTypeByID(variableID) : -1;
            if (ta >= 0 && tb >= 0 && ta != tb) return ta < tb;
            const int order = ra->VariableCompare(*rb, variableID);
            if (order != 0) return order < 0;
        }
        return a < b;
    });
    return 0;
}

bool bAssetManager::MatchesCriteria(const zRecord& asset, const zRecord& criteria) {
    const be_filter_operator op = filter_operator(criteria);
    if (criteria.HasChildren()) {
        bool any = false;
        for (const zRecord* sub : criteria.ChildList()) {
            const bool hit = MatchesCriteria(asset, *sub);
            if (op != kFilterOr && !hit) return false;
            any = any || hit;
        }
        if (op == kFilterOr && !any) return false;
    }
    for (int i = 0, n = criteria.VariableCount(); i < n; ++i) {
        const unsigned id = criteria.VariableID(static_cast<unsigned>(i));
        if (id == kBeFilterOperator || id == kRecIndexID) continue;
        const int type = criteria.VariableType(static_cast<unsigned>(i));
        if (type == zVariable::kInt32 || type == zVariable::kUInt32) {
            const bool equal = asset.AsInt32(id, 0) == criteria.AsInt32(id, 0);
            if (op == kFilterNot ? equal : !equal) return false;
            continue;
        }
        char wanted[64], have[64];
        const char* constraint = criteria.AsCString(id, nullptr, &wanted);
        const char* value = asset.AsCString(id, nullptr, &have);
        if (is_empty_text(constraint) && is_empty_text(value)) continue;
        if (!value) return false;
        const unsigned flags =
            zBabel::kCompareFind | zBabel::kCompareIgnoreCase | zBabel::kCompareIgnoreDiacritics;
        if (zBabel::Compare(value, constraint ? constraint : "", flags) != 0) return false;
    }
    return true;
}

void bAssetManager::filters_asset_added(const zRecord& asset) {
    const int assetID = asset.RecordID();
    for (auto* e = fFilters.Head(); e; e = e->Next()) {
        _filter* filter = e->Value();
        auto& results = filter->results;
        if (MatchesCriteria(asset, filter->criteria) &&
            std::find(results.begin(), results.end(), assetID) == results.end())
            results.push_back(assetID);
    }
}

void bAssetManager::filters_asset_changed(const zRecord& asset) {
    const int assetID = asset.RecordID();
    for (auto* e = fFilters.Head(); e; e = e->Next()) {
        _filter* filter = e->Value();
        auto& results = filter->results;
        const auto at = std::find(results.begin(), results.end(), assetID);
        const bool matches = MatchesCriteria(asset, filter->criteria);
        if (matches && at == results.end()) results.push_back(assetID);
        if (!matches && at != results.end()) results.erase(at);
    }
}

void bAssetManager::filters_asset_removed(int assetID) {
    for (auto* e = fFilters.Head(); e; e = e->Next()) {
        auto& results = e->Value()->results;
        results.erase(std::remove(results.begin(), results.end(), assetID), results.end());
    }
}

int bAssetManager::LinkFilterWithAsset(int assetID, bAssetFilter* filter) {
    if (!filter) return -1;
    zAutoCritical hold(fLinkLock);
    return fLinks->byAsset.emplace(assetID, filter).second ? 0 : -1;
}

int bAssetManager::UnlinkFilterFromAssetAndRemove(int assetID) {
    bAssetFilter* filter = nullptr;
    {
        zAutoCritical hold(fLinkLock);
        auto it = fLinks->byAsset.find(assetID);
        if (it == fLinks->byAsset.end()) return -1;
        filter = it->second;
        fLinks->byAsset.erase(it);
    }
    filter->Release();
    return 0;
}

bAssetFilter* bAssetManager::GetLinkedFilterForAsset(int assetID) {
    zAutoCritical hold(fLinkLock);
    auto it = fLinks->byAsset.find(assetID);
    return it == fLinks->byAsset.end() ? nullptr : it->second;
}
