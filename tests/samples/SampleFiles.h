#pragma once

// Real media files read through the container catalogue as the running program has it, set
// against what ffprobe reads from them (references made by make-references) and against the
// table of what is expected of each file.
#include <map>
#include <string>
#include <vector>

namespace samples {

// One stream as ffprobe reads it; times in seconds, NaN where ffprobe gives none.
struct ReferenceStream {
    std::string type; // "video", "audio", "subtitle", "data"...
    std::string codec;
    long long packets = -1;
    double start = 0, duration = 0, counted = 0;
    bool attached = false; // a picture attached to the file, not a track
};

struct Reference {
    std::string error;  // ffprobe's message when it reads nothing
    std::string format; // ffprobe's name of the file's format ("mpegts")
    double duration = 0, start = 0;
    std::vector<ReferenceStream> streams;
};

// path (relative to the samples folder) -> what ffprobe reads there.
std::map<std::string, Reference> ReadReferences(const std::string& file, std::string& problem);

// What the table expects of one file.
struct Row {
    std::string outcome;  // "match", "differs a0.duration ...", "refused open RESULT_...", "no-reader"...
    std::string reason;   // why a file does not match (required unless it does)
    bool counted = false; // the reference's durations are its packets' own span (ffprobe misreads it)
    int line = 0;
};
std::map<std::string, Row> ReadTable(const std::string& file, std::string& problem);

// One track as the reader hands it out; times in seconds.
struct Track {
    long long packets = 0; // samples with data (compressed audio: their packets)
    double start = 0;      // the leading gap before the first sample with data
    double duration = 0;   // what the samples with data present
    double declared = -1;  // the track's own duration, where it declares one
    bool plain = true;     // every sample with data holds single-frame packets (plain PCM)
};

struct Reading {
    std::string refused; // "no-reader", "refused open RESULT_...", ... ; empty when read to the end
    std::string reader;  // the chosen reader's code
    std::vector<Track> video, audio, subtitle;
};

// Probes the file through the registered readers, reads every sample of every track, loads its
// bytes and ends the index.
Reading ReadFile(const std::string& path);

// "match", "differs <aspects>", or the reading's refusal; "unreferenced" for a file that ffprobe
// cannot read but a reader reads to its end.
std::string Outcome(const Reading& reading, const Reference& reference, bool counted);

// What was read and what ffprobe read, for a failure message.
std::string Describe(const Reading& reading, const Reference& reference);

} // namespace samples
