#include "Media/PropertyKeys.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace VideoProperty {
const char* const ActiveFormatDescriptor = "active_format_descriptor";
const char* const AlphaChannel = "alpha_channel";
const char* const AvidCompression = "ares.compression";
const char* const H264Profile = "h264.profile";
const char* const H264Level = "h264.level";
const char* const H264Structure = "h264.structure";
const char* const MdpmDateTime = "mdpm.date_time";
const char* const MdpmMakeModel = "mdpm.make_model";
const char* const MpegClosedGop = "mpgv.closed_gop";
const char* const MpegIdenticalGop = "mpgv.identical_gop";
const char* const MpegMaxGopLength = "mpgv.max_gop_length";
const char* const MpegTimeCode = "mpgv.timecode";
const char* const MpegVbvBufferSize = "mpgv.vbv_buffer_size";
const char* const Mpeg2ProfileAndLevel = "mp2v.profile_and_level";
const char* const Mpeg4ProfileAndLevel = "mp4v.profile_and_level";
const char* const Mpeg4CompressorName = "mp4v.compressorname";
const char* const ProResEncoder = "icpf.encoder";
const char* const ForceKeyFrame = "vsmp.forceKeyFrame";
const char* const Jpeg2000CodingStyle = "jpeg2000.coding_style";
} // namespace VideoProperty

namespace AudioProperty {
const char* const LpcmTransport = "lpcm.transport";
const char* const MpegLayer = "mpga.layer";
const char* const Mpeg2AudioType = "mpeg2.audio_type";
const char* const Mpeg4ObjectType = "mp4a.object_type";
const char* const Mpeg4Transport = "mp4a.transport";
const char* const WavLoudnessValue = "wav.bext.loudness_value";
const char* const WavLoudnessRange = "wav.bext.loudness_range";
const char* const WavMaxTruePeakLevel = "wav.bext.max_true_peak_level";
const char* const WavMaxMomentaryLoudness = "wav.bext.max_momentary_loudness";
const char* const WavMaxShortTermLoudness = "wav.bext.max_shortterm_loudness";
} // namespace AudioProperty

namespace MediaProperty {
const char* const Duration = "duration";
const char* const Mpeg2FormatIdentifier = "mpeg2.format_identifier";
const char* const Mpeg2TransportStreamPid = "mpeg2.ts.pid";
} // namespace MediaProperty

namespace IndexerProperty {
const char* const EnableVideoData = "indexer.enable_video_data";
const char* const EnableVideoMetadata = "indexer.enable_video_metadata";
} // namespace IndexerProperty

namespace ContainerProperty {
const char* const TimeCode = "timecode";
const char* const MovAlbum = "com.apple.quicktime.album";
const char* const MovArtist = "com.apple.quicktime.artist";
const char* const MovArtwork = "com.apple.quicktime.artwork";
const char* const MovAuthor = "com.apple.quicktime.author";
const char* const MovComment = "com.apple.quicktime.comment";
const char* const MovCopyright = "com.apple.quicktime.copyright";
const char* const MovCreationDate = "com.apple.quicktime.creationdate";
const char* const MovDescription = "com.apple.quicktime.description";
const char* const MovDirector = "com.apple.quicktime.director";
const char* const MovTitle = "com.apple.quicktime.title";
const char* const MovGenre = "com.apple.quicktime.genre";
const char* const MovInformation = "com.apple.quicktime.information";
const char* const MovKeywords = "com.apple.quicktime.keywords";
const char* const MovLocation = "com.apple.quicktime.location.ISO7609";
const char* const MovProducer = "com.apple.quicktime.producer";
const char* const MovPublisher = "com.apple.quicktime.publisher";
const char* const MovSoftware = "com.apple.quicktime.software";
const char* const MovYear = "com.apple.quicktime.year";
const char* const MovUserCollection = "com.apple.quicktime.collection.user";
const char* const MovUserRating = "com.apple.quicktime.rating.user";
const char* const MovTimeCodeMode = "mov.tmcd";
const char* const MovCaptionType = "mov.clcp";
const char* const Mpeg2TransportStreamId = "mpeg2.ts.id";
const char* const Mpeg2TransportStreamProgramNumber = "mpeg2.ts.program_number";
const char* const Mpeg2TransportStreamPmtPid = "mpeg2.ts.pmt_pid";
const char* const Mpeg2TransportStreamPcrPid = "mpeg2.ts.pcr_pid";
const char* const MxfCompanyName = "mxf.company_name";
const char* const MxfProductName = "mxf.product_name";
const char* const MxfVersion = "mxf.version";
const char* const MxfPlatform = "mxf.platform";
const char* const MxfDataContainer = "mxf.data_container";
const char* const MxfAs03Identifier = "mxf.as03.identifier";
const char* const MxfAs03IdentifierKind = "mxf.as03.identifier_kind";
const char* const MxfAs03ShimName = "mxf.as03.shim_name";
const char* const MxfAs03SignalStandard = "mxf.as03.signal_standard";
const char* const MxfAs03IntendedAfd = "mxf.as03.intended_afd";
const char* const MxfAs03SlateTitle = "mxf.as03.slate_title";
const char* const MxfAs03NolaCode = "mxf.as03.nola_code";
const char* const MxfAs03Rating = "mxf.as03.rating";
const char* const MxfAs03NielsenStreamIdentifier = "mxf.as03.nielsen_stream_identifier";
const char* const MxfAs11UkDppProgramme = "mxf.as11.ukdpp.programme";
const char* const MxfAs12ShimName = "mxf.as12.shim_name";
const char* const MxfAs12AdIdPrefix = "mxf.as12.adid.prefix";
const char* const MxfAs12AdIdCode = "mxf.as12.adid.code";
const char* const MxfAs12AdIdTitle = "mxf.as12.adid.title";
const char* const MxfAs12AdIdBrand = "mxf.as12.adid.brand";
const char* const MxfAs12AdIdProduct = "mxf.as12.adid.product";
const char* const MxfAs12AdIdAdvertiser = "mxf.as12.adid.advertiser";
const char* const MxfAs12AdIdAgencyOfficeLocation = "mxf.as12.adid.agency_office_location";
const char* const MxfAs12AdIdLength = "mxf.as12.adid.length";
const char* const MxfAs12AdIdMedium = "mxf.as12.adid.medium";
const char* const MxfAs12AdIdSdFlag = "mxf.as12.adid.sd_flag";
const char* const MxfAs12AdIdParent = "mxf.as12.adid.parent";
const char* const PavoVersion = "pavo.version";
const char* const WavDescription = "wav.bext.description";
const char* const WavOriginator = "wav.bext.originator";
const char* const WavOriginatorReference = "wav.bext.originator_reference";
const char* const WavOriginationDate = "wav.bext.origination_date";
const char* const WavOriginationTime = "wav.bext.origination_time";
const char* const WavUmid = "wav.bext.umid";
const char* const WavCodingHistory = "wav.bext.coding_history";
const char* const QueueSize = "queue_size";
const char* const CacheSize = "cache_size";
const char* const Mpeg2TransportStreamRate = "mpeg2.transport_stream.rate";
const char* const Mpeg2TransportStreamHeadroom = "mpeg2.transport_stream.headroom";
const char* const Mpeg2TransportPatVersion = "mpeg2.transport_stream.pat_version";
const char* const Mpeg2TransportRandomAccessIndicator = "mpeg2.transport_stream.random_access_indicator";
} // namespace ContainerProperty

namespace ContainerReaderProperty {
const char* const ReadTimeout = "read_timeout";
const char* const VideoFormat = "video_format";
const char* const VideoReference = "video_reference";
const char* const PadVideoTruncateAudio = "pad_video_or_truncate_audio";
const char* const StlFrameDuration = "stl.frame_duration";
const char* const StlDropFrame = "stl.drop_frame";
const char* const StlTimeScale = "stl.time_scale";
const char* const WebVttUTF8Format = "webvtt.utf8_format";
const char* const DfxpFragmentDuration = "dfxp.fragment_duration";
const char* const DfxpFrameDuration = "dfxp.frame_duration";
const char* const DfxpTimeScale = "dfxp.time_scale";
const char* const DfxpDropFrame = "dfxp.drop_frame";
const char* const PavoIngnoreMarkinMarkout = "pavo.ignore.markin.markout";
const char* const DirectShowAlwaysUseVirtualFlip = "direct_show.always_use_virtual_flip";
const char* const DirectShowForceDecoder = "direct_show.force_decoder";
const char* const MovVideoSampleDescriptionIndex = "mov.video_sample_description_index";
const char* const MkvRoundFrameRate = "mkv.round_frame_rate";
} // namespace ContainerReaderProperty

namespace ContainerWriterProperty {
const char* const MxfOp1aPartitionStrategy = "mxf.op1a.partition.strategy";
const char* const MxfOp1aPartitionDuration = "mxf.op1a.partition.duration";
const char* const Mpeg2TransportStreamDvbAc3Descriptor = "mpeg2.dvb_ac3_descriptor";
const char* const Mpeg2TransportStreamInsertDvbAu = "mpeg2.transport_stream.insert_dvb_au";
const char* const Mpeg2TransportStreamPcrPer = "mpeg2.transport_stream.pcr_per";
const char* const Mpeg2TransportStreamPmtPatOnce = "mpeg2.transport_stream.pmt_pat_once";
const char* const Mpeg2TransportStreamStartDts = "mpeg2.transport_stream.start_dts";
const char* const Mpeg2TransportStreamEnablePrivateData = "mpeg2.transport_stream.enable_private_data";
const char* const Mpeg2TransportNoEmptyAdaptationFields = "mpeg2.transport_stream.no_empty_adaptation_fields";
const char* const Mpeg2TransportPatRepetitionRate = "mpeg2.transport_stream.pat_repetition_rate";
const char* const Mpeg2TransportPmtRepetitionRate = "mpeg2.transport_stream.mpt_repetition_rate";
const char* const Mpeg2TransportPcrOnEveryPesHeader = "mpeg2.transport_stream.pcr_on_every_per_header";
const char* const Mpeg2TransportInsertPacketTimestamp = "mpeg2.transport_stream.insert_packet_timestamp";
const char* const Mpeg2TransportPacketTimestampPrecedesPacket =
    "mpeg2.transport_stream.packet_timestamp_precedes_packet";
const char* const Mpeg2TransportPacketTimestampSizeBits = "mpeg2.transport_stream.packet_timestamp_size_bits";
const char* const Mpeg2TransportPacketTimestampSizeBytes =
    "mpeg2.transport_stream.packet_timestamp_size_bytes";
const char* const Mpeg2TransportPacketTimestampLittleEndian =
    "mpeg2.transport_stream.packet_timestamp_little_endian";
const char* const Mpeg2TransportVariableBitrate = "mpeg2.transport_stream.variable_bitrate";
const char* const Mpeg2TransportVideoBitrate = "mpeg2.transport_stream.video_bitrate";
const char* const Mpeg2TransportNotLowDelay = "mpeg2.transport_stream.video_not_low_delay";
const char* const Mpeg2TransportQuadByteAlignment = "mpeg2.transport_stream.quad_byte_alignment";
const char* const Mpeg2TransportAlignVideoPesPackets = "mpeg2.transport_stream.align_video_per_packets";
const char* const Mpeg2TransportVideoDescriptor1 = "mpeg2.transport_stream.video_descriptor_1";
const char* const Mpeg2TransportVideoDescriptor2 = "mpeg2.transport_stream.video_descriptor_2";
const char* const Mpeg2TransportVideoDescriptor3 = "mpeg2.transport_stream.video_descriptor_3";
const char* const Mpeg2TransportVideoDescriptor4 = "mpeg2.transport_stream.video_descriptor_4";
const char* const Mpeg2TransportVideoDescriptor5 = "mpeg2.transport_stream.video_descriptor_5";
const char* const Mpeg2TransportAlignAudioPesPackets = "mpeg2.transport_stream.align_audio_pes_packets";
const char* const Mpeg2TransportAudioAccessUnitsPerPesPacket =
    "mpeg2.transport_stream.audio_access_units_per_pes_packet";
const char* const Mpeg2TransportUseAtscBufferModel = "mpeg2.transport_stream.use_atsc_buffer_model";
const char* const Mpeg2TransportAudioDescriptor1 = "mpeg2.transport_stream.audio_descriptor_1";
const char* const Mpeg2TransportAudioDescriptor2 = "mpeg2.transport_stream.audio_descriptor_2";
const char* const Mpeg2TransportAudioDescriptor3 = "mpeg2.transport_stream.audio_descriptor_3";
const char* const Mpeg2TransportAudioDescriptor4 = "mpeg2.transport_stream.audio_descriptor_4";
const char* const Mpeg2TransportAudioDescriptor5 = "mpeg2.transport_stream.audio_descriptor_5";
const char* const ManzanitaConfigFile = "manzanita.config_file";
const char* const ManzanitaScte35File = "manzanita.scte35_file";
const char* const ManzanitaScte35Pid = "manzanita.scte35_pid";
const char* const ManzanitaNullStreamPid = "manzanita.null_stream_pid";
const char* const ManzanitaNullStreamRate = "manzanita.null_stream_rate";
const char* const ManzanitaErrorBehavior = "manzanita.error_behavior";
const char* const ManzanitaErrorThreshold = "manzanita.error_threshold";
const char* const ManzanitaGenerateConfigFile = "manzanita.transport_stream.generate_config_file";
const char* const ManzanitaEnable2Pass = "manzanita.enable_2_pass";
const char* const Mpeg4FastStart = "mpeg4.fast_start";
const char* const Mpeg4MoovRate = "mpeg4.moov_rate";
const char* const Mpeg4FreeSize = "mpeg4.free_size";
const char* const Mpeg4MdatAlignment = "mpeg4.mdat_alignment";
const char* const Mpeg4TrimAudio = "mpeg4.trim_audio";
const char* const MovDataCompression = "mov.cmov_type";
const char* const MovClapMode = "mov.clap_mode";
const char* const MovTaptMode = "mov.tapt_mode";
const char* const MkvMaxClusterDuration = "mkv.max_cluster_duration";
const char* const MkvMinClusterDuration = "mkv.min_cluster_duration";
const char* const MkvWebMMode = "mkv.webm_mode";
const char* const MkvReservedCueSpace = "mkv.reserved_cue_space";
const char* const AafFrameChaseUpdateInterval = "aaf.frame.chase.update.interval";
} // namespace ContainerWriterProperty

