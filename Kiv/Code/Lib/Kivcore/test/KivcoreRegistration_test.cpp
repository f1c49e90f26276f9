#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "FreshProcess.h"
#include "KivcoreCreate.h"
#include "KivcoreRegistration.h"
#include "Media/Filter/AudioCompressors/CAudioCompressor.h"
#include "Media/Filter/AudioConverters/CAudioConverter.h"
#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Filter/VideoConverters/CVideoConverter.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using K = ComponentKind;

// What each list must register, written out here rather than taken from the
// library, so that a slip in the library's tables shows.
struct Expected {
    K kind;
    char id[5];
    const char* name;
};

// The parts one after another, as one list.
template <std::size_t... N> constexpr auto Join(const Expected (&... parts)[N]) {
    std::array<Expected, (N + ...)> joined{};
    auto at = joined.begin();
    ((at = std::copy(std::begin(parts), std::end(parts), at)), ...);
    return joined;
}

// Runs that several lists share.
constexpr Expected kMpegReaders[] = {
    {K::ContainerReader, "mov ", "Mov Container Reader"},
    {K::ContainerReader, "mpg ", "Mpeg1 System Container Reader"},
    {K::ContainerReader, "m1v ", "Mpeg1 Video Container Reader"},
    {K::ContainerReader, "m2ps", "Mpeg2 Program Container Reader"},
    {K::ContainerReader, "m2ts", "Mpeg2 Transport Container Reader"},
    {K::ContainerReader, "m2v ", "Mpeg2 Video Container Reader"},
    {K::ContainerReader, "h264", "Mpeg4 Avc Container Reader"},
    {K::ContainerReader, "mp4 ", "Mpeg4 Container Reader"},
    {K::ContainerReader, "mpga", "Mpeg Audio Container Reader"},
};
constexpr Expected kHevcAndMxfReaders[] = {
    {K::ContainerReader, "hevc", "Mpeg Hevc Container Reader"},
    {K::ContainerReader, "imf ", "Mxf IMF Container Reader"},
    {K::ContainerReader, "op1a", "Mxf Op1a Container Reader"},
    {K::ContainerReader, "oe1b", "Mxf Op1b External Container Reader"},
    {K::ContainerReader, "oi1b", "Mxf Op1b Internal Container Reader"},
    {K::ContainerReader, "atom", "Mxf Op Atom Container Reader"},
    {K::ContainerReader, "oppd", "Mxf Op Proxy Container Reader"},
};
constexpr Expected kFileReaders[] = {
    {K::ContainerReader, "pavo", "Pavo Container Reader"},
    {K::ContainerReader, "wv64", "Wav64 Container Reader"},
    {K::ContainerReader, "wav ", "Wav Container Reader"},
    {K::ContainerReader, "y4m ", "Y4m Container Reader"},
    {K::ContainerReader, "yuv ", "Yuv Container Reader"},
};
constexpr Expected kWriters[] = {
    {K::ContainerWriter, "flv ", "Flv Container Writer"},
    {K::ContainerWriter, "mkv ", "Mkv Container Writer"},
    {K::ContainerWriter, "mov ", "Mov Container Writer"},
    {K::ContainerWriter, "hevc", "Mpeg Hevc Container Writer"},
    {K::ContainerWriter, "m1v ", "Mpeg1 Video Container Writer"},
    {K::ContainerWriter, "m2v ", "Mpeg2 Video Container Writer"},
    {K::ContainerWriter, "h264", "Mpeg4 Avc Container Writer"},
    {K::ContainerWriter, "mp4 ", "Mpeg4 Container Writer"},
    {K::ContainerWriter, "as02", "Mxf As02 Container Writer"},
    {K::ContainerWriter, "as03", "Mxf As03 Container Writer"},
    {K::ContainerWriter, "as11", "Mxf As11 Container Writer"},
    {K::ContainerWriter, "as12", "Mxf As12 Container Writer"},
    {K::ContainerWriter, "op1a", "Mxf Op1a Container Writer"},
    {K::ContainerWriter, "atom", "Mxf Op Atom Container Writer"},
    {K::ContainerWriter, "rd25", "Mxf Rd25 Container Writer"},
    {K::ContainerWriter, "scc ", "Scc Container Writer"},
    {K::ContainerWriter, "smts", "Simple Ts Container Writer"},
    {K::ContainerWriter, "pavo", "Pavo Container Writer"},
    {K::ContainerWriter, "y4m ", "Y4m Container Writer"},
    {K::ContainerWriter, "yuv ", "Yuv Container Writer"},
};

