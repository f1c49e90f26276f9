#include "OutputSDKTarget.h"

#include "KivcoreVideoUtil.h"
#include "OutputSDKLibrary.h"
#include "moAudioConverter.h"
#include "moOutputAccessor.h"
#include "zBuffer.h"
#include "zCritical.h"
#include "zTrace.h"
#include "zXML.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kRGB3 = z4CC("rgb3");
constexpr uint32_t kUYVY = z4CC("uyvy");
constexpr uint32_t kH264 = z4CC("H264");
constexpr uint32_t kAAC = z4CC("AAC.");
constexpr int kRGB = static_cast<int>(z4CC("rgb "));
constexpr int k2VUY = static_cast<int>(z4CC("2vuy"));

void trace_first(const char* what, const zRecord& record) {
    zBuffer text;
    zXML::RecordToBuffer(text, record, zXML::kAttributes, true);
    zTrace::Default()->TraceNote("OutputSDKTarget: first %s buffer:\n%s\n", what,
                                 text.GetData() ? reinterpret_cast<const char*>(text.GetData()) : "");
}

// The plug-in's notifications carry nothing the host acts on.
void ignore_notification(const char*, const char*, HVP_OutputNotificationLevel) {}

struct Locked {
    explicit Locked(zCritical* c) : critical(c) { critical->Begin(); }
    ~Locked() { critical->End(); }
    zCritical* critical;
};

} // namespace

// --- the formats of one output

OutputSDKPresetFormat::OutputSDKPresetFormat(const char* name, const char* presetSettings)
    : fName(name ? name : ""), fPresetSettings(presetSettings ? presetSettings : "") {}

int OutputSDKPresetFormat::AddVideoFormat(const HVPO_VideoFormatDescription& description) {
    if (description.formatCode == kH264 && !description.compressedExtra) return -1;
    HVPO_VideoFormatDescription copy = description;
    if (description.compressedExtra) {
        fExtras.emplace_back(new uint8_t[16]);
        std::memcpy(fExtras.back().get(), description.compressedExtra, 16);
        copy.compressedExtra = fExtras.back().get();
    }
    fVideo.push_back(copy);
    return 0;
}

int OutputSDKPresetFormat::AddAudioFormat(const HVPO_AudioFormatDescription& description) {
    if (description.formatCode == kAAC && !description.compressedExtra) return -1;
    HVPO_AudioFormatDescription copy = description;
    if (description.compressedExtra) {
        fExtras.emplace_back(new uint8_t[16]);
        std::memcpy(fExtras.back().get(), description.compressedExtra, 16);
        copy.compressedExtra = fExtras.back().get();
    }
    fAudio.push_back(copy);
    return 0;
}

void OutputSDKPresetFormat::GetEncodedVideoFormat(moMediaRecord& out) const {
    out.SetInt32(kMoType, static_cast<int>(kMoVideo));
    if (fVideo.empty()) return;
    const HVPO_VideoFormatDescription& v = fVideo.front();
    out.SetInt32(kMoWidth, v.width);
    out.SetInt32(kMoHeight, v.height);
    out.SetFloat(kMoFPS, v.frameDuration ? static_cast<float>(v.timescale) / static_cast<float>(v.frameDuration) : 0.0f);
    out.SetInt64(kMoTimescale, v.timescale);
    out.SetInt32(kMoColourSpace, v.formatCode == kRGB3 ? kRGB : k2VUY);
    if (v.formatCode == kH264) out.SetCString(kMoCodecName, "H264");
    out.SetBytesPerRowBasedOnFormat();
}

void OutputSDKPresetFormat::GetEncodedAudioFormat(moMediaRecord& out) const {
    out.SetInt32(kMoType, static_cast<int>(kMoAudio));
    if (fAudio.empty()) return;
    const HVPO_AudioFormatDescription& a = fAudio.front();
    out.SetInt32(kMoSampleRate, a.sampleRate);
    out.SetInt32(kMoChannels, a.channels);
    out.SetInt32(kMoBitsPerSample, a.bitsPerSample);
}

extern "C" int OutputSDK_RequestVideoFormatProc(const HVPO_VideoFormatDescription* description, void* context) {
    if (!context) return 0;
    if (!description) return -1;
    return static_cast<OutputSDKPresetFormat*>(context)->AddVideoFormat(*description) == 0 ? 1 : -1;
}