namespace CodeBookProperty {
const char* const AplRequestedSamples = "apl.requested_samples";
const char* const DeinterlacerMode = "deinterlacer.mode";
const char* const MixGainArray = "mix.gain_array";
const char* const MixMatrix = "mix.matrix";
const char* const MixOutputGainArray = "mix.output_gain_array";
const char* const MergeMixArray = "merge.mix_array";
const char* const MergeRouteArray = "merge.route_array";
const char* const PreferredFormats = "prefered_formats";
const char* const PreferredAudioDuration = "apl.preferred_audio_duration";
const char* const PreferredAudioSampleRate = "apl.preferred_audio_sample_rate";
const char* const AplTimeCompressionSpeech = "apl.time_compression.speech";
const char* const SubtitleA53 = "subtitle.a53";
const char* const SubtitleBitmapWidth = "subtitle.bitmap.width";
const char* const SubtitleBitmapHeight = "subtitle.bitmap.height";
const char* const SubtitleCaptionSearch = "subtitle.caption.search";
const char* const SubtitleCaptionChannel = "subtitle.caption.channel";
const char* const SubtitleCaptionXDS = "subtitle.caption.xds";
const char* const SubtitleReorderQueueSize = "subtitle.reorder_queue_size";
const char* const SubtitleScte20 = "subtitle.scte20";
const char* const SubtitleScte21 = "subtitle.scte21";
const char* const SubtitleSeiUserData = "subtitle.sei_user_data";
const char* const SubtitleFrameOffset = "subtitle.subtitle_frame_offset";
const char* const SubtitleStartingTimeOffset = "subtitle.subtitle_starting_time_offset";
const char* const SubtitleEnable608to708 = "subtitle.enable_608_to_708";
const char* const VideoDecompressorFlushEveryFrame = "video_decompressor.flush_every_frame";
const char* const VideoDecompressorDeinterlace = "video_decompressor.deinterlace";
const char* const VideoDecompressorDisableMetadata = "video_decompressor.disable_metadata";
const char* const VideoDecompressorHalfSize = "video_decompressor.half";
const char* const VideoDecompressorQuarterSize = "video_decompressor.quarter_size";
const char* const FilterThreads = "filter.threads";
const char* const FilterLowPriority = "filter.low_priority";
const char* const Jpeg2000CompressorPackAdv212 = "jpeg2000_compressor.pack_adv212";
const char* const Jpeg2000CompressorJp2cFraming = "jpeg2000_compressor.jp2c_framing";
const char* const Jpeg2000CompressorQuickTimeMarker = "jpeg2000_compressor.quicktime_marker";
const char* const MplDisableDeformatters = "mpl.disable_deformatters";
const char* const MplSectionIndex = "mpl.section_index";
const char* const MplUseScreen = "mpl.use_screen";
const char* const JpegCompressorQuality = "jpeg.quality";
const char* const JpegCompressorRestartInterval = "jpeg.restart_interval";
const char* const CaptionAnalyzerEnableTtml = "caption.enable_ttml";
const char* const CaptionAnalyzerEnableWebVtt = "caption.enable_web_vtt";
const char* const CaptionAnalyzerTtml = "caption.ttml";
const char* const CaptionAnalyzerWebVtt = "caption.web_vtt";
const char* const VideoFormatConverterBottomUp = "video_format_converter.bottom_up";
const char* const ReuseCount = "opencl.reuseqtyvideosample";
const char* const TimeCompressionRatio = "time_compression_ratio";
const char* const X262Chroma = "x262_chroma";
const char* const X262IntraDCPrecision = "x262_intra_dc_precision";
const char* const X262GopLength = "x262_gop_length_N";
const char* const X262InterIPFrames = "x262_inter_ip_frames_M";
const char* const X264OpenGop = "x264_open_gop";
const char* const X264Profile = "x264_compressor.profile";
const char* const X264Tuning = "x264_compressor.tune";
const char* const X264Preset = "x264_compressor.preset";
const char* const X264Level = "x264_compressor.level";
const char* const X264CommandLine = "x264_compressor.command_line";
const char* const X264AdaptiveQuantizationStrength = "x264_aq_strength";
const char* const X264IPRatio = "x264_ip_ratio";
const char* const X264Lookahead = "x264_lookahead";
const char* const X264RateControlMethod = "x264_compressor.rate_control_method";
const char* const X264Quantizer = "x264_quantizer.qp";
const char* const X264RateFactor = "x264_rate_factor.rf";
const char* const X264VBVBufferSize = "x264_vbv_buffer_size.rf";
const char* const X264VBVInitialFill = "x264_vbv_init_fill.rf";
const char* const X264VBVMaxRate = "x264_vbv_max_rate.rf";
const char* const X264HRDCompliance = "x264_hrd_compliance.rf";
const char* const X264BufferDelay = "x264_buffer_delay.cbr";
const char* const X265Lookahead = "x265_compressor.lookahead";
const char* const X265KeyFrameInt = "x265_compressor.max_key_frame_interval";
const char* const X265OpenGop = "x265_compressor.open_gop";
const char* const X265SceneCutThreshold = "x265_compressor.scene_cut_threshold";
const char* const X265MaxBFrames = "x265_compressor.num_b_frames";
const char* const X265AdaptiveBFrameScheduling = "x265_compressor.adaptive_b_frames";
const char* const X265BPyramid = "x265_compressor.b_frame_pyramid";
const char* const X265MaxRefFrames = "x265_compressor.max_reference_frames";
const char* const X265VideoFormat = "x265_compressor.video_format";
const char* const X265ColorPrimaries = "x265_compressor.color_prim";
const char* const X265TransferCharacteristics = "x265_compressor.transfer";
const char* const X265ColorMatrix = "x265_compressor.color_matrix";
const char* const X265IPRatio = "x265_compressor.ip_factor";
const char* const X265AdaptiveQuantizationStrength = "x265_compressor.aq_strength";
const char* const X265Profile = "x265_compressor.profile";
const char* const X265Tuning = "x265_compressor.tune";
const char* const X265Preset = "x265_compressor.preset";
const char* const X265Level = "x265_compressor.level";
const char* const X265CommandLine = "x265_compressor.command_line";
const char* const X265RateControlMethod = "x265_compressor.rate_control_method";
const char* const X265Quantizer = "x265_quantizer.qp";
const char* const X265RateFactor = "x265_rate_factor.rf";
const char* const X265VBVBufferSize = "x265_vbv_buffer_size.rf";
const char* const X265VBVInitialFill = "x265_vbv_init_fill.rf";
const char* const X265VBVMaxRate = "x265_vbv_max_rate.rf";
const char* const X265HRDCompliance = "x265_hrd_compliance.rf";
const char* const X265BufferDelay = "x265_buffer_delay.cbr";
const char* const DolbyEProgramConfig = "ProgramConfiguration";
const char* const DolbyEBitDepth = "E_BitDepth";
const char* const DolbyEKeyPresent = "KeyPresent";
const char* const DolbyEFrameRate = "VideoFrameRate";
const char* const DolbyEEncoderDelay = "DolbyE_EncoderDelay";
const char* const DolbyEFrameCount = "FrameCount";
const char* const DolbyETimecodeWord0 = "TimecodeWord0";
const char* const DolbyETimecodeWord1 = "TimecodeWord1";
const char* const DolbyETimecodeWord2 = "TimecodeWord2";
const char* const DolbyETimecodeWord3 = "TimecodeWord3";
const char* const DolbyEProgDescription = "ProgramDescription";
const char* const DolbyEBitstreamMode = "BitstreamMode";
const char* const DolbyEDialNorm = "DialogNorm";
const char* const DolbyESurroundMode = "SurroundMode";
const char* const DolbyEAudioProdEnabled = "AudioProductionEnabled";
const char* const DolbyEAudioProdRoomtype = "AudioProductionRoomtype";
const char* const DolbyEAudioProdMixLevel = "AudioProductionMixLevel";
const char* const DolbyECopyRightProtected = "CopyRightProtected";
const char* const DolbyEOriginalBitstream = "OriginalBitstream";
const char* const DolbyE_DCHighPassFilter = "DCHighPassFilter";
const char* const DolbyE_BWLimitingLowPassFilter = "BW_Limiting_LowPassFilter";
const char* const DolbyEADConverterType = "ADConverterType";
const char* const DolbyESurroundEXMode = "SurroundEXMode";
const char* const DolbyELFE_LowPassFilter = "EnableLFE_LowPassFilter";
const char* const Dolby90DegreePhaseShift = "90DegreePhaseShift";
const char* const DolbyE3dbAttenuation = "3dbAttenuation";
const char* const DolbyEStereoDownMix = "StereoDownmixMode";
const char* const DolbyE_LtRtCenterMix = "LtRtCenterMix";
const char* const DolbyE_LtRtSurroundMix = "LtRtSurroundMix";
const char* const DolbyE_LoRoCenterMix = "LoRoCenterMix";
const char* const DolbyE_LoRoSurroundMix = "LoRoSurroundMix";
const char* const DolbyEDRCLineMode = "DRC_LineMode";
const char* const DolbyERFLineMode = "DRC_RFMode";
const char* const Jpeg2000CODReversible = "kakadu_cod_reversible";
const char* const Jpeg2000CODKernels = "kakadu_cod_kernels";
const char* const Jpeg2000CODUseSOP = "kakadu_cod_use_sop";
const char* const Jpeg2000CODUseEPH = "kakadu_cod_use_eph";
const char* const Jpeg2000CODDwtLevel = "kakadu_cod_dwt_level";
const char* const Jpeg2000CODBlkDimensions = "kakadu_cod_block_dimensions";
const char* const Jpeg2000CODProgressionOrder = "kakadu_cod_progression_order";
const char* const Jpeg2000CODPrecinctDimensions = "kakadu_cod_precinct_dimensions";
const char* const Jpeg2000CODQualityLayer = "kakadu_cod_quality_layer";
const char* const Jpeg2000SIZProfile = "kakadu_siz_profile";
const char* const Jpeg2000SIZBitDepth = "kakadu_siz_bit_depth";
const char* const Jpeg2000SIZTileSize = "kakadu_siz_tile_size";
const char* const CoreAudioAACProfile = "coreaudio_compressor.aac_profile";
const char* const CoreAudioChannelConfiguration = "coreaudio_compressor.channel_configuration";
const char* const MainconceptAACProfile = "mainconcept_aac_compressor.profile";
namespace AudioCompressor {
const char* const BitRate = "audio-compressor.bitrate";
} // namespace AudioCompressor
namespace VideoCompressor {
const char* const BitRate = "video-compressor.bitrate";
const char* const MaxBitRate = "video-compressor.max_bitrate";
} // namespace VideoCompressor
namespace MetadataConverter {
const char* const FrameDuration = "metadata.frame_duration";
const char* const TimeScale = "metadata.time_scale";
const char* const FieldOrder = "metadata.field_order";
const char* const PreserveOriginalAnc = "metadata.preserve_original_anc";
} // namespace MetadataConverter
namespace VideoConverter {
const char* const Width = "UserWidth";
const char* const Height = "UserHeight";
const char* const HorizontalPixelAspectRatio = "UserPixelAspectRaioX";
const char* const VerticalPixelAspectRatio = "UserPixelAspectRaioY";
const char* const FrameDuration = "UserFrameDuration";
const char* const TimeScale = "UserTimeScale";
const char* const FieldOrder = "UserFieldOrder";
} // namespace VideoConverter
namespace VplConverter {
const char* const ProcessSimpleImage = "ProcessSimpleImage";
const char* const UserBlurAmount = "UserBlurAmount";
const char* const UserBlurKernelWidth = "UserBlurKernelWidth";
const char* const UserSharpenAmount = "UserSharpenAmount";
const char* const UserSharpenKernelWidth = "UserSharpenKernelWidth";
const char* const UserContrastAmount = "UserContrastAmount";
const char* const UserNoiseReductionKernelWidth = "UserNoiseReductionKernelWidth";
const char* const UserGammaCorrectionAmount = "UserGammaCorrectionAmount";
const char* const UserDynamicRangeAmount = "UserDynamicRangeAmount";
const char* const UserPrecisionDithering = "UserPrecisionDithering";
const char* const UserResizeKernel = "UserResizeKernel";
const char* const UserLanczosSensitivity = "UserLanczosSensitivity";
const char* const UserAspectRatioChangeAlgorithm = "UserAspectRatioChangeAlgorithm";
const char* const UserOutputAspectRatio = "UserOutputAspectRatio";
const char* const TreatSDInputAs16x9 = "TreatSDInputAs16x9";
const char* const TreatHDInputAs14x9 = "TreatHDInputAs14x9";
const char* const AutomaticCropAndMask = "AutomaticCropAndMask";
const char* const UserCropValues_Top = "UserCropValues_Top";
const char* const UserCropValues_Bottom = "UserCropValues_Bottom";
const char* const UserCropValues_Left = "UserCropValues_Left";
const char* const UserCropValues_Right = "UserCropValues_Right";
const char* const UserMaskValues_Top = "UserMaskValues_Top";
const char* const UserMaskValues_Bottom = "UserMaskValues_Bottom";
const char* const UserMaskValues_Left = "UserMaskValues_Left";
const char* const UserMaskValues_Right = "UserMaskValues_Right";
const char* const UserMaskMode = "UserMaskMode";
const char* const UserMaskColor = "UserMaskColor";
const char* const LinesAtTop512 = "LinesAtTop512";
const char* const LinesAtTop486 = "LinesAtTop486";
const char* const LinesAtTop608 = "LinesAtTop608";
const char* const AutoDetectInterlacedToInterlacedConversion = "AutoDetectInterlacedToInterlacedConversion";
const char* const UserIntToIntDeinterlaceMode = "UserIntToIntDeinterlaceMode";
const char* const UserIntToIntDeinterlaceDecimationKeepUppers = "UserIntToIntDeinterlaceDecimationKeepUppers";
const char* const UserIntToIntInterlaceMode = "UserIntToIntInterlaceMode";
const char* const UserAutoDetectIntToIntConvQualityLevel = "UserAutoDetectIntToIntConvQualityLevel";
const char* const UserApplyInverseTelecine = "UserApplyInverseTelecine";
const char* const UserApplyCautiousInverseTelecine = "UserApplyCautiousInverseTelecine";
const char* const UserApplyFixedCadenceInverseTelecine = "UserApplyFixedCadenceInverseTelecine";
const char* const UserTelecinePatternMode = "UserTelecinePatternMode";
const char* const UserFirstRepeatedFieldPosition = "UserFirstRepeatedFieldPosition";
const char* const UserSmoothInterpolation = "UserSmoothInterpolation";
const char* const UserIntToIntMotionAdaptiveDeinterlaceFrameThreshold =
    "UserIntToIntMotionAdaptiveDeinterlaceFrameThreshold";
const char* const UserIntToIntMotionAdaptiveDeinterlaceFieldThreshold =
    "UserIntToIntMotionAdaptiveDeinterlaceFieldThreshold";
const char* const UserIntToIntMotionCompensatedNoiseThreshold = "UserIntToIntMotionCompensatedNoiseThreshold";
const char* const AutoDetectInterlacedToProgressiveConversion = "AutoDetectInterlacedToProgressiveConversion";
const char* const UserIntToProgDeinterlaceMode = "UserIntToProgDeinterlaceMode";
const char* const UserAutoDetectIntToProgConvQualityLevel = "UserAutoDetectIntToProgConvQualityLevel";
const char* const UserIntToProgDeinterlaceDecimationKeepUppers =
    "UserIntToProgDeinterlaceDecimationKeepUppers";
const char* const UserIntToProgMotionAdaptiveDeinterlaceFrameThreshold =
    "UserIntToProgMotionAdaptiveDeinterlaceFrameThreshold";
const char* const UserIntToProgMotionAdaptiveDeinterlaceFieldThreshold =
    "UserIntToProgMotionAdaptiveDeinterlaceFieldThreshold";
const char* const UserIntToProgMotionCompensatedNoiseThreshold =
    "UserIntToProgMotionCompensatedNoiseThreshold";
const char* const AutoDetectProgressiveToInterlacedConversion = "AutoDetectProgressiveToInterlacedConversion";
const char* const UserProgToIntInterlaceMode = "UserProgToIntInterlaceMode";
const char* const UserAutoDetectProgToIntConvQualityLevel = "UserAutoDetectProgToIntConvQualityLevel";
const char* const UserTelecinePattern = "UserTelecinePattern";
const char* const UserInputFrameType = "UserInputFrameType";
const char* const UserOutputFrameType = "UserOutputFrameType";
const char* const AutoDetectFrameRateConversion = "AutoDetectFrameRateConversion";
const char* const UserInterpolationModeChoice = "UserInterpolationModeChoice";
const char* const UserForceTemporalInterpolate = "UserForceTemporalInterpolate";
const char* const UserPremultipliedAlpha = "UserPremultipliedAlpha";
const char* const UserAutoDetectFRConversionQualityLevel = "UserAutoDetectFRConversionQualityLevel";
const char* const UserSnapFrameThreshold = "UserSnapFrameThreshold";
const char* const UserOutputColorSpace = "UserOutputColorSpace";
const char* const UserInputColorSpace = "UserInputColorSpace";
const char* const ChangeColorSpaceBeforeGamma = "ChangeColorSpaceBeforeGamma";
const char* const UserOutputDimensionMultiple = "UserOutputDimensionMultiple";
const char* const UserRGBInverted = "UserRGBInverted";
const char* const UserFadeInTime = "UserFadeInTime";
const char* const UserFadeOutTime = "UserFadeOutTime";
const char* const UserClampingMinimumY = "UserClampingMinimumY";
const char* const UserClampingMaximumY = "UserClampingMaximumY";
const char* const UserClampingMinimumU = "UserClampingMinimumU";
const char* const UserClampingMaximumU = "UserClampingMaximumU";
const char* const UserClampingMinimumV = "UserClampingMinimumV";
const char* const UserClampingMaximumV = "UserClampingMaximumV";
const char* const UserAlphaMask = "UserAlphaMask";
const char* const UserInvertedMapping = "UserInvertedMapping";
const char* const UserGrayscaleImage = "UserGrayscaleImage";
namespace Overlay {
const char* const Buffer[10] = {"UserOverlayBuffer0", "UserOverlayBuffer1", "UserOverlayBuffer2",
                                "UserOverlayBuffer3", "UserOverlayBuffer4", "UserOverlayBuffer5",
                                "UserOverlayBuffer6", "UserOverlayBuffer7", "UserOverlayBuffer8",
                                "UserOverlayBuffer9"};
const char* const Width[10] = {
    "UserOverlayWidth0", "UserOverlayWidth1", "UserOverlayWidth2", "UserOverlayWidth3", "UserOverlayWidth4",
    "UserOverlayWidth5", "UserOverlayWidth6", "UserOverlayWidth7", "UserOverlayWidth8", "UserOverlayWidth9"};
const char* const Height[10] = {"UserOverlayHeight0", "UserOverlayHeight1", "UserOverlayHeight2",
                                "UserOverlayHeight3", "UserOverlayHeight4", "UserOverlayHeight5",
                                "UserOverlayHeight6", "UserOverlayHeight7", "UserOverlayHeight8",
                                "UserOverlayHeight9"};
const char* const Left[10] = {"UserOverlayLeft0", "UserOverlayLeft1", "UserOverlayLeft2", "UserOverlayLeft3",
                              "UserOverlayLeft4", "UserOverlayLeft5", "UserOverlayLeft6", "UserOverlayLeft7",
                              "UserOverlayLeft8", "UserOverlayLeft9"};
const char* const Top[10] = {"UserOverlayTop0", "UserOverlayTop1", "UserOverlayTop2", "UserOverlayTop3",
                             "UserOverlayTop4", "UserOverlayTop5", "UserOverlayTop6", "UserOverlayTop7",
                             "UserOverlayTop8", "UserOverlayTop9"};
const char* const Opacity[10] = {"UserOverlayOpacity0", "UserOverlayOpacity1", "UserOverlayOpacity2",
                                 "UserOverlayOpacity3", "UserOverlayOpacity4", "UserOverlayOpacity5",
                                 "UserOverlayOpacity6", "UserOverlayOpacity7", "UserOverlayOpacity8",
                                 "UserOverlayOpacity9"};
const char* const StartTime[10] = {"UserOverlayStartTime0", "UserOverlayStartTime1", "UserOverlayStartTime2",
                                   "UserOverlayStartTime3", "UserOverlayStartTime4", "UserOverlayStartTime5",
                                   "UserOverlayStartTime6", "UserOverlayStartTime7", "UserOverlayStartTime8",
                                   "UserOverlayStartTime9"};
const char* const EndTime[10] = {"UserOverlayEndTime0", "UserOverlayEndTime1", "UserOverlayEndTime2",
                                 "UserOverlayEndTime3", "UserOverlayEndTime4", "UserOverlayEndTime5",
                                 "UserOverlayEndTime6", "UserOverlayEndTime7", "UserOverlayEndTime8",
                                 "UserOverlayEndTime9"};
const char* const FadeInTime[10] = {
    "UserOverlayFadeInTime0", "UserOverlayFadeInTime1", "UserOverlayFadeInTime2", "UserOverlayFadeInTime3",
    "UserOverlayFadeInTime4", "UserOverlayFadeInTime5", "UserOverlayFadeInTime6", "UserOverlayFadeInTime7",
    "UserOverlayFadeInTime8", "UserOverlayFadeInTime9"};
const char* const FadeOutTime[10] = {"UserOverlayFadeOutTime0", "UserOverlayFadeOutTime1",
                                     "UserOverlayFadeOutTime2", "UserOverlayFadeOutTime3",
                                     "UserOverlayFadeOutTime4", "UserOverlayFadeOutTime5",
                                     "UserOverlayFadeOutTime6", "UserOverlayFadeOutTime7",
                                     "UserOverlayFadeOutTime8", "UserOverlayFadeOutTime9"};
} // namespace Overlay
namespace MovieOverlay {
const char* const Id[10] = {"UserMovieOverlayId0", "UserMovieOverlayId1", "UserMovieOverlayId2",
                            "UserMovieOverlayId3", "UserMovieOverlayId4", "UserMovieOverlayId5",
                            "UserMovieOverlayId6", "UserMovieOverlayId7", "UserMovieOverlayId8",
                            "UserMovieOverlayId9"};
const char* const Format[10] = {"UserMovieOverlayFormat0", "UserMovieOverlayFormat1",
                                "UserMovieOverlayFormat2", "UserMovieOverlayFormat3",
                                "UserMovieOverlayFormat4", "UserMovieOverlayFormat5",
                                "UserMovieOverlayFormat6", "UserMovieOverlayFormat7",
                                "UserMovieOverlayFormat8", "UserMovieOverlayFormat9"};
const char* const AssembledFormat[10] = {
    "UserMovieOverlayAssembledFormat0", "UserMovieOverlayAssembledFormat1",
    "UserMovieOverlayAssembledFormat2", "UserMovieOverlayAssembledFormat3",
    "UserMovieOverlayAssembledFormat4", "UserMovieOverlayAssembledFormat5",
    "UserMovieOverlayAssembledFormat6", "UserMovieOverlayAssembledFormat7",
    "UserMovieOverlayAssembledFormat8", "UserMovieOverlayAssembledFormat9"};
const char* const Width[10] = {"UserMovieOverlayWidth0", "UserMovieOverlayWidth1", "UserMovieOverlayWidth2",
                               "UserMovieOverlayWidth3", "UserMovieOverlayWidth4", "UserMovieOverlayWidth5",
                               "UserMovieOverlayWidth6", "UserMovieOverlayWidth7", "UserMovieOverlayWidth8",
                               "UserMovieOverlayWidth9"};
const char* const Height[10] = {"UserMovieOverlayHeight0", "UserMovieOverlayHeight1",
                                "UserMovieOverlayHeight2", "UserMovieOverlayHeight3",
                                "UserMovieOverlayHeight4", "UserMovieOverlayHeight5",
                                "UserMovieOverlayHeight6", "UserMovieOverlayHeight7",
                                "UserMovieOverlayHeight8", "UserMovieOverlayHeight9"};
const char* const Left[10] = {"UserMovieOverlayLeft0", "UserMovieOverlayLeft1", "UserMovieOverlayLeft2",
                              "UserMovieOverlayLeft3", "UserMovieOverlayLeft4", "UserMovieOverlayLeft5",
                              "UserMovieOverlayLeft6", "UserMovieOverlayLeft7", "UserMovieOverlayLeft8",
                              "UserMovieOverlayLeft9"};
const char* const Top[10] = {"UserMovieOverlayTop0", "UserMovieOverlayTop1", "UserMovieOverlayTop2",
                             "UserMovieOverlayTop3", "UserMovieOverlayTop4", "UserMovieOverlayTop5",
                             "UserMovieOverlayTop6", "UserMovieOverlayTop7", "UserMovieOverlayTop8",
                             "UserMovieOverlayTop9"};
const char* const Opacity[10] = {"UserMovieOverlayOpacity0", "UserMovieOverlayOpacity1",
                                 "UserMovieOverlayOpacity2", "UserMovieOverlayOpacity3",
                                 "UserMovieOverlayOpacity4", "UserMovieOverlayOpacity5",
                                 "UserMovieOverlayOpacity6", "UserMovieOverlayOpacity7",
                                 "UserMovieOverlayOpacity8", "UserMovieOverlayOpacity9"};
const char* const ScalingFactorX[10] = {"UserMovieOverlayScalingFactorX0", "UserMovieOverlayScalingFactorX1",
                                        "UserMovieOverlayScalingFactorX2", "UserMovieOverlayScalingFactorX3",
                                        "UserMovieOverlayScalingFactorX4", "UserMovieOverlayScalingFactorX5",
                                        "UserMovieOverlayScalingFactorX6", "UserMovieOverlayScalingFactorX7",
                                        "UserMovieOverlayScalingFactorX8", "UserMovieOverlayScalingFactorX9"};
const char* const ScalingFactorY[10] = {"UserMovieOverlayScalingFactorY0", "UserMovieOverlayScalingFactorY1",
                                        "UserMovieOverlayScalingFactorY2", "UserMovieOverlayScalingFactorY3",
                                        "UserMovieOverlayScalingFactorY4", "UserMovieOverlayScalingFactorY5",
                                        "UserMovieOverlayScalingFactorY6", "UserMovieOverlayScalingFactorY7",
                                        "UserMovieOverlayScalingFactorY8", "UserMovieOverlayScalingFactorY9"};
const char* const StartTime[10] = {"UserMovieOverlayStartTime0", "UserMovieOverlayStartTime1",
                                   "UserMovieOverlayStartTime2", "UserMovieOverlayStartTime3",
                                   "UserMovieOverlayStartTime4", "UserMovieOverlayStartTime5",
                                   "UserMovieOverlayStartTime6", "UserMovieOverlayStartTime7",
                                   "UserMovieOverlayStartTime8", "UserMovieOverlayStartTime9"};
const char* const EndTime[10] = {"UserMovieOverlayEndTime0", "UserMovieOverlayEndTime1",
                                 "UserMovieOverlayEndTime2", "UserMovieOverlayEndTime3",
                                 "UserMovieOverlayEndTime4", "UserMovieOverlayEndTime5",
                                 "UserMovieOverlayEndTime6", "UserMovieOverlayEndTime7",
                                 "UserMovieOverlayEndTime8", "UserMovieOverlayEndTime9"};
const char* const FadeInTime[10] = {"UserMovieOverlayFadeInTime0", "UserMovieOverlayFadeInTime1",
                                    "UserMovieOverlayFadeInTime2", "UserMovieOverlayFadeInTime3",
                                    "UserMovieOverlayFadeInTime4", "UserMovieOverlayFadeInTime5",
                                    "UserMovieOverlayFadeInTime6", "UserMovieOverlayFadeInTime7",
                                    "UserMovieOverlayFadeInTime8", "UserMovieOverlayFadeInTime9"};
const char* const FadeOutTime[10] = {"UserMovieOverlayFadeOutTime0", "UserMovieOverlayFadeOutTime1",
                                     "UserMovieOverlayFadeOutTime2", "UserMovieOverlayFadeOutTime3",
                                     "UserMovieOverlayFadeOutTime4", "UserMovieOverlayFadeOutTime5",
                                     "UserMovieOverlayFadeOutTime6", "UserMovieOverlayFadeOutTime7",
                                     "UserMovieOverlayFadeOutTime8", "UserMovieOverlayFadeOutTime9"};
} // namespace MovieOverlay
namespace Insert {
const char* const Id[10] = {"UserInsertId0", "UserInsertId1", "UserInsertId2", "UserInsertId3",
                            "UserInsertId4", "UserInsertId5", "UserInsertId6", "UserInsertId7",
                            "UserInsertId8", "UserInsertId9"};
const char* const Format[10] = {
    "UserInsertFormat0", "UserInsertFormat1", "UserInsertFormat2", "UserInsertFormat3", "UserInsertFormat4",
    "UserInsertFormat5", "UserInsertFormat6", "UserInsertFormat7", "UserInsertFormat8", "UserInsertFormat9"};
const char* const AssembledFormat[10] = {"UserInsertAssembledFormat0", "UserInsertAssembledFormat1",
                                         "UserInsertAssembledFormat2", "UserInsertAssembledFormat3",
                                         "UserInsertAssembledFormat4", "UserInsertAssembledFormat5",
                                         "UserInsertAssembledFormat6", "UserInsertAssembledFormat7",
                                         "UserInsertAssembledFormat8", "UserInsertAssembledFormat9"};
const char* const Width[10] = {"UserInsertWidth0", "UserInsertWidth1", "UserInsertWidth2", "UserInsertWidth3",
                               "UserInsertWidth4", "UserInsertWidth5", "UserInsertWidth6", "UserInsertWidth7",
                               "UserInsertWidth8", "UserInsertWidth9"};
const char* const Height[10] = {
    "UserInsertHeight0", "UserInsertHeight1", "UserInsertHeight2", "UserInsertHeight3", "UserInsertHeight4",
    "UserInsertHeight5", "UserInsertHeight6", "UserInsertHeight7", "UserInsertHeight8", "UserInsertHeight9"};
const char* const Left[10] = {"UserInsertLeft0", "UserInsertLeft1", "UserInsertLeft2", "UserInsertLeft3",
                              "UserInsertLeft4", "UserInsertLeft5", "UserInsertLeft6", "UserInsertLeft7",
                              "UserInsertLeft8", "UserInsertLeft9"};
const char* const Top[10] = {"UserInsertTop0", "UserInsertTop1", "UserInsertTop2", "UserInsertTop3",
                             "UserInsertTop4", "UserInsertTop5", "UserInsertTop6", "UserInsertTop7",
                             "UserInsertTop8", "UserInsertTop9"};
const char* const StartTime[10] = {"UserInsertStartTime0", "UserInsertStartTime1", "UserInsertStartTime2",
                                   "UserInsertStartTime3", "UserInsertStartTime4", "UserInsertStartTime5",
                                   "UserInsertStartTime6", "UserInsertStartTime7", "UserInsertStartTime8",
                                   "UserInsertStartTime9"};
const char* const EndTime[10] = {"UserInsertEndTime0", "UserInsertEndTime1", "UserInsertEndTime2",
                                 "UserInsertEndTime3", "UserInsertEndTime4", "UserInsertEndTime5",
                                 "UserInsertEndTime6", "UserInsertEndTime7", "UserInsertEndTime8",
                                 "UserInsertEndTime9"};
const char* const FadeInTime[10] = {"UserInsertFadeInTime0", "UserInsertFadeInTime1", "UserInsertFadeInTime2",
                                    "UserInsertFadeInTime3", "UserInsertFadeInTime4", "UserInsertFadeInTime5",
                                    "UserInsertFadeInTime6", "UserInsertFadeInTime7", "UserInsertFadeInTime8",
                                    "UserInsertFadeInTime9"};
const char* const FadeOutTime[10] = {
    "UserInsertFadeOutTime0", "UserInsertFadeOutTime1", "UserInsertFadeOutTime2", "UserInsertFadeOutTime3",
    "UserInsertFadeOutTime4", "UserInsertFadeOutTime5", "UserInsertFadeOutTime6", "UserInsertFadeOutTime7",
    "UserInsertFadeOutTime8", "UserInsertFadeOutTime9"};
} // namespace Insert
namespace Transform {
const char* const StartTime[10] = {"UserTransformStartTime0", "UserTransformStartTime1",
                                   "UserTransformStartTime2", "UserTransformStartTime3",
                                   "UserTransformStartTime4", "UserTransformStartTime5",
                                   "UserTransformStartTime6", "UserTransformStartTime7",
                                   "UserTransformStartTime8", "UserTransformStartTime9"};
const char* const EndTime[10] = {"UserTransformEndTime0", "UserTransformEndTime1", "UserTransformEndTime2",
                                 "UserTransformEndTime3", "UserTransformEndTime4", "UserTransformEndTime5",
                                 "UserTransformEndTime6", "UserTransformEndTime7", "UserTransformEndTime8",
                                 "UserTransformEndTime9"};
const char* const OpacityBegin[10] = {"UserTransformOpacityBegin0", "UserTransformOpacityBegin1",
                                      "UserTransformOpacityBegin2", "UserTransformOpacityBegin3",
                                      "UserTransformOpacityBegin4", "UserTransformOpacityBegin5",
                                      "UserTransformOpacityBegin6", "UserTransformOpacityBegin7",
                                      "UserTransformOpacityBegin8", "UserTransformOpacityBegin9"};
const char* const OpacityEnd[10] = {"UserTransformOpacityEnd0", "UserTransformOpacityEnd1",
                                    "UserTransformOpacityEnd2", "UserTransformOpacityEnd3",
                                    "UserTransformOpacityEnd4", "UserTransformOpacityEnd5",
                                    "UserTransformOpacityEnd6", "UserTransformOpacityEnd7",
                                    "UserTransformOpacityEnd8", "UserTransformOpacityEnd9"};
const char* const RotationAngleBegin[10] = {
    "UserTransformRotationAngleBegin0", "UserTransformRotationAngleBegin1",
    "UserTransformRotationAngleBegin2", "UserTransformRotationAngleBegin3",
    "UserTransformRotationAngleBegin4", "UserTransformRotationAngleBegin5",
    "UserTransformRotationAngleBegin6", "UserTransformRotationAngleBegin7",
    "UserTransformRotationAngleBegin8", "UserTransformRotationAngleBegin9"};
const char* const RotationAngleEnd[10] = {"UserTransformRotationAngleEnd0", "UserTransformRotationAngleEnd1",
                                          "UserTransformRotationAngleEnd2", "UserTransformRotationAngleEnd3",
                                          "UserTransformRotationAngleEnd4", "UserTransformRotationAngleEnd5",
                                          "UserTransformRotationAngleEnd6", "UserTransformRotationAngleEnd7",
                                          "UserTransformRotationAngleEnd8", "UserTransformRotationAngleEnd9"};
const char* const TranslationOffsetXBegin[10] = {
    "UserTransformTranslationOffsetXBegin0", "UserTransformTranslationOffsetXBegin1",
    "UserTransformTranslationOffsetXBegin2", "UserTransformTranslationOffsetXBegin3",
    "UserTransformTranslationOffsetXBegin4", "UserTransformTranslationOffsetXBegin5",
    "UserTransformTranslationOffsetXBegin6", "UserTransformTranslationOffsetXBegin7",
    "UserTransformTranslationOffsetXBegin8", "UserTransformTranslationOffsetXBegin9"};
const char* const TranslationOffsetXEnd[10] = {
    "UserTransformTranslationOffsetXEnd0", "UserTransformTranslationOffsetXEnd1",
    "UserTransformTranslationOffsetXEnd2", "UserTransformTranslationOffsetXEnd3",
    "UserTransformTranslationOffsetXEnd4", "UserTransformTranslationOffsetXEnd5",
    "UserTransformTranslationOffsetXEnd6", "UserTransformTranslationOffsetXEnd7",
    "UserTransformTranslationOffsetXEnd8", "UserTransformTranslationOffsetXEnd9"};
const char* const TranslationOffsetYBegin[10] = {
    "UserTransformTranslationOffsetYBegin0", "UserTransformTranslationOffsetYBegin1",
    "UserTransformTranslationOffsetYBegin2", "UserTransformTranslationOffsetYBegin3",
    "UserTransformTranslationOffsetYBegin4", "UserTransformTranslationOffsetYBegin5",
    "UserTransformTranslationOffsetYBegin6", "UserTransformTranslationOffsetYBegin7",
    "UserTransformTranslationOffsetYBegin8", "UserTransformTranslationOffsetYBegin9"};
const char* const TranslationOffsetYEnd[10] = {
    "UserTransformTranslationOffsetYEnd0", "UserTransformTranslationOffsetYEnd1",
    "UserTransformTranslationOffsetYEnd2", "UserTransformTranslationOffsetYEnd3",
    "UserTransformTranslationOffsetYEnd4", "UserTransformTranslationOffsetYEnd5",
    "UserTransformTranslationOffsetYEnd6", "UserTransformTranslationOffsetYEnd7",
    "UserTransformTranslationOffsetYEnd8", "UserTransformTranslationOffsetYEnd9"};
const char* const ScalingFactorXBegin[10] = {
    "UserTransformScalingFactorXBegin0", "UserTransformScalingFactorXBegin1",
    "UserTransformScalingFactorXBegin2", "UserTransformScalingFactorXBegin3",
    "UserTransformScalingFactorXBegin4", "UserTransformScalingFactorXBegin5",
    "UserTransformScalingFactorXBegin6", "UserTransformScalingFactorXBegin7",
    "UserTransformScalingFactorXBegin8", "UserTransformScalingFactorXBegin9"};
const char* const ScalingFactorXEnd[10] = {
    "UserTransformScalingFactorXEnd0", "UserTransformScalingFactorXEnd1", "UserTransformScalingFactorXEnd2",
    "UserTransformScalingFactorXEnd3", "UserTransformScalingFactorXEnd4", "UserTransformScalingFactorXEnd5",
    "UserTransformScalingFactorXEnd6", "UserTransformScalingFactorXEnd7", "UserTransformScalingFactorXEnd8",
    "UserTransformScalingFactorXEnd9"};
const char* const ScalingFactorYBegin[10] = {
    "UserTransformScalingFactorYBegin0", "UserTransformScalingFactorYBegin1",
    "UserTransformScalingFactorYBegin2", "UserTransformScalingFactorYBegin3",
    "UserTransformScalingFactorYBegin4", "UserTransformScalingFactorYBegin5",
    "UserTransformScalingFactorYBegin6", "UserTransformScalingFactorYBegin7",
    "UserTransformScalingFactorYBegin8", "UserTransformScalingFactorYBegin9"};
const char* const ScalingFactorYEnd[10] = {
    "UserTransformScalingFactorYEnd0", "UserTransformScalingFactorYEnd1", "UserTransformScalingFactorYEnd2",
    "UserTransformScalingFactorYEnd3", "UserTransformScalingFactorYEnd4", "UserTransformScalingFactorYEnd5",
    "UserTransformScalingFactorYEnd6", "UserTransformScalingFactorYEnd7", "UserTransformScalingFactorYEnd8",
    "UserTransformScalingFactorYEnd9"};
const char* const FadeShape[10] = {"UserTransformFadeShape0", "UserTransformFadeShape1",
                                   "UserTransformFadeShape2", "UserTransformFadeShape3",
                                   "UserTransformFadeShape4", "UserTransformFadeShape5",
                                   "UserTransformFadeShape6", "UserTransformFadeShape7",
                                   "UserTransformFadeShape8", "UserTransformFadeShape9"};
const char* const XOriginBegin[10] = {"UserTransformXOriginBegin0", "UserTransformXOriginBegin1",
                                      "UserTransformXOriginBegin2", "UserTransformXOriginBegin3",
                                      "UserTransformXOriginBegin4", "UserTransformXOriginBegin5",
                                      "UserTransformXOriginBegin6", "UserTransformXOriginBegin7",
                                      "UserTransformXOriginBegin8", "UserTransformXOriginBegin9"};
const char* const YOriginBegin[10] = {"UserTransformYOriginBegin0", "UserTransformYOriginBegin1",
                                      "UserTransformYOriginBegin2", "UserTransformYOriginBegin3",
                                      "UserTransformYOriginBegin4", "UserTransformYOriginBegin5",
                                      "UserTransformYOriginBegin6", "UserTransformYOriginBegin7",
                                      "UserTransformYOriginBegin8", "UserTransformYOriginBegin9"};
const char* const XOriginEnd[10] = {"UserTransformXOriginEnd0", "UserTransformXOriginEnd1",
                                    "UserTransformXOriginEnd2", "UserTransformXOriginEnd3",
                                    "UserTransformXOriginEnd4", "UserTransformXOriginEnd5",
                                    "UserTransformXOriginEnd6", "UserTransformXOriginEnd7",
                                    "UserTransformXOriginEnd8", "UserTransformXOriginEnd9"};
const char* const YOriginEnd[10] = {"UserTransformYOriginEnd0", "UserTransformYOriginEnd1",
                                    "UserTransformYOriginEnd2", "UserTransformYOriginEnd3",
                                    "UserTransformYOriginEnd4", "UserTransformYOriginEnd5",
                                    "UserTransformYOriginEnd6", "UserTransformYOriginEnd7",
                                    "UserTransformYOriginEnd8", "UserTransformYOriginEnd9"};
const char* const MotionBlurSteps[10] = {"UserTransformMotionBlurSteps0", "UserTransformMotionBlurSteps1",
                                         "UserTransformMotionBlurSteps2", "UserTransformMotionBlurSteps3",
                                         "UserTransformMotionBlurSteps4", "UserTransformMotionBlurSteps5",
                                         "UserTransformMotionBlurSteps6", "UserTransformMotionBlurSteps7",
                                         "UserTransformMotionBlurSteps8", "UserTransformMotionBlurSteps9"};
} // namespace Transform
} // namespace VplConverter
namespace AudioConverter {
const char* const SampleRate = "sample_rate";
const char* const Channels = "channels";
const char* const ChannelLabel[33] = {
    "ChannelLabel00", "ChannelLabel01", "ChannelLabel02", "ChannelLabel03", "ChannelLabel04",
    "ChannelLabel05", "ChannelLabel06", "ChannelLabel07", "ChannelLabel08", "ChannelLabel09",
    "ChannelLabel10", "ChannelLabel11", "ChannelLabel12", "ChannelLabel13", "ChannelLabel14",
    "ChannelLabel15", "ChannelLabel16", "ChannelLabel17", "ChannelLabel18", "ChannelLabel19",
    "ChannelLabel20", "ChannelLabel21", "ChannelLabel22", "ChannelLabel23", "ChannelLabel24",
    "ChannelLabel25", "ChannelLabel26", "ChannelLabel27", "ChannelLabel28", "ChannelLabel29",
    "ChannelLabel30", "ChannelLabel31", "ChannelLabel32"};
} // namespace AudioConverter
const char* const NielsenWatermarkWorkflowType = "nielsen_watermark_workflow_type";
const char* const NielsenWatermarkSid = "nielsen_watermark_sid";
const char* const NielsenWatermarkIpAddr = "nielsen_watermark_ipaddr";
const char* const NielsenWatermarkProcessType = "nielsen_watermark_process_type";
const char* const NielsenWatermarkSourceType = "nielsen_watermark_source_type";
const char* const NielsenWatermarkEncodeChannels = "nielsen_watermark_encode_channels";
const char* const NielsnWatermarkSleepTime = "nielsen_watermark_sleep_time";
const char* const NielsenWatermarkDuration = "nielsen_watermark_duration";
const char* const NielsenWatermarkSinatureProcessMask = "nielsen_watermark_signature_process_mask";
const char* const NielsenWatermarkDecodeChannelSelected = "nielsen_watermark_decode_channel_selected";
const char* const NielsenWatermarkSamples = "nielsen_watermark_samples";
const char* const NielsenWatermarkChannels = "nielsen_watermark_channels";
const char* const NielsenWatermarkPackMode = "nielsen_watermark_pack_mode";
const char* const NielsenWatermarkSourceName = "nielsen_watermark_source_name";
const char* const NielsenWatermarkDirectory = "nielsen_watermark_directory";
const char* const NielsenWatermarkMetadataDsrcId = "nielsen_watermark_metadata_dsrcid";
const char* const NielsenWatermarkMetadataDsrcName = "nielsen_watermark_metadata_dsrcname";
const char* const NielsenWatermarkMetadataAssetId = "nielsen_watermark_metadata_assetid";
const char* const NielsenWatermarkMetadataAssetName = "nielsen_watermark_metadata_assetname";
const char* const NielsenWatermarkMetadataEpisodeId = "nielsen_watermark_metadata_episodeid";
const char* const NielsenWatermarkMetadataHDContent = "nielsen_watermark_metadata_hdcontent";
const char* const NielsenWatermarkMetadataApplicationName = "nielsen_watermark_metadata_appname";
const char* const NielsenWatermarkMetadataApplicationVersion = "nielsen_watermark_metadata_appver";
const char* const NielsenWatermarkMetadataAdvertiserName = "nielsen_watermark_metadata_advertisername";
const char* const NielsenWatermarkMetadataAdvertiserId = "nielsen_watermark_metadata_advertiserid";
const char* const NielsenWatermarkMetadataAgencyName = "nielsen_watermark_metadata_agencyname";
const char* const NielsenWatermarkMetadataAgencyId = "nielsen_watermark_metadata_agencyid";
const char* const NielsenWatermarkMetadataBrandName = "nielsen_watermark_metadata_brandname";
const char* const NielsenWatermarkMetadataBrandId = "nielsen_watermark_metadata_brandid";
const char* const NielsenWatermarkMetadataClientMediaName = "nielsen_watermark_metadata_clientmedianame";
const char* const NielsenWatermarkMetadataClientId = "nielsen_watermark_metadata_clientid";
const char* const NielsenWatermarkMetadataCommercialDistributor =
    "nielsen_watermark_metadata_commercial_distributor";
const char* const NielsenWatermarkMetadataCommercialType = "nielsen_watermark_metadata_commercial_type";
const char* const NielsenWatermarkMetadataDuration = "nielsen_watermark_metadata_duration";
const char* const NielsenWatermarkMetadataIntendedUse = "nielsen_watermark_metadata_intendeduse";
const char* const NielsenWatermarkMetadataLanguageTypePrimary =
    "nielsen_watermark_metadata_languagetypeprimary";
const char* const NielsenWatermarkMetadataLanguageTypeSecondary =
    "nielsen_watermark_metadata_languagetypesecondary";
const char* const NielsenRtVodWatermarkType = "nielsen_rtvod_watermark_type";
const char* const NielsenWatermarkMetadataClientName = "nielsen_watermark_metadata_clientname";
namespace AudioOffsetAnalyzer {
const char* const Offset = "aoff.offset";
const char* const Strength = "aoff.strength";
} // namespace AudioOffsetAnalyzer
namespace AudioPsnrAnalyzer {
const char* const Offset = "apsn.offset";
const char* const Psnr = "apsn.psnr";
} // namespace AudioPsnrAnalyzer
namespace QuickSyncCompressor {
const char* const Profile = "qsnk.profile";
const char* const Level = "qsnk.level";
const char* const TargetUsage = "qsnk.targetUsage";
const char* const GopPicSize = "qsnk.gopPicSize";
const char* const GopRefDist = "qsnk.gopRefDist";
const char* const GopOptFlag = "qsnk.gopOptFlag";
const char* const IdrInterval = "qsnk.idrInterval";
const char* const RateControlMethod = "qsnk.rateControlMethod";
const char* const QPI = "qsnk.qpi";
const char* const QPP = "qsnk.qpp";
const char* const QPB = "qsnk.qpb";
const char* const Quality = "qsnk.quality";
} // namespace QuickSyncCompressor
} // namespace CodeBookProperty

