#include "gxDocument.h"

#include "gxDocumentKeys.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bFilterCriteriaAccessor.h"
#include "bPreviewShow.h"
#include "bSceneList.h"
#include "bShowKeys.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "ePatois.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxmState.h"
#include "moOutputAccessor.h"
#include "roAudioMixer.h"
#include "roEventKeys.h"
#include "zBabel.h"
#include "zIDGenerator.h"
#include "zList.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zTable.h"
#include "zXML.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

using namespace gx_document_keys;

namespace {

struct LayerRow {
    gx_master_layer id;
    int showLayer;
};

constexpr LayerRow kLayerTable[7] = {
    {kgxMasterLayerTitle, kBeMasterLayerTitle},       {kgxMasterLayerOverlay, kBeMasterLayerOverlay},
    {kgxMasterLayerNormal, kBeMasterLayerNormal},     {kgxMasterLayerUnderlay, kBeMasterLayerUnderlay},
    {kgxMasterLayerAudio, kBeMasterLayerAudio},       {kgxMasterLayerLiveAudio, kBeMasterLayerLiveAudioSources},
    {kgxMasterLayerShow8, 8},
};

constexpr long long kDurations[5] = {4000000, 2000000, 1000000, 333333, 166666};

bool is_tagged(const zRecord& record, const char* tag) {
    char buffer[64];
    const char* value = record.AsCString(zRecord::kXMLTagID, nullptr, &buffer);
    return value && std::strcmp(value, tag) == 0;
}

// The first record of the subtree, the record itself first, tagged so.
zRecord* find_tagged(zRecord& record, const char* tag) {
    if (is_tagged(record, tag)) return &record;
    for (zRecord* child : record.ChildList())
        if (zRecord* found = find_tagged(*child, tag)) return found;
    return nullptr;
}

int output_type(const zRecord& output) {
    return output.AsInt32(moOutputAccessor::kOutputType, 0);
}

// A copy of the record and its children without their record ids, for a
// record that joins a table.
zRecord* copy_of(const zRecord& source) {
    auto* copy = new zRecord;
    copy->Copy(source, true, false);
    return copy;
}

bool key_is_valid(const char* key) {
    return key && *key >= '0' && *key <= '9';
}

// Layer-keyed variables are named by the layer's code, so that the saved
// file names them by it too.
struct LayerKey {
    char text[5];
    explicit LayerKey(gx_master_layer id)
        : text{static_cast<char>(id >> 24), static_cast<char>(id >> 16), static_cast<char>(id >> 8),
               static_cast<char>(id), 0} {}
    operator const char*() const { return text; }
};

void key_list_tag(const char* key, char (&out)[64]) {
    std::snprintf(out, sizeof out, "%s%s", kKeyMapPrefix, key);
}

} // namespace

void gxDocument::RegisterKeyNames() {
    // Named by their own four characters, as the file writes them.
    static const bool registered = [] {
        for (unsigned id : {kLastClickedShot, kTransitionDuration, kPasswordID}) {
            const char name[5] = {static_cast<char>(id >> 24), static_cast<char>(id >> 16),
                                  static_cast<char>(id >> 8), static_cast<char>(id), 0};
            zStringID::Default()->Add(static_cast<int>(id), name);
        }
        return true;
    }();
    (void)registered;
}

gxDocument::gxDocument(eAppInfo* appInfo)
    : fAppInfo(appInfo), fCameraPreviewInfo(new zRecord), fShotEditorInfo(new zRecord) {
    RegisterKeyNames();
    if (fAppInfo) fAppInfo->AddRef();
    zTableAutoLockWrite lock(&Table());
    fAutoLiveID = insert(new zRecord);
    fFlipFlopID = insert(new zRecord);
    fLastClickedID = insert(new zRecord);
    fShotOnLayerID = insert(new zRecord);
    fDurationID = insert(new zRecord);
    fTransitionID = insert(new zRecord);
    fGoActionID = insert(new zRecord);
    fStateID = insert(new zRecord);
    fVolumeID = insert(new zRecord);
    fPreviewVolumeID = insert(new zRecord);
    fOutputID = insert(new zRecord);
    fAnnotationsID = insert(new zRecord);
    fPresetsID = insert(new zRecord);
    fVisualStyleID = insert(new zRecord);
    fSingleOutputID = insert(new zRecord);
    fMediaDirsID = insert(new zRecord);
    fLayerNamesID = insert(new zRecord);
    fLayerScalesID = insert(new zRecord);
    fLayerVisibleID = insert(new zRecord);
    fSectionsID = insert(new zRecord);
    fAspectID = insert(new zRecord);
    fSourceSettingsID = insert(new zRecord);
    fSocialID = insert(new zRecord);
    fKeyMapID = insert(new zRecord);
}

