#include "MediaTestFiles.h"

#include "FixtureFiles.h"

#include "CString.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Mpeg4/CMovContainerReader.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <sstream>

namespace MediaTest {

TempFolder::TempFolder(const char* prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) ADD_FAILURE() << "no temporary folder";
    path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    std::array<char, 4096> buffer;
    size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    const int status = pclose(pipe);
    if (status != 0) ADD_FAILURE() << "command failed (" << status << "): " << command << "\n" << output;
    return output;
}

std::string SharedMadeFile(const std::string& command, const std::string& extension) {
    std::string why;
    const std::string file = halvane_test::FixtureFile(command, extension, &why);
    if (file.empty()) ADD_FAILURE() << why;
    return file;
}

void MadeFile(const std::string& command, const std::string& path) {
    const std::string file = SharedMadeFile(command, std::filesystem::path(path).extension().string());
    if (file.empty()) return;
    std::error_code error;
    std::filesystem::copy_file(file, path, std::filesystem::copy_options::overwrite_existing, error);
    if (error) ADD_FAILURE() << "cannot copy " << file << " to " << path << ": " << error.message();
}

std::string SamplesFolder() {
    namespace fs = std::filesystem;
    static const fs::path folder = [] {
        if (const char* set = std::getenv("HALVANE_MEDIA_SAMPLES"); set != nullptr && *set != '\0')
            return fs::path(set);
        // Up from the test program, which lies in the build tree of the checkout.
        std::error_code error;
        for (fs::path at = fs::read_symlink("/proc/self/exe", error).parent_path(); !at.empty();
             at = at.parent_path()) {
            if (fs::is_directory(at / "shared" / "media-samples", error))
                return at / "shared" / "media-samples";
            if (at == at.root_path()) break;
        }
        return fs::path();
    }();
    return folder.string();
}

std::string SampleFile(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path folder = SamplesFolder();
    const fs::path file = folder / name;
    std::error_code error;
    if (folder.empty() || !fs::is_regular_file(file, error))
        ADD_FAILURE() << "no media sample " << name << " (set HALVANE_MEDIA_SAMPLES to the samples' folder)";
    return file.string();
}

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using namespace Orvelle::Kiv;

CContainerReader* OpenFile(const std::string& path) {
    CContainerReader* reader = nullptr;
    if (path.size() > 4 && path.substr(path.size() - 4) == ".mov")
        reader = new CMovContainerReader();
    else
        reader = new CMpeg4ContainerReader();
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    EXPECT_EQ(reader->SetContext(context), 0);
    return reader;
}

CIndexer* IndexFile(const std::string& path) {
    RObject<CContainerReader> reader(OpenFile(path));
    return IndexReader(reader);
}

CIndexer* IndexReader(CContainerReader* reader) {
    CIndexer* indexer = CIndexer::Create(reader);
    EXPECT_EQ(indexer->Begin(true), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (indexer->GetState() != CIndexer::StateDone && indexer->GetState() != CIndexer::StateFail &&
           std::chrono::steady_clock::now() < deadline)
        indexer->WaitForIndex(100);
    EXPECT_EQ(indexer->GetState(), CIndexer::StateDone) << "the index did not finish within 60 s";
    return indexer;
}

Probe ProbeFile(const std::string& path) {
    Probe probe;
    std::istringstream lines(RunCommand(
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_type,codec_name,nb_read_frames,duration,sample_rate,channels -of compact=p=0 " +
        path));
    std::string line;
    while (std::getline(lines, line)) {
        auto field = [&](const std::string& key) {
            const size_t at = line.find(key + "=");
            if (at == std::string::npos) return std::string();
            const size_t from = at + key.size() + 1;
            return line.substr(from, line.find('|', from) - from);
        };
        const std::string type = field("codec_type");
        if (type == "video" && probe.videoCodec.empty()) {
            probe.videoCodec = field("codec_name");
            probe.frames = std::atoi(field("nb_read_frames").c_str());
            probe.videoDuration = std::atof(field("duration").c_str());
        } else if (type == "audio" && probe.audioCodec.empty()) {
            probe.audioCodec = field("codec_name");
            probe.audioDuration = std::atof(field("duration").c_str());
            probe.sampleRate = std::atoi(field("sample_rate").c_str());
            probe.channels = std::atoi(field("channels").c_str());
        }
    }
    return probe;
}

Orvelle::Kiv::CAssetReader2* OpenIndexed(const std::string& path) {
    using namespace Orvelle::Kiv;
    RObject<CString> name(new CString(path.c_str()));
    CAssetReader2* reader = CAssetReader2::Create(name);
    if (reader == nullptr) return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reader->GetIndexerFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(reader->GetIndexerFinished());
    return reader;
}

} // namespace MediaTest
