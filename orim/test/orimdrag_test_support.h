// Views, sinks and sources of the drag-and-drop tests: a framework view shown
// by a native view of its own, a sink that notes every call and accepts or
// refuses, and a source that hands out a record it was given.
#pragma once

#include "appkit/akView.h"
#include "eCommon_cocoa_view.h"
#include "eDragRecord.h"
#include "eDragSink.h"
#include "graphics/grContext.h"
#include "orimCocoaView.h"
#include "zBuffer.h"
#include "zPoint.h"
#include "zRecord.h"
#include "zXML.h"

#include <string>
#include <vector>

namespace orimdrag_test {

// A native view in one colour.
class ColourView : public orimCocoaView {
public:
    ColourView(eView* view, unsigned argb) : orimCocoaView(view), fColour(argb) {}
    void MouseDown(const akEvent& event) override {
        ++presses;
        orimCocoaView::MouseDown(event);
    }
    int presses = 0;
    void DrawRect(const akRect&) override {
        grContextFillRect(grContextGetCurrent(), grRect{0, 0, float(Frame().width), float(Frame().height)},
                          fColour);
    }

private:
    unsigned fColour;
};

// The native frame is the view's frame less 2 pixels each side.
class CocoaTestView : public eCommon_cocoa_view {
public:
    using eCommon_cocoa_view::eCommon_cocoa_view;
    void Mac_InsetRect(const zRect& frame, zRect& native) override {
        native = zRect(frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2);
    }
    void destroyCocoaView() override { ++destroyed; }
    void CreateControl(akWindow* window, akView* parent, const zRect&, const char* title) override {
        createdTitle = title ? title : "";
        auto* native = new ColourView(this, unsigned(AsUInt32("colour", 0xFF808080u)));
        setCocoaView(native);
        MacControl().SetMacControl(native, parent, window);
    }
    std::string createdTitle;
    int destroyed = 0;
};

// The XML of a record, attributes as variables: how the tests compare records whole.
inline std::string Xml(const zRecord& record) {
    zBuffer buffer;
    if (zXML::RecordToBuffer(buffer, record, zXML::kAttributes) != 0) return "(unwritable)";
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// What a drag record holds, in one line.
inline std::string Describe(const zRecord& drag) {
    std::string files;
    for (int i = 0; i < eDragRecord::GetFileCount(drag); ++i)
        files += (i ? "|" : "") + std::string(eDragRecord::GetFile(drag, i, ""));
    const zRecord* carried = eDragRecord::GetRecord(drag, nullptr);
    return "content=" + std::to_string(eDragRecord::GetContents(drag)) + ";files=" + files +
           ";record=" + (carried ? Xml(*carried) : std::string("none"));
}

class RecordingSink : public eDragSink {
public:
    explicit RecordingSink(bool accepts, e_drag_action dropAction = e_drag_copy)
        : fAccepts(accepts), fDropAction(dropAction) {}
    int Drag_Enter(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int modifiers,
                   bool& accept) override {
        calls.push_back("enter");
        enterDrags.push_back(Describe(drag));
        lastViewID = viewID;
        lastPoint = point;
        lastModifiers = modifiers;
        lastAction = action;
        accept = fAccepting = fAccepts;
        return 0;
    }
    int Drag_Over(int viewID, zRecord&, e_drag_action& action, const zPoint& point, int modifiers,
                  bool& accept, int insertPosition, eShotDragEdgePositionEnum& edge) override {
        calls.push_back("over");
        lastViewID = viewID;
        lastPoint = point;
        lastModifiers = modifiers;
        lastInsert = insertPosition;
        lastEdge = edge;
        action = fDropAction;
        accept = fAccepting = fAccepts;
        return 0;
    }
    int Drag_Leave(int viewID, zRecord&, const zPoint&, int) override {
        calls.push_back("leave");
        lastViewID = viewID;
        fAccepting = false;
        return 0;
    }
    int Drag_Drop(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int,
                  int insertPosition) override {
        calls.push_back("drop");
        drops.push_back(Describe(drag));
        lastViewID = viewID;
        lastPoint = point;
        lastInsert = insertPosition;
        action = fDropAction;
        fAccepting = false;
        return 0;
    }
    std::vector<std::string> calls;
    std::vector<std::string> enterDrags;
    std::vector<std::string> drops;
    int lastViewID = -1;
    zPoint lastPoint;
    int lastModifiers = -1;
    int lastInsert = -2;
    eShotDragEdgePositionEnum lastEdge = kDragEdgeNone;
    e_drag_action lastAction = e_drag_none;

private:
    bool fAccepts;
    e_drag_action fDropAction;
};

// Hands out a drag record carrying the files and the record it was given.
class RecordingSource : public eDragSource {
public:
    int Drag_Begin(int, const zPoint& point, zPoint& imageOffset, zRecord*& drag,
                   clPicture*& picture) override {
        begunAt = point;
        imageOffset = zPoint(-4, -4);
        auto* record = new zRecord;
        for (const std::string& file : files)
            eDragRecord::AppendFile(*record, file.c_str());
        if (carried) eDragRecord::SetRecord(*record, *carried);
        picture = nullptr;
        ++begun;
        if (refuse) {
            delete record;
            drag = nullptr;
            return -1;
        }
        drag = record;
        return 0;
    }
    void Drag_End(int, zRecord* drag, clPicture*, e_drag_action action) override {
        ++ended;
        endAction = action;
        delete drag;
    }
    std::vector<std::string> files;
    const zRecord* carried = nullptr;
    bool refuse = false;
    zPoint begunAt;
    int begun = 0;
    int ended = 0;
    e_drag_action endAction = e_drag_none;
};

} // namespace orimdrag_test
