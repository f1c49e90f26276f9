#include "Media/Filter/FanOut/CH264FanOutCompressor.h"

#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Media/CMetadata.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/Filter/FanOut/FanoutX264.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcPpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace Orvelle::Kiv {

namespace {

constexpr int MaximumVariants = 32;
constexpr int NoLimit = 1073741824;
constexpr const char* BitRateKey = "video-compressor.bitrate";
constexpr int64_t DefaultBitRate = 10000000;

bool InList(const char* name, const char* const* list) {
    for (; *list != nullptr; ++list)
        if (std::strcmp(name, *list) == 0) return true;
    return false;
}

// x264's command-line options: those followed by a value, those without one,
// and the one-letter forms.
const char* const kValueOptions[] = {"profile",
                                     "preset",
                                     "tune",
                                     "bitrate",
                                     "bframes",
                                     "b-adapt",
                                     "b-bias",
                                     "b-pyramid",
                                     "min-keyint",
                                     "keyint",
                                     "scenecut",
                                     "filter",
                                     "deblock",
                                     "qp",
                                     "qpmin",
                                     "qpmax",
                                     "qpstep",
                                     "crf",
                                     "rc-lookahead",
                                     "ref",
                                     "asm",
                                     "sar",
                                     "fps",
                                     "frames",
                                     "seek",
                                     "output",
                                     "muxer",
                                     "demuxer",
                                     "stdout",
                                     "stdin",
                                     "index",
                                     "analyse",
                                     "partitions",
                                     "direct",
                                     "weightp",
                                     "me",
                                     "merange",
                                     "mvrange",
                                     "mvrange-thread",
                                     "subme",
                                     "psy-rd",
                                     "trellis",
                                     "aq-strength",
                                     "aq-mode",
                                     "deadzone-inter",
                                     "deadzone-intra",
                                     "level",
                                     "ratetol",
                                     "vbv-maxrate",
                                     "vbv-bufsize",
                                     "vbv-init",
                                     "crf-max",
                                     "ipratio",
                                     "pbratio",
                                     "chroma-qp-offset",
                                     "pass",
                                     "stats",
                                     "qcomp",
                                     "qblur",
                                     "cplxblur",
                                     "zones",
                                     "qpfile",
                                     "threads",
                                     "lookahead-threads",
                                     "slice-max-size",
                                     "slice-max-mbs",
                                     "slices",
                                     "sync-lookahead",
                                     "log-level",
                                     "dump-yuv",
                                     "sps-id",
                                     "nr",
                                     "cqm",
                                     "cqmfile",
                                     "cqm4",
                                     "cqm4i",
                                     "cqm4iy",
                                     "cqm4ic",
                                     "cqm4p",
                                     "cqm4py",
                                     "cqm4pc",
                                     "cqm8",
                                     "cqm8i",
                                     "cqm8p",
                                     "overscan",
                                     "videoformat",
                                     "range",
                                     "colorprim",
                                     "transfer",
                                     "colormatrix",
                                     "chromaloc",
                                     "tcfile-in",
                                     "tcfile-out",
                                     "timebase",
                                     "crop-rect",
                                     "nal-hrd",
                                     "pulldown",
                                     "frame-packing",
                                     "vf",
                                     "video-filter",
                                     "input-fmt",
                                     "input-res",
                                     "input-csp",
                                     "input-depth",
                                     "output-csp",
                                     "input-range",
                                     "dump-mbinfo",
                                     nullptr};
const char* const kFlagOptions[] = {"help",
                                    "longhelp",
                                    "fullhelp",
                                    "version",
                                    "slow-firstpass",
                                    "no-b-adapt",
                                    "open-gop",
                                    "bluray-compat",
                                    "intra-refresh",
                                    "no-scenecut",
                                    "nf",
                                    "no-deblock",
                                    "interlaced",
                                    "tff",
                                    "bff",
                                    "no-interlaced",
                                    "constrained-intra",
                                    "cabac",
                                    "no-cabac",
                                    "no-asm",
                                    "weightb",
                                    "no-weightb",
                                    "no-psy",
                                    "psy",
                                    "mixed-refs",
                                    "no-mixed-refs",
                                    "no-chroma-me",
                                    "8x8dct",
                                    "no-8x8dct",
                                    "fast-pskip",
                                    "no-fast-pskip",
                                    "no-dct-decimate",
                                    "mbtree",
                                    "no-mbtree",
                                    "sliced-threads",
                                    "no-sliced-threads",
                                    "thread-input",
                                    "non-deterministic",
                                    "cpu-independent",
                                    "psnr",
                                    "ssim",
                                    "quiet",
                                    "verbose",
                                    "no-progress",
                                    "visualize",
                                    "aud",
                                    "force-cfr",
                                    "pic-struct",
                                    "fake-interlaced",
                                    "dts-compress",
                                    nullptr};
struct ShortOption {
    char letter;
    const char* name;
};
const ShortOption kShortOptions[] = {
    {'h', "help"},       {'V', "version"}, {'B', "bitrate"}, {'b', "bframes"}, {'i', "min-keyint"},
    {'I', "keyint"},     {'f', "deblock"}, {'q', "qp"},      {'r', "ref"},     {'o', "output"},
    {'A', "partitions"}, {'w', "weightb"}, {'m', "subme"},   {'8', "8x8dct"},  {'t', "trellis"},
    {'p', "pass"},       {'v', "verbose"}};

// Applies "--name value", "-l value" and "--flag" tokens; unknown tokens and
// options x264 refuses are skipped.
void ApplyCommandLine(x264_param_t& param, const std::string& text) {
    std::istringstream tokens(text);
    std::string token;
    std::string pendingFlag;
    std::string valueFor;
    while (tokens >> token) {
        if (!pendingFlag.empty()) {
            x264_param_parse(&param, pendingFlag.c_str(), nullptr);
            pendingFlag.clear();
        }
        if (!valueFor.empty()) {
            x264_param_parse(&param, valueFor.c_str(), token.c_str());
            valueFor.clear();
            continue;
        }
        std::string name;
        if (token.size() > 2 && token.compare(0, 2, "--") == 0) {
            name = token.substr(2);
        } else if (token.size() == 2 && token[0] == '-') {
            for (const ShortOption& option : kShortOptions)
                if (option.letter == token[1]) name = option.name;
        }
        if (name.empty()) continue;
        if (InList(name.c_str(), kValueOptions))
            valueFor = name;
        else if (InList(name.c_str(), kFlagOptions))
            pendingFlag = name;
    }
    if (!pendingFlag.empty()) x264_param_parse(&param, pendingFlag.c_str(), nullptr);
}

// A 4-byte value of the bag, or false when absent or of another size.
template <typename T> bool ReadFour(const IProperties* bag, const char* key, T& value) {
    static_assert(sizeof(T) == 4);
    unsigned char bytes[4];
    if (bag->GetProperty(key, 0, nullptr) != 4) return false;
    if (bag->GetProperty(key, 4, bytes) != 4) return false;
    std::memcpy(&value, bytes, 4);
    return true;
}

bool ReadByte(const IProperties* bag, const char* key, unsigned char& value) {
    if (bag->GetProperty(key, 0, nullptr) != 1) return false;
    return bag->GetProperty(key, 1, &value) == 1;
}

bool ReadText(const IProperties* bag, const char* key, std::string& value, int limit = 511) {
    const int length = bag->GetProperty(key, 0, nullptr);
    if (length <= 0 || length > limit + 1) return false;
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    if (bag->GetProperty(key, length, bytes.data()) != length) return false;
    std::string text(bytes.begin(), bytes.end());
    text = text.substr(0, text.find('\0'));
    if (text.empty()) return false;
    value = text;
    return true;
}

} // namespace

