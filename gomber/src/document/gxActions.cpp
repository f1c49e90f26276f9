#include "gxActions.h"
#include "zThreadMain.h"
#include "zThread.h"

#include "OutputSDKLibrary.h"
#include "OutputSDKManager.h"
#include "OutputSDKTarget.h"
#include "ReplayOutputTargetFactory.h"
#include "VirtualCaptureOutputTargetFactory.h"
#include "bOutputManager.h"
#include "bReplayShots.h"
#include "bSplashScreen.h"
#include "eResources.h"
#include "gxAppFunctions.h"
#include "gxActionsGoQueue.h"
#include "gxBasket.h"
#include "gxMediaSystem.h"
#include "moSystemClock.h"
#include "gxDocument.h"
#include "gxEncoderPresets.h"
#include "gxOutputErrors.h"
#include "gxPlaylistPlaybackTimer.h"
#include "moOutputAccessor.h"
#include "zObserverHandler.h"
#include "zString.h"
#include "zTrace.h"
#include "zURLString.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds a lock for one scope.
using Hold = std::lock_guard<std::recursive_mutex>;

int unique_id_of(const zRecord& output) {
    return output.AsInt32(moOutputAccessor::kUniqueIDName, 0);
}

// Removes every child whose unique id matches.
void remove_by_unique_id(zRecord& outputs, int uniqueID) {
    for (int i = outputs.ChildCount() - 1; i >= 0; --i) {
        zRecord* child = outputs.Child(static_cast<unsigned>(i));
        if (child && unique_id_of(*child) == uniqueID) delete outputs.RemoveChild(static_cast<unsigned>(i));
    }
}

bool host_ends_with(const char* url, const char* domain) {
    if (!url) return false;
    zString host;
    if (zURLString::Get(url, nullptr, &host, nullptr, nullptr, nullptr, nullptr) != 0) return false;
    const size_t hostLength = std::strlen(host.Str());
    const size_t domainLength = std::strlen(domain);
    if (hostLength < domainLength) return false;
    return strcasecmp(host.Str() + (hostLength - domainLength), domain) == 0;
}

// A disk recording whose folder is gone goes to the desktop under its file name.
void keep_folder(moOutputAccessor& output) {
    const char* url = output.URL();
    if (!url || !*url) return;
    std::string path(url);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    struct stat st;
    if (!folder.empty() && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    zString desktop;
    if (eResources::Default()->GetDesktopDirectory(desktop) != 0) return;
    std::string moved(desktop.Str());
    if (!moved.empty() && moved.back() != '/') moved += '/';
    moved += slash == std::string::npos ? path : path.substr(slash + 1);
    output.SetURL(moved.c_str());
}

const char* const kVirtualCameraPreset = "HalvaneInternalVirtualCameraPreset";

} // namespace

gxActions::Fuse::Fuse(gx_output_type t, const zRecord& list, const zRecord* notes, int obs)
    : type(t), outputs(list), annotations(notes ? new zRecord(*notes) : nullptr), observer(obs) {}

gxActions::Fuse::~Fuse() {
    delete annotations;
}

gxActions::gxActions(gxBasket& basket)
    : zSignalThread(4), fBasket(basket), fOutputManager(new bOutputManager()), fStarting(new zRecord()),
      fRunning(new zRecord()), fGoQueue(new gxActions_GoQueue) {
    fDocument = basket.document;
    fDisplay = basket.MasterDisplay();
    fApp = basket.AppFunctions();
    if (fDocument) fLiveShow = fDocument->LiveShow();
    if (basket.MediaSystem()) fClock = basket.MediaSystem()->MasterClock();
    SignalThread_Start();
    // The virtual camera's target; this application restricts no client.
    fOutputManager->AddOutputTargetFactory(new VirtualCaptureOutputTargetFactory(nullptr));
    // The replay recorder's: the manager takes the first reference, this layer keeps another.
    fReplayFactory = new ReplayOutputTargetFactory(this);
    fReplayFactory->AddRef();
    fOutputManager->AddOutputTargetFactory(fReplayFactory);
    // Then one per loaded output plug-in: a plug-in's outputs name it as their output system.
    if (OutputSDKManager* plugins = OutputSDKManager::Default())
        for (const auto& entry : plugins->GetLibraries())
            if (entry.second && entry.second->IsLoaded())
                fOutputManager->AddOutputTargetFactory(
                    new OutputSDKTargetFactory(fApp, basket.Purse(), entry.second.get()));
}

