#include "roBlackmagicDecklink.h"

#include "roInletta.h"

#include <strings.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr roInlettaMode kModes[] = {
    {"HD 1080p23.98", dlFourCC("23ps"), 1920, 1080, 23.98, false},
    {"HD 1080p24", dlFourCC("24ps"), 1920, 1080, 24, false},
    {"HD 1080i50", dlFourCC("Hi50"), 1920, 1080, 50, true},
    {"HD 1080i59.94", dlFourCC("Hi59"), 1920, 1080, 59.94, true},
    {"HD 1080i60", dlFourCC("Hi60"), 1920, 1080, 60, true},
    {"HD 1080p25", dlFourCC("Hp25"), 1920, 1080, 25, false},
    {"HD 1080p29.97", dlFourCC("Hp29"), 1920, 1080, 29.97, false},
    {"HD 1080p30", dlFourCC("Hp30"), 1920, 1080, 30, false},
    {"HD 1080p50", dlFourCC("Hp50"), 1920, 1080, 50, false},
    {"HD 1080p59.94", dlFourCC("Hp59"), 1920, 1080, 59.94, false},
    {"HD 1080p60", dlFourCC("Hp60"), 1920, 1080, 60, false},
    {"HD 720p50", dlFourCC("hp50"), 1280, 720, 50, false},
    {"HD 720p59.94", dlFourCC("hp59"), 1280, 720, 59.94, false},
    {"HD 720p60", dlFourCC("hp60"), 1280, 720, 60, false},
    {"23.98 NTSC", dlFourCC("nt23"), 720, 486, 23.98, true},
    {"SD 525i/59.94 NTSC", dlFourCC("ntsc"), 720, 486, 59.94, true},
    {"SD 625i/50 PAL", dlFourCC("pal "), 720, 576, 50, true},
};

// The order in which a configured name is matched: a longer name that
// begins like a shorter one never follows it.
constexpr const char* kMatchOrder[] = {
    "HD 1080i50",    "HD 1080i60",   "HD 1080p60",     "HD 1080i59.94",      "HD 1080p59.94", "HD 1080p23.98",
    "HD 1080p29.97", "HD 1080p24",   "HD 1080p25",     "HD 1080p30",         "HD 1080p50",    "HD 720p50",
    "HD 720p60",     "HD 720p59.94", "SD 625i/50 PAL", "SD 525i/59.94 NTSC", "23.98 NTSC",
};

const roInlettaMode* FindByName(const char* name) {
    for (const roInlettaMode& mode : kModes)
        if (std::strcmp(mode.name, name) == 0) return &mode;
    return nullptr;
}

} // namespace

const roInlettaMode* roInlettaFindMode(dlDisplayModeID code) {
    for (const roInlettaMode& mode : kModes)
        if (mode.code == code) return &mode;
    return nullptr;
}

const roInlettaMode* roInlettaModeAt(int index) {
    return index >= 0 && index < int(sizeof kModes / sizeof kModes[0]) ? &kModes[index] : nullptr;
}

roBlackmagicDecklink::roBlackmagicDecklink(roInletta* owner, dlDevice* device, const char* formatName)
    : m_device(device), m_formatName(formatName ? formatName : ""), m_owner(owner) {
    m_device->AddRef();
    void* attributes = nullptr;
    if (m_device->QueryInterface(dlIIDAttributes, &attributes) == dlOK && attributes) {
        bool detects = false;
        if (static_cast<dlAttributes*>(attributes)
                    ->GetFlag(dlAttributeSupportsInputFormatDetection, &detects) == dlOK &&
            detects)
            m_inputFlags = dlVideoInputEnableFormatDetection;
        static_cast<dlAttributes*>(attributes)->Release();
    }
    void* input = nullptr;
    if (m_device->QueryInterface(dlIIDInput, &input) == dlOK) m_input = static_cast<dlInput*>(input);
    m_mode = GetInitialDisplayMode(m_formatName.c_str());
}

roBlackmagicDecklink::~roBlackmagicDecklink() {
    if (m_input) m_input->Release();
    m_device->Release();
}

uint32_t roBlackmagicDecklink::AddRef() {
    return m_refCount.fetch_add(1, std::memory_order_acq_rel) + 1;
}