// The settings read from the property bag and the x264 blocks built from them.
struct CH264Settings {
    x264_param_t param{};
    x264_picture_t picture{};
    std::string profile;
    int level = -1;
    std::string preset = "medium";
    std::string tune;
    std::string statIn;
    std::string statOut;
    std::string commandLine;
    int variableFrameRate = -1, rateControlMethod = 2, nalHrdMode = -1, vbvMaxBitrate = -1, vbvSize = -1,
        vbvBufferInit = -1, qpConstant = -1, maxKeyFrameInterval = -1, sceneChangeThreshold = -1,
        setSizeStartCodes = -1, lookaheadFrames = -1, useCabac = -1, adaptiveBFrames = -1, bFrames = -1,
        referenceFrames = -1, bPyramid = -1, statWrite = -1, statRead = -1, deblocking = -1,
        deblockingAlpha = 0, deblockingBeta = 0, repeatHeaders = -1, writeAud = -1, fixedIdrInterval = -1,
        openGop = -1, meMethod = -1, meRange = -1, mvRange = -1, slices = -1, fakeInterlace = -1,
        noiseReduction = -1, weightedP = -1, videoFormat = -1, colorPrimaries = -1, colorMatrix = -1,
        transfer = -1, threads = -1;
    float ipFactor = -1.0f, aqStrength = -1.0f, rateFactor = 23.0f;
    Vpl::Stream* stream = nullptr;

    CH264Settings() { x264_picture_init(&picture); }

