#include "bTheaterShow.h"

#include "roRenderSession.h"

bTheaterShow::bTheaterShow(roTheater& theater, roRendererList& renderers)
    : m_theater(theater), m_renderers(renderers) {}

bTheaterShow::~bTheaterShow() = default;

roRenderSession* bTheaterShow::CreateSession(roBufferGroup& group, roOutputDevice& device,
                                             roSceneList* scenes, int patronFlags) {
    return new roRenderSession(group, device, m_theater, m_renderers, scenes, patronFlags);
}
