#pragma once

#include "eWidgetView.h"

class OGLImplementation_cocoa;

// The "vistrel" view: a video surface in a window. Output devices of the
// render engine get it through "roXIDisplay" / "roXIDOutputView_oglmac" and
// draw into it; the widget paints the newest frame, stretched to the view.
class OpenGLView_cocoa : public eWidgetView {
public:
    OpenGLView_cocoa(ePurse* purse, const zRecord& element);
    ~OpenGLView_cocoa() override;

    const char* TypeName() const override { return "vistrel"; }
    int QueryInterface(const char* name, void** out) override;
    void destroyCocoaView() override;

protected:
    QWidget* make_widget(QWidget* parent) override;
    void data_to_widget(unsigned) override {}

private:
    OGLImplementation_cocoa* fImplementation;
};
