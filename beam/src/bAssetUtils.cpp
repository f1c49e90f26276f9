#include "bAssetUtils.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bShowKeys.h"
#include "eDialog.h"
#include "ePatois.h"
#include "moMediaIDs.h"
#include "roEventKeys.h"
#include "roRenderer.h"
#include "roXIAudioLiveDelay.h"
#include "roXIRPC_Settings.h"
#include "zFSPath.h"
#include "zRecord.h"
#include "zString.h"
#include "zTime.h"
#include "zXML.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

constexpr const char* kVeilGraphicTag = "veil_graphic";
constexpr const char* kCategory = "category";

bool is_missing(const char* text) {
    return !text || !*text;
}

bool file_exists(const char* path) {
    struct stat info;
    return path && *path && stat(path, &info) == 0;
}

// The localised text used as a format whose "%s" stands for the argument.
// Only "%s" and "%%" are understood; anything else is kept as it stands, so
// a table text can never make the formatting read what is not there.
zString format_one(const char* format, const char* argument) {
    zString out;
    for (const char* p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += argument ? argument : "";
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

struct alert_texts {
    int code;
    const char* message;
    const char* detail;
};

const alert_texts& alert_for(int code) {
    static const alert_texts kTexts[] = {
        {-1007, "unable_to_open_vid_codec", "unable_to_open_vid_codec_sub"},
        {-1251, "unable_to_open_mpeg", "unable_to_open_mpeg_sub"},
        {-1008, "unable_to_open_vid_codec", "unable_to_open_no_divx_codec_sub"},
    };
    static const alert_texts kOther = {0, "unable_to_open_media", "unable_to_open_media_sub"};
    for (const auto& entry : kTexts)
        if (entry.code == code) return entry;
    return kOther;
}

// Whole file into text; false when it cannot be read.
bool read_file(const char* path, std::string& out) {
    if (!path) return false;
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

// Parents before their children, the record itself first.
void localise_texts(zRecord& record) {
    for (const char* key : {"text", "name"}) {
        char buffer[64];
        const zString current(record.AsCString(key, "", &buffer));
        const char* text = ePatois::Lookup(current.Str());
        record.SetCString(key, text ? text : "");
    }
    for (zRecord* child : record.ChildList())
        localise_texts(*child);
}

bool tag_is(const zRecord& element, const char* tag) {
    char buffer[64];
    const char* value = element.AsCString(zXML::kTagID, nullptr, &buffer);
    return value && std::strcmp(value, tag) == 0;
}

zRecord* criteria_for_media_type(be_media_type type) {
    auto* criteria = new zRecord;
    criteria->SetInt32(kBeMediaType, static_cast<int>(type));
    return criteria;
}

// An "or" of media types, the operator stored as a number.
bAssetFilter* filter_for_media_types(bAssetManager* manager, std::initializer_list<be_media_type> types) {
    zRecord criteria;
    criteria.SetInt32(kBeFilterOperator, 1);
    for (be_media_type type : types)
        criteria.AddChild(criteria_for_media_type(type));
    return bAssetUtils::create_filter_for_criteria(manager, criteria);
}

zRecord* not_zero(unsigned key) {
    auto* criteria = new zRecord;
    criteria->SetCString(kBeFilterOperator, "not");
    criteria->SetInt32(key, 0);
    return criteria;
}

// Calls visit(renderer) with a duplicate of each renderer of the asset.
template <class Visit> void for_each_duplicate(bAssetManager* manager, int assetID, Visit&& visit) {
    const int count = manager->CountRendererForAsset(assetID);
    for (int slot = 0; slot < count; ++slot) {
        roRenderer* renderer = nullptr;
        const int rendererID = manager->GetIDForAssetRenderer(assetID, slot);
        if (rendererID == 0 || manager->DuplicateRenderer(rendererID, &renderer) != 0 || !renderer) continue;
        visit(*renderer);
        renderer->Release();
    }
}

} // namespace

namespace bAssetUtils {

int AddFileAsset(bAssetManager* manager, const char* path, ePurse* windowContext, int* assetID,
                 const char* name, bool collectErrors, zRecord* errors) {
    if (assetID) *assetID = 0;
    if (!manager || is_missing(path)) return -1;
    zRecord description;
    bAssetAccessor access(&description);
    const zString leaf(zFSPath(path).GetLeaf());
    access.SetName(name ? name : leaf.Str());
    access.SetURL(path);
    access.SetType("file");

    if (const int existing = manager->FindAssetForURL(path)) {
        if (assetID) *assetID = existing;
        return 0;
    }
    const int result = manager->AddAsset(description, assetID, nullptr, false);
    if (result == 0) return 0;

    const char* assetName = access.Name();
    if (errors || collectErrors) {
        if (errors && collectErrors && windowContext) {
            auto* failure = new zRecord;
            failure->SetCString("file name", assetName ? assetName : "");
            failure->SetInt32("error value", result);
            errors->AddChild(failure);
        }
        return result;
    }
    if (windowContext) {
        const alert_texts& texts = alert_for(result);
        zString informative(ePatois::Lookup(texts.detail));
        informative += "\n\n";
        informative += assetName ? assetName : "";
        eDialog::AppModalAlert(ePatois::Lookup(texts.message), informative.Str());
    }
    return result;
}

int AddSpecialTransitionAsset(bAssetManager* manager, const char* uniqueID, const char* name,
                              zRecord* factoryInfo, int* assetID) {
    if (assetID) *assetID = 0;
    if (!manager) return -1;
    zRecord description;
    bAssetAccessor access(&description);
    access.SetMediaType(kBeMediaSpecialTransition);
    if (name) access.SetName(name);
    if (uniqueID) access.SetUniqueID(uniqueID);
    return manager->AddAsset(description, assetID, factoryInfo, false);
}

int AddRPCAsset(bAssetManager* manager, const char* host, zRecord* factoryInfo, int* assetID, int quality,
                int fps) {
    if (assetID) *assetID = 0;
    if (!manager || is_missing(host)) return -1;
    zRecord description;
    bAssetAccessor access(&description);
    access.SetMediaType(kBeMediaLiveVideo);
    access.SetType("rpc");
    access.SetURL(host);
    access.SetUniqueID(host);
    access.SetName(format_one(ePatois::Lookup("p_remote_viewing_name"), host).Str());
    description.SetInt32("quality", quality);
    description.SetInt32("fps", fps);
    return manager->AddAsset(description, assetID, factoryInfo, false);
}

int GetRPCAsset(bAssetManager* manager, int assetID, zString& url) {
    if (!manager || assetID == 0) return -1;
    zRecord asset;
    if (manager->GetAssetInformation(assetID, asset) != 0) return -1;
    bAssetAccessorRO access(&asset);
    const char* type = access.Type();
    if (!type || (std::strcmp(type, "rpc") != 0 && std::strcmp(type, "gxSourcesManager") != 0)) return -1;
    url = access.URL() ? access.URL() : "";
    return 0;
}

void create_empty_veil_asset_record(zRecord& record, be_media_type type, const char* uniqueID) {
    bAssetAccessor access(&record);
    access.SetMediaType(type);
    access.SetType("veil");
    if (uniqueID) {
        access.SetUniqueID(uniqueID);
        return;
    }
    char generated[64];
    std::snprintf(generated, sizeof generated, "veil_title_%lld", zTime::MicroNow());
    access.SetUniqueID(generated);
}

int AddEmptyVeilAsset(bAssetManager* manager, const char* name, zRecord* factoryInfo, int* assetID) {
    if (assetID) *assetID = 0;
    if (!manager) return -1;
    zRecord description;
    create_empty_veil_asset_record(description, kBeMediaTitle, nullptr);
    if (name) bAssetAccessor(&description).SetName(name);
    description.AddChild(new zRecord(kVeilGraphicTag));
    return manager->AddAsset(description, assetID, factoryInfo, false);
}

int AddPrivateFileAsset(bAssetManager* manager, const char* url, const char* name, int* assetID,
                        int lazyCount) {
    return AddPrivateFileAsset(manager, url, name, name, assetID, lazyCount);
}

int AddPrivateFileAsset(bAssetManager* manager, const char* url, const char* name, const char* uniqueID,
                        int* assetID, int lazyCount) {
    if (assetID) *assetID = 0;
    if (!manager || is_missing(url) || is_missing(name) || is_missing(uniqueID)) return -1;
    zRecord description;
    bAssetAccessor access(&description);
    access.SetMediaType(kBeMediaFile);
    access.SetType("file");
    access.SetURL(url);
    access.SetName(name);
    access.SetUniqueID(uniqueID);
    if (lazyCount != 0) access.SetLazyLoadTracks(lazyCount);
    return manager->AddPrivateAsset(description, assetID);
}

int ReadFromDisk(bAssetManager* manager, const char* path, bool isPrivate, const char* baseDirectory) {
    if (!manager) return -1;
    std::string text;
    if (!read_file(path, text)) return -1;
    zRecord list;
    if (text.empty() ||
        zXML::ParseBuffer(zXML::kAttributes, &list, text.data(), static_cast<int>(text.size())) != 0)
        return 0;

    for (zRecord* element : list.ChildList()) {
        const bool isScene = tag_is(*element, "scene");
        const bool isGraphic = tag_is(*element, kVeilGraphicTag);
        if (!isScene && !isGraphic && !tag_is(*element, "matte") && !tag_is(*element, "border")) continue;
        if (isScene || isGraphic) localise_texts(*element);

        zRecord source;
        source.Copy(*element, true, false);
        const char* url = source.AsCString(kBeURL, nullptr);
        if (baseDirectory && !is_missing(url) && !file_exists(url)) {
            zString resolved(baseDirectory);
            resolved += zFSPath::fDirString;
            resolved += url;
            source.SetCString(kBeURL, resolved.Str());
        }

        zRecord title;
        const zRecord* asset = &source;
        if (isGraphic) {
            create_empty_veil_asset_record(title, kBeMediaTitleTemplate,
                                           source.AsCString(kRoUniqueID, nullptr));
            auto* graphic = new zRecord;
            graphic->Copy(source, true, false);
            title.AddChild(graphic);
            title.SetCString(kRoName, source.AsCString(kRoName, ""));
            title.SetInt32(kBeInputCount, source.AsInt32(kBeInputCount, 0));
            title.SetCString(kCategory, source.AsCString(kCategory, ""));
            asset = &title;
        }
        if (isPrivate)
            manager->AddPrivateAsset(*asset, nullptr);
        else
            manager->AddAsset(*asset, nullptr, nullptr, false);
    }
    return 0;
}

int IsCaptureDevice(bAssetManager* manager, int assetID, bool* video, bool* audio) {
    if (!manager) return -1;
    zRecord asset;
    const int found = manager->GetAssetInformation(assetID, asset);
    if (found != 0) return found;
    const int type = asset.AsInt32(kBeMediaType, 0);
    const bool multiple = type == kBeMediaLiveMultiple;
    if (video && (type == kBeMediaLiveVideo || (multiple && asset.AsInt32(kMoVideoTracks, 0) != 0)))
        *video = true;
    if (audio && (type == kBeMediaLiveAudio || (multiple && asset.AsInt32(kMoAudioTracks, 0) != 0)))
        *audio = true;
    return 0;
}

bAssetFilter* create_filter_for_criteria(bAssetManager* manager, const zRecord& criteria) {
    if (!manager) return nullptr;
    auto* filter = new bAssetFilter(manager);
    if (filter->ChangeFilterCriteria(criteria) != 0) {
        filter->Release();
        return nullptr;
    }
    return filter;
}

bAssetFilter* FilterForCaptureSources(bAssetManager* manager) {
    return filter_for_media_types(manager, {kBeMediaLiveVideo, kBeMediaLiveMultiple, kBeMediaLiveAudio});
}

bAssetFilter* FilterForLiveAudioSources(bAssetManager* manager) {
    return filter_for_media_types(manager, {kBeMediaLiveMultiple, kBeMediaLiveAudio});
}

bAssetFilter* FilterForLiveImageSources(bAssetManager* manager) {
    return filter_for_media_types(manager, {kBeMediaLiveVideo, kBeMediaLiveMultiple});
}

bAssetFilter* FilterForFileImageSources(bAssetManager* manager) {
    zRecord criteria;
    criteria.SetCString(kBeFilterOperator, "and");
    criteria.AddChild(criteria_for_media_type(kBeMediaFile));
    auto* pictures = new zRecord;
    pictures->SetCString(kBeFilterOperator, "or");
    pictures->AddChild(not_zero(kMoVideoTracks));
    pictures->AddChild(not_zero(kMoStillImageTracks));
    criteria.AddChild(pictures);
    return create_filter_for_criteria(manager, criteria);
}

bAssetFilter* FilterForAudioFiles(bAssetManager* manager) {
    zRecord criteria;
    criteria.SetCString(kBeFilterOperator, "and");
    criteria.AddChild(criteria_for_media_type(kBeMediaFile));
    criteria.AddChild(not_zero(kMoAudioTracks));
    return create_filter_for_criteria(manager, criteria);
}

int ChangeCaptureDevicesQuality(bAssetManager* manager, int assetID, const zRecord& quality) {
    if (!manager) return -1;
    be_media_type type = kBeMediaUndetermined;
    if (manager->GetAssetMediaType(assetID, &type) != 0) return -1;
    if (type != kBeMediaLiveVideo && type != kBeMediaLiveMultiple) return 0;
    for_each_duplicate(manager, assetID,
                       [&](roRenderer& renderer) { renderer.ChangeQuality(quality, nullptr); });
    return 0;
}

int SetDelayForAudioAsset(bAssetManager* manager, int assetID, float seconds) {
    if (!manager) return -1;
    for_each_duplicate(manager, assetID, [&](roRenderer& renderer) {
        void* iface = nullptr;
        if (renderer.QueryInterface("roXIAudioLiveDelay", &iface) != 0 || !iface) return;
        auto* delay = static_cast<roXIAudioLiveDelay*>(iface);
        delay->SetAudioDelay(static_cast<double>(seconds));
        delay->Release();
    });
    return 0;
}

int ChangeGlimmerpostGlobalSettingsForAsset(bAssetManager* manager, int assetID, const zRecord& settings) {
    if (!manager) return -1;
    const int count = manager->CountRendererForAsset(assetID);
    for (int slot = 0; slot < count; ++slot) {
        void* iface = nullptr;
        if (manager->RendererQueryInterface(assetID, slot, "roXIRPC_Settings", &iface) != 0 || !iface)
            continue;
        auto* rpc = static_cast<roXIRPC_Settings*>(iface);
        rpc->SetGlobalSettings(settings);
        rpc->Release();
    }
    return 0;
}

int ChangeGlobalGlimmerpostSettings(bAssetManager* manager, const zRecord& settings) {
    if (!manager) return -1;
    const int count = manager->CountAssets(0);
    for (int index = 0; index < count; ++index)
        if (const int assetID = manager->AssetAt(index, 0))
            ChangeGlimmerpostGlobalSettingsForAsset(manager, assetID, settings);
    return 0;
}

} // namespace bAssetUtils
