#include "roInstructionProcessor.h"

#include "roXIOGLTexture.h"

#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moYCbCrMatrix.h"
#include "roBuffer.h"
#include "roBuffer2.h"
#include "roBufferGroup.h"
#include "roCueThread.h"
#include "roInstruction.h"
#include "roOGLVideoRenderer.h"
#include "roOutputDevice.h"
#include "roRenderer.h"
#include "roSceneRenderer.h"
#include "roXIRenderer2Connection.h"
#include "roXISharableBufferCopier.h"
#include "soObjectSettings.h"
#include "zRecord.h"
#include "zStacker.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A plug-in frame waiting to be copied into the instruction's first output.
struct pending_frame {
    roInstruction* instruction;
    roBuffer2* frame;
};

class binding_lock {
public:
    explicit binding_lock(roBufferGroup& group) : m_group(group) { m_group.LockBinding(); }
    ~binding_lock() { m_group.UnlockBinding(); }
    binding_lock(const binding_lock&) = delete;
    binding_lock& operator=(const binding_lock&) = delete;

private:
    roBufferGroup& m_group;
};

bool writes_device(const roInstruction& in) {
    for (int o = 0; o < in.outputCount; ++o)
        if (in.outputIDs[o] == roInstruction::kDeviceID) return true;
    return false;
}

long long bits_of(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

long long address_of(const void* p) {
    return static_cast<long long>(reinterpret_cast<uintptr_t>(p));
}

// Everything the chain's instructions into the device draw from, after the
// sources rendered (the pass's render flags are the caller's to tell): false when the drawing reaches past
// its inputs (objects that borrow another asset's picture for their border).
bool describe_drawing(roInstruction* chain, std::vector<long long>& out) {
    for (roInstruction* in = chain; in != nullptr; in = in->next) {
        if (in->kind == roInstruction::kInactive || !writes_device(*in)) continue;
        const ro_render_settings& s = in->settings;
        out.insert(out.end(),
                   {in->kind, address_of(in->renderer), s.transitionFlags, s.localTime, s.renderTime,
                    s.transitionSeed, s.sceneID, address_of(s.record), in->inputCount, in->outputCount});
        // A layer's scene is drawn at a time its progress gives: what it shows then stands for it.
        auto* scenes = dynamic_cast<roSceneRenderer*>(in->renderer);
        if (!scenes || !scenes->DescribeScenes(in->inputPlugs, in->inputCount, s, out))
            out.push_back(bits_of(s.progress));
        for (int i = 0; i < in->inputCount; ++i) {
            ro_render_plug& p = in->inputPlugs[i];
            if (p.record != nullptr && p.record->AsInt32(kSoBorderDecor, 0) != 0) return false;
            roBuffer* b = p.buffer;
            // A picture its writer stamped stands for itself in whichever pooled buffer it lies
            // (two sessions drawing one source may get either); any other buffer by its place
            // and change count.
            const unsigned stamp = b != nullptr ? b->ContentStamp() : 0;
            out.insert(out.end(),
                       {in->inputFlags[i], stamp != 0 ? -static_cast<long long>(stamp) : address_of(b),
                        stamp != 0     ? 0
                        : b != nullptr ? b->m_changeCount.load()
                                       : -1,
                        b != nullptr ? b->Width() : 0, b != nullptr ? b->Height() : 0,
                        b != nullptr ? b->ColourSpace() : 0, b != nullptr ? b->BytesPerRow() : 0,
                        b != nullptr ? b->m_upsideDown : 0, b != nullptr ? b->AsInt32(kMoYCbCrMatrix, 0) : 0,
                        p.channelID, p.layerZOrder, p.sceneID, p.transitionEventID, p.sourceID,
                        p.transitionSide, address_of(p.record), bits_of(p.horizontalScale),
                        bits_of(p.verticalScale)});
        }
        for (int o = 0; o < in->outputCount; ++o)
            out.push_back(address_of(in->outputPlugs[o].buffer));
    }
    return true;
}

bool runs_renderer(const roInstruction& in) {
    return in.kind == roInstruction::kSourceRender || in.kind == roInstruction::kComposite;
}

bool outputs_bound(const roInstruction& in) {
    for (int o = 0; o < in.outputCount; ++o)
        if (in.outputPlugs[o].buffer == nullptr) return false;
    return true;
}

// Copies the frame's bytes; rows one by one when the row lengths differ.
void copy_frame_bytes(roBuffer2& frame, roBuffer& to, bool video) {
    const unsigned char* from = frame.GetStorage();
    unsigned char* dest = to.Lock();
    if (from != nullptr && dest != nullptr) {
        const size_t fromSize = static_cast<size_t>(std::max(frame.StorageSize(), 0));
        const size_t destSize = to.AllocatedSize();
        if (video) to.SetBufferIsUpsideDown(frame.BufferIsUpsideDown());
        // A texture is drawn as its rows come unless told: a frame whose rows
        // are turned over is drawn turned back.
        void* texture = nullptr;
        if (video && frame.BufferIsUpsideDown() && to.QueryInterface("roXIOGLTexture", &texture) == 0 &&
            texture) {
            static_cast<roXIOGLTexture*>(texture)->SetTextureUpsideDown(true);
            static_cast<roXIOGLTexture*>(texture)->Release();
        }
        const int fromRow = frame.BytesPerRow();
        const int destRow = to.BytesPerRow();
        if (!video || fromRow == destRow) {
            std::memcpy(dest, from, std::min(fromSize, destSize));
        } else {
            int bits = moColourSpace::BitsPerPixel(frame.ColourSpace());
            if (bits == 0) bits = frame.BitsPerSample();
            const long long rowBytes = static_cast<long long>(frame.Width()) * bits / 8;
            const long long width = std::min<long long>({rowBytes, fromRow, destRow});
            for (int y = 0; y < frame.Height() && width > 0; ++y) {
                const size_t f = static_cast<size_t>(y) * static_cast<size_t>(fromRow);
                const size_t d = static_cast<size_t>(y) * static_cast<size_t>(destRow);
                if (f + static_cast<size_t>(width) > fromSize || d + static_cast<size_t>(width) > destSize)
                    break;
                std::memcpy(dest + d, from + f, static_cast<size_t>(width));
            }
        }
    }
    to.Unlock();
}

} // namespace

