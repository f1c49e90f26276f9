#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Dvb/DvbSubtitle.h"
#include "Media/Dvb/DvbSubtitleDataReference.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"
#include "Media/Dvb/DvbSubtitleGraphics.h"
#include "Media/Dvb/DvbSubtitleProperties.h"
#include "Media/Mpeg2/Mpeg2DvbSubtitleStream.h"
#include "Media/Mpeg2/Mpeg2ProgramAssociation.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "Media/Mpeg2/Mpeg2ProgramMap.h"
#include "Media/Mpeg2/Mpeg2TransportStream.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

struct PaletteEntry {
    int id, y, cr, cb, alpha;
};

// A bitmap subtitle picture: palette indices row after row.
struct Picture {
    int videoWidth, videoHeight;
    int x, y, width, height;
    std::vector<unsigned char> indices;
    std::vector<PaletteEntry> palette;
};

void Put16(Bytes& out, int v) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void PgsSegment(Bytes& out, int type, const Bytes& data) {
    out.insert(out.end(), {'P', 'G', 0x00, 0x01, 0x5F, 0x90, 0, 0, 0, 0}); // PTS 1 s, no DTS
    out.push_back(static_cast<unsigned char>(type));
    Put16(out, static_cast<int>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// One display set of a presentation-graphics subtitle file showing the picture.
Bytes PgsFile(const Picture& p) {
    Bytes pcs, wds, pds, ods, rle, out;
    Put16(pcs, p.videoWidth);
    Put16(pcs, p.videoHeight);
    pcs.insert(pcs.end(), {0x10, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00});
    Put16(pcs, p.x);
    Put16(pcs, p.y);
    wds = {0x01, 0x00};
    Put16(wds, p.x);
    Put16(wds, p.y);
    Put16(wds, p.width);
    Put16(wds, p.height);
    pds = {0x00, 0x00};
    for (const PaletteEntry& e : p.palette)
        pds.insert(pds.end(), {static_cast<unsigned char>(e.id), static_cast<unsigned char>(e.y),
                               static_cast<unsigned char>(e.cr), static_cast<unsigned char>(e.cb),
                               static_cast<unsigned char>(e.alpha)});
    for (int row = 0; row < p.height; ++row) {
        const unsigned char* line = &p.indices[static_cast<size_t>(row) * p.width];
        for (int i = 0; i < p.width;) {
            int n = 1;
            while (i + n < p.width && line[i + n] == line[i] && n < 16383)
                ++n;
            const int c = line[i];
            if (c != 0 && n < 3) {
                rle.insert(rle.end(), static_cast<size_t>(n), static_cast<unsigned char>(c));
            } else {
                rle.push_back(0);
                const int flags = (c != 0 ? 0x80 : 0) | (n >= 64 ? 0x40 : 0);
                if (n >= 64) {
                    rle.push_back(static_cast<unsigned char>(flags | n >> 8));
                    rle.push_back(static_cast<unsigned char>(n));
                } else {
                    rle.push_back(static_cast<unsigned char>(flags | n));
                }
                if (c != 0) rle.push_back(static_cast<unsigned char>(c));
            }
            i += n;
        }
        rle.insert(rle.end(), {0, 0});
    }
    ods = {0x00, 0x01, 0x00, 0xC0};
    const int length = static_cast<int>(rle.size()) + 4;
    ods.insert(ods.end(), {static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 8),
                           static_cast<unsigned char>(length)});
    Put16(ods, p.width);
    Put16(ods, p.height);
    ods.insert(ods.end(), rle.begin(), rle.end());
    PgsSegment(out, 0x16, pcs);
    PgsSegment(out, 0x17, wds);
    PgsSegment(out, 0x14, pds);
    PgsSegment(out, 0x15, ods);
    PgsSegment(out, 0x80, {});
    return out;
}

struct Subtitles {
    RObject<CDvbSubtitleProperties> properties;
    std::vector<RObject<CMpeg2DvbSubtitleSample>> samples;
};

// The DVB subtitle service of a transport stream: its pages from the
// subtitling descriptor and its display sets through the system layer.
Subtitles ReadService(const Bytes& file) {
    Subtitles out;
    RObject<CByteArray> array(new CByteArray(file.data(), static_cast<int>(file.size())));
    RObject<CMemoryStream> stream(new CMemoryStream(array));
    std::vector<RObject<CMpeg2TransportPacket>> packets;
    for (;;) {
        CMpeg2TransportPacket* packet = nullptr;
        EXPECT_EQ(RESULT_OK, CMpeg2TransportPacket::Read(stream, packet));
        if (packet == nullptr) break;
        packets.push_back(RObject<CMpeg2TransportPacket>(packet));
    }
    CMpeg2ProgramAssociationTable pat;
    for (const auto& packet : packets)
        if (packet->GetPacketIdentifier() == 0) EXPECT_EQ(RESULT_OK, pat.Assemble(packet));
    EXPECT_TRUE(pat.IsComplete());
    pat.ResetSections();
    EXPECT_TRUE(pat.NextSection());
    RObject<CMpeg2ProgramAssociationSection> patSection(pat.GetSection());
    if (patSection == nullptr || patSection->GetElementCount() == 0) return out;
    RObject<CMpeg2ProgramAssociationElement> program(patSection->GetElementAt(0));
    const unsigned short pmtPid = program->GetPacketIdentifier();
    CMpeg2ProgramMapTable pmt(pmtPid);
    for (const auto& packet : packets)
        if (packet->GetPacketIdentifier() == pmtPid) EXPECT_EQ(RESULT_OK, pmt.Assemble(packet));
    pmt.ResetSections();
    EXPECT_TRUE(pmt.NextSection());
    RObject<CMpeg2ProgramMapSection> section(pmt.GetSection());
    RObject<CMpeg2ProgramMapElement> subtitles;
    section->ResetElements();
    while (section->NextElement()) {
        RObject<CMpeg2ProgramMapElement> element(section->GetElement());
        RObject<CMpeg2ProgramDescriptor> descriptor(element->GetDescriptor(0x59));
        if (descriptor == nullptr) continue;
        RObject<CList<CMpeg2DvbSubtitleStreamDescriptor>> entries(
            static_cast<CMpeg2DvbSubtitleDescriptor*>(descriptor.ObjectPointer())->GetStreams());
        RObject<CMpeg2DvbSubtitleStreamDescriptor> entry(entries->Get(0));
        out.properties = new CDvbSubtitleProperties(entry->GetCompositionPage(), entry->GetAncillaryPage());
        subtitles = element;
    }
    EXPECT_NE(nullptr, subtitles.ObjectPointer());
    if (subtitles == nullptr) return out;
    RObject<CMpeg2TransportStream> transport(new CMpeg2TransportStream(section, subtitles));
    RObject<CMpeg2DvbSubtitleStream> parser(new CMpeg2DvbSubtitleStream());
    auto drain = [&]() {
        transport->ResetElementaryPackets();
        while (transport->NextElementaryPacket()) {
            RObject<CMpeg2ElementaryPacket> pes(transport->GetElementaryPacket());
            if (pes != nullptr) EXPECT_EQ(RESULT_OK, parser->AssemblePacket(pes));
        }
        transport->ClearElementaryPackets();
    };
    for (const auto& packet : packets) {
        if (packet->GetPacketIdentifier() != subtitles->GetPacketIdentifier()) continue;
        EXPECT_EQ(RESULT_OK, transport->Assemble(packet));
        drain();
    }
    EXPECT_EQ(RESULT_OK, transport->Assemble(nullptr));
    drain();
    parser->ResetSamples();
    while (parser->NextSample()) {
        RObject<CMpeg2MediaSample> sample(parser->GetSample());
        if (sample != nullptr)
            out.samples.emplace_back(static_cast<CMpeg2DvbSubtitleSample*>(sample.SafeAcquire()));
    }
    return out;
}

// The colour our decoder should give a palette entry: alpha, then the grey level.
int Level(const PaletteEntry& e) {
    const double v = (e.y - 16) * 1.164;
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
}

// Applies the display set to a new page of the output size and checks the
// page against the picture.
void CheckPage(const Picture& picture, CDvbSubtitleProperties* properties, CMpeg2DvbSubtitleDisplaySet* set,
               int outputWidth, int outputHeight) {
    RObject<CDvbSubtitleGraphicsCanvas> canvas(
        new CDvbSubtitleGraphicsCanvas(outputWidth, outputHeight, properties));
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(set));
    ASSERT_EQ(1, canvas->GetRegionCount());
    RObject<CSubtitleGraphicsRegion> region(canvas->GetRegion(0));
    ASSERT_EQ(1, region->GetBitmapCount());
    RObject<CSubtitleGraphicsBitmap> bitmap(region->GetBitmap(0));
    uint32_t format = 0;
    int width = 0, stride = 0, height = 0;
    CByteArray* bytes = nullptr;
    bitmap->GetBitmap(format, width, stride, height, bytes);
    RObject<CByteArray> held(bytes);
    // The object may span its whole region, wider than the picture and clear beyond it.
    ASSERT_GE(width, picture.width);
    ASSERT_LE(width, picture.width + 8);
    // ffmpeg's writer codes as many lines in each field, so an odd height loses its last row.
    ASSERT_EQ(picture.height & ~1, height);
    const double sx = static_cast<double>(outputWidth) / picture.videoWidth;
    const double sy = static_cast<double>(outputHeight) / picture.videoHeight;
    double x, y, w, h;
    bitmap->GetRectangle(x, y, w, h);
    EXPECT_NEAR(picture.x * sx, x, 1e-6);
    EXPECT_NEAR(picture.y * sy, y, 1e-6);
    EXPECT_NEAR(width * sx, w, 1e-6);
    EXPECT_NEAR((picture.height & ~1) * sy, h, 1e-6);

    const uint32_t* words = reinterpret_cast<const uint32_t*>(bytes->GetData());
    int wrong = 0;
    for (int i = 0; i < width * height && wrong < 10; ++i) {
        const int col = i % width, row = i / width;
        const int index =
            col < picture.width ? picture.indices[static_cast<size_t>(row * picture.width + col)] : 0;
        PaletteEntry entry{index, 16, 128, 128, 0};
        for (const PaletteEntry& e : picture.palette)
            if (e.id == index) entry = e;
        const uint32_t word = words[i];
        const int a = static_cast<int>(word >> 24), r = static_cast<int>((word >> 16) & 0xFF);
        const int g = static_cast<int>((word >> 8) & 0xFF), b = static_cast<int>(word & 0xFF);
        bool ok = std::abs(a - entry.alpha) <= 1;
        if (entry.alpha > 0) ok = ok && std::abs(r - Level(entry)) <= 3 && r == g && g == b;
        if (!ok) {
            ++wrong;
            ADD_FAILURE() << "pixel " << col << "," << row << " index " << index << ": argb " << a << " " << r
                          << " " << g << " " << b << ", wanted alpha " << entry.alpha << " level "
                          << Level(entry);
        }
    }
}

