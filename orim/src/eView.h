#pragma once

#include "eRiroz_OrimView.h"
#include "eShotDragEdgePositionEnum.h"
#include "zRecord.h"
#include "zRect.h"

class eDragSink;
class eDragSource;
class eRiroz_OSConduit;
class zString;
struct eOSData;
struct ePurse;

// The base of everything placed inside a window. A view is also a record:
// its variables are its settings (the attributes of its GUI description
// element and what the framework writes back, such as "frame"), its child
// records are its child views. Sizes are negotiated bottom up (min/max),
// children are placed by their pin rules, visibility and ghosting inherit
// down the tree, and OS data and GUI locks are forwarded to the root.
//
// Frames are window coordinates with inclusive right and bottom edges.
// Views belong to the main thread; other threads come in through the
// scripting operations, which take the window's GUI write lock.
class eView : public eRiroz_OrimView, public zRecord {
public:
    // The largest int32: "unlimited" in minimum and maximum sizes.
    static constexpr int kUnlimited = 2147483647;

    // Pin flags.
    static constexpr unsigned kPinLeft = 1;
    static constexpr unsigned kPinTop = 2;
    static constexpr unsigned kPinRight = 4;
    static constexpr unsigned kPinBottom = 8;
    static constexpr unsigned kPinCenterH = 256;
    static constexpr unsigned kPinCenterV = 512;

    // Widget sizes (GetWidgetSize).
    static constexpr int kSizeTiny = 1;
    static constexpr int kSizeSmall = 2;
    static constexpr int kSizeRegular = 3;

    // Setting ids of the GUI vocabulary.
    static constexpr unsigned kName = z4CC("name");
    static constexpr unsigned kFrame = z4CC("fram");
    static constexpr unsigned kVisible = z4CC("visi");
    static constexpr unsigned kGhosted = z4CC("ghst");
    static constexpr unsigned kPin = z4CC("pin.");
    static constexpr unsigned kBorder = z4CC("bord");
    static constexpr unsigned kOSWindowBorder = z4CC("osWB");
    static constexpr unsigned kWidth = z4CC("wdth");
    static constexpr unsigned kHeight = z4CC("hght");
    static constexpr unsigned kMinWidth = z4CC("minW");
    static constexpr unsigned kMinHeight = z4CC("minH");
    static constexpr unsigned kMaxWidth = z4CC("maxW");
    static constexpr unsigned kMaxHeight = z4CC("maxH");
    static constexpr unsigned kDirection = z4CC("dir.");
    // What DirectionAsEnum answers.
    static constexpr unsigned kDirectionHorizontal = z4CC("horz");
    static constexpr unsigned kDirectionVertical = z4CC("vert");
    static constexpr unsigned kGap = z4CC("gap.");
    static constexpr unsigned kProportional = z4CC("prp%");
    static constexpr unsigned kTabOrder = z4CC("tOrd");
    static constexpr unsigned kTabGroup = z4CC("tGrp");
    static constexpr unsigned kImage = z4CC("img.");
    static constexpr unsigned kWeight = z4CC("wght");
    static constexpr unsigned kCommand = z4CC("cmd.");
    static constexpr unsigned kMinMax = z4CC("mima");
    static constexpr unsigned kResizeBy = z4CC("szby");
    static constexpr unsigned kSnapshot = z4CC("snap");
    // Settings without a four-character id, read by name.
    static constexpr const char* kProportionalAddHeightName = "proportional_add_height";
    static constexpr const char* kSizeName = "size";
    static constexpr const char* kFontIDName = "font_id";
    static constexpr const char* kFileNameName = "filename";
    static constexpr const char* kIsWindowName = "is_window";

    // The factory the GUI description store calls for "eView", "eRow", "eCol".
    static eView* Factory(ePurse* purse, const char* tag, const zRecord& element);

