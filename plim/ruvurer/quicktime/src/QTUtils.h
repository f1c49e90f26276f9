#pragma once

// The routines the QuickTime export bundle exports for the QuickTime movie
// writer and its own panel: format identity, default codecs, the GUI
// descriptions of this bundle, bit-rate estimates and destination summaries.
#include "zString.h"

#include <string>

class moOutputAccessor;
class zRecord;

#define QT_EXPORT __attribute__((visibility("default")))

// The codec name that means no compression.
extern "C" QT_EXPORT const char* const kStringForNoneCodec;
// Key of an audio-rate menu item.
extern "C" QT_EXPORT const char* const kAudioRate;
// Key of a frame-rate menu item.
extern "C" QT_EXPORT const char* const kFPS;
// Command prefix of a target bit-rate item.
extern "C" QT_EXPORT const char* const kTargetBitRate;

// One row of the AAC rate tables: for a bit rate (kbit/s) the sample rates it
// allows, or for a sample rate the bit rates; rows end with a 0 key.
struct QTAACRateRow {
    long key;
    long lowest;
    long highest;
    long preferred;
};
extern "C" QT_EXPORT const QTAACRateRow kAACMonoBitRates[];
extern "C" QT_EXPORT const QTAACRateRow kAACStereoBitRates[];
extern "C" QT_EXPORT const QTAACRateRow kAACMonoSampleRates[];
extern "C" QT_EXPORT const QTAACRateRow kAACStereoSampleRates[];
// The row of that key, or null.
QT_EXPORT const QTAACRateRow* QTFindAACRow(const QTAACRateRow* table, long key);

class QT_EXPORT QTUtils {
public:
    // Error codes of the routines.
    enum : int {
        kErrNullOut = -22,
        kErrNoCodecOut = -3097,
        kErrNoVideoCodec = -3099,
        kErrUnknownTransport = -3100,
        kErrUnknownOutputType = -3101,
        kErrPathNotString = -3102,
        kErrPathNotURL = -3103,
        kErrAliasNoPath = -3104,
        kErrAliasNoTarget = -3105
    };
    // The file name of this bundle inside the movie writer's plug-ins folder.
    static constexpr const char* kBundleName = "quelmark.bundle";
    // The movie-writer bundle whose plug-ins folder holds this one.
    static constexpr const char* kWriterBundle = "QuickTime.bundle";

    static int FormatID() { return 2; }
    static const char* FormatName() { return "QuickTime"; }
    // A GUI description of this bundle, parsed; null when it cannot be read.
    static zRecord* LoadGUI(const char* pluginPath, const char* fileName);
    static void GUIResourcePath(const char* pluginPath, const char* fileName, zString& out);
    static void GUIPluginPath(zString& out);
    static int StartMovies();
    static void StopMovies() {}
    static bool Started();
    static int FindAudioCodec(const char* name, unsigned* out);
    static int FindVideoCodecForFormat(unsigned format, unsigned* out);
    static bool GetFileExtension(int track, zString& out);
    // Bits per second of a preset's enabled tracks.
    static int GetEstimatedBitRate(const zRecord& settings, int* out);
    static int GenerateDestinationSummaryString(const moOutputAccessor& destination, zString& out);
    static int GetAliasResolvedPath(zString& path);

    // Where this bundle's code was loaded from ("" when it cannot be told).
    static std::string OwnCodePath();
};

// "rtsp://" URL "/" location, with ".sdp" added once when a location is set.
QT_EXPORT void get_rtsp_url(const moOutputAccessor& destination, zString& out);