// Has ffmpeg turn the picture into a transport stream with a DVB subtitle
// stream, reads it and checks the page against the picture.
void CheckThroughFfmpeg(const Picture& picture, int outputWidth, int outputHeight) {
    MediaTest::TempFolder folder("dvbsub");
    MediaTest::WriteFile(folder.Path("in.sup"), PgsFile(picture));
    MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -i '" + folder.Path("in.sup") +
                          "' -c:s dvbsub -f mpegts '" + folder.Path("out.ts") + "'");
    Subtitles service = ReadService(MediaTest::ReadFile(folder.Path("out.ts")));
    ASSERT_NE(nullptr, service.properties.ObjectPointer());
    ASSERT_FALSE(service.samples.empty());
    EXPECT_GE(service.samples[0]->GetPresentationTimestamp(), 90000);
    RObject<CMpeg2DvbSubtitleDisplaySet> set(service.samples[0]->GetDisplaySet());
    CheckPage(picture, service.properties, set, outputWidth, outputHeight);
}

Picture ThreeColours() {
    Picture p{720, 576, 100, 400, 40, 21, {}, {{1, 235, 128, 128, 255}, {2, 16, 128, 128, 255}}};
    for (int row = 0; row < p.height; ++row)
        for (int col = 0; col < p.width; ++col)
            p.indices.push_back(static_cast<unsigned char>((col + row) % 7 < 3 ? 1 : col > 20 ? 2 : 0));
    return p;
}

} // namespace

