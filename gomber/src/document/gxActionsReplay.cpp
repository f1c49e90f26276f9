// Instant replay on the action layer: the replay output and its settings in
// the document, its encoder preset, switching the recorder on and off, the
// mark-in, and replay shots cut from the end of the recording (or from the
// mark-in), optionally built from a template shot, into a playlist and into
// the preview.
#include "gxActions.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bEncoderFormat.h"
#include "bMediaIcons.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "ePurse.h"
#include "eResources.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxEncoderPresets.h"
#include "gxMediaSystem.h"
#include "gxPlaylistShot.h"
#include "moOutputAccessor.h"
#include "moReplayManifest.h"
#include "moSystemClock.h"
#include "zIDGenerator.h"
#include "zString.h"
#include "zTime.h"
#include "zTrace.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr int kReplayOutputType = 6;
constexpr int kReplayDefaultActions = 256;
constexpr int kReplayPlayFlagResume = 2;

// The first enabled replay output of the list, or null.
zRecord* replay_output(zRecord& list) {
    for (int i = 0; i < list.ChildCount(); ++i) {
        zRecord* output = list.Child(i);
        if (output->AsInt32(moOutputAccessor::kOutputType, 0) == kReplayOutputType &&
            output->AsBool(moOutputAccessor::kOutputEnabled, false))
            return output;
    }
    return nullptr;
}

void replay_defaults(zRecord& out, eResources* resources) {
    out.SetCString("replay_quality", "standard");
    // A replay shows the programme with its sound.
    out.SetBool("replay_audio_enabled", true);
    zString movies;
    if (resources && resources->GetMoviesDirectory(movies) == 0 && *movies.Str()) {
        // A new account may have no videos folder yet, and the recorder makes
        // only its own folder inside it.
        std::error_code ignored;
        std::filesystem::create_directories(movies.Str(), ignored);
        out.SetCString("replay_record_folder", movies.Str());
    }
    out.SetBool("replay_limit_record_duration", true);
    out.SetBool("replaydialog_record_unit", true);
    out.SetUInt64("replay_max_record_duration", 60000);
    out.SetInt32("replay_shot_default_duration", 30);
    out.SetUInt32("replay_create_in_layer", 1);
    out.SetCString("replay_create_in_playlist", "");
    out.SetBool("replay_show_preview", true);
    out.SetCString("replay_shot_template_asset_id", "");
    out.SetBool("replay_create_from_template", false);
    out.SetBool("replay_activate_on_broadcast", false);
    out.SetBool("replay_activate_on_record", false);
    out.SetBool("replay_prompt_delete_shot", true);
    out.SetBool("replay_keep_record_on_delete_shot", false);
}

// The replay encoder preset of that name: 0 or -1.
int create_replay_preset(const char* name) {
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    if (!presets || !name) return -1;
    presets->CreateNewUserPreset("Replay", name);
    gxEncoderFormatPreset* preset = presets->GetPresetForName(name);
    if (!preset || !preset->GetFormat()) return -1;
    preset->SetShowGui(false);
    preset->SetSaveToDisk(true);
    preset->SetGroupName(gxEncoderFormatPreset::kGroupReplay);
    bEncoderFormat* format = preset->GetFormat();
    format->SetOutputSystem("replay");
    bEncoderFormatVideo* video = format->GetVideoFormat(0);
    bEncoderFormatAudio* audio = format->GetAudioFormat(0);
    if (!video || !audio) return -1;
    video->SetSize(640, 480);
    video->SetFrameRate(30.0f);
    audio->SetAudioEnabled(true);
    return presets->SetEncoderPresetForName(name, preset);
}

} // namespace

int gxActions::GetReplaySettings(zRecord& out, bool create) {
    if (!fDocument) return -1;
    zRecord list;
    fDocument->GetAdvancedOutputSettings(list);
    if (const zRecord* output = replay_output(list)) {
        out.MakeEmpty();
        out.Copy(*output, true, false);
        return 0;
    }
    if (!create) return -1;
    zString uuid;
    zIDGenerator::GenerateUUID(uuid);
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    if (presets && !presets->GetPresetForName(uuid.Str())) create_replay_preset(uuid.Str());
    // The defaults stand unless the user's stored replay settings replace them.
    auto* output = new zRecord("output");
    replay_defaults(*output, fBasket.Purse() ? fBasket.Purse()->resources : nullptr);
    if (fApp) fApp->GetReplayPreferences(*output);
    if (output->VariableCount() == 0 && output->ChildCount() == 0)
        replay_defaults(*output, fBasket.Purse() ? fBasket.Purse()->resources : nullptr);
    moOutputAccessor access(output);
    output->SetCString(moOutputAccessor::kGUIDName, uuid.Str());
    output->SetCString(moOutputAccessor::kPresetName, uuid.Str());
    output->SetInt32(moOutputAccessor::kOutputType, kReplayOutputType);
    output->SetBool(moOutputAccessor::kOutputEnabled, true);
    list.AddChild(output);
    fDocument->SetAdvancedOutputSettings(list);
    return GetReplaySettings(out, false);
}

