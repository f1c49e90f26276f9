#include "bOutputManager.h"

#include "gxRtmpPartnerDestinationGlass.h"
#include "gxTwitchTvDestinationGlass.h"

#include "ShimStream.h"
#include "bCPUTime.h"
#include "bLauncher.h"
#include "bMediaDisplay.h"
#include "bSystemInfo.h"
#include "bSystemMemory.h"
#include "eAEDesc.h"
#include "moClock.h"
#include "gxRtmpCredentials.h"
#include "moDestination.h"
#include "moFiles.h"
#include "moMediaIDs.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "moUtils.h"
#include "roOutputConsumer.h"
#include "roOutputDevice.h"
#include "roUtils.h"
#include "roVideoOutputConsumer.h"
#include "zIDGenerator.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zTime.h"
#include "zTrace.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr const char* kNoStreamsTrace = "bOutputManager::create_output_for_job() - no streams.\n";

bool FileExists(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0;
}

bool SameName(const zString& a, const char* b) {
    return b && std::strcmp(a.Str(), b) == 0;
}

} // namespace

// One output of a session: a movie of the output library, or (derived) an
// output target fed through shim streams.
class _job_output {
public:
    virtual ~_job_output();
    virtual int GetType() const { return 0; }
    virtual bool is_output_for(const char* name, mo_output type) const;
    virtual int UpdateOutput(const moOutputAccessor& destination, const zRecord* annotations, zRecord& error,
                             mo_output_update kind);

    // Whether the destinations record holds a destination of that unique id.
    bool holds_destination(unsigned uniqueID) const;
    bool movie_active_for(mo_output type) const { return movie && movie->IsOutputActive(type); }

    moMovie* movie = nullptr;
    std::vector<moStream*> streams;
    zRecord destinations{"outputs"};
    long long broadcastStart = 0;
    long long recordStart = 0;
    long long lastStatisticsTime = 0;
    long long lastByteTotal = 0;
    int fileCounter = 0;
    std::unique_ptr<bCPUTime> cpuProbe;
    std::unique_ptr<bSystemMemory> memoryProbe;
    zString name;
};

_job_output::~_job_output() {
    if (movie) {
        movie->FinishWriting();
        movie->Release();
    }
    for (moStream* s : streams)
        s->Release();
}

bool _job_output::is_output_for(const char* wanted, mo_output type) const {
    return SameName(name, wanted) && movie && !movie->IsOutputActive(type);
}

int _job_output::UpdateOutput(const moOutputAccessor& destination, const zRecord* annotations, zRecord& error,
                              mo_output_update kind) {
    if (!movie) return -1;
    return movie->UpdateOutput(destination, annotations, error, kind);
}

bool _job_output::holds_destination(unsigned uniqueID) const {
    if (uniqueID == 0) return false;
    for (int i = 0; i < destinations.ChildCount(); ++i) {
        const zRecord* child = destinations.Child(static_cast<unsigned>(i));
        if (child && moOutputAccessor(*child).OutputUniqueID() == uniqueID) return true;
    }
    return false;
}

class _outputtarget_job_output : public _job_output {
public:
    ~_outputtarget_job_output() override {
        if (target) target->Release();
    }
    int GetType() const override { return 1; }
    bool is_output_for(const char* wanted, mo_output) const override { return SameName(name, wanted); }
    int UpdateOutput(const moOutputAccessor& destination, const zRecord*, zRecord& error,
                     mo_output_update kind) override {
        if (!target) return -1;
        const char* guid = destination.OutputGUID() ? destination.OutputGUID() : "";
        if (kind == kOutputUpdateStart) return target->Connect(guid, *destination.Record(), error);
        if (kind != kOutputUpdateStop) return -1;
        const int result = target->Disconnect(guid, error);
        target->Destroy(guid);
        target->Release();
        target = nullptr;
        return result;
    }

    OutputTarget* target = nullptr;
    ShimStream* videoShim = nullptr; // no reference of its own: see streams
    ShimStream* audioShim = nullptr;
};

struct _job {
    bMediaDisplay* display = nullptr;
    unsigned id = 0;
    std::vector<_job_output*> outputs;
    roVideoOutputConsumer* videoConsumer = nullptr;
    roOutputConsumer* audioConsumer = nullptr;
    roOutputDevice* videoDevice = nullptr;
    roOutputDevice* audioDevice = nullptr;
    int activeCount = 0;
    int streamErrorObserver = 0;
    zRecord allEncodingFormats;
    double absoluteTimeBase = 0.0;

