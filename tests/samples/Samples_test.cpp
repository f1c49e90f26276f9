// Every file of the folder of real media samples (files other projects made with other tools) is
// opened through the container catalogue as the running program has it: the main application's
// registration list, then the companion list that the screen-capture plug-in adds. Every sample
// of every track is read and its bytes loaded, and the tracks are set against what ffprobe reads
// (data/references.txt, made by make-references) and against the table of what each file is
// expected to give (data/expected.txt): a file that matches, or the way it differs, with its
// reason. A new difference fails, and so does a file that now reads right but is listed otherwise.
//
// One suite a folder of samples (one CTest entry each), one case a file. HALVANE_MEDIA_SAMPLES,
// HALVANE_SAMPLES_REFERENCES and HALVANE_SAMPLES_TABLE name another folder, references and
// table; HALVANE_SAMPLES_WRITE_TABLE=FILE writes the table as this run found it (reasons kept
// where the outcome did not change) for a maintainer to review; HALVANE_SAMPLES_VERBOSE=1 prints
// what every file gave.
#include "SampleFiles.h"

#include "KivcoreRegistration.h"
#include "MediaTestFiles.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace {

std::string Setting(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0 ? value : otherwise;
}

std::string Folder() {
    return MediaTest::SamplesFolder();
}

// The files of the folder, by path below it; the folder's own texts are not samples.
std::vector<std::string> SampleNames() {
    std::vector<std::string> names;
    std::error_code error;
    const std::filesystem::path root(Folder());
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file()) continue;
        const std::string name = std::filesystem::relative(it->path(), root).string();
        if (name == "README.md" || name.rfind("LICENSE", 0) == 0) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Expectations {
    std::map<std::string, samples::Reference> references;
    std::map<std::string, samples::Row> rows;
    std::string problem;
};

const Expectations& Expected() {
    static const Expectations expected = [] {
        Expectations e;
        e.references = samples::ReadReferences(
            Setting("HALVANE_SAMPLES_REFERENCES", HALVANE_TEST_DATA "/references.txt"), e.problem);
        if (e.problem.empty())
            e.rows = samples::ReadTable(Setting("HALVANE_SAMPLES_TABLE", HALVANE_TEST_DATA "/expected.txt"),
                                        e.problem);
        return e;
    }();
    return expected;
}

void RegisterCatalogue() {
    static const bool registered = [] {
        Orvelle::Kiv::AddHalvaneComponentDependancies(nullptr);
        Orvelle::Kiv::AddGlimmerpostComponentDependancies(nullptr);
        return true;
    }();
    (void)registered;
}

// The rows this run found, when asked to write them.
std::map<std::string, std::string>& FoundRows() {
    static std::map<std::string, std::string> rows;
    return rows;
}

class TableWriter : public testing::Environment {
public:
    void TearDown() override {
        const std::string file = Setting("HALVANE_SAMPLES_WRITE_TABLE", "");
        if (file.empty() || FoundRows().empty()) return;
        std::ofstream out(file);
        for (const auto& [name, row] : FoundRows())
            out << row << "\n";
    }
};
[[maybe_unused]] testing::Environment* const tableWriter = testing::AddGlobalTestEnvironment(new TableWriter);

class SampleFile : public testing::Test {
public:
    explicit SampleFile(std::string name) : name(std::move(name)) {}

    void TestBody() override {
        const Expectations& expected = Expected();
        ASSERT_EQ(expected.problem, "");
        RegisterCatalogue();
        const auto reference = expected.references.find(name);
        ASSERT_TRUE(reference != expected.references.end())
            << name << " has no reference: run tests/samples/make-references on the folder";
        const auto row = expected.rows.find(name);
        const bool counted = row != expected.rows.end() && row->second.counted;
        const samples::Reading reading = samples::ReadFile(Folder() + "/" + name);
        const std::string outcome = samples::Outcome(reading, reference->second, counted);
        if (!Setting("HALVANE_SAMPLES_VERBOSE", "").empty())
            std::printf("%s: %s\n%s", name.c_str(), outcome.c_str(),
                        samples::Describe(reading, reference->second).c_str());
        if (!Setting("HALVANE_SAMPLES_WRITE_TABLE", "").empty()) {
            const bool same = row != expected.rows.end() && row->second.outcome == outcome;
            FoundRows()[name] = name + " | " + outcome + " | " + (same ? row->second.reason : "") +
                                (counted ? " | counted" : "");
        }
        ASSERT_TRUE(row != expected.rows.end())
            << name << " has no row in the table; it reads as \"" << outcome << "\":\n"
            << samples::Describe(reading, reference->second);
        EXPECT_EQ(outcome, row->second.outcome)
            << name << " (table line " << row->second.line << ": " << row->second.reason << ")\n"
            << samples::Describe(reading, reference->second);
    }

private:
    std::string name;
};

