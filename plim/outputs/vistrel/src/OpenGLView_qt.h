#pragma once

#include "eWidgetView.h"

class OGLImplementation_cocoa;

// The "vistrel" view: a video surface in a window. Output devices of the
// render engine get it through "roXIDisplay" / "roXIDOutputView_oglmac" and
// draw into it; the widget paints the newest frame, stretched to the view,
// inside a one-pixel border with a shadow ('shdT' false when the window
// opens: no border; a later change only turns the shadow on or off).
//
// A left-button drag in the view is written into the view's record for the
// glasses that watch it: 'trkB' and 'trkP' (the point where the button went
// down), 'mods' (modifier keys), then 'trkP' and 'mods' for each move and
// 'trkE' when the button comes up. Points are in the view, y pointing down.
class OpenGLView_cocoa : public eWidgetView {
public:
    static constexpr unsigned kShadow = z4CC("shdT");
    static constexpr unsigned kTrackBegin = z4CC("trkB");
    static constexpr unsigned kTrackPoint = z4CC("trkP");
    static constexpr unsigned kTrackEnd = z4CC("trkE");
    static constexpr unsigned kModifiers = z4CC("mods");

    OpenGLView_cocoa(ePurse* purse, const zRecord& element);
    ~OpenGLView_cocoa() override;

    const char* TypeName() const override { return "vistrel"; }
    int QueryInterface(const char* name, void** out) override;
    void destroyCocoaView() override;
    void AttachToWindow() override;
    void SetFrame(const zRect& rect) override;
    void VisibilityChanged() override;

    // Mouse tracking, from the widget (main thread): modifiers in the
    // framework's bits.
    void TrackBegin(int x, int y, int modifiers);
    void TrackMove(int x, int y, int modifiers);
    void TrackEnd();

protected:
    QWidget* make_widget(QWidget* parent) override;
    bool watches(unsigned id) const override;
    void data_to_widget(unsigned id) override;

private:
    void tell_surface();
    // Every tracking event first touches 'trkE', as a drag always has.
    void touch_track_end();

    OGLImplementation_cocoa* fImplementation;
    bool fBorders = true;
    int fDownX = 0, fDownY = 0;
};