namespace {

// clang-format off
const PropertyKey kKeys[] = {
    {"VideoProperty", "ActiveFormatDescriptor", &VideoProperty::ActiveFormatDescriptor, 1, PropertyLayout::Byte, 1, "Active Format Descriptor (AFD)"},
    {"VideoProperty", "AlphaChannel", &VideoProperty::AlphaChannel, 1, PropertyLayout::Boolean, 1, "Alpha Channel"},
    {"VideoProperty", "AvidCompression", &VideoProperty::AvidCompression, 1, PropertyLayout::Int32, 4, "Avid Compression ID"},
    {"VideoProperty", "H264Profile", &VideoProperty::H264Profile, 1, PropertyLayout::Byte, 1, "H.264 Profile"},
    {"VideoProperty", "H264Level", &VideoProperty::H264Level, 1, PropertyLayout::Byte, 1, "H.264 Level"},
    {"VideoProperty", "H264Structure", &VideoProperty::H264Structure, 1, PropertyLayout::FourCharCode, 4, "H.264 Structure"},
    {"VideoProperty", "MdpmDateTime", &VideoProperty::MdpmDateTime, 1, PropertyLayout::Int64, 8, "MDPM Date/Time"},
    {"VideoProperty", "MdpmMakeModel", &VideoProperty::MdpmMakeModel, 1, PropertyLayout::Int32, 4, "MDPM Make/Model"},
    {"VideoProperty", "MpegClosedGop", &VideoProperty::MpegClosedGop, 1, PropertyLayout::Boolean, 1, "MPEG Closed GOP"},
    {"VideoProperty", "MpegIdenticalGop", &VideoProperty::MpegIdenticalGop, 1, PropertyLayout::Boolean, 1, "MPEG Identical GOP"},
    {"VideoProperty", "MpegMaxGopLength", &VideoProperty::MpegMaxGopLength, 1, PropertyLayout::Int16, 2, "MPEG Maximum GOP"},
    {"VideoProperty", "MpegTimeCode", &VideoProperty::MpegTimeCode, 1, PropertyLayout::Text, 0, "MPEG GOP Time Code"},
    {"VideoProperty", "MpegVbvBufferSize", &VideoProperty::MpegVbvBufferSize, 1, PropertyLayout::Int32, 4, "MPEG VBV Buffer Size"},
    {"VideoProperty", "Mpeg2ProfileAndLevel", &VideoProperty::Mpeg2ProfileAndLevel, 1, PropertyLayout::Byte, 1, "MPEG-2 Profile@Level"},
    {"VideoProperty", "Mpeg4ProfileAndLevel", &VideoProperty::Mpeg4ProfileAndLevel, 1, PropertyLayout::Byte, 1, "MPEG-4 Profile/Level"},
    {"VideoProperty", "Mpeg4CompressorName", &VideoProperty::Mpeg4CompressorName, 1, PropertyLayout::Text, 0, "MPEG-4 Compressor"},
    {"VideoProperty", "ProResEncoder", &VideoProperty::ProResEncoder, 1, PropertyLayout::FourCharCode, 4, "Apple ProRes Encoder"},
    {"VideoProperty", "ForceKeyFrame", &VideoProperty::ForceKeyFrame, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"AudioProperty", "LpcmTransport", &AudioProperty::LpcmTransport, 1, PropertyLayout::FourCharCode, 4, "LPCM Transport"},
    {"AudioProperty", "MpegLayer", &AudioProperty::MpegLayer, 1, PropertyLayout::Byte, 1, "MPEG Audio Layer"},
    {"AudioProperty", "Mpeg2AudioType", &AudioProperty::Mpeg2AudioType, 1, PropertyLayout::Byte, 1, "MPEG-2 Audio Type"},
    {"AudioProperty", "Mpeg4ObjectType", &AudioProperty::Mpeg4ObjectType, 1, PropertyLayout::Byte, 1, "AAC Profile"},
    {"AudioProperty", "Mpeg4Transport", &AudioProperty::Mpeg4Transport, 1, PropertyLayout::FourCharCode, 4, "AAC Transport"},
    {"AudioProperty", "WavLoudnessValue", &AudioProperty::WavLoudnessValue, 1, PropertyLayout::Int16, 2, "BWF Program Loudness"},
    {"AudioProperty", "WavLoudnessRange", &AudioProperty::WavLoudnessRange, 1, PropertyLayout::Int16, 2, "BWF Loudness Range"},
    {"AudioProperty", "WavMaxTruePeakLevel", &AudioProperty::WavMaxTruePeakLevel, 1, PropertyLayout::Int16, 2, "BWF True Peak Level"},
    {"AudioProperty", "WavMaxMomentaryLoudness", &AudioProperty::WavMaxMomentaryLoudness, 1, PropertyLayout::Int16, 2, "BWF Momentary Loudness"},
    {"AudioProperty", "WavMaxShortTermLoudness", &AudioProperty::WavMaxShortTermLoudness, 1, PropertyLayout::Int16, 2, "BWF Short Term Loudness"},
    {"MediaProperty", "Duration", &MediaProperty::Duration, 1, PropertyLayout::Int64, 8, nullptr},
    {"MediaProperty", "Mpeg2FormatIdentifier", &MediaProperty::Mpeg2FormatIdentifier, 1, PropertyLayout::FourCharCode, 4, "MPEG-2 Format Identifier"},
    {"MediaProperty", "Mpeg2TransportStreamPid", &MediaProperty::Mpeg2TransportStreamPid, 1, PropertyLayout::Int16, 2, "Transport Stream PID"},
    {"IndexerProperty", "EnableVideoData", &IndexerProperty::EnableVideoData, 1, PropertyLayout::Boolean, 1, nullptr},
    {"IndexerProperty", "EnableVideoMetadata", &IndexerProperty::EnableVideoMetadata, 1, PropertyLayout::Boolean, 1, nullptr},
    {"ContainerProperty", "TimeCode", &ContainerProperty::TimeCode, 1, PropertyLayout::Text, 0, "Starting Timecode"},
    {"ContainerProperty", "MovAlbum", &ContainerProperty::MovAlbum, 1, PropertyLayout::Text, 0, "Album"},
    {"ContainerProperty", "MovArtist", &ContainerProperty::MovArtist, 1, PropertyLayout::Text, 0, "Artist"},
    {"ContainerProperty", "MovArtwork", &ContainerProperty::MovArtwork, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerProperty", "MovAuthor", &ContainerProperty::MovAuthor, 1, PropertyLayout::Text, 0, "Author"},
    {"ContainerProperty", "MovComment", &ContainerProperty::MovComment, 1, PropertyLayout::Text, 0, "Comment"},
    {"ContainerProperty", "MovCopyright", &ContainerProperty::MovCopyright, 1, PropertyLayout::Text, 0, "Copyright"},
    {"ContainerProperty", "MovCreationDate", &ContainerProperty::MovCreationDate, 1, PropertyLayout::Text, 0, "Creation Date"},
    {"ContainerProperty", "MovDescription", &ContainerProperty::MovDescription, 1, PropertyLayout::Text, 0, "Description"},
    {"ContainerProperty", "MovDirector", &ContainerProperty::MovDirector, 1, PropertyLayout::Text, 0, "Director"},
    {"ContainerProperty", "MovTitle", &ContainerProperty::MovTitle, 1, PropertyLayout::Text, 0, "Title"},
    {"ContainerProperty", "MovGenre", &ContainerProperty::MovGenre, 1, PropertyLayout::Text, 0, "Genre"},
    {"ContainerProperty", "MovInformation", &ContainerProperty::MovInformation, 1, PropertyLayout::Text, 0, "Information"},
    {"ContainerProperty", "MovKeywords", &ContainerProperty::MovKeywords, 1, PropertyLayout::Text, 0, "Keywords"},
    {"ContainerProperty", "MovLocation", &ContainerProperty::MovLocation, 1, PropertyLayout::Text, 0, "Geographic Location"},
    {"ContainerProperty", "MovProducer", &ContainerProperty::MovProducer, 1, PropertyLayout::Text, 0, "Producer"},
    {"ContainerProperty", "MovPublisher", &ContainerProperty::MovPublisher, 1, PropertyLayout::Text, 0, "Publisher"},
    {"ContainerProperty", "MovSoftware", &ContainerProperty::MovSoftware, 1, PropertyLayout::Text, 0, "Software"},
    {"ContainerProperty", "MovYear", &ContainerProperty::MovYear, 1, PropertyLayout::Text, 0, "Year"},
    {"ContainerProperty", "MovUserCollection", &ContainerProperty::MovUserCollection, 1, PropertyLayout::Text, 0, "User Collection"},
    {"ContainerProperty", "MovUserRating", &ContainerProperty::MovUserRating, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerProperty", "MovTimeCodeMode", &ContainerProperty::MovTimeCodeMode, 1, PropertyLayout::Int32, 4, "Timecode Track"},
    {"ContainerProperty", "MovCaptionType", &ContainerProperty::MovCaptionType, 1, PropertyLayout::FourCharCode, 4, "Caption Track"},
    {"ContainerProperty", "Mpeg2TransportStreamId", &ContainerProperty::Mpeg2TransportStreamId, 1, PropertyLayout::Int16, 2, "Stream ID"},
    {"ContainerProperty", "Mpeg2TransportStreamProgramNumber", &ContainerProperty::Mpeg2TransportStreamProgramNumber, 1, PropertyLayout::Int16, 2, "Program Number"},
    {"ContainerProperty", "Mpeg2TransportStreamPmtPid", &ContainerProperty::Mpeg2TransportStreamPmtPid, 1, PropertyLayout::Int16, 2, "Program Map PID"},
    {"ContainerProperty", "Mpeg2TransportStreamPcrPid", &ContainerProperty::Mpeg2TransportStreamPcrPid, 1, PropertyLayout::Int16, 2, "PCR PID"},
    {"ContainerProperty", "MxfCompanyName", &ContainerProperty::MxfCompanyName, 1, PropertyLayout::Text, 0, "Company"},
    {"ContainerProperty", "MxfProductName", &ContainerProperty::MxfProductName, 1, PropertyLayout::Text, 0, "Product"},
    {"ContainerProperty", "MxfVersion", &ContainerProperty::MxfVersion, 1, PropertyLayout::Text, 0, "Version"},
    {"ContainerProperty", "MxfPlatform", &ContainerProperty::MxfPlatform, 1, PropertyLayout::Text, 0, "Platform"},
    {"ContainerProperty", "MxfDataContainer", &ContainerProperty::MxfDataContainer, 1, PropertyLayout::FourCharCode, 4, "Data Track"},
    {"ContainerProperty", "MxfAs03Identifier", &ContainerProperty::MxfAs03Identifier, 1, PropertyLayout::Text, 0, "AS-03 Program Identifier"},
    {"ContainerProperty", "MxfAs03IdentifierKind", &ContainerProperty::MxfAs03IdentifierKind, 1, PropertyLayout::Text, 0, "AS-03 Program Kind"},
    {"ContainerProperty", "MxfAs03ShimName", &ContainerProperty::MxfAs03ShimName, 1, PropertyLayout::Text, 0, "AS-03 Shim Name"},
    {"ContainerProperty", "MxfAs03SignalStandard", &ContainerProperty::MxfAs03SignalStandard, 1, PropertyLayout::Text, 0, "AS-03 Signal Standard"},
    {"ContainerProperty", "MxfAs03IntendedAfd", &ContainerProperty::MxfAs03IntendedAfd, 1, PropertyLayout::Text, 0, "AS-03 Intended AFD"},
    {"ContainerProperty", "MxfAs03SlateTitle", &ContainerProperty::MxfAs03SlateTitle, 1, PropertyLayout::Text, 0, "AS-03 Slate Title"},
    {"ContainerProperty", "MxfAs03NolaCode", &ContainerProperty::MxfAs03NolaCode, 1, PropertyLayout::Text, 0, "AS-03 NOLA Code"},
    {"ContainerProperty", "MxfAs03Rating", &ContainerProperty::MxfAs03Rating, 1, PropertyLayout::Text, 0, "AS-03 Rating"},
    {"ContainerProperty", "MxfAs03NielsenStreamIdentifier", &ContainerProperty::MxfAs03NielsenStreamIdentifier, 1, PropertyLayout::Text, 0, "AS-03 Nielsen Identifier"},
    {"ContainerProperty", "MxfAs11UkDppProgramme", &ContainerProperty::MxfAs11UkDppProgramme, 1, PropertyLayout::ByteArray, 0, "AS-11 UK DPP Programme"},
    {"ContainerProperty", "MxfAs12ShimName", &ContainerProperty::MxfAs12ShimName, 1, PropertyLayout::Text, 0, "AS-12 Shim Name"},
    {"ContainerProperty", "MxfAs12AdIdPrefix", &ContainerProperty::MxfAs12AdIdPrefix, 1, PropertyLayout::Text, 0, "AS-12 Ad-ID Prefix"},
    {"ContainerProperty", "MxfAs12AdIdCode", &ContainerProperty::MxfAs12AdIdCode, 1, PropertyLayout::Text, 0, "AS-12 Ad-ID Code"},
    {"ContainerProperty", "MxfAs12AdIdTitle", &ContainerProperty::MxfAs12AdIdTitle, 1, PropertyLayout::Text, 0, "AS-12 Ad-ID Title"},
    {"ContainerProperty", "MxfAs12AdIdBrand", &ContainerProperty::MxfAs12AdIdBrand, 1, PropertyLayout::Text, 0, "AS-12 Ad-ID Brand"},
    {"ContainerProperty", "MxfAs12AdIdProduct", &ContainerProperty::MxfAs12AdIdProduct, 1, PropertyLayout::Text, 0, "AS-12 Ad-ID Product"},
    {"ContainerProperty", "MxfAs12AdIdAdvertiser", &ContainerProperty::MxfAs12AdIdAdvertiser, 1, PropertyLayout::Text, 0, "AS-12 Ad-ID Advertiser"},
    {"ContainerProperty", "MxfAs12AdIdAgencyOfficeLocation", &ContainerProperty::MxfAs12AdIdAgencyOfficeLocation, 1, PropertyLayout::Text, 0, "AS-12 Ad-ID Agency Office Location"},
    {"ContainerProperty", "MxfAs12AdIdLength", &ContainerProperty::MxfAs12AdIdLength, 1, PropertyLayout::Text, 0, "AS-12 Ad-ID Length"},
    {"ContainerProperty", "MxfAs12AdIdMedium", &ContainerProperty::MxfAs12AdIdMedium, 1, PropertyLayout::Text, 0, "AS-12 Ad-ID Medium"},
    {"ContainerProperty", "MxfAs12AdIdSdFlag", &ContainerProperty::MxfAs12AdIdSdFlag, 1, PropertyLayout::Text, 0, "AS-12 Ad-ID SD Flag"},
    {"ContainerProperty", "MxfAs12AdIdParent", &ContainerProperty::MxfAs12AdIdParent, 1, PropertyLayout::Text, 0, "AS-12 Ad-ID Parent"},
    {"ContainerProperty", "PavoVersion", &ContainerProperty::PavoVersion, 1, PropertyLayout::Int32, 4, "Version"},
    {"ContainerProperty", "WavDescription", &ContainerProperty::WavDescription, 1, PropertyLayout::Text, 0, "BWF Description"},
    {"ContainerProperty", "WavOriginator", &ContainerProperty::WavOriginator, 1, PropertyLayout::Text, 0, "BWF Originator"},
    {"ContainerProperty", "WavOriginatorReference", &ContainerProperty::WavOriginatorReference, 1, PropertyLayout::Text, 0, "BWF Originator Reference"},
    {"ContainerProperty", "WavOriginationDate", &ContainerProperty::WavOriginationDate, 1, PropertyLayout::Text, 0, "BWF Origination Date"},
    {"ContainerProperty", "WavOriginationTime", &ContainerProperty::WavOriginationTime, 1, PropertyLayout::Text, 0, "BWF Origination Time"},
    {"ContainerProperty", "WavUmid", &ContainerProperty::WavUmid, 1, PropertyLayout::ByteArray, 64, "BWF UMID"},
    {"ContainerProperty", "WavCodingHistory", &ContainerProperty::WavCodingHistory, 1, PropertyLayout::Text, 0, "BWF Coding History"},
    {"ContainerProperty", "QueueSize", &ContainerProperty::QueueSize, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerProperty", "CacheSize", &ContainerProperty::CacheSize, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerProperty", "Mpeg2TransportStreamRate", &ContainerProperty::Mpeg2TransportStreamRate, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerProperty", "Mpeg2TransportStreamHeadroom", &ContainerProperty::Mpeg2TransportStreamHeadroom, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerProperty", "Mpeg2TransportPatVersion", &ContainerProperty::Mpeg2TransportPatVersion, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerProperty", "Mpeg2TransportRandomAccessIndicator", &ContainerProperty::Mpeg2TransportRandomAccessIndicator, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerReaderProperty", "ReadTimeout", &ContainerReaderProperty::ReadTimeout, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerReaderProperty", "VideoFormat", &ContainerReaderProperty::VideoFormat, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerReaderProperty", "VideoReference", &ContainerReaderProperty::VideoReference, 1, PropertyLayout::Boolean, 1, nullptr},
    {"ContainerReaderProperty", "PadVideoTruncateAudio", &ContainerReaderProperty::PadVideoTruncateAudio, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerReaderProperty", "StlFrameDuration", &ContainerReaderProperty::StlFrameDuration, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerReaderProperty", "StlDropFrame", &ContainerReaderProperty::StlDropFrame, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerReaderProperty", "StlTimeScale", &ContainerReaderProperty::StlTimeScale, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerReaderProperty", "WebVttUTF8Format", &ContainerReaderProperty::WebVttUTF8Format, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerReaderProperty", "DfxpFragmentDuration", &ContainerReaderProperty::DfxpFragmentDuration, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerReaderProperty", "DfxpFrameDuration", &ContainerReaderProperty::DfxpFrameDuration, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerReaderProperty", "DfxpTimeScale", &ContainerReaderProperty::DfxpTimeScale, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerReaderProperty", "DfxpDropFrame", &ContainerReaderProperty::DfxpDropFrame, 1, PropertyLayout::Boolean, 1, nullptr},
    {"ContainerReaderProperty", "PavoIngnoreMarkinMarkout", &ContainerReaderProperty::PavoIngnoreMarkinMarkout, 1, PropertyLayout::Boolean, 1, nullptr},
    {"ContainerReaderProperty", "DirectShowAlwaysUseVirtualFlip", &ContainerReaderProperty::DirectShowAlwaysUseVirtualFlip, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerReaderProperty", "DirectShowForceDecoder", &ContainerReaderProperty::DirectShowForceDecoder, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerReaderProperty", "MovVideoSampleDescriptionIndex", &ContainerReaderProperty::MovVideoSampleDescriptionIndex, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerReaderProperty", "MkvRoundFrameRate", &ContainerReaderProperty::MkvRoundFrameRate, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "MxfOp1aPartitionStrategy", &ContainerWriterProperty::MxfOp1aPartitionStrategy, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerWriterProperty", "MxfOp1aPartitionDuration", &ContainerWriterProperty::MxfOp1aPartitionDuration, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportStreamDvbAc3Descriptor", &ContainerWriterProperty::Mpeg2TransportStreamDvbAc3Descriptor, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportStreamInsertDvbAu", &ContainerWriterProperty::Mpeg2TransportStreamInsertDvbAu, 1, PropertyLayout::Boolean, 1, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportStreamPcrPer", &ContainerWriterProperty::Mpeg2TransportStreamPcrPer, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportStreamPmtPatOnce", &ContainerWriterProperty::Mpeg2TransportStreamPmtPatOnce, 1, PropertyLayout::Int64, 8, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportStreamStartDts", &ContainerWriterProperty::Mpeg2TransportStreamStartDts, 1, PropertyLayout::Int64, 8, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportStreamEnablePrivateData", &ContainerWriterProperty::Mpeg2TransportStreamEnablePrivateData, 1, PropertyLayout::Boolean, 1, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportNoEmptyAdaptationFields", &ContainerWriterProperty::Mpeg2TransportNoEmptyAdaptationFields, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportPatRepetitionRate", &ContainerWriterProperty::Mpeg2TransportPatRepetitionRate, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportPmtRepetitionRate", &ContainerWriterProperty::Mpeg2TransportPmtRepetitionRate, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportPcrOnEveryPesHeader", &ContainerWriterProperty::Mpeg2TransportPcrOnEveryPesHeader, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportInsertPacketTimestamp", &ContainerWriterProperty::Mpeg2TransportInsertPacketTimestamp, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportPacketTimestampPrecedesPacket", &ContainerWriterProperty::Mpeg2TransportPacketTimestampPrecedesPacket, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportPacketTimestampSizeBits", &ContainerWriterProperty::Mpeg2TransportPacketTimestampSizeBits, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportPacketTimestampSizeBytes", &ContainerWriterProperty::Mpeg2TransportPacketTimestampSizeBytes, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportPacketTimestampLittleEndian", &ContainerWriterProperty::Mpeg2TransportPacketTimestampLittleEndian, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportVariableBitrate", &ContainerWriterProperty::Mpeg2TransportVariableBitrate, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportVideoBitrate", &ContainerWriterProperty::Mpeg2TransportVideoBitrate, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportNotLowDelay", &ContainerWriterProperty::Mpeg2TransportNotLowDelay, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportQuadByteAlignment", &ContainerWriterProperty::Mpeg2TransportQuadByteAlignment, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportAlignVideoPesPackets", &ContainerWriterProperty::Mpeg2TransportAlignVideoPesPackets, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportVideoDescriptor1", &ContainerWriterProperty::Mpeg2TransportVideoDescriptor1, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportVideoDescriptor2", &ContainerWriterProperty::Mpeg2TransportVideoDescriptor2, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportVideoDescriptor3", &ContainerWriterProperty::Mpeg2TransportVideoDescriptor3, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportVideoDescriptor4", &ContainerWriterProperty::Mpeg2TransportVideoDescriptor4, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportVideoDescriptor5", &ContainerWriterProperty::Mpeg2TransportVideoDescriptor5, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportAlignAudioPesPackets", &ContainerWriterProperty::Mpeg2TransportAlignAudioPesPackets, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportAudioAccessUnitsPerPesPacket", &ContainerWriterProperty::Mpeg2TransportAudioAccessUnitsPerPesPacket, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportUseAtscBufferModel", &ContainerWriterProperty::Mpeg2TransportUseAtscBufferModel, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportAudioDescriptor1", &ContainerWriterProperty::Mpeg2TransportAudioDescriptor1, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportAudioDescriptor2", &ContainerWriterProperty::Mpeg2TransportAudioDescriptor2, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportAudioDescriptor3", &ContainerWriterProperty::Mpeg2TransportAudioDescriptor3, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportAudioDescriptor4", &ContainerWriterProperty::Mpeg2TransportAudioDescriptor4, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg2TransportAudioDescriptor5", &ContainerWriterProperty::Mpeg2TransportAudioDescriptor5, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "ManzanitaConfigFile", &ContainerWriterProperty::ManzanitaConfigFile, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "ManzanitaScte35File", &ContainerWriterProperty::ManzanitaScte35File, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "ManzanitaScte35Pid", &ContainerWriterProperty::ManzanitaScte35Pid, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "ManzanitaNullStreamPid", &ContainerWriterProperty::ManzanitaNullStreamPid, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "ManzanitaNullStreamRate", &ContainerWriterProperty::ManzanitaNullStreamRate, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "ManzanitaErrorBehavior", &ContainerWriterProperty::ManzanitaErrorBehavior, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "ManzanitaErrorThreshold", &ContainerWriterProperty::ManzanitaErrorThreshold, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "ManzanitaGenerateConfigFile", &ContainerWriterProperty::ManzanitaGenerateConfigFile, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "ManzanitaEnable2Pass", &ContainerWriterProperty::ManzanitaEnable2Pass, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg4FastStart", &ContainerWriterProperty::Mpeg4FastStart, 1, PropertyLayout::Boolean, 1, nullptr},
    {"ContainerWriterProperty", "Mpeg4MoovRate", &ContainerWriterProperty::Mpeg4MoovRate, 1, PropertyLayout::Int32Or64, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg4FreeSize", &ContainerWriterProperty::Mpeg4FreeSize, 1, PropertyLayout::Int32Or64, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg4MdatAlignment", &ContainerWriterProperty::Mpeg4MdatAlignment, 1, PropertyLayout::Int32Or64, 0, nullptr},
    {"ContainerWriterProperty", "Mpeg4TrimAudio", &ContainerWriterProperty::Mpeg4TrimAudio, 1, PropertyLayout::Boolean, 1, nullptr},
    {"ContainerWriterProperty", "MovDataCompression", &ContainerWriterProperty::MovDataCompression, 1, PropertyLayout::FourCharCode, 4, nullptr},
    {"ContainerWriterProperty", "MovClapMode", &ContainerWriterProperty::MovClapMode, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerWriterProperty", "MovTaptMode", &ContainerWriterProperty::MovTaptMode, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerWriterProperty", "MkvMaxClusterDuration", &ContainerWriterProperty::MkvMaxClusterDuration, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerWriterProperty", "MkvMinClusterDuration", &ContainerWriterProperty::MkvMinClusterDuration, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerWriterProperty", "MkvWebMMode", &ContainerWriterProperty::MkvWebMMode, 1, PropertyLayout::Boolean, 1, nullptr},
    {"ContainerWriterProperty", "MkvReservedCueSpace", &ContainerWriterProperty::MkvReservedCueSpace, 1, PropertyLayout::Int32, 4, nullptr},
    {"ContainerWriterProperty", "AafFrameChaseUpdateInterval", &ContainerWriterProperty::AafFrameChaseUpdateInterval, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "AplRequestedSamples", &CodeBookProperty::AplRequestedSamples, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DeinterlacerMode", &CodeBookProperty::DeinterlacerMode, 1, PropertyLayout::Int32, 4, nullptr},
    {"CodeBookProperty", "MixGainArray", &CodeBookProperty::MixGainArray, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "MixMatrix", &CodeBookProperty::MixMatrix, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "MixOutputGainArray", &CodeBookProperty::MixOutputGainArray, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "MergeMixArray", &CodeBookProperty::MergeMixArray, 1, PropertyLayout::ByteArray, 0, nullptr},
    {"CodeBookProperty", "MergeRouteArray", &CodeBookProperty::MergeRouteArray, 1, PropertyLayout::ByteArray, 0, nullptr},
    {"CodeBookProperty", "PreferredFormats", &CodeBookProperty::PreferredFormats, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "PreferredAudioDuration", &CodeBookProperty::PreferredAudioDuration, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "PreferredAudioSampleRate", &CodeBookProperty::PreferredAudioSampleRate, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "AplTimeCompressionSpeech", &CodeBookProperty::AplTimeCompressionSpeech, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "SubtitleA53", &CodeBookProperty::SubtitleA53, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "SubtitleBitmapWidth", &CodeBookProperty::SubtitleBitmapWidth, 1, PropertyLayout::Int32, 4, nullptr},
    {"CodeBookProperty", "SubtitleBitmapHeight", &CodeBookProperty::SubtitleBitmapHeight, 1, PropertyLayout::Int32, 4, nullptr},
    {"CodeBookProperty", "SubtitleCaptionSearch", &CodeBookProperty::SubtitleCaptionSearch, 1, PropertyLayout::ByteArray, 0, nullptr},
    {"CodeBookProperty", "SubtitleCaptionChannel", &CodeBookProperty::SubtitleCaptionChannel, 1, PropertyLayout::Int32, 4, nullptr},
    {"CodeBookProperty", "SubtitleCaptionXDS", &CodeBookProperty::SubtitleCaptionXDS, 1, PropertyLayout::Boolean, 1, nullptr},
    {"CodeBookProperty", "SubtitleReorderQueueSize", &CodeBookProperty::SubtitleReorderQueueSize, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "SubtitleScte20", &CodeBookProperty::SubtitleScte20, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "SubtitleScte21", &CodeBookProperty::SubtitleScte21, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "SubtitleSeiUserData", &CodeBookProperty::SubtitleSeiUserData, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "SubtitleFrameOffset", &CodeBookProperty::SubtitleFrameOffset, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "SubtitleStartingTimeOffset", &CodeBookProperty::SubtitleStartingTimeOffset, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "SubtitleEnable608to708", &CodeBookProperty::SubtitleEnable608to708, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VideoDecompressorFlushEveryFrame", &CodeBookProperty::VideoDecompressorFlushEveryFrame, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VideoDecompressorDeinterlace", &CodeBookProperty::VideoDecompressorDeinterlace, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VideoDecompressorDisableMetadata", &CodeBookProperty::VideoDecompressorDisableMetadata, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VideoDecompressorHalfSize", &CodeBookProperty::VideoDecompressorHalfSize, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VideoDecompressorQuarterSize", &CodeBookProperty::VideoDecompressorQuarterSize, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "FilterThreads", &CodeBookProperty::FilterThreads, 1, PropertyLayout::Int32, 4, nullptr},
    {"CodeBookProperty", "FilterLowPriority", &CodeBookProperty::FilterLowPriority, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000CompressorPackAdv212", &CodeBookProperty::Jpeg2000CompressorPackAdv212, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000CompressorJp2cFraming", &CodeBookProperty::Jpeg2000CompressorJp2cFraming, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000CompressorQuickTimeMarker", &CodeBookProperty::Jpeg2000CompressorQuickTimeMarker, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "MplDisableDeformatters", &CodeBookProperty::MplDisableDeformatters, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "MplSectionIndex", &CodeBookProperty::MplSectionIndex, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "MplUseScreen", &CodeBookProperty::MplUseScreen, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "JpegCompressorQuality", &CodeBookProperty::JpegCompressorQuality, 1, PropertyLayout::Int32, 4, nullptr},
    {"CodeBookProperty", "JpegCompressorRestartInterval", &CodeBookProperty::JpegCompressorRestartInterval, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "CaptionAnalyzerEnableTtml", &CodeBookProperty::CaptionAnalyzerEnableTtml, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "CaptionAnalyzerEnableWebVtt", &CodeBookProperty::CaptionAnalyzerEnableWebVtt, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "CaptionAnalyzerTtml", &CodeBookProperty::CaptionAnalyzerTtml, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "CaptionAnalyzerWebVtt", &CodeBookProperty::CaptionAnalyzerWebVtt, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VideoFormatConverterBottomUp", &CodeBookProperty::VideoFormatConverterBottomUp, 1, PropertyLayout::Boolean, 1, nullptr},
    {"CodeBookProperty", "ReuseCount", &CodeBookProperty::ReuseCount, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "TimeCompressionRatio", &CodeBookProperty::TimeCompressionRatio, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X262Chroma", &CodeBookProperty::X262Chroma, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X262IntraDCPrecision", &CodeBookProperty::X262IntraDCPrecision, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X262GopLength", &CodeBookProperty::X262GopLength, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X262InterIPFrames", &CodeBookProperty::X262InterIPFrames, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264OpenGop", &CodeBookProperty::X264OpenGop, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264Profile", &CodeBookProperty::X264Profile, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264Tuning", &CodeBookProperty::X264Tuning, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264Preset", &CodeBookProperty::X264Preset, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264Level", &CodeBookProperty::X264Level, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264CommandLine", &CodeBookProperty::X264CommandLine, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264AdaptiveQuantizationStrength", &CodeBookProperty::X264AdaptiveQuantizationStrength, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264IPRatio", &CodeBookProperty::X264IPRatio, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264Lookahead", &CodeBookProperty::X264Lookahead, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264RateControlMethod", &CodeBookProperty::X264RateControlMethod, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264Quantizer", &CodeBookProperty::X264Quantizer, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264RateFactor", &CodeBookProperty::X264RateFactor, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264VBVBufferSize", &CodeBookProperty::X264VBVBufferSize, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264VBVInitialFill", &CodeBookProperty::X264VBVInitialFill, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264VBVMaxRate", &CodeBookProperty::X264VBVMaxRate, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264HRDCompliance", &CodeBookProperty::X264HRDCompliance, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X264BufferDelay", &CodeBookProperty::X264BufferDelay, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265Lookahead", &CodeBookProperty::X265Lookahead, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265KeyFrameInt", &CodeBookProperty::X265KeyFrameInt, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265OpenGop", &CodeBookProperty::X265OpenGop, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265SceneCutThreshold", &CodeBookProperty::X265SceneCutThreshold, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265MaxBFrames", &CodeBookProperty::X265MaxBFrames, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265AdaptiveBFrameScheduling", &CodeBookProperty::X265AdaptiveBFrameScheduling, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265BPyramid", &CodeBookProperty::X265BPyramid, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265MaxRefFrames", &CodeBookProperty::X265MaxRefFrames, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265VideoFormat", &CodeBookProperty::X265VideoFormat, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265ColorPrimaries", &CodeBookProperty::X265ColorPrimaries, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265TransferCharacteristics", &CodeBookProperty::X265TransferCharacteristics, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265ColorMatrix", &CodeBookProperty::X265ColorMatrix, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265IPRatio", &CodeBookProperty::X265IPRatio, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265AdaptiveQuantizationStrength", &CodeBookProperty::X265AdaptiveQuantizationStrength, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265Profile", &CodeBookProperty::X265Profile, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265Tuning", &CodeBookProperty::X265Tuning, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265Preset", &CodeBookProperty::X265Preset, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265Level", &CodeBookProperty::X265Level, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265CommandLine", &CodeBookProperty::X265CommandLine, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265RateControlMethod", &CodeBookProperty::X265RateControlMethod, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265Quantizer", &CodeBookProperty::X265Quantizer, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265RateFactor", &CodeBookProperty::X265RateFactor, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265VBVBufferSize", &CodeBookProperty::X265VBVBufferSize, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265VBVInitialFill", &CodeBookProperty::X265VBVInitialFill, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265VBVMaxRate", &CodeBookProperty::X265VBVMaxRate, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265HRDCompliance", &CodeBookProperty::X265HRDCompliance, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "X265BufferDelay", &CodeBookProperty::X265BufferDelay, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEProgramConfig", &CodeBookProperty::DolbyEProgramConfig, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEBitDepth", &CodeBookProperty::DolbyEBitDepth, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEKeyPresent", &CodeBookProperty::DolbyEKeyPresent, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEFrameRate", &CodeBookProperty::DolbyEFrameRate, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEEncoderDelay", &CodeBookProperty::DolbyEEncoderDelay, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEFrameCount", &CodeBookProperty::DolbyEFrameCount, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyETimecodeWord0", &CodeBookProperty::DolbyETimecodeWord0, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyETimecodeWord1", &CodeBookProperty::DolbyETimecodeWord1, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyETimecodeWord2", &CodeBookProperty::DolbyETimecodeWord2, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyETimecodeWord3", &CodeBookProperty::DolbyETimecodeWord3, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEProgDescription", &CodeBookProperty::DolbyEProgDescription, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEBitstreamMode", &CodeBookProperty::DolbyEBitstreamMode, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEDialNorm", &CodeBookProperty::DolbyEDialNorm, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyESurroundMode", &CodeBookProperty::DolbyESurroundMode, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEAudioProdEnabled", &CodeBookProperty::DolbyEAudioProdEnabled, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEAudioProdRoomtype", &CodeBookProperty::DolbyEAudioProdRoomtype, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEAudioProdMixLevel", &CodeBookProperty::DolbyEAudioProdMixLevel, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyECopyRightProtected", &CodeBookProperty::DolbyECopyRightProtected, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEOriginalBitstream", &CodeBookProperty::DolbyEOriginalBitstream, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyE_DCHighPassFilter", &CodeBookProperty::DolbyE_DCHighPassFilter, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyE_BWLimitingLowPassFilter", &CodeBookProperty::DolbyE_BWLimitingLowPassFilter, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEADConverterType", &CodeBookProperty::DolbyEADConverterType, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyESurroundEXMode", &CodeBookProperty::DolbyESurroundEXMode, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyELFE_LowPassFilter", &CodeBookProperty::DolbyELFE_LowPassFilter, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Dolby90DegreePhaseShift", &CodeBookProperty::Dolby90DegreePhaseShift, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyE3dbAttenuation", &CodeBookProperty::DolbyE3dbAttenuation, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEStereoDownMix", &CodeBookProperty::DolbyEStereoDownMix, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyE_LtRtCenterMix", &CodeBookProperty::DolbyE_LtRtCenterMix, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyE_LtRtSurroundMix", &CodeBookProperty::DolbyE_LtRtSurroundMix, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyE_LoRoCenterMix", &CodeBookProperty::DolbyE_LoRoCenterMix, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyE_LoRoSurroundMix", &CodeBookProperty::DolbyE_LoRoSurroundMix, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyEDRCLineMode", &CodeBookProperty::DolbyEDRCLineMode, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "DolbyERFLineMode", &CodeBookProperty::DolbyERFLineMode, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000CODReversible", &CodeBookProperty::Jpeg2000CODReversible, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000CODKernels", &CodeBookProperty::Jpeg2000CODKernels, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000CODUseSOP", &CodeBookProperty::Jpeg2000CODUseSOP, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000CODUseEPH", &CodeBookProperty::Jpeg2000CODUseEPH, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000CODDwtLevel", &CodeBookProperty::Jpeg2000CODDwtLevel, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000CODBlkDimensions", &CodeBookProperty::Jpeg2000CODBlkDimensions, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000CODProgressionOrder", &CodeBookProperty::Jpeg2000CODProgressionOrder, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000CODPrecinctDimensions", &CodeBookProperty::Jpeg2000CODPrecinctDimensions, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000CODQualityLayer", &CodeBookProperty::Jpeg2000CODQualityLayer, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000SIZProfile", &CodeBookProperty::Jpeg2000SIZProfile, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000SIZBitDepth", &CodeBookProperty::Jpeg2000SIZBitDepth, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "Jpeg2000SIZTileSize", &CodeBookProperty::Jpeg2000SIZTileSize, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "CoreAudioAACProfile", &CodeBookProperty::CoreAudioAACProfile, 1, PropertyLayout::Int32, 4, nullptr},
    {"CodeBookProperty", "CoreAudioChannelConfiguration", &CodeBookProperty::CoreAudioChannelConfiguration, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "MainconceptAACProfile", &CodeBookProperty::MainconceptAACProfile, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "AudioCompressor::BitRate", &CodeBookProperty::AudioCompressor::BitRate, 1, PropertyLayout::Int32Or64, 0, nullptr},
    {"CodeBookProperty", "VideoCompressor::BitRate", &CodeBookProperty::VideoCompressor::BitRate, 1, PropertyLayout::Int64, 8, nullptr},
    {"CodeBookProperty", "VideoCompressor::MaxBitRate", &CodeBookProperty::VideoCompressor::MaxBitRate, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "MetadataConverter::FrameDuration", &CodeBookProperty::MetadataConverter::FrameDuration, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "MetadataConverter::TimeScale", &CodeBookProperty::MetadataConverter::TimeScale, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "MetadataConverter::FieldOrder", &CodeBookProperty::MetadataConverter::FieldOrder, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "MetadataConverter::PreserveOriginalAnc", &CodeBookProperty::MetadataConverter::PreserveOriginalAnc, 1, PropertyLayout::Boolean, 1, nullptr},
    {"CodeBookProperty", "VideoConverter::Width", &CodeBookProperty::VideoConverter::Width, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VideoConverter::Height", &CodeBookProperty::VideoConverter::Height, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VideoConverter::HorizontalPixelAspectRatio", &CodeBookProperty::VideoConverter::HorizontalPixelAspectRatio, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VideoConverter::VerticalPixelAspectRatio", &CodeBookProperty::VideoConverter::VerticalPixelAspectRatio, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VideoConverter::FrameDuration", &CodeBookProperty::VideoConverter::FrameDuration, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VideoConverter::TimeScale", &CodeBookProperty::VideoConverter::TimeScale, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VideoConverter::FieldOrder", &CodeBookProperty::VideoConverter::FieldOrder, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::ProcessSimpleImage", &CodeBookProperty::VplConverter::ProcessSimpleImage, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserBlurAmount", &CodeBookProperty::VplConverter::UserBlurAmount, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserBlurKernelWidth", &CodeBookProperty::VplConverter::UserBlurKernelWidth, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserSharpenAmount", &CodeBookProperty::VplConverter::UserSharpenAmount, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserSharpenKernelWidth", &CodeBookProperty::VplConverter::UserSharpenKernelWidth, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserContrastAmount", &CodeBookProperty::VplConverter::UserContrastAmount, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserNoiseReductionKernelWidth", &CodeBookProperty::VplConverter::UserNoiseReductionKernelWidth, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserGammaCorrectionAmount", &CodeBookProperty::VplConverter::UserGammaCorrectionAmount, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserDynamicRangeAmount", &CodeBookProperty::VplConverter::UserDynamicRangeAmount, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserPrecisionDithering", &CodeBookProperty::VplConverter::UserPrecisionDithering, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserResizeKernel", &CodeBookProperty::VplConverter::UserResizeKernel, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserLanczosSensitivity", &CodeBookProperty::VplConverter::UserLanczosSensitivity, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserAspectRatioChangeAlgorithm", &CodeBookProperty::VplConverter::UserAspectRatioChangeAlgorithm, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserOutputAspectRatio", &CodeBookProperty::VplConverter::UserOutputAspectRatio, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::TreatSDInputAs16x9", &CodeBookProperty::VplConverter::TreatSDInputAs16x9, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::TreatHDInputAs14x9", &CodeBookProperty::VplConverter::TreatHDInputAs14x9, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::AutomaticCropAndMask", &CodeBookProperty::VplConverter::AutomaticCropAndMask, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserCropValues_Top", &CodeBookProperty::VplConverter::UserCropValues_Top, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserCropValues_Bottom", &CodeBookProperty::VplConverter::UserCropValues_Bottom, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserCropValues_Left", &CodeBookProperty::VplConverter::UserCropValues_Left, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserCropValues_Right", &CodeBookProperty::VplConverter::UserCropValues_Right, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserMaskValues_Top", &CodeBookProperty::VplConverter::UserMaskValues_Top, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserMaskValues_Bottom", &CodeBookProperty::VplConverter::UserMaskValues_Bottom, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserMaskValues_Left", &CodeBookProperty::VplConverter::UserMaskValues_Left, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserMaskValues_Right", &CodeBookProperty::VplConverter::UserMaskValues_Right, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserMaskMode", &CodeBookProperty::VplConverter::UserMaskMode, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserMaskColor", &CodeBookProperty::VplConverter::UserMaskColor, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::LinesAtTop512", &CodeBookProperty::VplConverter::LinesAtTop512, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::LinesAtTop486", &CodeBookProperty::VplConverter::LinesAtTop486, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::LinesAtTop608", &CodeBookProperty::VplConverter::LinesAtTop608, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::AutoDetectInterlacedToInterlacedConversion", &CodeBookProperty::VplConverter::AutoDetectInterlacedToInterlacedConversion, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserIntToIntDeinterlaceMode", &CodeBookProperty::VplConverter::UserIntToIntDeinterlaceMode, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserIntToIntDeinterlaceDecimationKeepUppers", &CodeBookProperty::VplConverter::UserIntToIntDeinterlaceDecimationKeepUppers, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserIntToIntInterlaceMode", &CodeBookProperty::VplConverter::UserIntToIntInterlaceMode, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserAutoDetectIntToIntConvQualityLevel", &CodeBookProperty::VplConverter::UserAutoDetectIntToIntConvQualityLevel, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserApplyInverseTelecine", &CodeBookProperty::VplConverter::UserApplyInverseTelecine, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserApplyCautiousInverseTelecine", &CodeBookProperty::VplConverter::UserApplyCautiousInverseTelecine, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserApplyFixedCadenceInverseTelecine", &CodeBookProperty::VplConverter::UserApplyFixedCadenceInverseTelecine, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserTelecinePatternMode", &CodeBookProperty::VplConverter::UserTelecinePatternMode, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserFirstRepeatedFieldPosition", &CodeBookProperty::VplConverter::UserFirstRepeatedFieldPosition, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserSmoothInterpolation", &CodeBookProperty::VplConverter::UserSmoothInterpolation, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserIntToIntMotionAdaptiveDeinterlaceFrameThreshold", &CodeBookProperty::VplConverter::UserIntToIntMotionAdaptiveDeinterlaceFrameThreshold, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserIntToIntMotionAdaptiveDeinterlaceFieldThreshold", &CodeBookProperty::VplConverter::UserIntToIntMotionAdaptiveDeinterlaceFieldThreshold, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserIntToIntMotionCompensatedNoiseThreshold", &CodeBookProperty::VplConverter::UserIntToIntMotionCompensatedNoiseThreshold, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::AutoDetectInterlacedToProgressiveConversion", &CodeBookProperty::VplConverter::AutoDetectInterlacedToProgressiveConversion, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserIntToProgDeinterlaceMode", &CodeBookProperty::VplConverter::UserIntToProgDeinterlaceMode, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserAutoDetectIntToProgConvQualityLevel", &CodeBookProperty::VplConverter::UserAutoDetectIntToProgConvQualityLevel, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserIntToProgDeinterlaceDecimationKeepUppers", &CodeBookProperty::VplConverter::UserIntToProgDeinterlaceDecimationKeepUppers, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserIntToProgMotionAdaptiveDeinterlaceFrameThreshold", &CodeBookProperty::VplConverter::UserIntToProgMotionAdaptiveDeinterlaceFrameThreshold, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserIntToProgMotionAdaptiveDeinterlaceFieldThreshold", &CodeBookProperty::VplConverter::UserIntToProgMotionAdaptiveDeinterlaceFieldThreshold, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserIntToProgMotionCompensatedNoiseThreshold", &CodeBookProperty::VplConverter::UserIntToProgMotionCompensatedNoiseThreshold, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::AutoDetectProgressiveToInterlacedConversion", &CodeBookProperty::VplConverter::AutoDetectProgressiveToInterlacedConversion, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserProgToIntInterlaceMode", &CodeBookProperty::VplConverter::UserProgToIntInterlaceMode, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserAutoDetectProgToIntConvQualityLevel", &CodeBookProperty::VplConverter::UserAutoDetectProgToIntConvQualityLevel, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserTelecinePattern", &CodeBookProperty::VplConverter::UserTelecinePattern, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserInputFrameType", &CodeBookProperty::VplConverter::UserInputFrameType, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserOutputFrameType", &CodeBookProperty::VplConverter::UserOutputFrameType, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::AutoDetectFrameRateConversion", &CodeBookProperty::VplConverter::AutoDetectFrameRateConversion, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserInterpolationModeChoice", &CodeBookProperty::VplConverter::UserInterpolationModeChoice, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserForceTemporalInterpolate", &CodeBookProperty::VplConverter::UserForceTemporalInterpolate, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserPremultipliedAlpha", &CodeBookProperty::VplConverter::UserPremultipliedAlpha, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserAutoDetectFRConversionQualityLevel", &CodeBookProperty::VplConverter::UserAutoDetectFRConversionQualityLevel, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserSnapFrameThreshold", &CodeBookProperty::VplConverter::UserSnapFrameThreshold, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserOutputColorSpace", &CodeBookProperty::VplConverter::UserOutputColorSpace, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserInputColorSpace", &CodeBookProperty::VplConverter::UserInputColorSpace, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::ChangeColorSpaceBeforeGamma", &CodeBookProperty::VplConverter::ChangeColorSpaceBeforeGamma, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserOutputDimensionMultiple", &CodeBookProperty::VplConverter::UserOutputDimensionMultiple, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserRGBInverted", &CodeBookProperty::VplConverter::UserRGBInverted, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserFadeInTime", &CodeBookProperty::VplConverter::UserFadeInTime, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserFadeOutTime", &CodeBookProperty::VplConverter::UserFadeOutTime, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserClampingMinimumY", &CodeBookProperty::VplConverter::UserClampingMinimumY, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserClampingMaximumY", &CodeBookProperty::VplConverter::UserClampingMaximumY, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserClampingMinimumU", &CodeBookProperty::VplConverter::UserClampingMinimumU, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserClampingMaximumU", &CodeBookProperty::VplConverter::UserClampingMaximumU, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserClampingMinimumV", &CodeBookProperty::VplConverter::UserClampingMinimumV, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserClampingMaximumV", &CodeBookProperty::VplConverter::UserClampingMaximumV, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserAlphaMask", &CodeBookProperty::VplConverter::UserAlphaMask, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserInvertedMapping", &CodeBookProperty::VplConverter::UserInvertedMapping, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::UserGrayscaleImage", &CodeBookProperty::VplConverter::UserGrayscaleImage, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Overlay::Buffer", CodeBookProperty::VplConverter::Overlay::Buffer, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Overlay::Width", CodeBookProperty::VplConverter::Overlay::Width, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Overlay::Height", CodeBookProperty::VplConverter::Overlay::Height, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Overlay::Left", CodeBookProperty::VplConverter::Overlay::Left, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Overlay::Top", CodeBookProperty::VplConverter::Overlay::Top, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Overlay::Opacity", CodeBookProperty::VplConverter::Overlay::Opacity, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Overlay::StartTime", CodeBookProperty::VplConverter::Overlay::StartTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Overlay::EndTime", CodeBookProperty::VplConverter::Overlay::EndTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Overlay::FadeInTime", CodeBookProperty::VplConverter::Overlay::FadeInTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Overlay::FadeOutTime", CodeBookProperty::VplConverter::Overlay::FadeOutTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::Id", CodeBookProperty::VplConverter::MovieOverlay::Id, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::Format", CodeBookProperty::VplConverter::MovieOverlay::Format, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::AssembledFormat", CodeBookProperty::VplConverter::MovieOverlay::AssembledFormat, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::Width", CodeBookProperty::VplConverter::MovieOverlay::Width, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::Height", CodeBookProperty::VplConverter::MovieOverlay::Height, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::Left", CodeBookProperty::VplConverter::MovieOverlay::Left, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::Top", CodeBookProperty::VplConverter::MovieOverlay::Top, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::Opacity", CodeBookProperty::VplConverter::MovieOverlay::Opacity, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::ScalingFactorX", CodeBookProperty::VplConverter::MovieOverlay::ScalingFactorX, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::ScalingFactorY", CodeBookProperty::VplConverter::MovieOverlay::ScalingFactorY, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::StartTime", CodeBookProperty::VplConverter::MovieOverlay::StartTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::EndTime", CodeBookProperty::VplConverter::MovieOverlay::EndTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::FadeInTime", CodeBookProperty::VplConverter::MovieOverlay::FadeInTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::MovieOverlay::FadeOutTime", CodeBookProperty::VplConverter::MovieOverlay::FadeOutTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Insert::Id", CodeBookProperty::VplConverter::Insert::Id, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Insert::Format", CodeBookProperty::VplConverter::Insert::Format, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Insert::AssembledFormat", CodeBookProperty::VplConverter::Insert::AssembledFormat, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Insert::Width", CodeBookProperty::VplConverter::Insert::Width, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Insert::Height", CodeBookProperty::VplConverter::Insert::Height, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Insert::Left", CodeBookProperty::VplConverter::Insert::Left, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Insert::Top", CodeBookProperty::VplConverter::Insert::Top, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Insert::StartTime", CodeBookProperty::VplConverter::Insert::StartTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Insert::EndTime", CodeBookProperty::VplConverter::Insert::EndTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Insert::FadeInTime", CodeBookProperty::VplConverter::Insert::FadeInTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Insert::FadeOutTime", CodeBookProperty::VplConverter::Insert::FadeOutTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::StartTime", CodeBookProperty::VplConverter::Transform::StartTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::EndTime", CodeBookProperty::VplConverter::Transform::EndTime, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::OpacityBegin", CodeBookProperty::VplConverter::Transform::OpacityBegin, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::OpacityEnd", CodeBookProperty::VplConverter::Transform::OpacityEnd, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::RotationAngleBegin", CodeBookProperty::VplConverter::Transform::RotationAngleBegin, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::RotationAngleEnd", CodeBookProperty::VplConverter::Transform::RotationAngleEnd, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::TranslationOffsetXBegin", CodeBookProperty::VplConverter::Transform::TranslationOffsetXBegin, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::TranslationOffsetXEnd", CodeBookProperty::VplConverter::Transform::TranslationOffsetXEnd, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::TranslationOffsetYBegin", CodeBookProperty::VplConverter::Transform::TranslationOffsetYBegin, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::TranslationOffsetYEnd", CodeBookProperty::VplConverter::Transform::TranslationOffsetYEnd, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::ScalingFactorXBegin", CodeBookProperty::VplConverter::Transform::ScalingFactorXBegin, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::ScalingFactorXEnd", CodeBookProperty::VplConverter::Transform::ScalingFactorXEnd, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::ScalingFactorYBegin", CodeBookProperty::VplConverter::Transform::ScalingFactorYBegin, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::ScalingFactorYEnd", CodeBookProperty::VplConverter::Transform::ScalingFactorYEnd, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::FadeShape", CodeBookProperty::VplConverter::Transform::FadeShape, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::XOriginBegin", CodeBookProperty::VplConverter::Transform::XOriginBegin, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::YOriginBegin", CodeBookProperty::VplConverter::Transform::YOriginBegin, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::XOriginEnd", CodeBookProperty::VplConverter::Transform::XOriginEnd, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::YOriginEnd", CodeBookProperty::VplConverter::Transform::YOriginEnd, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "VplConverter::Transform::MotionBlurSteps", CodeBookProperty::VplConverter::Transform::MotionBlurSteps, 10, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "AudioConverter::SampleRate", &CodeBookProperty::AudioConverter::SampleRate, 1, PropertyLayout::Int32, 4, nullptr},
    {"CodeBookProperty", "AudioConverter::Channels", &CodeBookProperty::AudioConverter::Channels, 1, PropertyLayout::Int32, 4, nullptr},
    {"CodeBookProperty", "AudioConverter::ChannelLabel", CodeBookProperty::AudioConverter::ChannelLabel, 33, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkWorkflowType", &CodeBookProperty::NielsenWatermarkWorkflowType, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkSid", &CodeBookProperty::NielsenWatermarkSid, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkIpAddr", &CodeBookProperty::NielsenWatermarkIpAddr, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkProcessType", &CodeBookProperty::NielsenWatermarkProcessType, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkSourceType", &CodeBookProperty::NielsenWatermarkSourceType, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkEncodeChannels", &CodeBookProperty::NielsenWatermarkEncodeChannels, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsnWatermarkSleepTime", &CodeBookProperty::NielsnWatermarkSleepTime, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkDuration", &CodeBookProperty::NielsenWatermarkDuration, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkSinatureProcessMask", &CodeBookProperty::NielsenWatermarkSinatureProcessMask, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkDecodeChannelSelected", &CodeBookProperty::NielsenWatermarkDecodeChannelSelected, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkSamples", &CodeBookProperty::NielsenWatermarkSamples, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkChannels", &CodeBookProperty::NielsenWatermarkChannels, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkPackMode", &CodeBookProperty::NielsenWatermarkPackMode, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkSourceName", &CodeBookProperty::NielsenWatermarkSourceName, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkDirectory", &CodeBookProperty::NielsenWatermarkDirectory, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataDsrcId", &CodeBookProperty::NielsenWatermarkMetadataDsrcId, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataDsrcName", &CodeBookProperty::NielsenWatermarkMetadataDsrcName, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataAssetId", &CodeBookProperty::NielsenWatermarkMetadataAssetId, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataAssetName", &CodeBookProperty::NielsenWatermarkMetadataAssetName, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataEpisodeId", &CodeBookProperty::NielsenWatermarkMetadataEpisodeId, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataHDContent", &CodeBookProperty::NielsenWatermarkMetadataHDContent, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataApplicationName", &CodeBookProperty::NielsenWatermarkMetadataApplicationName, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataApplicationVersion", &CodeBookProperty::NielsenWatermarkMetadataApplicationVersion, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataAdvertiserName", &CodeBookProperty::NielsenWatermarkMetadataAdvertiserName, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataAdvertiserId", &CodeBookProperty::NielsenWatermarkMetadataAdvertiserId, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataAgencyName", &CodeBookProperty::NielsenWatermarkMetadataAgencyName, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataAgencyId", &CodeBookProperty::NielsenWatermarkMetadataAgencyId, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataBrandName", &CodeBookProperty::NielsenWatermarkMetadataBrandName, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataBrandId", &CodeBookProperty::NielsenWatermarkMetadataBrandId, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataClientMediaName", &CodeBookProperty::NielsenWatermarkMetadataClientMediaName, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataClientId", &CodeBookProperty::NielsenWatermarkMetadataClientId, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataCommercialDistributor", &CodeBookProperty::NielsenWatermarkMetadataCommercialDistributor, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataCommercialType", &CodeBookProperty::NielsenWatermarkMetadataCommercialType, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataDuration", &CodeBookProperty::NielsenWatermarkMetadataDuration, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataIntendedUse", &CodeBookProperty::NielsenWatermarkMetadataIntendedUse, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataLanguageTypePrimary", &CodeBookProperty::NielsenWatermarkMetadataLanguageTypePrimary, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataLanguageTypeSecondary", &CodeBookProperty::NielsenWatermarkMetadataLanguageTypeSecondary, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenRtVodWatermarkType", &CodeBookProperty::NielsenRtVodWatermarkType, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "NielsenWatermarkMetadataClientName", &CodeBookProperty::NielsenWatermarkMetadataClientName, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "AudioOffsetAnalyzer::Offset", &CodeBookProperty::AudioOffsetAnalyzer::Offset, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "AudioOffsetAnalyzer::Strength", &CodeBookProperty::AudioOffsetAnalyzer::Strength, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "AudioPsnrAnalyzer::Offset", &CodeBookProperty::AudioPsnrAnalyzer::Offset, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "AudioPsnrAnalyzer::Psnr", &CodeBookProperty::AudioPsnrAnalyzer::Psnr, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "QuickSyncCompressor::Profile", &CodeBookProperty::QuickSyncCompressor::Profile, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "QuickSyncCompressor::Level", &CodeBookProperty::QuickSyncCompressor::Level, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "QuickSyncCompressor::TargetUsage", &CodeBookProperty::QuickSyncCompressor::TargetUsage, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "QuickSyncCompressor::GopPicSize", &CodeBookProperty::QuickSyncCompressor::GopPicSize, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "QuickSyncCompressor::GopRefDist", &CodeBookProperty::QuickSyncCompressor::GopRefDist, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "QuickSyncCompressor::GopOptFlag", &CodeBookProperty::QuickSyncCompressor::GopOptFlag, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "QuickSyncCompressor::IdrInterval", &CodeBookProperty::QuickSyncCompressor::IdrInterval, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "QuickSyncCompressor::RateControlMethod", &CodeBookProperty::QuickSyncCompressor::RateControlMethod, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "QuickSyncCompressor::QPI", &CodeBookProperty::QuickSyncCompressor::QPI, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "QuickSyncCompressor::QPP", &CodeBookProperty::QuickSyncCompressor::QPP, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "QuickSyncCompressor::QPB", &CodeBookProperty::QuickSyncCompressor::QPB, 1, PropertyLayout::Unspecified, 0, nullptr},
    {"CodeBookProperty", "QuickSyncCompressor::Quality", &CodeBookProperty::QuickSyncCompressor::Quality, 1, PropertyLayout::Unspecified, 0, nullptr},
};
// clang-format on

constexpr int kKeyCount = static_cast<int>(sizeof(kKeys) / sizeof(kKeys[0]));

} // namespace

int PropertyKeys::GetCount() {
    return kKeyCount;
}

const PropertyKey* PropertyKeys::Get(int index) {
    return index >= 0 && index < kKeyCount ? &kKeys[index] : nullptr;
}

const PropertyKey* PropertyKeys::FindByName(const char* qualifiedName) {
    if (qualifiedName == nullptr) return nullptr;
    for (const PropertyKey& key : kKeys) {
        const size_t familyLength = std::strlen(key.family);
        if (std::strncmp(qualifiedName, key.family, familyLength) == 0 &&
            std::strncmp(qualifiedName + familyLength, "::", 2) == 0 &&
            std::strcmp(qualifiedName + familyLength + 2, key.name) == 0)
            return &key;
    }
    return nullptr;
}

const PropertyKey* PropertyKeys::FindByKey(const char* key, int* index) {
    if (key == nullptr) return nullptr;
    for (const PropertyKey& entry : kKeys) {
        for (int i = 0; i < entry.count; ++i) {
            if (std::strcmp(entry.keys[i], key) == 0) {
                if (index != nullptr) *index = i;
                return &entry;
            }
        }
    }
    return nullptr;
}

int PropertyKeys::GetFamilyCount(const char* family) {
    if (family == nullptr) return 0;
    int count = 0;
    for (const PropertyKey& key : kKeys)
        if (std::strcmp(key.family, family) == 0) ++count;
    return count;
}

} // namespace Orvelle::Kiv