    int block_size() const { return audioDevice ? audioDevice->SampleRate() / 30 : 0; }
    roOutputConsumer* consumer_for(unsigned kind) const {
        if (kind == kMoVideo) return videoConsumer;
        if (kind == kMoAudio) return audioConsumer;
        return nullptr;
    }
    long long write_timescale(moStream* stream) const {
        if (stream->EncodedFormat().MediaType() == static_cast<int>(kMoAudio))
            return audioDevice ? audioDevice->SampleRate() : 0;
        return stream->EncodedFormat().AsInt64(kMoTimescale, 0);
    }
    int add_stream(_job_output* output, moStream* stream);
    void give_formats(moStream* stream);
    void remove_output(_job_output* output) {
        outputs.erase(std::remove(outputs.begin(), outputs.end(), output), outputs.end());
        delete output;
    }
};

// Registers the stream with the consumer of its kind (made on first use). On
// failure the stream is not in the output's list and the caller releases it.
int _job::add_stream(_job_output* output, moStream* stream) {
    const int kind = stream->EncodedFormat().MediaType();
    roOutputConsumer* consumer = nullptr;
    long long unitsPerBlock = 0;
    if (kind == static_cast<int>(kMoVideo)) {
        roOutputDevice* device = display ? display->VideoDevice() : nullptr;
        if (!device) return -1;
        if (!videoDevice) {
            videoDevice = device;
            videoDevice->Concrete_AddRef();
        }
        if (!videoConsumer) videoConsumer = new roVideoOutputConsumer;
        consumer = videoConsumer;
        unitsPerBlock = 100;
    } else if (kind == static_cast<int>(kMoAudio)) {
        roOutputDevice* device = display ? display->AudioDevice() : nullptr;
        if (!device) return -1;
        if (!audioDevice) {
            audioDevice = device;
            audioDevice->Concrete_AddRef();
        }
        if (!audioConsumer) audioConsumer = new roOutputConsumer;
        consumer = audioConsumer;
        unitsPerBlock = block_size();
    } else {
        return -1;
    }
    output->streams.push_back(stream);
    consumer->SetStreamErrorObserver(streamErrorObserver);
    consumer->RegisterOutput(stream, unitsPerBlock, 1000000, static_cast<int>(write_timescale(stream)));
    return 0;
}

// A stream joining a running session gets its format from the consumer now.
void _job::give_formats(moStream* stream) {
    roOutputConsumer* consumer = consumer_for(static_cast<unsigned>(stream->EncodedFormat().MediaType()));
    if (consumer) consumer->SetStreamFormatToTransform(stream, write_timescale(stream));
}

namespace {

void set_consumers(bool& attachedFlag, _job& job, bool attach, bool withClockTimes) {
    attachedFlag = attach;
    if (!job.display) return;
    if (!attach) {
        if (job.videoConsumer) job.display->SetOutputConsumer(kMoVideo, nullptr, 0);
        if (job.audioConsumer) job.display->SetOutputConsumer(kMoAudio, nullptr, 0);
        return;
    }
    long long videoStart = -1, audioStart = -1;
    if (withClockTimes) {
        mo_time_rec video{}, audio{};
        video.media_time = audio.media_time = -1;
        job.display->GetClockTimes(&video, &audio);
        videoStart = video.media_time;
        audioStart = audio.media_time;
    }
    if (job.videoConsumer && job.videoConsumer->HasBeenStarted())
        job.display->SetOutputConsumer(kMoVideo, job.videoConsumer, videoStart);
    if (job.audioConsumer && job.audioConsumer->HasBeenStarted())
        job.display->SetOutputConsumer(kMoAudio, job.audioConsumer, audioStart);
}

// Two outputs were made for one output type; the one with the earlier start.
_job_output* earliest(const std::vector<_job_output*>& outputs, long long _job_output::*start) {
    _job_output* best = nullptr;
    for (_job_output* o : outputs)
        if (o->*start > 0 && (!best || o->*start < best->*start)) best = o;
    return best;
}

} // namespace

bOutputManager::bOutputManager() = default;

bOutputManager::~bOutputManager() {
    while (!fSessions.empty())
        EndSession(fSessions.begin()->first);
    for (OutputTargetFactory* f : fFactories)
        f->Release();
}

