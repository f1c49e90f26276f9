#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CByteArray;
class CMpeg1AudioSample;
class CMpeg1VideoAccessUnit;
class CMpeg1VideoSample;
class CMpeg2AacLoasSample;
class CMpeg2AacSample;
class CMpeg2Aes3Sample;
class CMpeg2Ac3Sample;
class CMpeg2AvcSample;
class CMpeg2BluRayPcmSample;
class CMpeg2Ec3Sample;
class CMpeg2HevcSample;
class CMpeg4AudioSpecificConfigData;
class CMpeg2AudioSample;
class CMediaProperties;
class CMpeg2DvdPcmSubstream;
class CMpeg2IbpDescriptor;
class CMpeg2LanguageDescriptor;
class CMpeg2ProgramMapElement;
class CMpeg2RegistrationDescriptor;
class CMpeg2VelaPcmSample;
class CMpeg2VideoAccessUnit;
class CMpeg2VideoSample;
class CMpeg4AvcAccessUnit;
class CMpeg4AvcDecoderConfiguration;
class CMpegHevcDecoderConfiguration;
class CMpeg4AvcMdpm;
class CMpeg4VisualObjectSequence;
class CMpegHevcAccessUnit;
class CVideoProperties;
class CVideoSample;
class CMpeg4Ac3SpecificBox;
class CMpeg4Ec3SpecificBox;
class CMpeg4AlacSpecificBox;
class CMpeg4ElementaryStreamDescriptor;
class CMpeg4AppleAudioChannelLayout;
class CMpeg4AppleCleanAperture;
class CMpeg4ApplePixelAspectRatio;
class CMpeg4Track;
template <typename T> class CList;
template <typename T> class CGenericQueue;
class CMemoryDataReference;
class CMpeg2MediaSample;

// How the readers of MPEG-family tracks describe them: media properties from
// the first sample's headers, and each video sample's picture type,
// structure, duration and composition offset from its picture headers.
//
// The sample functions keep their state in the properties' MPEG video
// extension, so a track's samples go through them in decode order.
class CMpegContainerReader {
public:
    // --- video

    // From the sequence and GOP headers of an MPEG-1 access unit.
    static int SetProperties(CVideoProperties* properties, CMpeg1VideoSample* sample, uint32_t format);
    static int SetProperties(CVideoProperties* properties, CMpeg1VideoAccessUnit* unit, uint32_t format);
    static int SetSample(CVideoSample* sample, CVideoProperties* properties, CMpeg1VideoSample* source);
    static int SetSample(CVideoSample* sample, CVideoProperties* properties, CMpeg1VideoAccessUnit* unit);

    // From the sequence header and extensions of an MPEG-2 access unit; the
    // following units (may be null) give the temporal cadence. A D-10 format
    // whose coded height is that of the plain picture becomes 'mp2v'.
    static int SetProperties(CVideoProperties* properties, CMpeg2VideoSample* sample,
                             CList<CMpeg2VideoSample>* following, uint32_t format);
    static int SetProperties(CVideoProperties* properties, CMpeg2VideoAccessUnit* unit,
                             CList<CMpeg2VideoAccessUnit>* following, uint32_t format);
    static int SetSample(CVideoSample* sample, CVideoProperties* properties, CMpeg2VideoSample* source);
    static int SetSample(CVideoSample* sample, CVideoProperties* properties, CMpeg2VideoAccessUnit* unit);

