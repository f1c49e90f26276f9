#include "gxActions.h"

#include "VirtualCaptureOutputTargetFactory.h"
#include "bOutputManager.h"
#include "gxDocument.h"
#include "gxOutputErrors.h"
#include "moOutputAccessor.h"
#include "zCritical.h"
#include "zObserverHandler.h"
#include "zString.h"
#include "zURLString.h"

#include <strings.h>

#include <cstring>

namespace {

// Holds a zCritical for one scope.
class Hold {
public:
    explicit Hold(zCritical* lock) : fLock(lock) { fLock->Begin(); }
    ~Hold() { fLock->End(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    zCritical* fLock;
};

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

} // namespace

gxActions::Fuse::Fuse(gx_output_type t, const zRecord& list, const zRecord* notes, int obs)
    : type(t), outputs(list), annotations(notes ? new zRecord(*notes) : nullptr), observer(obs) {}

gxActions::Fuse::~Fuse() {
    delete annotations;
}

gxActions::gxActions(gxBasket& basket)
    : zSignalThread(4), fBasket(basket), fOutputManager(new bOutputManager()),
      fRequestLock(zCritical::Factory(1)), fSessionLock(zCritical::Factory(1)),
      fStateLock(zCritical::Factory(1)), fStarting(new zRecord()), fRunning(new zRecord()) {
    SignalThread_Start();
    // The virtual camera's target; this application restricts no client.
    fOutputManager->AddOutputTargetFactory(new VirtualCaptureOutputTargetFactory(nullptr));
}

gxActions::~gxActions() {
    // The tick is this class's: stop the thread while it still exists.
    SignalThread_Stop();
    delete fOutputManager;
    for (auto* e = fRequestOwners.Head(); e; e = e->Next())
        delete e->Value();
    delete fRequestLock;
    delete fSessionLock;
    delete fStateLock;
    delete fStarting;
    delete fRunning;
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
        fRequestOwners.Append(request);
        fRequests.Append(request);
    }
    SignalThread_Signal();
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
    for (zRecord* child : request->outputs.ChildList()) {
        moOutputAccessor output(child);
        if (!output.OutputEnabled() || output.OutputType() != outputType) continue;
        zRecord one(*child);
        zRecord message;
        int err;
        {
            Hold hold(fSessionLock);
            err = start_output(*request, one, message);
        }
        message.SetInt32(moOutputAccessor::kUniqueIDName, unique_id_of(*child));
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
