#pragma once

class roBufferGroup;
class roOutputDevice;
class roRenderSession;
class roRendererList;
class roSceneList;
class roTheater;

// A show: a timeline and the renderers it plays. Displays ask it for the
// render sessions that draw it.
class bTheaterShow {
public:
    bTheaterShow(roTheater& theater, roRendererList& renderers);
    virtual ~bTheaterShow();
    bTheaterShow(const bTheaterShow&) = delete;
    bTheaterShow& operator=(const bTheaterShow&) = delete;

    // A new session on the show's timeline and renderers, owned by the caller.
    virtual roRenderSession* CreateSession(roBufferGroup& group, roOutputDevice& device, roSceneList* scenes,
                                           int patronFlags);

    roTheater& Theater() { return m_theater; }
    roRendererList& RendererList() { return m_renderers; }

private:
    roTheater& m_theater;
    roRendererList& m_renderers;
};
