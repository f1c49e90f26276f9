#include "gnRPC_SnapshotMouse.h"

#include "gnSnapshot.h"
#include "gnSnapshotBuffer.h"

#include "cMultipartRecord.h"
#include "zRecord.h"
#include "zXMLRPC.h"

#include <cstring>
#include <strings.h>

gnRPC_SnapshotMouse::gnRPC_SnapshotMouse(gnSnapshot* grabber, std::recursive_mutex* lock, uint32_t instance)
    : fGrabber(grabber), fLock(lock), fInstance(instance) {
    fGrabber->Open();
}

gnRPC_SnapshotMouse::~gnRPC_SnapshotMouse() {
    fGrabber->Close();
    while (!fShapes.IsEmpty())
        fShapes.RemoveFirst()->Release();
    if (fPending) fPending->Release();
}

bool gnRPC_SnapshotMouse::RPC_ImplementsMethod(const char* method) {
    return method && strcasecmp(method, "SnapshotMouse") == 0;
}

int gnRPC_SnapshotMouse::RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& response,
                                           zRecord& multipart, zList<cBuffer*>& attachments) {
    if (!method || !*method) return 0;
    if (!RPC_ImplementsMethod(method)) return -1;
    zRecord fields;
    zXMLRPC(request).GetStructParam(0, &fields);
    const uint32_t wanted = fields.AsUInt32("mouse_id", 0);
    bool found = false;
    {
        std::lock_guard<std::recursive_mutex> hold(*fLock);
        for (auto* e = fShapes.Head(); e; e = e->Next()) {
            gnSnapBuff_mouse* shape = e->Value();
            if (shape->ID() != wanted) continue;
            found = true;
            cMultipartRecord parts(&multipart);
            multipart.SetCString(cMultipartRecord::kContentType, cMultipartRecord::kMultipartRelated);
            const int size = shape->RowBytes() * shape->Height();
            const int index = parts.AddSection(size, "application/cursor-binary");
            parts.AddSectionHeader(index, "Content-ID", "<id_mouse_shape>");
            response.SetUInt32("instance", fInstance);
            response.SetInt32("width", shape->Width());
            response.SetInt32("height", shape->Height());
            response.SetInt32("rowbytes", shape->RowBytes());
            response.SetInt32("colorspace", int(shape->ColorSpace()));
            response.SetRect("section_rect_1", zRect(0, 0, shape->Width() - 1, shape->Height() - 1));
            response.SetCString("mouse_shape", "cid:id_mouse_shape");
            shape->AddRef();
            attachments.Append(shape);
            break;
        }
    }
    response.SetCString(zRecord::kXMLTagID, "response");
    response.SetInt32("error", found ? 0 : -1);
    return found ? 0 : -1;
}

int gnRPC_SnapshotMouse::MouseInfo(zPoint& position, uint32_t& shapeID) {
    if (!fPending) fPending = new gnSnapBuff_mouse;
    zRect rect;
    int rowBytes = 0, colorSpace = 0;
    const int result = fGrabber->MouseInfo(rect, fPending->Pixels(), rowBytes, colorSpace);
    if (result != 0) return result;
    const int width = rect.right - rect.left + 1;
    const int height = rect.bottom - rect.top + 1;
    const size_t bytes = size_t(rowBytes) * size_t(height);
    position.Set(rect.left, rect.top);
    std::lock_guard<std::recursive_mutex> hold(*fLock);
    uint32_t highest = 0;
    for (auto* e = fShapes.Head(); e; e = e->Next()) {
        gnSnapBuff_mouse* shape = e->Value();
        if (shape->ID() > highest) highest = shape->ID();
        if (size_t(shape->Height()) * size_t(shape->RowBytes()) == bytes &&
            bytes <= fPending->Pixels().GetSize() &&
            std::memcmp(shape->Data(), fPending->Pixels().GetData(), bytes) == 0) {
            shapeID = shape->ID();
            return 0;
        }
    }
    fPending->SetID(highest + 1);
    fPending->Configure(width, height, rowBytes, uint32_t(colorSpace));
    fShapes.Append(fPending);
    shapeID = fPending->ID();
    fPending = nullptr;
    return 0;
}