TEST(DvbSubtitlePeer, FfmpegSubtitleOfThreeColoursWithAnOddHeight) {
    const Picture p = ThreeColours();
    CheckThroughFfmpeg(p, 720, 576);
    // The same page on a larger picture is scaled.
    CheckThroughFfmpeg(p, 1920, 1080);
}

TEST(DvbSubtitlePeer, FfmpegHighDefinitionSubtitleOfManyGreysAndAlphas) {
    Picture p{1920, 1080, 500, 900, 300, 40, {}, {}};
    for (int i = 1; i < 64; ++i)
        p.palette.push_back({i, 16 + i * 3, 128, 128, i % 4 == 0 ? 128 : 255});
    for (int row = 0; row < p.height; ++row)
        for (int col = 0; col < p.width; ++col)
            p.indices.push_back(static_cast<unsigned char>((col / 5 + row / 4) % 64));
    CheckThroughFfmpeg(p, 1920, 1080);
    CheckThroughFfmpeg(p, 1280, 720);
}

namespace {

struct ProbedPacket {
    long long pts, position;
    int size;
};

std::vector<ProbedPacket> ProbeSubtitlePackets(const std::string& path) {
    const std::string text = MediaTest::RunCommand(
        "ffprobe -v error -select_streams s -show_entries packet=pts,pos,size -of csv=p=0 '" + path + "'");
    std::vector<ProbedPacket> packets;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        std::string field;
        while (std::getline(row, field, ','))
            fields.push_back(field);
        if (fields.size() < 3) continue;
        packets.push_back({std::stoll(fields[0]), std::stoll(fields[2]), std::stoi(fields[1])});
    }
    return packets;
}

} // namespace

