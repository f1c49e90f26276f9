#include "eDragSinkHelper_desktop.h"

#include <climits>
#include <cstring>

#include "appkit/akDragging.h"
#include "appkit/akEvent.h"
#include "appkit/akView.h"
#include "clPicture.h"
#include "eDragRecord.h"
#include "eKeyBoard.h"
#include "eView.h"
#include "zBuffer.h"
#include "zPoint.h"
#include "zRecord.h"
#include "zXML.h"

eDragSinkHelper_cocoa::~eDragSinkHelper_cocoa() {
    delete fRecord;
}

void eDragSinkHelper_cocoa::create_record(const akDraggingInfo& info, int level) {
    if (fRecord && fSerial != 0 && info.Serial() == fSerial && fLevel >= level) return;
    fSerial = info.Serial();
    fLevel = level;
    delete fRecord;
    fRecord = new zRecord;
    if (level == 0) return;
    unsigned marks = 0;
    for (const akDraggingInfo::Item& item : info.Items()) {
        for (const std::string& type : item.types) {
            if (type == akPasteboardTypeRecord) {
                // Data that is not a record (or too large to be one) is ignored.
                if (item.data.empty() || item.data.size() > size_t(INT_MAX)) continue;
                zRecord carried;
                if (zXML::ParseBuffer(zXML::kAttributes, &carried, item.data.data(), int(item.data.size())) !=
                    0)
                    continue;
                eDragRecord::SetRecord(*fRecord, carried);
                marks |= eDragRecord::kRecord;
            } else if (type == akPasteboardTypeFileURL) {
                marks |= eDragRecord::kFiles;
                if (level >= 2) eDragRecord::AppendFile(*fRecord, item.path.c_str());
            }
        }
    }
    eDragRecord::SetContents(*fRecord, marks);
}

int eDragSinkHelper_cocoa::Enter(const akDraggingInfo* info, int level) {
    if (!info) return -1;
    fInDrag = true;
    create_record(*info, level);
    return 0;
}

int eDragSinkHelper_cocoa::Within(const akDraggingInfo* info, int level) {
    if (!info) return -1;
    create_record(*info, level);
    return 0;
}

int eDragSinkHelper_cocoa::Receive(const akDraggingInfo* info, int level) {
    if (!info) return -1;
    fInDrag = false;
    create_record(*info, level);
    fSerial = 0;
    return 0;
}

int eDragSinkHelper_cocoa::Leave() {
    fInDrag = false;
    fSerial = 0;
    return 0;
}

void eDragSinkHelper_cocoa::SetAction(e_drag_action action) {
    fOperation = action == e_drag_copy   ? kOperationCopy
                 : action == e_drag_move ? kOperationMove
                                         : kOperationNone;
}

e_drag_action eDragSinkHelper_cocoa::GetAction() const {
    if (fOperation & kOperationMove) return e_drag_move;
    if (fOperation & kOperationCopy) return e_drag_copy;
    return e_drag_none;
}

void eDragSinkHelper_cocoa::EventDragViewPoint(const akView* view, const akDraggingInfo& info, zPoint& point,
                                               int& modifiers) {
    akPoint at = info.LocationInWindow();
    if (view) {
        akRect local = view->ConvertRectFromWindow(akRect{at.x, at.y, 0, 0});
        at = akPoint{local.x, local.y};
    }
    point = zPoint(int(eView::TruncDouble(at.x)), int(eView::TruncDouble(at.y)));
    modifiers = eKeyBoard::ConvertModifier_CocoaToOrim(info.ModifierFlags());
}

namespace {

// Calls into a sink hold the window's GUI write lock and end with a redraw.
class SinkCall {
public:
    SinkCall(eView* view, akView* nativeView) : fView(view), fNative(nativeView) { fView->GUI_LockWrite(); }
    ~SinkCall() {
        fView->GUI_UnlockWrite();
        if (fNative) fNative->SetNeedsDisplay();
    }
    SinkCall(const SinkCall&) = delete;
    SinkCall& operator=(const SinkCall&) = delete;

private:
    eView* fView;
    akView* fNative;
};

} // namespace

int Mac_HandleDragEnter(const akDraggingInfo& info, akView* nativeView, eView* view,
                        eDragSinkHelper_cocoa& helper) {
    eDragSink* sink = view ? view->DragSink() : nullptr;
    if (!sink) return 0;
    for (const std::string& type : info.Types()) {
        zPoint point;
        int modifiers = 0;
        eDragSinkHelper_cocoa::EventDragViewPoint(nativeView, info, point, modifiers);
        helper.SetAction(e_drag_copy);
        helper.Enter(&info, 2);
        if (type != akPasteboardTypeFileURL && type != akPasteboardTypeRecord) continue;
        e_drag_action action = helper.GetAction();
        bool accept = false;
        int result;
        {
            SinkCall call(view, nativeView);
            result = sink->Drag_Enter(view->RecordID(), *helper.Record(), action, point, modifiers, accept);
        }
        helper.SetAction(action);
        if (result == 0 && accept) return 1;
    }
    return 0;
}

