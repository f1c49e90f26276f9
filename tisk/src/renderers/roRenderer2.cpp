#include "roRenderer2.h"

#include "moMediaRecord.h"
#include "roBufferGroup2.h"

roRenderer2::roRenderer2(roBufferGroup2& group) : m_group(&group) {
    m_group->AddRef();
}

roRenderer2::~roRenderer2() {
    m_group->Release();
}

int roRenderer2::OutputFormat(int kind, moMediaRecord& out, int) {
    if (static_cast<unsigned>(kind) == kMoAudio) {
        out.SetInt32(kMoType, static_cast<int>(kMoAudio));
        out.SetInt32(kMoSampleRate, 44100);
        out.SetInt32(kMoChannels, 2);
        out.SetInt32(kMoBitsPerSample, 16);
        return 0;
    }
    if (static_cast<unsigned>(kind) == kMoVideo) {
        out.SetInt32(kMoType, static_cast<int>(kMoVideo));
        out.SetInt32(kMoWidth, 320);
        out.SetInt32(kMoHeight, 240);
        out.SetInt32(kMoColourSpace, static_cast<int>(z4CC("rgb ")));
        return 0;
    }
    return -1;
}

long long roRenderer2::GetDuration() {
    return 0;
}

int roRenderer2::Cue(roBuffer2**, const ro_renderer_params&) {
    return -1;
}

int roRenderer2::ChangeConfigurationSettings(const zRecord&, int, zRecord&) {
    return 0;
}

void roRenderer2::EnteredScope() {}

void roRenderer2::ExitedScope() {}