TEST(DvbSubtitlePeer, TransportStreamReaderDeliversTheSubtitleMedium) {
    MediaTest::TempFolder folder("dvbsubts");
    const Picture picture = ThreeColours();
    MediaTest::WriteFile(folder.Path("in.sup"), PgsFile(picture));
    const std::string path = folder.Path("out.ts");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -itsoffset 1 -i '" +
                          folder.Path("in.sup") +
                          "' -t 3 -map 0:v -map 1:s -c:v mpeg2video -c:s dvbsub -metadata:s:s:0 language=deu "
                          "-f mpegts '" +
                          path + "'");
    const std::vector<ProbedPacket> probed = ProbeSubtitlePackets(path);
    ASSERT_FALSE(probed.empty());

    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    RObject<CMpeg2TransportContainerReader> reader(new CMpeg2TransportContainerReader());
    ASSERT_EQ(RESULT_OK, reader->SetContext(context));
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    ASSERT_EQ(1, reader->GetSubtitleMediaCount());
    RObject<CSubtitleProperties> properties(reader->GetSubtitleProperties(0));
    ASSERT_NE(nullptr, properties.ObjectPointer());
    EXPECT_EQ(FourCharCode("dvbs"), properties->GetFormat());
    EXPECT_EQ(CMediaProperties::PackIsoLanguageCode('d', 'e', 'u'), properties->GetLanguage());
    EXPECT_EQ(90000, properties->GetTimeScale());
    RObject<CDvbSubtitleProperties> pages(properties->GetExtension<CDvbSubtitleProperties>());
    ASSERT_NE(nullptr, pages.ObjectPointer());
    EXPECT_TRUE(pages->InService(1));

    // Every medium read as a player reads them, so that no full queue holds the index thread.
    std::vector<RObject<CSubtitleSample>> subtitles;
    bool videoEnded = reader->GetVideoMediaCount() == 0, subtitlesEnded = false;
    while (!videoEnded || !subtitlesEnded) {
        bool took = false;
        if (!videoEnded && reader->IsVideoReady(0)) {
            CVideoSample* sample = nullptr;
            EXPECT_EQ(RESULT_OK, reader->ReadVideoSample(0, sample));
            RObject<CVideoSample> held(sample);
            videoEnded = sample == nullptr;
            took = true;
        }
        if (!subtitlesEnded && reader->IsSubtitleReady(0)) {
            CSubtitleSample* sample = nullptr;
            EXPECT_EQ(RESULT_OK, reader->ReadSubtitleSample(0, sample));
            if (sample == nullptr)
                subtitlesEnded = true;
            else
                subtitles.emplace_back(sample);
            took = true;
        }
        if (!took) reader->WaitForMedia(100);
    }

    // A gap from the reference to the first display set (shown a second
    // after the first picture), then one sample per PES packet at the
    // packet's place, none lasting less than nothing. (ffprobe moves the
    // time of the clearing display set that ffmpeg writes just before the
    // one it clears; only the first time is compared.)
    ASSERT_EQ(probed.size() + 1, subtitles.size());
    EXPECT_EQ(nullptr, RObject<CMediaSampleDataReference>(subtitles[0]->GetDataReference()).ObjectPointer());
    EXPECT_EQ(probed[0].pts - reader->GetReferencePresentationTimestamp(), subtitles[0]->GetDuration());
    EXPECT_NEAR(90000, subtitles[0]->GetDuration(), 3600);
    EXPECT_EQ(probed[0].pts, subtitles[1]->GetTime());
    long long total = 0;
    for (size_t i = 1; i < subtitles.size(); ++i) {
        EXPECT_GE(subtitles[i]->GetDuration(), 0) << i;
        total += subtitles[i]->GetDuration();
        RObject<CMediaSampleDataReference> reference(subtitles[i]->GetDataReference());
        ASSERT_NE(nullptr, reference.ObjectPointer());
        EXPECT_EQ(
            probed[i - 1].position,
            static_cast<CMpegPacketizedContainerDataReference*>(reference.ObjectPointer())->GetPosition());
    }
    EXPECT_GT(total, 0);

    // The first display set's bytes come back as the PES data field ffmpeg wrote, and draw the picture.
    RObject<CMediaSampleDataReference> first(subtitles[1]->GetDataReference());
    CMemoryDataReference* data = nullptr;
    ASSERT_EQ(RESULT_OK, reader->ReadSubtitleData(
                             0, static_cast<CContainerDataReference*>(first.ObjectPointer()), data));
    RObject<CMemoryDataReference> held(data);
    ASSERT_EQ(FourCharCode("dvbs"), data->GetType());
    // ffmpeg counts the segments alone, without the two leading bytes and the end marker.
    EXPECT_EQ(probed[0].size + 3, data->GetLength());
    RObject<CMpeg2DvbSubtitleDisplaySet> set(static_cast<CDvbSubtitleDataReference*>(data)->GetDisplaySet());
    CheckPage(picture, pages, set, 720, 576);
    EXPECT_EQ(
        RESULT_INDEX_OUT_OF_RANGE,
        reader->ReadSubtitleData(1, static_cast<CContainerDataReference*>(first.ObjectPointer()), data));
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

