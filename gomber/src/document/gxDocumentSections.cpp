// The application document's sections of the saved file: what is written,
// in which order and in which form, and how it is read back.
#include "gxDocument.h"
#include "zStringID.h"

#include "gxDocumentKeys.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bFilterCriteriaAccessor.h"
#include "bFilterGlassHelper.h"
#include "bShot.h"
#include "bShowKeys.h"
#include "bTheaterDocument.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "gxEncoderPresets.h"
#include "gxmState.h"
#include "moOutputAccessor.h"
#include "roEventKeys.h"
#include "zFileStream.h"
#include "zList.h"
#include "zRecord.h"
#include "zTable.h"

#include <cstring>
#include <vector>

using namespace gx_document_keys;

namespace {

int output_type(const zRecord& output) {
    return output.AsInt32(moOutputAccessor::kOutputType, 0);
}

// Virtual camera and output plug-in outputs are made again at every start;
// they are not saved.
bool saved_output(const zRecord& output) {
    const int type = output_type(output);
    return type != 4 && type != 5;
}

} // namespace

const char* gxDocument::get_save_document_extension() {
    return fAppInfo ? fAppInfo->Record().AsCString(kDocumentExtension, "") : "";
}

// ---------------------------------------------------------------------------
// Saving

int gxDocument::save_output_settings(bTheaterDocument& document) {
    zRecord section;
    {
        zTableAutoLockRead lock(&Table());
        const zRecord* r = record(fOutputID);
        if (!r) return -1;
        section.Copy(*r, false, false);
        if (r->HasChildren()) {
            const zRecord& list = *r->Child(0);
            auto* kept = new zRecord;
            kept->Copy(list, false, false);
            for (const zRecord* output : list.ChildList())
                if (saved_output(*output)) {
                    auto* copy = new zRecord;
                    copy->Copy(*output, true, false);
                    kept->AddChild(copy);
                }
            section.AddChild(kept);
        }
    }
    return document.SetNamedData(kSectionAdvancedOutput, section);
}

int gxDocument::save_preset_settings(bTheaterDocument& document) {
    zList<zString> names;
    getPresetNameList(names);
    zRecord section;
    gxEncoderPresets* store = gxEncoderPresets::Default();
    for (const zString& name : names) {
        const gxEncoderFormatPreset* preset = store ? store->GetPresetForName(name.Str()) : nullptr;
        if (!preset || !preset->SaveToDisk()) continue; // only presets the store keeps on disk
        auto* entry = new zRecord(kPresetTag);
        entry->SetCString(moOutputAccessor::kPresetName, name.Str());
        auto* media = new zRecord;
        store->GetMediaRecordForName(name.Str(), *media);
        entry->AddChild(media);
        section.AddChild(entry);
    }
    zTableAutoLockRead lock(&Table());
    return document.SetNamedData(kSectionOutputPresets, section);
}

void gxDocument::buildPresetRecord() {
    zList<zString> names;
    getPresetNameList(names);
    gxEncoderPresets* store = gxEncoderPresets::Default();
    zTableAutoLockWrite lock(&Table());
    zRecord* presets = record(fPresetsID);
    if (!presets) return;
    presets->RemoveAndDeleteAllChildren();
    for (const zString& name : names) {
        auto* entry = new zRecord(kPresetTag);
        entry->SetCString(moOutputAccessor::kPresetName, name.Str());
        auto* media = new zRecord;
        if (store && store->GetPresetForName(name.Str())) store->GetMediaRecordForName(name.Str(), *media);
        entry->AddChild(media);
        presets->AddChild(entry);
    }
}

