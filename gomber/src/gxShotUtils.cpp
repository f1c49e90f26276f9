#include "gxShotUtils.h"

#include "gxShotChannels.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bPreviewShow.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "gxDocument.h"
#include "gxActions.h"
#include "gxMediaSystem.h"
#include "gxPlaylistShot.h"
#include "moMediaIDs.h"
#include "moUtils.h"
#include "roEventKeys.h"
#include "roRenderer.h"
#include "roRendererList.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"

#include <cctype>
#include <cstring>
#include <string>

namespace gxShotUtils {

namespace {

// A renderer of the show's list, lent for one scope.
class Borrowed {
public:
    Borrowed(roRendererList& list, int key) : fList(list), fKey(key) {
        if (key == 0 || !list.BorrowRenderer(key, &fRenderer)) fRenderer = nullptr;
    }
    ~Borrowed() {
        if (fRenderer) fList.ReturnRenderer(fKey);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    roRenderer* operator->() const { return fRenderer; }
    explicit operator bool() const { return fRenderer != nullptr; }

private:
    roRendererList& fList;
    int fKey;
    roRenderer* fRenderer = nullptr;
};

// The channel's video render info with a source, else its audio one.
bool source_info(bShot::Channel& channel, bShot::RenderInfo& info) {
    if (channel.VideoInfo(info, 0) == 0 && info.SourceID() != 0) return true;
    return channel.AudioInfo(info, 0) == 0 && info.SourceID() != 0;
}

bool ends_with(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// ShotAssetStruct

ShotAssetStruct::ShotAssetStruct() : entries(new zList<ShotAssetStruct*>) {}

ShotAssetStruct::ShotAssetStruct(const ShotAssetStruct& other) : ShotAssetStruct() {
    copy_from(other);
}

ShotAssetStruct::ShotAssetStruct(const ShotAssetStruct* other) : ShotAssetStruct() {
    if (other) copy_from(*other);
}

ShotAssetStruct& ShotAssetStruct::operator=(const ShotAssetStruct& other) {
    if (this != &other) copy_from(other);
    return *this;
}

ShotAssetStruct::~ShotAssetStruct() {
    for (ShotAssetStruct* entry : *entries)
        delete entry;
    delete entries;
}

void ShotAssetStruct::copy_from(const ShotAssetStruct& other) {
    shot = other.shot;
    asset = other.asset;
    layer = other.layer;
    channel = other.channel;
    nested = other.nested;
    if (other.nested)
        for (const ShotAssetStruct* entry : *other.entries)
            entries->Append(new ShotAssetStruct(*entry));
}

bool ShotAssetStruct::operator==(const ShotAssetStruct& other) const {
    if (shot != other.shot || asset != other.asset || layer != other.layer || channel != other.channel ||
        nested != other.nested)
        return false;
    if (entries->Count() != other.entries->Count()) return false;
    for (const ShotAssetStruct* mine : *entries) {
        bool found = false;
        for (const ShotAssetStruct* theirs : *other.entries)
            if (*mine == *theirs) {
                found = true;
                break;
            }
        if (!found) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Countdowns and durations

bool IsValidCountDownAsset(int asset, bAssetManager& assets) {
    if (asset == 0 || bShotUtils::IsLiveAsset(assets, asset)) return false;
    zRecord info;
    if (assets.GetAssetInformation(asset, info) != 0) return false;
    const char* name = info.AsCString(kRoName, nullptr);
    if (!name || !*name) return false;
    std::string upper(name);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* still : {"PNG", "JPG", "JPEG", "BMP", "GIF", "TIF", "TIFF", "TGA"})
        if (ends_with(upper, still)) return false;
    return true;
}

long long GetDuration(int shotAsset, gxDocument& document, gxActions* actions, bool measure) {
    bAssetManager* assets = document.AssetManager();
    bTheaterShow* show = document.LiveShow();
    if (!assets || !show) return -1;
    zRecord record;
    if (assets->GetAssetInformation(shotAsset, record) != 0) return -1;
    if (bAssetAccessorRO(&record).IsPlaylistShot())
        return gxPlaylistShot(document, actions, shotAsset).GetPlaylistDuration();
    if (!measure && record.ExistsID(kMoDuration))
        return static_cast<long long>(record.AsUInt64(kMoDuration, 0));

    bShot shot;
    if (show->GetShotForID(record.AsInt32(kBeShotID, 0), shot) != 0) return -1;
    const long long showScale = show->Timescale();
    long long result = -1;
    bool unknown = false;
    gxForEachShotChannel(shot, [&](bShot::Channel& channel) {
        zRecord asset;
        if (assets->GetAssetInformation(channel.AssetID(), asset) != 0) return true;
        bShot::RenderInfo info;
        if (!source_info(channel, info)) {
            unknown = true;
            return false;
        }
        const bool isFile = std::strcmp(asset.AsCString(kBeType, ""), "file") == 0;
        long long length = -1;
        if (!isFile || measure) {
            Borrowed renderer(show->RendererList(), info.SourceID());
            if (renderer && renderer->Timescale() != 0)
                length = static_cast<long long>(static_cast<double>(renderer->Duration()) *
                                                (static_cast<double>(showScale) / renderer->Timescale()));
        }
        if (isFile) {
            const long long timescale = asset.AsInt64(kMoTimescale, 0);
            const long long stored =
                timescale ? static_cast<long long>(static_cast<double>(asset.AsInt64(kMoDuration, 0)) *
                                                   (static_cast<double>(showScale) / timescale))
                          : 0;
            length = bShotUtils::ConvertMarkOutRelativeToBeginning(channel.MediaOutOffset(), stored) -
                     channel.MediaInOffset();
        }
        if (length > result) {
            result = length;
        } else if (length <= 0) {
            unknown = true;
            return false;
        }
        return true;
    });
    return unknown ? -1 : result;
}

long long GetRemainingTime(int asset, gxDocument& document, gxMediaSystem& media) {
    bTheaterShow* show = document.LiveShow();
    if (!show || asset == 0) return -1;
    const long long showScale = show->Timescale();
    long long result = -1;
    bool done = false;
    for (be_master_layer layer : kBeShotMasterLayers) {
        bShot live;
        if (show->GetLiveShot(live, layer) != 0) continue;
        gxForEachShotChannel(live, [&](bShot::Channel& channel) {
            if (channel.AssetID() != asset) return true;
            const long long now = media.MasterMediaTime();
            bShot::RenderInfo info;
            if (!source_info(channel, info)) {
                done = true;
                return false;
            }
            Borrowed renderer(show->RendererList(), info.SourceID());
            if (!renderer) return true; // the next channel may tell
            const long long timescale = renderer->Timescale();
            const long long duration = renderer->Duration();
            done = true;
            if (duration == 0 || timescale == 0) return false;
            const long long played = info.GetCurrentPlayTime(now, timescale, duration, true);
            const double factor = static_cast<double>(showScale) / static_cast<double>(timescale);
            result = bShotUtils::ConvertMarkOutRelativeToBeginning(
                         channel.MediaOutOffset(),
                         static_cast<long long>(static_cast<double>(duration) * factor)) -
                     static_cast<long long>(static_cast<double>(played) * factor);
            return false;
        });
        if (done) break;
    }
    return result;
}

void GetRemainingTimeString(int asset, gxDocument& document, gxMediaSystem& media, zString& out) {
    const long long remaining = GetRemainingTime(asset, document, media);
    if (remaining < 0) {
        out = "--:--:--:";
        return;
    }
    moUtils::ConvertTime(remaining, out, kTimeHoursMinutesSeconds, nullptr, true);
}

// ---------------------------------------------------------------------------
// Preview and live

void GetFileMediaAssetsFromPreviewShot(zList<ShotAssetStruct*>& out, gxDocument& document, gxActions*) {
    bPreviewShow* preview = document.PreviewShow();
    bAssetManager* assets = document.AssetManager();
    if (!preview || !assets || !document.LiveShow()) return;
    for (int i = 0; i < kgxMasterLayerListCount; ++i) {
        bShot slot;
        if (preview->PreviewShotForLayer(slot, gxDocument::DocLayerToTheaterLayer(kgxMasterLayerList[i])) !=
            0)
            continue;
        bShot shot = slot;
        const int linked = slot.LinkedToEventID();
        if (linked != 0 && document.LiveShow()->GetShotForID(linked, shot) != 0) continue;
        const int shotAsset = shot.AssetID();
        int number = 0;
        gxForEachShotChannel(shot, [&](bShot::Channel& channel) {
            ++number;
            const int asset = channel.AssetID();
            if (IsValidCountDownAsset(asset, *assets)) {
                auto* entry = new ShotAssetStruct;
                entry->shot = shotAsset;
                entry->asset = asset;
                entry->layer = i;
                entry->channel = number;
                out.Append(entry);
            }
            return true;
        });
    }
}

void GetCountdownAssetsFromLiveShot(zList<int>& out, gxDocument& document, gxActions* actions) {
    bTheaterShow* show = document.LiveShow();
    bAssetManager* assets = document.AssetManager();
    if (!show || !assets) return;
    for (be_master_layer layer : kBeShotMasterLayers) {
        if (actions &&
            !actions->GetLayerVisiblity(gxDocument::TheaterLayerToDocLayer(layer), gxActions::kViewLive))
            continue;
        bShot live;
        if (show->GetLiveShot(live, layer) != 0) continue;
        zRecord info;
        const bool member = assets->GetAssetInformation(live.AssetID(), info) == 0 &&
                            *bAssetAccessorRO(&info).CreatedForPlaylist() != '\0';
        gxForEachShotChannel(live, [&](bShot::Channel& channel) {
            const int asset = channel.AssetID();
            bool listed = false;
            for (int known : out)
                listed = listed || known == asset;
            if (!listed && (member || IsValidCountDownAsset(asset, *assets))) out.Append(asset);
            return true;
        });
    }
}

bool ShotIsInLiveOrPreview(int shotAsset, gxDocument& document, bool preview) {
    bAssetManager* assets = document.AssetManager();
    bTheaterShow* show = document.LiveShow();
    if (!assets || !show) return false;
    zRecord record;
    if (assets->GetAssetInformation(shotAsset, record) != 0) return false;
    const int layer = record.AsInt32(kBeCreatedForLayer, 0);
    if (layer < 1) return false;
    bShot shot;
    if (preview) {
        if (!document.PreviewShow() || document.PreviewShow()->PreviewShotForLayer(shot, layer) != 0)
            return false;
        const int linked = shot.LinkedToEventID();
        if (linked != 0 && show->GetShotForID(linked, shot) != 0) return false;
    } else if (show->GetLiveShot(shot, layer) != 0) {
        return false;
    }
    return shot.AssetID() == shotAsset;
}

bool ShotIsLive(int shotAsset, gxDocument& document) {
    return ShotIsInLiveOrPreview(shotAsset, document, false);
}

bool ShotIsInPreview(int shotAsset, gxDocument& document) {
    return ShotIsInLiveOrPreview(shotAsset, document, true);
}

} // namespace gxShotUtils
