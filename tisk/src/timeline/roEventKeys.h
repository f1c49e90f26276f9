#pragma once

#include "zRecord.h"

// The event keys: the variables of every timeline record, registered with
// their names at boot (the names are what the show document holds).
inline constexpr unsigned int kRoStartTime = z4CC("rstt");                // "start_time"
inline constexpr unsigned int kRoEndTime = z4CC("rett");                  // "end_time"
inline constexpr unsigned int kRoEventType = z4CC("rety");                // "event_type"
inline constexpr unsigned int kRoSourceID = z4CC("rsid");                 // "source_id"
inline constexpr unsigned int kRoLaunchedTime = z4CC("rlti");             // "launched_time"
inline constexpr unsigned int kRoAliasSourceID = z4CC("rAid");            // "alias_source_id"
inline constexpr unsigned int kRoActionTime = z4CC("ract");               // "action_time"
inline constexpr unsigned int kRoActionDuration = z4CC("racd");           // "action_duration"
inline constexpr unsigned int kRoActionFlags = z4CC("racf");              // "action_flags"
inline constexpr unsigned int kRoSceneID = z4CC("rsci");                  // "scene_id"
inline constexpr unsigned int kRoChannelID = z4CC("rchi");                // "channel_id"
inline constexpr unsigned int kRoZOrder = z4CC("rzor");                   // "zorder"
inline constexpr unsigned int kRoTemplateTag = z4CC("ttag");              // "template_tag"
inline constexpr unsigned int kRoIsVirtualSetDecor = z4CC("isvS");        // "is_virtual_set_decor"
inline constexpr unsigned int kRoMarker = z4CC("rmak");                   // "marker"
inline constexpr unsigned int kRoDebugSourceName = z4CC("rdeb");          // "debug_source_name"
inline constexpr unsigned int kRoInvisible = z4CC("rvis");                // "invisible"
inline constexpr unsigned int kRoUniqueID = z4CC("runi");                 // "unique_id"
inline constexpr unsigned int kRoName = z4CC("name");                     // "name"
inline constexpr unsigned int kRoValue = z4CC("valu");                    // "value"
inline constexpr unsigned int kRoVectorXY = z4CC("veXY");                 // "vector_xy"
inline constexpr unsigned int kRoVectorZW = z4CC("veZW");                 // "vector_zw"
inline constexpr unsigned int kRoDefaultAction = z4CC("rdef");            // "default_action"
inline constexpr unsigned int kRoMediaIn = z4CC("rmso");                  // "media_in"
inline constexpr unsigned int kRoMediaOut = z4CC("rmst");                 // "media_out"
inline constexpr unsigned int kRoPlaySpeed = z4CC("rmsp");                // "play_speed"
inline constexpr unsigned int kRoTimestamp = z4CC("time");                // "timestamp"
inline constexpr unsigned int kRoWidth = z4CC("wdth");                    // "width"
inline constexpr unsigned int kRoHeight = z4CC("hght");                   // "height"
inline constexpr unsigned int kRoPlayFlags = z4CC("rpyf");                // "play_flags"
inline constexpr unsigned int kRoMediaType = z4CC("rmet");                // "ro_media_type"
inline constexpr unsigned int kRoPlayHead = z4CC("rmph");                 // "ro_playhead"
inline constexpr unsigned int kRoChromaConfigID = z4CC("rcid");           // "chroma_config_id"
inline constexpr unsigned int kRoGUID = z4CC("ragu");                     // "guid"
inline constexpr unsigned int kRoVolume = z4CC("ravl");                   // "volume"
inline constexpr unsigned int kRoMute = z4CC("ravm");                     // "mute"
inline constexpr unsigned int kRoTransitionSeed = z4CC("rtsd");           // "transition_seed"
inline constexpr unsigned int kRoRespectAspectRatio = z4CC("roAR");       // "ro_respect_aspect_ratio"
inline constexpr unsigned int kRoUserScale = z4CC("rUSp");                // "ro_user_scale"
inline constexpr unsigned int kRoCkVersion = z4CC("ckVr");                // "ck_version"
inline constexpr unsigned int kRoCkConfigured = z4CC("ckOK");             // "ck_configured"
inline constexpr unsigned int kRoCkActive = z4CC("ckAc");                 // "ck_active"
inline constexpr unsigned int kRoCkUserColor = z4CC("ckUC");              // "ck_user_color"
inline constexpr unsigned int kRoCkKeyCb = z4CC("ckCb");                  // "ck_key_cb"
inline constexpr unsigned int kRoCkKeyCr = z4CC("ckCr");                  // "ck_key_cr"
inline constexpr unsigned int kRoCkKeyAngle = z4CC("ckAn");               // "ck_key_angle"
inline constexpr unsigned int kRoCkKeyCutoff = z4CC("ckKx");              // "ck_key_cutoff"
inline constexpr unsigned int kRoCkLumaClipLo = z4CC("ckLo");             // "ck_luma_clip_lo"
inline constexpr unsigned int kRoCkLumaClipHi = z4CC("ckHi");             // "ck_luma_clip_hi"
inline constexpr unsigned int kRoCkBlackClip = z4CC("ckBl");              // "ck_black_clip"
inline constexpr unsigned int kRoCkSourceEncoding = z4CC("ckEn");         // "ck_source_encoding"
inline constexpr unsigned int kRoCkSourceEncodingWidth = z4CC("ckEw");    // "ck_source_encoding_width"
inline constexpr unsigned int kRoCkEdgeBlendActive = z4CC("ckEB");        // "ck_edge_blend_active"
inline constexpr unsigned int kRoDeviceAspectRatio = z4CC("DvAR");        // "device_aspect_ratio"
inline constexpr unsigned int kRoCachedPlayFlags = z4CC("cPLf");          // "cached_play_flags"
inline constexpr unsigned int kRoCachedDefaultActionFlags = z4CC("cATf"); // "cached_default_action_flags"

// An event linked to another: the id of the event it stands for.
inline constexpr unsigned int kRoLinkedToID = z4CC("rlid");

// The keys with their names, in registration order.
struct ro_event_key_name {
    unsigned int id;
    const char* name;
};
inline constexpr int kRoEventKeyCount = 56;
extern const ro_event_key_name kRoEventKeyNames[kRoEventKeyCount];