void roInstructionProcessor::cue_renderer2(roInstruction* chain, roInstruction* only, roBufferGroup& group,
                                           roOutputDevice& device) {
    zStacker<pending_frame, 20> frames;
    unsigned count = 0;
    for (roInstruction* in = only ? only : chain; in != nullptr; in = only ? nullptr : in->next) {
        if (in->renderer == nullptr || in->outputCount < 1) continue;
        roXIRenderer2Connection* connection = nullptr;
        if (in->renderer->QueryInterface("roXIRenderer2Connection", reinterpret_cast<void**>(&connection)) !=
                0 ||
            connection == nullptr)
            continue;
        roBuffer2* frame = nullptr;
        connection->CueRenderer2(in->settings, &frame);
        connection->Release();
        if (frame != nullptr) frames[count++] = {in, frame};
    }
    if (count == 0) return;

    const bool video = device.MediaType() == static_cast<int>(kMoVideo);
    binding_lock hold(group);
    for (unsigned i = 0; i < count; ++i) {
        roInstruction* in = frames[i].instruction;
        roBuffer2* frame = frames[i].frame;
        const int id = in->outputIDs[0];
        for (roInstruction* user = chain; user != nullptr; user = user->next)
            for (int j = 0; j < user->inputCount; ++j)
                if (user->inputIDs[j] == id) {
                    user->inputFormats[j] = *frame;
                    user->inputPlugs[j].format = &user->inputFormats[j];
                }
        roBuffer* buffer = nullptr;
        const int user = in->renderer ? in->renderer->RendererID() : -1;
        if (group.RequestBuffer(*frame, in->sampleCount, id, user, &buffer, in->outputFlags[0]) == 0 &&
            buffer) {
            buffer->SetSampleCount(in->sampleCount);
            in->outputPlugs[0].buffer = buffer;
            bool copied = false;
            if (video) {
                roXISharableBufferCopier* copier = nullptr;
                if (device.QueryInterface("roXISharableBufferCopier", reinterpret_cast<void**>(&copier)) ==
                        0 &&
                    copier != nullptr) {
                    copied = copier->CopySharableBuffer(*frame, *buffer) !=
                             roXISharableBufferCopier::kErrCannotCopy;
                    copier->Release();
                    // The device writes the picture past the buffer's lock: its change count
                    // (and with it any content stamp) must tell a new picture all the same.
                    if (copied) buffer->buffer_increment_timestamp();
                }
            }
            if (!copied) copy_frame_bytes(*frame, *buffer, video);
            buffer->SetSampleNumber(frame->DirtiedTime());
        }
        frame->Release();
    }
}