namespace {

// Bits most significant first.
class Bits {
public:
    void Put(int count, uint32_t value) {
        for (int i = count - 1; i >= 0; --i) {
            if (bits % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= static_cast<unsigned char>(0x80 >> (bits % 8));
            ++bits;
        }
    }
    Bytes bytes;
    int bits = 0;
};

// One field of the picture as plain pixel-code strings (no runs) at the depth.
Bytes PlainField(const Picture& p, int first, int depth) {
    Bits w;
    for (int row = first; row < p.height; row += 2) {
        w.Put(8, depth == 2 ? 0x10 : 0x11);
        for (int col = 0; col < p.width; ++col) {
            const int c = p.indices[static_cast<size_t>(row * p.width + col)];
            if (depth == 2) {
                if (c != 0)
                    w.Put(2, static_cast<uint32_t>(c));
                else
                    w.Put(4, 0x1); // 00 0 1: one pixel of 0
            } else {
                if (c != 0)
                    w.Put(4, static_cast<uint32_t>(c));
                else
                    w.Put(8, 0x0C); // 0000 1 1 00: one pixel of 0
            }
        }
        w.Put(depth == 2 ? 6 : 8, 0); // the end of the string
        while (w.bits % 8 != 0)
            w.Put(depth, 0);
        w.Put(8, 0xF0);
    }
    return w.bytes;
}

void AddSegment(Bytes& out, int type, const Bytes& data) {
    out.insert(out.end(), {0x0F, static_cast<unsigned char>(type), 0x00, 0x01});
    Put16(out, static_cast<int>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// A PES data field that shows the picture in a region of its depth (2 or
// 4 bits), a little wider than the picture.
Bytes DisplaySetOf(const Picture& p, int depth) {
    Bytes out = {0x20, 0x00}, page = {0x0F, 0x08, 0x03, 0xFF}, region = {0x03, 0x00}, clut = {0x07, 0x00},
          object;
    Put16(page, p.x);
    Put16(page, p.y);
    Bytes display = {0x00};
    Put16(display, p.videoWidth - 1);
    Put16(display, p.videoHeight - 1);
    AddSegment(out, 0x14, display);
    AddSegment(out, 0x10, page);
    const int level = depth == 2 ? 1 : 2;
    Put16(region, p.width + 8);
    Put16(region, p.height);
    region.insert(region.end(), {static_cast<unsigned char>(level << 5 | level << 2), 0x07, 0x00, 0x00, 0x00,
                                 0x05, 0x00, 0x00, 0x00, 0x00});
    AddSegment(out, 0x11, region);
    for (const PaletteEntry& e : p.palette)
        clut.insert(clut.end(),
                    {static_cast<unsigned char>(e.id), static_cast<unsigned char>(depth == 2 ? 0x81 : 0x41),
                     static_cast<unsigned char>(e.y), static_cast<unsigned char>(e.cr),
                     static_cast<unsigned char>(e.cb), static_cast<unsigned char>(255 - e.alpha)});
    AddSegment(out, 0x12, clut);
    const Bytes top = PlainField(p, 0, depth), bottom = PlainField(p, 1, depth);
    object = {0x00, 0x05, 0x00};
    Put16(object, static_cast<int>(top.size()));
    Put16(object, static_cast<int>(bottom.size()));
    object.insert(object.end(), top.begin(), top.end());
    object.insert(object.end(), bottom.begin(), bottom.end());
    AddSegment(out, 0x13, object);
    AddSegment(out, 0x80, {});
    out.push_back(0xFF);
    return out;
}

uint32_t Crc32(const Bytes& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= static_cast<uint32_t>(b) << 24;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x80000000u) != 0 ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// 188-byte packets of one PID carrying the unit (PUSI on the first), the last padded.
void Packetise(Bytes& ts, int pid, const Bytes& unit, int& counter, bool section) {
    Bytes payload = unit;
    if (section) payload.insert(payload.begin(), 0x00); // pointer field
    for (size_t at = 0; at < payload.size();) {
        const size_t left = payload.size() - at;
        const size_t take = left < 184 ? left : 184;
        Bytes packet = {0x47, static_cast<unsigned char>((at == 0 ? 0x40 : 0x00) | pid >> 8),
                        static_cast<unsigned char>(pid)};
        if (take == 184 || section) {
            packet.push_back(static_cast<unsigned char>(0x10 | (counter++ & 0x0F)));
            packet.insert(packet.end(), payload.begin() + static_cast<long>(at),
                          payload.begin() + static_cast<long>(at + take));
            packet.resize(188, 0xFF);
        } else {
            // Stuffing in an adaptation field before the rest of the PES.
            packet.push_back(static_cast<unsigned char>(0x30 | (counter++ & 0x0F)));
            const size_t stuffing = 184 - take - 1;
            packet.push_back(static_cast<unsigned char>(stuffing));
            if (stuffing > 0) {
                packet.push_back(0x00);
                packet.insert(packet.end(), stuffing - 1, 0xFF);
            }
            packet.insert(packet.end(), payload.begin() + static_cast<long>(at), payload.end());
        }
        ts.insert(ts.end(), packet.begin(), packet.end());
        at += take;
    }
}

// One entry of a DVB subtitling descriptor.
struct SubtitlingEntry {
    const char* language;
    int type, compositionPage, ancillaryPage;
};

// A transport stream of one program whose only stream is DVB subtitles
// (by default one service on page 1), with the display sets at one-second
// steps from 1 s.
Bytes SubtitleTransportStream(const std::vector<Bytes>& sets,
                              const std::vector<SubtitlingEntry>& entries = {{"eng", 0x10, 1, 1}}) {
    Bytes ts;
    Bytes pat = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xE1, 0x00};
    const uint32_t patCrc = Crc32(pat);
    for (int i = 3; i >= 0; --i)
        pat.push_back(static_cast<unsigned char>(patCrc >> (8 * i)));
    Bytes descriptor = {0x59, static_cast<unsigned char>(8 * entries.size())};
    for (const SubtitlingEntry& e : entries) {
        descriptor.insert(descriptor.end(), e.language, e.language + 3);
        descriptor.push_back(static_cast<unsigned char>(e.type));
        Put16(descriptor, e.compositionPage);
        Put16(descriptor, e.ancillaryPage);
    }
    Bytes pmt = {0x02,
                 0xB0,
                 0x00,
                 0x00,
                 0x01,
                 0xC1,
                 0x00,
                 0x00,
                 0xE1,
                 0x01,
                 0xF0,
                 0x00,
                 0x06,
                 0xE1,
                 0x01,
                 0xF0,
                 static_cast<unsigned char>(descriptor.size())};
    pmt.insert(pmt.end(), descriptor.begin(), descriptor.end());
    pmt[2] = static_cast<unsigned char>(pmt.size() + 4 - 3);
    const uint32_t pmtCrc = Crc32(pmt);
    for (int i = 3; i >= 0; --i)
        pmt.push_back(static_cast<unsigned char>(pmtCrc >> (8 * i)));
    int patCounter = 0, pmtCounter = 0, esCounter = 0;
    // Tables repeated, so that readers find the packet rhythm at once.
    for (int i = 0; i < 4; ++i) {
        Packetise(ts, 0, pat, patCounter, true);
        Packetise(ts, 0x100, pmt, pmtCounter, true);
    }
    for (size_t i = 0; i < sets.size(); ++i) {
        const long long pts = 90000LL * static_cast<long long>(i + 1);
        Bytes pes = {0x00,
                     0x00,
                     0x01,
                     0xBD,
                     0x00,
                     0x00,
                     0x84,
                     0x80,
                     0x05,
                     static_cast<unsigned char>(0x21 | ((pts >> 29) & 0x0E)),
                     static_cast<unsigned char>(pts >> 22),
                     static_cast<unsigned char>(((pts >> 14) & 0xFE) | 1),
                     static_cast<unsigned char>(pts >> 7),
                     static_cast<unsigned char>(((pts << 1) & 0xFE) | 1)};
        pes.insert(pes.end(), sets[i].begin(), sets[i].end());
        const size_t length = pes.size() - 6;
        pes[4] = static_cast<unsigned char>(length >> 8);
        pes[5] = static_cast<unsigned char>(length);
        Packetise(ts, 0x101, pes, esCounter, false);
        Packetise(ts, 0, pat, patCounter, true);
        Packetise(ts, 0x100, pmt, pmtCounter, true);
    }
    return ts;
}

// The region depth of the page's first region.
int RegionDepth(CDvbSubtitleProperties* properties, CMpeg2DvbSubtitleDisplaySet* set) {
    RObject<CDvbSubtitleGraphicsCanvas> canvas(new CDvbSubtitleGraphicsCanvas(720, 576, properties));
    if (canvas->AddDisplaySet(set) < 0 || canvas->GetRegionCount() == 0) return 0;
    RObject<CList<CDvbSubtitleGraphicsRegion>> regions(canvas->GetRegions());
    RObject<CDvbSubtitleGraphicsRegion> region(regions->Get(0));
    RObject<CDvbSubtitleRegionComposition> composition(region->GetRegionComposition());
    return composition->GetPixelDepth();
}

} // namespace

// ffmpeg writes 8-bit regions only from the bitmap subtitles it can read
// here, and its command-line tool decodes no display set of the streams
// below (its library does: the DVB subtitle benchmark compares 4-bit
// pictures with it), so these streams are made here and read back through
// the system layer. ffprobe checks that they are well-formed.
TEST(DvbSubtitlePeer, TwoAndFourBitSubtitlesInATransportStream) {
    // Greys with every alpha the cases need; a 2-bit and a 4-bit picture.
    Picture two{720, 576, 60, 480,
                64,  20,  {}, {{1, 235, 128, 128, 255}, {2, 16, 128, 128, 255}, {3, 126, 128, 128, 128}}};
    for (int row = 0; row < two.height; ++row)
        for (int col = 0; col < two.width; ++col)
            two.indices.push_back(static_cast<unsigned char>((col / 3 + row / 2) % 4));
    Picture four{720, 576, 200, 440, 96, 24, {}, {}};
    for (int i = 1; i < 16; ++i)
        four.palette.push_back({i, 16 + i * 14, 128, 128, i % 5 == 0 ? 96 : 255});
    for (int row = 0; row < four.height; ++row)
        for (int col = 0; col < four.width; ++col)
            four.indices.push_back(static_cast<unsigned char>(col % 37 < 4 ? 0 : (col / 6 + row) % 16));

    MediaTest::TempFolder folder("dvbsubbits");
    struct Case {
        const char* name;
        const Picture& picture;
        int depth;
    };
    for (const Case& c : {Case{"2-bit", two, 2}, Case{"4-bit", four, 4}}) {
        SCOPED_TRACE(c.name);
        const std::string ours = folder.Path(std::string(c.name) + ".ts");
        MediaTest::WriteFile(ours, SubtitleTransportStream({DisplaySetOf(c.picture, c.depth)}));
        // The stream reads back to the picture.
        Subtitles own = ReadService(MediaTest::ReadFile(ours));
        ASSERT_EQ(1u, own.samples.size());
        RObject<CMpeg2DvbSubtitleDisplaySet> ownSet(own.samples[0]->GetDisplaySet());
        CheckPage(c.picture, own.properties, ownSet, 720, 576);
        EXPECT_EQ(c.depth, RegionDepth(own.properties, ownSet));
        const std::string probed = MediaTest::RunCommand(
            "ffprobe -v error -select_streams s -show_entries stream=codec_name:packet=pts -of csv=p=0 '" +
            ours + "'");
        EXPECT_NE(std::string::npos, probed.find("dvb_subtitle")) << probed;
        EXPECT_NE(std::string::npos, probed.find("90000")) << probed;
    }
}

namespace {

// libavcodec's picture of a PES data field: the first rectangle's place,
// size and 'BGRA' words (palette colours), empty when it gives none.
struct AvPicture {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> words;
};

AvPicture DecodeWithLibavcodec(const Bytes& field) {
    AvPicture picture;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVB_SUBTITLE);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (codec == nullptr || context == nullptr || avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return picture;
    }
    // libavcodec takes the segments without the two leading bytes and the end marker.
    Bytes segments(field.begin() + 2, field.end() - 1);
    AVPacket* packet = av_packet_alloc();
    packet->data = segments.data();
    packet->size = static_cast<int>(segments.size());
    AVSubtitle subtitle{};
    int got = 0;
    if (avcodec_decode_subtitle2(context, &subtitle, &got, packet) >= 0 && got != 0 &&
        subtitle.num_rects > 0) {
        const AVSubtitleRect* rect = subtitle.rects[0];
        picture.x = rect->x;
        picture.y = rect->y;
        picture.width = rect->w;
        picture.height = rect->h;
        const uint32_t* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
        for (int row = 0; row < rect->h; ++row)
            for (int col = 0; col < rect->w; ++col)
                picture.words.push_back(palette[rect->data[0][row * rect->linesize[0] + col]]);
    }
    if (got != 0) avsubtitle_free(&subtitle);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return picture;
}

// Our page of the display set against libavcodec's picture, pixel by pixel
// over our bitmap (libavcodec's picture is the whole region).
void CompareWithLibavcodec(CDvbSubtitleProperties* properties, CMpeg2DvbSubtitleDisplaySet* set) {
    CByteArray* written = nullptr;
    ASSERT_EQ(RESULT_OK, set->Write(written));
    RObject<CByteArray> field(written);
    const AvPicture theirs =
        DecodeWithLibavcodec(Bytes(written->GetData(), written->GetData() + written->GetLength()));
    ASSERT_FALSE(theirs.words.empty());

    RObject<CDvbSubtitleGraphicsCanvas> canvas(new CDvbSubtitleGraphicsCanvas(720, 576, properties));
    ASSERT_EQ(RESULT_OK, canvas->AddDisplaySet(set));
    ASSERT_EQ(1, canvas->GetRegionCount());
    RObject<CSubtitleGraphicsRegion> region(canvas->GetRegion(0));
    double rx, ry, rw, rh;
    region->GetBackgroundRectangle(rx, ry, rw, rh);
    EXPECT_EQ(theirs.x, static_cast<int>(rx));
    EXPECT_EQ(theirs.y, static_cast<int>(ry));
    EXPECT_EQ(theirs.width, static_cast<int>(rw));
    EXPECT_EQ(theirs.height, static_cast<int>(rh));
    ASSERT_EQ(1, region->GetBitmapCount());
    RObject<CSubtitleGraphicsBitmap> bitmap(region->GetBitmap(0));
    uint32_t format = 0;
    int width = 0, stride = 0, height = 0;
    CByteArray* bytes = nullptr;
    bitmap->GetBitmap(format, width, stride, height, bytes);
    RObject<CByteArray> held(bytes);
    double bx, by, bw, bh;
    bitmap->GetRectangle(bx, by, bw, bh);
    const int offsetX = static_cast<int>(bx - rx), offsetY = static_cast<int>(by - ry);
    ASSERT_LE(offsetX + width, theirs.width);
    ASSERT_LE(offsetY + height, theirs.height);
    const uint32_t* ours = reinterpret_cast<const uint32_t*>(bytes->GetData());
    int wrong = 0;
    for (int row = 0; row < height && wrong < 10; ++row)
        for (int col = 0; col < width && wrong < 10; ++col) {
            const uint32_t a = ours[row * width + col];
            const uint32_t b =
                theirs.words[static_cast<size_t>((offsetY + row) * theirs.width + offsetX + col)];
            bool same = true;
            for (int shift = 0; shift < 32; shift += 8)
                same = same && std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                        static_cast<int>((b >> shift) & 0xFF)) <= 3;
            // Fully transparent pixels may differ in colour.
            if (!same && (a >> 24) == 0 && (b >> 24) == 0) same = true;
            if (!same) {
                ++wrong;
                ADD_FAILURE() << "pixel " << col << "," << row << ": ours " << std::hex << a
                              << ", libavcodec's " << b;
            }
        }
}

} // namespace