gxDocument::~gxDocument() {
    delete fPreview;
    delete fShotsLive;
    delete fCameraPreviewInfo;
    delete fShotEditorInfo;
    if (fAppInfo) fAppInfo->Release();
}

int gxDocument::insert(zRecord* r) {
    return Table().InsertRecord(r);
}

zRecord* gxDocument::record(int id) {
    return Table().GetRecord(id);
}

int gxDocument::Initialize(roBufferGroup* group, roRendererFactory* factory, bAssetManager* assets) {
    const int status = bDocument::Initialize(group, factory, assets);
    if (status != 0) return status;
    fPreview = new bPreviewShow(*AssetManager(), SceneList(), *Theater());
    return 0;
}

// ---------------------------------------------------------------------------
// Master layers

int gxDocument::DocLayerToTheaterLayer(gx_master_layer id) {
    for (const LayerRow& row : kLayerTable)
        if (row.id == id) return row.showLayer;
    return kBeMasterLayerNormal;
}

gx_master_layer gxDocument::TheaterLayerToDocLayer(int layer) {
    static constexpr gx_master_layer kByShowLayer[8] = {
        kgxMasterLayerOverlay, kgxMasterLayerNormal,   kgxMasterLayerUnderlay, kgxMasterLayerAudio,
        kgxMasterLayerTitle,   kgxMasterLayerUnderlay, kgxMasterLayerLiveAudio, kgxMasterLayerShow8};
    if (layer < 1 || layer > 8) return kgxMasterLayerUnderlay;
    return kByShowLayer[layer - 1];
}

int gxDocument::LayerGetIndex(gx_master_layer id, int* index) {
    if (!index) return -1;
    for (int i = 0; i < 7; ++i)
        if (kLayerTable[i].id == id) {
            *index = i;
            return 0;
        }
    *index = -1;
    return -1;
}

int gxDocument::LayerByIndex(gx_master_layer* id, int index) {
    if (!id) return -1;
    if (index < 0 || index > 6) {
        *id = kgxMasterLayerNormal;
        return -1;
    }
    *id = kLayerTable[index].id;
    return 0;
}

int gxDocument::GetLayerName(gx_master_layer id, zString& out) {
    {
        zTableAutoLockRead lock(&Table());
        const zRecord* names = record(fLayerNamesID);
        if (!names) return -1;
        if (names->ExistsName(LayerKey(id))) {
            char buffer[64];
            out = names->AsCString(LayerKey(id), "", &buffer);
            return 0;
        }
    }
    int index = -1;
    if (LayerGetIndex(id, &index) != 0 || index >= kLayerCount) return -1;
    char key[64];
    std::snprintf(key, sizeof key, kDefaultLayerNameKey, index + 1);
    out = ePatois::Lookup(key);
    return 0;
}

void gxDocument::SetLayerName(gx_master_layer id, const char* name) {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* names = record(fLayerNamesID)) names->SetCString(LayerKey(id), name ? name : "");
}

int gxDocument::LayerByName(gx_master_layer* id, const char* name) {
    if (!id) return -1;
    *id = kgxMasterLayerNormal;
    if (!name) return -1;
    for (int i = 0; i < kLayerCount; ++i) {
        zString layerName;
        if (GetLayerName(kLayerTable[i].id, layerName) == 0 && strcasecmp(layerName.Str(), name) == 0) {
            *id = kLayerTable[i].id;
            return 0;
        }
    }
    static constexpr struct {
        const char* word;
        gx_master_layer id;
    } kWords[] = {{"text", kgxMasterLayerTitle},         {"overlay", kgxMasterLayerOverlay},
                  {"foreground", kgxMasterLayerOverlay}, {"normal", kgxMasterLayerNormal},
                  {"underlay", kgxMasterLayerUnderlay},  {"background", kgxMasterLayerUnderlay},
                  {"audio", kgxMasterLayerAudio}};
    for (const auto& w : kWords)
        if (strcasecmp(w.word, name) == 0) {
            *id = w.id;
            return 0;
        }
    return -1;
}

int gxDocument::GetLayerScale(gx_master_layer id, float* scale) {
    zTableAutoLockRead lock(&Table());
    const zRecord* scales = record(fLayerScalesID);
    if (!scales || !scale || !scales->ExistsName(LayerKey(id))) return -1;
    *scale = scales->AsFloat(LayerKey(id), 1.0f);
    return 0;
}