// AddHalvaneComponentDependancies
constexpr Expected kHalvaneComponents[] = {
    {K::VideoCompressor, "h64f", "V624 Fanout"},
    {K::VideoCompressor, "vtbx", "VideoToolbox"},
    {K::VideoDecompressor, "VTBX", "VideoToolbox"},
    {K::VideoDecompressor, "ANIM", "Apple Animation Decompressor"},
    {K::VideoDecompressor, "PSD ", "PSD decompressor"},
    {K::VideoDecompressor, "DVSD", "Intel DVC PRO"},
    {K::VideoDecompressor, "DVHD", "Intel DVC PRO HD"},
    {K::AudioCompressor, "caac", "Core Audio Compressor"},
    {K::AudioDecompressor, "CORA", "CoreAudio"},
    {K::VideoConverter, "vfc ", "Video Format Converter"},
    {K::VideoConverter, "vdic", "Video Deinterlace Converter"},
    {K::AudioConverter, "afc ", "Audio Format Converter"},
    {K::AudioConverter, "asrc", "Audio Sample Rate Converter"},
    {K::ContainerReader, "aac ", "Aac Container Reader"},
    {K::ContainerReader, "aiff", "Aiff Container Reader"},
};
constexpr Expected kHalvaneRest[] = {
    {K::ContainerReader, "wav ", "Wav Container Reader"},
    {K::ContainerReader, "img ", "Image Container Reader"},
    {K::ContainerWriter, "mov ", "Mov Container Writer"},
    {K::ContainerWriter, "mp4 ", "Mpeg4 Container Writer"},
};
constexpr auto kHalvane = Join(kHalvaneComponents, kMpegReaders, kHalvaneRest);
static_assert(std::size(kHalvane) == 28);
// AddGlimmerpostComponentDependancies
constexpr Expected kGlimmerpostComponents[] = {
    {K::VideoCompressor, "mjpg", "Motion JPEG"},
    {K::VideoCompressor, "vtbx", "VideoToolbox"},
    {K::VideoDecompressor, "VTBX", "VideoToolbox"},
    {K::VideoDecompressor, "MC64", "Main Concept H.264"},
    {K::VideoDecompressor, "DVSD", "Intel DVC PRO"},
    {K::VideoDecompressor, "DVHD", "Intel DVC PRO HD"},
    {K::VideoDecompressor, "ADNH", "Avid DNxHD"},
    {K::VideoDecompressor, "O265", "Orvelle H.265"},
    {K::AudioCompressor, "mp4a", "Intel AAC"},
    {K::AudioDecompressor, "CORA", "CoreAudio"},
    {K::AudioDecompressor, "MP3 ", "MP3"},
    {K::AudioDecompressor, "AC3 ", "AC3"},
    {K::AudioDecompressor, "331M", "SMPTE 331M"},
    {K::AudioDecompressor, "MP4A", "MPEG4 AAC"},
    {K::SubtitleConverter, "ccbm", "CC"},
    {K::SubtitleConverter, "ttbm", "TTML"},
    {K::SubtitleConverter, "dvbm", "DVB"},
    {K::ContainerReader, "aac ", "Aac Container Reader"},
    {K::ContainerReader, "ac3 ", "Ac3 Container Reader"},
    {K::ContainerReader, "aiff", "Aiff Container Reader"},
    {K::ContainerReader, "avi ", "Avi Container Reader"},
    {K::ContainerReader, "dfxp", "Dfxp Container Reader"},
    {K::ContainerReader, "dif ", "Dv Container Reader"},
    {K::ContainerReader, "flv ", "Flv Container Reader"},
    {K::ContainerReader, "gxf ", "Gxf Container Reader"},
    {K::ContainerReader, "lxf ", "Lxf Container Reader"},
};
constexpr Expected kGlimmerpostSiteReaders[] = {
    {K::ContainerReader, "peta", "Peta Site Container Reader"},
    {K::ContainerReader, "scc ", "Scc Container Reader"},
};
constexpr auto kGlimmerpost = Join(kGlimmerpostComponents, kMpegReaders, kHevcAndMxfReaders,
                                   kGlimmerpostSiteReaders, kFileReaders, kWriters);
