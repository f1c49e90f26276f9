// The virtual camera output's settings, kept in one hidden user encoder preset.
#include "bEncoderFormat.h"
#include "gxApp.h"
#include "gxEncoderPresets.h"

namespace {

struct VirtualCamera {
    gxEncoderFormatPreset* preset = nullptr;
    bEncoderFormatVideoVirtualCamera* video = nullptr;
    bEncoderFormatAudioVirtualCamera* audio = nullptr;
};

// The preset and its formats of the virtual-camera kinds, or false.
bool find(VirtualCamera& out) {
    out.preset = gxEncoderPresets::Default()->GetPresetForName(gxApp::kVirtualCameraPreset);
    bEncoderFormat* format = out.preset ? out.preset->GetFormat() : nullptr;
    if (!format) return false;
    out.video = dynamic_cast<bEncoderFormatVideoVirtualCamera*>(format->GetVideoFormat(0));
    out.audio = dynamic_cast<bEncoderFormatAudioVirtualCamera*>(format->GetAudioFormat(0));
    return out.video && out.audio;
}

} // namespace

int gxApp::CreateVirtualCameraPrefs() {
    gxEncoderPresets* store = gxEncoderPresets::Default();
    if (store->CreateNewUserPreset(bEncoderFormat::kVirtualCamera, kVirtualCameraPreset) != 0) return -1;
    VirtualCamera camera;
    if (!find(camera)) return -1;
    camera.preset->SetShowGui(false);
    camera.preset->SetGroupName("VirtualCamera");
    camera.preset->GetFormat()->SetOutputSystem("virtual-capture");
    camera.video->SetSize(640, 480);
    camera.video->SetMatchCanvas(true);
    camera.audio->SetAudioEnabled(false);
    camera.audio->SetOutputSharedMemory(false);
    camera.audio->SetOutputVirtualMicrophone(false);
    return store->SetEncoderPresetForName(kVirtualCameraPreset, camera.preset);
}

namespace {

// The preset, made with its defaults when it is missing.
bool find_or_create(gxApp& app, VirtualCamera& out) {
    if (gxEncoderPresets::Default()->GetPresetForName(gxApp::kVirtualCameraPreset)) return find(out);
    return app.CreateVirtualCameraPrefs() == 0 && find(out);
}

} // namespace

int gxApp::GetVirtualCameraVideoPrefs(unsigned& width, unsigned& height, bool& matchCanvas) {
    VirtualCamera camera;
    if (!find_or_create(*this, camera)) return -1;
    width = camera.video->Width();
    height = camera.video->Height();
    matchCanvas = camera.video->MatchCanvas();
    return 0;
}

int gxApp::SetVirtualCameraVideoPrefs(unsigned width, unsigned height, bool matchCanvas) {
    VirtualCamera camera;
    if (!find_or_create(*this, camera)) return -1;
    camera.video->SetSize(width, height);
    camera.video->SetMatchCanvas(matchCanvas);
    return gxEncoderPresets::Default()->SetEncoderPresetForName(kVirtualCameraPreset, camera.preset);
}

int gxApp::GetVirtualCameraAudioPrefs(bool* sharedMemory, bool* virtualMicrophone) {
    VirtualCamera camera;
    if (!find_or_create(*this, camera)) return -1;
    if (sharedMemory) *sharedMemory = camera.audio->OutputSharedMemory();
    if (virtualMicrophone) *virtualMicrophone = camera.audio->OutputVirtualMicrophone();
    return 0;
}

int gxApp::SetVirtualCameraAudioPrefs(const bool* sharedMemory, const bool* virtualMicrophone) {
    VirtualCamera camera;
    if (!find_or_create(*this, camera)) return -1;
    if (sharedMemory) {
        camera.audio->SetOutputSharedMemory(*sharedMemory);
        camera.audio->SetAudioEnabled(*sharedMemory);
    }
    if (virtualMicrophone) camera.audio->SetOutputVirtualMicrophone(*virtualMicrophone);
    return gxEncoderPresets::Default()->SetEncoderPresetForName(kVirtualCameraPreset, camera.preset);
}
