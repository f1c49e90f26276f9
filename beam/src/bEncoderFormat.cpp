#include "bEncoderFormat.h"

#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXML.h"

#include <cstring>
#include <string>

namespace {

constexpr unsigned kProfileMain = z4CC("main");
constexpr unsigned kColour2vuy = z4CC("2vuy");

bEncoderFormat::PluginNameProc gPluginName = nullptr;

bool has_tag(const zRecord& record, const char* tag) {
    const char* own = record.AsCString(zXML::kTagID, nullptr);
    return own && std::strcmp(own, tag) == 0;
}

const zRecord* movie_child(const zRecord& record) {
    for (const zRecord* child : record.ChildList())
        if (has_tag(*child, "movie")) return child;
    return nullptr;
}

// A record that should have held a format goes to the trace log whole.
void trace_record(const char* what, const zRecord& record) {
    zBuffer text;
    zXML::RecordToBuffer(text, record, 1, true);
    const char* xml = text.GetData() ? reinterpret_cast<const char*>(text.GetData()) : "";
    zTrace::Default()->TraceNote("bEncoderFormat: %s:\n%s\n", what, xml);
}

// The first media record of the kind below the record (the record itself included).
const zRecord* first_of_kind(const zRecord& record, unsigned kind) {
    if (record.ExistsID(kMoType) && static_cast<unsigned>(record.AsInt32(kMoType, 0)) == kind) return &record;
    for (const zRecord* child : record.ChildList())
        if (const zRecord* found = first_of_kind(*child, kind)) return found;
    return nullptr;
}

// Media records are written on a media-record copy and copied back whole.
void copy_back(zRecord& record, const moMediaRecord& work) {
    record.Copy(work, true, false);
}

// A four-character code stored as a number or, read from XML, as its text.
unsigned read_code(const zRecord& record, unsigned id, unsigned def) {
    if (!record.ExistsID(id)) return def;
    if ((record.VariableTypeByID(id) & 0x7F) == zVariable::kText) return record.As4CCCC(id, def);
    return record.AsUInt32(id, def);
}

// Names of x264's presets, fastest first.
const char* const kX264Presets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                    "medium",    "slow",      "slower",   "veryslow", "placebo"};

} // namespace

// --- video track

bEncoderFormatVideo::~bEncoderFormatVideo() = default;

int bEncoderFormatVideo::Read(const zRecord& record, unsigned) {
    if (static_cast<unsigned>(record.AsInt32(kMoType, 0)) != kMoVideo) return -1;
    fEnabled = record.AsBool(kMoEnabled, false);
    fCodec = record.AsCString(kMoCodecName, "");
    fWidth = record.AsUInt32(kMoWidth, 0);
    fHeight = record.AsUInt32(kMoHeight, 0);
    fFrameRate = record.AsFloat(kMoFPS, 0.0f);
    fBitRate = record.AsInt32(kMoTargetBitRate, 0);
    fColour = read_code(record, kMoColourSpace, 0);
    if (fColour == 0) fColour = kColour2vuy;
    fTimescale = record.AsInt64(kMoTimescale, 0);
    fProfile = read_code(record, kMoProfile, kProfileMain);
    fLimitBitRate = record.AsBool(kMoLimitBitRate, false);
    fKeyFrameRate = record.AsInt32("key_frame_rate", 240);
    fTimecodeInterval = record.AsInt32("timecode_interval", 30);
    fTimecodeOn = record.AsBool("timecode_on", false);
    fNoBFrames = record.AsBool("FlashVideoDisableH264BFrames", false);
    const int preset = record.AsInt32("x264_preset", -1);
    if (preset >= 1 && preset <= 9) fQuality = kX264Presets[preset];
    if (record.ExistsName("codec_quality")) fQuality = record.AsCString("codec_quality", "");
    fGPU = record.AsBool("x264_gpu_on", false);
    fCommandLine = record.AsCString("x264_commandline", "");
    fAbsoluteTimes = record.AsBool("absolute_time_stamps", false);
    fKeyFramesAligned = record.AsBool("key_frame_aligned", false);
    fStrictCBR = record.AsBool("strict_cbr", false);
    return 0;
}