void gxDocument::removeOrphanAssets() {
    bTheaterShow* show = LiveShow();
    bAssetManager* assets = AssetManager();
    if (!show || !assets) return;
    std::vector<int> used;
    show->LockRead();
    const int shots = show->ShotCount();
    for (int s = 0; s < shots; ++s) {
        bShot shot;
        if (show->ShotAt(s, shot) != 0) continue;
        const int layers = shot.LayerCount();
        for (int l = 0; l < layers; ++l) {
            bShot::Layer layer;
            if (shot.LayerByIndex(layer, l) != 0) continue;
            const int channels = layer.ChannelCount();
            for (int c = 0; c < channels; ++c) {
                bShot::Channel channel;
                if (layer.IterateChannel(channel, c) != 0) continue;
                const int asset = channel.AssetID();
                bool known = false;
                for (int u : used)
                    known = known || u == asset;
                if (asset != 0 && !known) used.push_back(asset);
            }
        }
    }
    show->UnlockRead();

    zRecord criteria;
    bFilterCriteriaAccessor either(&criteria);
    zRecord files;
    bFilterCriteriaAccessor(&files).SetMediaTypeConstraint(kBeMediaFile);
    zRecord remote;
    remote.SetCString(kBeType, "rpc");
    if (either.SetOperation(bFilterCriteriaAccessor::kOr) != 0 || either.AddCriteria(files) != 0 ||
        either.AddCriteria(remote) != 0)
        return;
    auto* filter = new bAssetFilter(assets);
    if (filter->ChangeFilterCriteria(criteria) != 0) {
        filter->Release();
        return;
    }
    std::vector<int> orphans;
    const int count = filter->CountAssets();
    for (int i = 0; i < count; ++i) {
        const int asset = filter->AssetAt(i);
        bool inUse = false;
        for (int u : used)
            inUse = inUse || u == asset;
        if (!inUse) orphans.push_back(asset);
    }
    filter->Release();
    for (int asset : orphans)
        assets->RemoveAsset(asset);
}

void gxDocument::build_shots_live(zRecord& out) {
    bTheaterShow* show = LiveShow();
    if (!show) return;
    for (int i = 0; i < kgxMasterLayerListCount; ++i) {
        const gx_master_layer id = kgxMasterLayerList[i];
        bShot live;
        if (show->GetLiveShot(live, DocLayerToTheaterLayer(id)) != 0) continue;
        const char* eventUniqueID = live.UniqueID();
        zString uniqueID(eventUniqueID ? eventUniqueID : "");
        if (uniqueID.Length() == 0) {
            zRecord asset;
            if (!AssetManager() || AssetManager()->GetAssetInformation(live.AssetID(), asset) != 0) continue;
            const int createdFor = asset.AsInt32(kBeCreatedForLayer, 0);
            if (!asset.ExistsID(kRoUniqueID) || createdFor == 0) continue;
            if (TheaterLayerToDocLayer(createdFor) != id) continue;
            uniqueID = asset.AsCString(kRoUniqueID, "");
        }
        auto* entry = new zRecord;
        entry->SetInt32(kLayerIndex, i);
        entry->SetInt32(kShowLayerEnum, kBeShotMasterLayers[i]);
        entry->SetInt32(kLayerEnum, static_cast<int>(id));
        entry->SetCString(kRoUniqueID, uniqueID.Str());
        out.AddChild(entry);
    }
}