static_assert(std::size(kGlimmerpost) == 69);
// AddMirelightComponentDependencies
constexpr Expected kMirelightComponents[] = {
    {K::VideoDecompressor, "VTBX", "VideoToolbox"},
    {K::AudioDecompressor, "CORA", "CoreAudio"},
    {K::ContainerReader, "aac ", "Aac Container Reader"},
    {K::ContainerReader, "ac3 ", "Ac3 Container Reader"},
    {K::ContainerReader, "aiff", "Aiff Container Reader"},
    {K::ContainerReader, "avi ", "Avi Container Reader"},
    {K::ContainerReader, "dif ", "Dv Container Reader"},
    {K::ContainerReader, "flv ", "Flv Container Reader"},
};
constexpr auto kMirelight = Join(kMirelightComponents, kMpegReaders, kHevcAndMxfReaders, kFileReaders);
static_assert(std::size(kMirelight) == 29);
// AddRozuzaComponentDependancies
constexpr Expected kRozuzaComponents[] = {
    {K::VideoCompressor, "vtbx", "VideoToolbox"},
    {K::VideoDecompressor, "VTBX", "VideoToolbox"},
    {K::VideoDecompressor, "MC64", "Main Concept H.264"},
    {K::VideoDecompressor, "MCM4", "Main Concept MPEG-4 Part 2"},
    {K::VideoDecompressor, "DVSD", "Intel DVC PRO"},
    {K::VideoDecompressor, "DVHD", "Intel DVC PRO HD"},
    {K::VideoDecompressor, "ADNH", "Avid DNxHD"},
    {K::VideoDecompressor, "O265", "Orvelle H.265"},
    {K::AudioDecompressor, "CORA", "CoreAudio"},
    {K::AudioDecompressor, "IMA ", "Microsoft IMA ADPCM Audio Decompressor"},
    {K::AudioDecompressor, "DPCM", "Microsoft ADPCM Audio Decompressor"},
    {K::AudioDecompressor, "G711", "Microsoft G.711 Audio Decompressor"},
    {K::AudioDecompressor, "G726", "Microsoft G.726 Audio Decompressor"},
    {K::AudioDecompressor, "MP3 ", "MP3"},
    {K::AudioDecompressor, "MPGA", "MainConcept Mpeg Audio"},
    {K::AudioDecompressor, "AC3 ", "AC3"},
    {K::AudioDecompressor, "331M", "SMPTE 331M"},
    {K::SubtitleConverter, "ccbm", "CC"},
    {K::SubtitleConverter, "dvbm", "DVB"},
    {K::SubtitleConverter, "ttbm", "TTML"},
    {K::SubtitleConverter, "vtbm", "VTT"},
    {K::ContainerReader, "aac ", "Aac Container Reader"},
    {K::ContainerReader, "ac3 ", "Ac3 Container Reader"},
    {K::ContainerReader, "aiff", "Aiff Container Reader"},
    {K::ContainerReader, "avi ", "Avi Container Reader"},
    {K::ContainerReader, "dif ", "Dv Container Reader"},
    {K::ContainerReader, "flv ", "Flv Container Reader"},
    {K::ContainerReader, "gxf ", "Gxf Container Reader"},
    {K::ContainerReader, "lxf ", "Lxf Container Reader"},
};
constexpr Expected kRozuzaCaptionReader[] = {
    {K::ContainerReader, "scc ", "Scc Container Reader"},
};
constexpr Expected kRozuzaSubtitleReaders[] = {
    {K::ContainerReader, "ttml", "Ttml Container Reader"},
    {K::ContainerReader, "vtt ", "WebVTT Container Reader"},
};
constexpr auto kRozuza = Join(kRozuzaComponents, kMpegReaders, kHevcAndMxfReaders, kRozuzaCaptionReader,
                              kFileReaders, kRozuzaSubtitleReaders, kWriters);
static_assert(std::size(kRozuza) == 73);

constexpr K kAllKinds[] = {K::VideoCompressor,   K::VideoDecompressor, K::AudioCompressor,
                           K::AudioDecompressor, K::VideoConverter,    K::AudioConverter,
                           K::SubtitleConverter, K::ContainerReader,   K::ContainerWriter};

constexpr uint32_t Code(const char* id) {
    return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 | uint32_t(uint8_t(id[2])) << 8 |
           uint32_t(uint8_t(id[3]));
}

std::string Text(uint32_t id) {
    const char text[5] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id), 0};
    return text;
}

// Stand-ins for the components: real classes of the kinds that have a base
// class, and recorded calls for the kinds that have none yet.
template <typename Base, uint32_t Id> class Probe : public Base {
public:
    static constexpr uint32_t ComponentID = Id;
};

template <typename Base> using Inventory = CComponentInventory<CComponentFactory<Base>>;

