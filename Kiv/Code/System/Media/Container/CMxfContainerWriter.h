#pragma once
// What the MXF container writers share: turning a video sample of the media
// layer into the picture sample an MXF picture element encodes.
namespace Orvelle::Kiv {

class CMxfPictureSample;
class CVideoProperties;
class CVideoSample;

class CMxfContainerWriter {
public:
    // The picture type and bytes of the video sample into the MXF sample:
    // 'avc1' samples turned from length-prefixed into start-code form, and
    // for MPEG-2 the picture type and display offset from the picture header
    // (its temporal reference less its stored position since the last
    // sequence or GOP header, counted in the properties' "mxf.storage_order").
    // A length prefix that runs past the sample gives RESULT_FORMAT_ERROR.
    static int SetPictureSample(CVideoProperties* properties, CVideoSample* video,
                                CMxfPictureSample* picture);
};

} // namespace Orvelle::Kiv