void gxDocument::SetLayerScale(gx_master_layer id, float scale) {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* scales = record(fLayerScalesID)) scales->SetFloat(LayerKey(id), scale);
}

int gxDocument::GetLayerVisibility(gx_master_layer id, bool* visible) {
    zTableAutoLockRead lock(&Table());
    const zRecord* flags = record(fLayerVisibleID);
    if (!flags || !visible) return -1;
    *visible = flags->AsBool(LayerKey(id), true);
    return 0;
}

void gxDocument::SetLayerVisibility(gx_master_layer id, bool visible) {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* flags = record(fLayerVisibleID)) flags->SetBool(LayerKey(id), visible, 1);
}

void gxDocument::config_filter_for_layer(bAssetFilter& filter, gx_master_layer id) {
    zRecord criteria;
    bFilterCriteriaAccessor(&criteria).SetCreatedForLayer(DocLayerToTheaterLayer(id));
    filter.ChangeFilterCriteria(criteria);
}

// ---------------------------------------------------------------------------
// Shots

int gxDocument::ShotOnLayerCount(gx_master_layer id) {
    if (!AssetManager()) return 0;
    auto* filter = new bAssetFilter(AssetManager());
    config_filter_for_layer(*filter, id);
    const int count = filter->CountAssets();
    filter->Release();
    return count;
}

int gxDocument::ShotOnLayerByIndex(int* asset, gx_master_layer id, int index) {
    if (!asset) return -1;
    *asset = 0;
    if (!AssetManager()) return -1;
    auto* filter = new bAssetFilter(AssetManager());
    config_filter_for_layer(*filter, id);
    if (index >= 0 && index < filter->CountAssets()) *asset = filter->AssetAt(index);
    filter->Release();
    return *asset ? 0 : -1;
}

int gxDocument::shot_filter_walk(bAssetFilter& filter, int* asset, gx_master_layer, const char* name,
                                 unsigned flags) {
    const int count = filter.CountAssets();
    for (int i = 0; i < count; ++i) {
        const int candidate = filter.AssetAt(i);
        zRecord info;
        if (AssetManager()->GetAssetInformation(candidate, info) != 0) continue;
        const char* assetName = info.AsCString(kRoName, nullptr);
        if (!assetName || zBabel::Compare(assetName, name, flags) != 0) continue;
        if (info.AsInt32(kBeMediaType, 0) != kBeMediaShot) continue;
        *asset = candidate;
        return 0;
    }
    return -1;
}

int gxDocument::ShotOnLayerByName(int* asset, gx_master_layer id, const char* name, unsigned flags) {
    if (!asset || !name || !AssetManager()) return -1;
    *asset = 0;
    auto* filter = new bAssetFilter(AssetManager());
    config_filter_for_layer(*filter, id);
    const int status = shot_filter_walk(*filter, asset, id, name, flags);
    filter->Release();
    return status;
}

int gxDocument::ShotByName(int* asset, const char* name, unsigned flags) {
    if (!asset || !name || !AssetManager()) return -1;
    *asset = 0;
    // Without criteria a filter lists every asset.
    auto* filter = new bAssetFilter(AssetManager());
    const int status = shot_filter_walk(*filter, asset, 0, name, flags);
    filter->Release();
    return status;
}

int gxDocument::AddShotWithMedia(gx_master_layer id, const char* path, int* asset) {
    if (!path || !LiveShow()) return -1;
    const be_master_layer layer = static_cast<be_master_layer>(DocLayerToTheaterLayer(id));
    int shot = 0;
    bShotUtils::LoadIntoShot(path, *LiveShow(), &shot, GetDefaultSceneID(), nullptr, &layer, false, nullptr,
                             false, nullptr);
    if (shot == 0) return -1;
    if (asset) *asset = shot;
    SetDirty(true);
    return 0;
}

int gxDocument::RemoveShotByID(int asset) {
    if (!AssetManager() || !LiveShow()) return -1;
    const int status = bShotUtils::DeleteShot(*AssetManager(), *LiveShow(), asset);
    if (status == 0) SetDirty(true);
    return status;
}

void gxDocument::SetLastClickedShot(int asset) {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* r = record(fLastClickedID)) r->SetInt32(kLastClickedShot, asset);
}

void gxDocument::SetShotOnLayer(gx_master_layer id, int asset) {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* r = record(fShotOnLayerID)) r->SetInt32(LayerKey(id), asset);
}

