#include "gxVidmoorLiveEventService.h"

#include "gxVidmoorAPI_v3.h"
#include "gxVidmoorDestinationGlass.h"
#include "moOutputAccessor.h"

gxVidmoorLiveEventService::gxVidmoorLiveEventService(gxVidmoorDestinationGlass& glass) : fGlass(glass) {
    fGlass.SetShowErrorDialogs(false);
}

bool gxVidmoorLiveEventService::IsLoggedIn() {
    return fGlass.GetVidmoorAPI()->IsLoggedIn();
}

bool gxVidmoorLiveEventService::GetEventForID(const char* eventID, zRecord& out) {
    const zRecord* event = fGlass.GetVidmoorAPI()->GetEventForID(eventID);
    if (!event) return false;
    out.MakeEmpty();
    out.RemoveAndDeleteAllChildren();
    out.Copy(*event, true, false);
    return true;
}

void gxVidmoorLiveEventService::StartLiveEvent(const char* eventID) {
    fGlass.GetVidmoorAPI()->StartLiveEvent(eventID);
}

void gxVidmoorLiveEventService::StopLiveEvent(const char* eventID) {
    fGlass.GetVidmoorAPI()->StopLiveEvent(eventID);
}

void gxVidmoorLiveEventService::GetLastStatus(zString& out, bool clear) {
    out = fGlass.GetLastStatus(clear);
}

void gxVidmoorLiveEventService::ReloadEvent() {
    fGlass.ReloadEvent();
}

void gxVidmoorLiveEventService::SetGlassSettings(const zRecord& output) {
    fGlass.SetGlassSettings(output);
}

void gxVidmoorLiveEventService::GetGlassSettings(zRecord& output) {
    fGlass.GetGlassSettings(output);
}

bool gxVidmoorLiveEventService::FullyConfigured(const zRecord& output) {
    zRecord copy(output);
    return fGlass.FullyConfigured(moOutputAccessor(copy));
}
