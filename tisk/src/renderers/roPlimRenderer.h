#pragma once

#include "roDataFlow.h"
#include "roRenderer.h"
#include "roRendererFactory.h"
#include "xCUnknown.h"
#include "zRecord.h"
#include "zRefCount.h"

#include <memory>
#include <vector>

class moAppFunctions;
class moMovie;
class moStream;
class zCritical;

// The render and local times of the last cue, shared by a file renderer and
// its duplicates.
class _ro_plim_time : public zRefCount {
public:
    long long renderTime = 0; // the renderer's timescale
    long long localTime = 0;  // the theater's timescale
};

// The renderer of one track of a media file: seeks the track's stream to the
// time the timeline asks for and reads one sample into the output buffer.
class roPlimRenderer : public roRenderer, public roXIDataFlowNotification {
public:
    // Takes over one reference of stream and of movie; shares the times of
    // another renderer when given.
    roPlimRenderer(int track, moStream* stream, moMovie* movie, _ro_plim_time* shared);
    ~roPlimRenderer() override;

    // The mold that makes file renderers (one reference for the factory).
    static roXIFactoryMold* FactoryMaker(const zRecord& settings, moAppFunctions& app);

    int Concrete_QueryInterface(const char* name, void** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN
    long long Timescale() override;
    long long Duration() override;
    void Sleep() override;
    void Wake() override;
    roRenderer* Duplicate() override;
    bool HasCueImplemenation() override { return true; }
    bool ShouldCallCueForParameters(ro_render_plug* outputs, int count,
                                    ro_render_settings& settings) override;
    bool CanOutputFormat(const moMediaRecord& format) override;
    long long LastTime(ro_time_type type) override;
    int OutputFormat(moMediaRecord& out, int index) override;
    bool CanMixDuringRender() override { return false; }
    int ClassID() override;
    bool DescribeReference(zRecord& out, bool brief) override;

    void InstallDataFlowFunctor(roDataFlowFunctor* functor) override;
    roDataFlowFunctor* RemoveDataFlowFunctor(int id) override;
    bool HasDataFlowFunctor() override;

    int Track() const { return m_track; }
    moStream* Stream() const { return m_stream; }

protected:
    int DoCue(ro_render_plug* outputs, int count, ro_render_settings& settings) override;

private:
    int seek_to_time(const ro_render_settings& settings);
    unsigned seek_flags(const ro_render_settings& settings) const;
    // Called under the format lock.
    void tell_loop(const ro_render_settings& settings);
    // Reads a looping sound's samples from the render time on, going on from the loop's start
    // wherever the loop's end comes before the buffer is full. Called under the format lock.
    int read_looping_audio(unsigned char* address, int length, int frames,
                           const ro_render_settings& settings);
    bool holds_current_sample(const roBuffer& buffer, const ro_render_settings& settings) const;
    void set_square_pixel_width_height(int width, int height);
    roPlimRenderer* duplicate_this();

    int m_track;
    moStream* m_stream;
    moMovie* m_movie;
    _ro_plim_time* m_times;
    bool m_timesWanted = false;
    roBuffer* m_lastBuffer = nullptr;
    // How the last picture was read, and the content stamp it was given (0: none).
    struct written_picture {
        long long sample;
        unsigned readFlags;
        unsigned got;
        int length, width, height, colourSpace, rowBytes, displayWidth, displayHeight, displayColourSpace,
            matrix;
        bool operator==(const written_picture&) const = default;
    };
    written_picture m_stamped{};
    unsigned m_stamp = 0;
    // The loop the stream was told last; -1 for none.
    long long m_loopStart = -1;
    long long m_loopEnd = -1;
    // The data-flow functors, shared by a renderer and its duplicates, so a functor
    // removed from one is never called by another; its lock also guards the sizes.
    struct FlowFunctors;
    std::shared_ptr<FlowFunctors> m_flow;
    int m_squareWidth = 0, m_squareHeight = 0;
    // Guards the formats the stream hands out by reference while a cue's seek or read rewrites
    // them (a still picture's size). Held for nothing that takes another lock: the asset manager
    // asks for a format under its table's lock, while a cue holds the renderer's lock and reports
    // a new size to that table.
    zCritical* m_formatLock;
};

// Claims every description of type "file" and makes one renderer per usable
// track of the file's movie (only the first video track).
class roPlimFactoryMaker : public roXIFactoryMold, public xCUnknown {
public:
    roPlimFactoryMaker(const zRecord& settings, moAppFunctions& app);

    void Refresh() override {}
    void ExcludeDevices(const zRecord&) override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup* group,
                       zMetricsXI* metrics, zRecord& result, bool* handled, zRecord* extra) override;
    void InitDescriptions() override { m_descriptions = 0; }
    void DoneDescriptions() override {}
    int GetNextDescription(zRecord& out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

private:
    zRecord m_settings;
    moAppFunctions& m_app;
    int m_descriptions = 0;
};