// "Samples" and the folder's name ("SamplesMp4"); the file's name with every character a case
// name cannot hold made '_'.
std::string SuiteName(const std::string& name) {
    const size_t slash = name.find('/');
    std::string folder = slash == std::string::npos ? "Top" : name.substr(0, slash);
    folder[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(folder[0])));
    return "Samples" + folder;
}

std::string CaseName(const std::string& name) {
    std::string file = name.substr(name.find('/') == std::string::npos ? 0 : name.find('/') + 1);
    for (char& c : file)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return file;
}

[[maybe_unused]] const bool registered = [] {
    for (const std::string& name : SampleNames())
        testing::RegisterTest(SuiteName(name).c_str(), CaseName(name).c_str(), nullptr, nullptr, __FILE__,
                              __LINE__, [name]() -> testing::Test* { return new SampleFile(name); });
    return true;
}();

} // namespace

// The table and the references name the files that are there, and no other.
TEST(SamplesTable, NamesEveryFileOfTheFolder) {
    const std::vector<std::string> names = SampleNames();
    ASSERT_FALSE(names.empty()) << "no media samples in " << Folder();
    const Expectations& expected = Expected();
    ASSERT_EQ(expected.problem, "");
    const std::set<std::string> there(names.begin(), names.end());
    for (const auto& [name, row] : expected.rows)
        EXPECT_TRUE(there.count(name))
            << "table line " << row.line << " names " << name << ", not in " << Folder();
    for (const auto& [name, reference] : expected.references)
        EXPECT_TRUE(there.count(name)) << "the references name " << name << ", not in " << Folder();
    for (const std::string& name : names)
        EXPECT_TRUE(expected.rows.count(name)) << name << " has no row in the table";
}

// Files of kinds that other readers take, or none of these lists' readers, made by ffmpeg: the
// catalogue chooses their own reader or none, never one that bids on a stray pattern of bytes.
// Any 0xFF 0xFx 0x0y looks like a free-format MPEG audio header, which has no frame length: each
// file also goes with such bytes in its first 2 KB (in FLAC an application block, elsewhere
// behind the kind's own start).
TEST(SamplesCatalogue, ChoosesEachKindsOwnReaderOrNone) {
    RegisterCatalogue();
    MediaTest::TempFolder folder("samplescatalogue");
    const std::string source = "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                               "-i sine=frequency=440:sample_rate=48000 -t 1 ";
    const struct {
        const char* kind;
        std::string command, extension, reader; // no reader: ""
    } cases[] = {
        {"FLAC", source + "-map 1 -c:a flac -f flac \"$OUT\"", ".flac", ""},
        {"Ogg Vorbis", source + "-map 1 -c:a libvorbis -f ogg \"$OUT\"", ".ogg", ""},
        {"Matroska", source + "-c:v mpeg4 -c:a mp2 -f matroska \"$OUT\"", ".mkv", ""},
        {"AVI", source + "-c:v mpeg4 -c:a mp2 -f avi \"$OUT\"", ".avi", "avi "},
        {"MXF", source + "-c:v mpeg2video -c:a pcm_s16le -f mxf \"$OUT\"", ".mxf", "op1a"},
    };
    const std::vector<unsigned char> stray = {0xFF, 0xF3, 0x04, 0x00};
    for (const auto& c : cases) {
        const std::string made = MediaTest::SharedMadeFile(c.command, c.extension);
        ASSERT_FALSE(made.empty()) << c.kind;
        EXPECT_EQ(samples::ReadFile(made).reader, c.reader) << c.kind;
        std::vector<unsigned char> bytes = MediaTest::ReadFile(made);
        ASSERT_GT(bytes.size(), 2048u) << c.kind;
        if (c.extension == ".flac") {
            // An application block behind the stream information (4 + 34 bytes): the id, then the bytes.
            std::vector<unsigned char> block = {
                static_cast<unsigned char>(bytes[4] & 0x80 | 2), 0, 0, 8, 'h', 'l', 'v', 'n'};
            block.insert(block.end(), stray.begin(), stray.end());
            bytes[4] &= 0x7F;
            bytes.insert(bytes.begin() + 42, block.begin(), block.end());
        } else {
            // The kind's own start stays; the pattern takes the place of four bytes further in.
            std::copy(stray.begin(), stray.end(), bytes.begin() + 1500);
        }
        const std::string path = folder.Path(std::string("stray") + c.extension);
        MediaTest::WriteFile(path, bytes);
        // (Whether the chosen reader then reads the file is the samples' table's matter.)
        EXPECT_EQ(samples::ReadFile(path).reader, c.reader) << c.kind << " with stray bytes";
    }
}