gxActions::~gxActions() {
    // The playback timer calls into this layer: it goes first.
    delete fPlaylists.timer;
    fPlaylists.timer = nullptr;
    // The tick is this class's: stop the thread while it still exists.
    SignalThread_Stop();
    fReplayFactory->Release();
    delete fOutputManager;
    for (auto* e = fRequestOwners.Head(); e; e = e->Next())
        delete e->Value();
    delete fStarting;
    delete fRunning;
    delete fGoQueue;
}

int gxActions::ToOutputType(int actionType) {
    return (actionType >= 0 && actionType <= 5) ? actionType + 1 : 1;
}

gxActionsInterface::gx_output_type gxActions::FromOutputType(int outputType) {
    return static_cast<gx_output_type>((outputType >= 1 && outputType <= 6) ? outputType - 1 : 0);
}

void gxActions::EmbedHRef(const char*) {}

void gxActions::ObserveOutputStateChanges(int observer) {
    Hold hold(fStateLock);
    fStateObservers.Append(observer);
}

bool gxActions::GetOutputList(zRecord& out) {
    if (!fDocument) return false;
    zRecord list;
    fDocument->GetAdvancedOutputSettings(list);
    if (list.VariableCount() == 0 && !list.HasChildren()) return false;
    out.Copy(list, true, true);
    return true;
}

int gxActions::StartOutputting(gx_output_type type, zRecord&, moOutputAccessor*, int observer) {
    zRecord list;
    if (!GetOutputList(list)) return -1;
    zRecord annotations;
    fDocument->GetOutputAnnotations(annotations);
    queue_request(type, list, &annotations, observer);
    return 0;
}

int gxActions::StartOutputting(const moOutputAccessor& output, zRecord&, moOutputAccessor*, int observer) {
    const zRecord* record = output.Record();
    if (!record) return -1;
    zRecord list;
    list.AddChild(new zRecord(*record));
    zRecord annotations;
    if (fDocument) fDocument->GetOutputAnnotations(annotations);
    queue_request(FromOutputType(output.OutputType()), list, fDocument ? &annotations : nullptr, observer);
    return 0;
}

void gxActions::queue_request(gx_output_type type, const zRecord& list, const zRecord* annotations,
                              int observer) {
    const int outputType = ToOutputType(type);
    for (const zRecord* child : list.ChildList()) {
        moOutputAccessor output(child);
        if (output.OutputEnabled() && output.OutputType() == outputType) output_starting(*child);
    }
    {
        Hold hold(fRequestLock);
        Fuse* request = new Fuse(type, list, annotations, observer);
        request->serial = ++fLastStartSerial;
        for (const zRecord* child : list.ChildList()) {
            moOutputAccessor output(child);
            if (output.OutputEnabled() && output.OutputType() == outputType)
                fLatestStart[unique_id_of(*child)] = request->serial;
        }
        fRequestOwners.Append(request);
        fRequests.Append(request);
    }
    SignalThread_Signal();
}

unsigned gxActions::LatestStartSerial(int uniqueID) {
    Hold hold(fRequestLock);
    const auto found = fLatestStart.find(uniqueID);
    return found == fLatestStart.end() ? 0 : found->second;
}

int gxActions::QueuedRequestCount() {
    Hold hold(fRequestLock);
    return static_cast<int>(fRequests.Count());
}