    void Read(const IProperties* bag) {
        std::string text;
        static const char* const profiles[] = {"baseline", "main",    "high", "high10",
                                               "high422",  "high444", nullptr};
        if (ReadText(bag, "profile", text) && InList(text.c_str(), profiles)) profile = text;
        if (ReadText(bag, "preset", text) && InList(text.c_str(), x264_preset_names)) preset = text;
        if (ReadText(bag, "tune", text) && InList(text.c_str(), x264_tune_names)) tune = text;
        struct IntSlot {
            const char* key;
            int* slot;
            long long minimum;
            long long maximum;
        };
        constexpr long long Any = 0x7FFFFFFF;
        const IntSlot ints[] = {
            {"variable_framerate", &variableFrameRate, 0, 1},
            {"rate_control_method", &rateControlMethod, 0, 2},
            {"nal_hrd_mode", &nalHrdMode, 0, 2},
            {"vbv_max_bitrate", &vbvMaxBitrate, -Any - 1, Any},
            {"vbv_size", &vbvSize, -Any - 1, Any},
            {"vbv_buffer_init", &vbvBufferInit, -Any - 1, Any},
            {"qp_constant", &qpConstant, 0, Any},
            {"max_key_frame_interval", &maxKeyFrameInterval, 0, Any},
            {"scene_change_threshold", &sceneChangeThreshold, 0, 100},
            {"set_size_start_codes", &setSizeStartCodes, 0, 1},
            {"num_lookahead_frames", &lookaheadFrames, 0, Any},
            {"use_cabac", &useCabac, 0, 1},
            {"level", &level, 0, Any},
            {"adaptive_b_frames", &adaptiveBFrames, 0, 2},
            {"num_b_frames", &bFrames, 0, Any},
            {"max_reference_frames", &referenceFrames, 0, Any},
            {"b_frame_pyramid", &bPyramid, 0, 2},
            {"b_stat_write", &statWrite, 0, 1},
            {"b_stat_read", &statRead, 0, 1},
            {"deblocking_filter", &deblocking, 0, 1},
            {"deblocking_alpha", &deblockingAlpha, -6, 6},
            {"deblocking_beta", &deblockingBeta, -6, 6},
            {"repeat_headers", &repeatHeaders, 0, 1},
            {"write_aud", &writeAud, 0, 1},
            {"fixed_idr_frame_interval", &fixedIdrInterval, 1, Any},
            {"open_gop", &openGop, 0, 1},
            {"me_method", &meMethod, 0, 4},
            {"me_range", &meRange, 0, 32},
            {"mv_range", &mvRange, 0, 1024},
            {"num_slices", &slices, 0, Any},
            {"fake_interlace", &fakeInterlace, 0, 1},
            {"noise_reduction", &noiseReduction, 0, Any},
            {"weighted_p_prediction", &weightedP, 0, 2},
            {"video_format", &videoFormat, 0, 5},
            {"color_prim", &colorPrimaries, 0, 8},
            {"color_matrix", &colorMatrix, 0, 8},
            {"transfer", &transfer, 0, 10},
            {"threads", &threads, 0, 32},
        };
        for (const IntSlot& slot : ints) {
            int32_t value = 0;
            // -1 is the unset marker of the open-ended slots.
            if (ReadFour(bag, slot.key, value) && value >= slot.minimum && value <= slot.maximum &&
                !(slot.minimum < -1 && value == -1))
                *slot.slot = value;
        }
        struct FloatSlot {
            const char* key;
            float* slot;
        };
        for (const FloatSlot& slot :
             {FloatSlot{"ip_factor", &ipFactor}, FloatSlot{"aq_strength", &aqStrength},
              FloatSlot{"rate_factor_constant", &rateFactor}}) {
            float value = 0;
            if (ReadFour(bag, slot.key, value) && value > -1.0f) *slot.slot = value;
        }
        if (ReadText(bag, "stat_file_in", text)) statIn = text;
        if (ReadText(bag, "stat_file_out", text)) statOut = text;
        if (ReadText(bag, "CommandLine", text, 2047)) commandLine = text;
        unsigned char address[8];
        if (bag->GetProperty("Stream", 0, nullptr) == 8 && bag->GetProperty("Stream", 8, address) == 8)
            std::memcpy(&stream, address, sizeof stream);
    }
};

// The binding to the fan-out engine: the variant table and the engine's callbacks.
class CX264Api : public CObject, public FanoutX264Callbacks {
public:
    CX264Api() : CObject(FourCharCode("x264")) {}
    ~CX264Api() override {
        if (engine != nullptr) engine->Release();
        for (CH264Variant*& variant : variants)
            ReleaseReference(variant);
    }

    int GetVariantCount() const { return count; }
    CH264Variant* Variant(int index) const { return index >= 0 && index < count ? variants[index] : nullptr; }

    int AddVariant(CCompressorVariant*& out) {
        std::lock_guard<std::recursive_mutex> guard(monitor);
        if (count >= MaximumVariants) return RESULT_ARRAY_FULL;
        CH264Variant* variant = new CH264Variant();
        variants[count++] = variant;
        out = AddReference(variant);
        return RESULT_OK;
    }

    int CreateOutputProperties(CVideoProperties* properties) {
        for (int i = 0; i < count; ++i) {
            if (count == 1) {
                variants[i]->SetOutputProperties(properties);
            } else {
                RObject<CVideoProperties> copy(new CVideoProperties(properties));
                variants[i]->SetOutputProperties(copy);
            }
        }
        return RESULT_OK;
    }

    int Begin(Vpl::Stream* stream, const x264_param_t& base, bool psnr, x264_picture_t* picture);
    void End();
    // End of input: every frame is coded, so the last sample of a variant waits for no successor.
    int Flush() {
        if (engine != nullptr) engine->Flush();
        std::lock_guard<std::recursive_mutex> guard(monitor);
        inputEnded = true;
        return RESULT_OK;
    }
    int EncodeFrame(CVideoSample* sample);

    bool VariantSampleAvailable(int index) {
        std::lock_guard<std::recursive_mutex> guard(monitor);
        CH264Variant* variant = Variant(index);
        if (variant == nullptr) return false;
        return variant->GetSampleCount() >= (variableFrameRate && !ended && !inputEnded ? 2 : 1);
    }
    bool VariantSampleAvailable() {
        std::lock_guard<std::recursive_mutex> guard(monitor);
        for (int i = 0; i < count; ++i)
            if (VariantSampleAvailable(i)) return true;
        return false;
    }
    int GetVariantSample(CVideoSample*& sample, int& index) {
        std::lock_guard<std::recursive_mutex> guard(monitor);
        for (int i = 0; i < count; ++i) {
            if (!VariantSampleAvailable(i)) continue;
            index = i;
            return variants[i]->GetSample(sample);
        }
        return RESULT_OK;
    }

