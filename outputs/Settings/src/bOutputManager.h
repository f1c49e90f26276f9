#pragma once

#include "OutputTarget.h"
#include "moStream.h"
#include "zString.h"

#include <map>
#include <vector>

class bMediaDisplay;
class moDestination;
class moOutputAccessor;
class zRecord;
struct _job;

// Update kinds of UpdateSessionDestination.
constexpr mo_output_update kOutputUpdateStart = 1;
constexpr mo_output_update kOutputUpdateStop = 2;
constexpr mo_output_update kOutputUpdateUpdate = 3;

// Output types the application uses.
constexpr mo_output kOutputRecordToDisk = 1;
constexpr mo_output kOutputBroadcast = 2;
constexpr mo_output kOutputVirtualCamera = 4;
constexpr mo_output kOutputPlugIn = 5;
constexpr mo_output kOutputReplay = 6;

// What GetAllStatistics fills in.
struct b_output_stats {
    long long broadcast_elapsed = 0; // microseconds
    long long record_elapsed = 0;
    zString broadcast_elapsed_text;
    zString record_elapsed_text;
    float frame_rate = -1.0f;
    float cpu_load = 0.0f;
    float memory_use = 0.0f;
    int data_rate = 0; // bytes
};

// Turns the program output of one document into running outputs: sessions
// over the document's program display, holding movie outputs (written by the
// movie-file plug-ins) and output-target outputs (written by the application),
// whose streams the render engine's consumers feed. No lock of its own: the
// owner calls it under one critical section.
class bOutputManager {
public:
    // Session start flag: attach the consumers without clock start times.
    static constexpr unsigned kStartWithoutClockTimes = 2;

    bOutputManager();
    // Ends every session, then releases the factories.
    ~bOutputManager();
    bOutputManager(const bOutputManager&) = delete;
    bOutputManager& operator=(const bOutputManager&) = delete;

    // -22 without outID.
    int CreateEmptySession(bMediaDisplay* display, int* outID, int streamErrorObserver);
    int AddOutputToSession(int id, const zRecord& presetMedia, const char* name);
    int CreateOutputTargetOutputs(int id, const OutputTarget::create_record* records,
                                  const char* const* names, int count);
    bool HasAvailableOutputTypeForPreset(int id, mo_output type, const char* name);
    int GetOutputCount(int id);
    int SetAllEncodingFormatsSessionMightPerform(int id, const zRecord& formats);
    int StartSession(int id, unsigned flags);
    int UpdateSessionDestination(int id, const char* name, const moOutputAccessor& destination,
                                 const zRecord* annotations, mo_output_update kind, zRecord& error,
                                 bool* removed);
    bool IsOutputActive(int id, const moOutputAccessor& destination);
    int DestinationsForSession(int id);
    int GetSessionDestinationByIdx(int id, int index, zRecord& out, zString& name);
    int InsertMetaDataIntoStream(int id, int uniqueID, int mediaType, const zRecord& metadata);
    bool OutputDoesAutoReconnectOnError(int id, int uniqueID, int error);
    int OutputRPC(int id, int uniqueID, zRecord& request, zRecord& reply);
    int OutputStatisticsControl(int id, int uniqueID, zRecord& request, zRecord& reply);
    int GetAllStatistics(int id, b_output_stats* out);
    // -22 when there is no such session.
    int EndSession(int id);
    // Takes over the caller's reference.
    void AddOutputTargetFactory(OutputTargetFactory* factory);
    void SetStatisticsObserver(int observerID) { fStatisticsObserver = observerID; }

    bool ConsumersAttached() const { return fConsumersAttached; }

    // "<path without extension>_<counter>.<extension>"; the counter moves on.
    static int CreateIncrementedFileName(const char* path, int& counter, zString& out);
    // The address a player opens for a streaming destination; -1 (with a
    // placeholder text) for any other destination.
    static int CreateRTSPString(const moOutputAccessor& destination, zString& out);
    // Opens the stream's address with the desktop's player for it (xdg-open): 0, or -1 without
    // an address or when the desktop could not be asked.
    static int OpenStreamInQuickTimePlayer(const moOutputAccessor& destination);
    static int OpenStreamInQuickTimePlayer(const char* url);
    // The script that opens url in the player, the url quoted as a literal.
    static void PlayerScriptForURL(const char* url, zString& out);
    static int CreateOneLineDestinationSummaryString(zString& out, const char* name,
                                                     const moOutputAccessor& destination,
                                                     const zRecord* settings,
                                                     const std::vector<moDestination*>& destinations,
                                                     bool flag);
    // Milliseconds since the start of the current month (UTC) to the given
    // time in microseconds since 1970.
    static double AbsoluteTimeBaseAt(long long microseconds);

private:
    _job* find(int id) const;

    std::map<int, _job*> fSessions;
    bool fConsumersAttached = false;
    int fStatisticsObserver = 0;
    std::vector<OutputTargetFactory*> fFactories;

    friend struct _job;
};
