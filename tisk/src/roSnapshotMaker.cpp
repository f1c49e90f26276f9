#include "roSnapshotMaker.h"

#include "moClock.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBufferGroup.h"
#include "roOutputDevice.h"
#include "roRenderSession.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zTime.h"

#include <memory>

roSnapshotMaker::roSnapshotMaker(roBufferGroup& group, roSceneList& scenes, int defaultSceneID)
    : m_lock(zCritical::Factory(1)), m_group(group), m_scenes(scenes), m_defaultSceneID(defaultSceneID) {}

roSnapshotMaker::~roSnapshotMaker() {
    delete m_lock;
    if (m_device) m_device->Release();
}

int roSnapshotMaker::RenderTheater(roTheater& theater, roRendererList& renderers, int size, void* dest,
                                   int event, const mo_time_rec* tick) {
    if (!dest || size <= 0) return -22;
    zAutoCritical hold(m_lock);
    if (!m_device) {
        moMediaRecord icon(static_cast<int>(kMoVideo));
        icon.SetInt32(kMoWidth, IconWidth());
        icon.SetInt32(kMoHeight, IconHeight());
        icon.SetInt32(kMoColourSpace, static_cast<int>(z4CC("rgb ")));
        roOutputDevice* device = nullptr;
        if (m_group.CreateOutputDevice(nullptr, icon, 0, &device) != 0 || !device) return -2080;
        m_device = device;
    }

    const bool atMediaTime = tick && tick->media_time != 0;
    // Without a media time every action shows its in-point.
    auto session = std::make_unique<roRenderSession>(m_group, *m_device, theater, renderers, &m_scenes,
                                                     atMediaTime ? 0x140 : 0x160);
    mo_time_rec when{};
    if (tick)
        when = *tick;
    else
        when.real_time = zTime::MicroNow();
    session->SetTime(when);

    int result = session->PrepareRender(0x140, event);
    if (result != 0) return result;
    result = session->Render();
    if (result == 0 || result == -2001) {
        // A source without its picture yet still gives the picture made so
        // far; the caller learns that it is not the final one.
        int read = 0;
        const int readResult = m_device->ReadOutput(dest, size, &read);
        if (readResult != 0) return readResult;
    }
    return result;
}
