#pragma once

#include "zRefCount.h"

class moMediaRecord;
class roBuffer2;
class roBufferGroup2;
class zRecord;

// What a plug-in renderer is asked to render: one time in microseconds.
struct ro_renderer_params {
    long long time;
};

// Base of every renderer a plug-in provides. It allocates its buffers from the
// buffer group it was made with, holding one reference on it for its life.
// The virtual operations and their order are the contract with separately
// built plug-ins.
class roRenderer2 : public zRefCount {
public:
    explicit roRenderer2(roBufferGroup2& group);
    ~roRenderer2() override;

    // The default format of a kind ('audo': 44,100 Hz, 2 channels, 16 bits;
    // 'vido': 320 x 240 'rgb '), other keys left alone; -1 for any other kind.
    virtual int OutputFormat(int kind, moMediaRecord& out, int unused);
    virtual int GetMediaType() = 0;
    virtual long long GetDuration();
    // -1: nothing rendered.
    virtual int Cue(roBuffer2** out, const ro_renderer_params& params);
    virtual int ChangeConfigurationSettings(const zRecord& settings, int unused, zRecord& out);
    virtual void EnteredScope();
    virtual void ExitedScope();

protected:
    roBufferGroup2& BufferGroup() const { return *m_group; }

private:
    roBufferGroup2* m_group;
};
