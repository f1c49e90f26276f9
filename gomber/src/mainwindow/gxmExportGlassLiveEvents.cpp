// The output panel's live-event automation: while a broadcast runs, the live
// events of the video-service outputs marked to start with the stream are
// started one after the other; stopping the broadcast offers to stop them.
#include "gxmExportGlass.h"

#include "eDialog.h"
#include "ePatois.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "moOutputAccessor.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum : int {
    kCollect = 0,
    kWaitSignIn = 1,
    kWaitEventList = 2,
    kNextCandidate = 3,
    kStartEvent = 4,
    kWaitLive = 5,
    kRecordEvent = 6,
    kDone = 7,
};

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

bool is_live(const char* status) {
    return same(status, "live") || same(status, "liveStarting");
}

// A looked-up format with one text filled in.
std::string fill(const char* key, const std::string& text) {
    const char* format = ePatois::Lookup(key);
    const std::string f = format ? format : "";
    const size_t at = f.find("%s");
    // A text without its place (a missing key shows as itself) still names them.
    if (at == std::string::npos) return f + " " + text;
    return f.substr(0, at) + text + f.substr(at + 2);
}

} // namespace

void gxmExportGlass::LiveEventStep(long long t) {
    if (t - fLastStep < fStepInterval) return;
    fLastStep = t;
    if (!Basket().Actions()->IsOutputting(gxActionsInterface::gx_output_broadcast)) {
        fEventState = kCollect;
        return;
    }
    if (!fService) return;
    zString status;
    // States that run at once go round again within this call.
    for (;;) {
        switch (fEventState) {
        case kCollect: {
            fCurrentEventID = "";
            fNextCandidate = 0;
            fStartedEvents.RemoveAndDeleteAllChildren();
            fLastStartedID = "";
            fService->GetLastStatus(status, true);
            fCandidates.RemoveAndDeleteAllChildren();
            fStepInterval = 5000;
            zRecord list;
            if (auto* doc = Basket().document) doc->GetAdvancedOutputSettings(list);
            for (const zRecord* child : list.ChildList()) {
                moOutputAccessor output(child);
                if (!same(output.OutputBranding(), "vidmoor") ||
                    !child->AsBool("start_event_upon_streaming", false) || !fService->FullyConfigured(*child))
                    continue;
                fCandidates.AddChild(new zRecord(*child));
            }
            if (fCandidates.ChildCount() == 0) {
                fEventState = kDone;
                return;
            }
            fService->SetGlassSettings(*fCandidates.Child(0));
            fEventState = kWaitSignIn;
            continue;
        }
        case kWaitSignIn:
            if (fService->IsLoggedIn()) {
                fService->ReloadEvent();
                fEventState = kWaitEventList;
            }
            return;
        case kWaitEventList:
            fService->GetLastStatus(status, true);
            if (same(status.Str(), gxmLiveEventService::kStatusDone)) {
                fEventState = kNextCandidate;
                continue;
            }
            if (same(status.Str(), gxmLiveEventService::kStatusError)) fEventState = kCollect;
            return;
        case kNextCandidate: {
            if (fNextCandidate >= fCandidates.ChildCount()) {
                fEventState = kDone;
                return;
            }
            if (!fService->IsLoggedIn()) return;
            zRecord* candidate = fCandidates.Child(static_cast<unsigned>(fNextCandidate));
            fService->SetGlassSettings(*candidate);
            fService->GetGlassSettings(*candidate);
            fCurrentEventID = candidate->AsCString("event_id", "");
            fEventState = kStartEvent;
            continue;
        }
        case kStartEvent: {
            fService->GetLastStatus(status, true);
            if (!fService->IsLoggedIn()) {
                if (same(status.Str(), gxmLiveEventService::kStatusError)) fEventState = kDone;
                return;
            }
            zRecord event;
            zString id, title, eventStatus;
            if (fService->GetEventForID(fCurrentEventID.Str(), event))
                fService->DescribeEvent(event, id, title, eventStatus);
            if (is_live(eventStatus.Str())) {
                fEventState = kRecordEvent;
                fStepInterval = 0;
                return;
            }
            if (!same(fLastStartedID.Str() ? fLastStartedID.Str() : "", fCurrentEventID.Str())) {
                fService->StartLiveEvent(fCurrentEventID.Str());
                fLastStartedID = fCurrentEventID;
                fStepInterval = 1000;
                fEventState = kWaitLive;
            }
            return;
        }
        case kWaitLive: {
            fService->GetLastStatus(status, true);
            zRecord event;
            zString id, title, eventStatus;
            if (fService->GetEventForID(fCurrentEventID.Str(), event))
                fService->DescribeEvent(event, id, title, eventStatus);
            if (same(status.Str(), gxmLiveEventService::kStatusError)) {
                fLastStartedID = "";
                fEventState = kStartEvent;
            } else if (is_live(eventStatus.Str())) {
                fEventState = kRecordEvent;
            }
            return;
        }
        case kRecordEvent: {
            ++fNextCandidate;
            auto* event = new zRecord;
            if (fService->GetEventForID(fCurrentEventID.Str(), *event))
                fStartedEvents.AddChild(event);
            else
                delete event;
            fStepInterval = 0;
            fCurrentEventID = "";
            fEventState = kNextCandidate;
            return;
        }
        default:
            fStepInterval = 5000;
            return;
        }
    }
}

bool gxmExportGlass::broadcast_toggle_questions() {
    if (fStartedEvents.ChildCount() > 0 && fService) {
        std::string titles;
        for (const zRecord* event : fStartedEvents.ChildList()) {
            zString id, title, status;
            fService->DescribeEvent(*event, id, title, status);
            if (!titles.empty()) titles += ", ";
            titles += title.Str() ? title.Str() : "";
        }
        const std::string message = fill("vm_stop_event_msg_1", titles);
        eDialogOptions options(static_cast<unsigned>(kStopEventsAlert), message.c_str(),
                               "vm_stop_event_msg_2", true);
        options.button1 = "vm_stop_event";
        options.button2 = "vm_dont_stop_event";
        alert(options);
    }
    if (fEventState >= kWaitSignIn && fEventState <= kRecordEvent && fCurrentEventID.Str() &&
        *fCurrentEventID.Str()) {
        zString id, title, status;
        zRecord event;
        if (fService && fService->GetEventForID(fCurrentEventID.Str(), event))
            fService->DescribeEvent(event, id, title, status);
        const std::string message = fill("vm_stop_warn_msg_1", title.Str() ? title.Str() : "");
        eDialogOptions options(static_cast<unsigned>(kEventStartingAlert), message.c_str(),
                               "vm_stop_warn_msg_2", true);
        options.button1 = "vm_stop_broadcast";
        options.button2 = "vm_dont_stop_broadcast";
        alert(options);
        return false;
    }
    return true;
}

void gxmExportGlass::stop_events_answer(bool stop) {
    if (stop && fService)
        for (const zRecord* event : fStartedEvents.ChildList()) {
            zString id, title, status;
            fService->DescribeEvent(*event, id, title, status);
            if (id.Str() && *id.Str()) fService->StopLiveEvent(id.Str());
        }
    fStartedEvents.RemoveAndDeleteAllChildren();
}