    void WriteHeaders(unsigned int index, x264_nal_t* nals, int nalCount, x264_param_t& param) override;
    int WriteNAL(unsigned int index, x264_nal_t* nals, int nalCount, int frameSize,
                 x264_picture_t& out) override;
    void StreamComplete(unsigned int index, float ssimDb, float averagePsnr, float globalPsnr,
                        float kbps) override;

private:
    FanoutX264* engine = nullptr;
    int count = 0;
    CH264Variant* variants[MaximumVariants] = {};
    x264_picture_t* picture = nullptr;
    bool ended = false;
    bool inputEnded = false;
    bool variableFrameRate = false;
    double frameRate = 0;
    int keyFrameInterval = 0;
    bool ppsInEveryFrame = false;
    bool annexB = true;
    std::vector<bool> headersWritten;
    std::vector<std::string> statFiles;
    std::recursive_mutex monitor;
};

int CX264Api::Begin(Vpl::Stream* stream, const x264_param_t& base, bool psnr,
                    x264_picture_t* pictureTemplate) {
    if (engine != nullptr) {
        engine->Release();
        engine = nullptr;
    }
    picture = pictureTemplate;
    variableFrameRate = base.b_vfr_input != 0;
    PerformanceTuning tuning;
    tuning.gpuRequest = true;
    engine = FanoutX264::CreateInstance(tuning, stream);
    if (engine == nullptr) return RESULT_OUT_OF_MEMORY;
    engine->RegisterCallback(*this);
    std::vector<x264_param_t> blocks(static_cast<size_t>(count), base);
    statFiles.assign(static_cast<size_t>(count) * 2, std::string());
    for (int i = 0; i < count; ++i) {
        x264_param_t& p = blocks[static_cast<size_t>(i)];
        const IProperties* bag = variants[i];
        unsigned char byte = 1;
        p.b_preanalysis = ReadByte(bag, "brakeroot", byte) ? byte : 1;
        std::string& statIn = statFiles[static_cast<size_t>(i) * 2];
        std::string& statOut = statFiles[static_cast<size_t>(i) * 2 + 1];
        if (ReadText(bag, "stat_file_in", statIn)) p.rc.psz_stat_in = statIn.data();
        if (ReadText(bag, "stat_file_out", statOut)) p.rc.psz_stat_out = statOut.data();
        int32_t value = 0;
        if (ReadFour(bag, "rate_control_method", value)) p.rc.i_rc_method = value;
        if (p.rc.i_rc_method == 1) {
            float factor = 0;
            if (ReadFour(bag, "rate_factor_constant", factor)) p.rc.f_rf_constant = factor;
        } else if (p.rc.i_rc_method == 2) {
            const CVideoProperties* output = variants[i]->GetMutableOutputProperties();
            if (output != nullptr) p.rc.i_bitrate = int(output->GetBitRate() / 1000);
        }
        if (ReadFour(bag, "qp_constant", value)) p.rc.i_qp_constant = value;
        if (ReadFour(bag, "vbv_max_bitrate", value) && value > 0) p.rc.i_vbv_max_bitrate = value / 1000;
        if (ReadFour(bag, "vbv_size", value) && value > 0) p.rc.i_vbv_buffer_size = value / 1000;
        if (ReadFour(bag, "vbv_buffer_init", value) && value > 0)
            p.rc.f_vbv_buffer_init = float(value / 100.0);
        if (p.i_nal_hrd == 2) p.rc.i_vbv_max_bitrate = p.rc.i_bitrate;
        if (psnr) p.analyse.b_psnr = 1;
        frameRate = p.i_fps_den != 0 ? double(p.i_fps_num) / double(p.i_fps_den) : 0;
        keyFrameInterval = p.i_keyint_max;
        double reserved = 0;
        if (ReadByte(bag, "FormatSeiToC708", byte) && byte != 0) {
            const int perFrame = std::fabs(frameRate - 59.94) <= 0.01    ? 43
                                 : std::fabs(frameRate - 29.97) <= 0.01  ? 73
                                 : std::fabs(frameRate - 23.976) <= 0.01 ? 88
                                                                         : 0;
            reserved += perFrame * frameRate * 8;
        }
        if (ReadByte(bag, "pps_in_every_frame", byte)) {
            ppsInEveryFrame = byte != 0;
            if (ppsInEveryFrame && keyFrameInterval > 0)
                reserved += (frameRate - frameRate / keyFrameInterval) * 9 * 8;
        }
        if (reserved > 0) {
            const double k = reserved / 1000;
            const int c = int(k + 0.5);
            p.rc.i_bitrate -= c;
            p.rc.i_vbv_max_bitrate -= c;
            // Without a VBV there is no buffer to shrink.
            if (p.rc.i_vbv_max_bitrate > 0)
                p.rc.i_vbv_buffer_size -= int(p.rc.i_vbv_buffer_size * k / p.rc.i_vbv_max_bitrate + 0.5);
        }
    }
    annexB = base.b_annexb != 0;
    headersWritten.assign(static_cast<size_t>(count), false);
    engine->OpenEncoders(unsigned(count), blocks.data());
    // A variant x264 would not open has no parameter sets and would never deliver.
    for (int i = 0; i < count; ++i) {
        if (headersWritten[static_cast<size_t>(i)]) continue;
        engine->Close();
        engine->Release();
        engine = nullptr;
        return RESULT_ERROR;
    }
    return RESULT_OK;
}

