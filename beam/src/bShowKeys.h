#pragma once

#include "zRecord.h"

// The show model's vocabulary: the kinds of its timeline events, its master
// layers with their z-orders, and the record keys it keeps beside the render
// engine's own (roEventKeys.h). Every show-model class names these.

// Event types ("event_type") of show-model events; the values are the render
// engine's.
enum be_event_type : int {
    kBeEventRenderInfo = 1, // one renderer a channel plays
    kBeEventContainer = 2,  // master-layer container, shot, live shot, channel, slot
    kBeEventTransition = 3,
    kBeEventLayer = 4,
    kBeEventLink = 5, // a slot's pointer to the shot it shows
    kBeEventFilter = 7,
};

// The master layers of the live show.
enum be_master_layer : int {
    kBeMasterLayerOverlay = 1,
    kBeMasterLayerNormal = 2,
    kBeMasterLayerUnderlay = 3,
    kBeMasterLayerAudio = 4,
    kBeMasterLayerTitle = 5,
    kBeMasterLayerSuperOverlay = 6,
    kBeMasterLayerLiveAudioSources = 7,
};

// The master layers that hold shots, in the order every walk over all master
// layers takes. The super overlay holds none.
inline constexpr be_master_layer kBeShotMasterLayers[] = {
    kBeMasterLayerOverlay, kBeMasterLayerNormal, kBeMasterLayerUnderlay,
    kBeMasterLayerAudio,   kBeMasterLayerTitle,  kBeMasterLayerLiveAudioSources,
};
inline constexpr int kBeShotMasterLayerCount = sizeof kBeShotMasterLayers / sizeof kBeShotMasterLayers[0];

// Calls visit(layer) for each master layer that holds shots, in order.
template <class Visit> void beForEachMasterLayer(Visit&& visit) {
    for (be_master_layer layer : kBeShotMasterLayers)
        visit(layer);
}

// The z-order ('rzor') of a master layer's container; 0 for a number that
// names none.
int beMasterLayerZOrder(int layer);

// Z-order given to filter events: below everything else of their parent.
inline constexpr int kBeFilterZOrder = -10000000;

// Record keys of the show model that the render engine does not define.
inline constexpr unsigned kBeURL = z4CC("url.");                 // "url"
inline constexpr unsigned kBeType = z4CC("type");                // "type"
inline constexpr unsigned kBeMediaType = z4CC("medt");           // "media-type"
inline constexpr unsigned kBeIconChanged = z4CC("icSt");         // "icon-changed"
inline constexpr unsigned kBeResolvedPath = z4CC("rpth");        // "resolved_path"
inline constexpr unsigned kBeFilterOperator = z4CC("bfop");      // "filter_operator"
inline constexpr unsigned kBeShotID = z4CC("bsid");              // "shot_id"
inline constexpr unsigned kBeFilterChanged = z4CC("fchg");       // "filter_changed"
inline constexpr unsigned kBeInputCount = z4CC("#inp");          // "input_count"
inline constexpr unsigned kBeFilterName = z4CC("fltn");          // "filter_name"
inline constexpr unsigned kBeVirtualSetZoom = z4CC("bVSz");      // "virtual_set_zoom"
inline constexpr unsigned kBeScaleFromVirtualSet = z4CC("beSZ"); // "scale_from_virtual_set"
inline constexpr unsigned kBePosFromVirtualSet = z4CC("bePZ");   // "pos_from_virtual_set"
inline constexpr unsigned kBeVeilTrackCount = z4CC("bvtc");      // "veil_track_count"
inline constexpr unsigned kBeAlphaTrackCount = z4CC("batc");     // "alpha_track_count"
inline constexpr unsigned kBeCreatedForLayer = z4CC("bcly");     // "created_for_layer"
inline constexpr unsigned kBeCreatedForPlaylist = z4CC("bcPl");  // "created_for_playlist"
inline constexpr unsigned kBeShotInPlaylist = z4CC("vsBn");      // "shot_in_playlist"
inline constexpr unsigned kBeBlankShot = z4CC("bBSh");           // "blank_shot"
inline constexpr unsigned kBeNewPreset = z4CC("bPr+");           // "new_preset"
inline constexpr unsigned kBeDeletePreset = z4CC("bPr-");        // "delete_preset"
inline constexpr unsigned kBeDontSave = z4CC("bdot");            // "dont_save"
inline constexpr unsigned kBeIsUnlinked = z4CC("bunl");          // "is_unlinked"
inline constexpr unsigned kBeAliasedTo = z4CC("bast");           // "aliased_to"
inline constexpr unsigned kBeDefaultAsset = z4CC("bDeA");        // "default_asset"
inline constexpr unsigned kBeLazyTracks = z4CC("bLzY");          // "lazy_tracks"
inline constexpr unsigned kBeDataFlowState = z4CC("DtSt");       // "data_flow_state"
inline constexpr unsigned kBeSquarePixelWidth = z4CC("sqPw");    // "square_pixel_width"
inline constexpr unsigned kBeSquarePixelHeight = z4CC("sqPh");   // "square_pixel_height"
inline constexpr unsigned kBePrettyName = z4CC("bPNm");          // "prettyname"
inline constexpr unsigned kBeUUID = z4CC("uuid");                // "uuid"
inline constexpr unsigned kBePath = z4CC("path");                // "path"
// Event keys without a name.
inline constexpr unsigned kBeArchivedShotID = z4CC("besi"); // live shot: the archived shot it was made from
inline constexpr unsigned kBeBorderDecor = z4CC("soBD");    // channel: border decoration asset
inline constexpr const char* kBeTemplateUUID = "template_uuid";

// Preference keys whose names the show model registers beside bPrefs' own.
inline constexpr unsigned kBePrefOutputAspectRatio = z4CC("vpAR");     // "pref_output_aspect_ratio"
inline constexpr unsigned kBePrefDefaultVisualStyle = z4CC("vpVS");    // "pref_default_visual_style"
inline constexpr unsigned kBePrefPrerollSeconds = z4CC("dpPR");        // "da_general_preroll_seconds"
inline constexpr unsigned kBePrefPrompterForeColor = z4CC("dpFG");     // "da_general_prompter_fore_color"
inline constexpr unsigned kBePrefPrompterBackColor = z4CC("dpBG");     // "da_general_prompter_back_color"
inline constexpr unsigned kBePrefPrompterColorsEditing = z4CC("vpPE"); // "pref_prompter_colors_while_editing"
