#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

// The keys of the property bags. Components and the programs that configure
// them pass these constants, never literals: a value is found again only
// under the identical string, so the strings themselves never change. An
// array constant holds one key per channel or layer index.

namespace VideoProperty {
extern const char* const ActiveFormatDescriptor;
extern const char* const AlphaChannel;
extern const char* const AvidCompression;
extern const char* const H264Profile;
extern const char* const H264Level;
extern const char* const H264Structure;
extern const char* const MdpmDateTime;
extern const char* const MdpmMakeModel;
extern const char* const MpegClosedGop;
extern const char* const MpegIdenticalGop;
extern const char* const MpegMaxGopLength;
extern const char* const MpegTimeCode;
extern const char* const MpegVbvBufferSize;
extern const char* const Mpeg2ProfileAndLevel;
extern const char* const Mpeg4ProfileAndLevel;
extern const char* const Mpeg4CompressorName;
extern const char* const ProResEncoder;
extern const char* const ForceKeyFrame;
// Bytes: the body of a JPEG 2000 codestream's COD marker (Scod, SGcod, SPcod).
extern const char* const Jpeg2000CodingStyle;
} // namespace VideoProperty

namespace AudioProperty {
extern const char* const LpcmTransport;
extern const char* const MpegLayer;
extern const char* const Mpeg2AudioType;
extern const char* const Mpeg4ObjectType;
extern const char* const Mpeg4Transport;
extern const char* const WavLoudnessValue;
extern const char* const WavLoudnessRange;
extern const char* const WavMaxTruePeakLevel;
extern const char* const WavMaxMomentaryLoudness;
extern const char* const WavMaxShortTermLoudness;
} // namespace AudioProperty

namespace MediaProperty {
extern const char* const Duration;
extern const char* const Mpeg2FormatIdentifier;
extern const char* const Mpeg2TransportStreamPid;
} // namespace MediaProperty

namespace IndexerProperty {
extern const char* const EnableVideoData;
extern const char* const EnableVideoMetadata;
} // namespace IndexerProperty

namespace ContainerProperty {
extern const char* const TimeCode;
extern const char* const MovAlbum;
extern const char* const MovArtist;
extern const char* const MovArtwork;
extern const char* const MovAuthor;
extern const char* const MovComment;
extern const char* const MovCopyright;
extern const char* const MovCreationDate;
extern const char* const MovDescription;
extern const char* const MovDirector;
extern const char* const MovTitle;
extern const char* const MovGenre;
extern const char* const MovInformation;
extern const char* const MovKeywords;
extern const char* const MovLocation;
extern const char* const MovProducer;
extern const char* const MovPublisher;
extern const char* const MovSoftware;
extern const char* const MovYear;
extern const char* const MovUserCollection;
extern const char* const MovUserRating;
extern const char* const MovTimeCodeMode;
extern const char* const MovCaptionType;
extern const char* const Mpeg2TransportStreamId;
extern const char* const Mpeg2TransportStreamProgramNumber;
extern const char* const Mpeg2TransportStreamPmtPid;
extern const char* const Mpeg2TransportStreamPcrPid;
extern const char* const MxfCompanyName;
extern const char* const MxfProductName;
extern const char* const MxfVersion;
extern const char* const MxfPlatform;
extern const char* const MxfDataContainer;
extern const char* const MxfAs03Identifier;
extern const char* const MxfAs03IdentifierKind;
extern const char* const MxfAs03ShimName;
extern const char* const MxfAs03SignalStandard;
extern const char* const MxfAs03IntendedAfd;
extern const char* const MxfAs03SlateTitle;
extern const char* const MxfAs03NolaCode;
extern const char* const MxfAs03Rating;
extern const char* const MxfAs03NielsenStreamIdentifier;
extern const char* const MxfAs11UkDppProgramme;
extern const char* const MxfAs12ShimName;
extern const char* const MxfAs12AdIdPrefix;
extern const char* const MxfAs12AdIdCode;
extern const char* const MxfAs12AdIdTitle;
extern const char* const MxfAs12AdIdBrand;
extern const char* const MxfAs12AdIdProduct;
extern const char* const MxfAs12AdIdAdvertiser;
extern const char* const MxfAs12AdIdAgencyOfficeLocation;
extern const char* const MxfAs12AdIdLength;
extern const char* const MxfAs12AdIdMedium;
extern const char* const MxfAs12AdIdSdFlag;
extern const char* const MxfAs12AdIdParent;
extern const char* const PavoVersion;
extern const char* const WavDescription;
extern const char* const WavOriginator;
extern const char* const WavOriginatorReference;
extern const char* const WavOriginationDate;
extern const char* const WavOriginationTime;
extern const char* const WavUmid;
extern const char* const WavCodingHistory;
extern const char* const QueueSize;
extern const char* const CacheSize;
extern const char* const Mpeg2TransportStreamRate;
extern const char* const Mpeg2TransportStreamHeadroom;
extern const char* const Mpeg2TransportPatVersion;
extern const char* const Mpeg2TransportRandomAccessIndicator;
} // namespace ContainerProperty

