#pragma once

#include "xCUnknown.h"

class moMediaRecord;
class roBuffer;
class roBufferGroup;
class roOutputDevice;
class zCritical;
class zRecord;
struct ro_render_plug;
struct ro_render_settings;

// Which last cued position LastTime answers.
enum ro_time_type : int {
    kRoLocalTime = 0,  // theater timescale
    kRoRenderTime = 1, // the renderer's own timescale
};

// Anything that fills render buffers for a point of the show. Made by the
// renderer factory, owned through its reference count (the renderer list
// holds one per installed renderer). The instruction processor asks for
// output buffers (AllocateBuffer), lets the renderer prepare them (Cue, maybe
// on the cue thread) and then draw (Render, on the ticker thread).
class roRenderer : public xCUnknown {
public:
    roRenderer();
    ~roRenderer() override;

    virtual long long Timescale();
    virtual long long Duration();
    virtual void Sleep();
    virtual void Wake();
    // One reference for the caller; null when the renderer cannot be duplicated.
    virtual roRenderer* Duplicate();
    virtual bool HasCueImplemenation();
    virtual bool ShouldCallCueForParameters(ro_render_plug* outputs, int count, ro_render_settings& settings);
    // The group's RequestBuffer with this renderer's id as the user.
    virtual int AllocateBuffer(roBufferGroup& group, const moMediaRecord& format, int sampleCount, int flags,
                               int bufferID, roBuffer** out);
    virtual int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
                       ro_render_settings& settings);
    virtual bool CanOutputFormat(const moMediaRecord& format);
    virtual long long LastTime(ro_time_type type);
    virtual int OutputFormat(moMediaRecord& out, int index);
    virtual bool CanMixDuringRender();
    virtual int ClassID() = 0;
    virtual int AttachedToBufferGroup(roBufferGroup* group);
    virtual void DetachFromBufferGroup();
    virtual void OutputDeviceGoingAway(roOutputDevice& device);
    // 0: the renderer writes its buffers' memory; 2: GPU textures; 0x20: a
    // buffer filter for the render session.
    virtual int BufferFlags();
    virtual bool DescribeReference(zRecord& out, bool brief);
    virtual int ChangeReference(const zRecord& reference);
    // -28 in the base.
    virtual int ChangeQuality(const zRecord& quality, const moMediaRecord* format);
    virtual int QueryInterface(const char* name, void** out);
    virtual int AddRef();
    virtual int Release();

    int RendererID() const { return m_rendererID; }
    // DoCue under the renderer's lock.
    int Cue(ro_render_plug* outputs, int count, ro_render_settings& settings);

    // The plug's picture: dimensions and colour space from the plug's format,
    // row bytes from the buffer; null without a buffer or a format.
    static unsigned char* LockImagePlug(ro_render_plug& plug, int* width, int* height, int* colourSpace,
                                        int* rowBytes);
    static void UnlockImagePlug(ro_render_plug& plug);
    // As LockImagePlug; when row bytes are asked for, they and the colour
    // space come from what the buffer holds.
    static unsigned char* LockImagePlugForReading(ro_render_plug& plug, int* width, int* height,
                                                  int* colourSpace, int* rowBytes);
    static void UnlockImagePlugForReading(ro_render_plug& plug);

protected:
    virtual int DoCue(ro_render_plug* outputs, int count, ro_render_settings& settings);

    zCritical* m_lock;

private:
    const int m_rendererID;
};