int gxActions::OwnedRequestCount() {
    Hold hold(fRequestLock);
    return static_cast<int>(fRequestOwners.Count());
}

void gxActions::SignalThread_Tick() {
    Fuse* request = nullptr;
    {
        Hold hold(fRequestLock);
        if (fRequests.IsEmpty()) return;
        request = fRequests.RemoveIndex(0);
    }
    const int outputType = ToOutputType(request->type);
    {
        Hold hold(fSessionLock);
        fTickHadSession = fSessionID != 0;
    }
    for (zRecord* child : request->outputs.ChildList()) {
        moOutputAccessor output(child);
        if (!output.OutputEnabled() || output.OutputType() != outputType) continue;
        zRecord one(*child);
        zRecord message;
        // The answer and the output's new state come under the session lock
        // too: a stop that waited for this start finds the output running
        // (not put back to running after the stop) and its answer already sent.
        Hold hold(fSessionLock);
        const int err = start_output(*request, one, message);
        message.SetInt32(moOutputAccessor::kUniqueIDName, unique_id_of(*child));
        message.SetInt32(kStartSerialName, static_cast<int>(request->serial));
        if (err != 0) {
            gxOutputErrors::FillErrorRecordForCode(err, message);
            message.SetInt32(zRecord::kWhatID, static_cast<int>(kOutputStartFailed));
            zObserverHandler::PostNotification(request->observer, new zRecord(message), 0);
            output_stopped(*child);
        } else {
            message.SetInt32(zRecord::kWhatID, static_cast<int>(kOutputStarted));
            zObserverHandler::PostNotification(request->observer, new zRecord(message), 0);
            output_running(*child);
        }
    }
    Hold hold(fRequestLock);
    fRequestOwners.Remove(request);
    delete request;
}

void gxActions::tell_observers(unsigned int what, const zRecord& output) {
    zList<int> observers;
    {
        Hold hold(fStateLock);
        observers = fStateObservers;
    }
    for (auto* e = observers.Head(); e; e = e->Next()) {
        zRecord* message = new zRecord(output);
        message->SetInt32(zRecord::kWhatID, static_cast<int>(what));
        zObserverHandler::PostNotification(e->Value(), message, 0);
    }
}

void gxActions::output_starting(const zRecord& output) {
    Hold hold(fStateLock);
    fStarting->AddChild(new zRecord(output));
    tell_observers(kOutputStarting, output);
}

void gxActions::output_running(const zRecord& output) {
    Hold hold(fStateLock);
    remove_by_unique_id(*fStarting, unique_id_of(output));
    tell_observers(kOutputRunning, output);
    fRunning->AddChild(new zRecord(output));
}

void gxActions::output_stopped(const zRecord& output) {
    Hold hold(fStateLock);
    const int uniqueID = unique_id_of(output);
    remove_by_unique_id(*fStarting, uniqueID);
    remove_by_unique_id(*fRunning, uniqueID);
    tell_observers(kOutputStopped, output);
}

// With outputType 0 any type matches; with uniqueID -1 any output.
bool gxActions::find_in(const zRecord* outputs, int uniqueID, int outputType) const {
    for (const zRecord* child : outputs->ChildList()) {
        if (uniqueID != -1 && unique_id_of(*child) != uniqueID) continue;
        if (outputType != 0 && child->AsInt32(moOutputAccessor::kOutputType, 1) != outputType) continue;
        return true;
    }
    return false;
}

bool gxActions::IsOutputting(gx_output_type type) {
    Hold hold(fStateLock);
    const int outputType = ToOutputType(type);
    return find_in(fStarting, -1, outputType) || find_in(fRunning, -1, outputType);
}

bool gxActions::IsStarting(gx_output_type type) {
    Hold hold(fStateLock);
    return find_in(fStarting, -1, ToOutputType(type));
}

bool gxActions::IsOutputtingAnything() {
    Hold hold(fStateLock);
    return fRunning->HasChildren();
}

