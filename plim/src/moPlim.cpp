#include "moPlim.h"

#include "moMediaIDs.h"
#include "moYCbCrMatrix.h"
#include "moOutputAccessor.h"
#include "moReplayManifest.h"
#include "zBoot.h"
#include "zErrCodeManager.h"
#include "zStringID.h"
#include "zZoza.h"

// Registered while the library loads; started by zBoot::Startup.
zBoot g_plimBoot(moPlim::boot_Startup, moPlim::boot_Shutdown, moPlim::kCode);

void moPlim::boot_Startup() {
    zBoot::Depends(zZoza::kCode, zZoza::boot_Module);
    string_defines();
    zErrCodeManager::RegisterCodeRange(-1000, -1000, "plim errors");
    moReplayManifest::Startup();
}

void moPlim::boot_Shutdown() {
    moReplayManifest::Shutdown();
}

void moPlim::boot_Module() {}

void moPlim::string_defines() {
    static const struct {
        unsigned int id;
        const char* name;
    } kNames[] = {
        {kMoCompressed, "compressed"},
        {kMoType, "type"},
        {kMoTimescale, "timescale"},
        {kMoDuration, "duration"},
        {kMoTime, "time"},
        {kMoQuality, "quality"},
        {kMoWidth, "mo_width"},
        {kMoHeight, "mo_height"},
        {kMoBytesPerRow, "bpr"},
        {kMoColourSpace, "colourspace"},
        {kMoYCbCrMatrix, "ycbcr_matrix"},
        {kMoFPS, "fps"},
        {kMoDisplayRect, "display_rect"},
        {kMoSqPixelWidth, "mo:sq_pixel_width"},
        {kMoSqPixelHeight, "mo:sq_pixel_height"},
        {kMoSampleRate, "samplerate"},
        {kMoChannels, "channels"},
        {kMoBitsPerSample, "bps"},
        {kMoTargetBitRate, "target_bit_rate"},
        {kMoLimitBitRate, "limit_bit_rate"},
        {kMoProfile, "profile"},
        {kMoVideoTracks, "video_tracks"},
        {kMoAudioTracks, "audio_tracks"},
        {kMoStillImageTracks, "still_image_tracks"},
        {kMoMulticastVideoAddress, "multicast_video_address"},
        {kMoMulticastAudioAddress, "multicast_audio_address"},
        {kMoMulticastTTL, "multicast_ttl"},
        {kMoCodecName, "codecname"},
        {kMoSequence, "sequence"},
        {kMoLiveSequence, "live_sequence"},
        {kMoKeySequence, "key_sequence"},
        {kMoEnabled, "mo_enabled"},
    };
    zStringID* ids = zStringID::Default();
    for (const auto& n : kNames)
        ids->Add(static_cast<int>(n.id), n.name);
    moOutputAccessor::RegisterVariableNames();
    moOutputAnnotations::RegisterVariableNames();
}

void moPlim::BeginThreadUsage() {}

void moPlim::EndThreadUsage() {}
