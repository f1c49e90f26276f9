#include "DeckpourDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::string DeckpourCut(const char* text, size_t limit) {
    std::string out(text ? text : "");
    if (out.size() <= limit) return out;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80)
        --end;
    return out.substr(0, end);
}

DeckpourDevice::DeckpourDevice(dlDevice* device) : fDevice(device) {
    if (fDevice) fDevice->AddRef();
}

DeckpourDevice::~DeckpourDevice() {
    DisconnectOutput();
    if (fDevice) fDevice->Release();
}

bool DeckpourDevice::GetOutputDevices(std::vector<std::unique_ptr<DeckpourDevice>>& out) {
    dlIterator* iterator = CreateDeckLinkIteratorInstance();
    if (!iterator) return false;
    dlDevice* device = nullptr;
    while (iterator->Next(&device) == dlOK && device) {
        auto made = std::make_unique<DeckpourDevice>(device);
        device->Release(); // the iterator's reference; the device keeps its own
        if (made->Initialize()) out.push_back(std::move(made));
        device = nullptr;
    }
    iterator->Release();
    return true;
}

bool DeckpourDevice::Initialize() {
    char* name = nullptr;
    if (!fDevice || fDevice->GetDisplayName(&name) != dlOK || !name) return false;
    fName = DeckpourCut(name, 62);
    std::free(name);
    void* output = nullptr;
    if (fDevice->QueryInterface(dlIIDOutput, &output) != dlOK || !output) return false; // input-only card
    auto* playing = static_cast<dlOutput*>(output);
    dlDisplayModeIterator* modes = nullptr;
    if (playing->GetDisplayModeIterator(&modes) != dlOK || !modes) {
        playing->Release();
        return false;
    }
    dlDisplayMode* mode = nullptr;
    while (modes->Next(&mode) == dlOK && mode) {
        char* modeName = nullptr;
        if (mode->GetName(&modeName) == dlOK && modeName) {
            auto made = std::make_unique<DeckpourDisplayMode>();
            made->name = DeckpourCut(modeName, 62);
            std::free(modeName);
            made->width = mode->GetWidth();
            made->height = mode->GetHeight();
            made->displayModeId = mode->GetDisplayMode();
            dlTimeValue duration = 0;
            dlTimeScale scale = 0;
            mode->GetFrameRate(&duration, &scale);
            made->timeScale = static_cast<int32_t>(scale);
            const bool fields = made->displayModeId == dlFourCC("Hi50") || made->displayModeId == dlFourCC("Hi59") ||
                                made->displayModeId == dlFourCC("Hi60");
            made->frameDuration = static_cast<int32_t>(fields ? duration / 2 : duration);
            fModes.push_back(std::move(made));
        }
        mode->Release();
        mode = nullptr;
    }
    modes->Release();
    playing->Release();
    if (!fModes.empty()) fDisplayMode = 1;
    return true;
}

const DeckpourDisplayMode* DeckpourDevice::CurrentMode() const {
    if (fDisplayMode < 1 || fDisplayMode > static_cast<int32_t>(fModes.size())) return nullptr;
    return fModes[static_cast<size_t>(fDisplayMode - 1)].get();
}

bool DeckpourDevice::SetDisplayMode(int32_t index) {
    if (index < 1 || index > static_cast<int32_t>(fModes.size())) return false;
    fDisplayMode = index;
    return true;
}

bool DeckpourDevice::ConnectOutput() {
    if (fOutput || fFrame || !fDevice) return false;
    void* configuration = nullptr;
    if (fDevice->QueryInterface(dlIIDConfiguration, &configuration) == dlOK && configuration) {
        auto* settings = static_cast<dlConfiguration*>(configuration);
        settings->SetInt(dlConfigVideoOutputConversionMode, dlVideoOutputConversionNone);
        settings->SetFlag(dlConfigFieldFlickerRemoval, false);
        settings->SetFlag(dlConfigLowLatencyVideoOutput, true);
        settings->Release();
    }
    void* output = nullptr;
    const DeckpourDisplayMode* mode = CurrentMode();
    if (!mode || fDevice->QueryInterface(dlIIDOutput, &output) != dlOK || !output) {
        DisconnectOutput();
        return false;
    }
    fOutput = static_cast<dlOutput*>(output);
    if (fOutput->EnableVideoOutput(mode->displayModeId, 0) != dlOK ||
        fOutput->EnableAudioOutput(dlAudioSampleRate48kHz, dlAudioSampleType16bitInteger, 2,
                                   dlAudioOutputStreamContinuous) != dlOK) {
        DisconnectOutput();
        return false;
    }
    return true;
}

void DeckpourDevice::DisconnectOutput() {
    if (fOutput) {
        fOutput->DisableVideoOutput();
        fOutput->DisableAudioOutput();
        fOutput->Release();
        fOutput = nullptr;
    }
    if (fFrame) {
        fFrame->Release();
        fFrame = nullptr;
    }
}

bool DeckpourDevice::DisplayFrame(const void* data, int32_t size, int32_t rowBytes) {
    if (!fOutput) return true;
    if (!fFrame) {
        const DeckpourDisplayMode* mode = CurrentMode();
        if (!mode || fOutput->CreateVideoFrame(mode->width, mode->height, rowBytes, dlPixelFormat8BitYUV, 0, &fFrame) !=
                         dlOK)
            return false;
    }
    void* bytes = nullptr;
    if (!data || size < 0 || fFrame->GetBytes(&bytes) != dlOK || !bytes) return false;
    // The frame was made at the first picture: never written past its end.
    const size_t room = static_cast<size_t>(fFrame->GetRowBytes()) * static_cast<size_t>(fFrame->GetHeight());
    std::memcpy(bytes, data, std::min(room, static_cast<size_t>(size)));
    return fOutput->DisplayVideoFrameSync(fFrame) == dlOK;
}

bool DeckpourDevice::PlayAudio(const void* data, int32_t size) {
    if (!fOutput) return true;
    if (!data || size < 0) return false;
    const uint32_t frames = static_cast<uint32_t>(size) / 4;
    uint32_t written = 0;
    if (fOutput->WriteAudioSamplesSync(data, frames, &written) != dlOK) return false;
    return written == frames;
}

std::string DeckpourDevice::Menu() const {
    const bool connected = IsConnected();
    std::string menu = "<menu>\n";
    menu += "<menu_item action=\"start\" checked=\"0\"> <title lang=\"en\" value=\"";
    menu += connected ? "Stop Output" : "Start Output";
    menu += "\"/> </menu_item>\n<menu_sep/>\n";
    for (size_t i = 0; i < fModes.size(); ++i) {
        menu += "<menu_item action=\"";
        menu += connected ? "disabled" : "displaymode_" + std::to_string(i + 1);
        menu += "\" checked=\"";
        menu += static_cast<int32_t>(i + 1) == fDisplayMode ? "1" : "0";
        menu += "\"> <title lang=\"en\" value=\"";
        menu += fModes[i]->name;
        menu += "\"/> </menu_item>\n";
    }
    menu += "</menu>";
    return menu;
}