int gxActions::SetReplaySettings(const zRecord& settings) {
    if (!fDocument) return -1;
    zRecord list;
    fDocument->GetAdvancedOutputSettings(list);
    zRecord* output = replay_output(list);
    if (!output) return -1;
    output->Copy(settings, true, false);
    fDocument->SetAdvancedOutputSettings(list);

    gxEncoderPresets* presets = gxEncoderPresets::Default();
    const char* guid = output->AsCString(moOutputAccessor::kGUIDName, "");
    if (!presets || !guid || !*guid) return -1;
    if (!presets->GetPresetForName(guid)) create_replay_preset(guid);
    gxEncoderFormatPreset* preset = presets->GetPresetForName(guid);
    bEncoderFormat* format = preset ? preset->GetFormat() : nullptr;
    bEncoderFormatVideo* video = format ? format->GetVideoFormat(0) : nullptr;
    bEncoderFormatAudio* audio = format ? format->GetAudioFormat(0) : nullptr;
    if (!video || !audio) return -1;
    int width = 640, height = 480;
    fDocument->CalculateWidthHeightForAspectType(&width, &height);
    video->SetSize(static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (gxMediaSystem* media = fBasket.MediaSystem()) video->SetFrameRate(static_cast<float>(media->DisplayRate()));
    audio->SetAudioEnabled(settings.AsBool("replay_audio_enabled", true));
    return presets->SetEncoderPresetForName(guid, preset);
}

bool gxActions::ToggleReplay(zRecord& error, moOutputAccessor* failed, int observer) {
    zRecord output;
    if (GetReplaySettings(output, true) == 0) {
        if (IsOutputting(gx_output_replay) || IsStarting(gx_output_replay)) {
            StopOutputting(gx_output_replay, error, failed);
        } else {
            SetReplaySettings(output);
            zRecord stored;
            GetReplaySettings(stored, false);
            StartOutputting(moOutputAccessor(&stored), error, failed, observer);
        }
        fPlaylists.replayFile = 0;
        fPlaylists.markIn = -1;
    }
    return IsOutputting(gx_output_replay) || IsStarting(gx_output_replay);
}

void gxActions::ReplayMarkIn() {
    fPlaylists.markIn = fReplayFactory ? fReplayFactory->ReplayDuration() : 0;
}

long long gxActions::GetReplayMarkIn() {
    return fPlaylists.markIn;
}

void gxActions::ReplayMarkInClear() {
    fPlaylists.markIn = -1;
}

int gxActions::CreateReplayShot(bShot& shot, int* fileAsset, gxmReplayCallbackInterface& callback) {
    const long long markIn = fPlaylists.markIn;
    fPlaylists.markIn = -1;
    zString manifestPath;
    if (!fReplayFactory || fReplayFactory->FlushReplaySegment(manifestPath) != 0) return -1;
    bTheaterShow* show = live_show();
    bAssetManager* assets = fDocument ? fDocument->AssetManager() : nullptr;
    if (!show || !assets) return -1;

    moReplayManifest* manifest = moReplayManifest::GetManifest(manifestPath.Str());
    manifest->Read();
    const long long videoDuration = manifest->VideoDuration();
    const long long timescale = manifest->VideoFormat().AsInt64(kMoTimescale, 0);
    const std::string folder = std::filesystem::path(manifest->Folder()).filename().string();
    moReplayManifest::ReleaseManifest(manifest);

    const int scene = fDocument->GetDefaultSceneID();
    zRecord settings;
    GetReplaySettings(settings, true);
    if (fPlaylists.replayFile == 0) {
        int added = 0;
        if (bAssetUtils::AddFileAsset(assets, manifestPath.Str(), fBasket.Purse(), &added, folder.c_str(), false,
                                      nullptr) == 0)
            fPlaylists.replayFile = added;
    }
    const int replayFile = fPlaylists.replayFile;

    show->LockWrite();
    if (fileAsset) *fileAsset = replayFile;
    // 0 gives show layer 2, 1 to 6 the document layers 'mst0' to 'mst5';
    // anything else is not a layer and counts as the first document layer.
    unsigned layerChoice = settings.AsUInt32("replay_create_in_layer", 1);
    if (layerChoice > 6) layerChoice = 1;
    int layer = layerChoice == 0 ? kBeMasterLayerNormal
                                 : gxDocument::DocLayerToTheaterLayer(kgxMasterLayerList[layerChoice - 1]);
    zString name;
    zTime::AsTimeString(name, zTime::SecondsSince1970(), 0);

    int made = 0;
    const char* templateID = settings.AsCString("replay_shot_template_asset_id", "");
    const int templateAsset =
        settings.AsBool("replay_create_from_template", false) && templateID && *templateID
            ? assets->FindAssetForUniqueID(templateID)
            : 0;
    if (templateAsset != 0) {
        const int tag = settings.AsInt32("replay_shot_channel", 0);
        made = DuplicateShot(templateAsset, name.Str());
        if (made != 0 && bShotUtils::GetShotForShotAssetID(*show, made, shot) == 0) {
            bShotUtils::SetAssetByTag(*show, shot, tag, replayFile);
            bShotUtils::MoveShotToLayer(*assets, made, static_cast<be_master_layer>(layer));
            bShot::Layer tagged;
            gxAppFunctions* app = fBasket.AppFunctions();
            if (shot.LayerByTemplateTag(tagged, tag) == 0 && app && app->TemplateManager())
                bShotUtils::ResetPosition(*show, *app->TemplateManager(), shot, tagged);
        }
    }
    if (made == 0 && replayFile != 0)
        bShotUtils::CreateShotForAssetWithDefaults(replayFile, *assets, *show, scene,
                                                   static_cast<be_master_layer>(layer), name.Str(), &made);
    if (made == 0) {
        show->UnlockWrite();
        return -1;
    }

    bShotUtils::GetShotForShotAssetID(*show, made, shot);
    const long long end =
        timescale > 0 ? static_cast<long long>(static_cast<double>(videoDuration) / timescale * 1000000.0) : 0;
    long long in = markIn != -1 ? markIn : end - settings.AsInt32("replay_shot_default_duration", 1) * 1000000LL;
    if (in < 0) in = 0;
    zTrace::Default()->TraceNote("replay shot %d plays %lld us to %lld us of the recording\n", made, in, end);
    long long position = in, mediaIn = in, mediaOut = -end;
    int actions = kReplayDefaultActions;
    moSystemClock* clock = fBasket.MediaSystem() ? fBasket.MediaSystem()->MasterClock() : nullptr;
    bShotUtils::SetShotFileMediaAttributesByAsset(clock, *show, shot, replayFile, &position, &mediaIn, &mediaOut,
                                                  nullptr, nullptr, &actions);
    bShotUtils::DisablePlayFlagForShot(*assets, shot, kReplayPlayFlagResume);

    const bool preview = settings.AsBool("replay_show_preview", false);
    int asset = made;
    const char* playlistID = settings.AsCString("replay_create_in_playlist", "");
    const int playlistAsset = playlistID && *playlistID ? assets->FindAssetForUniqueID(playlistID) : 0;
    if (playlistAsset != 0) {
        gxPlaylistShot playlist(*fDocument, this, playlistAsset);
        if (playlist.IsValidPlaylist()) {
            playlist.AddShotAssetToPlaylist(made);
            if (preview) playlist.SetActiveAsset(made, false);
            asset = playlistAsset;
            layer = playlist.GetMasterLayer();
        }
    }
    if (bMediaIcons* icons = fBasket.MediaIcons()) icons->DirtyIcon(asset);
    fDocument->SetDirty(true);
    if (preview) {
        const gx_master_layer docLayer = gxDocument::TheaterLayerToDocLayer(layer);
        fDocument->SetLastClickedShot(asset);
        fDocument->SetShotOnLayer(docLayer, asset);
        GoPreview();
        if (fDocument->AutoLive_IsOn()) Go(docLayer, false, 0, kGoAsync, -1);
        callback.NewReplayShotCreated(shot, replayFile);
    }
    show->UnlockWrite();
    return 0;
}