struct Call {
    K kind;
    uint32_t id;
    std::string name;
};

std::vector<Call>& Calls() {
    static std::vector<Call> calls;
    return calls;
}

template <const auto& Table, std::size_t I> int RegisterProbe(const char* name) {
    constexpr K kind = Table[I].kind;
    constexpr uint32_t id = Code(Table[I].id);
    if constexpr (kind == K::VideoCompressor)
        return Inventory<CVideoCompressor>::AddComponent<Probe<CVideoCompressor, id>>(name);
    else if constexpr (kind == K::VideoDecompressor)
        return Inventory<CVideoDecompressor>::AddComponent<Probe<CVideoDecompressor, id>>(name);
    else if constexpr (kind == K::AudioCompressor)
        return Inventory<CAudioCompressor>::AddComponent<Probe<CAudioCompressor, id>>(name);
    else if constexpr (kind == K::AudioDecompressor)
        return Inventory<CAudioDecompressor>::AddComponent<Probe<CAudioDecompressor, id>>(name);
    else if constexpr (kind == K::VideoConverter)
        return Inventory<CVideoConverter>::AddComponent<Probe<CVideoConverter, id>>(name);
    else if constexpr (kind == K::AudioConverter)
        return Inventory<CAudioConverter>::AddComponent<Probe<CAudioConverter, id>>(name);
    Calls().push_back({kind, id, name});
    return 0;
}

template <const auto& Table, std::size_t... I> void AddProbes(std::index_sequence<I...>) {
    (ComponentCatalogue::Add(Table[I].kind, Code(Table[I].id), &RegisterProbe<Table, I>), ...);
}

// Every component that any list names; adding again only replaces.
void InstallProbes() {
    AddProbes<kHalvane>(std::make_index_sequence<std::size(kHalvane)>());
    AddProbes<kGlimmerpost>(std::make_index_sequence<std::size(kGlimmerpost)>());
    AddProbes<kMirelight>(std::make_index_sequence<std::size(kMirelight)>());
    AddProbes<kRozuza>(std::make_index_sequence<std::size(kRozuza)>());
}

// Sends the system log to a file of its own while it lives.
class CapturedLog {
public:
    CapturedLog() : file(std::tmpfile()), saved(Console::GetSystemConsole()) {
        Console::system = new Console("registration test", 5, file);
    }
    ~CapturedLog() {
        delete Console::system;
        Console::system = saved;
        std::fclose(file);
    }
    std::string Text() const {
        std::string text;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;)
            text += char(c);
        return text;
    }

private:
    FILE* file;
    Console* saved;
};

using Registration = std::pair<std::string, std::string>; // id, display name
using Registrations = std::map<K, std::vector<Registration>>;

template <typename Base> std::vector<Registration> InventoryOf() {
    std::vector<Registration> found;
    RObject<CList<CComponentFactory<Base>>> factories(Inventory<Base>::GetFactories());
    for (int i = 0; i < factories->GetCount(); ++i) {
        RObject<CComponentFactory<Base>> factory(factories->Get(i));
        found.emplace_back(Text(factory->GetID()), factory->GetName()->GetChars());
    }
    return found;
}

// Everything registered so far, per kind, in registration order.
Registrations Snapshot() {
    Registrations all;
    all[K::VideoCompressor] = InventoryOf<CVideoCompressor>();
    all[K::VideoDecompressor] = InventoryOf<CVideoDecompressor>();
    all[K::AudioCompressor] = InventoryOf<CAudioCompressor>();
    all[K::AudioDecompressor] = InventoryOf<CAudioDecompressor>();
    all[K::VideoConverter] = InventoryOf<CVideoConverter>();
    all[K::AudioConverter] = InventoryOf<CAudioConverter>();
    for (K kind : {K::SubtitleConverter, K::ContainerReader, K::ContainerWriter})
        all[kind];
    for (const Call& call : Calls())
        all[call.kind].emplace_back(Text(call.id), call.name);
    return all;
}

// What was registered between two snapshots.
Registrations Added(const Registrations& before, const Registrations& after) {
    Registrations added;
    for (K kind : kAllKinds) {
        const std::vector<Registration>& was = before.at(kind);
        const std::vector<Registration>& is = after.at(kind);
        EXPECT_GE(is.size(), was.size());
        if (is.size() < was.size()) continue;
        EXPECT_TRUE(std::equal(was.begin(), was.end(), is.begin())) << "earlier registrations changed";
        added[kind].assign(is.begin() + std::ptrdiff_t(was.size()), is.end());
    }
    return added;
}

