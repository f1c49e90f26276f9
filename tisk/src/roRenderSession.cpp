#include "roRenderSession.h"

#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "roBufferGroup.h"
#include "roCueThread.h"
#include "roEventKeys.h"
#include "roInstruction.h"
#include "roInstructionOptimizer.h"
#include "roInstructionProcessor.h"
#include "roOutputDevice.h"
#include "roRenderer.h"
#include "roRendererList.h"
#include "roSceneList.h"
#include "roShotStatesAnalyzer_XI.h"
#include "roTheater.h"
#include "zRecord.h"
#include "zTable.h"

#include <map>
#include <string>

roRendererFunctions::~roRendererFunctions() = default;

namespace {

constexpr int kEntryGrowth = 50;
constexpr int kVideo = static_cast<int>(kMoVideo);
constexpr int kAudio = static_cast<int>(kMoAudio);
// Output flag of the two sides of a transition, and of a transition's first input.
constexpr int kSideFlag = 2;
// Renderer buffer flag of a filter the scene renderer runs on whole buffers.
constexpr int kBufferFilter = 0x20;
constexpr int kMediaBefore = 2;

// The plug's placement values, keeping the destination's own format pointer.
void copy_plug(ro_render_plug& to, const ro_render_plug& from) {
    moMediaRecord* format = to.format;
    to = from;
    to.format = format;
    to.buffer = nullptr;
}

void clear_plug(ro_render_plug& plug) {
    copy_plug(plug, ro_render_plug{});
}

// Appends an input; false when the instruction has no room left.
bool add_input(roInstruction& in, int id, const moMediaRecord& format, const ro_render_plug& plug,
               int flags) {
    if (in.inputCount >= in.inputCapacity) return false;
    const int i = in.inputCount++;
    in.inputIDs[i] = id;
    in.inputFormats[i] = format;
    copy_plug(in.inputPlugs[i], plug);
    in.inputFlags[i] = flags;
    return true;
}

} // namespace

// What the walk over the entries of one pass keeps.
struct roRenderSession::walk_state {
    int layerDepth = 0;
    bool transitionOpen = false;
    roRenderer* transitionRenderer = nullptr;
    int sideA = 0;
    int sideB = 0;
    int transitionEvent = 0;
    bool mediaBefore = false;
    int side = 0;
    int generatorDepth = 0;
    const Entry* lastFilter = nullptr;
    int bufferFilterDepth = 0;
    int sceneID = 0;
    int zOrder = 0;
    int mediaCount = 0;
};

roRenderSession::roRenderSession(roBufferGroup& group, roOutputDevice& device, roTheater& theater,
                                 roRendererList& renderers, roSceneList* sceneList, int forcedActionFlags)
    : m_kind(device.MediaType()), m_group(group), m_device(device), m_theater(theater),
      m_renderers(renderers), m_patron(new roTheaterPatron(theater, renderers, device.MediaType())),
      m_instructions(new roInstructionGroup), m_sceneList(sceneList), m_playingEvent(theater.LiveContainer()),
      m_forcedFlags(forcedActionFlags), m_entries(kEntryGrowth) {
    m_group.AddRef();
    m_device.AddRef();
    if (m_kind == kVideo) {
        m_sceneRenderer = m_device.GetSceneRenderer();
        if (m_sceneRenderer != nullptr) m_sceneRenderer->AttachedToBufferGroup(&m_group);
    }
    m_device.GetPreferredOutputFormat(m_preferred, 0);
}

roRenderSession::~roRenderSession() {
    if (m_prepared) CancelRender();
    delete m_patron;
    delete m_lending;
    if (m_sceneRenderer != nullptr) {
        if (m_detachScene) m_sceneRenderer->DetachFromBufferGroup();
        m_sceneRenderer->Release();
    }
    delete m_cueThread;
    delete m_instructions;
    m_device.Release();
    m_group.Release();
    if (m_analyzer != nullptr) {
        m_analyzer->ShotStatesEnd(this);
        m_analyzer->Release();
    }
}

roRenderSession* roRenderSession::Duplicate() {
    auto* copy = new roRenderSession(m_group, m_device, m_theater, m_renderers, m_sceneList, 0);
    copy->m_detachScene = false;
    return copy;
}