int gxDocument::GetShotOnLayer(gx_master_layer id, int def) {
    zTableAutoLockWrite lock(&Table());
    const zRecord* r = record(fShotOnLayerID);
    return r ? r->AsInt32(LayerKey(id), def) : def;
}

// ---------------------------------------------------------------------------
// Auto-live, flip-flop and go

void gxDocument::set_auto_live_record() {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* r = record(fAutoLiveID)) r->SetBool(kRoValue, AutoLive_IsOn(), 1);
}

void gxDocument::AutoLive_UserClickedCheckbox(bool on) {
    fAutoLiveChecked = on;
    set_auto_live_record();
}

void gxDocument::AutoLive_UserPressedSpecialKey(bool down) {
    fAutoLiveKey = down;
    set_auto_live_record();
}

void gxDocument::SetFlipFlop(bool on) {
    fFlipFlop = on;
    zTableAutoLockWrite lock(&Table());
    if (zRecord* r = record(fFlipFlopID)) r->SetBool(kRoValue, on, 1);
}

void gxDocument::ResetTitlePosiiton(bShotTemplateManager& templates, gxBasket& basket) {
    if (!fPreview || !AssetManager()) return;
    bShot shot;
    if (fPreview->PreviewOriginalShotIDOnLayer(shot, kBeMasterLayerTitle) != 0 || shot.EventID() == 0) return;
    zRecord info;
    if (AssetManager()->GetAssetInformation(shot.AssetID(), info) == 0 && bAssetAccessorRO(&info).IsSpecialBlankShot())
        return;
    bShot::Layer layer;
    if (shot.LayerByIndex(layer, 0) == 0) {
        bShot::Channel channel;
        for (int n = 0; layer.IterateChannel(channel, n) == 0; ++n) {
            bShot::RenderInfo video;
            if (channel.VideoInfo(video, 0) == 0) bShotUtils::ResetPosition(*fPreview, templates, shot, layer);
        }
    }
    bTheaterShow* live = LiveShow();
    const int liveLayer = live ? live->FindLayerForLiveShotID(shot.EventID()) : 0;
    if (liveLayer != 0 && basket.Actions())
        basket.Actions()->Go(TheaterLayerToDocLayer(liveLayer), false, 0, gxActions::kGoAsync, -1);
}

void gxDocument::GoAction_Signal() {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* r = record(fGoActionID)) r->SetInt32(kRoValue, r->AsInt32(kRoValue, 0) + 1);
}

// ---------------------------------------------------------------------------
// Transitions

const long long* gxDocument::DurationArray() {
    return kDurations;
}

long long gxDocument::DurationForName(const char* name) {
    static constexpr const char* kNames[5] = {"slowest", "slow", "normal", "fast", "fastest"};
    if (name)
        for (int i = 0; i < 5; ++i)
            if (std::strcmp(kNames[i], name) == 0) return kDurations[i];
    return DefaultDuration();
}

void gxDocument::SetDurationMicro(long long duration) {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* r = record(fDurationID)) r->SetInt64(kTransitionDuration, duration);
}

long long gxDocument::GetDurationMicro(long long def) {
    zTableAutoLockWrite lock(&Table());
    const zRecord* r = record(fDurationID);
    return r ? r->AsInt64(kTransitionDuration, def) : def;
}

void gxDocument::SetTransition(const char* uniqueID) {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* r = record(fTransitionID)) r->SetCString(kRoValue, uniqueID ? uniqueID : "");
}

void gxDocument::GetTransition(zString& out, const char* def) {
    zTableAutoLockWrite lock(&Table());
    const zRecord* r = record(fTransitionID);
    char buffer[64];
    const char* text = r ? r->AsCString(kRoValue, def, &buffer) : def;
    out = text ? text : "";
}

int gxDocument::ActiveTransitionIndex() {
    gxmState state;
    {
        zTableAutoLockWrite lock(&Table());
        state.Set(&Table(), record(fStateID));
    }
    if (!state.IsBound() || !state.HasTransition()) return 1;
    gxmState::Transition transition;
    if (state.GetTransition(transition) != 0) return 1;
    return transition.Selected(1);
}

// ---------------------------------------------------------------------------
// Volumes and mutes

void gxDocument::SetVolume(float volume) {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* r = record(fVolumeID)) r->SetFloat(kRoValue, volume);
}

float gxDocument::GetVolume() {
    zTableAutoLockRead lock(&Table());
    const zRecord* r = record(fVolumeID);
    return r ? r->AsFloat(kRoValue, roAudioMixer::DefaultSourceVolumeLinear())
             : roAudioMixer::DefaultSourceVolumeLinear();
}