uint32_t roBlackmagicDecklink::Release() {
    const uint32_t left = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

dlDisplayModeID roBlackmagicDecklink::GetInitialDisplayMode(const char* name) {
    if (!name || !*name) {
        m_modeKnown = false;
        return dlFourCC("hp50");
    }
    for (const char* candidate : kMatchOrder)
        if (strncasecmp(name, candidate, std::strlen(candidate)) == 0) return FindByName(candidate)->code;
    return dlFourCC("Hi59");
}

bool roBlackmagicDecklink::DisplayModeToString(dlDisplayModeID code, std::string& name) {
    const roInlettaMode* mode = roInlettaFindMode(code);
    if (!mode) {
        name.clear();
        m_frameRate = 0;
        m_width = 1920;
        m_height = 1080;
        return false;
    }
    name = mode->name;
    m_frameRate = mode->rate;
    m_width = mode->width;
    m_height = mode->height;
    return true;
}

int roBlackmagicDecklink::Open() {
    if (!m_input) return -1;
    dlDisplayModeIterator* modes = nullptr;
    if (m_input->GetDisplayModeIterator(&modes) != dlOK || !modes) return -1;
    dlDisplayModeID mode = m_mode;
    for (;;) {
        bool supported = false;
        if (mode != 0 && m_input->DoesSupportVideoMode(mode, dlPixelFormat8BitYUV, m_inputFlags, &supported,
                                                       nullptr) == dlOK)
            break;
        dlDisplayMode* next = nullptr;
        if (modes->Next(&next) != dlOK || !next) {
            modes->Release();
            return -1;
        }
        mode = next->GetDisplayMode();
        next->Release();
    }
    modes->Release();
    if (m_input->EnableVideoInput(mode, dlPixelFormat8BitYUV, m_inputFlags) != dlOK) return -1;
    m_mode = mode;
    m_input->EnableAudioInput(dlAudioSampleRate48kHz, dlAudioSampleType16bitInteger, 2);
    m_input->SetCallback(this);
    if (m_input->StartStreams() != dlOK) return -1;
    if (AutoDetectVideo()) return 0;
    m_owner->DisplayModeChanged(m_mode);
    std::string name;
    m_owner->DisplayModeToString(name);
    m_owner->UpdateGlass2(name.c_str(), m_owner->DeinterlaceSetting());
    return 0;
}

bool roBlackmagicDecklink::SetNewDisplayFormat(const char* name) {
    if (!m_input) return false;
    const dlDisplayModeID code = GetInitialDisplayMode(name);
    if (code == m_mode) return false;
    m_input->StopStreams();
    m_input->SetCallback(nullptr);
    m_input->FlushStreams();
    m_input->DisableVideoInput();
    m_mode = code;
    // Let the card settle before it is asked for the new mode.
    std::this_thread::sleep_for(std::chrono::microseconds(300000));
    if (m_input->EnableVideoInput(code, dlPixelFormat8BitYUV, m_inputFlags) != dlOK) return false;
    m_input->SetCallback(this);
    m_input->StartStreams();
    return true;
}

int roBlackmagicDecklink::Close() {
    if (m_input) {
        m_input->StopStreams();
        m_input->SetCallback(nullptr);
        m_input->FlushStreams();
        m_input->DisableVideoInput();
        m_input->DisableAudioInput();
    }
    return 0;
}

bool roBlackmagicDecklink::GetInterlaced() {
    if (!m_modeKnown) return m_interlaced;
    const roInlettaMode* mode = roInlettaFindMode(m_mode);
    m_interlaced = mode && mode->interlaced;
    return m_interlaced;
}

dlResult roBlackmagicDecklink::VideoInputFormatChanged(uint32_t, dlDisplayMode* newMode, uint32_t) {
    if (!newMode || !m_input) return dlOK;
    const dlDisplayModeID code = newMode->GetDisplayMode();
    m_input->StopStreams();
    m_input->SetCallback(nullptr);
    m_input->FlushStreams();
    m_input->EnableVideoInput(code, dlPixelFormat8BitYUV, dlVideoInputEnableFormatDetection);
    m_input->SetCallback(this);
    m_input->StartStreams();
    if (code == m_mode) return dlOK;
    m_mode = code;
    m_owner->DisplayModeChanged(code);
    std::string name;
    m_owner->DisplayModeToString(name);
    m_owner->UpdateGlass2(name.c_str(), m_owner->DeinterlaceSetting());
    return dlOK;
}

dlResult roBlackmagicDecklink::VideoInputFrameArrived(dlVideoInputFrame* frame, dlAudioInputPacket* packet) {
    if (frame) {
        const int32_t height = frame->GetHeight();
        const int32_t width = frame->GetWidth();
        const int32_t rowBytes = frame->GetRowBytes();
        if (!m_modeKnown) {
            dlAncillaryData* ancillary = nullptr;
            if (frame->GetAncillaryData(&ancillary) == dlOK && ancillary) {
                m_mode = ancillary->GetDisplayMode();
                ancillary->Release();
            }
            m_modeKnown = true;
        }
        void* bytes = nullptr;
        // A frame without pixels or with a size that does not add up is
        // not passed on.
        if (frame->GetBytes(&bytes) == dlOK && bytes && height > 0 && width > 0 && rowBytes >= width * 2)
            m_owner->CaptureFrame(m_mode, width, height, rowBytes, static_cast<const uint8_t*>(bytes));
    }
    if (packet) {
        void* data = nullptr;
        if (packet->GetBytes(&data) == dlOK && data)
            m_owner->SetAudioBuffer(data, packet->GetSampleFrameCount() * 4);
    }
    return dlOK;
}