void roRenderSession::SetTime(const mo_time_rec& tick) {
    m_tick = tick;
    m_patron->SetCurrentTime(tick);
}

void roRenderSession::CreateWorkerThread(int priority) {
    if (m_cueThread == nullptr) m_cueThread = new roCueThread(priority);
}

void roRenderSession::SetShotStateAnalyzer(roShotStatesAnalyzer_XI* analyzer) {
    if (analyzer != nullptr) analyzer->AddRef();
    if (m_analyzer != nullptr) m_analyzer->Release();
    m_analyzer = analyzer;
}

roInstruction* roRenderSession::Chain() const {
    return m_instructions->HandedOut() > 0 ? m_instructions->GetStartOfChain() : nullptr;
}

int roRenderSession::quality() const {
    if ((m_flags & kQualityLow) != 0) return 1;
    if ((m_flags & kQualityHigh) != 0) return 3;
    return 2;
}

roInstruction* roRenderSession::take(int kind) {
    roInstruction* in = m_instructions->GetInstruction();
    in->kind = kind;
    in->settings = ro_render_settings{};
    for (auto& plug : in->outputPlugs)
        clear_plug(plug);
    common_settings(*in);
    return in;
}

void roRenderSession::common_settings(roInstruction& in) {
    in.settings.sceneList = m_sceneList;
    in.settings.session = this;
    in.settings.theaterTable = m_theater.Table();
    in.settings.currentTick = &m_tick;
    in.settings.renderFlags = m_flags;
}

void roRenderSession::renderer_defaults(roInstruction& in, roRenderer& renderer) {
    in.renderer = &renderer;
    in.outputFlags[0] = renderer.BufferFlags();
    in.settings.renderFlags = m_flags;
    in.sampleCount = m_device.SampleCount();
    in.settings.realTime = m_tick.real_time;
    renderer.OutputFormat(in.outputFormats[0], 0);
    if (m_kind == kVideo && m_device.ColourSpace() == static_cast<int>(moColourSpace::kRGBA) &&
        in.outputFormats[0].ColourSpace() == static_cast<int>(moColourSpace::krgba))
        in.outputFormats[0].SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::kRGBA));
    common_settings(in);
}

int roRenderSession::PrepareRender(int renderFlags, int playingEvent) {
    if (m_prepared) CancelRender();
    roInstruction* clear = take(roInstruction::kClear);
    clear->outputCount = 1;
    clear->outputIDs[0] = roInstruction::kDeviceID;
    clear->sampleCount = m_device.SampleCount();
    clear->outputFormats[0] = static_cast<const moMediaRecord&>(m_device);

    m_flags = renderFlags;
    clear->settings.renderFlags = m_flags;
    m_filterTop = -1;
    m_openFilterCount = 0;
    m_sourceCount = 0;
    const int event = playingEvent != 0 ? playingEvent : m_playingEvent;

    m_theater.LockRead();
    int count = 0;
    int capacity = static_cast<int>(m_entries.size());
    int result = m_patron->GetNextEvents(m_entries.data(), capacity, &count, event, m_forcedFlags);
    if (result == 0 && count >= capacity) {
        // Asked again with room for what did not fit, plus growth.
        while (capacity < count)
            capacity += kEntryGrowth;
        if (capacity == static_cast<int>(m_entries.size())) capacity += kEntryGrowth;
        m_entries.resize(static_cast<size_t>(capacity));
        result = m_patron->GetNextEvents(m_entries.data(), capacity, &count, event, m_forcedFlags);
        if (result == 0 && count > capacity) result = kErrTooManyEntries;
    }
    if (result != 0) {
        m_theater.UnlockRead();
        m_instructions->RestoreAll();
        m_flags = 0;
        return result;
    }
    m_prepared = true;

    walk_state w;
    walk(count, w);
    queue_filters();

    if (m_analyzer != nullptr) {
        std::map<std::string, unsigned> states;
        m_patron->NotifySourceSDKShotEvents(m_entries.data(), states, m_analyzer, count, 0, m_forcedFlags, 1,
                                            false, false);
        m_analyzer->ShotStatesUpdated(this, states);
    }
    drop_duplicate_renderers();
    if (m_kind == kAudio) merge_audio_mixes();
    if ((m_flags & kNoOptimize) == 0 && w.mediaCount > 0)
        roInstructionOptimizer::Optimize(Chain(), m_device, m_preferred, m_scratch, quality());
    return 0;
}