template <typename Table> Registrations PerKind(const Table& table, int times = 1) {
    Registrations expected;
    for (K kind : kAllKinds)
        expected[kind];
    for (int round = 0; round < times; ++round)
        for (const Expected& entry : table)
            expected[entry.kind].emplace_back(entry.id, entry.name);
    return expected;
}

std::vector<std::string> Ids(const std::vector<Registration>& registrations) {
    std::vector<std::string> ids;
    for (const Registration& registration : registrations)
        ids.push_back(registration.first);
    return ids;
}

struct ListCase {
    const char* name;
    void (*call)();
    Registrations expected;
    std::size_t count;
};

std::vector<ListCase> Lists() {
    return {
        {"main", [] { AddHalvaneComponentDependancies(nullptr); }, PerKind(kHalvane), 28},
        {"companion", [] { AddGlimmerpostComponentDependancies(nullptr); }, PerKind(kGlimmerpost), 69},
        {"Mirelight", [] { AddMirelightComponentDependencies(); }, PerKind(kMirelight), 29},
        {"Rozuza", [] { AddRozuzaComponentDependancies(nullptr); }, PerKind(kRozuza), 73},
    };
}

std::size_t Total(const Registrations& registrations) {
    std::size_t total = 0;
    for (const auto& [kind, list] : registrations)
        total += list.size();
    return total;
}

TEST(ComponentCatalogue, AddReplacesAndNullRemoves) {
    static int calls[2];
    const uint32_t id = Code("zzcc");
    EXPECT_EQ(ComponentCatalogue::Find(K::ContainerReader, id), nullptr);
    EXPECT_FALSE(ComponentCatalogue::Register(K::ContainerReader, id, "none"));

    ComponentCatalogue::Add(K::ContainerReader, id, [](const char*) { return ++calls[0], 0; });
    ComponentCatalogue::Add(K::ContainerReader, id, [](const char*) { return ++calls[1], 0; });
    // The same id of another kind is another component.
    EXPECT_EQ(ComponentCatalogue::Find(K::ContainerWriter, id), nullptr);
    EXPECT_TRUE(ComponentCatalogue::Register(K::ContainerReader, id, "second"));
    EXPECT_EQ(calls[0], 0);
    EXPECT_EQ(calls[1], 1);

    ComponentCatalogue::Add(K::ContainerReader, id, nullptr);
    EXPECT_EQ(ComponentCatalogue::Find(K::ContainerReader, id), nullptr);
    EXPECT_FALSE(ComponentCatalogue::Register(K::ContainerReader, id, "gone"));
    EXPECT_EQ(calls[1], 1);
}

TEST(ComponentCatalogue, AddClassRegistersTheClassUnderTheGivenName) {
    using Converter = Probe<CAudioConverter, Code("zzac")>;
    EXPECT_TRUE((ComponentCatalogue::AddClass<CAudioConverter, Converter>(K::AudioConverter)));
    EXPECT_EQ(Inventory<CAudioConverter>::GetFactoryByID(Converter::ComponentID), nullptr);
    EXPECT_TRUE(ComponentCatalogue::Register(K::AudioConverter, Converter::ComponentID, "Test Converter"));
    RObject<CComponentFactory<CAudioConverter>> factory(
        Inventory<CAudioConverter>::GetFactoryByID(Converter::ComponentID));
    ASSERT_NE(factory.ObjectPointer(), nullptr);
    EXPECT_STREQ(factory->GetName()->GetChars(), "Test Converter");
    RObject<CAudioConverter> made(factory->CreateInstance());
    EXPECT_NE(dynamic_cast<Converter*>(made.ObjectPointer()), nullptr);
}

TEST(RegistrationLists, EachListRegistersItsEntriesInOrderPerKind) {
    InstallProbes();
    for (const ListCase& list : Lists()) {
        SCOPED_TRACE(list.name);
        const Registrations before = Snapshot();
        list.call();
        const Registrations added = Added(before, Snapshot());
        EXPECT_EQ(Total(added), list.count);
        for (K kind : kAllKinds) {
            SCOPED_TRACE(int(kind));
            EXPECT_EQ(added.at(kind), list.expected.at(kind));
        }
    }
}

