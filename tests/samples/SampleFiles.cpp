#include "SampleFiles.h"

#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "RObject.h"
#include "Result.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace Orvelle::Kiv;

namespace samples {

namespace {

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        fields.push_back(field);
    return fields;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

double Seconds(const std::string& field) {
    return field == "-" ? std::nan("") : std::stod(field);
}

std::string Code(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>(code >> shift & 0xFF);
    return text;
}

// One kind of track read from its reader: the properties when indexing began, then every sample.
struct Kind {
    const char* name;
    int count;
    std::vector<Track>* tracks;
};

struct TrackState {
    int64_t timeScale = 1;
    int64_t gap = 0, presented = 0;
    bool seenData = false, ended = false;
    int64_t declared = 0;
};

template <typename Properties> void Describe(Properties* properties, TrackState& state) {
    RObject<Properties> held(properties);
    if (properties == nullptr) return;
    state.timeScale = properties->GetTimeScale() > 0 ? properties->GetTimeScale() : 1;
    state.declared = properties->GetDuration();
}

// Counts one sample into its track: a sample without data before the first with data is the
// track's late start; after it, every sample presents its time.
void Count(CMediaSample* sample, long long packets, TrackState& state, Track& track) {
    if (!sample->HasDataReference() && !state.seenData) {
        state.gap += sample->GetDuration();
        return;
    }
    if (sample->HasDataReference()) {
        state.seenData = true;
        track.packets += packets;
    }
    state.presented += sample->GetCompositionDuration();
}

std::string Failure(const char* stage, int result) {
    return std::string("refused ") + stage + " " + StringConstantForResult(result);
}

// Loads the sample's bytes through the reader: they must load, and hold something. (Their count
// may differ from what the sample names in the file: a reader may hand out a frame's payload
// without its header, or a picture with its start codes rewritten.)
template <typename Loader> std::string Load(CMediaSample* sample, Loader load) {
    if (!sample->HasDataReference()) return {};
    const int result = load();
    if (result < 0) return Failure("data", result);
    RObject<CMediaSampleDataReference> after(sample->GetDataReference());
    if (after == nullptr || after->GetLength() <= 0) return "refused data empty";
    return {};
}

} // namespace

std::map<std::string, Reference> ReadReferences(const std::string& file, std::string& problem) {
    std::map<std::string, Reference> references;
    std::ifstream in(file);
    if (!in) {
        problem = "cannot read " + file;
        return references;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = Split(line, '\t');
        try {
            if (f.size() == 3 && f[0] == "error") {
                references[f[1]].error = f[2];
            } else if (f.size() == 5 && f[0] == "file") {
                Reference& r = references[f[1]];
                r.format = f[2];
                r.duration = Seconds(f[3]);
                r.start = Seconds(f[4]);
            } else if (f.size() == 11 && f[0] == "stream") {
                ReferenceStream s;
                s.type = f[3];
                s.codec = f[4];
                s.packets = f[5] == "-" ? -1 : std::stoll(f[5]);
                s.start = Seconds(f[6]);
                s.duration = Seconds(f[7]);
                s.counted = Seconds(f[8]);
                s.attached = f[9] == "1";
                references[f[1]].streams.push_back(s);
            } else {
                throw std::invalid_argument("columns");
            }
        } catch (const std::exception&) {
            problem = file + ":" + std::to_string(number) + ": not a reference line";
            return {};
        }
    }
    return references;
}

std::map<std::string, Row> ReadTable(const std::string& file, std::string& problem) {
    std::map<std::string, Row> rows;
    std::ifstream in(file);
    if (!in) {
        problem = "cannot read " + file;
        return rows;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (Trim(line).empty() || Trim(line)[0] == '#') continue;
        const std::vector<std::string> f = Split(line, '|');
        const std::string where = file + ":" + std::to_string(number) + ": ";
        if (f.size() < 2 || f.size() > 4) {
            problem = where + "a row is \"path | outcome | reason | options\"";
            return {};
        }
        const std::string path = Trim(f[0]);
        Row row;
        row.outcome = Trim(f[1]);
        row.reason = f.size() > 2 ? Trim(f[2]) : "";
        const std::string options = f.size() > 3 ? Trim(f[3]) : "";
        if (!options.empty() && options != "counted") {
            problem = where + "unknown option \"" + options + "\"";
            return {};
        }
        row.counted = options == "counted";
        row.line = number;
        if ((row.outcome != "match" || row.counted) && row.reason.empty()) {
            problem = where + path + " needs its reason";
            return {};
        }
        if (!rows.emplace(path, row).second) {
            problem = where + path + " has two rows";
            return {};
        }
    }
    return rows;
}

Reading ReadFile(const std::string& path) {
    Reading out;
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerReader> reader(CContainerReader::Create(name));
    if (reader == nullptr) {
        out.refused = "no-reader";
        return out;
    }
    out.reader = Code(reader->GetType());
    int result = reader->BeginIndex();
    if (result < 0) {
        reader->EndIndex();
        out.refused = Failure("open", result);
        return out;
    }
    Kind kinds[] = {{"video", reader->GetVideoMediaCount(), &out.video},
                    {"audio", reader->GetAudioMediaCount(), &out.audio},
                    {"subtitle", reader->GetSubtitleMediaCount(), &out.subtitle}};
    std::vector<TrackState> states[3];
    for (int k = 0; k < 3; ++k) {
        kinds[k].tracks->resize(static_cast<size_t>(std::max(kinds[k].count, 0)));
        states[k].resize(kinds[k].tracks->size());
        for (int i = 0; i < kinds[k].count; ++i) {
            TrackState& state = states[k][static_cast<size_t>(i)];
            if (k == 0) Describe(reader->GetVideoProperties(i), state);
            if (k == 1) Describe(reader->GetAudioProperties(i), state);
            if (k == 2) Describe(reader->GetSubtitleProperties(i), state);
        }
    }

    // Taken as the indexer takes them: whatever each track has ready, one sample a track a pass,
    // so that one full queue never holds the reader's thread. A reader that neither ends nor
    // fails within a minute hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        bool all = true, took = false;
        for (int k = 0; k < 3 && out.refused.empty(); ++k) {
            for (int i = 0; i < kinds[k].count && out.refused.empty(); ++i) {
                TrackState& state = states[k][static_cast<size_t>(i)];
                Track& track = (*kinds[k].tracks)[static_cast<size_t>(i)];
                if (state.ended) continue;
                all = false;
                if (k == 0 && reader->IsVideoReady(i)) {
                    CVideoSample* sample = nullptr;
                    if ((result = reader->ReadVideoSample(i, sample)) < 0) {
                        out.refused = Failure("read", result);
                        break;
                    }
                    RObject<CVideoSample> held(sample);
                    took = true;
                    if (sample == nullptr) {
                        state.ended = true;
                        continue;
                    }
                    Count(sample, 1, state, track);
                    out.refused = Load(sample, [&] { return reader->ReadVideoData(i, sample); });
                } else if (k == 1 && reader->IsAudioReady(i)) {
                    CAudioSample* sample = nullptr;
                    if ((result = reader->ReadAudioSample(i, sample)) < 0) {
                        out.refused = Failure("read", result);
                        break;
                    }
                    RObject<CAudioSample> held(sample);
                    took = true;
                    if (sample == nullptr) {
                        state.ended = true;
                        continue;
                    }
                    Count(sample, sample->GetPackets(), state, track);
                    if (sample->HasDataReference() && sample->GetFrames() != 1) track.plain = false;
                    out.refused = Load(sample, [&] { return reader->ReadAudioData(i, sample); });
                } else if (k == 2 && reader->IsSubtitleReady(i)) {
                    CSubtitleSample* sample = nullptr;
                    if ((result = reader->ReadSubtitleSample(i, sample)) < 0) {
                        out.refused = Failure("read", result);
                        break;
                    }
                    RObject<CSubtitleSample> held(sample);
                    took = true;
                    if (sample == nullptr) {
                        state.ended = true;
                        continue;
                    }
                    Count(sample, 1, state, track);
                    out.refused = Load(sample, [&] { return reader->ReadSubtitleData(i, sample); });
                }
            }
        }
        if (all || !out.refused.empty()) break;
        if (std::chrono::steady_clock::now() > deadline) {
            out.refused = "hangs";
            break;
        }
        if (!took) reader->WaitForMedia(100);
    }
    reader->EndIndex();
    for (int k = 0; k < 3; ++k) {
        for (size_t i = 0; i < kinds[k].tracks->size(); ++i) {
            const TrackState& state = states[k][i];
            Track& track = (*kinds[k].tracks)[i];
            const double scale = static_cast<double>(state.timeScale);
            track.start = static_cast<double>(state.gap) / scale;
            track.duration = static_cast<double>(state.presented) / scale;
            track.declared = state.declared > 0 ? static_cast<double>(state.declared) / scale : -1;
        }
    }
    return out;
}