bool gxActions::IsStartingAnything() {
    Hold hold(fStateLock);
    return fStarting->HasChildren();
}

bool gxActions::IsOutputting(const moOutputAccessor& output) {
    if (!output.Record()) return false;
    const int uniqueID = unique_id_of(*output.Record());
    Hold hold(fStateLock);
    return find_in(fStarting, uniqueID, 0) || find_in(fRunning, uniqueID, 0);
}

bool gxActions::IsStarting(const moOutputAccessor& output) {
    if (!output.Record()) return false;
    const int uniqueID = unique_id_of(*output.Record());
    Hold hold(fStateLock);
    return find_in(fStarting, uniqueID, 0);
}

bool gxActions::IsOutputtingOnlyToDomain(const char* domain) {
    if (!domain) return false;
    Hold hold(fStateLock);
    bool any = false;
    for (const zRecord* outputs : {fStarting, fRunning}) {
        for (const zRecord* child : outputs->ChildList()) {
            if (child->AsInt32(moOutputAccessor::kOutputType, -1) == moOutputAccessor::kFileRecording)
                continue;
            if (!host_ends_with(moOutputAccessor(child).URL(), domain)) return false;
            any = true;
        }
    }
    return any;
}

int gxActions::GetStatistics(b_output_stats& out) {
    if (IsStarting(gx_output_disk) || IsStarting(gx_output_broadcast)) return -1;
    Hold hold(fSessionLock);
    if (fSessionID == 0) return -1;
    return fOutputManager->GetAllStatistics(fSessionID, &out);
}

bool gxActions::OutputRPC(int uniqueID, zRecord& request, zRecord& reply) {
    Hold hold(fSessionLock);
    return fSessionID != 0 && fOutputManager->OutputRPC(fSessionID, uniqueID, request, reply) == 0;
}

bool gxActions::OutputStatisticsControl(int uniqueID, zRecord& request, zRecord& reply) {
    Hold hold(fSessionLock);
    return fSessionID != 0 &&
           fOutputManager->OutputStatisticsControl(fSessionID, uniqueID, request, reply) == 0;
}

bool gxActions::OutputInsertMetaDataIntoStream(int uniqueID, int mediaType, zRecord& metadata) {
    Hold hold(fSessionLock);
    return fSessionID != 0 &&
           fOutputManager->InsertMetaDataIntoStream(fSessionID, uniqueID, mediaType, metadata) == 0;
}

bool gxActions::OutputDoesAutoReconnectOnError(int uniqueID, int code) {
    Hold hold(fSessionLock);
    return fSessionID != 0 && fOutputManager->OutputDoesAutoReconnectOnError(fSessionID, uniqueID, code);
}

void gxActions::SetStatisticsObserver(int observer) {
    Hold hold(fSessionLock);
    fOutputManager->SetStatisticsObserver(observer);
}

void gxActions::OutputtingUniqueIDs(zList<int>& out) {
    zRecord list;
    if (!GetOutputList(list)) return;
    for (const zRecord* child : list.ChildList()) {
        moOutputAccessor output(child);
        if (output.OutputEnabled() && IsOutputting(output)) out.Append(unique_id_of(*child));
    }
}

bool gxActions::OutputForUniqueID(zRecord& out, int uniqueID) {
    zRecord list;
    if (!GetOutputList(list)) return false;
    for (const zRecord* child : list.ChildList()) {
        if (unique_id_of(*child) != uniqueID) continue;
        out.Copy(*child, true, true);
        return true;
    }
    return false;
}

bool gxActions::OutputForGUID(zRecord& out, const char* guid) {
    zRecord list;
    if (!guid || !GetOutputList(list)) return false;
    for (const zRecord* child : list.ChildList()) {
        const char* own = moOutputAccessor(child).OutputGUID();
        if (!own || std::strcmp(own, guid) != 0) continue;
        out.Copy(*child, true, true);
        return true;
    }
    return false;
}