int roInstructionProcessor::bind(roInstruction& in, roBufferGroup& group, roOutputDevice& device) {
    for (int i = 0; i < in.inputCount; ++i) {
        ro_render_plug& plug = in.inputPlugs[i];
        if (in.inputIDs[i] == roInstruction::kDeviceID) {
            plug.buffer = &device;
            continue;
        }
        roBuffer* buffer = nullptr;
        group.GetAndReserveBufferByID(in.inputFormats[i], in.sampleCount, in.inputIDs[i], in.inputFlags[i],
                                      &buffer);
        plug.buffer = buffer;
    }
    for (int o = 0; o < in.outputCount; ++o) {
        ro_render_plug& plug = in.outputPlugs[o];
        if (in.outputIDs[o] == roInstruction::kDeviceID) {
            plug.buffer = &device;
            continue;
        }
        if (plug.buffer != nullptr) continue;
        roBuffer* buffer = nullptr;
        int result;
        if (in.renderer != nullptr)
            result = in.renderer->AllocateBuffer(group, in.outputFormats[o], in.sampleCount,
                                                 in.outputFlags[o], in.outputIDs[o], &buffer);
        else
            result = group.RequestBuffer(in.outputFormats[o], in.sampleCount, in.outputIDs[o], -1, &buffer,
                                         in.outputFlags[o]);
        if (result == kErrNoFrame) return kErrNoFrame;
        if (result == 0 && buffer != nullptr) {
            buffer->SetSampleCount(in.sampleCount);
            plug.buffer = buffer;
        }
    }
    return 0;
}

void roInstructionProcessor::cue(roInstruction& in) {
    in.status = in.renderer->Cue(in.outputPlugs, in.outputCount, in.settings);
}

void roInstructionProcessor::cue_work(void* instruction) {
    cue(*static_cast<roInstruction*>(instruction));
}

void roInstructionProcessor::render(roInstruction& in, roOutputDevice& device) {
    switch (in.kind) {
    case roInstruction::kClear:
        if (in.outputCount > 0 && in.outputPlugs[0].buffer != nullptr) in.outputPlugs[0].buffer->Clear();
        return;
    case roInstruction::kSourceRender:
    case roInstruction::kComposite:
        break;
    default:
        return;
    }
    bool missing = false;
    for (int i = 0; i < in.inputCount; ++i)
        missing = missing || in.inputPlugs[i].buffer == nullptr;
    for (int o = 0; o < in.outputCount; ++o)
        missing = missing || in.outputPlugs[o].buffer == nullptr;
    if (in.renderer != nullptr) {
        const bool inMemory = in.renderer->BufferFlags() == 0;
        auto commit = [&in] {
            for (int o = 0; o < in.outputCount; ++o)
                if (in.outputPlugs[o].buffer != nullptr) in.outputPlugs[o].buffer->Commit();
        };
        // What the cue wrote, and then what the render wrote: a source that writes its picture
        // in the render (a title) is drawn with it in this pass, not the next, which finds its
        // change count as it was and may keep the device's picture.
        if (inMemory) commit();
        if (!missing) {
            in.settings.device = &device;
            in.renderer->Render(in.inputPlugs, in.inputCount, in.outputPlugs, in.outputCount, in.settings);
            in.settings.device = nullptr;
            if (inMemory) commit();
        }
    }
    if (!missing && in.inputCount == 1 && in.outputCount == 1)
        in.outputPlugs[0].buffer->m_sourceStamp = in.inputPlugs[0].buffer->m_changeCount;
}