extern "C" int OutputSDK_RequestAudioFormatProc(const HVPO_AudioFormatDescription* description, void* context) {
    if (!context) return 0;
    if (!description) return -1;
    return static_cast<OutputSDKPresetFormat*>(context)->AddAudioFormat(*description) == 0 ? 1 : -1;
}

bool is_media_format_compatible(const moMediaRecord& a, const moMediaRecord& b) {
    if (a.MediaType() == static_cast<int>(kMoAudio))
        return a.Channels() == b.Channels() && a.SampleRate() == b.SampleRate() &&
               a.BitsPerSample() == b.BitsPerSample();
    if (a.MediaType() == static_cast<int>(kMoVideo))
        return a.Width() == b.Width() && a.Height() == b.Height() && a.ColourSpace() == b.ColourSpace() &&
               a.AsFloat(kMoFPS, 0) == b.AsFloat(kMoFPS, 0) &&
               a.AsInt64(kMoTimescale, 0) == b.AsInt64(kMoTimescale, 0) && a.BytesPerRow() == b.BytesPerRow() &&
               std::strcmp(a.AsCString(kMoCodecName, ""), b.AsCString(kMoCodecName, "")) == 0;
    return false;
}

// --- the target

OutputSDKTarget::OutputSDKTarget(OutputTargetFactory* factory, OutputSDKLibrary* library)
    : OutputTarget(factory), fLibrary(library), fCritical(zCritical::Factory('o')) {}

OutputSDKTarget::~OutputSDKTarget() {
    WriteLock();
    fVideoConversion.clear();
    fAudioConversion.clear();
    fAudioConverter.reset();
    WriteUnlock();
    {
        Locked hold(fCritical);
        fFormats.clear();
    }
    delete fCritical;
}

int OutputSDKTarget::CanOutputFormat(moMediaRecord& format, bool) {
    if (format.MediaType() == static_cast<int>(kMoVideo))
        return format.ColourSpace() == k2VUY || format.ColourSpace() == kRGB ? 0 : -1;
    if (format.MediaType() == static_cast<int>(kMoAudio)) return format.SampleRate() == 48000 ? 0 : -1;
    return 0;
}

int OutputSDKTarget::SetFormat(const moMediaRecord& format) {
    WriteLock();
    if (format.MediaType() == static_cast<int>(kMoVideo) && !fVideoStarted) fInputVideo = format;
    if (format.MediaType() == static_cast<int>(kMoAudio) && !fAudioStarted) fInputAudio = format;
    WriteUnlock();
    return 0;
}

bool OutputSDKTarget::SupportsOutputSystem(const char* name) const {
    return name && std::strcmp(name, fLibrary->PluginName()) == 0;
}

bool OutputSDKTarget::HoldsOutput(const char* outputId) const {
    Locked hold(fCritical);
    return fFormats.count(zString(outputId ? outputId : "")) != 0;
}

int OutputSDKTarget::Create(const std::vector<const create_record*>& records, zRecord&) {
    WriteLock();
    int result = 0;
    {
        Locked hold(fCritical);
        for (const create_record* record : records)
            if (!record || !fFormats.count(record->guid)) result = -1;
    }
    WriteUnlock();
    return result;
}

int OutputSDKTarget::Destroy(const char* guid) {
    WriteLock();
    int result = -1;
    {
        Locked hold(fCritical);
        auto it = fFormats.find(zString(guid ? guid : ""));
        if (it != fFormats.end()) {
            fFormats.erase(it);
            result = 0;
        }
    }
    WriteUnlock();
    return result;
}

int OutputSDKTarget::Connect(const char* guid, const zRecord& destination, zRecord&) {
    WriteLock();
    int result = -1;
    {
        Locked hold(fCritical);
        auto it = fFormats.find(zString(guid ? guid : ""));
        if (it != fFormats.end()) {
            const moOutputAccessor output(destination);
            result = fLibrary->ConnectOutput(it->first.Str(), it->second->PresetSettings(),
                                             output.OutputSDKDescription(), ignore_notification) == 0
                         ? 0
                         : kErrConnectRefused;
        }
    }
    WriteUnlock();
    return result;
}

int OutputSDKTarget::Disconnect(const char* guid, zRecord&) {
    WriteLock();
    fLibrary->DisconnectOutput(guid);
    WriteUnlock();
    return 0;
}