int Mac_HandleDragWithin(const akDraggingInfo& info, akView* nativeView, eView* view,
                         eDragSinkHelper_cocoa& helper) {
    eDragSink* sink = view ? view->DragSink() : nullptr;
    if (!sink) return 0;
    helper.Within(&info, 1);
    if (!helper.Record()) return 0;
    zPoint point;
    int modifiers = 0;
    eDragSinkHelper_cocoa::EventDragViewPoint(nativeView, info, point, modifiers);
    helper.SetAction(e_drag_copy);
    int insert = -1;
    eShotDragEdgePositionEnum edge = kDragEdgeNone;
    view->Drag_InsertInfoByPoint(point, insert, &edge);
    e_drag_action action = helper.GetAction();
    bool accept = false;
    {
        SinkCall call(view, nativeView);
        sink->Drag_Over(view->RecordID(), *helper.Record(), action, point, modifiers, accept, insert, edge);
    }
    helper.SetAction(action);
    if (!accept) return 0;
    if (insert != helper.LastInsertPosition()) helper.SetLastInsertPosition(insert);
    return 1;
}

void Mac_HandleDragLeave(const akDraggingInfo& info, akView* nativeView, eView* view,
                         eDragSinkHelper_cocoa& helper) {
    helper.Leave();
    eDragSink* sink = view ? view->DragSink() : nullptr;
    if (!sink || !helper.Record()) return;
    zPoint point;
    int modifiers = 0;
    eDragSinkHelper_cocoa::EventDragViewPoint(nativeView, info, point, modifiers);
    SinkCall call(view, nativeView);
    sink->Drag_Leave(view->RecordID(), *helper.Record(), point, modifiers);
}

int Mac_HandleDragReceive(const akDraggingInfo& info, akView* nativeView, eView* view,
                          eDragSinkHelper_cocoa& helper) {
    eDragSink* sink = view ? view->DragSink() : nullptr;
    if (!sink) return -1;
    helper.Receive(&info, 2);
    if (!helper.Record()) return -1;
    zPoint point;
    int modifiers = 0;
    eDragSinkHelper_cocoa::EventDragViewPoint(nativeView, info, point, modifiers);
    int insert = -1;
    eShotDragEdgePositionEnum edge = kDragEdgeNone;
    view->Drag_InsertInfoByPoint(point, insert, &edge);
    e_drag_action action = helper.GetAction();
    {
        SinkCall call(view, nativeView);
        sink->Drag_Drop(view->RecordID(), *helper.Record(), action, point, modifiers, insert);
    }
    helper.SetAction(action);
    return 0;
}

void Mac_HandleDragSource(const akEvent& event, akView* nativeView, eView* view) {
    eDragSource* source = view ? view->DragSource() : nullptr;
    if (!source || !nativeView) return;
    akRect local =
        nativeView->ConvertRectFromWindow(akRect{event.locationInWindow.x, event.locationInWindow.y, 0, 0});
    zPoint point(int(eView::TruncDouble(local.x)), int(eView::TruncDouble(local.y)));
    akPasteboard& pasteboard = akPasteboard::Named(akPasteboardTypeRecord);

    zPoint offset;
    zRecord* drag = nullptr;
    clPicture* picture = nullptr;
    view->GUI_LockWrite();
    int begun = source->Drag_Begin(view->RecordID(), point, offset, drag, picture);
    view->GUI_UnlockWrite();
    if (begun != 0) return;

    pasteboard.ClearContents();
    if (drag) {
        if (const zRecord* carried = eDragRecord::GetRecord(*drag, nullptr)) {
            zBuffer xml;
            if (zXML::RecordToBuffer(xml, *carried, zXML::kAttributes) == 0)
                pasteboard.SetData(akPasteboardTypeRecord,
                                   std::string(reinterpret_cast<const char*>(xml.GetData()), xml.GetSize()));
        }
        // Files go as file URLs, so other views and other programs take them as paths.
        for (int i = 0; i < eDragRecord::GetFileCount(*drag); ++i)
            pasteboard.AddFile(eDragRecord::GetFile(*drag, i, nullptr));
    }
    grImage* image = picture ? picture->GetNSImageRef() : nullptr;
    akPoint origin{double(point.x) + offset.x, double(point.y) + offset.y};
    // The lock stays free while the system runs the drag.
    nativeView->DragImage(image, origin, akPoint{double(point.x), double(point.y)}, pasteboard);

    view->GUI_LockWrite();
    source->Drag_End(view->RecordID(), drag, picture, e_drag_copy);
    view->GUI_UnlockWrite();
}
