#include "eWinMgrObserver.h"

#include "eSashData.h"
#include "eWindowManager.h"
#include "zRecord.h"
#include "zTable.h"

void eWinMgrObserver::HandleMessage(unsigned, zRecord* message, zRecord* child0, zRecord*) {
    if (!message) return;
    if (child0) {
        int sashID = zTable::Msg_RecordID(message);
        // Each variable on its own: a window closed by one of them is simply
        // not found by the ones that follow.
        auto window_id = [&]() {
            int id = 0;
            fData->GetWindowID(sashID, &id);
            return id;
        };
        int id;
        if (child0->ExistsID(eSashData::kCanClose) && (id = window_id()))
            fManager->WinClose_WindowReponse(id, child0->AsBool(eSashData::kCanClose, false));
        if (child0->ExistsID(eSashData::kClose) && (id = window_id())) fManager->CloseWindow(id);
        if (child0->ExistsID(eSashData::kTriggerClose) && child0->AsBool(eSashData::kTriggerClose, false) &&
            (id = window_id()))
            fManager->WinClose_StartSession(id, false);
        if (child0->ExistsID(eSashData::kTitle) && (id = window_id()))
            fManager->SetWindowTitle(id, zString(child0->AsCString(eSashData::kTitle, "")));
        if (child0->ExistsID(eSashData::kMinMax) && (id = window_id()))
            fManager->SetWindowMinMax(id, child0->AsRect(eSashData::kMinMax, zRect()));
        if (child0->ExistsID(eSashData::kResizeBy) && (id = window_id()))
            fManager->RequestResizeBy(id, child0->AsRect(eSashData::kResizeBy, zRect()));
        if (child0->ExistsID(eSashData::kTicker) && (id = window_id())) {
            int ms = child0->AsInt32(eSashData::kTicker, 0);
            if (ms)
                fManager->StartTickerForWindow(id, ms);
            else
                fManager->StopTickerForWindow(id);
        }
        if (child0->ExistsID(eSashData::kOneShot) && (id = window_id())) {
            int ms = child0->AsInt32(eSashData::kOneShot, 0);
            if (ms)
                fManager->StartOneShotForWindow(id, ms);
            else
                fManager->StopOneShotForWindow(id);
        }
        if (child0->ExistsID(eSashData::kCommand) && (id = window_id()))
            fManager->Cmd_Execute(id, child0->AsCString(eSashData::kCommand, ""));
        if (child0->ExistsID(eSashData::kSnapshot) && (id = window_id())) {
            zRect rect = child0->AsRect(eSashData::kSnapshot, zRect());
            fManager->Snapshot(id, rect, child0->AsCString("filename", ""),
                               child0->AsBool("is_window", false));
        }
        if (child0->ExistsID(eSashData::kNoResize) && (id = window_id()))
            fManager->DisableResizeForWindow(id, child0->AsBool(eSashData::kNoResize, false));
    }
    // A command posted straight to this observer (key handling).
    if (message->ExistsID(eSashData::kCommand))
        fManager->Cmd_Execute(message->AsInt32(eSashData::kWindowID, 0),
                              message->AsCString(eSashData::kCommand, ""));
}