int bEncoderFormatVideo::Write(zRecord& record, bool append) {
    if (append) return -1;
    moMediaRecord work(record);
    work.SetBool(kMoEnabled, fEnabled);
    work.SetCString(kMoCodecName, fCodec.Str());
    work.SetInt32(kMoWidth, static_cast<int>(fWidth));
    work.SetInt32(kMoHeight, static_cast<int>(fHeight));
    work.SetFloat(kMoFPS, fFrameRate);
    work.Set4CCCC(kMoColourSpace, fColour);
    work.SetBool(kMoCompressed, true);
    // The timescale always follows the frame rate: hundredths of a frame.
    work.SetInt64(kMoTimescale, static_cast<long long>(fFrameRate * 100.0f));
    work.SetInt32(kMoTargetBitRate, fBitRate);
    work.Set4CCCC(kMoProfile, fProfile);
    work.SetBool(kMoLimitBitRate, fLimitBitRate);
    work.SetInt32("key_frame_rate", fKeyFrameRate);
    work.SetInt32("timecode_interval", fTimecodeInterval);
    work.SetBool("timecode_on", fTimecodeOn);
    work.SetBool("FlashVideoDisableH264BFrames", fNoBFrames);
    work.SetCString("codec_quality", fQuality.Str());
    work.SetBool("x264_gpu_on", fGPU);
    work.SetCString("x264_commandline", fCommandLine.Str());
    work.SetBool("absolute_time_stamps", fAbsoluteTimes);
    work.SetBool("key_frame_aligned", fKeyFramesAligned);
    work.SetBool("strict_cbr", fStrictCBR);
    copy_back(record, work);
    return 0;
}

// --- audio track

bEncoderFormatAudio::~bEncoderFormatAudio() = default;

int bEncoderFormatAudio::Read(const zRecord& record, unsigned) {
    if (static_cast<unsigned>(record.AsInt32(kMoType, 0)) != kMoAudio) return -1;
    fEnabled = record.AsBool(kMoEnabled, false);
    fCodec = record.AsCString(kMoCodecName, "");
    fBitRate = record.AsInt32(kMoTargetBitRate, 0);
    const int bits = record.AsInt32(kMoBitsPerSample, 16);
    fBitsPerSample = bits == 8 || bits == 16 || bits == 24 || bits == 32 ? bits : 16;
    fSampleRate = record.AsInt32(kMoSampleRate, 0);
    fChannels = record.AsInt32(kMoChannels, 0);
    return 0;
}

int bEncoderFormatAudio::Write(zRecord& record, bool append) {
    if (append) return -1;
    moMediaRecord work(record);
    work.SetBool(kMoEnabled, fEnabled);
    work.SetCString(kMoCodecName, fCodec.Str());
    work.SetInt32(kMoTargetBitRate, fBitRate);
    work.SetInt32(kMoBitsPerSample, fBitsPerSample);
    work.SetInt32(kMoSampleRate, fSampleRate);
    work.SetInt32(kMoChannels, fChannels);
    work.SetInt64(kMoTimescale, fSampleRate);
    copy_back(record, work);
    return 0;
}

// --- base format

void bEncoderFormat::SetPluginNameProc(PluginNameProc proc) {
    gPluginName = proc;
}

const char* bEncoderFormat::NameForType(unsigned formatType) {
    switch (formatType) {
    case kEncoderFormatFlash:
        return "Flash";
    case kEncoderFormatQuickTime:
        return "QuickTime";
    case kEncoderFormatWindowsMedia:
        return "Windows Media";
    case kEncoderFormatReplay:
        return "Replay";
    case kEncoderFormatVirtualCamera:
        return kVirtualCamera;
    default:
        break;
    }
    const char* name = gPluginName ? gPluginName(formatType) : nullptr;
    return name ? name : "";
}

bEncoderFormat::~bEncoderFormat() = default;

int bEncoderFormat::Read(const zRecord& record, unsigned) {
    const zRecord* movie = movie_child(record);
    if (!movie) {
        trace_record("no movie record", record);
        return -1;
    }
    fOutputSystem = movie->AsCString("output_system", "");
    return 0;
}

int bEncoderFormat::Write(zRecord& record, bool append) {
    if (append) return -1;
    record.SetCString(zXML::kTagID, "movie");
    record.SetCString("format", FormatName());
    record.SetCString("output_system", fOutputSystem.Str());
    return 0;
}

// --- single track

bEncoderFormatSingleTrack::~bEncoderFormatSingleTrack() {
    delete fVideo;
    delete fAudio;
}

void bEncoderFormatSingleTrack::InitTrack() {
    delete fVideo;
    delete fAudio;
    fVideo = new bEncoderFormatVideo;
    fAudio = new bEncoderFormatAudio;
}