void gxDocument::SetPreviewVolume(float volume) {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* r = record(fPreviewVolumeID)) r->SetFloat(kRoValue, volume);
}

float gxDocument::GetPreviewVolume() {
    zTableAutoLockRead lock(&Table());
    const zRecord* r = record(fPreviewVolumeID);
    return r ? r->AsFloat(kRoValue, roAudioMixer::DefaultSourceVolumeLinear())
             : roAudioMixer::DefaultSourceVolumeLinear();
}

void gxDocument::GetGxmState(gxmState& out) {
    int packed = 0;
    {
        zTableAutoLockRead lock(&Table());
        zRecord* state = record(fStateID);
        out.Set(&Table(), state);
        if (!state) return;
        fPreviewMute = !state->AsBool(kPreviewAudioMonitor, false);
        packed = state->AsInt32(kMasterAudioShown, 0);
    }
    if (packed < 2) return;
    zTableAutoLockWrite lock(&Table());
    zRecord* state = record(fStateID);
    if (!state) return;
    fMasterMute = false;
    fSpeakerMute = false;
    if (packed >= 1000) {
        state->SetBool(kMasterAudioShown, true);
        packed -= 1000;
    } else {
        state->SetBool(kMasterAudioShown, false);
    }
    if (packed >= 100) {
        fMasterMute = true;
        packed -= 100;
    }
    if (packed > 9) fSpeakerMute = true;
}

// ---------------------------------------------------------------------------
// Output settings

bool gxDocument::ensureOutputSettingsHaveUniqueIDs(zRecord& list) {
    if (!list.HasChildren()) return false;
    int max = 0;
    for (zRecord* output : list.ChildList()) {
        const int id = output->AsInt32(kRoUniqueID, -1);
        if (!output->ExistsID(kRoUniqueID)) continue;
        for (zRecord* other : list.ChildList())
            if (other != output && other->ExistsID(kRoUniqueID) && other->AsInt32(kRoUniqueID, -3) == id)
                other->RemoveID(kRoUniqueID);
        if (id > max) max = id;
    }
    bool changed = false;
    for (zRecord* output : list.ChildList()) {
        if (!output->ExistsID(kRoUniqueID)) {
            output->SetInt32(kRoUniqueID, ++max);
            changed = true;
        }
        if (!output->ExistsName(moOutputAccessor::kGUIDName)) {
            zString uuid;
            output->SetCString(moOutputAccessor::kGUIDName, zIDGenerator::GenerateUUID(uuid));
            changed = true;
        }
    }
    return changed;
}

void gxDocument::GetAdvancedOutputSettings(zRecord& out) {
    zTableAutoLockRead lock(&Table());
    const zRecord* r = record(fOutputID);
    if (r && r->HasChildren()) out.Copy(*r->Child(0), true, true);
}

void gxDocument::SetAdvancedOutputSettings(const zRecord& list) {
    zTableAutoLockWrite lock(&Table());
    zRecord* r = record(fOutputID);
    if (!r) return;
    zRecord* target = r->Child(0);
    if (target) {
        target->Copy(list, true, false);
    } else {
        auto* copy = new zRecord;
        copy->Copy(list, true, false);
        r->AddChild(copy, 0);
        target = r->Child(0);
    }
    ensureOutputSettingsHaveUniqueIDs(*target);
    r->SetCString(zRecord::kXMLTagID, kSectionAdvancedOutput, 1);
}

void gxDocument::SetUserAdvancedOutputSettings(const zRecord& list) {
    zRecord merged;
    merged.Copy(list, true, false);
    {
        zTableAutoLockRead lock(&Table());
        const zRecord* r = record(fOutputID);
        if (r && r->HasChildren())
            for (const zRecord* output : r->Child(0)->ChildList())
                if (IsDynamicOutputType(output_type(*output))) merged.AddChild(copy_of(*output));
    }
    SetAdvancedOutputSettings(merged);
}

void gxDocument::GetUserAdvancedOutputSettings(zRecord& out) {
    zTableAutoLockRead lock(&Table());
    const zRecord* r = record(fOutputID);
    if (!r || !r->HasChildren()) return;
    const zRecord& list = *r->Child(0);
    out.Copy(list, false, true);
    out.RemoveAndDeleteAllChildren();
    for (const zRecord* output : list.ChildList())
        if (!IsDynamicOutputType(output_type(*output))) out.AddChild(copy_of(*output));
}

bool gxDocument::HasUserAdvancedOutputSettings() {
    zRecord list;
    GetUserAdvancedOutputSettings(list);
    return list.HasChildren();
}

