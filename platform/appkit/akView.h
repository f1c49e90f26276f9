#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appkit/akEvent.h"
#include "appkit/akTypes.h"

class QWidget;
class akDraggingInfo;
class akPasteboard;
class akWindow;
struct grContext;
struct grImage;

// A rectangle of a window that draws and takes keys, over a toolkit widget.
// Frames are in the superview's coordinates: in a flipped superview y grows
// downwards from its top, otherwise upwards from its bottom (converted at
// this boundary, y' = H - (y + h)). Subviews are placed by frame only; no
// layout managers. A view owns its subviews. Main thread only, except that
// SetFrame, SetHidden, SetNeedsDisplay and SetToolTip called on another
// thread are posted to the main thread (and dropped when the view is gone
// by then); Frame() answers the new frame only once the change ran.
class akView {
public:
    explicit akView(const akRect& frame = akRect(), bool flipped = true);
    virtual ~akView();

    akView(const akView&) = delete;
    akView& operator=(const akView&) = delete;

    // Whether this view's own coordinates grow downwards.
    virtual bool IsFlipped() const { return fFlipped; }

    // The view draws here, with the thread's current drawing context set to
    // one over the view (top-left origin, one unit a pixel).
    virtual void DrawRect(const akRect& dirty);
    // Keys reach the view while it has the keyboard focus. The base hands
    // them to the superview (and the window's key view loop).
    virtual void KeyDown(const akEvent& event);
    virtual void FlagsChanged(const akEvent& event);
    virtual void MouseDown(const akEvent& event);
    // The left button moved while held down, after a press on this view (also
    // outside it: the view keeps the mouse until the button goes up).
    virtual void MouseDragged(const akEvent& event);
    // The left button went up after a press on this view, wherever it is now.
    virtual void MouseUp(const akEvent& event);
    virtual bool AcceptsFirstResponder() const { return true; }
    // The tooltip for a point of this view (its own coordinates, flipped when
    // the view is); "" lets the toolkit show the text set with SetToolTip.
    virtual std::string ToolTipForPoint(const akPoint&) { return std::string(); }

    akRect Frame() const { return fFrame; }
    void SetFrame(const akRect& frame);
    // (0, 0, width, height).
    akRect Bounds() const;

    // Takes ownership; the subview's frame is re-read against this view.
    void AddSubview(akView* view);
    // Gives ownership back to the caller.
    void RemoveFromSuperview();
    akView* Superview() const { return fSuperview; }
    const std::vector<akView*>& Subviews() const { return fSubviews; }
    // The window whose content holds this view, or null.
    akWindow* Window() const;

    // Hides the view now; after the seconds pass on the main loop it leaves
    // its superview and is deleted (unless someone deleted it before), so a
    // view still on the stack of the event that removed it is not freed under it.
    void RemoveFromSuperviewLater(double seconds);

    void SetEnabled(bool enabled);
    bool IsEnabled() const;
    void SetHidden(bool hidden);
    bool IsHidden() const { return fHidden; }
    void SetNeedsDisplay();
    void Display();
    void SetToolTip(const char* text);
    bool MakeFirstResponder();
    // The view the keyboard focus goes to after this one (Tab); null for none.
    void SetNextKeyView(akView* next);
    akView* NextKeyView() const { return fNextKeyAlive.expired() ? nullptr : fNextKeyView; }

    // Between this view's coordinates and its window's content (flipped).
    akRect ConvertRectToWindow(const akRect& r) const;
    akRect ConvertRectFromWindow(const akRect& r) const;

    // Drops are offered to this view only while it is registered for one of
    // the dragging information's types.
    void RegisterForDraggedTypes(const std::vector<std::string>& types);
    void UnregisterDraggedTypes();
    const std::vector<std::string>& RegisteredDraggedTypes() const { return fDraggedTypes; }
    // The dragging calls, with locations in the window's content (flipped).
    // Entered and Updated answer the operation the drop would be
    // (akDragOperation; none refuses it), Perform whether the drop was taken.
    virtual unsigned DraggingEntered(const akDraggingInfo& info);
    virtual unsigned DraggingUpdated(const akDraggingInfo& info);
    virtual void DraggingExited(const akDraggingInfo& info);
    virtual bool PerformDragOperation(const akDraggingInfo& info);
    // Starts a drag of the pasteboard's contents showing the image with its
    // top-left corner at imageOrigin and the mouse at mouse (both in this
    // view's coordinates); runs until the drop or the cancel and answers the
    // operation the target took (none when it was dropped nowhere).
    unsigned DragImage(grImage* image, const akPoint& imageOrigin, const akPoint& mouse,
                       const akPasteboard& pasteboard);

    QWidget* Widget() const { return fWidget; }
    static akView* FromWidget(const QWidget* widget);

private:
    friend class akWindow;
    friend class akViewWidget;
    void place();
    void attach_widget(QWidget* parent);
    static bool off_main_thread();
    void post_to_main(std::function<void(akView*)> change);

    QWidget* fWidget;
    akView* fSuperview = nullptr;
    akWindow* fWindow = nullptr; // set on a window's content view only
    std::vector<akView*> fSubviews;
    std::vector<std::string> fDraggedTypes;
    akView* fNextKeyView = nullptr;
    std::weak_ptr<int> fNextKeyAlive;
    akRect fFrame;
    bool fFlipped;
    bool fHidden = false;
    std::shared_ptr<int> fAlive; // posted changes run only while the view lives
};