int bEncoderFormatSingleTrack::Read(const zRecord& record, unsigned index) {
    if (int result = bEncoderFormat::Read(record, index)) return result;
    if (!record.HasChildren()) return -1;
    bool video = false, audio = false;
    for (const zRecord* child : record.ChildList()) {
        if (const zRecord* track = first_of_kind(*child, kMoVideo)) {
            moMediaRecord copy(*track);
            if (int result = fVideo->Read(copy, 0)) return result;
            video = true;
        }
        if (const zRecord* track = first_of_kind(*child, kMoAudio)) {
            moMediaRecord copy(*track);
            if (int result = fAudio->Read(copy, 0)) return result;
            audio = true;
        }
    }
    return video && audio ? 0 : -1;
}

int bEncoderFormatSingleTrack::Write(zRecord& record, bool append) {
    if (append) return -1;
    bEncoderFormat::Write(record, false);
    auto* video = new moMediaRecord(static_cast<int>(kMoVideo));
    int result = fVideo->Write(*video, false);
    video->SetCString(zXML::kTagID, "track");
    record.AddChild(video);
    if (result) return result;
    auto* audio = new moMediaRecord(static_cast<int>(kMoAudio));
    result = fAudio->Write(*audio, false);
    audio->SetCString(zXML::kTagID, "track");
    record.AddChild(audio);
    return result;
}

void bEncoderFormatFlash::InitTrack() {
    delete fVideo;
    delete fAudio;
    fVideo = new bEncoderFormatVideoFlash;
    fAudio = new bEncoderFormatAudioFlash;
}

void bEncoderFormatReplay::InitTrack() {
    delete fVideo;
    delete fAudio;
    fVideo = new bEncoderFormatVideoReplay;
    fAudio = new bEncoderFormatAudioReplay;
}

void bEncoderFormatVirtualCamera::InitTrack() {
    delete fVideo;
    delete fAudio;
    fVideo = new bEncoderFormatVideoVirtualCamera;
    fAudio = new bEncoderFormatAudioVirtualCamera;
}

void bEncoderFormatQt::InitTrack() {
    delete fVideo;
    delete fAudio;
    fVideo = new bEncoderFormatVideoQt;
    fAudio = new bEncoderFormatAudioQt;
}

// --- QuickTime tracks

int bEncoderFormatVideoQt::Read(const zRecord& record, unsigned index) {
    if (int result = bEncoderFormatVideo::Read(record, index)) return result;
    fCompressed = record.AsInt32("compressed", 0);
    fCodec4cc = record.AsUInt32("qt_codec_4cc", 0);
    fQuality = record.AsInt32("qt_quality", 1024);
    fKeyFrameEveryEnabled = record.AsBool("qt_kfe_enabled", false);
    fKeyFrameEvery = record.AsInt32("qt_kfe", 20);
    fLimitDataRateEnabled = record.AsBool("qt_ldr_enabled", false);
    fLimitDataRate = record.AsInt32("qt_limitdr", 2400);
    fHardLimit = record.AsBool("qt_hard_limit", false);
    fLockAspectRatio = record.AsBool("qt_lock_ar", false);
    fPacketizer4cc = record.AsInt32("qt_packetizer_4cc", -1);
    fMaxPacketSize = record.AsInt32("qt_max_packet_size", 1438);
    fMaxPacketDurationMs = record.AsInt32("qt_max_packet_duration_ms", 500);
    fSpecific = record.AsCString("qt_specific", "");
    return 0;
}

int bEncoderFormatVideoQt::Write(zRecord& record, bool append) {
    if (int result = bEncoderFormatVideo::Write(record, append)) return result;
    if (fKeyFrameEveryEnabled) {
        record.SetBool("qt_kfe_enabled", true);
        record.SetInt32("qt_kfe", fKeyFrameEvery);
    }
    if (fLimitDataRateEnabled) {
        record.SetBool("qt_ldr_enabled", true);
        record.SetInt32("qt_limitdr", fLimitDataRate);
        record.SetBool("qt_hard_limit", fHardLimit);
    }
    if (fPacketizer4cc != -1) {
        record.SetInt32("qt_packetizer_4cc", fPacketizer4cc);
        record.SetInt32("qt_max_packet_size", fMaxPacketSize);
        record.SetInt32("qt_max_packet_duration_ms", fMaxPacketDurationMs);
    }
    if (fSpecific.Length() != 0) record.SetCString("qt_specific", fSpecific.Str());
    record.SetInt32("qt_quality", fQuality);
    record.SetBool("qt_lock_ar", fLockAspectRatio);
    record.SetInt32("compressed", fCompressed);
    record.SetUInt32("qt_codec_4cc", fCodec4cc);
    return 0;
}