int gxDocument::GetAdvancedSettingMaxUniqueID() {
    zTableAutoLockRead lock(&Table());
    const zRecord* r = record(fOutputID);
    int max = 0;
    if (r && r->HasChildren())
        for (const zRecord* output : r->Child(0)->ChildList()) {
            const int id = output->AsInt32(kRoUniqueID, 0);
            if (id > max) max = id;
        }
    return max;
}

void gxDocument::GetOutputAnnotations(zRecord& out) {
    zTableAutoLockRead lock(&Table());
    const zRecord* r = record(fAnnotationsID);
    if (r && r->HasChildren()) out.Copy(*r->Child(0), true, true);
}

void gxDocument::getPresetNameList(zList<zString>& out) {
    zRecord list;
    GetAdvancedOutputSettings(list);
    for (const zRecord* output : list.ChildList()) {
        const char* name = output->AsCString(moOutputAccessor::kPresetName, nullptr);
        if (!name || !*name) continue;
        bool known = false;
        for (const zString& have : out)
            if (std::strcmp(have.Str(), name) == 0) known = true;
        if (!known) out.Append(zString(name));
    }
}

// ---------------------------------------------------------------------------
// Video-service live event

void gxDocument::GetVidmoorLiveEventID_fromOutputSetting(zString& out) {
    zRecord list;
    GetUserAdvancedOutputSettings(list);
    if (!list.HasChildren()) return;
    for (const zRecord* output : list.ChildList()) {
        const char* brand = output->AsCString(moOutputAccessor::kBranding, nullptr);
        if (brand && std::strcmp(brand, kVideoServiceBrand) == 0) {
            out = output->AsCString(kEventID, "");
            return;
        }
    }
}

void gxDocument::UpdateVidmoorLiveEventIDs(const char* id) {
    if (fLiveEventID.Length() > 0) fPreviousLiveEventID = fLiveEventID;
    fLiveEventID = id ? id : "";
}

// ---------------------------------------------------------------------------
// Media directories and named sections

void gxDocument::GetMediaDirectory(const char* name, zString& out) {
    zTableAutoLockRead lock(&Table());
    const zRecord* r = record(fMediaDirsID);
    out = (r && name) ? r->AsCString(name, "") : "";
}

void gxDocument::SetMediaDirectory(const char* name, const char* directory) {
    if (!name) return;
    zTableAutoLockWrite lock(&Table());
    if (zRecord* r = record(fMediaDirsID)) r->SetCString(name, directory ? directory : "");
}

int gxDocument::GetSection(const char* name, zRecord& out) {
    out.MakeEmpty();
    if (!name) return -1;
    zTableAutoLockRead lock(&Table());
    zRecord* sections = record(fSectionsID);
    zRecord* found = sections ? find_tagged(*sections, name) : nullptr;
    if (!found) return -1;
    out.Copy(*found, true, true);
    return 0;
}

void gxDocument::SetSection(const char* name, const zRecord& section) {
    if (!name) return;
    {
        zTableAutoLockWrite lock(&Table());
        zRecord* sections = record(fSectionsID);
        if (!sections) return;
        if (zRecord* found = find_tagged(*sections, name)) {
            found->Copy(section, true, false);
            found->SetCString(zRecord::kXMLTagID, name);
        } else {
            auto* copy = new zRecord;
            copy->Copy(section, true, false);
            copy->SetCString(zRecord::kXMLTagID, name);
            sections->AddChild(copy);
        }
    }
    SetDirty(true);
}

// ---------------------------------------------------------------------------
// Canvas aspect ratio

unsigned gxDocument::AspectRatioType() {
    const unsigned def = fAppInfo ? fAppInfo->Record().AsUInt32(kDefaultAspectRatioType, 0) : 0;
    zTableAutoLockRead lock(&Table());
    const zRecord* r = record(fAspectID);
    return r ? r->As4CCCC(kAspectType, def) : def;
}

void gxDocument::SetAspectRatioType(unsigned type) {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* r = record(fAspectID)) r->Set4CCCC(kAspectType, type);
}

void gxDocument::SetCustomAspectRatio(int width, int height) {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* r = record(fAspectID)) {
        r->SetInt32(kCustomWidth, width);
        r->SetInt32(kCustomHeight, height);
    }
}