void roRenderSession::walk(int count, walk_state& w) {
    for (int i = 0; i < count; ++i) {
        const Entry& e = m_entries[static_cast<size_t>(i)];
        if (e.invisible) continue;
        switch (e.kind) {
        case roTheaterPatron::kMedia:
            if (e.renderer != nullptr) add_media(e, w);
            break;
        case roTheaterPatron::kLayerBegin:
            w.sceneID = e.sceneID;
            w.zOrder = e.zOrder;
            ++w.layerDepth;
            break;
        case roTheaterPatron::kLayerEnd:
            if (w.layerDepth > 0) --w.layerDepth;
            if (!w.transitionOpen && w.layerDepth == 0 && m_sourceCount > 0) {
                add_stack_mix(e, w, w.transitionRenderer != nullptr);
                m_sourceCount = 0;
            }
            break;
        case roTheaterPatron::kTransitionBegin:
            w.transitionOpen = true;
            w.transitionEvent = e.eventID;
            if (w.transitionRenderer == nullptr && m_kind == kVideo && e.renderer != nullptr) {
                w.sideA = m_group.AllocateBufferID();
                w.sideB = m_group.AllocateBufferID();
                w.transitionRenderer = e.renderer;
            }
            w.mediaBefore = w.mediaCount > 0;
            w.side = 0;
            break;
        case roTheaterPatron::kSeparator:
            ++w.side;
            break;
        case roTheaterPatron::kTransitionEnd:
            if (m_sourceCount > 0) add_stack_mix(e, w, w.transitionRenderer != nullptr);
            m_sourceCount = 0;
            if (w.transitionRenderer != nullptr && w.transitionRenderer == e.renderer) {
                add_transition(e, w);
                w.sideA = w.sideB = 0;
                w.transitionRenderer = nullptr;
            }
            w.transitionOpen = false;
            w.transitionEvent = 0;
            w.side = 0;
            break;
        case roTheaterPatron::kFilterBegin:
            if (e.renderer == nullptr) break;
            if ((e.renderer->BufferFlags() & kBufferFilter) != 0) {
                begin_filter(e, count);
                ++w.bufferFilterDepth;
            } else {
                ++w.generatorDepth;
            }
            w.lastFilter = &e;
            break;
        case roTheaterPatron::kFilterEnd:
            if (e.renderer == nullptr) break;
            if ((e.renderer->BufferFlags() & kBufferFilter) != 0) {
                if (w.bufferFilterDepth > 0) --w.bufferFilterDepth;
                end_filter(e);
            } else if (w.generatorDepth > 0) {
                --w.generatorDepth;
            }
            break;
        default:
            break;
        }
    }
}