int bEncoderFormatAudioQt::Read(const zRecord& record, unsigned index) {
    if (int result = bEncoderFormatAudio::Read(record, index)) return result;
    fCompressed = record.AsBool("compressed", false);
    fCodec4cc = record.AsUInt32("qt_codec_4cc", 0);
    fPacketizer4cc = record.AsInt32("qt_packetizer_4cc", -1);
    fMaxPacketSize = record.AsInt32("qt_max_packet_size", 1438);
    fMaxPacketDurationMs = record.AsInt32("qt_max_packet_duration_ms", 500);
    fSpecific = record.AsCString("qt_specific", "");
    return 0;
}

int bEncoderFormatAudioQt::Write(zRecord& record, bool append) {
    if (int result = bEncoderFormatAudio::Write(record, append)) return result;
    record.SetInt32("compressed", fCompressed ? 1 : 0);
    record.SetUInt32("qt_codec_4cc", fCodec4cc);
    if (fPacketizer4cc != -1) {
        record.SetInt32("qt_packetizer_4cc", fPacketizer4cc);
        record.SetInt32("qt_max_packet_size", fMaxPacketSize);
        record.SetInt32("qt_max_packet_duration_ms", fMaxPacketDurationMs);
    }
    if (fSpecific.Length() != 0) record.SetCString("qt_specific", fSpecific.Str());
    return 0;
}

// --- virtual camera tracks

int bEncoderFormatVideoVirtualCamera::Read(const zRecord& record, unsigned index) {
    if (int result = bEncoderFormatVideo::Read(record, index)) return result;
    fMatchCanvas = record.AsBool("match_canvas", false);
    return 0;
}

int bEncoderFormatVideoVirtualCamera::Write(zRecord& record, bool append) {
    if (int result = bEncoderFormatVideo::Write(record, append)) return result;
    record.SetBool("match_canvas", fMatchCanvas);
    return 0;
}

int bEncoderFormatAudioVirtualCamera::Read(const zRecord& record, unsigned index) {
    if (int result = bEncoderFormatAudio::Read(record, index)) return result;
    fSharedMemory = record.AsBool("output_shared_memory", false);
    fVirtualMicrophone = record.AsBool("output_virtual_microphone", false);
    return 0;
}

int bEncoderFormatAudioVirtualCamera::Write(zRecord& record, bool append) {
    if (int result = bEncoderFormatAudio::Write(record, append)) return result;
    record.SetBool("output_shared_memory", fSharedMemory);
    record.SetBool("output_virtual_microphone", fVirtualMicrophone);
    return 0;
}

// --- Windows Media tracks

int bEncoderFormatVideoWm::Read(const zRecord& record, unsigned index) {
    if (int result = bEncoderFormatVideo::Read(record, index)) return result;
    fCompressed = record.AsBool("compressed", true);
    fBufferDuration = record.AsInt32("wm_bufferduration", 5);
    fKeyFrameInterval = record.AsInt32("wm_video_keyframeinterval", 5);
    fBitRate = record.AsInt32("wm_bit_rate", 1372000);
    fSmoothness = record.AsInt32("wm_video_smoothness", 60);
    fDecompressComp = record.AsInt32("wm_video_decompress_comp", 0);
    return 0;
}

int bEncoderFormatVideoWm::Write(zRecord& record, bool append) {
    if (int result = bEncoderFormatVideo::Write(record, append)) return result;
    record.SetBool("compressed", fCompressed);
    record.SetInt32("wm_bufferduration", fBufferDuration);
    record.SetInt32("wm_video_keyframeinterval", fKeyFrameInterval);
    record.SetInt32("wm_bit_rate", fBitRate);
    record.SetInt32("wm_video_smoothness", fSmoothness);
    record.SetInt32("wm_video_decompress_comp", fDecompressComp);
    return 0;
}

int bEncoderFormatAudioWm::Read(const zRecord& record, unsigned index) {
    if (int result = bEncoderFormatAudio::Read(record, index)) return result;
    fCompressed = record.AsBool("compressed", false);
    fBitRate = record.AsInt32("wm_bit_rate", 0);
    fBufferDuration = record.AsInt32("wm_bufferduration", 0);
    return 0;
}

int bEncoderFormatAudioWm::Write(zRecord& record, bool append) {
    if (int result = bEncoderFormatAudio::Write(record, append)) return result;
    record.SetBool("compressed", fCompressed);
    record.SetInt32("wm_bit_rate", fBitRate);
    record.SetInt32("wm_bufferduration", fBufferDuration);
    return 0;
}