namespace ContainerReaderProperty {
extern const char* const ReadTimeout;
extern const char* const VideoFormat;
extern const char* const VideoReference;
extern const char* const PadVideoTruncateAudio;
extern const char* const StlFrameDuration;
extern const char* const StlDropFrame;
extern const char* const StlTimeScale;
extern const char* const WebVttUTF8Format;
extern const char* const DfxpFragmentDuration;
extern const char* const DfxpFrameDuration;
extern const char* const DfxpTimeScale;
extern const char* const DfxpDropFrame;
extern const char* const PavoIngnoreMarkinMarkout;
extern const char* const DirectShowAlwaysUseVirtualFlip;
extern const char* const DirectShowForceDecoder;
extern const char* const MovVideoSampleDescriptionIndex;
extern const char* const MkvRoundFrameRate;
} // namespace ContainerReaderProperty

namespace ContainerWriterProperty {
extern const char* const MxfOp1aPartitionStrategy;
extern const char* const MxfOp1aPartitionDuration;
extern const char* const Mpeg2TransportStreamDvbAc3Descriptor;
extern const char* const Mpeg2TransportStreamInsertDvbAu;
extern const char* const Mpeg2TransportStreamPcrPer;
extern const char* const Mpeg2TransportStreamPmtPatOnce;
extern const char* const Mpeg2TransportStreamStartDts;
extern const char* const Mpeg2TransportStreamEnablePrivateData;
extern const char* const Mpeg2TransportNoEmptyAdaptationFields;
extern const char* const Mpeg2TransportPatRepetitionRate;
extern const char* const Mpeg2TransportPmtRepetitionRate;
extern const char* const Mpeg2TransportPcrOnEveryPesHeader;
extern const char* const Mpeg2TransportInsertPacketTimestamp;
extern const char* const Mpeg2TransportPacketTimestampPrecedesPacket;
extern const char* const Mpeg2TransportPacketTimestampSizeBits;
extern const char* const Mpeg2TransportPacketTimestampSizeBytes;
extern const char* const Mpeg2TransportPacketTimestampLittleEndian;
extern const char* const Mpeg2TransportVariableBitrate;
extern const char* const Mpeg2TransportVideoBitrate;
extern const char* const Mpeg2TransportNotLowDelay;
extern const char* const Mpeg2TransportQuadByteAlignment;
extern const char* const Mpeg2TransportAlignVideoPesPackets;
extern const char* const Mpeg2TransportVideoDescriptor1;
extern const char* const Mpeg2TransportVideoDescriptor2;
extern const char* const Mpeg2TransportVideoDescriptor3;
extern const char* const Mpeg2TransportVideoDescriptor4;
extern const char* const Mpeg2TransportVideoDescriptor5;
extern const char* const Mpeg2TransportAlignAudioPesPackets;
extern const char* const Mpeg2TransportAudioAccessUnitsPerPesPacket;
extern const char* const Mpeg2TransportUseAtscBufferModel;
extern const char* const Mpeg2TransportAudioDescriptor1;
extern const char* const Mpeg2TransportAudioDescriptor2;
extern const char* const Mpeg2TransportAudioDescriptor3;
extern const char* const Mpeg2TransportAudioDescriptor4;
extern const char* const Mpeg2TransportAudioDescriptor5;
extern const char* const ManzanitaConfigFile;
extern const char* const ManzanitaScte35File;
extern const char* const ManzanitaScte35Pid;
extern const char* const ManzanitaNullStreamPid;
extern const char* const ManzanitaNullStreamRate;
extern const char* const ManzanitaErrorBehavior;
extern const char* const ManzanitaErrorThreshold;
extern const char* const ManzanitaGenerateConfigFile;
extern const char* const ManzanitaEnable2Pass;
extern const char* const Mpeg4FastStart;
extern const char* const Mpeg4MoovRate;
extern const char* const Mpeg4FreeSize;
extern const char* const Mpeg4MdatAlignment;
extern const char* const Mpeg4TrimAudio;
extern const char* const MovDataCompression;
extern const char* const MovClapMode;
extern const char* const MovTaptMode;
extern const char* const MkvMaxClusterDuration;
extern const char* const MkvMinClusterDuration;
extern const char* const MkvWebMMode;
extern const char* const MkvReservedCueSpace;
extern const char* const AafFrameChaseUpdateInterval;
} // namespace ContainerWriterProperty

