#pragma once
// What the MXF container writers share: turning a video sample of the media
// layer into the picture sample an MXF picture element encodes.
#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CJpeg2000SizeMarker;
class CMxfPictureSample;
class CStream;
class CVideoProperties;
class CVideoSample;

class CMxfContainerWriter {
public:
    // The picture type and bytes of the video sample into the MXF sample:
    // 'avc1' samples turned from length-prefixed into start-code form, and
    // for MPEG-2 the picture type and display offset from the picture header
    // (its temporal reference less its stored position since the last
    // sequence or GOP header, counted in the properties' "mxf.storage_order").
    // For H.264, with decoderDelay given, the display offset is the sample's
    // composition offset less the first sample's (kept in *decoderDelay, -1
    // until then) in frames; without it H.264 is stored as not reordered.
    // A length prefix that runs past the sample gives RESULT_FORMAT_ERROR, an
    // MPEG-2 sample without a picture header RESULT_ERROR. With storageOrder
    // given, the stored position is counted there instead of in the
    // properties (a writer that holds the count while it writes: see
    // GetStorageOrder and SetStorageOrder).
    static int SetPictureSample(CVideoProperties* properties, CVideoSample* video, CMxfPictureSample* picture,
                                int64_t* decoderDelay = nullptr, int32_t* storageOrder = nullptr);
    // The MPEG-2 stored position counted in the properties (0 before any).
    static int GetStorageOrder(CVideoProperties* properties, int32_t& order);
    static int SetStorageOrder(CVideoProperties* properties, int32_t order);
    // The JPEG 2000 SIZ marker the properties carry, as their JPEG 2000
    // extension or their decoder buffer (the caller's reference; null, with
    // 0, when they carry none).
    static int NewJpeg2000Marker(CVideoProperties* properties, CJpeg2000SizeMarker*& marker);
    // The SIZ marker of a JPEG 2000 codestream's main header (the caller's
    // reference; null, with 0, when the bytes open with no SOC and SIZ).
    static int NewJpeg2000Marker(const unsigned char* data, int length, CJpeg2000SizeMarker*& marker);
    // The body of a JPEG 2000 COD marker (Scod, SGcod, SPcod) that the
    // properties carry under VideoProperty::Jpeg2000CodingStyle (the caller's
    // reference; null, with 0, when they carry none). RESULT_FORMAT_ERROR
    // for a body whose length does not match its fields.
    static int NewJpeg2000CodingStyle(CVideoProperties* properties, CByteArray*& body);
    // The same from the COD marker of a codestream's main header (null, with
    // 0, when the bytes open with no SOC or the main header has no COD).
    static int NewJpeg2000CodingStyle(const unsigned char* data, int length, CByteArray*& body);
    // Flushes and closes a finished file's stream (the caller still holds
    // it): the flush's failure, else the close's, else RESULT_OK. Buffered
    // bytes reach the file only here, so a full disk often shows first here.
    static int FlushAndClose(CStream* stream);
};

} // namespace Orvelle::Kiv