void roRenderSession::add_media(const Entry& e, walk_state& w) {
    ++w.mediaCount;
    int id = 0;
    for (roInstruction* in = Chain(); in != nullptr && id == 0; in = in->next)
        if (in->renderer == e.renderer && in->inputCount == 0 && in->outputCount > 0) id = in->outputIDs[0];
    if (id == 0) id = m_group.AllocateBufferID();

    roInstruction* source =
        take((m_flags & kSourcesInactive) != 0 ? roInstruction::kInactive : roInstruction::kSourceRender);
    renderer_defaults(*source, *e.renderer);
    source->outputCount = 1;
    source->outputIDs[0] = id;
    source->settings.localTime = e.localTime;
    source->settings.renderTime = e.renderTime;
    source->settings.loopStart = e.loopStart;
    source->settings.loopEnd = e.loopEnd;
    source->settings.progress = e.progress;
    source->settings.status = e.status;

    roInstruction* user;
    if (w.layerDepth > 0 || w.transitionOpen) {
        user = source;
        if (w.generatorDepth > 0 && w.lastFilter != nullptr && w.lastFilter->renderer != nullptr) {
            roRenderer& filterRenderer = *w.lastFilter->renderer;
            roInstruction* filter = take(roInstruction::kComposite);
            filter->renderer = &filterRenderer;
            filter->sampleCount = 1;
            ro_render_plug plug = source->outputPlugs[0];
            plug.record = w.lastFilter->record;
            add_input(*filter, id, source->outputFormats[0], plug, 0);
            filter->outputCount = 1;
            filter->outputIDs[0] = m_group.AllocateBufferID();
            filter->outputFlags[0] = filterRenderer.BufferFlags();
            moMediaRecord& out = filter->outputFormats[0];
            out = source->outputFormats[0];
            out.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::kRGBA));
            out.SetBytesPerRowBasedOnFormat();
            ro_render_plug& own = source->outputPlugs[0];
            own.channelID = e.channelID;
            own.sourceID = e.sourceID;
            own.record = e.record;
            own.transitionEventID = 0;
            user = filter;
        }
        ro_render_plug& plug = user->outputPlugs[0];
        plug.channelID = e.channelID;
        plug.sourceID = e.sourceID;
        plug.record = e.record;
        plug.sceneID = w.sceneID;
        plug.layerZOrder = w.zOrder;
        plug.transitionEventID = w.transitionEvent;
        plug.transitionSide = w.side;
        m_sources[m_sourceCount++] = user;
    } else {
        roInstruction* mix = take(roInstruction::kComposite);
        ro_render_plug plug;
        plug.channelID = e.channelID;
        plug.sourceID = e.sourceID;
        plug.record = e.record;
        add_input(*mix, id, source->outputFormats[0], plug, 0);
        mix->outputCount = 1;
        mix->outputIDs[0] = roInstruction::kDeviceID;
        mix->outputFormats[0] = source->outputFormats[0];
        mix->sampleCount = m_device.SampleCount();
        mix->renderer = m_device.DefaultMixerRenderer();
        mix->settings.localTime = e.localTime;
        mix->settings.renderTime = e.renderTime;
        mix->settings.status = e.status;
        user = mix;
    }

    if (w.bufferFilterDepth > 0 && m_openFilterCount > 0) {
        roInstruction* filter = m_filters[static_cast<unsigned>(m_openFilters[m_openFilterCount - 1])];
        ro_render_plug plug = user->outputPlugs[0];
        plug.record = e.record;
        add_input(*filter, user->outputIDs[0], user->outputFormats[0], plug, 0);
    }
}

void roRenderSession::add_stack_mix(const Entry& e, walk_state& w, bool redirect) {
    roInstruction* mix = take(roInstruction::kComposite);
    mix->AllocateInputs(static_cast<int>(m_sourceCount));
    for (unsigned i = 0; i < m_sourceCount; ++i) {
        roInstruction* stacked = m_sources[i];
        add_input(*mix, stacked->outputIDs[0], stacked->outputFormats[0], stacked->outputPlugs[0],
                  stacked->outputFlags[0]);
    }
    const moMediaRecord& deviceFormat = m_device;
    mix->outputCount = 1;
    mix->outputIDs[0] = roInstruction::kDeviceID;
    mix->outputFormats[0] = deviceFormat;
    mix->sampleCount = m_device.SampleCount();
    mix->renderer = m_sceneRenderer != nullptr ? m_sceneRenderer : m_device.DefaultMixerRenderer();
    mix->settings.progress = e.progress;
    if (e.kind == roTheaterPatron::kTransitionEnd) {
        mix->settings.sceneID = e.sceneID;
        mix->settings.transitionSeed =
            e.record != nullptr ? e.record->AsInt32(static_cast<unsigned>(kRoTransitionSeed), 0) : 0;
    }
    if (redirect) {
        mix->outputCount = 2;
        mix->outputIDs[0] = w.sideA;
        mix->outputIDs[1] = w.sideB;
        mix->outputFormats[1] = deviceFormat;
        mix->outputFlags[0] = kSideFlag;
        mix->outputFlags[1] = kSideFlag;
        mix->settings.transitionFlags = w.mediaBefore ? kMediaBefore : 0;
    }
}