// ---- Starting and stopping on the session ----

int gxActions::start_output(const Fuse& request, zRecord& output, zRecord& error) {
    const int outputType = ToOutputType(request.type);
    if (fSessionID == 0) {
        int id = 0;
        const int err = fOutputManager->CreateEmptySession(fDisplay, &id, request.observer);
        if (err != 0)
            zTrace::Default()->TraceNote("gxActions::Main() - CreateEmptySession() failed %ld\n",
                                         static_cast<long>(err));
        else
            fSessionID = id;
        if (fSessionID != 0) {
            create_target_outputs(request.outputs, outputType);
            zRecord list;
            gxEncoderPresets* presets = gxEncoderPresets::Default();
            if (GetOutputList(list)) {
                zRecord formats;
                for (const zRecord* child : list.ChildList()) {
                    zRecord media;
                    if (presets->GetMediaRecordForName(moOutputAccessor(child).PresetName(), media) == 0)
                        formats.AddChild(new zRecord(media));
                }
                fOutputManager->SetAllEncodingFormatsSessionMightPerform(fSessionID, formats);
            }
        }
    } else if (fTickHadSession) {
        zRecord one;
        one.AddChild(new zRecord(output));
        create_target_outputs(one, outputType);
    }
    zRecord list;
    list.AddChild(new zRecord(output));
    return start_output_with_list(list, outputType, request.annotations, error, nullptr);
}

void gxActions::create_target_outputs(const zRecord& list, int outputType) {
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    std::vector<OutputTarget::create_record> records;
    std::vector<std::string> ids;
    for (const zRecord* child : list.ChildList()) {
        moOutputAccessor output(child);
        if (!output.OutputEnabled() || output.OutputType() != outputType) continue;
        const char* id = presets->GetIDForName(output.PresetName());
        zRecord media;
        if (!id || presets->GetMediaRecordForName(output.PresetName(), media) != 0) continue;
        const char* system = media.AsCString("output_system", "");
        if (!system || !*system) continue;
        records.emplace_back();
        records.back().guid = output.OutputGUID() ? output.OutputGUID() : "";
        records.back().media.Copy(media, true, true);
        ids.push_back(id);
    }
    if (records.empty()) return;
    std::vector<const char*> names;
    for (const std::string& id : ids)
        names.push_back(id.c_str());
    fOutputManager->CreateOutputTargetOutputs(fSessionID, records.data(), names.data(),
                                              static_cast<int>(records.size()));
}

void gxActions::end_session() {
    fOutputManager->EndSession(fSessionID);
    fSessionID = 0;
}

int gxActions::start_output_with_list(zRecord& list, int outputType, const zRecord* annotations,
                                      zRecord& error, moOutputAccessor* failed) {
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    const int before = fSessionID ? fOutputManager->DestinationsForSession(fSessionID) : 0;
    int result = 0;
    bool anyFailed = false;
    for (zRecord* child : list.ChildList()) {
        moOutputAccessor output(child);
        if (!output.OutputEnabled() || output.OutputType() != outputType) continue;
        const char* name = output.PresetName();
        if (!presets->GetEncoderPresetForName(name)) {
            result = -1029;
            anyFailed = true;
            continue;
        }
        const char* id = presets->GetIDForName(name);
        zRecord media;
        presets->GetMediaRecordForName(name, media);
        if (!fOutputManager->HasAvailableOutputTypeForPreset(fSessionID, outputType, id))
            fOutputManager->AddOutputToSession(fSessionID, media, id);
        if (outputType == moOutputAccessor::kFileRecording) keep_folder(output);
        result = fOutputManager->UpdateSessionDestination(fSessionID, id, output, annotations,
                                                          kOutputUpdateStart, error, nullptr);
        if (result != 0) {
            add_destination_fields(output, error);
            anyFailed = true;
            if (failed) *failed = *child;
        }
    }
    const int after = fSessionID ? fOutputManager->DestinationsForSession(fSessionID) : 0;
    if (anyFailed && after == 0) {
        zTrace::Default()->TraceNote(
            "gxActions::start_output_with_list() - closing the session on an error\n");
        if (fSessionID) end_session();
    }
    const bool firstDestination = before == 0 && after > 0 && fSessionID != 0;
    if (firstDestination) result = fOutputManager->StartSession(fSessionID, 0);
    if (result != 0)
        zTrace::Default()->TraceNote("gxActions::start_output_with_list() - return err %ld\n",
                                     static_cast<long>(result));
    if (firstDestination) bScreenSaverDisabler::Default()->Disable();
    return result;
}

