#include "roAudioSettings.h"

#include "roEventKeys.h"
#include "zRecord.h"

void roAudioSettings::SetMute(bool on) {
    if (!m_record) return;
    if (on)
        SetUndoableBool(*m_record, kRoMute, true);
    else
        UndoableRemoveID(*m_record, kRoMute);
}

bool roAudioSettings::MuteOn() const {
    return m_record && m_record->AsBool(kRoMute, false);
}

void roAudioSettings::SetVolume(float volume) {
    if (!m_record) return;
    if (volume != 1.0f)
        SetUndoableFloat(*m_record, kRoVolume, volume);
    else
        UndoableRemoveID(*m_record, kRoVolume);
}

float roAudioSettings::Volume() const {
    return m_record ? m_record->AsFloat(kRoVolume, 1.0f) : 1.0f;
}