TEST(DvbSubtitlePeer, PagesMatchWhatLibavcodecDecodes) {
    // 2- and 4-bit display sets made here, an 8-bit one made by ffmpeg.
    Picture two{720, 576, 60, 480,
                64,  20,  {}, {{1, 235, 128, 128, 255}, {2, 81, 240, 90, 255}, {3, 126, 128, 128, 128}}};
    for (int row = 0; row < two.height; ++row)
        for (int col = 0; col < two.width; ++col)
            two.indices.push_back(static_cast<unsigned char>((col / 3 + row / 2) % 4));
    Picture four{720, 576, 200, 440, 96, 24, {}, {}};
    for (int i = 1; i < 16; ++i)
        four.palette.push_back(
            {i, 16 + i * 14, 128 + (i % 3) * 30 - 30, 128 - (i % 4) * 20 + 30, i % 5 == 0 ? 96 : 255});
    for (int row = 0; row < four.height; ++row)
        for (int col = 0; col < four.width; ++col)
            four.indices.push_back(static_cast<unsigned char>(col % 37 < 4 ? 0 : (col / 6 + row) % 16));
    RObject<CDvbSubtitleProperties> pageOne(new CDvbSubtitleProperties(1, 1));
    for (const auto& [picture, depth] :
         {std::pair<const Picture&, int>{two, 2}, std::pair<const Picture&, int>{four, 4}}) {
        SCOPED_TRACE(depth);
        const Bytes field = DisplaySetOf(picture, depth);
        RObject<CByteArray> bytes(new CByteArray(field.data(), static_cast<int>(field.size())));
        RObject<CMpeg2DvbSubtitleDisplaySet> set(new CMpeg2DvbSubtitleDisplaySet());
        ASSERT_EQ(RESULT_OK, set->Read(bytes));
        CompareWithLibavcodec(pageOne, set);
    }

    MediaTest::TempFolder folder("dvbsubav");
    Picture eight{720, 576, 100, 300, 120, 30, {}, {}};
    for (int i = 1; i < 40; ++i)
        eight.palette.push_back({i, 20 + i * 5, 128, 128, i % 6 == 0 ? 64 : 255});
    for (int row = 0; row < eight.height; ++row)
        for (int col = 0; col < eight.width; ++col)
            eight.indices.push_back(static_cast<unsigned char>((col / 4 + row / 3) % 40));
    MediaTest::WriteFile(folder.Path("in.sup"), PgsFile(eight));
    MediaTest::RunCommand("ffmpeg -v error -y -i '" + folder.Path("in.sup") + "' -c:s dvbsub -f mpegts '" +
                          folder.Path("out.ts") + "'");
    Subtitles service = ReadService(MediaTest::ReadFile(folder.Path("out.ts")));
    ASSERT_FALSE(service.samples.empty());
    RObject<CMpeg2DvbSubtitleDisplaySet> set(service.samples[0]->GetDisplaySet());
    SCOPED_TRACE(8);
    CompareWithLibavcodec(service.properties, set);
}