TEST(RegistrationLists, CallingAListAgainDoublesItAndKeepsLookups) {
    InstallProbes();
    for (const ListCase& list : Lists()) {
        SCOPED_TRACE(list.name);
        const Registrations before = Snapshot();
        list.call();
        RObject<CComponentFactory<CVideoDecompressor>> vtbx(
            Inventory<CVideoDecompressor>::GetFactoryByID(Code("VTBX")));
        RObject<CComponentFactory<CAudioDecompressor>> cora(
            Inventory<CAudioDecompressor>::GetFactoryByID(Code("CORA")));
        ASSERT_NE(vtbx.ObjectPointer(), nullptr);
        ASSERT_NE(cora.ObjectPointer(), nullptr);

        list.call();
        const Registrations added = Added(before, Snapshot());
        EXPECT_EQ(Total(added), 2 * list.count);
        for (K kind : kAllKinds) {
            const std::vector<Registration>& once = list.expected.at(kind);
            std::vector<Registration> twice = once;
            twice.insert(twice.end(), once.begin(), once.end());
            EXPECT_EQ(added.at(kind), twice);
        }
        RObject<CComponentFactory<CVideoDecompressor>> vtbxAgain(
            Inventory<CVideoDecompressor>::GetFactoryByID(Code("VTBX")));
        RObject<CComponentFactory<CAudioDecompressor>> coraAgain(
            Inventory<CAudioDecompressor>::GetFactoryByID(Code("CORA")));
        EXPECT_EQ(vtbxAgain.ObjectPointer(), vtbx.ObjectPointer());
        EXPECT_EQ(coraAgain.ObjectPointer(), cora.ObjectPointer());
    }
}

TEST(RegistrationLists, ComponentsNotInTheCatalogueArePassedOver) {
    InstallProbes();
    ComponentCatalogue::Add(K::VideoDecompressor, Code("ANIM"), nullptr);
    ComponentCatalogue::Add(K::ContainerReader, Code("mov "), nullptr);
    const Registrations before = Snapshot();
    std::string log;
    {
        CapturedLog captured;
        AddHalvaneComponentDependancies(nullptr);
        log = captured.Text();
    }
    const Registrations added = Added(before, Snapshot());
    InstallProbes();

    // One message for the whole list, naming what was passed over.
    EXPECT_EQ(log,
              "AddHalvaneComponentDependancies: 2 of 28 components are not in this build: 'ANIM' 'mov '\n");

    EXPECT_EQ(Total(added), 26u);
    EXPECT_EQ(Ids(added.at(K::VideoDecompressor)),
              (std::vector<std::string>{"VTBX", "PSD ", "DVSD", "DVHD"}));
    const std::vector<std::string> readers = Ids(added.at(K::ContainerReader));
    EXPECT_EQ(readers.size(), 12u);
    EXPECT_EQ(std::count(readers.begin(), readers.end(), "mov "), 0);
    // The writer with the same id is another component and stays.
    EXPECT_EQ(Ids(added.at(K::ContainerWriter)), (std::vector<std::string>{"mov ", "mp4 "}));
}

void WithoutAnyComponent() {
    // Components the library carries add themselves; take them out first.
    auto clear = [](const auto& entries) {
        for (const Expected& entry : entries)
            ComponentCatalogue::Add(entry.kind, Code(entry.id), nullptr);
    };
    clear(kHalvane);
    clear(kGlimmerpost);
    clear(kMirelight);
    clear(kRozuza);
    CapturedLog captured;
    AddHalvaneComponentDependancies(nullptr);
    AddGlimmerpostComponentDependancies(nullptr);
    AddMirelightComponentDependencies();
    AddRozuzaComponentDependancies(nullptr);
    const std::string log = captured.Text();
    for (const char* line :
         {"AddHalvaneComponentDependancies: 28 of 28 components are not in this build: 'h64f' 'vtbx'",
          "AddGlimmerpostComponentDependancies: 69 of 69 ", "AddMirelightComponentDependencies: 29 of 29 ",
          "AddRozuzaComponentDependancies: 73 of 73 "})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
    const Registrations all = Snapshot();
    EXPECT_EQ(Ids(all.at(K::VideoDecompressor)), std::vector<std::string>{"PASS"});
    EXPECT_EQ(Total(all), 1u);
}

TEST(RegistrationLists, AnEmptyCatalogueRegistersNothing) {
    EXPECT_IN_FRESH_PROCESS(WithoutAnyComponent);
}