_job* bOutputManager::find(int id) const {
    auto at = fSessions.find(id);
    return at == fSessions.end() ? nullptr : at->second;
}

int bOutputManager::CreateEmptySession(bMediaDisplay* display, int* outID, int streamErrorObserver) {
    if (!outID) return -22;
    auto* job = new _job;
    job->display = display;
    job->id = zIDGenerator::Generate('o');
    job->streamErrorObserver = streamErrorObserver;
    fSessions[static_cast<int>(job->id)] = job;
    *outID = static_cast<int>(job->id);
    return 0;
}

int bOutputManager::AddOutputToSession(int id, const zRecord& presetMedia, const char* name) {
    _job* job = find(id);
    if (!job) return -1;
    moMovie* movie = nullptr;
    if (moFiles::CreateMovieWithName(&movie, presetMedia.AsCString("format", nullptr)) != 0 || !movie)
        return -1;
    auto output = std::make_unique<_job_output>();
    movie->SetStatisticsObserver(fStatisticsObserver);
    output->movie = movie;
    int result = movie->CreateStreams(presetMedia);
    if (result != 0) return result;
    moStream* video = nullptr;
    moStream* audio = nullptr;
    movie->GetWriteStreamForType(static_cast<int>(kMoVideo), &video);
    movie->GetWriteStreamForType(static_cast<int>(kMoAudio), &audio);
    auto release = [](moStream*& s) {
        if (s) s->Release();
        s = nullptr;
    };
    if (fConsumersAttached) {
        for (moStream* s : {video, audio})
            if (s) job->give_formats(s);
        result = movie->BeginWriting(nullptr);
        if (result != 0) {
            release(video);
            release(audio);
            return result;
        }
    }
    for (moStream** s : {&video, &audio})
        if (*s && job->add_stream(output.get(), *s) != 0) release(*s);
    if (!video && !audio) {
        zTrace::Default()->TraceNote("%s", kNoStreamsTrace);
        return -1;
    }
    output->name = name ? name : "";
    job->outputs.push_back(output.release());
    return 0;
}

int bOutputManager::CreateOutputTargetOutputs(int id, const OutputTarget::create_record* records,
                                              const char* const* names, int count) {
    _job* job = find(id);
    if (!job) return -1;
    if (!records || count <= 0) return 0;
    struct Entry {
        OutputTarget* target;
        std::vector<const OutputTarget::create_record*> records;
        bool wantsVideo = true, wantsAudio = true;
        _outputtarget_job_output* output = nullptr;
    };
    for (OutputTargetFactory* factory : fFactories) {
        // In the order the targets were first given: one Create each.
        std::vector<Entry> entries;
        for (int i = 0; i < count; ++i) {
            const OutputTarget::create_record& record = records[i];
            OutputTarget* target = nullptr;
            if (factory->CreateCompatibleOutputTarget(record.guid.Str(), record.media, &target) != 0 ||
                !target)
                continue;
            auto entry = std::find_if(entries.begin(), entries.end(),
                                      [&](const Entry& e) { return e.target == target; });
            if (entry == entries.end()) {
                Entry fresh{target, {}};
                for (_job_output* o : job->outputs) {
                    auto* t = o->GetType() == 1 ? static_cast<_outputtarget_job_output*>(o) : nullptr;
                    if (t && t->target == target) {
                        fresh.output = t;
                        break;
                    }
                }
                entries.push_back(fresh);
                entry = entries.end() - 1;
            }
            auto output = std::make_unique<_outputtarget_job_output>();
            if (entry->output) {
                // Another destination on the same target: the same shims, no
                // new registration.
                for (moStream* s : entry->output->streams) {
                    s->AddRef();
                    output->streams.push_back(s);
                }
                output->videoShim = entry->output->videoShim;
                output->audioShim = entry->output->audioShim;
            } else {
                auto* video = new ShimStream(kMoVideo, target);
                auto* audio = new ShimStream(kMoAudio, target);
                if (fConsumersAttached) {
                    job->give_formats(video);
                    job->give_formats(audio);
                }
                if (job->add_stream(output.get(), video) == 0)
                    output->videoShim = video;
                else
                    video->Release();
                if (job->add_stream(output.get(), audio) == 0)
                    output->audioShim = audio;
                else
                    audio->Release();
                if (output->streams.empty()) {
                    zTrace::Default()->TraceNote("%s", kNoStreamsTrace);
                    target->Release();
                    continue;
                }
                entry->output = output.get();
            }
            output->target = target; // the factory's reference
            output->name = names && names[i] ? names[i] : "";
            entry->records.push_back(&record);
            job->outputs.push_back(output.release());
        }
        for (Entry& e : entries) {
            if (e.records.empty()) continue;
            zRecord scratch;
            const int result = e.target->Create(e.records, scratch);
            if (result != 0) return result;
        }
    }
    return 0;
}