void roRenderSession::add_transition(const Entry& e, walk_state& w) {
    roInstruction* t = take(roInstruction::kComposite);
    const moMediaRecord& deviceFormat = m_device;
    ro_render_plug plug;
    add_input(*t, w.sideA, deviceFormat, plug, kSideFlag);
    add_input(*t, w.sideB, deviceFormat, plug, 0);
    t->outputCount = 1;
    t->outputIDs[0] = roInstruction::kDeviceID;
    t->outputFormats[0] = deviceFormat;
    t->renderer = w.transitionRenderer;
    t->sampleCount = 1;
    t->settings.progress = e.progress;
    t->settings.transitionFlags = w.mediaBefore ? kMediaBefore : 0;
    t->settings.record = e.record;
}

void roRenderSession::begin_filter(const Entry& e, int entryCount) {
    roInstruction* filter = m_instructions->GetUninsertedInstruction();
    filter->kind = roInstruction::kInactive;
    filter->settings = ro_render_settings{};
    common_settings(*filter);
    filter->renderer = e.renderer;
    filter->outputCount = 2;
    for (int o = 0; o < 2; ++o) {
        clear_plug(filter->outputPlugs[o]);
        filter->outputIDs[o] = m_group.AllocateBufferID();
        filter->outputFlags[o] = kSideFlag;
        e.renderer->OutputFormat(filter->outputFormats[o], 0);
        filter->outputPlugs[o].record = e.record;
    }
    filter->settings.progress = e.progress;
    filter->AllocateInputs(entryCount);
    filter->sampleCount = m_device.SampleCount();
    const unsigned index = static_cast<unsigned>(++m_filterTop);
    m_filters[index] = filter;
    m_openFilters[static_cast<unsigned>(m_openFilterCount++)] = static_cast<int>(index);
}

void roRenderSession::end_filter(const Entry&) {
    if (m_openFilterCount > 0) --m_openFilterCount;
}

void roRenderSession::queue_filters() {
    // Kept by the session: the scene renderer reads them while the pass draws.
    m_sceneFilterCount = 0;
    for (int i = 0; i <= m_filterTop; ++i) {
        roInstruction* filter = m_filters[static_cast<unsigned>(i)];
        if (filter->inputCount < 1) continue;
        m_instructions->InsertInstruction(filter);
        m_sceneFilters[m_sceneFilterCount++] = filter;
    }
}

void roRenderSession::drop_duplicate_renderers() {
    for (roInstruction* in = Chain(); in != nullptr; in = in->next) {
        if (in->kind != roInstruction::kSourceRender) continue;
        for (roInstruction* later = in->next; later != nullptr; later = later->next)
            if (later->kind == roInstruction::kSourceRender && later->renderer == in->renderer)
                later->kind = roInstruction::kInactive;
    }
}

void roRenderSession::merge_audio_mixes() {
    int composites = 0;
    int inputs = 0;
    roInstruction* last = nullptr;
    for (roInstruction* in = Chain(); in != nullptr; in = in->next)
        if (in->kind == roInstruction::kComposite) {
            ++composites;
            inputs += in->inputCount;
            last = in;
        }
    if (composites < 2) return;
    roInstruction* merged = take(roInstruction::kComposite);
    merged->AllocateInputs(inputs);
    for (roInstruction* in = Chain(); in != merged; in = in->next) {
        if (in->kind != roInstruction::kComposite) continue;
        for (int i = 0; i < in->inputCount; ++i)
            add_input(*merged, in->inputIDs[i], in->inputFormats[i], in->inputPlugs[i], in->inputFlags[i]);
        in->kind = roInstruction::kInactive;
    }
    merged->outputCount = last->outputCount;
    for (int o = 0; o < last->outputCount; ++o) {
        merged->outputIDs[o] = last->outputIDs[o];
        merged->outputFormats[o] = last->outputFormats[o];
    }
    merged->renderer = last->renderer;
    merged->settings = last->settings;
    merged->sampleCount = last->sampleCount;
}