void MainListThenCompanionList() {
    InstallProbes();
    {
        // A list whose every entry is carried says nothing.
        CapturedLog captured;
        AddHalvaneComponentDependancies(nullptr);
        EXPECT_EQ(captured.Text(), "");
    }
    EXPECT_EQ(Ids(Snapshot().at(K::VideoDecompressor)),
              (std::vector<std::string>{"PASS", "VTBX", "ANIM", "PSD ", "DVSD", "DVHD"}));
    RObject<CComponentFactory<CVideoDecompressor>> mainVtbx(
        Inventory<CVideoDecompressor>::GetFactoryByID(Code("VTBX")));

    AddGlimmerpostComponentDependancies(nullptr);
    const Registrations all = Snapshot();
    const std::vector<std::string> decoders = Ids(all.at(K::VideoDecompressor));
    EXPECT_EQ(std::count(decoders.begin(), decoders.end(), "VTBX"), 2);
    RObject<CComponentFactory<CVideoDecompressor>> found(
        Inventory<CVideoDecompressor>::GetFactoryByID(Code("VTBX")));
    EXPECT_EQ(found.ObjectPointer(), mainVtbx.ObjectPointer());
    RObject<CList<CComponentFactory<CVideoDecompressor>>> factories(
        Inventory<CVideoDecompressor>::GetFactories());
    RObject<CComponentFactory<CVideoDecompressor>> second(factories->Get(1));
    EXPECT_EQ(second.ObjectPointer(), mainVtbx.ObjectPointer());

    // In every kind the main list's entries come first, then the companion's.
    const Registrations main = PerKind(kHalvane);
    const Registrations companion = PerKind(kGlimmerpost);
    for (K kind : kAllKinds) {
        std::vector<Registration> expected;
        if (kind == K::VideoDecompressor) expected.emplace_back("PASS", "Pass-through Video Decompressor");
        expected.insert(expected.end(), main.at(kind).begin(), main.at(kind).end());
        expected.insert(expected.end(), companion.at(kind).begin(), companion.at(kind).end());
        EXPECT_EQ(all.at(kind), expected) << int(kind);
    }
}

TEST(RegistrationLists, MainListEntriesComeBeforeTheCompanionListEntries) {
    EXPECT_IN_FRESH_PROCESS(MainListThenCompanionList);
}

template <typename Base> bool CanMakeAny(void (*create)(RObject<Base>&, uint32_t)) {
    bool made = false;
    for (const Registrations& registrations :
         {PerKind(kHalvane), PerKind(kGlimmerpost), PerKind(kMirelight), PerKind(kRozuza)}) {
        for (const auto& [kind, entries] : registrations)
            for (const Registration& entry : entries) {
                RObject<Base> component;
                create(component, Code(entry.first.c_str()));
                made = made || component.ObjectPointer() != nullptr;
            }
    }
    return made;
}

void MirelightListOnly() {
    InstallProbes();
    AddMirelightComponentDependencies();
    const Registrations all = Snapshot();
    EXPECT_EQ(Ids(all.at(K::VideoDecompressor)), (std::vector<std::string>{"PASS", "VTBX"}));
    EXPECT_EQ(Ids(all.at(K::AudioDecompressor)), std::vector<std::string>{"CORA"});
    EXPECT_EQ(all.at(K::ContainerReader).size(), 27u);
    for (K kind : {K::VideoCompressor, K::AudioCompressor, K::VideoConverter, K::AudioConverter,
                   K::SubtitleConverter, K::ContainerWriter})
        EXPECT_TRUE(all.at(kind).empty()) << int(kind);
    // No id of any list makes a compressor or a converter.
    EXPECT_FALSE(CanMakeAny<CVideoCompressor>(CreateVideoCompressor));
    EXPECT_FALSE(CanMakeAny<CAudioCompressor>(CreateAudioCompressor));
    EXPECT_FALSE(CanMakeAny<CVideoConverter>(CreateVideoConverter));
    EXPECT_FALSE(CanMakeAny<CAudioConverter>(CreateAudioConverter));
}

TEST(RegistrationLists, MirelightListMakesNoCompressorConverterOrWriter) {
    EXPECT_IN_FRESH_PROCESS(MirelightListOnly);
}