bool bOutputManager::HasAvailableOutputTypeForPreset(int id, mo_output type, const char* name) {
    _job* job = find(id);
    if (!job) return false;
    for (_job_output* o : job->outputs)
        if (o->is_output_for(name, type)) return true;
    return false;
}

int bOutputManager::GetOutputCount(int id) {
    _job* job = find(id);
    return job ? static_cast<int>(job->outputs.size()) : -1;
}

int bOutputManager::SetAllEncodingFormatsSessionMightPerform(int id, const zRecord& formats) {
    _job* job = find(id);
    if (!job) return -1;
    job->allEncodingFormats.Copy(formats, true, false);
    return 0;
}

int bOutputManager::StartSession(int id, unsigned flags) {
    _job* job = find(id);
    if (!job) return -1;
    if (job->videoConsumer) {
        int count = 0;
        bool keeps = false;
        job->videoConsumer->GetInFlightBufferCount(&count, &keeps);
        if (job->videoDevice && job->videoDevice->IsAsyncReadOutputSupported() && count < 3) count = 3;
        const int frameBytes = job->videoDevice ? roUtils::CalculateBufferSize(*job->videoDevice, 1) : 0;
        job->videoConsumer->Start(job->videoDevice, frameBytes, 1, count, &job->allEncodingFormats);
    }
    if (job->audioConsumer) {
        const int block = job->block_size();
        const int blockBytes = job->audioDevice ? roUtils::CalculateBufferSize(*job->audioDevice, block) : 0;
        job->audioConsumer->Start(job->audioDevice, blockBytes, block, 20, &job->allEncodingFormats);
    }
    for (_job_output* o : job->outputs) {
        if (!o->movie) continue;
        const int result = o->movie->BeginWriting(nullptr);
        if (result != 0) return result;
    }
    set_consumers(fConsumersAttached, *job, true, (flags & kStartWithoutClockTimes) == 0);
    return 0;
}

