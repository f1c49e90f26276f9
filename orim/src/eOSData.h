#pragma once

class akGraphicsContext;
class akView;
class akWindow;
struct grContext;

// The platform handles of a window, handed down a view tree so that native
// views find the window and view they live in, and the context they draw
// into. Copies carry the handles but never own them: only the record that
// was given ownership releases the window or the graphics context.
struct eOSData {
    akWindow* window = nullptr;                   // the platform window, null before it exists
    akView* view = nullptr;                       // the parent view: native children are added to it
    int windowID = 0;                             // the framework's window id, 0 for none
    akGraphicsContext* graphicsContext = nullptr; // the graphics context, when drawing
    grContext* drawingContext = nullptr;          // the graphics context's port
    bool ownsWindow = false;                      // the window is released with this record
    bool ownsGraphicsContext = false;             // the graphics context is released with this record

    eOSData() = default;
    // The drawing context is the graphics context's port.
    eOSData(akWindow* window, akView* parentView, akGraphicsContext* context);
    eOSData(const eOSData& other);
    eOSData& operator=(const eOSData& other);
    ~eOSData();

    void setWindow(akWindow* w) { window = w; }
    void setParentView(akView* v) { view = v; }
    // Takes the context (not owned) and its port.
    void setGraphicsContext(akGraphicsContext* context);
    // Takes the drawing context; without a graphics context, one made over it
    // (flipped) is kept and owned.
    void setGraphicsContext(grContext* context);

private:
    void release_owned();
};