void roInstructionProcessor::return_buffers(roInstruction* chain, roBufferGroup& group, int flags) {
    const bool early = (flags & kReturnEarly) != 0;
    binding_lock hold(group);
    for (roInstruction* in = chain; in != nullptr; in = in->next) {
        for (int i = 0; i < in->inputCount; ++i) {
            if (in->inputIDs[i] != roInstruction::kDeviceID)
                group.ReturnBufferEarly(in->inputPlugs[i].buffer, early);
            in->inputPlugs[i].buffer = nullptr;
        }
        for (int o = 0; o < in->outputCount; ++o) {
            if (in->outputIDs[o] != roInstruction::kDeviceID)
                group.ReturnBufferEarly(in->outputPlugs[o].buffer, early);
            in->outputPlugs[o].buffer = nullptr;
        }
    }
    if ((flags & kRecycle) != 0) group.RecycleBuffers();
}

int roInstructionProcessor::Process(roInstruction* chain, roBufferGroup& group, roOutputDevice& device,
                                    const mo_time_rec& tick, int flags, roCueThread* cueThread,
                                    const roSceneFilters* sceneFilters, roDevicePicture* picture) {
    cue_renderer2(chain, nullptr, group, device);

    bool noFrame = false;
    {
        binding_lock hold(group);
        for (roInstruction* in = chain; in != nullptr && !noFrame; in = in->next)
            if (in->kind != roInstruction::kInactive) noFrame = bind(*in, group, device) == kErrNoFrame;
    }
    if (noFrame) {
        // Recycling never reclaims a buffer still marked in use, so what was
        // bound goes back now.
        return_buffers(chain, group, 0);
        return kErrNoFrame;
    }

    const bool cueOnly = (flags & kCueOnly) != 0;
    if (!cueOnly) device.BeginCue();

    zStacker<roInstruction*, 50> cueable;
    unsigned cueCount = 0;
    for (roInstruction* in = chain; in != nullptr; in = in->next) {
        if (!runs_renderer(*in) || in->renderer == nullptr) continue;
        if (!outputs_bound(*in)) {
            in->status = kErrNoOutput;
            continue;
        }
        if (!in->renderer->HasCueImplemenation()) continue;
        if (!in->renderer->ShouldCallCueForParameters(in->outputPlugs, in->outputCount, in->settings))
            continue;
        cueable[cueCount++] = in;
    }
    bool queued = false;
    const bool split = cueThread != nullptr && cueCount >= 2;
    for (unsigned i = 0; i < cueCount; ++i) {
        roInstruction* in = cueable[i];
        if (split && i % 2 == 0) {
            // The device finishes what earlier instructions drew into these buffers first.
            for (int o = 0; o < in->outputCount; ++o) {
                roBuffer* buffer = in->outputPlugs[o].buffer;
                bool earlier = false;
                for (roInstruction* before = chain; before != in && before != nullptr && !earlier;
                     before = before->next)
                    for (int b = 0; b < before->outputCount; ++b)
                        earlier = earlier || before->outputPlugs[b].buffer == buffer;
                if (!earlier) device.FinishDrawingOnDevice(buffer);
            }
            if (cueThread->QueueWork(&roInstructionProcessor::cue_work, in) != 0) {
                queued = true;
                continue;
            }
        }
        cue(*in);
    }
    if (queued) cueThread->AwaitAllCompletion();

    if (cueOnly) {
        return_buffers(chain, group, flags);
        return 0;
    }

    device.EndCue();
    group.LockResources();
    device.BeginUse(tick);
    // The scene renderer is the device's, shared by every session that draws on it: it holds
    // this pass's filters only while the pass has the device and the group's resources.
    roSceneRenderer* scene =
        sceneFilters != nullptr ? dynamic_cast<roSceneRenderer*>(sceneFilters->scene) : nullptr;
    if (scene != nullptr) scene->SetFilterStack(&group, &device, sceneFilters->filters, sceneFilters->count);
    const bool mayKeep = picture != nullptr && picture->mayKeep;
    bool keep = false;
    // The scene renderer learns when the device holds nothing but the pass's clear (a scene
    // drawn through filters draws into their targets first).
    const bool filtered = sceneFilters != nullptr && sceneFilters->count > 0;
    bool cleared = false;
    auto draw = [&](roInstruction& in) {
        const bool intoDevice = writes_device(in);
        if (intoDevice && scene != nullptr && in.renderer == scene)
            scene->SetDeviceCleared(cleared && !filtered);
        if (intoDevice && in.renderer != nullptr && in.renderer == device.DefaultMixerRenderer())
            if (auto* mixer = dynamic_cast<roOGLTransformRenderer*>(in.renderer))
                mixer->SetTargetCleared(cleared);
        render(in, device);
        if (intoDevice) cleared = in.kind == roInstruction::kClear;
    };
    if (mayKeep) {
        // The sources first: what the device shows is decided after them.
        for (roInstruction* in = chain; in != nullptr; in = in->next)
            if (!writes_device(*in)) draw(*in);
        std::vector<long long> drawing = picture->depends;
        if (!describe_drawing(chain, drawing)) drawing.clear();
        keep = !drawing.empty() && drawing == picture->drawn &&
               picture->deviceStamp == device.m_changeCount.load();
        if (!keep) {
            for (roInstruction* in = chain; in != nullptr; in = in->next)
                if (writes_device(*in)) draw(*in);
            picture->drawn.swap(drawing);
        }
    } else {
        for (roInstruction* in = chain; in != nullptr; in = in->next)
            draw(*in);
    }
    if (scene != nullptr) scene->ClearFilterStack();
    return_buffers(chain, group, flags);
    // A new picture on the device: a session that keeps an unchanged one sees it.
    if (!keep) ++device.m_changeCount;
    if (picture != nullptr) {
        picture->kept = keep;
        picture->deviceStamp = mayKeep && !picture->drawn.empty() ? device.m_changeCount.load() : -1;
    }
    device.EndUse((flags & kReadBack) != 0);
    group.UnlockResources();
    return 0;
}

int roInstructionProcessor::ProcessSingleInstruction(roInstruction& instruction, roBufferGroup& group,
                                                     roOutputDevice& device) {
    roInstruction& in = instruction;
    cue_renderer2(&in, &in, group, device);
    int bound;
    {
        binding_lock hold(group);
        bound = bind(in, group, device);
    }
    if (in.renderer == nullptr) return 0;
    if (bound == kErrNoFrame) return kErrNoFrame;
    if (in.renderer->HasCueImplemenation() &&
        in.renderer->ShouldCallCueForParameters(in.outputPlugs, in.outputCount, in.settings)) {
        if (outputs_bound(in))
            cue(in);
        else
            in.status = kErrNoOutput;
    }
    in.settings.device = &device;
    const int result = in.renderer->Render(nullptr, 0, in.outputPlugs, in.outputCount, in.settings);
    in.settings.device = nullptr;
    if (result == 0 && in.outputCount > 0 && in.renderer->BufferFlags() == 0 && in.outputPlugs[0].buffer) {
        group.LockResources();
        in.outputPlugs[0].buffer->Commit();
        group.UnlockResources();
    }
    return result;
}
