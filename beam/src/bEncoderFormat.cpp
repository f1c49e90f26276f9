#include "bEncoderFormat.h"

#include "zRecord.h"
#include "zXML.h"

#include <cstring>

namespace {

bool is_tag(const zRecord& record, const char* tag) {
    const char* own = record.AsCString(zXML::kTagID, "");
    return own && std::strcmp(own, tag) == 0;
}

bool is_kind(const zRecord& record, const char* kind) {
    const char* own = record.AsCString("kind", "");
    return own && std::strcmp(own, kind) == 0;
}

} // namespace

void bEncoderFormatVideo::Read(const zRecord& record) {
    fWidth = record.AsUInt32(kWidth, 0);
    fHeight = record.AsUInt32(kHeight, 0);
}

void bEncoderFormatVideo::Write(zRecord& record) const {
    record.SetCString("kind", Kind());
    record.SetUInt32(kWidth, fWidth);
    record.SetUInt32(kHeight, fHeight);
}

void bEncoderFormatVideoVirtualCamera::Read(const zRecord& record) {
    bEncoderFormatVideo::Read(record);
    fMatchCanvas = record.AsBool("match_canvas", true);
}

void bEncoderFormatVideoVirtualCamera::Write(zRecord& record) const {
    bEncoderFormatVideo::Write(record);
    record.SetBool("match_canvas", fMatchCanvas);
}

void bEncoderFormatAudio::Read(const zRecord& record) {
    fEnabled = record.AsBool("enabled", false);
}

void bEncoderFormatAudio::Write(zRecord& record) const {
    record.SetCString("kind", Kind());
    record.SetBool("enabled", fEnabled);
}

void bEncoderFormatAudioVirtualCamera::Read(const zRecord& record) {
    bEncoderFormatAudio::Read(record);
    fSharedMemory = record.AsBool("output_shared_memory", false);
    fVirtualMicrophone = record.AsBool("output_virtual_microphone", false);
}

void bEncoderFormatAudioVirtualCamera::Write(zRecord& record) const {
    bEncoderFormatAudio::Write(record);
    record.SetBool("output_shared_memory", fSharedMemory);
    record.SetBool("output_virtual_microphone", fVirtualMicrophone);
}

bEncoderFormat::bEncoderFormat(const char* formatType) {
    if (formatType && std::strcmp(formatType, kVirtualCamera) == 0) {
        fVideo.push_back(std::make_unique<bEncoderFormatVideoVirtualCamera>());
        fAudio.push_back(std::make_unique<bEncoderFormatAudioVirtualCamera>());
    }
}

bEncoderFormat::~bEncoderFormat() = default;

bEncoderFormatVideo* bEncoderFormat::GetVideoFormat(int index) const {
    return index >= 0 && index < static_cast<int>(fVideo.size()) ? fVideo[size_t(index)].get() : nullptr;
}

bEncoderFormatAudio* bEncoderFormat::GetAudioFormat(int index) const {
    return index >= 0 && index < static_cast<int>(fAudio.size()) ? fAudio[size_t(index)].get() : nullptr;
}

void bEncoderFormat::Read(const zRecord& record) {
    fOutputSystem = record.AsCString("output_system", "");
    fVideo.clear();
    fAudio.clear();
    for (const zRecord* child : record.ChildList()) {
        if (is_tag(*child, "video")) {
            std::unique_ptr<bEncoderFormatVideo> video;
            if (is_kind(*child, "virtual_camera"))
                video = std::make_unique<bEncoderFormatVideoVirtualCamera>();
            else
                video = std::make_unique<bEncoderFormatVideo>();
            video->Read(*child);
            fVideo.push_back(std::move(video));
        } else if (is_tag(*child, "audio")) {
            std::unique_ptr<bEncoderFormatAudio> audio;
            if (is_kind(*child, "virtual_camera"))
                audio = std::make_unique<bEncoderFormatAudioVirtualCamera>();
            else
                audio = std::make_unique<bEncoderFormatAudio>();
            audio->Read(*child);
            fAudio.push_back(std::move(audio));
        }
    }
}

void bEncoderFormat::Write(zRecord& record) const {
    record.SetCString("output_system", fOutputSystem.Str());
    for (const auto& video : fVideo) {
        zRecord* child = new zRecord("video");
        video->Write(*child);
        record.AddChild(child);
    }
    for (const auto& audio : fAudio) {
        zRecord* child = new zRecord("audio");
        audio->Write(*child);
        record.AddChild(child);
    }
}