TEST(DvbSubtitlePeer, EverySubtitlingEntryIsAMediumAndTheFirstOfThePidGetsTheSamples) {
    Picture p{720, 576, 60, 480, 64, 20, {}, {{1, 235, 128, 128, 255}, {2, 16, 128, 128, 255}}};
    for (int row = 0; row < p.height; ++row)
        for (int col = 0; col < p.width; ++col)
            p.indices.push_back(static_cast<unsigned char>((col + row) % 3));
    MediaTest::TempFolder folder("dvbsubentries");
    const std::vector<SubtitlingEntry> entries = {
        {"eng", 0x10, 1, 1}, {"deu", 0x10, 2, 2}, {"fra", 0x20, 3, 1}};
    MediaTest::WriteFile(folder.Path("subtitles.ts"),
                         SubtitleTransportStream({DisplaySetOf(p, 2), DisplaySetOf(p, 4)}, entries));
    // ffmpeg puts a video stream beside them and keeps the subtitle stream and its descriptor as they are.
    const std::string path = folder.Path("muxed.ts");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -i '" +
                          folder.Path("subtitles.ts") +
                          "' -t 4 -map 0:v -map 1:s -c:v mpeg2video -c:s copy -f mpegts '" + path + "'");

    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    RObject<CMpeg2TransportContainerReader> reader(new CMpeg2TransportContainerReader());
    ASSERT_EQ(RESULT_OK, reader->SetContext(context));
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    ASSERT_EQ(3, reader->GetSubtitleMediaCount());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        RObject<CSubtitleProperties> properties(reader->GetSubtitleProperties(i));
        ASSERT_NE(nullptr, properties.ObjectPointer());
        EXPECT_EQ(FourCharCode("dvbs"), properties->GetFormat());
        const char* language = entries[static_cast<size_t>(i)].language;
        EXPECT_EQ(CMediaProperties::PackIsoLanguageCode(language[0], language[1], language[2]),
                  properties->GetLanguage());
        RObject<CDvbSubtitleProperties> pages(properties->GetExtension<CDvbSubtitleProperties>());
        ASSERT_NE(nullptr, pages.ObjectPointer());
        EXPECT_EQ(entries[static_cast<size_t>(i)].compositionPage, pages->GetCompositionPage());
        EXPECT_EQ(entries[static_cast<size_t>(i)].ancillaryPage, pages->GetAncillaryPage());
    }

    std::vector<std::vector<RObject<CSubtitleSample>>> media(3);
    std::vector<bool> ended(4, false);
    while (std::find(ended.begin(), ended.end(), false) != ended.end()) {
        bool took = false;
        if (!ended[3] && reader->IsVideoReady(0)) {
            CVideoSample* sample = nullptr;
            EXPECT_EQ(RESULT_OK, reader->ReadVideoSample(0, sample));
            RObject<CVideoSample> held(sample);
            ended[3] = sample == nullptr;
            took = true;
        }
        for (int i = 0; i < 3; ++i) {
            if (ended[static_cast<size_t>(i)] || !reader->IsSubtitleReady(i)) continue;
            CSubtitleSample* sample = nullptr;
            EXPECT_EQ(RESULT_OK, reader->ReadSubtitleSample(i, sample));
            if (sample == nullptr)
                ended[static_cast<size_t>(i)] = true;
            else
                media[static_cast<size_t>(i)].emplace_back(sample);
            took = true;
        }
        if (!took) reader->WaitForMedia(100);
    }
    // The two display sets, a second apart, on the first medium; none on the others.
    std::vector<RObject<CSubtitleSample>> real;
    for (const auto& sample : media[0])
        if (sample->HasDataReference()) real.push_back(sample);
    ASSERT_EQ(2u, real.size());
    EXPECT_EQ(90000, real[0]->GetDuration());
    EXPECT_EQ(90000, real[1]->GetTime() - real[0]->GetTime());
    EXPECT_GT(real[1]->GetDuration(), 0);
    EXPECT_TRUE(media[1].empty());
    EXPECT_TRUE(media[2].empty());
    // The second display set comes back and draws its 4-bit picture.
    RObject<CMediaSampleDataReference> second(real[1]->GetDataReference());
    CMemoryDataReference* data = nullptr;
    ASSERT_EQ(RESULT_OK, reader->ReadSubtitleData(
                             0, static_cast<CContainerDataReference*>(second.ObjectPointer()), data));
    RObject<CMemoryDataReference> held(data);
    RObject<CMpeg2DvbSubtitleDisplaySet> set(static_cast<CDvbSubtitleDataReference*>(data)->GetDisplaySet());
    RObject<CSubtitleProperties> first(reader->GetSubtitleProperties(0));
    RObject<CDvbSubtitleProperties> pages(first->GetExtension<CDvbSubtitleProperties>());
    EXPECT_EQ(4, RegionDepth(pages, set));
    CheckPage(p, pages, set, 720, 576);
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}