    explicit eView(ePurse* purse);
    // Copies the element's variables (not its children), then reads the settings.
    eView(ePurse* purse, const zRecord& element);
    // Deletes the child views and the scripting conduit.
    ~eView() override;
    eView(const eView&) = delete;
    eView& operator=(const eView&) = delete;

    // eRiroz_OrimView
    eRiroz_OSConduit* Riroz_OSConduit() override;
    int Riroz_Get(zString* out, const char* name) override;
    int Riroz_Set(zString* old, const char* name, const char* value) override;
    eRiroz_OrimView* Riroz_Parent() override;
    eRiroz_OrimView* Riroz_ChildByName(const char* name) override;
    eRiroz_OrimView* Riroz_ChildByIndex(int index) override;

    // The base answers nothing: null through out, -1.
    virtual int QueryInterface(const char* name, void** out);
    virtual const char* TypeName() const { return "eView"; }
    // True for the top of a window's hierarchy (eRootView).
    virtual bool IsRootView() const { return false; }
    // Forward to every child; attaching then recomputes this view's min/max.
    virtual void AttachToWindow();
    virtual void DetachFromWindow();
    // Hooks of the grid views; -1 here.
    virtual int ObjectInfoByPoint(const zPoint& point, int& index);
    virtual int Drag_InsertInfoByPoint(const zPoint& point, int& index, eShotDragEdgePositionEnum* edge);
    // Writes "visible"; VisibilityChanged follows only when it changed.
    virtual void SetVisibility(bool visible);
    virtual bool IsVisible(bool inherit) const;
    virtual void VisibilityChanged();
    // Writes "ghosted" without telling observers; GhostedChanged always follows.
    virtual void SetGhosted(bool ghosted);
    virtual bool IsGhosted(bool inherit) const;
    virtual void GhostedChanged();
    virtual void NeedsRedraw();
    virtual void DrawTopBottomBorder() {}
    // Only the root acts on it.
    virtual void RequestResizeHierarchyBy(int, int) {}
    // Native controls take the keyboard focus; the base does nothing and answers 0.
    virtual int TakeFocus(int how);
    // Clamps the rect to min/max (keeping left and top), stores it (and in
    // "frame" when it changed), then lays the children out in it.
    virtual void SetFrame(const zRect& rect);
    // The base pins every child inside the rect less the border.
    virtual void Layout(const zRect& rect);
    // 0 with the window's data; -1 when no root is reached.
    virtual int GetOSData_Root(eOSData& out);
    virtual int GetOSData_Parent(eOSData& out);
    // Clips a rect to what can be seen; nothing without a root.
    virtual void ClipToVisible(zRect& rect);
    // The window's GUI lock; nothing without a root.
    virtual void GUI_LockWrite();
    virtual void GUI_UnlockWrite();
    virtual void GUI_LockRead();
    virtual void GUI_UnlockRead();
    virtual void SwitchLanguage(const char* language);
    // The nearest "font_id" up the tree ("" when none; the root answers "gui_default").
    virtual const char* FindFontID() const;
    virtual void DragSink_Register(eDragSink* sink) { fDragSink = sink; }
    virtual void DragSink_Unregister() { fDragSink = nullptr; }
    virtual eDragSink* DragSink() const { return fDragSink; }
    virtual void DragSource_Register(eDragSource* source) { fDragSource = source; }
    virtual void DragSource_Unregister() { fDragSource = nullptr; }
    virtual eDragSource* DragSource() const { return fDragSource; }
    // Forwarded to the root: 0 when a root took it, -1 otherwise.
    virtual int Snapshot(const zRect& rect, const char* fileName, bool isWindow);
    // The index of the chosen menu item, or -1 (native views only).
    virtual int DoPopupNow(const zRecord& menu, int itemIndex);
    virtual void SetNextTabView(eView*) {}
    virtual void DebugOS_ShowInfo() {}
    // Moving data between the record and a native widget: -1 here.
    virtual int DataToWidget();
    virtual int WidgetToData();