void gxActions::add_destination_fields(const moOutputAccessor& output, zRecord& error) {
    add_output_sdk_error(output, error);
    const char* name = output.PresetName();
    if (!name || !*name) return;
    error.SetInt32("port", output.GetRTSPPort());
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    zString format;
    if (presets->GetFormatNameForEncoderPreset(name, format) != 0) return;
    zRecord media;
    presets->GetMediaRecordForName(name, media);
    zString summary;
    if (bOutputManager::CreateOneLineDestinationSummaryString(summary, format.Str(), output, &media, {},
                                                              false) != 0 ||
        !summary.Str() || !*summary.Str())
        return;
    error.SetCString("destination", summary.Str());
    error.SetInt32(moOutputAccessor::kOutputType, output.OutputType());
}

int gxActions::StopOutputting(moOutputAccessor& output, zRecord& error, moOutputAccessor*) {
    Hold hold(fSessionLock);
    if (!output.Record() || fSessionID == 0 || !IsOutputting(static_cast<const moOutputAccessor&>(output)))
        return 0;
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    const char* id = presets->GetIDForName(output.PresetName());
    if (!id) return -1;
    output.SetOutputEnabled(false);
    const int result = fOutputManager->UpdateSessionDestination(fSessionID, id, output, nullptr,
                                                                kOutputUpdateStop, error, nullptr);
    output_stopped(*output.Record());
    if (fOutputManager->DestinationsForSession(fSessionID) == 0) {
        end_session();
        bScreenSaverDisabler::Default()->Restore();
    }
    if (result != 0) gxOutputErrors::FillErrorRecordForCode(result, error);
    return result;
}

int gxActions::StopOutputting(gx_output_type type, zRecord& error, moOutputAccessor*) {
    Hold hold(fSessionLock);
    if (fSessionID == 0) return 0;
    const int outputType = ToOutputType(type);
    int result = -1;
    int count = fOutputManager->GetOutputCount(fSessionID);
    for (int i = 0; i < count; ++i) {
        zRecord destinations;
        zString id;
        if (fOutputManager->GetSessionDestinationByIdx(fSessionID, i, destinations, id) != 0) continue;
        moOutputAccessor output;
        if (moOutputAccessor::FindOutputForType(destinations, output, outputType, false) != 0 ||
            !output.Record())
            continue;
        if (!output.OutputEnabled() || !fOutputManager->IsOutputActive(fSessionID, output)) continue;
        output.SetOutputEnabled(false);
        bool removed = false;
        result = fOutputManager->UpdateSessionDestination(fSessionID, id.Str(), output, nullptr,
                                                          kOutputUpdateStop, error, &removed);
        output_stopped(*output.Record());
        if (removed) {
            --count;
            --i;
        }
    }
    if (fOutputManager->DestinationsForSession(fSessionID) == 0) {
        end_session();
        bScreenSaverDisabler::Default()->Restore();
    }
    if (result != 0) gxOutputErrors::FillErrorRecordForCode(result, error);
    return result;
}