int bOutputManager::UpdateSessionDestination(int id, const char* name, const moOutputAccessor& destination,
                                             const zRecord* annotations, mo_output_update kind,
                                             zRecord& error, bool* removed) {
    if (removed) *removed = false;
    _job* job = find(id);
    if (!job || !destination.Record()) return -1;
    const mo_output type = destination.OutputType();
    _job_output* output = nullptr;
    if (kind == kOutputUpdateStart) {
        for (_job_output* o : job->outputs)
            if (o->is_output_for(name, type)) {
                output = o;
                break;
            }
    } else {
        for (_job_output* o : job->outputs)
            if (o->holds_destination(destination.OutputUniqueID())) {
                output = o;
                break;
            }
    }
    if (!output) return -1;

    zRecord copy(*destination.Record());
    moOutputAccessor working(copy);
    const long long now = zTime::MicroNow();
    long long* stamp = type == kOutputRecordToDisk ? &output->recordStart
                       : (type == kOutputBroadcast || type == kOutputVirtualCamera || type == kOutputPlugIn)
                           ? &output->broadcastStart
                           : nullptr;
    if (stamp && kind == kOutputUpdateStart) *stamp = now;
    if (stamp && kind == kOutputUpdateStop) *stamp = 0;

    if (kind == kOutputUpdateStart && type == kOutputRecordToDisk && working.AutoIncrementFileName() &&
        working.URL()) {
        // The first numbered name that is free; after 65,536 taken names the
        // last one made is used.
        const zString url(working.URL());
        zString numbered;
        for (int tries = 0; tries < 65536; ++tries) {
            CreateIncrementedFileName(url.Str(), output->fileCounter, numbered);
            if (!FileExists(numbered.Str())) break;
        }
        working.SetURL(numbered.Str());
    }
    if (kind == kOutputUpdateStart) {
        bool absolute = false;
        for (moStream* s : output->streams)
            if (s->EncodedFormat().AsBool("absolute_time_stamps", false)) absolute = true;
        if (absolute) {
            if (job->absoluteTimeBase == 0.0) job->absoluteTimeBase = AbsoluteTimeBaseAt(zTime::MicroNow());
            copy.SetDouble("flash_start_time", job->absoluteTimeBase);
        }
    }
    moOutputAccessor stored;
    moOutputAccessor::FindOutputForType(output->destinations, stored, type, true);
    stored = working;

    // The writer gets the login's password, the digest and the stream key in
    // its own copy; the record the session keeps never holds them.
    zRecord writerCopy(copy);
    FlashAuthAdobe::AddWriterPassword(writerCopy);
    gxRtmpPartnerDestinationGlass::AddWriterDigest(writerCopy);
    gxTwitchAPISession::AddWriterStreamKey(writerCopy);
    moOutputAccessor forWriter(writerCopy);
    int result = 0;
    int change = 0;
    if (kind == kOutputUpdateStart) {
        result = output->UpdateOutput(forWriter, annotations, error, kind);
        change = result == 0 ? 1 : 0;
    } else if (kind == kOutputUpdateStop) {
        change = -1;
    } else {
        result = output->UpdateOutput(forWriter, annotations, error, kind);
        change = working.OutputEnabled() ? 1 : -1;
    }
    const int before = job->activeCount;
    job->activeCount += change;
    if (change != 0) {
        std::vector<moStream*> streams = output->streams;
        // A stopping video stream waits until the frames already taken reach its writer; the
        // sound stops first, or the sound taken meanwhile would outlast the pictures.
        if (change < 0)
            std::stable_partition(streams.begin(), streams.end(), [](moStream* s) {
                return s->EncodedFormat().MediaType() != static_cast<int>(kMoVideo);
            });
        // The pictures then go on to where the sound stopped (both consumers count from the
        // moment they were attached).
        long long soundStop = -1;
        for (moStream* s : streams) {
            const unsigned type = static_cast<unsigned>(s->EncodedFormat().MediaType());
            roOutputConsumer* consumer = job->consumer_for(type);
            if (!consumer) continue;
            if (change > 0) {
                consumer->IncrementStreamUsage(s);
            } else if (type == kMoVideo) {
                job->videoConsumer->DecrementStreamUsageAfter(s, soundStop);
            } else {
                soundStop = std::max(soundStop, consumer->NewestQueuedTime());
                consumer->DecrementStreamUsage(s);
            }
        }
    }
    if (kind == kOutputUpdateStop) result = output->UpdateOutput(working, annotations, error, kind);
    if (job->activeCount == 0)
        set_consumers(fConsumersAttached, *job, false, true);
    else if (before == 0 && job->activeCount == 1)
        set_consumers(fConsumersAttached, *job, true, true);
    if (kind == kOutputUpdateStop && !output->movie_active_for(kOutputRecordToDisk) &&
        !output->movie_active_for(kOutputBroadcast)) {
        job->remove_output(output);
        if (removed) *removed = true;
    }
    return result;
}

bool bOutputManager::IsOutputActive(int id, const moOutputAccessor& destination) {
    _job* job = find(id);
    if (!job) return false;
    for (_job_output* o : job->outputs) {
        if (!o->movie) return true;
        if (o->movie->IsOutputActive(destination.OutputType()) &&
            o->holds_destination(destination.OutputUniqueID()))
            return true;
    }
    return false;
}

int bOutputManager::DestinationsForSession(int id) {
    _job* job = find(id);
    return job ? std::max(job->activeCount, 0) : 0;
}

int bOutputManager::GetSessionDestinationByIdx(int id, int index, zRecord& out, zString& name) {
    _job* job = find(id);
    if (!job || index < 0 || index >= static_cast<int>(job->outputs.size())) return -1;
    _job_output* o = job->outputs[static_cast<size_t>(index)];
    out.Copy(o->destinations, true, false);
    name = o->name;
    return 0;
}

int bOutputManager::InsertMetaDataIntoStream(int id, int uniqueID, int mediaType, const zRecord& metadata) {
    _job* job = find(id);
    if (!job) return -1;
    for (_job_output* o : job->outputs)
        for (moStream* s : o->streams)
            if (s->GetOutputUniqueID(kOutputBroadcast) == uniqueID &&
                s->EncodedFormat().MediaType() == mediaType && s->InsertMetaData(metadata) == 0)
                return 0;
    return -1;
}