std::string Outcome(const Reading& reading, const Reference& reference, bool counted) {
    if (!reading.refused.empty()) return reading.refused;
    if (!reference.error.empty()) return "unreferenced";
    std::string aspects;
    const struct {
        const char* type;
        char letter;
        const std::vector<Track>* tracks;
        long long slack; // packets either way
    } kinds[] = {{"video", 'v', &reading.video, 1},
                 {"audio", 'a', &reading.audio, 2},
                 {"subtitle", 's', &reading.subtitle, 1}};
    // A file's time line begins at 0, but an MPEG system stream's clock begins anywhere: there
    // times count from the earliest start among the tracks compared (a data stream ffprobe reads,
    // such as SCTE-35 cues, may begin earlier). The whole lasts until the last of them ends.
    const bool clocked = reference.format == "mpegts" || reference.format == "mpeg";
    double first = clocked ? -1 : 0, end = -1;
    for (const ReferenceStream& s : reference.streams) {
        if (!clocked || s.attached || (s.type != "video" && s.type != "audio" && s.type != "subtitle") ||
            std::isnan(s.start))
            continue;
        if (first < 0 || s.start < first) first = s.start;
    }
    for (const ReferenceStream& s : reference.streams) {
        const double d = counted ? s.counted : s.duration;
        if (s.attached || std::isnan(s.start) || first < 0 || !(d >= 0)) continue;
        if (s.type == "video" || s.type == "audio" || s.type == "subtitle")
            end = std::max(end, s.start - first + d);
    }
    for (const auto& kind : kinds) {
        std::vector<const ReferenceStream*> streams;
        for (const ReferenceStream& s : reference.streams)
            if (s.type == kind.type && !s.attached) streams.push_back(&s);
        if (streams.size() != kind.tracks->size()) {
            aspects += std::string(" tracks.") + kind.type;
            continue;
        }
        for (size_t i = 0; i < streams.size(); ++i) {
            const ReferenceStream& s = *streams[i];
            const Track& t = (*kind.tracks)[i];
            const std::string name = std::string(1, kind.letter) + std::to_string(i);
            // Sound as plain samples comes in packets of ffprobe's own choosing: only its length
            // counts. So does ADPCM in a WAV file: ffprobe cuts its data into packets of a few
            // blocks by size, where the reader counts the blocks themselves.
            const bool pcm = s.codec.rfind("pcm_", 0) == 0 ||
                             (kind.letter == 'a' && t.plain && t.packets > 0) ||
                             (reference.format == "wav" && s.codec.rfind("adpcm_", 0) == 0);
            const double start = !std::isnan(s.start) && first >= 0 ? s.start - first : 0;
            double duration = counted ? s.counted : s.duration;
            if (!(duration >= 0) && reference.duration >= 0) duration = reference.duration - start;
            const double perPacket =
                s.packets > 0 && duration > 0 ? duration / static_cast<double>(s.packets) : 0;
            const double slack = pcm             ? 0.002
                                 : perPacket > 0 ? static_cast<double>(kind.slack) * perPacket + 0.001
                                                 : 0.05;
            if (!pcm && s.packets >= 0 && std::llabs(t.packets - s.packets) > kind.slack)
                aspects += " " + name + ".packets";
            if (duration >= 0 && std::fabs(t.duration - duration) > slack)
                aspects += " " + name + ".duration";
            if (std::fabs(t.start - start) > slack) aspects += " " + name + ".start";
            if (t.declared > 0 && !(duration >= 0 && std::fabs(t.declared - duration) <= slack) &&
                !(end >= 0 && std::fabs(t.declared - end) <= slack) &&
                !(!counted && reference.duration >= 0 && std::fabs(t.declared - reference.duration) <= slack))
                aspects += " " + name + ".declared";
        }
    }
    return aspects.empty() ? "match" : "differs" + aspects;
}

std::string Describe(const Reading& reading, const Reference& reference) {
    std::ostringstream out;
    out.precision(6);
    out << std::fixed;
    out << "reader '" << reading.reader << "'";
    if (!reading.refused.empty()) out << " " << reading.refused;
    out << "\n";
    const struct {
        const char* type;
        const std::vector<Track>* tracks;
    } kinds[] = {{"video", &reading.video}, {"audio", &reading.audio}, {"subtitle", &reading.subtitle}};
    for (const auto& kind : kinds)
        for (const Track& t : *kind.tracks)
            out << "  read   " << kind.type << ": " << t.packets << " packets, start " << t.start
                << ", duration " << t.duration << ", declared " << t.declared << "\n";
    if (!reference.error.empty()) out << "  ffprobe: " << reference.error << "\n";
    for (const ReferenceStream& s : reference.streams)
        out << "  ffprobe " << s.type << " " << s.codec << (s.attached ? " (attached)" : "") << ": "
            << s.packets << " packets, start " << s.start << ", duration " << s.duration << ", counted "
            << s.counted << "\n";
    out << "  ffprobe file: start " << reference.start << ", duration " << reference.duration << "\n";
    return out.str();
}

} // namespace samples