int gxDocument::save_document_data(bTheaterDocument& document) {
    // The audio flags ride in the state as one packed number. A state read
    // from a file and never unpacked is unpacked first, so that packing it
    // again gives the same number instead of a bigger one.
    {
        gxmState unpacked;
        GetGxmState(unpacked);
    }
    bool hadShown = false;
    bool shownWasSet = false;
    {
        zTableAutoLockWrite lock(&Table());
        if (zRecord* state = record(fStateID)) {
            shownWasSet = state->ExistsName(kMasterAudioShown);
            hadShown = state->AsBool(kMasterAudioShown, false);
            const int shown = state->AsInt32(kMasterAudioShown, 0) != 0 ? 1 : 0;
            state->SetInt32(kMasterAudioShown,
                            shown * 1000 + (fMasterMute ? 100 : 0) + (fSpeakerMute ? 10 : 0), 2);
            gxmState view;
            view.Set(&Table(), state);
            zRecord forDisk;
            if (view.PrepareForDisk(forDisk) == 0) document.SetNamedData(kSectionState, forDisk);
        }
    }
    if (fAppInfo && fAppInfo->Record().AsBool(kRemoveOrphanAssetsOnSave, false)) removeOrphanAssets();
    buildPresetRecord();

    if (AssetManager()) {
        zRecord transitions;
        transitions.Copy(TransitionDataStorage(), true, false);
        bFilterGlassHelper::ResolveImageAssetsIntoUniqueIDs(transitions, *AssetManager());
        document.SetNamedData(kSectionTransitionData, transitions);
    }
    document.SetNamedData(kSectionChromaKeyData, TransitionDataStorage());

    {
        zTableAutoLockRead lock(&Table());
        save_output_settings(document);
    }
    {
        zTableAutoLockRead lock(&Table());
        save_preset_settings(document);
    }

    const struct {
        const char* name;
        int id;
    } sections[] = {
        {kSectionVolume, fVolumeID},
        {kSectionPreviewVolume, fPreviewVolumeID},
        {kSectionAutoLive, fAutoLiveID},
        {kSectionFlipFlop, fFlipFlopID},
        {kSectionOutputAnnotations, fAnnotationsID},
        {kSectionTransitionDuration, fDurationID},
        {kSectionVisualStyle, fVisualStyleID},
        {kSectionSingleOutput, fSingleOutputID},
        {kSectionMediaDirectories, fMediaDirsID},
        {kSectionLayerNames, fLayerNamesID},
        {kSectionLayerScales, fLayerScalesID},
        {kSectionLayerVisible, fLayerVisibleID},
        {kSectionSections, fSectionsID},
        {kSectionAspectRatio, fAspectID},
        {kSectionKeyMap, fKeyMapID},
    };
    for (const auto& s : sections)
        save_record(document, s.name, s.id);

    zRecord live;
    build_shots_live(live);
    document.SetNamedData(kSectionShotsLive, live);
    {
        zTableAutoLockWrite lock(&Table());
        if (zRecord* state = record(fStateID)) {
            if (shownWasSet)
                state->SetBool(kMasterAudioShown, hadShown, 2);
            else
                state->RemoveVariable(kMasterAudioShown);
        }
    }

    save_record(document, kSectionSourceSettings, fSourceSettingsID);
    // A password never goes into the file: the settings ask for it again.
    zRecord social;
    {
        zTableAutoLockRead lock(&Table());
        if (const zRecord* r = record(fSocialID)) social.Copy(*r, true, false);
    }
    for (zRecord* child : social.ChildList())
        if (std::strcmp(child->AsCString(zRecord::kXMLTagID, ""), kTwitterSetting) == 0)
            child->RemoveID(kPasswordID);
    document.SetNamedData(kSectionSocialMedia, social);
    return 0;
}

// ---------------------------------------------------------------------------
// Loading