bool bOutputManager::OutputDoesAutoReconnectOnError(int id, int uniqueID, int error) {
    _job* job = find(id);
    if (!job) return false;
    for (_job_output* o : job->outputs)
        for (moStream* s : o->streams)
            if (s->GetOutputUniqueID(kOutputBroadcast) == uniqueID)
                return s->OutputDoesAutoReconnectOnError(error);
    return false;
}

int bOutputManager::OutputRPC(int id, int uniqueID, zRecord& request, zRecord& reply) {
    _job* job = find(id);
    if (!job) return -1;
    for (_job_output* o : job->outputs)
        if (o->holds_destination(static_cast<unsigned>(uniqueID)))
            return o->movie ? o->movie->ExecuteRPC(request, reply) : 0;
    return 0;
}

int bOutputManager::OutputStatisticsControl(int id, int uniqueID, zRecord& request, zRecord& reply) {
    _job* job = find(id);
    if (!job) return -1;
    for (_job_output* o : job->outputs)
        if (o->holds_destination(static_cast<unsigned>(uniqueID)))
            return o->movie ? o->movie->StatisticsControl(request, reply) : 0;
    return 0;
}

namespace {

void fill_statistics(_job& job, _job_output& output, b_output_stats& out) {
    // The statistics line shows what this program costs, not the machine's whole load.
    if (!output.cpuProbe) output.cpuProbe.reset(bSystemInfo::CreateProcessTimeObject());
    if (!output.memoryProbe) output.memoryProbe.reset(bSystemInfo::CreateMemoryObject());
    out.frame_rate = -1.0f;
    const long long now = zTime::MicroNow();
    if (output.broadcastStart > 0) {
        out.broadcast_elapsed = now - output.broadcastStart;
        moUtils::ConvertTime(out.broadcast_elapsed, out.broadcast_elapsed_text, kTimeHoursMinutesSeconds,
                             nullptr, true);
    }
    if (output.recordStart > 0) {
        out.record_elapsed = now - output.recordStart;
        moUtils::ConvertTime(out.record_elapsed, out.record_elapsed_text, kTimeHoursMinutesSeconds, nullptr,
                             true);
    }
    if (out.cpu_load == 0.0f && output.cpuProbe) output.cpuProbe->GetLoadPercentage(&out.cpu_load);
    if (out.memory_use == 0.0f && output.memoryProbe)
        output.memoryProbe->GetProcessMemoryUsagePercentage(&out.memory_use);

    long long bytes = 0, rate = 0;
    bool rated = false;
    if (job.videoConsumer) {
        mo_output_statistics totals;
        if (job.videoConsumer->GetTotalStreamStatistics(totals) == 0) {
            bytes += totals.counter;
            if (totals.flags & kMoOutputStatsHasSecondCounter) {
                rate += totals.second_counter;
                rated = true;
            }
        }
        for (moStream* s : output.streams)
            if (s->EncodedFormat().MediaType() == static_cast<int>(kMoVideo)) {
                job.videoConsumer->GetCurrentFrameRate(s, &out.frame_rate);
                break;
            }
    }
    if (job.audioConsumer) {
        mo_output_statistics totals;
        if (job.audioConsumer->GetTotalStreamStatistics(totals) == 0) {
            bytes += totals.counter;
            if (totals.flags & kMoOutputStatsHasSecondCounter) {
                rate += totals.second_counter;
                rated = true;
            }
        }
    }
    out.data_rate = static_cast<int>(rated ? rate / 8 : bytes - output.lastByteTotal);
    output.lastStatisticsTime = now;
    output.lastByteTotal = bytes;
}

} // namespace

int bOutputManager::GetAllStatistics(int id, b_output_stats* out) {
    _job* job = find(id);
    if (!job || !out) return -1;
    _job_output* recording = earliest(job->outputs, &_job_output::recordStart);
    _job_output* broadcasting = earliest(job->outputs, &_job_output::broadcastStart);
    if (!recording && !broadcasting) return -1;
    if (recording) fill_statistics(*job, *recording, *out);
    if (broadcasting && broadcasting != recording) fill_statistics(*job, *broadcasting, *out);
    return 0;
}

