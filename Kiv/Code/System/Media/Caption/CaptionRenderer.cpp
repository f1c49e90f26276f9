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

const char* CCaptionRenderer::GetCaptionType() const {
    if (!captionTypeName.empty()) return captionTypeName.c_str();
    switch (captionType) {
    case CCaptionDecoder::CaptionLine21:
        return "Line21";
    case CCaptionDecoder::CaptionDvdStyle:
        return "DVD Style";
    case CCaptionDecoder::CaptionScte20:
        return "SCTE-20";
    case CCaptionDecoder::CaptionUserdata:
        return "Userdata";
    case CCaptionDecoder::CaptionTrack:
        return "Track";
    default:
        return "N/A";
    }
}

int CCaptionRenderer::SetCaptionType(int type, const char* name) {
    const std::string text = name != nullptr ? name : "";
    if (type == captionType && text == captionTypeName) return 0;
    captionType = type;
    captionTypeName = text;
    RenderCaption(-1, CCaptionDecoder::EventRefresh);
    return 0;
}

int CCaptionRenderer::SetDisplayXDS(bool value) {
    if (value == displayXDS) return 0;
    Console::SystemLog(3, "CCaptionRenderer::SetDisplayXDS (%s)\n", value ? "true" : "false");
    displayXDS = value;
    RenderCaption(-1, CCaptionDecoder::EventRefresh);
    return 0;
}

int CCaptionRenderer::SetDisplayOSD(bool value) {
    if (value == displayOSD) return 0;
    Console::SystemLog(3, "CCaptionRenderer::SetDisplayOSD (%s)\n", value ? "true" : "false");
    displayOSD = value;
    RenderCaption(-1, CCaptionDecoder::EventRefresh);
    return 0;
}

int CCaptionRenderer::SetDisplayAFD(bool value) {
    if (value == displayAFD) return 0;
    displayAFD = value;
    RenderCaption(-1, CCaptionDecoder::EventRefresh);
    return 0;
}

int CCaptionRenderer::SetActiveFormat(CAfdDecoder::ACTIVE_FORMAT_TYPE value) {
    if (value == activeFormat) return 0;
    Console::SystemLog(3, "CCaptionRenderer::setActiveFormat AFD changing from 0x%x to 0x%x\n", activeFormat,
                       value);
    activeFormat = value;
    RenderCaption(-1, CCaptionDecoder::EventRefresh);
    return 0;
}

void CCaptionRenderer::Reset() {
    if (decoder == nullptr) return;
    decoder->Reset(-1);
    activeFormat = 0;
    RenderCaption(-1, CCaptionDecoder::EventRefresh);
}

} // namespace Orvelle::Kiv
