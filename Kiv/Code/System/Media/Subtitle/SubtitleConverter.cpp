#include "Media/Subtitle/SubtitleConverter.h"

#include "Media/Subtitle/SubtitleGraphicsRenderer.h"

namespace Orvelle::Kiv {

CSubtitleGraphicsRenderer* CSubtitleConverter::GetGraphicsRenderer() const {
    if (graphicsContext == nullptr) return nullptr;
    return new CSubtitleGraphicsRenderer_CoreGraphics(graphicsContext);
}

} // namespace Orvelle::Kiv