bool gxDocument::GetCustomAspectRatio(int* width, int* height) {
    if (!width || !height) return false;
    const unsigned type = AspectRatioType();
    if (type != kAspectAuto && type != kAspectCustom) return false;
    int w = 1280, h = 720;
    {
        zTableAutoLockRead lock(&Table());
        if (const zRecord* r = record(fAspectID)) {
            w = r->AsInt32(kCustomWidth, 1280);
            h = r->AsInt32(kCustomHeight, 720);
        }
    }
    if (w == 0 || h == 0) return false;
    *width = w;
    *height = h;
    return true;
}

bool gxDocument::CalculateWidthHeightForAspectType(int* width, int* height) {
    if (!width || !height) return false;
    const unsigned type = AspectRatioType();
    for (const AspectRow& row : kAspectRows)
        if (row.type == type) {
            *width = row.width;
            *height = row.height;
            return true;
        }
    if ((type == kAspectAuto || type == kAspectCustom) && GetCustomAspectRatio(width, height)) return true;
    *width = 720;
    *height = 480;
    return true;
}

float gxDocument::AspectRatio() {
    const unsigned type = AspectRatioType();
    for (const AspectRow& row : kAspectRows)
        if (row.type == type) return row.ratio;
    int w = 0, h = 0;
    if ((type == kAspectAuto || type == kAspectCustom) && GetCustomAspectRatio(&w, &h))
        return static_cast<float>(w) / static_cast<float>(h);
    return 1.5f;
}

// ---------------------------------------------------------------------------
// Source plug-in settings

int gxDocument::SetSourceSettings(const char* uid, const zRecord& settings) {
    auto* entry = new zRecord;
    entry->SetCString(kSourceSdkID, uid ? uid : "");
    auto* copy = new zRecord;
    copy->Copy(settings, true, false);
    entry->AddChild(copy);
    zTableAutoLockWrite lock(&Table());
    zRecord* r = record(fSourceSettingsID);
    if (!r) {
        delete entry;
        return 0;
    }
    for (int i = 0; i < r->ChildCount(); ++i)
        if (std::strcmp(r->Child(static_cast<unsigned>(i))->AsCString(kSourceSdkID, ""), uid ? uid : "") == 0) {
            delete r->RemoveChild(static_cast<unsigned>(i));
            break;
        }
    r->AddChild(entry);
    r->SetCString(zRecord::kXMLTagID, kSectionSourceSettings, 1);
    return 0;
}

int gxDocument::GetSourceSettings(const char* uid, zRecord& out) {
    if (!uid) return -1;
    zTableAutoLockRead lock(&Table());
    zRecord* r = record(fSourceSettingsID);
    if (!r) return -1;
    for (zRecord* entry : r->ChildList()) {
        if (std::strcmp(entry->AsCString(kSourceSdkID, ""), uid) != 0) continue;
        zRecord* settings = find_tagged(*entry, kSettingsTag);
        if (!settings) return -1;
        out.MakeEmpty();
        out.Copy(*settings, true, false);
        return 0;
    }
    return -1;
}

void gxDocument::RemoveSourceSettings(const char* uid) {
    if (!uid) return;
    zTableAutoLockWrite lock(&Table());
    zRecord* r = record(fSourceSettingsID);
    if (!r) return;
    for (int i = 0; i < r->ChildCount(); ++i)
        if (std::strcmp(r->Child(static_cast<unsigned>(i))->AsCString(kSourceSdkID, ""), uid) == 0) {
            delete r->RemoveChild(static_cast<unsigned>(i));
            return;
        }
}

void gxDocument::GetSourceSettingUidList(zList<zString>& out, const zRecord& settings) {
    for (const zRecord* entry : settings.ChildList())
        out.Append(zString(entry->AsCString(kSourceSdkID, "")));
}

// ---------------------------------------------------------------------------
// Social media

void gxDocument::GetSocialMediaSettings(zRecord& out) {
    zTableAutoLockWrite lock(&Table());
    const zRecord* r = record(fSocialID);
    if (!r) return;
    out.Copy(*r, true, true);
    if (zRecord* twitter = find_tagged(out, kTwitterSetting))
        if (twitter->ExistsID(kPasswordID)) twitter->SetBool(kValidCredential, false);
}

void gxDocument::SetSocialMediaSettings(const zRecord& settings) {
    {
        zTableAutoLockWrite lock(&Table());
        zRecord* r = record(fSocialID);
        if (!r) return;
        r->Copy(settings, true, false);
    }
    SetDirty(true);
}

// ---------------------------------------------------------------------------
// Hot keys

