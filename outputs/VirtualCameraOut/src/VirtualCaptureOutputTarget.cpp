#include "VirtualCaptureOutputTarget.h"

#include "SharedMemoryMediaWriter.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "zTrace.h"
#include "zXML.h"

#include <cstring>

namespace {

constexpr unsigned int k2vuy = z4CC("2vuy");
constexpr unsigned int kRGB = z4CC("rgb ");

} // namespace

VirtualCaptureOutputTarget::VirtualCaptureOutputTarget(OutputTargetFactory* factory, const char* restrictions)
    : OutputTarget(factory), fRestrictions(restrictions ? restrictions : "") {
    fEncodedVideo.SetInt32(kMoColourSpace, static_cast<int>(k2vuy));
}

VirtualCaptureOutputTarget::~VirtualCaptureOutputTarget() = default;

void VirtualCaptureOutputTarget::ConfigureFromPreset(const zRecord& media) {
    for (int i = 0; i < media.ChildCount(); ++i) {
        const zRecord* child = media.Child(static_cast<unsigned>(i));
        if (!child) continue;
        const moMediaRecord track(*child);
        zBuffer text;
        if (zXML::RecordToBuffer(text, track, zXML::kAttributes, true) == 0 && text.GetData())
            zTrace::Default()->TraceNote("VirtualCaptureOutputTarget preset track %s\n",
                                         reinterpret_cast<const char*>(text.GetData()));
        if (!track.AsBool(kMoEnabled, false)) continue;
        if (track.MediaType() == static_cast<int>(kMoVideo)) {
            fEncodedVideo.SetInt32(kMoWidth, track.Width());
            fEncodedVideo.SetInt32(kMoHeight, track.Height());
            fEncodedVideo.SetFloat(kMoFPS, 30.0f);
            fEncodedVideo.SetInt64(kMoTimescale, 3000);
            fEncodedVideo.SetBytesPerRowBasedOnFormat();
            fInputVideo = fEncodedVideo;
        } else if (track.MediaType() == static_cast<int>(kMoAudio)) {
            fOutputsAudio = track.AsBool("output_shared_memory", false);
        }
    }
    fInputAudio = fEncodedAudio;
}

int VirtualCaptureOutputTarget::CanOutputFormat(moMediaRecord& format, bool) {
    if (format.MediaType() != static_cast<int>(kMoVideo)) return 0;
    const auto colour = static_cast<unsigned int>(format.ColourSpace());
    return colour == k2vuy || colour == kRGB ? 0 : -1;
}

int VirtualCaptureOutputTarget::SetFormat(const moMediaRecord& format) {
    WriteLock();
    if (format.MediaType() == static_cast<int>(kMoVideo)) {
        fInputVideo = format;
        fVideoFormatSent = false;
    } else if (format.MediaType() == static_cast<int>(kMoAudio)) {
        fInputAudio = format;
        fAudioFormatSent = false;
    }
    WriteUnlock();
    return 0;
}

bool VirtualCaptureOutputTarget::SupportsOutputSystem(const char* name) const {
    return name && std::strcmp(name, "virtual-capture") == 0;
}

int VirtualCaptureOutputTarget::Create(const std::vector<const create_record*>&, zRecord&) {
    WriteLock();
    WriteUnlock();
    return 0;
}

int VirtualCaptureOutputTarget::Destroy(const char*) {
    WriteLock();
    WriteUnlock();
    return 0;
}

int VirtualCaptureOutputTarget::Connect(const char*, const zRecord&, zRecord&) {
    WriteLock();
    const char* text = fRestrictions.Length() > 0 ? fRestrictions.Str() : "*";
    fWriter.reset();
    fWriter = std::make_unique<SharedMemoryMediaWriter>(text);
    fVideoFormatSent = fAudioFormatSent = false;
    WriteUnlock();
    return 0;
}

int VirtualCaptureOutputTarget::Disconnect(const char*, zRecord&) {
    WriteLock();
    fWriter.reset();
    fVideoFormatSent = fAudioFormatSent = false;
    WriteUnlock();
    return 0;
}

int VirtualCaptureOutputTarget::VideoBufferProduced(Buffer* buffer) {
    if (!buffer) return 0;
    BeginOutputWrite();
    int result = 0;
    if (fWriter) {
        if (!fVideoFormatSent) {
            // Whether the channel converts ('rgb ') or copies ('2vuy') what it is given.
            zBuffer text;
            if (zXML::RecordToBuffer(text, fInputVideo, zXML::kAttributes, true) == 0 && text.GetData())
                zTrace::Default()->TraceNote("VirtualCaptureOutputTarget video %s\n",
                                             reinterpret_cast<const char*>(text.GetData()));
            fWriter->SetVideoFormat(fInputVideo);
            fVideoFormatSent = true;
        }
        result = fWriter->WriteVideo(
            buffer->Data(), static_cast<long long>(buffer->AsUInt64(Buffer::kTime, 0)), buffer->Size());
    }
    EndOutputWrite();
    return result;
}

int VirtualCaptureOutputTarget::AudioBufferProduced(Buffer* buffer, long long time, unsigned frames) {
    if (!fOutputsAudio || !buffer) return 0;
    BeginOutputWrite();
    int result = 0;
    if (fWriter) {
        if (!fAudioFormatSent) {
            fWriter->SetAudioFormat(fInputAudio);
            fAudioFormatSent = true;
        }
        result = fWriter->WriteAudio(buffer->Data(), time, buffer->Size(), frames);
    }
    EndOutputWrite();
    return result;
}