    // From the parameter sets, SEI and first slice of an H.264 access unit;
    // the following units (may be null) lower the picture order the samples
    // start from. The stream's own timing wins over the defaults; a picture
    // timing message that repeats frames lengthens them and makes the track
    // progressive, one of fields in pairs names their order.
    static int SetProperties(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit,
                             CList<CMpeg4AvcAccessUnit>* following, uint32_t format, int64_t timeScale,
                             int64_t frameDuration);
    // A camera metadata block: recording date and time, make and model, and
    // progressive pictures sent as fields ('PsF '). Null changes nothing.
    // From an avcC record: its first parameter sets, without picture timing.
    static int SetProperties(CVideoProperties* properties, CMpeg4AvcDecoderConfiguration* configuration,
                             uint32_t format, int64_t timeScale, int64_t frameDuration);
    // From an hvcC record: its first parameter sets.
    static int SetProperties(CVideoProperties* properties, CMpegHevcDecoderConfiguration* configuration,
                             uint32_t format, int64_t timeScale, int64_t frameDuration);
    static int SetProperties(CVideoProperties* properties, CMpeg4AvcMdpm* mdpm);
    static int SetSample(CVideoSample* sample, CVideoProperties* properties, CMpeg4AvcAccessUnit* unit);
    // From an MPEG-4 Part 2 configuration: its timing, else the defaults;
    // the sequence itself (as written back) goes to the decoder as a buffer
    // extension.
    static int SetProperties(CVideoProperties* properties, CMpeg4VisualObjectSequence* sequence,
                             uint32_t format, int64_t timeScale, int64_t frameDuration);
    // The 'esds' box of an MP4 video sample entry: object type 0x20 parses
    // its decoder-specific information as a visual object sequence and goes
    // on as above; the MPEG-2 video object types (0x60 to 0x65) set only the
    // format 'mp2v'. RESULT_NULL_POINTER without the ES or decoder
    // configuration descriptor; RESULT_NOT_SUPPORTED, logged, for any other type.
    static int SetProperties(CVideoProperties* properties, CMpeg4ElementaryStreamDescriptor* esds,
                             uint32_t format, int64_t timeScale, int64_t frameDuration);
    // From the VPS, SPS and PPS of an H.265 access unit.
    static int SetProperties(CVideoProperties* properties, CMpegHevcAccessUnit* unit, uint32_t format,
                             int64_t timeScale, int64_t frameDuration);
    static int SetSample(CVideoSample* sample, CVideoProperties* properties, CMpegHevcAccessUnit* unit);
    // The PES sample forms: their access units (the following samples may be null).
    static int SetProperties(CVideoProperties* properties, CMpeg2AvcSample* sample,
                             CList<CMpeg2AvcSample>* following, uint32_t format, int64_t timeScale,
                             int64_t frameDuration);
    static int SetSample(CVideoSample* sample, CVideoProperties* properties, CMpeg2AvcSample* source);
    static int SetProperties(CVideoProperties* properties, CMpeg2HevcSample* sample, uint32_t format,
                             int64_t timeScale, int64_t frameDuration);
    static int SetSample(CVideoSample* sample, CVideoProperties* properties, CMpeg2HevcSample* source);
    // Any video PES sample ('h264', 'h265', 'mpgv'): the first one a decoder
    // can start at and the samples queued with it ('avc1', 'hvc1', 'mp2v'
    // with 24000/1001 where the stream has no timing); RESULT_NOT_SUPPORTED
    // for another kind.
    static int SetProperties(CVideoProperties* properties, CMpeg2MediaSample* first,
                             CGenericQueue<CMpeg2MediaSample>* queued);
    static int SetSample(CVideoSample* sample, CVideoProperties* properties, CMpeg2MediaSample* source);
    // The data of a video PES sample read again: the access unit held parsed
    // for H.264 and H.265, its bytes for MPEG-2; RESULT_NOT_SUPPORTED for another kind.
    static int CreateDataReference(CMpeg2MediaSample* sample, CVideoProperties* properties,
                                   CMemoryDataReference*& out);

    // --- MP4/QuickTime video boxes

    // Orientation from the track header's matrix: 0 identity (or any matrix
    // not recognised), 5 a quarter turn, 2 a half turn or a horizontal
    // mirror, 6 and 1 for the transposed forms. Null changes nothing.
    static int SetProperties(CVideoProperties* properties, CMpeg4Track* track);
    // Size, clean aperture and pixel aspect ratio from the stored size and
    // the 'pasp' and 'clap' boxes (either may be null; a width or height of
    // 0 takes the properties' value). The aperture is widened outwards to
    // whole pixels; D-10 525 and 625 tracks get their tall-frame height.
    // Out-of-range spacing (1:1 used) and a refused aperture are logged, not
    // returned.
    static int SetProperties(CVideoProperties* properties, int width, int height,
                             CMpeg4ApplePixelAspectRatio* pasp, CMpeg4AppleCleanAperture* clap);

    // --- transport stream details