void gxDocument::GetValidKeyMap(const char* const** keys, int* count) {
    static const char* const kKeys[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    if (keys) *keys = kKeys;
    if (count) *count = 10;
}

zRecord* gxDocument::find_key_list(zRecord& map, const char* key, bool create) {
    char tag[64];
    key_list_tag(key, tag);
    for (zRecord* list : map.ChildList())
        if (is_tagged(*list, tag)) return list;
    if (!create) return nullptr;
    auto* list = new zRecord(tag);
    map.AddChild(list);
    return list;
}

bool gxDocument::unique_id_of_asset(int asset, zString& out) {
    if (!AssetManager() || asset <= 0) return false;
    zRecord info;
    if (AssetManager()->GetAssetInformation(asset, info) != 0) return false;
    out = info.AsCString(kRoUniqueID, "");
    return out.Length() > 0;
}

bool gxDocument::MapShotAssetIDToKey(const char* key, int asset) {
    if (!key_is_valid(key)) return false;
    zString uniqueID;
    if (!unique_id_of_asset(asset, uniqueID)) return false;
    zTableAutoLockWrite lock(&Table());
    zRecord* map = record(fKeyMapID);
    if (!map) return false;
    zRecord* list = find_key_list(*map, key, true);
    for (int i = 0; i < list->ChildCount(); ++i)
        if (std::strcmp(list->Child(static_cast<unsigned>(i))->AsCString(kRoValue, ""), uniqueID.Str()) == 0) {
            delete list->RemoveChild(static_cast<unsigned>(i));
            return true;
        }
    auto* entry = new zRecord(kShotTag);
    entry->SetCString(kRoValue, uniqueID.Str());
    list->AddChild(entry);
    return true;
}

bool gxDocument::RemoveShotAssetIDFromKey(const char* key, int asset) {
    if (!key_is_valid(key)) return false;
    zString uniqueID;
    if (!unique_id_of_asset(asset, uniqueID)) return false;
    zTableAutoLockWrite lock(&Table());
    zRecord* map = record(fKeyMapID);
    zRecord* list = map ? find_key_list(*map, key, false) : nullptr;
    if (!list) return false;
    for (int i = 0; i < list->ChildCount(); ++i)
        if (std::strcmp(list->Child(static_cast<unsigned>(i))->AsCString(kRoValue, ""), uniqueID.Str()) == 0) {
            delete list->RemoveChild(static_cast<unsigned>(i));
            return true;
        }
    return false;
}

bool gxDocument::GetShotAssetsIDForKey(const char* key, zList<int>& out) {
    if (!key_is_valid(key)) return false;
    zList<zString> uniqueIDs;
    {
        zTableAutoLockRead lock(&Table());
        zRecord* map = record(fKeyMapID);
        zRecord* list = map ? find_key_list(*map, key, false) : nullptr;
        if (!list) return false;
        for (const zRecord* entry : list->ChildList())
            uniqueIDs.Append(zString(entry->AsCString(kRoValue, "")));
    }
    bool found = false;
    for (const zString& uniqueID : uniqueIDs) {
        const int asset = AssetManager() ? AssetManager()->FindAssetForUniqueID(uniqueID.Str()) : 0;
        if (asset > 0) {
            out.Append(asset);
            found = true;
        }
    }
    return found;
}

bool gxDocument::GetKeysForShotAssetID(int asset, zList<zString>& out) {
    zString uniqueID;
    if (!unique_id_of_asset(asset, uniqueID)) return false;
    zTableAutoLockRead lock(&Table());
    const zRecord* map = record(fKeyMapID);
    if (!map) return false;
    bool found = false;
    const size_t prefix = std::strlen(kKeyMapPrefix);
    for (const zRecord* list : map->ChildList()) {
        char buffer[64];
        const char* tag = list->AsCString(zRecord::kXMLTagID, "", &buffer);
        if (std::strncmp(tag, kKeyMapPrefix, prefix) != 0) continue;
        for (const zRecord* entry : list->ChildList())
            if (std::strcmp(entry->AsCString(kRoValue, ""), uniqueID.Str()) == 0) {
                out.Append(zString(tag + prefix));
                found = true;
                break;
            }
    }
    return found;
}

void gxDocument::ClearAllShotToKeyMapping() {
    zTableAutoLockWrite lock(&Table());
    if (zRecord* map = record(fKeyMapID)) map->MakeEmpty();
}

// ---------------------------------------------------------------------------
// Windows kept in memory

void gxDocument::SetCameraPreviewWindowInfo(const zRecord& info) {
    fCameraPreviewInfo->Copy(info, true, true);
}

void gxDocument::SetShotEditorWindowInfo(const zRecord& info) {
    fShotEditorInfo->Copy(info, true, true);
}