void OutputSDKTarget::AddPresetFormat(OutputSDKPresetFormat* format) {
    if (!format) return;
    Locked hold(fCritical);
    if (fFormats.empty()) {
        format->GetEncodedVideoFormat(fEncodedVideo);
        format->GetEncodedAudioFormat(fEncodedAudio);
        fInputVideo = fEncodedVideo;
        fInputAudio = fEncodedAudio;
    }
    fFormats[zString(format->Name())].reset(format);
}

void OutputSDKTarget::RemovePresetFormat(const char* outputId) {
    Locked hold(fCritical);
    fFormats.erase(zString(outputId ? outputId : ""));
}

int OutputSDKTarget::VideoBufferProduced(Buffer* buffer) {
    if (!buffer) return 0;
    BeginOutputWrite();
    if (!fFirstVideoLogged) {
        trace_first("video", *buffer);
        fFirstVideoLogged = true;
    }
    const int inputSpace = fInputVideo.ColourSpace(), encodedSpace = fEncodedVideo.ColourSpace();
    if (!fVideoStarted) {
        if (encodedSpace != inputSpace)
            fVideoConversion.assign(static_cast<size_t>(std::max(fEncodedVideo.Height(), 0)) *
                                        static_cast<size_t>(std::max(fEncodedVideo.BytesPerRow(), 0)),
                                    0);
        fVideoStarted = true;
    }
    const int width = fInputVideo.Width(), height = fInputVideo.Height(), inputRow = fInputVideo.BytesPerRow();
    HVPO_VideoOutputBuffer record{};
    record.pixelFormat = encodedSpace == kRGB ? kRGB3 : kUYVY;
    record.width = width;
    record.height = height;
    record.bytesPerRow = inputRow;
    record.time = buffer->Time();
    record.timescale = static_cast<int32_t>(fInputVideo.AsInt64(kMoTimescale, 0));
    bool deliver = true;
    if (!fVideoConversion.empty()) {
        const int encodedRow = fEncodedVideo.BytesPerRow();
        // Only the area both formats have: a picture larger than the plug-in's
        // format is never written past the conversion buffer, and a short
        // frame is never read past its end.
        const int rows = std::min(height, fEncodedVideo.Height());
        const int columns = std::min(width, fEncodedVideo.Width());
        const bool whole = inputRow > 0 && rows > 0 && static_cast<uint64_t>(inputRow) * static_cast<uint64_t>(rows) <=
                                                           buffer->Size();
        if (!whole) {
            deliver = false;
        } else if (inputSpace == kRGB && encodedSpace == k2VUY) {
            Orvelle::Kiv::KivcoreVideoUtil::ConvertRGB32To2VUY(buffer->Data(), inputRow, columns, rows, fVideoConversion.data(),
                                                 encodedRow);
        } else if (inputSpace == k2VUY && encodedSpace == kRGB) {
            Orvelle::Kiv::KivcoreVideoUtil::Convert2VUYToRGB32(buffer->Data(), inputRow, columns, rows, fVideoConversion.data(),
                                                 encodedRow);
        }
        record.data = fVideoConversion.data();
        record.size = static_cast<int32_t>(fVideoConversion.size());
        record.bytesPerRow = encodedRow;
    } else {
        record.data = buffer->Data();
        record.size = static_cast<int32_t>(buffer->Size());
    }
    if (deliver) {
        Locked hold(fCritical);
        for (const auto& entry : fFormats)
            for (const HVPO_VideoFormatDescription& v : entry.second->VideoFormats())
                if (v.dataFunction) v.dataFunction(entry.first.Str(), v.dataContext, &record);
    }
    EndOutputWrite();
    return 0;
}

