#include "Media/Caption/CaptionRenderer.h"

#include "Console.h"
#include "Media/Caption/CaptionDecoder.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CCaptionRenderer::CCaptionRenderer() : CObject(FourCharCode("ccrn")) {}

CCaptionRenderer::~CCaptionRenderer() = default;

void CCaptionRenderer::Render(int channel, int64_t frame, int event) {
    if (channel == -1 || channel == decodeChannel) RenderCaption(frame, event);
}

void CCaptionRenderer::RenderCaption(int64_t, int) {}

int CCaptionRenderer::SetDecodeChannel(int channel) {
    if (channel == decodeChannel) return 0;
    Console::SystemLog(3, "CCaptionRenderer::SetDecodeChannel(%d)\n", channel);
    decodeChannel = channel;
    RenderCaption(-1, CCaptionDecoder::EventRefresh);
    return 0;
}

} // namespace Orvelle::Kiv