int bOutputManager::EndSession(int id) {
    auto at = fSessions.find(id);
    if (at == fSessions.end()) return -22;
    _job* job = at->second;
    fSessions.erase(at);
    set_consumers(fConsumersAttached, *job, false, false);
    if (job->videoConsumer && job->videoConsumer->HasBeenStarted()) job->videoConsumer->StopAndShutdown(true);
    if (job->audioConsumer && job->audioConsumer->HasBeenStarted()) job->audioConsumer->StopAndShutdown(true);
    if (job->audioDevice) job->audioDevice->Concrete_Release();
    if (job->videoDevice) job->videoDevice->Concrete_Release();
    for (_job_output* o : job->outputs)
        delete o;
    delete job->videoConsumer;
    delete job->audioConsumer;
    delete job;
    return 0;
}

void bOutputManager::AddOutputTargetFactory(OutputTargetFactory* factory) {
    if (factory) fFactories.push_back(factory);
}

int bOutputManager::CreateIncrementedFileName(const char* path, int& counter, zString& out) {
    if (!path) return -1;
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (dot && slash && dot < slash) dot = nullptr;
    const zString stem(path,
                       dot ? static_cast<unsigned>(dot - path) : static_cast<unsigned>(std::strlen(path)));
    char number[32];
    std::snprintf(number, sizeof number, "_%ld", static_cast<long>(counter));
    out = stem;
    out += number;
    if (dot) out += dot; // ".ext" after the number
    ++counter;
    return 0;
}

int bOutputManager::CreateRTSPString(const moOutputAccessor& destination, zString& out) {
    if (!destination.Record()) {
        out = "CreateURLString() dunno";
        return -1;
    }
    const char* location = destination.LocationOnServer() ? destination.LocationOnServer() : "";
    if (destination.StreamingTransport() == 6) {
        zString address;
        zSocket::GetLocalIPAddress(nullptr, address);
        out = "rtsp://";
        out += address;
        char port[16];
        std::snprintf(port, sizeof port, ":%ld", 7070L);
        out += port;
        out += "/";
        out += location;
        return 0;
    }
    if (destination.IsRTSPAnnounceTransport()) {
        out = "rtsp://";
        out += destination.URL() ? destination.URL() : "";
        out += "/";
        out += location;
        return 0;
    }
    out = "CreateURLString() dunno";
    return -1;
}

void bOutputManager::PlayerScriptForURL(const char* url, zString& out) {
    out = "tell application \"QuickTime Player\" to open location \"";
    for (const char* c = url ? url : ""; *c; ++c) {
        if (*c == '\\' || *c == '"') out += '\\';
        out += *c;
    }
    out += "\"";
}

int bOutputManager::OpenStreamInQuickTimePlayer(const char* url) {
    if (!url || !*url) return -1;
    // No player takes scripts here: the desktop opens the address with the user's player.
    return bLauncher::OpenURL(url);
}

int bOutputManager::OpenStreamInQuickTimePlayer(const moOutputAccessor& destination) {
    zString url;
    if (CreateRTSPString(destination, url) != 0) return -1;
    return OpenStreamInQuickTimePlayer(url.Str());
}

int bOutputManager::CreateOneLineDestinationSummaryString(zString& out, const char* name,
                                                          const moOutputAccessor& destination,
                                                          const zRecord* settings,
                                                          const std::vector<moDestination*>& destinations,
                                                          bool flag) {
    const char* brand = destination.OutputBranding();
    if (brand && *brand) {
        for (moDestination* d : destinations) {
            if (!d || d->DestinationType() != destination.OutputType()) continue;
            const char* theirs = d->DestinationBrand();
            if (!theirs || std::strcmp(theirs, brand) != 0) continue;
            if (d->GenerateDestinationSummaryString(out, name, destination, settings, flag)) return 0;
        }
    }
    out = destination.OutputDisplayGroupName() ? destination.OutputDisplayGroupName() : "";
    out += ": ";
    out += destination.OutputDisplayName() ? destination.OutputDisplayName() : "";
    return 0;
}

double bOutputManager::AbsoluteTimeBaseAt(long long microseconds) {
    const time_t seconds = static_cast<time_t>(microseconds / 1000000);
    struct tm utc;
    gmtime_r(&seconds, &utc);
    const long long sinceMonth = (static_cast<long long>(utc.tm_mday - 1) * 86400 + utc.tm_hour * 3600 +
                                  utc.tm_min * 60 + utc.tm_sec) *
                                 1000;
    return static_cast<double>(sinceMonth + (microseconds % 1000000) / 1000);
}