// --- Windows Media

bEncoderFormatWm::bEncoderFormatWm() {
    // A new format has one stream of the track defaults.
    fVideoCount = fAudioCount = 0;
    AddStream(new bEncoderFormatVideoWm, new bEncoderFormatAudioWm, true);
}

bEncoderFormatWm::~bEncoderFormatWm() {
    clear();
}

void bEncoderFormatWm::clear() {
    for (auto* video : fVideos)
        delete video;
    for (auto* audio : fAudios)
        delete audio;
    fVideos.clear();
    fAudios.clear();
    fStreamEnabled.clear();
    fVideoCount = fAudioCount = 0;
}

void bEncoderFormatWm::AddStream(bEncoderFormatVideoWm* video, bEncoderFormatAudioWm* audio, bool enabled) {
    fStreamEnabled.push_back(enabled);
    if (video) fVideos.push_back(video), ++fVideoCount;
    if (audio) fAudios.push_back(audio), ++fAudioCount;
}

bool bEncoderFormatWm::StreamEnabled(int index) const {
    return index >= 0 && index < static_cast<int>(fStreamEnabled.size()) && fStreamEnabled[size_t(index)];
}

bEncoderFormatVideo* bEncoderFormatWm::GetVideoFormat(int index) const {
    return index >= 0 && index < static_cast<int>(fVideos.size()) ? fVideos[size_t(index)] : nullptr;
}

bEncoderFormatAudio* bEncoderFormatWm::GetAudioFormat(int index) const {
    return index >= 0 && index < static_cast<int>(fAudios.size()) ? fAudios[size_t(index)] : nullptr;
}

int bEncoderFormatWm::Read(const zRecord& record, unsigned index) {
    bEncoderFormat::Read(record, index);
    const zRecord* movie = movie_child(record);
    if (!movie) return -1; // the base read traced it
    clear();
    fVideoEnabled = movie->AsBool("wm_video_enabled", true);
    fAudioEnabled = movie->AsBool("wm_audio_enabled", true);
    fVideoCodec = movie->AsCString("wm_video_codec", "");
    fAudioCodec = movie->AsCString("wm_audio_codec", "");
    for (const zRecord* stream : movie->ChildList()) {
        if (!has_tag(*stream, "stream") || !stream->HasChildren()) return -1;
        fStreamEnabled.push_back(stream->AsBool(kMoEnabled, true));
        for (const zRecord* track : stream->ChildList()) {
            const unsigned kind = static_cast<unsigned>(track->AsInt32(kMoType, 0));
            if (kind == kMoAudio) {
                auto* audio = new bEncoderFormatAudioWm;
                if (int result = audio->Read(*track, 0)) {
                    delete audio;
                    return result;
                }
                fAudios.push_back(audio);
                ++fAudioCount;
            } else if (kind == kMoVideo) {
                auto* video = new bEncoderFormatVideoWm;
                if (int result = video->Read(*track, 0)) {
                    delete video;
                    return result;
                }
                fVideos.push_back(video);
                ++fVideoCount;
            }
        }
    }
    return 0;
}

int bEncoderFormatWm::Write(zRecord& record, bool append) {
    if (append) return -1;
    bEncoderFormat::Write(record, false);
    record.SetBool("wm_video_enabled", fVideoEnabled);
    record.SetBool("wm_audio_enabled", fAudioEnabled);
    record.SetCString("wm_video_codec", fVideoCodec.Str());
    record.SetCString("wm_audio_codec", fAudioCodec.Str());
    for (size_t i = 0; i < fVideos.size(); ++i) {
        auto* stream = new zRecord("stream");
        stream->SetBool(kMoEnabled, StreamEnabled(static_cast<int>(i)));
        record.AddChild(stream);
        auto* video = new moMediaRecord(static_cast<int>(kMoVideo));
        int result = fVideos[i]->Write(*video, false);
        video->SetCString(zXML::kTagID, "track");
        stream->AddChild(video);
        if (result) return result;
        // A stream without an audio format of its own carries the audio defaults.
        bEncoderFormatAudioWm fallback;
        bEncoderFormatAudioWm* source = i < fAudios.size() ? fAudios[i] : &fallback;
        auto* audio = new moMediaRecord(static_cast<int>(kMoAudio));
        result = source->Write(*audio, false);
        audio->SetCString(zXML::kTagID, "track");
        stream->AddChild(audio);
        if (result) return result;
    }
    return 0;
}