int roRenderSession::Render() {
    if (!m_prepared) return -1;
    ++m_renderCount;
    int flags = 0;
    if ((m_flags & kReadBack) != 0) flags |= roInstructionProcessor::kReadBack;
    if ((m_flags & kCueOnly) != 0) flags |= roInstructionProcessor::kCueOnly;
    if ((m_flags & kReturnEarly) != 0)
        flags |= roInstructionProcessor::kReturnEarly | roInstructionProcessor::kRecycle;
    else if (m_renderCount % kRecycleEvery == 0)
        flags |= roInstructionProcessor::kRecycle;
    // Handed even when empty: the pass's drawing starts from no other session's filter state.
    roSceneFilters scene;
    if (m_sceneRenderer != nullptr)
        scene = roSceneFilters{m_sceneRenderer, &m_sceneFilters[0], static_cast<int>(m_sceneFilterCount)};
    // Filters the scene renderer draws through may animate on their own: their passes always draw.
    m_picture.mayKeep = m_kind == kVideo && m_sceneFilterCount == 0;
    m_picture.kept = false;
    m_picture.depends = {static_cast<long long>(m_theater.Table()->WriteCount()),
                         m_sceneList != nullptr ? m_sceneList->Additions() : 0, m_flags & ~kReadBack};
    int result = roInstructionProcessor::Process(Chain(), m_group, m_device, m_tick, flags, m_cueThread,
                                                 scene.scene != nullptr ? &scene : nullptr, &m_picture);
    for (roInstruction* in = Chain(); in != nullptr; in = in->next)
        if (in->status == roInstructionProcessor::kErrNoFrame) result = roInstructionProcessor::kErrNoFrame;
    CancelRender();
    return result;
}

int roRenderSession::PrepareAndRender(int renderFlags, int playingEvent) {
    if (PrepareRender(renderFlags, playingEvent) != 0) return -1;
    return Render();
}

void roRenderSession::CancelRender() {
    m_flags = 0;
    if (m_prepared) {
        m_prepared = false;
        m_theater.UnlockRead();
    }
    m_instructions->RestoreAll();
    m_sceneFilterCount = 0;
    m_patron->FlushEventUpdates();
}

int roRenderSession::BorrowVideoBuffer(int rendererID, roBuffer** out, int sourceID, bool* alreadyRendered) {
    if (alreadyRendered != nullptr) *alreadyRendered = false;
    if (out != nullptr) *out = nullptr;
    roRenderer* renderer = nullptr;
    if (m_renderers.CreateAndBorrowRenderer(rendererID, &renderer, kVideo) != 0 || renderer == nullptr)
        return kErrNoRenderer;

    if (m_lending == nullptr) m_lending = new roInstruction;
    roInstruction& lending = *m_lending;
    lending.Reset();
    lending.kind = roInstruction::kSourceRender;
    lending.settings = ro_render_settings{};
    clear_plug(lending.outputPlugs[0]);
    lending.outputCount = 1;
    renderer_defaults(lending, *renderer);

    roInstruction* found = nullptr;
    for (roInstruction* in = Chain(); in != nullptr; in = in->next) {
        if (in->renderer != renderer) continue;
        if (in->inputCount > 0 && in->inputPlugs[0].sourceID == sourceID) {
            found = in;
            break;
        }
        found = in;
    }
    if (found != nullptr && found->outputCount > 0) {
        lending.outputIDs[0] = found->outputIDs[0];
        lending.outputFormats[0] = found->outputFormats[0];
        if (alreadyRendered != nullptr) *alreadyRendered = found->inputCount > 0;
    } else {
        lending.outputIDs[0] = m_group.AllocateBufferID();
        roInstructionOptimizer::Optimize(&lending, m_device, m_preferred, m_scratch, quality());
    }

    const int result = roInstructionProcessor::ProcessSingleInstruction(lending, m_group, m_device);
    m_renderers.ReturnRenderer(rendererID);
    roBuffer* buffer = lending.outputPlugs[0].buffer;
    lending.outputPlugs[0].buffer = nullptr;
    if (result != 0 || buffer == nullptr || out == nullptr) {
        // Nobody will give it back: the group gets it now.
        if (buffer != nullptr) m_group.ReturnBufferEarly(buffer, false);
        return result != 0 ? result : kErrNoBuffer;
    }
    *out = buffer;
    return 0;
}

int roRenderSession::ReturnVideoBuffer(roBuffer* buffer) {
    if (buffer == nullptr) return -22;
    m_group.ReturnBufferEarly(buffer, false);
    return 0;
}

bool roRenderSession::GetTitleExpressions(long long& stamp, zRecord& out) {
    return m_theater.GetTitleExpressions(stamp, out);
}