int gxActions::GetCountOfStreamToOutput(gx_output_type type) {
    if (!fDocument) return 0;
    zRecord list;
    fDocument->GetAdvancedOutputSettings(list);
    const int outputType = ToOutputType(type);
    int count = 0;
    for (const zRecord* child : list.ChildList()) {
        moOutputAccessor output(child);
        if (output.OutputEnabled() && output.OutputType() == outputType) ++count;
    }
    return count;
}

void gxActions::OpenAllRTSPStreams() {
    Hold hold(fSessionLock);
    if (fSessionID == 0) return;
    const int count = fOutputManager->GetOutputCount(fSessionID);
    for (int i = 0; i < count; ++i) {
        zRecord destinations;
        zString id;
        if (fOutputManager->GetSessionDestinationByIdx(fSessionID, i, destinations, id) != 0) continue;
        moOutputAccessor output;
        if (moOutputAccessor::FindOutputForType(destinations, output, kOutputBroadcast, false) != 0 ||
            !output.Record() || !output.OutputEnabled())
            continue;
        bOutputManager::OpenStreamInQuickTimePlayer(output);
    }
}

int gxActions::GetVirtualCameraOutput(zRecord& out, bool create) {
    if (!fDocument) return -1;
    zRecord list;
    fDocument->GetAdvancedOutputSettings(list);
    for (const zRecord* child : list.ChildList()) {
        moOutputAccessor output(child);
        if (!output.OutputEnabled() || output.OutputType() != kOutputVirtualCamera) continue;
        out.Copy(*child, true, true);
        return 0;
    }
    if (!create) return -1;
    zRecord* made = new zRecord();
    moOutputAccessor output(made);
    output.SetOutputEnabled(true);
    output.SetPresetName(kVirtualCameraPreset);
    if (!gxEncoderPresets::Default()->GetPresetForName(kVirtualCameraPreset) && fApp)
        fApp->CreateVirtualCameraPrefs();
    output.SetOutputType(kOutputVirtualCamera);
    list.AddChild(made);
    fDocument->SetAdvancedOutputSettings(list);
    return GetVirtualCameraOutput(out, false);
}

namespace {

// Removes the segments a map names once the delay has passed; owns the map.
class RemoveUnusedSegments : public zThreadMain {
public:
    RemoveUnusedSegments(bReplaySegmentMap* map, unsigned delayMicros) : fMap(map), fDelay(delayMicros) {}
    ~RemoveUnusedSegments() override { delete fMap; }
    int Main(int, char const**) override {
        if (!fMap) return 0;
        zThread::MicroSleep(fDelay);
        bReplayShots::RemoveReplaySegments(*fMap, -1);
        zTrace::Default()->TraceNote("replay segments cleaned up\n");
        fMap->clear();
        return 0;
    }

private:
    bReplaySegmentMap* fMap;
    unsigned fDelay;
};

} // namespace

int gxActions::RemoveUnusedReplaySegmentsLater(const zList<zString>& paths, unsigned delayMicros) {
    if (!fLiveShow || paths.Count() == 0) return -1;
    auto* map = new bReplaySegmentMap;
    if (bReplayShots::GetUnusedReplaySegments(fClock, *fLiveShow, &paths, *map) != 0) {
        delete map;
        return -1;
    }
    // Detached: the thread outlives the window that asked for it.
    zThread* thread = zThread::Factory("remove_unused_segments", new RemoveUnusedSegments(map, delayMicros),
                                       zThread::kDeleteMain | zThread::kSelfDelete, 4);
    return thread ? 0 : -1;
}

int gxActions::ReplayDeleteNonActiveSegments(const char* manifestPath, long long time) {
    if (!fLiveShow || !manifestPath) return 0;
    zList<zString> paths;
    paths.Append(zString(manifestPath));
    bReplaySegmentMap unused;
    int result = bReplayShots::GetUnusedReplaySegments(fClock, *fLiveShow, &paths, unused);
    if (result == 0) result = bReplayShots::RemoveReplaySegments(unused, time);
    unused.clear();
    return result;
}