    // "mpeg2.ts.pid", then what the entry's IBP and registration
    // descriptors say (missing descriptors set nothing).
    static int SetProperties(CVideoProperties* properties, CMpeg2ProgramMapElement* element);
    static int SetProperties(CVideoProperties* properties, CMpeg2IbpDescriptor* descriptor);
    // "mpeg2.ts.pid", then the language (and audio type) of the entry's
    // ISO 639 descriptor and its registration descriptor.
    static int SetProperties(CAudioProperties* properties, CMpeg2ProgramMapElement* element);
    static int SetProperties(CAudioProperties* properties, CMpeg2LanguageDescriptor* descriptor);
    static int SetProperties(CMediaProperties* properties, CMpeg2RegistrationDescriptor* descriptor);

    // --- audio

    static int SetProperties(CAudioProperties* properties, CMpeg2AudioSample* sample);
    static int SetProperties(CAudioProperties* properties, CMpeg1AudioSample* sample);
    static int SetProperties(CAudioProperties* properties, CMpeg2Ac3Sample* sample);
    // AAC: 'mp4a' from an ADTS header, an AudioSpecificConfig or a LOAS
    // frame's configuration, with "mp4a.transport" saying which carried it.
    static int SetProperties(CAudioProperties* properties, CMpeg2AacSample* sample);
    static int SetProperties(CAudioProperties* properties, CMpeg4AudioSpecificConfigData* config);
    static int SetProperties(CAudioProperties* properties, CMpeg2AacLoasSample* sample);
    static int SetProperties(CAudioProperties* properties, CMpeg2Ec3Sample* sample);
    static int SetProperties(CAudioProperties* properties, CMpeg2BluRayPcmSample* sample);
    // Vela LPCM: the transport fixes the format; the sample is not read.
    static int SetProperties(CAudioProperties* properties, CMpeg2VelaPcmSample* sample);
    // SMPTE 302M: 'sowt' for 16 bits, 'in24' for 20 and 24, as the data reads convert.
    static int SetProperties(CAudioProperties* properties, CMpeg2Aes3Sample* sample);
    // Null sets nothing.
    static int SetProperties(CAudioProperties* properties, const CMpeg4Ac3SpecificBox* box);
    // 'ec-3' from independent substream 0 of the box (null sets nothing),
    // the box attached as the track's E-AC-3 extension.
    static int SetProperties(CAudioProperties* properties, CMpeg4Ec3SpecificBox* box);
    // 'alac' from the box (null sets nothing), labelled by its layout tag.
    static int SetProperties(CAudioProperties* properties, CMpeg4AlacSpecificBox* box);
    // The sound sample entry's 'esds': AAC by its AudioSpecificConfig; MPEG
    // audio object types set only 'mpga' (the frames tell the rest).
    static int SetProperties(CAudioProperties* properties, CMpeg4ElementaryStreamDescriptor* esds);
    // Channel labels of a 'chan' box (null or without layout: nothing).
    static int SetProperties(CAudioProperties* properties, CMpeg4AppleAudioChannelLayout* layout);
    static int SetProperties(CAudioProperties* properties, CMpeg2DvdPcmSubstream* substream);

    // --- decoder-specific bytes

    // The extension the bytes of a track of that format describe, added to
    // the properties: the specific box for 'ac-3', 'ec-3' and 'alac', the
    // parsed record for 'avc1'/'h264' and 'hvc1'/'h265', the SIZ marker for
    // 'mjp2', the coding units for 'mp2v', the AudioSpecificConfig for
    // 'mp4a', the bytes themselves for any other format. An extension of the
    // same type already held: RESULT_ARGUMENT_OUT_OF_RANGE; 'mp2v' bytes
    // without a coding unit: RESULT_ARGUMENT_NULL.
    static int SetProperties(CMediaProperties* properties, CByteArray* bytes);

    // The 'dac3' fields of the AC-3 frame whose header starts bytes.
    static int GetAc3SpecificBox(const unsigned char* bytes, int length, CMpeg4Ac3SpecificBox& box);
    // From the four header bytes of an MPEG audio frame.
    static int SetMpegAudioProperties(CAudioProperties* properties, const unsigned char* header, int length);
};

} // namespace Orvelle::Kiv
