#include "bBeam.h"

#include "bPrefs.h"
#include "bShowKeys.h"
#include "bSystemInfo.h"
#include "bTheaterShowList.h"
#include "roEventKeys.h"
#include "zBoot.h"
#include "zErrCodeManager.h"
#include "zStringID.h"
#include "zZoza.h"

namespace {
zBoot g_beamBoot(bBeam::boot_Startup, bBeam::boot_Shutdown, bBeam::kCode);
}

void bBeam::boot_Module() {}

void bBeam::boot_Startup() {
    zBoot::Depends(zZoza::kCode, zZoza::boot_Module);
    RegisterKeyNames();
    bSystemInfo::Startup();
    zErrCodeManager::RegisterCodeRange(kErrorFirst, kErrorLast, kErrorRangeName);
}

// The encoder preset store belongs to the application layer above this
// library, which stops it itself.
void bBeam::boot_Shutdown() {
    bTheaterShowList::Free();
    bSystemInfo::Shutdown();
}

void bBeam::RegisterKeyNames() {
    static const struct {
        unsigned id;
        const char* name;
    } kNames[] = {
        {kBeURL, "url"},
        {kBeType, "type"},
        {kBeMediaType, "media-type"},
        {kRoName, "name"},
        {kBeIconChanged, "icon-changed"},
        {kBeResolvedPath, "resolved_path"},
        {kBeFilterOperator, "filter_operator"},
        {kBeShotID, "shot_id"},
        {kBeFilterChanged, "filter_changed"},
        {kBeInputCount, "input_count"},
        {kBeFilterName, "filter_name"},
        {kRoTimestamp, "timestamp"},
        {kBePath, "path"},
        {kBeVirtualSetZoom, "virtual_set_zoom"},
        {kBeScaleFromVirtualSet, "scale_from_virtual_set"},
        {kBePosFromVirtualSet, "pos_from_virtual_set"},
        {kBeVeilTrackCount, "veil_track_count"},
        {kBeAlphaTrackCount, "alpha_track_count"},
        {kBeCreatedForLayer, "created_for_layer"},
        {kBeCreatedForPlaylist, "created_for_playlist"},
        {kBeShotInPlaylist, "shot_in_playlist"},
        {kBeBlankShot, "blank_shot"},
        {kBeNewPreset, "new_preset"},
        {kBeDeletePreset, "delete_preset"},
        {kBeDontSave, "dont_save"},
        {kBeIsUnlinked, "is_unlinked"},
        {kBeAliasedTo, "aliased_to"},
        {kBeDefaultAsset, "default_asset"},
        {kBeLazyTracks, "lazy_tracks"},
        {kBeDataFlowState, "data_flow_state"},
        {kBeSquarePixelWidth, "square_pixel_width"},
        {kBeSquarePixelHeight, "square_pixel_height"},
        {kBePrettyName, "prettyname"},
        {kBeUUID, "uuid"},
        {kBePrefOutputAspectRatio, "pref_output_aspect_ratio"},
        {kBePrefDefaultVisualStyle, "pref_default_visual_style"},
        {kBePrefPrerollSeconds, "da_general_preroll_seconds"},
        {kBePrefPrompterForeColor, "da_general_prompter_fore_color"},
        {kBePrefPrompterBackColor, "da_general_prompter_back_color"},
        {kBePrefPrompterColorsEditing, "pref_prompter_colors_while_editing"},
    };
    zStringID* names = zStringID::Default();
    for (const auto& entry : kNames)
        names->Add(static_cast<int>(entry.id), entry.name, false);
    // The preferences' own keys are named where they are defined.
    bPrefs::RegisterKeyNames();
}

const char* bBeam::ErrorRangeName(int code) {
    return code >= kErrorFirst && code <= kErrorLast ? kErrorRangeName : nullptr;
}