void CX264Api::End() {
    // The filter ends itself before every begin: only a run that was started ends.
    if (ended || engine == nullptr) return;
    engine->Flush();
    engine->Close();
    engine->Release();
    engine = nullptr;
    std::lock_guard<std::recursive_mutex> guard(monitor);
    ended = true;
}

int CX264Api::EncodeFrame(CVideoSample* sample) {
    if (engine == nullptr || sample == nullptr) return RESULT_OK;
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    if (reference == nullptr || !reference->IsType(FourCharCode("pbdr"))) return RESULT_OK;
    {
        std::lock_guard<std::recursive_mutex> guard(monitor);
        inputEnded = false;
    }
    int result = reference->Lock();
    if (result < 0) return result;
    CMetadata* metadata = sample->GetMetadata();
    for (int i = 1; i < count; ++i)
        AddReference(metadata);
    if (count == 0) ReleaseReference(metadata);
    Orvelle::CVideoSample frame;
    frame.pixelData = reference->GetData();
    frame.opaque = count > 0 ? metadata : nullptr;
    frame.length = reference->GetLength();
    frame.duration = variableFrameRate ? sample->GetDuration() : 0;
    frame.extraSei = nullptr;
    picture->i_type = (sample->GetHint() & 1) != 0 ? X264_TYPE_IDR : X264_TYPE_AUTO;
    frame.pictureTemplate = picture;
    engine->EncodeFrame(frame);
    reference->Unlock();
    return RESULT_OK;
}

void CX264Api::WriteHeaders(unsigned int index, x264_nal_t* nals, int nalCount, x264_param_t& param) {
    CH264Variant* variant = Variant(int(index));
    if (variant == nullptr) return;
    CVideoProperties* properties = variant->GetMutableOutputProperties();
    if (properties == nullptr) return;
    const int64_t oldTimeScale = properties->GetTimeScale();
    RObject<CMpeg4AvcDecoderConfiguration> record(new CMpeg4AvcDecoderConfiguration());
    RObject<CByteArray> spsBytes;
    RObject<CMpeg4AvcNalUnit> ppsUnit;
    for (int i = 0; i < nalCount; ++i) {
        const x264_nal_t& nal = nals[i];
        if (nal.i_payload <= 4) continue;
        if (nal.i_type == NAL_SPS) {
            if (nal.i_payload < 8) continue;
            spsBytes = new CByteArray(nal.p_payload + 4, nal.i_payload - 4);
            record->SetProfile(nal.p_payload[5]);
            record->SetCompatibility(nal.p_payload[6]);
            record->SetLevel(nal.p_payload[7]);
            record->SetNalUnitLengthSize(4);
        } else if (nal.i_type == NAL_PPS) {
            RObject<CByteArray> bytes(new CByteArray(nal.p_payload + 4, nal.i_payload - 4));
            const double overhead = std::ceil(
                (frameRate - (keyFrameInterval != 0 ? frameRate / keyFrameInterval : 0)) * nal.i_payload * 8);
            ppsUnit = new CMpeg4AvcNalUnit();
            ppsUnit->SetBuffer(bytes);
            variant->SetPps(ppsUnit, double(int64_t(overhead)));
            record->AddPictureParameterSet(bytes);
        }
    }
    RObject<CMpeg4AvcSpsNalUnit> sps;
    RObject<CMpeg4AvcPpsNalUnit> pps;
    if (spsBytes != nullptr) {
        RObject<CMpeg4AvcNalUnit> unit(new CMpeg4AvcNalUnit());
        unit->SetBuffer(spsBytes);
        sps = new CMpeg4AvcSpsNalUnit();
        if (sps->Read(unit) >= 0) {
            if (ppsInEveryFrame) sps->AdjustNalHrdBitrate(variant->GetPpsOverhead());
            if (sps->Write(unit) >= 0) spsBytes = unit->GetBuffer();
        }
        record->AddSequenceParameterSet(spsBytes);
        if (ppsUnit != nullptr) {
            pps = new CMpeg4AvcPpsNalUnit();
            pps->Read(sps, ppsUnit);
        }
    }
    properties->ClearExtensions();
    RObject<CMpeg4AvcProperties> extension(new CMpeg4AvcProperties(record, sps, pps));
    properties->AddExtension(extension);
    properties->SetFormat(param.b_annexb != 0 ? FourCharCode("h264") : FourCharCode("avc1"));
    int64_t timeScale = 0;
    int64_t frameDuration = 0;
    if (variableFrameRate) {
        timeScale = param.i_timebase_den;
        frameDuration =
            param.i_fps_num != 0
                ? int64_t(uint32_t(uint64_t(param.i_timebase_den) * param.i_fps_den / param.i_fps_num))
                : 0;
    } else {
        timeScale = param.i_fps_num;
        frameDuration = param.i_fps_den;
    }
    properties->SetTimeScale(timeScale);
    properties->SetFrameDuration(frameDuration);
    if (oldTimeScale > 0) properties->SetDuration(properties->GetDuration() * timeScale / oldTimeScale);
    std::lock_guard<std::recursive_mutex> guard(monitor);
    if (index < headersWritten.size()) headersWritten[index] = true;
}