namespace CodeBookProperty {
extern const char* const AplRequestedSamples;
extern const char* const DeinterlacerMode;
extern const char* const MixGainArray;
extern const char* const MixMatrix;
extern const char* const MixOutputGainArray;
extern const char* const MergeMixArray;
extern const char* const MergeRouteArray;
extern const char* const PreferredFormats;
extern const char* const PreferredAudioDuration;
extern const char* const PreferredAudioSampleRate;
extern const char* const AplTimeCompressionSpeech;
extern const char* const SubtitleA53;
extern const char* const SubtitleBitmapWidth;
extern const char* const SubtitleBitmapHeight;
extern const char* const SubtitleCaptionSearch;
extern const char* const SubtitleCaptionChannel;
extern const char* const SubtitleCaptionXDS;
extern const char* const SubtitleReorderQueueSize;
extern const char* const SubtitleScte20;
extern const char* const SubtitleScte21;
extern const char* const SubtitleSeiUserData;
extern const char* const SubtitleFrameOffset;
extern const char* const SubtitleStartingTimeOffset;
extern const char* const SubtitleEnable608to708;
extern const char* const VideoDecompressorFlushEveryFrame;
extern const char* const VideoDecompressorDeinterlace;
extern const char* const VideoDecompressorDisableMetadata;
extern const char* const VideoDecompressorHalfSize;
extern const char* const VideoDecompressorQuarterSize;
extern const char* const FilterThreads;
extern const char* const FilterLowPriority;
extern const char* const Jpeg2000CompressorPackAdv212;
extern const char* const Jpeg2000CompressorJp2cFraming;
extern const char* const Jpeg2000CompressorQuickTimeMarker;
extern const char* const MplDisableDeformatters;
extern const char* const MplSectionIndex;
extern const char* const MplUseScreen;
extern const char* const JpegCompressorQuality;
extern const char* const JpegCompressorRestartInterval;
extern const char* const CaptionAnalyzerEnableTtml;
extern const char* const CaptionAnalyzerEnableWebVtt;
extern const char* const CaptionAnalyzerTtml;
extern const char* const CaptionAnalyzerWebVtt;
extern const char* const VideoFormatConverterBottomUp;
extern const char* const ReuseCount;
extern const char* const TimeCompressionRatio;
extern const char* const X262Chroma;
extern const char* const X262IntraDCPrecision;
extern const char* const X262GopLength;
extern const char* const X262InterIPFrames;
extern const char* const X264OpenGop;
extern const char* const X264Profile;
extern const char* const X264Tuning;
extern const char* const X264Preset;
extern const char* const X264Level;
extern const char* const X264CommandLine;
extern const char* const X264AdaptiveQuantizationStrength;
extern const char* const X264IPRatio;
extern const char* const X264Lookahead;
extern const char* const X264RateControlMethod;
extern const char* const X264Quantizer;
extern const char* const X264RateFactor;
extern const char* const X264VBVBufferSize;
extern const char* const X264VBVInitialFill;
extern const char* const X264VBVMaxRate;
extern const char* const X264HRDCompliance;
extern const char* const X264BufferDelay;
extern const char* const X265Lookahead;
extern const char* const X265KeyFrameInt;
extern const char* const X265OpenGop;
extern const char* const X265SceneCutThreshold;
extern const char* const X265MaxBFrames;
extern const char* const X265AdaptiveBFrameScheduling;
extern const char* const X265BPyramid;
extern const char* const X265MaxRefFrames;
extern const char* const X265VideoFormat;
extern const char* const X265ColorPrimaries;
extern const char* const X265TransferCharacteristics;
extern const char* const X265ColorMatrix;
extern const char* const X265IPRatio;
extern const char* const X265AdaptiveQuantizationStrength;
extern const char* const X265Profile;
extern const char* const X265Tuning;
extern const char* const X265Preset;
extern const char* const X265Level;
extern const char* const X265CommandLine;
extern const char* const X265RateControlMethod;
extern const char* const X265Quantizer;
extern const char* const X265RateFactor;
extern const char* const X265VBVBufferSize;
extern const char* const X265VBVInitialFill;
extern const char* const X265VBVMaxRate;
extern const char* const X265HRDCompliance;
extern const char* const X265BufferDelay;
extern const char* const DolbyEProgramConfig;
extern const char* const DolbyEBitDepth;
extern const char* const DolbyEKeyPresent;
extern const char* const DolbyEFrameRate;
extern const char* const DolbyEEncoderDelay;
extern const char* const DolbyEFrameCount;
extern const char* const DolbyETimecodeWord0;
extern const char* const DolbyETimecodeWord1;
extern const char* const DolbyETimecodeWord2;
extern const char* const DolbyETimecodeWord3;
extern const char* const DolbyEProgDescription;
extern const char* const DolbyEBitstreamMode;
extern const char* const DolbyEDialNorm;
extern const char* const DolbyESurroundMode;
extern const char* const DolbyEAudioProdEnabled;
extern const char* const DolbyEAudioProdRoomtype;
extern const char* const DolbyEAudioProdMixLevel;
extern const char* const DolbyECopyRightProtected;
extern const char* const DolbyEOriginalBitstream;
extern const char* const DolbyE_DCHighPassFilter;
extern const char* const DolbyE_BWLimitingLowPassFilter;
extern const char* const DolbyEADConverterType;
extern const char* const DolbyESurroundEXMode;
extern const char* const DolbyELFE_LowPassFilter;
extern const char* const Dolby90DegreePhaseShift;
extern const char* const DolbyE3dbAttenuation;
extern const char* const DolbyEStereoDownMix;
extern const char* const DolbyE_LtRtCenterMix;
extern const char* const DolbyE_LtRtSurroundMix;
extern const char* const DolbyE_LoRoCenterMix;
extern const char* const DolbyE_LoRoSurroundMix;
extern const char* const DolbyEDRCLineMode;
extern const char* const DolbyERFLineMode;
extern const char* const Jpeg2000CODReversible;
extern const char* const Jpeg2000CODKernels;
extern const char* const Jpeg2000CODUseSOP;
extern const char* const Jpeg2000CODUseEPH;
extern const char* const Jpeg2000CODDwtLevel;
extern const char* const Jpeg2000CODBlkDimensions;
extern const char* const Jpeg2000CODProgressionOrder;
extern const char* const Jpeg2000CODPrecinctDimensions;
extern const char* const Jpeg2000CODQualityLayer;
extern const char* const Jpeg2000SIZProfile;
extern const char* const Jpeg2000SIZBitDepth;
extern const char* const Jpeg2000SIZTileSize;
extern const char* const CoreAudioAACProfile;
extern const char* const CoreAudioChannelConfiguration;
extern const char* const MainconceptAACProfile;
namespace AudioCompressor {
extern const char* const BitRate;
} // namespace AudioCompressor
namespace VideoCompressor {
extern const char* const BitRate;
extern const char* const MaxBitRate;
} // namespace VideoCompressor
namespace MetadataConverter {
extern const char* const FrameDuration;
extern const char* const TimeScale;
extern const char* const FieldOrder;
extern const char* const PreserveOriginalAnc;
} // namespace MetadataConverter
namespace VideoConverter {
extern const char* const Width;
extern const char* const Height;
extern const char* const HorizontalPixelAspectRatio;
extern const char* const VerticalPixelAspectRatio;
extern const char* const FrameDuration;
extern const char* const TimeScale;
extern const char* const FieldOrder;
} // namespace VideoConverter
namespace VplConverter {
extern const char* const ProcessSimpleImage;
extern const char* const UserBlurAmount;
extern const char* const UserBlurKernelWidth;
extern const char* const UserSharpenAmount;
extern const char* const UserSharpenKernelWidth;
extern const char* const UserContrastAmount;
extern const char* const UserNoiseReductionKernelWidth;
extern const char* const UserGammaCorrectionAmount;
extern const char* const UserDynamicRangeAmount;
extern const char* const UserPrecisionDithering;
extern const char* const UserResizeKernel;
extern const char* const UserLanczosSensitivity;
extern const char* const UserAspectRatioChangeAlgorithm;
extern const char* const UserOutputAspectRatio;
extern const char* const TreatSDInputAs16x9;
extern const char* const TreatHDInputAs14x9;
extern const char* const AutomaticCropAndMask;
extern const char* const UserCropValues_Top;
extern const char* const UserCropValues_Bottom;
extern const char* const UserCropValues_Left;
extern const char* const UserCropValues_Right;
extern const char* const UserMaskValues_Top;
extern const char* const UserMaskValues_Bottom;
extern const char* const UserMaskValues_Left;
extern const char* const UserMaskValues_Right;
extern const char* const UserMaskMode;
extern const char* const UserMaskColor;
extern const char* const LinesAtTop512;
extern const char* const LinesAtTop486;
extern const char* const LinesAtTop608;
extern const char* const AutoDetectInterlacedToInterlacedConversion;
extern const char* const UserIntToIntDeinterlaceMode;
extern const char* const UserIntToIntDeinterlaceDecimationKeepUppers;
extern const char* const UserIntToIntInterlaceMode;
extern const char* const UserAutoDetectIntToIntConvQualityLevel;
extern const char* const UserApplyInverseTelecine;
extern const char* const UserApplyCautiousInverseTelecine;
extern const char* const UserApplyFixedCadenceInverseTelecine;
extern const char* const UserTelecinePatternMode;
extern const char* const UserFirstRepeatedFieldPosition;
extern const char* const UserSmoothInterpolation;
extern const char* const UserIntToIntMotionAdaptiveDeinterlaceFrameThreshold;
extern const char* const UserIntToIntMotionAdaptiveDeinterlaceFieldThreshold;
extern const char* const UserIntToIntMotionCompensatedNoiseThreshold;
extern const char* const AutoDetectInterlacedToProgressiveConversion;
extern const char* const UserIntToProgDeinterlaceMode;
extern const char* const UserAutoDetectIntToProgConvQualityLevel;
extern const char* const UserIntToProgDeinterlaceDecimationKeepUppers;
extern const char* const UserIntToProgMotionAdaptiveDeinterlaceFrameThreshold;
extern const char* const UserIntToProgMotionAdaptiveDeinterlaceFieldThreshold;
extern const char* const UserIntToProgMotionCompensatedNoiseThreshold;
extern const char* const AutoDetectProgressiveToInterlacedConversion;
extern const char* const UserProgToIntInterlaceMode;
extern const char* const UserAutoDetectProgToIntConvQualityLevel;
extern const char* const UserTelecinePattern;
extern const char* const UserInputFrameType;
extern const char* const UserOutputFrameType;
extern const char* const AutoDetectFrameRateConversion;
extern const char* const UserInterpolationModeChoice;
extern const char* const UserForceTemporalInterpolate;
extern const char* const UserPremultipliedAlpha;
extern const char* const UserAutoDetectFRConversionQualityLevel;
extern const char* const UserSnapFrameThreshold;
extern const char* const UserOutputColorSpace;
extern const char* const UserInputColorSpace;
extern const char* const ChangeColorSpaceBeforeGamma;
extern const char* const UserOutputDimensionMultiple;
extern const char* const UserRGBInverted;
extern const char* const UserFadeInTime;
extern const char* const UserFadeOutTime;
extern const char* const UserClampingMinimumY;
extern const char* const UserClampingMaximumY;
extern const char* const UserClampingMinimumU;
extern const char* const UserClampingMaximumU;
extern const char* const UserClampingMinimumV;
extern const char* const UserClampingMaximumV;
extern const char* const UserAlphaMask;
extern const char* const UserInvertedMapping;
extern const char* const UserGrayscaleImage;
namespace Overlay {
extern const char* const Buffer[10];
extern const char* const Width[10];
extern const char* const Height[10];
extern const char* const Left[10];
extern const char* const Top[10];
extern const char* const Opacity[10];
extern const char* const StartTime[10];
extern const char* const EndTime[10];
extern const char* const FadeInTime[10];
extern const char* const FadeOutTime[10];
} // namespace Overlay
namespace MovieOverlay {
extern const char* const Id[10];
extern const char* const Format[10];
extern const char* const AssembledFormat[10];
extern const char* const Width[10];
extern const char* const Height[10];
extern const char* const Left[10];
extern const char* const Top[10];
extern const char* const Opacity[10];
extern const char* const ScalingFactorX[10];
extern const char* const ScalingFactorY[10];
extern const char* const StartTime[10];
extern const char* const EndTime[10];
extern const char* const FadeInTime[10];
extern const char* const FadeOutTime[10];
} // namespace MovieOverlay
namespace Insert {
extern const char* const Id[10];
extern const char* const Format[10];
extern const char* const AssembledFormat[10];
extern const char* const Width[10];
extern const char* const Height[10];
extern const char* const Left[10];
extern const char* const Top[10];
extern const char* const StartTime[10];
extern const char* const EndTime[10];
extern const char* const FadeInTime[10];
extern const char* const FadeOutTime[10];
} // namespace Insert
namespace Transform {
extern const char* const StartTime[10];
extern const char* const EndTime[10];
extern const char* const OpacityBegin[10];
extern const char* const OpacityEnd[10];
extern const char* const RotationAngleBegin[10];
extern const char* const RotationAngleEnd[10];
extern const char* const TranslationOffsetXBegin[10];
extern const char* const TranslationOffsetXEnd[10];
extern const char* const TranslationOffsetYBegin[10];
extern const char* const TranslationOffsetYEnd[10];
extern const char* const ScalingFactorXBegin[10];
extern const char* const ScalingFactorXEnd[10];
extern const char* const ScalingFactorYBegin[10];
extern const char* const ScalingFactorYEnd[10];
extern const char* const FadeShape[10];
extern const char* const XOriginBegin[10];
extern const char* const YOriginBegin[10];
extern const char* const XOriginEnd[10];
extern const char* const YOriginEnd[10];
extern const char* const MotionBlurSteps[10];
} // namespace Transform
} // namespace VplConverter
namespace AudioConverter {
extern const char* const SampleRate;
extern const char* const Channels;
extern const char* const ChannelLabel[33];
} // namespace AudioConverter
extern const char* const NielsenWatermarkWorkflowType;
extern const char* const NielsenWatermarkSid;
extern const char* const NielsenWatermarkIpAddr;
extern const char* const NielsenWatermarkProcessType;
extern const char* const NielsenWatermarkSourceType;
extern const char* const NielsenWatermarkEncodeChannels;
extern const char* const NielsnWatermarkSleepTime;
extern const char* const NielsenWatermarkDuration;
extern const char* const NielsenWatermarkSinatureProcessMask;
extern const char* const NielsenWatermarkDecodeChannelSelected;
extern const char* const NielsenWatermarkSamples;
extern const char* const NielsenWatermarkChannels;
extern const char* const NielsenWatermarkPackMode;
extern const char* const NielsenWatermarkSourceName;
extern const char* const NielsenWatermarkDirectory;
extern const char* const NielsenWatermarkMetadataDsrcId;
extern const char* const NielsenWatermarkMetadataDsrcName;
extern const char* const NielsenWatermarkMetadataAssetId;
extern const char* const NielsenWatermarkMetadataAssetName;
extern const char* const NielsenWatermarkMetadataEpisodeId;
extern const char* const NielsenWatermarkMetadataHDContent;
extern const char* const NielsenWatermarkMetadataApplicationName;
extern const char* const NielsenWatermarkMetadataApplicationVersion;
extern const char* const NielsenWatermarkMetadataAdvertiserName;
extern const char* const NielsenWatermarkMetadataAdvertiserId;
extern const char* const NielsenWatermarkMetadataAgencyName;
extern const char* const NielsenWatermarkMetadataAgencyId;
extern const char* const NielsenWatermarkMetadataBrandName;
extern const char* const NielsenWatermarkMetadataBrandId;
extern const char* const NielsenWatermarkMetadataClientMediaName;
extern const char* const NielsenWatermarkMetadataClientId;
extern const char* const NielsenWatermarkMetadataCommercialDistributor;
extern const char* const NielsenWatermarkMetadataCommercialType;
extern const char* const NielsenWatermarkMetadataDuration;
extern const char* const NielsenWatermarkMetadataIntendedUse;
extern const char* const NielsenWatermarkMetadataLanguageTypePrimary;
extern const char* const NielsenWatermarkMetadataLanguageTypeSecondary;
extern const char* const NielsenRtVodWatermarkType;
extern const char* const NielsenWatermarkMetadataClientName;
namespace AudioOffsetAnalyzer {
extern const char* const Offset;
extern const char* const Strength;
} // namespace AudioOffsetAnalyzer
namespace AudioPsnrAnalyzer {
extern const char* const Offset;
extern const char* const Psnr;
} // namespace AudioPsnrAnalyzer
namespace QuickSyncCompressor {
extern const char* const Profile;
extern const char* const Level;
extern const char* const TargetUsage;
extern const char* const GopPicSize;
extern const char* const GopRefDist;
extern const char* const GopOptFlag;
extern const char* const IdrInterval;
extern const char* const RateControlMethod;
extern const char* const QPI;
extern const char* const QPP;
extern const char* const QPB;
extern const char* const Quality;
} // namespace QuickSyncCompressor
} // namespace CodeBookProperty

