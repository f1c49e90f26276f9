#pragma once

// The keys of container properties, set and read through the containers' GetProperty
// and SetProperty.

namespace Orvelle::Kiv {

namespace ContainerProperty {
inline constexpr const char* TimeCode = "timecode";
inline constexpr const char* MovAlbum = "com.apple.quicktime.album";
inline constexpr const char* MovArtist = "com.apple.quicktime.artist";
inline constexpr const char* MovArtwork = "com.apple.quicktime.artwork";
inline constexpr const char* MovAuthor = "com.apple.quicktime.author";
inline constexpr const char* MovComment = "com.apple.quicktime.comment";
inline constexpr const char* MovCopyright = "com.apple.quicktime.copyright";
inline constexpr const char* MovCreationDate = "com.apple.quicktime.creationdate";
inline constexpr const char* MovDescription = "com.apple.quicktime.description";
inline constexpr const char* MovDirector = "com.apple.quicktime.director";
inline constexpr const char* MovTitle = "com.apple.quicktime.title";
inline constexpr const char* MovGenre = "com.apple.quicktime.genre";
inline constexpr const char* MovInformation = "com.apple.quicktime.information";
inline constexpr const char* MovKeywords = "com.apple.quicktime.keywords";
inline constexpr const char* MovLocation = "com.apple.quicktime.location.ISO7609";
inline constexpr const char* MovProducer = "com.apple.quicktime.producer";
inline constexpr const char* MovPublisher = "com.apple.quicktime.publisher";
inline constexpr const char* MovSoftware = "com.apple.quicktime.software";
inline constexpr const char* MovYear = "com.apple.quicktime.year";
inline constexpr const char* MovUserCollection = "com.apple.quicktime.collection.user";
inline constexpr const char* MovUserRating = "com.apple.quicktime.rating.user";
inline constexpr const char* MovTimeCodeMode = "mov.tmcd";
inline constexpr const char* MovCaptionType = "mov.clcp";
inline constexpr const char* Mpeg2TransportStreamId = "mpeg2.ts.id";
inline constexpr const char* Mpeg2TransportStreamProgramNumber = "mpeg2.ts.program_number";
inline constexpr const char* Mpeg2TransportStreamPmtPid = "mpeg2.ts.pmt_pid";
inline constexpr const char* Mpeg2TransportStreamPcrPid = "mpeg2.ts.pcr_pid";
inline constexpr const char* MxfCompanyName = "mxf.company_name";
inline constexpr const char* MxfProductName = "mxf.product_name";
inline constexpr const char* MxfVersion = "mxf.version";
inline constexpr const char* MxfPlatform = "mxf.platform";
inline constexpr const char* MxfDataContainer = "mxf.data_container";
inline constexpr const char* MxfAs03Identifier = "mxf.as03.identifier";
inline constexpr const char* MxfAs03IdentifierKind = "mxf.as03.identifier_kind";
inline constexpr const char* MxfAs03ShimName = "mxf.as03.shim_name";
inline constexpr const char* MxfAs03SignalStandard = "mxf.as03.signal_standard";
inline constexpr const char* MxfAs03IntendedAfd = "mxf.as03.intended_afd";
inline constexpr const char* MxfAs03SlateTitle = "mxf.as03.slate_title";
inline constexpr const char* MxfAs03NolaCode = "mxf.as03.nola_code";
inline constexpr const char* MxfAs03Rating = "mxf.as03.rating";
inline constexpr const char* MxfAs03NielsenStreamIdentifier = "mxf.as03.nielsen_stream_identifier";
inline constexpr const char* MxfAs11UkDppProgramme = "mxf.as11.ukdpp.programme";
inline constexpr const char* MxfAs12ShimName = "mxf.as12.shim_name";
inline constexpr const char* MxfAs12AdIdPrefix = "mxf.as12.adid.prefix";
inline constexpr const char* MxfAs12AdIdCode = "mxf.as12.adid.code";
inline constexpr const char* MxfAs12AdIdTitle = "mxf.as12.adid.title";
inline constexpr const char* MxfAs12AdIdBrand = "mxf.as12.adid.brand";
inline constexpr const char* MxfAs12AdIdProduct = "mxf.as12.adid.product";
inline constexpr const char* MxfAs12AdIdAdvertiser = "mxf.as12.adid.advertiser";
inline constexpr const char* MxfAs12AdIdAgencyOfficeLocation = "mxf.as12.adid.agency_office_location";
inline constexpr const char* MxfAs12AdIdLength = "mxf.as12.adid.length";
inline constexpr const char* MxfAs12AdIdMedium = "mxf.as12.adid.medium";
inline constexpr const char* MxfAs12AdIdSdFlag = "mxf.as12.adid.sd_flag";
inline constexpr const char* MxfAs12AdIdParent = "mxf.as12.adid.parent";
inline constexpr const char* PavoVersion = "pavo.version";
inline constexpr const char* WavDescription = "wav.bext.description";
inline constexpr const char* WavOriginator = "wav.bext.originator";
inline constexpr const char* WavOriginatorReference = "wav.bext.originator_reference";
inline constexpr const char* WavOriginationDate = "wav.bext.origination_date";
inline constexpr const char* WavOriginationTime = "wav.bext.origination_time";
inline constexpr const char* WavUmid = "wav.bext.umid";
inline constexpr const char* WavCodingHistory = "wav.bext.coding_history";
inline constexpr const char* QueueSize = "queue_size";
inline constexpr const char* CacheSize = "cache_size";
inline constexpr const char* Mpeg2TransportStreamRate = "mpeg2.transport_stream.rate";
inline constexpr const char* Mpeg2TransportStreamHeadroom = "mpeg2.transport_stream.headroom";
inline constexpr const char* Mpeg2TransportPatVersion = "mpeg2.transport_stream.pat_version";
inline constexpr const char* Mpeg2TransportRandomAccessIndicator =
    "mpeg2.transport_stream.random_access_indicator";
} // namespace ContainerProperty

namespace ContainerReaderProperty {
inline constexpr const char* ReadTimeout = "read_timeout";
inline constexpr const char* VideoFormat = "video_format";
inline constexpr const char* VideoReference = "video_reference";
inline constexpr const char* PadVideoTruncateAudio = "pad_video_or_truncate_audio";
inline constexpr const char* StlFrameDuration = "stl.frame_duration";
inline constexpr const char* StlDropFrame = "stl.drop_frame";
inline constexpr const char* StlTimeScale = "stl.time_scale";
inline constexpr const char* WebVttUTF8Format = "webvtt.utf8_format";
inline constexpr const char* DfxpFragmentDuration = "dfxp.fragment_duration";
inline constexpr const char* DfxpFrameDuration = "dfxp.frame_duration";
inline constexpr const char* DfxpTimeScale = "dfxp.time_scale";
inline constexpr const char* DfxpDropFrame = "dfxp.drop_frame";
inline constexpr const char* PavoIngnoreMarkinMarkout = "pavo.ignore.markin.markout";
inline constexpr const char* DirectShowAlwaysUseVirtualFlip = "direct_show.always_use_virtual_flip";
inline constexpr const char* DirectShowForceDecoder = "direct_show.force_decoder";
inline constexpr const char* MovVideoSampleDescriptionIndex = "mov.video_sample_description_index";
inline constexpr const char* MkvRoundFrameRate = "mkv.round_frame_rate";
} // namespace ContainerReaderProperty

namespace ContainerWriterProperty {
inline constexpr const char* MxfOp1aPartitionStrategy = "mxf.op1a.partition.strategy";
inline constexpr const char* MxfOp1aPartitionDuration = "mxf.op1a.partition.duration";
inline constexpr const char* Mpeg2TransportStreamDvbAc3Descriptor = "mpeg2.dvb_ac3_descriptor";
inline constexpr const char* Mpeg2TransportStreamInsertDvbAu = "mpeg2.transport_stream.insert_dvb_au";
inline constexpr const char* Mpeg2TransportStreamPcrPer = "mpeg2.transport_stream.pcr_per";
inline constexpr const char* Mpeg2TransportStreamPmtPatOnce = "mpeg2.transport_stream.pmt_pat_once";
inline constexpr const char* Mpeg2TransportStreamStartDts = "mpeg2.transport_stream.start_dts";
inline constexpr const char* Mpeg2TransportStreamEnablePrivateData =
    "mpeg2.transport_stream.enable_private_data";
inline constexpr const char* Mpeg2TransportNoEmptyAdaptationFields =
    "mpeg2.transport_stream.no_empty_adaptation_fields";
inline constexpr const char* Mpeg2TransportPatRepetitionRate = "mpeg2.transport_stream.pat_repetition_rate";
inline constexpr const char* Mpeg2TransportPmtRepetitionRate = "mpeg2.transport_stream.mpt_repetition_rate";
inline constexpr const char* Mpeg2TransportPcrOnEveryPesHeader =
    "mpeg2.transport_stream.pcr_on_every_per_header";
inline constexpr const char* Mpeg2TransportInsertPacketTimestamp =
    "mpeg2.transport_stream.insert_packet_timestamp";
inline constexpr const char* Mpeg2TransportPacketTimestampPrecedesPacket =
    "mpeg2.transport_stream.packet_timestamp_precedes_packet";
inline constexpr const char* Mpeg2TransportPacketTimestampSizeBits =
    "mpeg2.transport_stream.packet_timestamp_size_bits";
inline constexpr const char* Mpeg2TransportPacketTimestampSizeBytes =
    "mpeg2.transport_stream.packet_timestamp_size_bytes";
inline constexpr const char* Mpeg2TransportPacketTimestampLittleEndian =
    "mpeg2.transport_stream.packet_timestamp_little_endian";
inline constexpr const char* Mpeg2TransportVariableBitrate = "mpeg2.transport_stream.variable_bitrate";
inline constexpr const char* Mpeg2TransportVideoBitrate = "mpeg2.transport_stream.video_bitrate";
inline constexpr const char* Mpeg2TransportNotLowDelay = "mpeg2.transport_stream.video_not_low_delay";
inline constexpr const char* Mpeg2TransportQuadByteAlignment = "mpeg2.transport_stream.quad_byte_alignment";
inline constexpr const char* Mpeg2TransportAlignVideoPesPackets =
    "mpeg2.transport_stream.align_video_per_packets";
inline constexpr const char* Mpeg2TransportVideoDescriptor1 = "mpeg2.transport_stream.video_descriptor_1";
inline constexpr const char* Mpeg2TransportVideoDescriptor2 = "mpeg2.transport_stream.video_descriptor_2";
inline constexpr const char* Mpeg2TransportVideoDescriptor3 = "mpeg2.transport_stream.video_descriptor_3";
inline constexpr const char* Mpeg2TransportVideoDescriptor4 = "mpeg2.transport_stream.video_descriptor_4";
inline constexpr const char* Mpeg2TransportVideoDescriptor5 = "mpeg2.transport_stream.video_descriptor_5";
inline constexpr const char* Mpeg2TransportAlignAudioPesPackets =
    "mpeg2.transport_stream.align_audio_pes_packets";
inline constexpr const char* Mpeg2TransportAudioAccessUnitsPerPesPacket =
    "mpeg2.transport_stream.audio_access_units_per_pes_packet";
inline constexpr const char* Mpeg2TransportUseAtscBufferModel =
    "mpeg2.transport_stream.use_atsc_buffer_model";
inline constexpr const char* Mpeg2TransportAudioDescriptor1 = "mpeg2.transport_stream.audio_descriptor_1";
inline constexpr const char* Mpeg2TransportAudioDescriptor2 = "mpeg2.transport_stream.audio_descriptor_2";
inline constexpr const char* Mpeg2TransportAudioDescriptor3 = "mpeg2.transport_stream.audio_descriptor_3";
inline constexpr const char* Mpeg2TransportAudioDescriptor4 = "mpeg2.transport_stream.audio_descriptor_4";
inline constexpr const char* Mpeg2TransportAudioDescriptor5 = "mpeg2.transport_stream.audio_descriptor_5";
inline constexpr const char* ManzanitaConfigFile = "manzanita.config_file";
inline constexpr const char* ManzanitaScte35File = "manzanita.scte35_file";
inline constexpr const char* ManzanitaScte35Pid = "manzanita.scte35_pid";
inline constexpr const char* ManzanitaNullStreamPid = "manzanita.null_stream_pid";
inline constexpr const char* ManzanitaNullStreamRate = "manzanita.null_stream_rate";
inline constexpr const char* ManzanitaErrorBehavior = "manzanita.error_behavior";
inline constexpr const char* ManzanitaErrorThreshold = "manzanita.error_threshold";
inline constexpr const char* ManzanitaGenerateConfigFile = "manzanita.transport_stream.generate_config_file";
inline constexpr const char* ManzanitaEnable2Pass = "manzanita.enable_2_pass";
inline constexpr const char* Mpeg4FastStart = "mpeg4.fast_start";
inline constexpr const char* Mpeg4MoovRate = "mpeg4.moov_rate";
inline constexpr const char* Mpeg4FreeSize = "mpeg4.free_size";
inline constexpr const char* Mpeg4MdatAlignment = "mpeg4.mdat_alignment";
inline constexpr const char* Mpeg4TrimAudio = "mpeg4.trim_audio";
inline constexpr const char* MovDataCompression = "mov.cmov_type";
inline constexpr const char* MovClapMode = "mov.clap_mode";
inline constexpr const char* MovTaptMode = "mov.tapt_mode";
inline constexpr const char* MkvMaxClusterDuration = "mkv.max_cluster_duration";
inline constexpr const char* MkvMinClusterDuration = "mkv.min_cluster_duration";
inline constexpr const char* MkvWebMMode = "mkv.webm_mode";
inline constexpr const char* MkvReservedCueSpace = "mkv.reserved_cue_space";
inline constexpr const char* AafFrameChaseUpdateInterval = "aaf.frame.chase.update.interval";
} // namespace ContainerWriterProperty

} // namespace Orvelle::Kiv
