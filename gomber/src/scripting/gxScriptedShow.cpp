// What scripts reach of an open document: its layers, shots and settings
// through the document, and what runs through the basket's actions.
#include "gxScriptedShow.h"

#include "bAssetManager.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxPlaylistShot.h"
#include "roEventKeys.h"
#include "zRecord.h"
#include "zString.h"

#include <cstring>

namespace {

class gxBasketScriptedShow : public gxScriptedShow {
public:
    explicit gxBasketScriptedShow(gxBasket& basket) : fBasket(basket), fDoc(*basket.document) {}

    int LayerCount() override { return gxDocument::LayerCount(); }
    unsigned LayerByIndex(int index) override {
        gx_master_layer layer = 0;
        return gxDocument::LayerByIndex(&layer, index) == 0 ? layer : 0;
    }
    unsigned LayerByName(const char* name) override {
        gx_master_layer layer = 0;
        return name && fDoc.LayerByName(&layer, name) == 0 ? layer : 0;
    }
    bool GetLayerName(unsigned layer, std::string& name) override {
        zString text;
        if (fDoc.GetLayerName(layer, text) != 0 || !text.Str()) return false;
        name = text.Str();
        return true;
    }
    bool IsLayerVisible(unsigned layer) override {
        gxActions* actions = fBasket.Actions();
        return actions && actions->GetLayerVisiblity(layer, gxActions::kViewLive);
    }
    void SetLayerVisible(unsigned layer, bool visible) override {
        if (gxActions* actions = fBasket.Actions())
            actions->SetLayerVisiblity(layer, visible, gxActions::kViewLive);
        fDoc.SetLayerVisibility(layer, visible);
    }
    int ShotOnLayerCount(unsigned layer) override { return fDoc.ShotOnLayerCount(layer); }
    int ShotOnLayerByIndex(unsigned layer, int index) override {
        int asset = 0;
        return fDoc.ShotOnLayerByIndex(&asset, layer, index) == 0 ? asset : 0;
    }
    int ShotOnLayerByName(unsigned layer, const char* name) override {
        int asset = 0;
        return name && fDoc.ShotOnLayerByName(&asset, layer, name, 0) == 0 ? asset : 0;
    }
    int LiveShotOnLayer(unsigned layer) override {
        gxActions* actions = fBasket.Actions();
        bTheaterShow* show = fDoc.LiveShow();
        if (!actions || !show) return 0;
        show->LockRead();
        bShot shot;
        actions->GetOriginalShotForLayer(shot, layer, gxActions::kViewLive);
        const int asset = shot.AssetID();
        show->UnlockRead();
        return asset > 0 ? asset : 0;
    }
    int ActiveShotOnLayer(unsigned layer) override {
        const int selected = fDoc.GetShotOnLayer(layer, 0);
        return selected > 0 && AssetExists(selected) ? selected : ShotOnLayerByIndex(layer, 0);
    }
    void SetShotOnLayer(unsigned layer, int shot) override {
        fDoc.SetLastClickedShot(shot);
        fDoc.SetShotOnLayer(layer, shot);
    }

    bool AssetExists(int shot) override {
        zRecord info;
        return shot > 0 && assets() && assets()->GetAssetInformation(shot, info) == 0;
    }
    bool AssetName(int shot, std::string& name) override {
        zRecord info;
        if (shot <= 0 || !assets() || assets()->GetAssetInformation(shot, info) != 0) return false;
        name = info.AsCString(kRoName, "");
        return true;
    }
    void SetAssetPrettyName(int shot, const char* name) override {
        if (assets() && assets()->SetAssetPrettyName(shot, name) == 0) fDoc.SetDirty(true);
    }
    int AssetByPath(const char* path) override {
        if (!path || !*path || !assets()) return 0;
        const int asset = assets()->FindAssetForURL(path);
        if (asset > 0 || path[0] != '/') return asset;
        // Media added from a file keep its address as a file URL.
        return assets()->FindAssetForURL((std::string("file://") + path).c_str());
    }
    void RemoveAssetAndReferences(int shot) override {
        if (!assets() || assets()->RemoveAsset(shot) != 0) return;
        if (bTheaterShow* show = fDoc.LiveShow()) bShotUtils::RemoveReferencesToAsset(shot, *show);
        fDoc.SetDirty(true);
    }
    void RemoveShotByID(int shot) override { fDoc.RemoveShotByID(shot); }
    int AddShotWithMedia(unsigned layer, const char* path) override {
        int asset = 0;
        return fDoc.AddShotWithMedia(layer, path, &asset) == 0 ? asset : 0;
    }
    bool IsPlaylist(int shot) override {
        gxPlaylistShot list(fDoc, fBasket.Actions(), shot);
        return list.IsValidPlaylist();
    }
    bool PlaylistMemberLive(int shot) override {
        gxPlaylistShot list(fDoc, fBasket.Actions(), shot);
        return list.IsValidPlaylist() && list.IsPlaylistLive();
    }
    bool PlaylistMemberInPreview(int shot) override {
        gxPlaylistShot list(fDoc, fBasket.Actions(), shot);
        return list.IsValidPlaylist() && list.IsPlaylistInPreview();
    }
    bool PlaylistStep(int shot, bool next) override {
        gxPlaylistShot list(fDoc, fBasket.Actions(), shot);
        if (!list.IsValidPlaylist()) return false;
        if (next)
            list.SetActiveAssetNext(true);
        else
            list.SetActiveAssetPrevious(true);
        return true;
    }

    bool AutoLive() override { return fDoc.AutoLive_IsOn(); }
    void AutoLive_UserClickedCheckbox(bool on) override { fDoc.AutoLive_UserClickedCheckbox(on); }
    bool HasExportOrAdvancedOutputSettings() override {
        return fDoc.HasExportSettings() || fDoc.HasUserAdvancedOutputSettings();
    }
    int OutputsToStart(int type) override {
        gxActions* actions = fBasket.Actions();
        if (!actions || !HasExportOrAdvancedOutputSettings()) return 0;
        return actions->GetCountOfStreamToOutput(static_cast<gxActions::gx_output_type>(type));
    }
    bool IsMutedToSpeakers() override {
        gxActions* actions = fBasket.Actions();
        return actions ? actions->IsAudioMutedToSpeaker() : fDoc.GetSpeakerMute();
    }
    int ActiveTransition() override { return fDoc.ActiveTransitionIndex(); }
    bool IsOutputting(int type) override {
        gxActions* actions = fBasket.Actions();
        return actions && actions->IsOutputting(static_cast<gxActions::gx_output_type>(type));
    }

    void Go(unsigned layer, bool flag) override {
        if (gxActions* actions = fBasket.Actions()) actions->Go(layer, flag, 0, gxActions::kGoAsync, -1);
    }
    void GoPreview() override {
        if (gxActions* actions = fBasket.Actions()) actions->GoPreview();
    }
    void EmbedHRef(const char* href) override {
        if (gxActions* actions = fBasket.Actions()) actions->EmbedHRef(href);
    }
    int SaveSnapshotOfStreamToFile(const char* path) override {
        gxActions* actions = fBasket.Actions();
        return actions ? actions->SaveSnapshotOfStreamToFile(path) : -1;
    }

private:
    bAssetManager* assets() const { return fDoc.AssetManager(); }

    gxBasket& fBasket;
    gxDocument& fDoc;
};

} // namespace

gxScriptedShow* gxScriptedShow::ForBasket(gxBasket& basket) {
    return basket.document ? new gxBasketScriptedShow(basket) : nullptr;
}