    // Tree.
    // Appends the child view (taken over); inside a window it is attached,
    // shown and the root lays itself out again.
    void AddChildView(eView* view);
    eView* Parent() const;
    // The topmost view above this one (this view when it has no parent).
    eView* Root();
    const eView* Root() const;
    // The child view at the index, or null.
    eView* Child(int index) const;
    eView* ChildByName(const char* name, bool deep) const;
    // How the children are stacked: kDirectionHorizontal when "direction"
    // begins with "h" or "H", kDirectionVertical for any other text, 0 when it
    // is absent (the children overlap). Views with their own default answer it.
    virtual unsigned DirectionAsEnum() const;
    eView* ChildByPoint(const zPoint& point, bool deep) const;
    const char* Name() const;
    void SetName(const char* name);
    ePurse* Purse() const { return fPurse; }

    // Geometry.
    const zRect& Frame() const { return fFrame; }
    // (minimum width, minimum height, maximum width, maximum height).
    const zRect& MinMax() const { return fMinMax; }
    const zRect& Border() const { return fBorder; }
    void MoveTo(int x, int y);
    void ResizeTo(int width, int height);
    int Width() const { return fFrame.right + 1 - fFrame.left; }
    int Height() const { return fFrame.bottom + 1 - fFrame.top; }
    void SetBorder(const zRect& border) { fBorder = border; }
    // Raises each inset to at least the given one.
    void SetMinimumBorder(const zRect& border);
    unsigned PinFlags() const { return fPinFlags; }
    // Stores the flags and writes them back to "pin" as letters.
    void SetPinFlags(unsigned flags);
    // Places a child inside the content rect by its pin rules.
    static void PinView(const eView& child, zRect& out, const zRect& content);
    // Recomputes min/max of every ancestor (not of this view).
    void RecomputeMinMax();
    // (0, 0): recompute this view and its ancestors, lay the root out again,
    // redraw. Otherwise ask the root to grow the window by (dx, dy) first.
    void ForceReLayout(int dx, int dy);

    // State.
    // 1 tiny, 2 small, 3 regular: the nearest "size" up the tree.
    int GetWidgetSize() const;
    // "image_mac", else "image", else the default.
    const char* GetImageForOS(const char* def) const;
    // Moves the focus to the next (or previous) view of this view's tab
    // group; answers the view that was asked to take it, or null.
    eView* AdvanceFocus(bool forward);

    // The frame less the border.
    zRect ContentRect(const zRect& frame) const;

    // Frame arithmetic runs in 64 bits and is saturated back into int32, so
    // extreme description values never wrap.
    static int SatInt(long long v);
    // Truncated toward zero and saturated to the int32 range (NaN reads 0).
    static long long TruncDouble(double v);

    // Min/max of this view from its children's current min/max.
    virtual void compute_min_max();
    virtual void compute_children_min_max(zRect& minMax);
    // A native control's own limits; the base leaves them unlimited.
    virtual void calculate_os_widget_min_max(zRect&) {}

protected:
    // The stacked rule: visible children side by side along one axis.
    void compute_children_min_max_by_direction(zRect& minMax, bool horizontal) const;
    // Reads "pin", "frame", "border" and resets min/max.
    void read_settings();
    void set_frame_quietly(const zRect& rect) { fFrame = rect; }

    eView* find_matching_focus(int order, const char* group);
    eView* find_maximum_focus(const char* group, int& best);

private:
    ePurse* fPurse;
    zRect fMinMax{0, 0, kUnlimited, kUnlimited};
    zRect fBorder{0, 0, 0, 0};
    zRect fFrame{0, 0, 0, 0};
    unsigned fPinFlags = kPinLeft | kPinTop | kPinRight | kPinBottom;
    eRiroz_OSConduit* fConduit = nullptr;
    eDragSink* fDragSink = nullptr;
    eDragSource* fDragSource = nullptr;
};