// How a key's value is laid out in the bag, where the library fixes it.
enum class PropertyLayout : int32_t {
    Unspecified = 0, // no component of the library reads or writes it
    Boolean,         // 1 byte, 0 false
    Byte,            // 1 byte
    Int16,           // 2 bytes, host order
    Int32,           // 4 bytes, host order
    Int64,           // 8 bytes, host order
    Int32Or64,       // 4 or 8 bytes, host order, as the component in use reads it
    FourCharCode,    // 4 bytes, first character first
    Text,            // UTF-8, no terminator
    ByteArray,       // bytes as given
};

// One constant of the key families.
struct PropertyKey {
    const char* family;      // "CodeBookProperty"
    const char* name;        // within the family: "VideoConverter::Width"
    const char* const* keys; // the constant itself, or the first key of an array constant
    int count;               // 1, or the number of keys of an array constant
    PropertyLayout layout;
    int length;              // the fixed value length in bytes, 0 when it varies or is not fixed
    const char* displayName; // the display name of accessor tables, null when none

    // The key at index (0 for a single key); null outside the constant.
    const char* GetKey(int index) const { return index >= 0 && index < count ? keys[index] : nullptr; }
};

// Every constant of the families, in the order they are declared.
class PropertyKeys {
public:
    static int GetCount();
    // Null outside 0..GetCount()-1.
    static const PropertyKey* Get(int index);
    // By qualified name, "CodeBookProperty::VideoConverter::Width"; null when unknown.
    static const PropertyKey* FindByName(const char* qualifiedName);
    // The constant holding the key string, across all families; index (when
    // given) receives the key's place in an array constant, else 0.
    static const PropertyKey* FindByKey(const char* key, int* index = nullptr);
    // Number of constants declared in the family.
    static int GetFamilyCount(const char* family);
};

} // namespace Orvelle::Kiv
