#include "gnRPC_Snapshot.h"

#include "gnEncoderBuffer.h"
#include "gnRPC_Encoder.h"
#include "gnRPC_SnapshotMouse.h"
#include "gnRemoteControlInterface.h"
#include "gnSnapshot.h"
#include "gnSnapshotBuffer.h"

#include "cMultipartRecord.h"
#include "zRecord.h"
#include "zXMLRPC.h"

#include <strings.h>

namespace {

const char* const kMethods[] = {"Snapshot", "Snapshot_MaximumRect",  "CheckConnection",
                                "GetMenus", "SetSourceFromMenuItem", "EnableOrDisableAudioOrVideo"};

bool same(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

int width_of(const zRect& r) {
    return r.right - r.left + 1;
}
int height_of(const zRect& r) {
    return r.bottom - r.top + 1;
}

} // namespace

gnRPC_Snapshot::gnRPC_Snapshot(gnSnapshot* grabber, std::recursive_mutex* lock, gnRPC_SnapshotMouse* mouse,
                               gnRemoteControlInterface* menus)
    : fGrabber(grabber), fLock(lock), fMouse(mouse), fMenus(menus) {
    fGrabber->Open();
    fPixels = fGrabber->NewBuffer();
    SignalThread_Start();
    if (fMouse) fMouse->AddRef();
    if (fMenus) fMenus->AddRef();
}

gnRPC_Snapshot::~gnRPC_Snapshot() {
    SignalThread_Stop();
    fGrabber->Close();
    if (fPixels) fPixels->Release();
    delete fEncoder;
    if (fEncoderOut) fEncoderOut->Release();
    if (fMouse) fMouse->Release();
    if (fMenus) fMenus->Release();
}

bool gnRPC_Snapshot::RPC_ImplementsMethod(const char* method) {
    if (!method || !*method) return false;
    for (const char* m : kMethods)
        if (same(method, m)) return true;
    return false;
}

int gnRPC_Snapshot::RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& response,
                                      zRecord& multipart, zList<cBuffer*>& attachments) {
    if (!method || !*method) return 0;
    if (same(method, "Snapshot")) return snapshot(request, response, multipart, attachments);
    zXMLRPC reply(response);
    if (same(method, "Snapshot_MaximumRect")) {
        const zRect r = fGrabber->MaximumRect();
        reply.MakeResponse();
        reply.AppendInt32Param(width_of(r));
        reply.AppendInt32Param(height_of(r));
        return 0;
    }
    if (same(method, "CheckConnection")) {
        reply.MakeResponse();
        reply.AppendStringParam("1.0.5");
        return 0;
    }
    const bool menuMethod = same(method, "GetMenus") || same(method, "SetSourceFromMenuItem") ||
                            same(method, "EnableOrDisableAudioOrVideo");
    if (!menuMethod) return -1;
    if (!fMenus) return -1;
    reply.MakeResponse();
    if (same(method, "GetMenus")) {
        zRecord menu("record");
        fMenus->GetMenus(menu);
        reply.AppendZRecordParam(menu);
    } else if (same(method, "SetSourceFromMenuItem")) {
        zRecord item;
        zXMLRPC(request).GetZRecordParam(0, &item);
        fMenus->SetSourceFromMenuItem(item);
    }
    return 0;
}

void gnRPC_Snapshot::fit_encoder(const zRect& rect) {
    if (fEncoderOut && width_of(fEncoderRect) == width_of(rect) && height_of(fEncoderRect) == height_of(rect))
        return;
    if (fEncoderOut) fEncoderOut->Release();
    fEncoderOut = nullptr;
    delete fEncoder;
    fEncoderRect = rect;
    fEncoder = gnRPC_Encoder::Factory(width_of(rect), height_of(rect), fPixels ? fPixels->RowBytes() : 0);
    if (fEncoder) fEncoderOut = fEncoder->NewBuffer();
}

int gnRPC_Snapshot::snapshot(const zRecord& request, zRecord& response, zRecord& multipart,
                             zList<cBuffer*>& attachments) {
    zRecord fields;
    zXMLRPC(request).GetStructParam(0, &fields);
    const uint32_t quality = gnRPC_Encoder::QualityFromString(fields.AsCString("quality", "normal"));
    const zRect crop = gnSnapshot::CropFromRequest(fields);
    int result = 0;
    zRect rect;
    bool cursorValid = false;
    zPoint cursor;
    uint32_t cursorID = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(*fLock);
        fCrop = crop;
        const zRect max = fGrabber->MaximumRect();
        rect.Set(max.left + crop.left, max.top + crop.top, max.right - crop.right, max.bottom - crop.bottom);
        if (fLastResult == kNeverGrabbed || width_of(rect) != width_of(fGrabbed) ||
            height_of(rect) != height_of(fGrabbed))
            SignalThread_Tick();
        if (fLastResult != 0) {
            result = -1;
        } else {
            fit_encoder(fGrabbed);
            if (fEncoder && fEncoderOut && fPixels && fPixels->Data() &&
                fEncoder->EncodeJPEG(fEncoderOut, fPixels->Data(), fPixels->Size(), quality) != 0)
                result = -1;
            if (!fEncoderOut || !fEncoderOut->Size()) result = -1;
        }
        cursorValid = fCursorValid;
        cursor = fCursor;
        cursorID = fCursorID;
    }
    if (result == 0) {
        response.SetCString(zRecord::kXMLTagID, "response");
        response.SetInt32("error", 0);
        response.SetUInt32("instance", fMouse ? fMouse->Instance() : 0);
        response.SetCString("picture", "cid:id_snapshot_image");
        response.SetRect("rect", rect);
        if (cursorValid) {
            response.SetPoint("mouse_location", cursor);
            response.SetUInt32("mouse_id", cursorID);
        }
        cMultipartRecord parts(&multipart);
        const int index = parts.AddSection(int(fEncoderOut->Size()), "image/jpg");
        parts.AddSectionHeader(index, "Content-ID", "<id_snapshot_image>");
        fEncoderOut->AddRef();
        attachments.Append(fEncoderOut);
    }
    SignalThread_Signal();
    return result;
}

void gnRPC_Snapshot::SignalThread_Tick() {
    std::lock_guard<std::recursive_mutex> hold(*fLock);
    fCursorValid = fMouse && fMouse->MouseInfo(fCursor, fCursorID) == 0;
    fLastResult = fGrabber->Grab(&fPixels, fCrop, &fGrabbed);
}
