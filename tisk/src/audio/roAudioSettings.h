#pragma once

#include "roUndoableAccessor.h"

class zRecord;

// A layer's programme volume and mute, changed with undo. Without a record
// the getters answer the defaults and the setters do nothing. Volume 1.0 and
// mute off are the defaults and are stored as absent keys.
class roAudioSettings : public roUndoableAccessor {
public:
    roAudioSettings() = default;
    roAudioSettings(zRecord* record, zUndo* undo) : roUndoableAccessor(nullptr, undo), m_record(record) {}

    void SetRecord(zRecord* record) { m_record = record; }
    void SetMute(bool on);
    bool MuteOn() const;
    void SetVolume(float volume);
    float Volume() const;

private:
    zRecord* m_record = nullptr;
};