int gxDocument::load_document_data(bTheaterDocument& document) {
    const struct {
        const char* name;
        int id;
    } sections[] = {
        {kSectionState, fStateID},
        {kSectionAdvancedOutput, fOutputID},
        {kSectionOutputPresets, fPresetsID},
        {kSectionVolume, fVolumeID},
        {kSectionPreviewVolume, fPreviewVolumeID},
        {kSectionAutoLive, fAutoLiveID},
        {kSectionFlipFlop, fFlipFlopID},
        {kSectionOutputAnnotations, fAnnotationsID},
        {kSectionTransitionDuration, fDurationID},
        {kSectionVisualStyle, fVisualStyleID},
        {kSectionSingleOutput, fSingleOutputID},
        {kSectionMediaDirectories, fMediaDirsID},
        {kSectionLayerNames, fLayerNamesID},
        {kSectionLayerScales, fLayerScalesID},
        {kSectionLayerVisible, fLayerVisibleID},
        {kSectionSections, fSectionsID},
        {kSectionAspectRatio, fAspectID},
        {kSectionSocialMedia, fSocialID},
        {kSectionKeyMap, fKeyMapID},
    };
    for (const auto& s : sections)
        load_record(document, s.name, s.id);

    bool autoLive = false, flipFlop = false;
    {
        zTableAutoLockRead lock(&Table());
        if (const zRecord* r = record(fAutoLiveID)) autoLive = r->AsBool(kRoValue, false);
        if (const zRecord* r = record(fFlipFlopID)) flipFlop = r->AsBool(kRoValue, false);
    }
    AutoLive_UserClickedCheckbox(autoLive);
    SetFlipFlop(flipFlop);
    {
        // Files written before the duration's id had its name kept it under
        // the id's own four characters.
        zTableAutoLockWrite lock(&Table());
        const int legacy = zStringID::Default()->IDForString("gxDu", true);
        zRecord* r = record(fDurationID);
        if (r && legacy != 0 && legacy != static_cast<int>(kTransitionDuration) &&
            r->ExistsID(static_cast<unsigned>(legacy)) && !r->ExistsID(kTransitionDuration)) {
            r->SetInt64(kTransitionDuration, r->AsInt64(static_cast<unsigned>(legacy), 0));
            r->RemoveID(static_cast<unsigned>(legacy));
        }
    }

    zRecord transitions;
    if (document.GetNamedData(kSectionTransitionData, transitions) == 0) {
        TransitionDataStorage().Copy(transitions, true, false);
        if (AssetManager())
            bFilterGlassHelper::ResolveUniqueIDsIntoImageAssets(TransitionDataStorage(), *AssetManager());
    }

    if (!fShotsLive) fShotsLive = new zRecord;
    zRecord live;
    if (document.GetNamedData(kSectionShotsLive, live) == 0) fShotsLive->Copy(live, true, false);

    zRecord prefs;
    if (document.GetNamedData(kSectionDocumentPrefs, prefs) == 0 && prefs.ExistsName(kPrefsAspectRatioType))
        SetAspectRatioType(prefs.As4CCCC(kPrefsAspectRatioType, kAspectNTSC));

    load_record(document, kSectionSourceSettings, fSourceSettingsID);
    return 0;
}

bool gxDocument::perform_minor_document_updates(bTheaterDocument&) {
    zRecord list;
    {
        zTableAutoLockRead lock(&Table());
        const zRecord* r = record(fOutputID);
        if (!r || !r->HasChildren()) return false;
        list.Copy(*r->Child(0), true, false);
    }
    if (!ensureOutputSettingsHaveUniqueIDs(list)) return false;
    SetAdvancedOutputSettings(list);
    return true;
}

void gxDocument::GetShotsLiveAtDocumentSaveAndReset(zRecord& out) {
    if (!fShotsLive) return;
    out.Copy(*fShotsLive, true, false);
    delete fShotsLive;
    fShotsLive = nullptr;
}

void gxDocument::MergeDocumentPresetsIntoUserExportPresets() {
    gxEncoderPresets* store = gxEncoderPresets::Default();
    if (!store) return;
    zTableAutoLockRead lock(&Table());
    const zRecord* presets = record(fPresetsID);
    if (!presets) return;
    store->MergeOutputPresetsFromDocument(*presets);
    store->SaveEncoderToResources();
}

int gxDocument::LoadSdkSettings(const char* path, zRecord& out) {
    if (!path || !AssetManager() || !LiveShow()) return -1;
    zFileStream file(path, zStream::kRead | zStream::kSeek);
    const int opened = file.Open();
    if (opened != 0) return opened;
    bTheaterDocument document(*AssetManager(), *LiveShow());
    zRecord fullText;
    const int status = document.Load(file, kCurrentVersion, fullText);
    file.Close();
    zRecord section;
    if (document.GetNamedData(kSectionSourceSettings, section) == 0) out.Copy(section, true, false);
    return status;
}