int CX264Api::WriteNAL(unsigned int index, x264_nal_t* nals, int nalCount, int frameSize,
                       x264_picture_t& out) {
    std::lock_guard<std::recursive_mutex> guard(monitor);
    // This variant's reference to the frame's metadata, whatever becomes of the frame.
    RObject<CMetadata> heldMetadata(static_cast<CMetadata*>(out.opaque));
    CH264Variant* variant = Variant(int(index));
    if (variant == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    const CVideoProperties* properties = variant->GetMutableOutputProperties();
    if (properties == nullptr || nalCount <= 0 || frameSize <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int pictureType = out.i_type == X264_TYPE_BREF || out.i_type == X264_TYPE_B ? 2
                            : out.i_type == X264_TYPE_P                               ? 1
                                                                                      : 0;
    int64_t offset = out.i_pts - out.i_dts;
    int64_t time = CH264Variant::NoTime;
    if (variableFrameRate)
        time = out.i_dts;
    else
        offset *= properties->GetFrameDuration();
    RObject<CByteArray> bytes(new CByteArray(nals[0].p_payload, frameSize));
    RObject<CMpeg4AvcProperties> extension(properties->GetExtension<CMpeg4AvcProperties>());
    RObject<CMpeg4AvcDecoderConfiguration> record(extension != nullptr ? extension->GetDecoderConfiguration()
                                                                       : nullptr);
    CMpeg4AvcDataReference* reference = nullptr;
    int result = CMpeg4AvcDataReference::Create(annexB ? FourCharCode("h264") : FourCharCode("avc1"), record,
                                                bytes, frameSize, reference);
    RObject<CMpeg4AvcDataReference> held(reference);
    if (result < 0) return result;
    CVideoSample* sample = nullptr;
    if ((result = variant->CreateSample(pictureType, int(offset), sample, time)) < 0) return result;
    RObject<CVideoSample> made(sample);
    made->SetDataReference(held);
    made->SetMetadata(heldMetadata);
    result = variant->Enqueue(made);
    return result < 0 ? result : RESULT_OK;
}

void CX264Api::StreamComplete(unsigned int index, float ssimDb, float averagePsnr, float globalPsnr,
                              float kbps) {
    CH264Variant* variant = Variant(int(index));
    if (variant == nullptr) return;
    CVideoProperties* properties = variant->GetMutableOutputProperties();
    if (properties != nullptr) {
        properties->SetProperty("ssimDb", ssimDb);
        properties->SetProperty("avePSNR", averagePsnr);
        properties->SetProperty("globalPSNR", globalPsnr);
        properties->SetProperty("bitrate", kbps);
    }
    variant->Enqueue(nullptr);
}

CH264Variant::CH264Variant() = default;

CH264Variant::~CH264Variant() {
    for (CVideoSample* sample : queue)
        ReleaseReference(sample);
    ReleaseReference(lastSample);
    ReleaseReference(pps);
}

int CH264Variant::GetSample(CVideoSample*& sample) {
    std::unique_lock<std::mutex> guard(queueLock);
    queued.wait(guard, [this] { return !queue.empty(); });
    sample = queue.front();
    queue.pop_front();
    return RESULT_OK;
}

int CH264Variant::GetSampleCount() {
    std::lock_guard<std::mutex> guard(queueLock);
    return int(queue.size());
}

int CH264Variant::CreateSample(int pictureType, int compositionOffset, CVideoSample*& out, int64_t time) {
    const int duration = outputProperties != nullptr ? int(outputProperties->GetFrameDuration()) : 0;
    CVideoSample* sample = new CVideoSample(pictureType, duration, compositionOffset);
    if (time != NoTime && lastTime != NoTime && lastSample != nullptr)
        lastSample->SetDuration(int(time - lastTime));
    if (time != NoTime) sample->SetTime(time);
    ReleaseReference(lastSample);
    lastSample = AddReference(sample);
    lastTime = time;
    out = sample;
    return RESULT_OK;
}

int CH264Variant::Enqueue(CVideoSample* sample) {
    {
        std::lock_guard<std::mutex> guard(queueLock);
        if (int(queue.size()) >= QueueLimit) return RESULT_ARRAY_FULL;
        queue.push_back(AddReference(sample));
    }
    queued.notify_all();
    return RESULT_OK;
}

void CH264Variant::SetOutputProperties(CVideoProperties* properties) {
    CVideoProperties* previous = outputProperties;
    outputProperties = AddReference(properties);
    ReleaseReference(previous);
}

void CH264Variant::SetPps(CMpeg4AvcNalUnit* unit, double overhead) {
    CMpeg4AvcNalUnit* previous = pps;
    pps = AddReference(unit);
    ReleaseReference(previous);
    ppsOverhead = overhead;
}

CH264FanOutCompressor::CH264FanOutCompressor() : binding(new CX264Api()), settings(new CH264Settings()) {}

CH264FanOutCompressor::~CH264FanOutCompressor() {
    binding->Release();
    delete settings;
}

const CVideoFilter::ConfigurationMap* CH264FanOutCompressor::GetConfigurationTable() const {
    static const ConfigurationMap table[] = {
        {0, 0, {}, 0, 0, {}, 0, 0, FourCharCode("I422"), FourCharCode("h264")},
        {0, 0, {}, 0, 0, {}, 0, 0, FourCharCode("I420"), FourCharCode("h264")},
        {0, 0, {}, 0, 0, {}, 0, 0, FourCharCode("I422"), FourCharCode("avc1")},
        {0, 0, {}, 0, 0, {}, 0, 0, FourCharCode("I420"), FourCharCode("avc1")},
        ConfigurationMap(nullptr),
    };
    return table;
}

int CH264FanOutCompressor::CreateOutputProperties(unsigned int format, CVideoProperties*& out) const {
    int result = CVideoFanOutCompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    if (binding->GetVariantCount() == 0) {
        CCompressorVariant* variant = nullptr;
        if ((result = AddVariant(variant)) < 0) return result;
        RObject<CCompressorVariant> added(variant);
        if ((result = added->SetProperties(this)) < 0) return result;
        if (inputProperties != nullptr && (result = added->SetInputProperties(inputProperties)) < 0)
            return result;
    }
    int64_t bitRate = DefaultBitRate;
    unsigned char bytes[8];
    if (GetProperty(BitRateKey, 0, nullptr) == 8 && GetProperty(BitRateKey, 8, bytes) == 8)
        std::memcpy(&bitRate, bytes, 8);
    const int64_t timeScale = out->GetTimeScale();
    const int64_t carried = out->GetBitRate();
    switch (format) {
    case FourCharCode("ai13"):
    case FourCharCode("ai53"):
        if (timeScale == 24000) bitRate = int32_t(carried * 30 / 24);
        break;
    case FourCharCode("ai1p"):
    case FourCharCode("ai5p"):
        if (timeScale == 24000) bitRate = int32_t(carried * 60 / 24);
        if (timeScale == 30000) bitRate = int32_t(carried * 60 / 30);
        break;
    case FourCharCode("ai1q"):
    case FourCharCode("ai5q"):
        if (timeScale == 25) bitRate = int32_t(carried * 50 / 25);
        break;
    default:
        break;
    }
    if ((result = out->SetBitRate(bitRate)) < 0) return result;
    return binding->CreateOutputProperties(out);
}

int CH264FanOutCompressor::CoreBegin() {
    CH264Settings& s = *settings;
    s.Read(this);
    x264_param_t& p = s.param;
    x264_param_default(&p);
    if (x264_param_default_preset(&p, s.preset.c_str(), s.tune.empty() ? nullptr : s.tune.c_str()) != 0)
        return RESULT_ERROR;
    if (s.threads != -1) p.i_threads = s.threads;
    const CVideoProperties* input = inputProperties;
    const CVideoProperties* output = outputProperties;
    if (input == nullptr || output == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    const int width = input->GetWidth();
    const int height = input->GetHeight();
    x264_picture_t& picture = s.picture;
    x264_picture_init(&picture);
    picture.img.i_plane = 3;
    picture.img.i_stride[0] = width;
    picture.img.i_stride[1] = width / 2;
    picture.img.i_stride[2] = width / 2;
    const int colourSpace = input->GetFormat() == FourCharCode("I422") ? X264_CSP_I422 : X264_CSP_I420;
    picture.img.i_csp = colourSpace;
    p.i_csp = colourSpace;
    picture.i_pts = 0;
    switch (input->GetFieldOrder()) {
    case 3:
        picture.i_pic_struct = PIC_STRUCT_BOTTOM_TOP;
        p.b_interlaced = 1;
        p.b_tff = 0;
        break;
    case 2:
        picture.i_pic_struct = PIC_STRUCT_TOP_BOTTOM;
        p.b_interlaced = 1;
        p.b_tff = 1;
        break;
    case 1:
        picture.i_pic_struct = PIC_STRUCT_PROGRESSIVE;
        p.b_interlaced = 0;
        break;
    default:
        break;
    }
    p.i_width = width;
    p.i_height = height;
    const Rational<int> aspect = input->GetPixelAspectRatio();
    p.vui.i_sar_width = aspect.numerator;
    p.vui.i_sar_height = aspect.denominator;
    if (s.variableFrameRate != -1) p.b_vfr_input = s.variableFrameRate;
    p.i_fps_num = uint32_t(input->GetTimeScale());
    p.i_fps_den = uint32_t(input->GetFrameDuration());
    p.i_timebase_num = p.b_vfr_input != 0 ? 1 : uint32_t(input->GetFrameDuration());
    p.i_timebase_den = uint32_t(input->GetTimeScale());
    if (s.repeatHeaders != -1) p.b_repeat_headers = s.repeatHeaders;
    if (s.referenceFrames != -1) p.i_frame_reference = s.referenceFrames;
    if (s.adaptiveBFrames != -1) p.i_bframe_adaptive = s.adaptiveBFrames;
    if (s.bFrames != -1) p.i_bframe = s.bFrames;
    if (s.bPyramid != -1) p.i_bframe_pyramid = s.bPyramid;
    if (s.writeAud != -1) p.b_aud = s.writeAud;
    if (s.useCabac != -1) p.b_cabac = s.useCabac;
    p.b_annexb = s.setSizeStartCodes == 1 ? 0 : 1;
    if (s.maxKeyFrameInterval == 0) s.maxKeyFrameInterval = NoLimit;
    if (s.maxKeyFrameInterval > 0) p.i_keyint_max = s.maxKeyFrameInterval;
    if (s.fixedIdrInterval > 0) p.i_keyint_max = p.i_keyint_min = s.fixedIdrInterval;
    if (s.sceneChangeThreshold != -1) p.i_scenecut_threshold = s.sceneChangeThreshold;
    if (s.deblocking != -1) {
        p.b_deblocking_filter = s.deblocking;
        if (s.deblocking == 1) {
            p.i_deblocking_filter_alphac0 = s.deblockingAlpha;
            p.i_deblocking_filter_beta = s.deblockingBeta;
        }
    }
    if (s.openGop != -1) p.b_open_gop = s.openGop;
    if (s.rateControlMethod != -1) p.rc.i_rc_method = s.rateControlMethod;
    if (p.rc.i_rc_method == X264_RC_CRF && s.rateFactor > -1.0f) p.rc.f_rf_constant = s.rateFactor;
    if (p.rc.i_rc_method == X264_RC_ABR) p.rc.i_bitrate = int(output->GetBitRate() / 1000);
    if (s.lookaheadFrames != -1) p.rc.i_lookahead = s.lookaheadFrames;
    if (s.statWrite != -1) p.rc.b_stat_write = s.statWrite;
    if (s.statRead != -1) p.rc.b_stat_read = s.statRead;
    if (!s.statOut.empty()) p.rc.psz_stat_out = s.statOut.data();
    if (!s.statIn.empty())
        p.rc.psz_stat_in = s.statIn.data();
    else if (!s.statOut.empty())
        p.rc.psz_stat_in = s.statOut.data();
    if (s.vbvMaxBitrate != -1) p.rc.i_vbv_max_bitrate = s.vbvMaxBitrate / 1000;
    if (p.b_vfr_input == 0) {
        if (s.nalHrdMode != -1) p.i_nal_hrd = s.nalHrdMode;
        if (p.i_nal_hrd == 2) p.rc.i_vbv_max_bitrate = int(output->GetBitRate() / 1000);
    }
    if (s.vbvSize != -1) p.rc.i_vbv_buffer_size = s.vbvSize / 1000;
    if (s.vbvBufferInit != -1) p.rc.f_vbv_buffer_init = float(s.vbvBufferInit / 100.0);
    if (s.ipFactor > -1.0f) p.rc.f_ip_factor = s.ipFactor;
    if (s.aqStrength > -1.0f) p.rc.f_aq_strength = s.aqStrength;
    if (s.qpConstant != -1) p.rc.i_qp_constant = s.qpConstant;
    if (s.meMethod != -1) p.analyse.i_me_method = s.meMethod;
    if (s.meRange != -1) p.analyse.i_me_range = s.meRange;
    if (s.mvRange != -1) p.analyse.i_mv_range = s.mvRange;
    if (s.slices != -1) p.i_slice_count = s.slices;
    if (s.fakeInterlace != -1) p.b_fake_interlaced = s.fakeInterlace;
    if (s.noiseReduction != -1) p.analyse.i_noise_reduction = s.noiseReduction;
    if (s.weightedP != -1) p.analyse.i_weighted_pred = s.weightedP;
    if (s.videoFormat != -1) p.vui.i_vidformat = s.videoFormat;
    if (s.colorPrimaries != -1) p.vui.i_colorprim = s.colorPrimaries;
    if (s.colorMatrix != -1) p.vui.i_colmatrix = s.colorMatrix;
    if (s.transfer != -1) p.vui.i_transfer = s.transfer;
    if (s.level != -1) p.i_level_idc = s.level;
    if (!s.commandLine.empty()) ApplyCommandLine(p, s.commandLine);
    if (!s.profile.empty() && x264_param_apply_profile(&p, s.profile.c_str()) != 0)
        return RESULT_PROFILE_REFUSED;
    return binding->Begin(s.stream, p, s.tune == "psnr", &picture);
}

int CH264FanOutCompressor::CoreEnd() {
    CAutoLock lock(this);
    binding->End();
    return RESULT_OK;
}

int CH264FanOutCompressor::Compress(CVideoSample* input, int, CVideoSample*& output, int& variant,
                                    int& pending) {
    CAutoLock lock(this);
    output = nullptr;
    const bool deliverOnly = pending < 0;
    if (!deliverOnly) {
        if (input != nullptr && input->HasDataReference())
            binding->EncodeFrame(input);
        else
            binding->Flush();
    }
    const int result = binding->GetVariantSample(output, variant);
    pending = binding->VariantSampleAvailable() ? INT32_MIN : 0;
    if (deliverOnly && result >= 0) return RESULT_OK;
    return result;
}

int CH264FanOutCompressor::GetVariantCount() {
    return binding->GetVariantCount();
}

int CH264FanOutCompressor::AddVariant(CCompressorVariant*& variant) const {
    return binding->AddVariant(variant);
}

int CH264FanOutCompressor::GetVariantSample(int index, CVideoSample*& sample) {
    CH264Variant* variant = binding->Variant(index);
    if (variant == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return variant->GetSample(sample);
}

int CH264FanOutCompressor::GetVariantSampleCount(int index) {
    CH264Variant* variant = binding->Variant(index);
    return variant != nullptr ? variant->GetSampleCount() : 0;
}

bool AddH264FanOutCompressorToCatalogue() {
    return ComponentCatalogue::AddClass<CVideoCompressor, CH264FanOutCompressor>(
        ComponentKind::VideoCompressor);
}

} // namespace Orvelle::Kiv