void CompanionListThenMainList() {
    using FormatConverter = Probe<CAudioConverter, Code("afc ")>;
    using Deinterlacer = Probe<CVideoConverter, Code("vdic")>;
    using FanOut = Probe<CVideoCompressor, Code("h64f")>;
    using CoreAudio = Probe<CAudioCompressor, Code("caac")>;
    InstallProbes();
    AddGlimmerpostComponentDependancies(nullptr);
    RObject<CAudioConverter> audio(new Probe<CAudioConverter, Code("held")>());
    CAudioConverter* held = audio;
    held->AddRef();
    CreateAudioConverter(audio, Code("afc "));
    // The handle gave up what it held even though nothing was made.
    EXPECT_EQ(audio.ObjectPointer(), nullptr);
    EXPECT_EQ(held->GetReferenceCount(), 1);
    held->Release();
    for (const char* id : {"afc ", "asrc"}) {
        CreateAudioConverter(audio, Code(id));
        EXPECT_EQ(audio.ObjectPointer(), nullptr) << id;
    }
    RObject<CVideoConverter> video;
    for (const char* id : {"vfc ", "vdic"}) {
        CreateVideoConverter(video, Code(id));
        EXPECT_EQ(video.ObjectPointer(), nullptr) << id;
    }

    AddHalvaneComponentDependancies(nullptr);
    CreateAudioConverter(audio, Code("afc "));
    EXPECT_NE(dynamic_cast<FormatConverter*>(audio.ObjectPointer()), nullptr);
    CreateVideoConverter(video, Code("vdic"));
    EXPECT_NE(dynamic_cast<Deinterlacer*>(video.ObjectPointer()), nullptr);
    RObject<CVideoCompressor> compressor;
    CreateVideoCompressor(compressor, Code("h64f"));
    EXPECT_NE(dynamic_cast<FanOut*>(compressor.ObjectPointer()), nullptr);
    RObject<CAudioCompressor> audioCompressor;
    CreateAudioCompressor(audioCompressor, Code("caac"));
    EXPECT_NE(dynamic_cast<CoreAudio*>(audioCompressor.ObjectPointer()), nullptr);
    // An id of another kind makes nothing.
    CreateAudioCompressor(audioCompressor, Code("vtbx"));
    EXPECT_EQ(audioCompressor.ObjectPointer(), nullptr);
}

TEST(RegistrationLists, CompanionListAloneHasNoConverters) {
    EXPECT_IN_FRESH_PROCESS(CompanionListThenMainList);
}

// Which entries of a list this library's own catalogue carries: run in a
// process of its own, before anything replaces catalogue entries.
template <typename Table> std::vector<std::string> NotCarried(const Table& table) {
    std::vector<std::string> missing;
    for (const Expected& entry : table) {
        if (ComponentCatalogue::Find(entry.kind, Code(entry.id)) == nullptr)
            missing.push_back(std::string(entry.id));
    }
    return missing;
}

void EveryListFindsItsFileReadersInTheCatalogue() {
    // Built elsewhere: the fan-out compressor lives in its own library (the
    // main application links it whole).
    const std::vector<std::string> elsewhere = {"h64f"};
    struct Case {
        const char* name;
        std::vector<std::string> missing;
        std::size_t count;
    } cases[] = {
        {"main", NotCarried(kHalvane), 28},
        {"companion", NotCarried(kGlimmerpost), 69},
        {"Mirelight", NotCarried(kMirelight), 29},
        {"Rozuza", NotCarried(kRozuza), 73},
    };
    for (const Case& list : cases) {
        SCOPED_TRACE(list.name);
        std::string named;
        for (const std::string& id : list.missing) {
            named += " '" + id + "'";
            EXPECT_NE(std::find(elsewhere.begin(), elsewhere.end(), id), elsewhere.end()) << id;
        }
        std::printf("%s list: %zu of %zu carried; not carried:%s\n", list.name,
                    list.count - list.missing.size(), list.count, named.c_str());
    }
    // The raw audio file readers, the TTML reader and the caption file reader
    // and writer are carried wherever a list names them.
    for (const auto& [kind, id] : std::vector<std::pair<K, const char*>>{{K::ContainerReader, "aac "},
                                                                         {K::ContainerReader, "ac3 "},
                                                                         {K::ContainerReader, "mpga"},
                                                                         {K::ContainerReader, "ttml"},
                                                                         {K::ContainerReader, "scc "},
                                                                         {K::ContainerWriter, "scc "},
                                                                         {K::SubtitleConverter, "dvbm"}})
        EXPECT_NE(ComponentCatalogue::Find(kind, Code(id)), nullptr) << id;

    // Registering the main list names only what is built elsewhere.
    CapturedLog captured;
    AddHalvaneComponentDependancies(nullptr);
    EXPECT_EQ(captured.Text(),
              "AddHalvaneComponentDependancies: 1 of 28 components are not in this build: 'h64f'\n");
}

TEST(RegistrationLists, TheLibraryCarriesEveryFileReaderTheListsName) {
    EXPECT_IN_FRESH_PROCESS(EveryListFindsItsFileReadersInTheCatalogue);
}

} // namespace
