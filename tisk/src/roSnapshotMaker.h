#pragma once

class roBufferGroup;
class roOutputDevice;
class roRendererList;
class roSceneList;
class roTheater;
class zCritical;
struct mo_time_rec;

// Renders single frames of a theater off screen into memory (the icons of
// shots): an icon-sized output device of its own, and for each request a
// render session over the given theater that renders one frame and reads
// the picture back. Requests are served one at a time.
class roSnapshotMaker {
public:
    roSnapshotMaker(roBufferGroup& group, roSceneList& scenes, int defaultSceneID);
    ~roSnapshotMaker();
    roSnapshotMaker(const roSnapshotMaker&) = delete;
    roSnapshotMaker& operator=(const roSnapshotMaker&) = delete;

    static int IconWidth() { return 320; }
    static int IconHeight() { return 240; }
    int DefaultSceneID() const { return m_defaultSceneID; }

    // Renders the event (0: the session's default) at the tick, or at media
    // time 0 with every action at its in-point when no tick (or one at media
    // time 0) is given, and copies the picture into dest (size bytes: row
    // bytes x IconHeight). -2080 when the output device cannot be made, -22
    // without dest or room; otherwise the session's result, dest written only
    // when rendering answered 0 or -2001.
    int RenderTheater(roTheater& theater, roRendererList& renderers, int size, void* dest, int event,
                      const mo_time_rec* tick);

private:
    zCritical* m_lock;
    roBufferGroup& m_group;
    roOutputDevice* m_device = nullptr;
    roSceneList& m_scenes;
    int m_defaultSceneID;
};