int OutputSDKTarget::AudioBufferProduced(Buffer* buffer, long long, unsigned frames) {
    if (!buffer) return 0;
    BeginOutputWrite();
    if (!fFirstAudioLogged) {
        trace_first("audio", *buffer);
        fFirstAudioLogged = true;
    }
    if (!fAudioStarted) {
        const int inputRate = fInputAudio.SampleRate(), encodedRate = fEncodedAudio.SampleRate();
        if (encodedRate != inputRate && inputRate > 0) {
            std::unique_ptr<moAudioConverter> converter(moAudioConverter::Factory());
            if (int error = converter->Init(fInputAudio, fEncodedAudio)) {
                EndOutputWrite();
                return error; // dropped; the next block tries again
            }
            const double bytes = (fEncodedAudio.BitsPerSample() / 8.0) * fEncodedAudio.Channels() *
                                 (static_cast<double>(encodedRate) * frames / inputRate);
            fAudioConversion.assign(static_cast<size_t>(static_cast<uint32_t>(bytes)), 0);
            fAudioConverter = std::move(converter);
        }
        fAudioStarted = true;
    }
    HVPO_AudioOutputBuffer record{};
    record.sampleFormat = z4CC("fpcm");
    record.channels = fEncodedAudio.Channels();
    record.bitsPerSample = fEncodedAudio.BitsPerSample();
    record.time = buffer->Time();
    record.timescale = static_cast<int32_t>(buffer->AsInt64(kMoTimescale, 0));
    if (fAudioConverter) {
        int outFrames = 0, outBytes = 0;
        const int size = static_cast<int>(buffer->Size());
        const int error = fAudioConverter->Convert(static_cast<const unsigned char*>(buffer->Data()),
                                                   fAudioConversion.data(), size, size,
                                                   static_cast<int>(fAudioConversion.size()), outFrames, outBytes);
        if (error) {
            EndOutputWrite();
            return error;
        }
        record.data = fAudioConversion.data();
        record.size = static_cast<int32_t>(fAudioConversion.size());
    } else {
        record.data = buffer->Data();
        record.size = static_cast<int32_t>(buffer->Size());
    }
    {
        Locked hold(fCritical);
        for (const auto& entry : fFormats)
            for (const HVPO_AudioFormatDescription& a : entry.second->AudioFormats())
                if (a.dataFunction) a.dataFunction(entry.first.Str(), a.dataContext, &record);
    }
    EndOutputWrite();
    return 0;
}

// --- the factory

OutputSDKTargetFactory::OutputSDKTargetFactory(gxAppFunctions* appFunctions, ePurse* purse,
                                               OutputSDKLibrary* library)
    : fCritical(zCritical::Factory('o')), fAppFunctions(appFunctions), fPurse(purse), fLibrary(library) {}

OutputSDKTargetFactory::~OutputSDKTargetFactory() {
    fClosing = true;
    {
        Locked hold(fCritical);
        fTargets.clear();
    }
    delete fCritical;
}

int OutputSDKTargetFactory::CreateCompatibleOutputTarget(const char* guid, const zRecord& media, OutputTarget** out) {
    if (!out || !fLibrary) return -1;
    if (std::strcmp(media.AsCString("output_system", ""), fLibrary->PluginName()) != 0) return -1;
    auto format = std::make_unique<OutputSDKPresetFormat>(guid, media.AsCString("output_sdk_preset_xml", ""));
    if (fLibrary->RequestVideoFormatsForPreset(guid, format->PresetSettings(), OutputSDK_RequestVideoFormatProc,
                                               format.get()) != 0 ||
        format->VideoFormats().empty())
        return -1;
    if (fLibrary->RequestAudioFormatsForPreset(guid, format->PresetSettings(), OutputSDK_RequestAudioFormatProc,
                                               format.get()) != 0 ||
        format->AudioFormats().empty())
        return -1;
    Locked hold(fCritical);
    moMediaRecord video, audio;
    format->GetEncodedVideoFormat(video);
    format->GetEncodedAudioFormat(audio);
    for (OutputSDKTarget* target : fTargets) {
        if (is_media_format_compatible(target->GetEncodedVideoFormat(), video) &&
            is_media_format_compatible(target->GetEncodedAudioFormat(), audio)) {
            target->AddRef();
            target->AddPresetFormat(format.release());
            *out = target;
            return 0;
        }
    }
    auto* target = new OutputSDKTarget(this, fLibrary);
    target->AddPresetFormat(format.release());
    fTargets.push_back(target);
    *out = target;
    return 0;
}

void OutputSDKTargetFactory::GetDescription(outputtarget_factory_description& out) {
    std::memset(&out, 0, sizeof out);
    zString name;
    if (fLibrary) fLibrary->GetOutputGroupDisplayName("en", name);
    std::snprintf(out.name, sizeof out.name, "%s", name.Str());
    std::snprintf(out.guid, sizeof out.guid, "%s", kGUID);
}

void OutputSDKTargetFactory::remove_output_target(OutputTarget* target) {
    if (fClosing) return;
    Locked hold(fCritical);
    fTargets.erase(std::remove(fTargets.begin(), fTargets.end(), target), fTargets.end());
}
