#include "gxSplashBuilder.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eResources.h"
#include "gxActions.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "roPositionSettings.h"
#include "zFileStream.h"
#include "zRecord.h"
#include "zString.h"

#include <cstring>
#include <string>

namespace {

constexpr unsigned kWidth = z4CC("wdth");
constexpr unsigned kHeight = z4CC("hght");
constexpr unsigned kBorder = z4CC("bord");
constexpr unsigned kFontID = z4CC("fnID");
constexpr int kAssetMode = 6;
constexpr int kSplashLayer = 2; // the show's normal master layer
constexpr long long kSplashGoDuration = 1100000;

bool ends_with(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Applies the change to every font id of the tree.
template <class F> void each_font_id(zRecord& record, F change) {
    if (record.Find(kFontID)) {
        std::string id = record.AsCString(kFontID, "");
        change(id);
        record.SetCString(kFontID, id.c_str());
    }
    for (zRecord* child : record.ChildList())
        each_font_id(*child, change);
}

const char* app_info_text(gxBasket& basket, const char* key) {
    zRecord* info = basket.AppFunctions() ? basket.AppFunctions()->ApplicationInfo() : nullptr;
    return info ? info->AsCString(key, "") : "";
}

int shot_id_of(bAssetManager& assets, int asset) {
    zRecord info;
    return assets.GetAssetInformation(asset, info) == 0 ? bAssetAccessorRO(&info).ShotID() : 0;
}

// The icon's private asset; read from the resources (by name, then in the
// "graphics" folder) when there is none yet. 0 when it cannot be had.
int icon_asset(bAssetManager& assets, eResources* resources, const char* name) {
    if (!name || !*name) return 0;
    if (const int asset = assets.FindPrivateAssetForUniqueID(name)) return asset;
    if (!resources) return 0;
    zString path;
    std::string file;
    if (resources->GetResourcePath(name, path) == 0 && zFileStream::Exists(path.Str())) {
        file = path.Str();
    } else if (resources->GetResourcePath("graphics", path) == 0) {
        file = std::string(path.Str()) + "/" + name;
        if (!zFileStream::Exists(file.c_str())) file.clear();
    }
    if (file.empty()) return 0;
    int asset = 0;
    return bAssetUtils::AddPrivateFileAsset(&assets, file.c_str(), name, &asset, 0) == 0 ? asset : 0;
}

void position(bShot::Channel& channel, const zFloatPoint* at, float scale, const float* transparency) {
    roPositionSettings settings;
    if (channel.AssignToPositionSettings(settings) != 0) return;
    if (at) settings.SetPosition(*at);
    settings.SetUserScale(zFloatPoint(scale, scale));
    if (transparency) settings.SetTransparency(*transparency);
}

} // namespace

void gxSplashBuilder::remove_hd_small(zRecord& title) {
    each_font_id(title, [](std::string& id) {
        if (ends_with(id, "_hd")) id.resize(id.size() - 3);
        if (ends_with(id, "_small")) id.resize(id.size() - 6);
    });
}

void gxSplashBuilder::configure_for_small(zRecord& title) {
    each_font_id(title, [](std::string& id) { id += "_small"; });
}

void gxSplashBuilder::configure_for_hd(zRecord& title) {
    each_font_id(title, [](std::string& id) { id += "_hd"; });
}

void gxSplashBuilder::set_bg(bTheaterShow& show, bShot& shot, bAssetManager& assets, gxDocument& document) {
    bShot::Layer layer;
    bShot::Channel channel;
    if (shot.LayerByIndex(layer, 0) != 0 || layer.ChannelA(channel, true) != 0) return;
    layer.SetSceneID(document.GetDefaultSceneID());
    position(channel, nullptr, 4.0f, nullptr);
    if (const int background = assets.FindPrivateAssetForUniqueID(kSplashBackground))
        show.SetAssetToChannel(background, channel, kAssetMode);
}

void gxSplashBuilder::load_resources(gxBasket& basket, eResources* resources, bTheaterShow& show, bShot& splash,
                                     bAssetManager& assets, gxDocument& document, int titleAsset) {
    const char* single = app_info_text(basket, "singleImageSplashScreen");
    const bool singleImage = single && *single;
    if (!singleImage) {
        int width = 0, height = 0;
        document.CalculateWidthHeightForAspectType(&width, &height);
        const int documentWidth = width;
        bool hd = false;
        if (height >= 720) {
            width = 1280;
            height = 720;
            hd = true;
        }
        bShot::Layer layer;
        bShot::Channel channel;
        if (splash.LayerByIndex(layer, 2) != 0 || layer.ChannelA(channel, true) != 0) return;
        layer.SetSceneID(document.GetDefaultSceneID());
        zRecord shown;
        if (channel.AssetID() == titleAsset && channel.GetVeilRecord(shown) == 0 &&
            shown.AsInt32(kWidth, -1) == width && shown.AsInt32(kHeight, -1) == height)
            return; // already fitted: nothing changes
        zRecord title;
        if (show.GetAssetSource(titleAsset, title, false, 0) != 0) return;
        title.SetInt32(kWidth, width);
        title.SetInt32(kHeight, height);
        if (zRecord* frame = title.Child(1); frame && frame->Find(kBorder)) {
            zRect border = frame->AsRect(kBorder, zRect());
            border.top = static_cast<int>(height / 480.0 * 410.0);
            frame->SetRect(kBorder, border);
        }
        remove_hd_small(title);
        if (documentWidth <= 579)
            configure_for_small(title);
        else if (hd)
            configure_for_hd(title);
        channel.IncrementTimestamp();
        channel.SetVeilRecord(title);
        show.SetAssetToChannel(titleAsset, channel, kAssetMode);
    }
    set_bg(show, splash, assets, document);
    const int icon = icon_asset(assets, resources, singleImage ? single : app_info_text(basket, "appIcon512"));
    if (icon == 0) return;
    bShot::Layer layer;
    bShot::Channel channel;
    if (splash.LayerByIndex(layer, 1) != 0 || layer.ChannelA(channel, true) != 0) return;
    layer.SetSceneID(document.GetDefaultSceneID());
    show.SetAssetToChannel(icon, channel, kAssetMode);
    if (singleImage) {
        position(channel, nullptr, 1.4f, nullptr);
    } else {
        const zFloatPoint at(0.0f, -0.1f);
        const float transparency = 0.2f;
        position(channel, &at, 0.575f, &transparency);
    }
}

void gxSplashBuilder::BuildSplash(gxBasket& basket, eResources* resources) {
    gxDocument* document = basket.document;
    bTheaterShow* show = document ? document->LiveShow() : nullptr;
    bAssetManager* assets = document ? document->AssetManager() : nullptr;
    if (!show || !assets) return;
    const int title = assets->FindPrivateAssetForUniqueID(kSplashTitle);
    if (title == 0) return;
    int shotID = 0;
    if (basket.StartupVeilShotAssetID() != 0) {
        shotID = shot_id_of(*assets, basket.StartupVeilShotAssetID());
    } else {
        int shotAsset = 0;
        const auto layer = static_cast<be_master_layer>(kSplashLayer);
        bShotUtils::CreateBlankShot(*assets, *show, &shotID, &shotAsset, 0, &layer, false, false);
        if (shotAsset == 0) return;
        basket.SetStartupVeilShotAssetID(shotAsset);
        zRecord info;
        if (assets->GetAssetInformation(shotAsset, info) == 0) {
            bAssetAccessor(&info).SetDontSaveToDisk(true);
            assets->UpdateAssetInformation(shotAsset, info);
        }
    }
    show->LockWrite();
    bShot live, splash;
    if (show->GetLiveShot(live, kSplashLayer) == 0 && live.EventID() != 0) {
        live.EnsureNLayers(3);
        set_bg(*show, live, *assets, *document);
    }
    if (shotID != 0 && show->GetShotForID(shotID, splash) == 0) {
        splash.EnsureNLayers(3);
        load_resources(basket, resources, *show, splash, *assets, *document, title);
    }
    show->UnlockWrite();
}

void gxSplashBuilder::SendSplashLive(gxBasket& basket) {
    const int asset = basket.StartupVeilShotAssetID();
    gxActions* actions = basket.Actions();
    bTheaterShow* show = basket.document ? basket.document->LiveShow() : nullptr;
    if (asset == 0 || !actions || !show) return;
    actions->SendShotToLayer(asset, kgxMasterLayerNormal);
    actions->Go(kgxMasterLayerNormal, false, show->AssetIDForSmooth(), gxActions::kGoSync, kSplashGoDuration);
}

bool gxSplashBuilder::UpdateSplashScreenInLive(gxBasket& basket, eResources* resources) {
    gxDocument* document = basket.document;
    const int asset = basket.StartupVeilShotAssetID();
    if (!document || asset == 0 || !document->AssetManager() || !document->LiveShow()) return false;
    zRecord info;
    if (document->AssetManager()->GetAssetInformation(asset, info) != 0) return false;
    bTheaterShow& show = *document->LiveShow();
    const int shotID = bAssetAccessorRO(&info).ShotID();
    const int liveLayer = shotID ? show.FindLayerForLiveShotID(shotID) : 0;
    if (liveLayer == 0) return false;
    int source = 0;
    {
        bShot live;
        bShot::Layer layer;
        bShot::Channel channel;
        if (show.GetLiveShot(live, liveLayer) == 0 && live.LayerByIndex(layer, 2) == 0 &&
            layer.ChannelA(channel, false) == 0)
            source = channel.AssetID();
    }
    BuildSplash(basket, resources);
    if (source != 0 && source == document->AssetManager()->FindPrivateAssetForUniqueID(kSplashTitle)) {
        if (basket.Actions()) basket.Actions()->FlushShotByShotID(shotID);
        return false;
    }
    SendSplashLive(basket);
    return true;
}
