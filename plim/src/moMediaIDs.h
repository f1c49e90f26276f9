#pragma once

#include "zRecord.h"

// Ids of the media format record's variables (names registered at boot).
inline constexpr unsigned int kMoType = z4CC("type");             // "type", int32: kMoVideo or kMoAudio
inline constexpr unsigned int kMoTimescale = z4CC("tmsc");        // "timescale", int64
inline constexpr unsigned int kMoDuration = z4CC("dura");         // "duration", uint64
inline constexpr unsigned int kMoTime = z4CC("mtim");             // "time", uint64
inline constexpr unsigned int kMoQuality = z4CC("mqua");          // "quality", int32
inline constexpr unsigned int kMoWidth = z4CC("mwid");            // "mo_width", int32
inline constexpr unsigned int kMoHeight = z4CC("mhei");           // "mo_height", int32
inline constexpr unsigned int kMoBytesPerRow = z4CC("mbpr");      // "bpr", int32
inline constexpr unsigned int kMoColourSpace = z4CC("mcol");      // "colourspace", int32 pixel format
inline constexpr unsigned int kMoFPS = z4CC("mfps");              // "fps", float
inline constexpr unsigned int kMoDisplayRect = z4CC("mdiR");      // "display_rect", rect
inline constexpr unsigned int kMoSqPixelWidth = z4CC("moSQ");     // "mo:sq_pixel_width", int32
inline constexpr unsigned int kMoSqPixelHeight = z4CC("moSH");    // "mo:sq_pixel_height", int32
inline constexpr unsigned int kMoSampleRate = z4CC("msmr");       // "samplerate", int32
inline constexpr unsigned int kMoChannels = z4CC("mcha");         // "channels", int32
inline constexpr unsigned int kMoBitsPerSample = z4CC("mbps");    // "bps", int32
inline constexpr unsigned int kMoTargetBitRate = z4CC("mtbr");    // "target_bit_rate", kbit/s, default 128
inline constexpr unsigned int kMoLimitBitRate = z4CC("mlbr");     // "limit_bit_rate", bool
inline constexpr unsigned int kMoProfile = z4CC("mpro");          // "profile", int32 code, default 'main'
inline constexpr unsigned int kMoVideoTracks = z4CC("mvid");      // "video_tracks", int32
inline constexpr unsigned int kMoAudioTracks = z4CC("maut");      // "audio_tracks", int32
inline constexpr unsigned int kMoStillImageTracks = z4CC("mvit"); // "still_image_tracks", int32
inline constexpr unsigned int kMoMulticastVideoAddress = z4CC("mVMA"); // "multicast_video_address"
inline constexpr unsigned int kMoMulticastAudioAddress = z4CC("mAMA"); // "multicast_audio_address"
inline constexpr unsigned int kMoMulticastTTL = z4CC("mAMT");          // "multicast_ttl", int32
inline constexpr unsigned int kMoCodecName = z4CC("mcon");             // "codecname", string
inline constexpr unsigned int kMoSequence = z4CC("mseq");              // "sequence", bool
inline constexpr unsigned int kMoLiveSequence = z4CC("mleq");          // "live_sequence", bool
inline constexpr unsigned int kMoKeySequence = z4CC("mkeq");           // "key_sequence", bool
inline constexpr unsigned int kMoEnabled = z4CC("mena");               // "mo_enabled", bool
inline constexpr unsigned int kMoCompressed = z4CC("momp");            // "compressed", bool

// Media kinds held by kMoType.
inline constexpr unsigned int kMoVideo = z4CC("vido");
inline constexpr unsigned int kMoAudio = z4CC("audo");

// Defaults readers apply when the variable is missing.
inline constexpr int kMoDefaultTargetBitRate = 128;
inline constexpr unsigned int kMoDefaultProfile = z4CC("main");
