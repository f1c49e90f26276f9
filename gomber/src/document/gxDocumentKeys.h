#pragma once

#include "zRecord.h"

// Keys, tags and section names of the application's document and of its
// saved file. Only the document's own sources include this.
namespace gx_document_keys {

inline constexpr unsigned kLastClickedShot = z4CC("gxSC");    // the shot last clicked in a bin
inline constexpr unsigned kTransitionDuration = z4CC("gxDu"); // microseconds
inline constexpr unsigned kPasswordID = z4CC("pass");

inline constexpr const char* kMasterAudioShown = "master_audio_shown";
inline constexpr const char* kPreviewAudioMonitor = "preview_audio_monitor";
inline constexpr const char* kDefaultLayerNameKey = "p_default_master_layer_%d";
inline constexpr const char* kEventID = "event_id";
inline constexpr const char* kVideoServiceBrand = "vidmoor";
inline constexpr const char* kSourceSdkID = "SOURCE_SDK_ID_DOC";
inline constexpr const char* kSettingsTag = "settings";
inline constexpr const char* kTwitterSetting = "twitter_setting";
inline constexpr const char* kValidCredential = "is_valid_credential";
inline constexpr const char* kKeyMapPrefix = "key_map_";
inline constexpr const char* kShotTag = "shot";
inline constexpr const char* kPresetTag = "preset";

// Application information.
inline constexpr const char* kDocumentExtension = "documentExtension";
inline constexpr const char* kDefaultAspectRatioType = "defaultAspectRatioType";
inline constexpr const char* kRemoveOrphanAssetsOnSave = "removeOrphanAssetsOnSave";

// The canvas.
inline constexpr const char* kAspectType = "type";
inline constexpr const char* kCustomWidth = "custom_width";
inline constexpr const char* kCustomHeight = "custom_height";
inline constexpr unsigned kAspectAuto = z4CC("AutC");
inline constexpr unsigned kAspectCustom = z4CC("CUST");
inline constexpr unsigned kAspectNTSC = z4CC("ntsc");

struct AspectRow {
    unsigned type;
    int width;
    int height;
    float ratio;
};
inline constexpr AspectRow kAspectRows[] = {
    {z4CC("1080"), 1920, 1080, 16.0f / 9.0f}, {z4CC("108V"), 1440, 1080, 16.0f / 9.0f},
    {z4CC("720V"), 1280, 720, 16.0f / 9.0f},  {z4CC("360p"), 640, 360, 16.0f / 9.0f},
    {z4CC("nt19"), 854, 480, 16.0f / 9.0f},   {z4CC("pl19"), 1024, 576, 16.0f / 9.0f},
    {z4CC("pal."), 720, 576, 1.25f},          {z4CC("vga."), 640, 480, 4.0f / 3.0f},
};

// Sections of the saved file.
inline constexpr const char* kSectionState = "gxm_state";
inline constexpr const char* kSectionTransitionData = "transition_data";
inline constexpr const char* kSectionChromaKeyData = "chroma_key_data";
inline constexpr const char* kSectionAdvancedOutput = "advanced_output";
inline constexpr const char* kSectionOutputPresets = "output_presets";
inline constexpr const char* kSectionVolume = "volume";
inline constexpr const char* kSectionPreviewVolume = "preview_volume";
inline constexpr const char* kSectionAutoLive = "auto_live";
inline constexpr const char* kSectionFlipFlop = "flip_flop";
inline constexpr const char* kSectionOutputAnnotations = "output_annotations";
inline constexpr const char* kSectionTransitionDuration = "transition_duration";
inline constexpr const char* kSectionVisualStyle = "visual_style";
inline constexpr const char* kSectionSingleOutput = "single_output";
inline constexpr const char* kSectionMediaDirectories = "media_directories";
inline constexpr const char* kSectionLayerNames = "layer_names";
inline constexpr const char* kSectionLayerScales = "layer_scales";
inline constexpr const char* kSectionLayerVisible = "layer_visible";
inline constexpr const char* kSectionSections = "sections";
inline constexpr const char* kSectionAspectRatio = "aspectRatio";
inline constexpr const char* kSectionKeyMap = "shot_key_map";
inline constexpr const char* kSectionShotsLive = "shotsLiveWhenSaved";
inline constexpr const char* kSectionSourceSettings = "source_sdk_settings";
inline constexpr const char* kSectionSocialMedia = "social_media";
inline constexpr const char* kSectionDocumentPrefs = "document_prefs";

inline constexpr const char* kPrefsAspectRatioType = "aspect_ratio_type";
inline constexpr const char* kLayerIndex = "gxLayerIndex";
inline constexpr const char* kShowLayerEnum = "beLayerEnum";
inline constexpr const char* kLayerEnum = "gxLayerEnum";

} // namespace gx_document_keys
