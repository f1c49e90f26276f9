#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/CMediaProperties.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2ProgramAssociation.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "Media/Mpeg2/Mpeg2ProgramMap.h"
#include "Media/Mpeg2/Mpeg2TransportStream.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

// Every packet of a file, found with the forward search.
std::vector<RObject<CMpeg2TransportPacket>> ReadPackets(const Bytes& file) {
    RObject<CByteArray> array(new CByteArray(file.data(), static_cast<int>(file.size())));
    RObject<CMemoryStream> stream(new CMemoryStream(array));
    std::vector<RObject<CMpeg2TransportPacket>> packets;
    for (;;) {
        CMpeg2TransportPacket* packet = nullptr;
        EXPECT_EQ(RESULT_OK, CMpeg2TransportPacket::Read(stream, packet));
        if (packet == nullptr) break;
        packets.push_back(RObject<CMpeg2TransportPacket>(packet));
    }
    return packets;
}

std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            if (!cell.empty()) fields.push_back(cell);
        if (!fields.empty()) rows.push_back(fields);
    }
    return rows;
}

// ffprobe's flat output as key and value (quotes dropped).
std::map<std::string, std::string> FlatValues(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        values[line.substr(0, equals)] = value;
    }
    return values;
}

struct PesSeen {
    long long pts, dts, position;
};

// The PES packets of one PID, assembled per PID.
std::vector<PesSeen> PesOf(const std::vector<RObject<CMpeg2TransportPacket>>& packets, unsigned short pid) {
    RObject<CMpeg2ProgramMapElement> element(new CMpeg2ProgramMapElement());
    element->SetPacketIdentifier(pid);
    CMpeg2TransportStream stream(nullptr, element);
    std::vector<PesSeen> seen;
    auto drain = [&] {
        stream.ResetElementaryPackets();
        while (stream.NextElementaryPacket()) {
            RObject<CMpeg2ElementaryPacket> pes(stream.GetElementaryPacket());
            if (pes != nullptr)
                seen.push_back(
                    {pes->GetPresentationTimestamp(), pes->GetDecodingTimestamp(), pes->GetPosition()});
        }
        stream.ClearElementaryPackets();
    };
    for (const auto& packet : packets) {
        if (packet->GetPacketIdentifier() != pid) continue;
        EXPECT_EQ(RESULT_OK, stream.Assemble(packet));
        drain();
    }
    EXPECT_EQ(RESULT_OK, stream.Assemble(nullptr));
    drain();
    return seen;
}

// The section bytes that the first payload unit start of a PID carries.
Bytes FirstSection(const std::vector<RObject<CMpeg2TransportPacket>>& packets, unsigned short pid) {
    for (const auto& packet : packets) {
        if (packet->GetPacketIdentifier() != pid || !packet->GetPayloadStartIndicator()) continue;
        const unsigned char* data = packet->GetPayloadData();
        const unsigned char* section = data + 1 + data[0];
        const int length = ((section[1] & 0x0F) << 8 | section[2]) + 3;
        return Bytes(section, section + length);
    }
    return {};
}

template <typename Section> Bytes SectionBytes(Section* section) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    EXPECT_EQ(RESULT_OK, section->Write(stream));
    return Bytes(stream->GetData(), stream->GetData() + stream->GetLength());
}

// What the video packets of a stream look like to ffprobe: pts, dts, file position.
std::vector<PesSeen> ProbePackets(const std::string& path, int stream) {
    const std::string out =
        MediaTest::RunCommand("ffprobe -v error -select_streams " + std::to_string(stream) +
                              " -show_entries packet=pts,dts,pos -of csv=p=0 '" + path + "'");
    std::vector<PesSeen> seen;
    for (const auto& row : CsvRows(out)) {
        if (row.size() < 3) continue;
        seen.push_back({std::stoll(row[0]), std::stoll(row[1]), row[2] == "N/A" ? -1 : std::stoll(row[2])});
    }
    return seen;
}

} // namespace

TEST(Mpeg2FfmpegFiles, ProgramsSectionsAndPesOfATwoProgramFile) {
    MediaTest::TempFolder folder("mpeg2ts");
    const std::string path = folder.Path("two.ts");
    MediaTest::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
        "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 "
        "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 "
        "-f lavfi -i sine=frequency=880:sample_rate=44100:duration=1 "
        "-map 0:v -map 1:a -map 2:v -map 3:a -c:v:0 mpeg2video -c:a:0 mp2 -c:v:1 libx264 -c:a:1 aac "
        "-metadata:s:a:0 language=fra "
        "-program program_num=5:title=first:st=0:st=1 -program program_num=7:title=second:st=2:st=3 "
        "-f mpegts '" +
        path + "'");
    const Bytes file = MediaTest::ReadFile(path);
    ASSERT_EQ(0u, file.size() % 188);
    const auto packets = ReadPackets(file);
    ASSERT_EQ(file.size() / 188, packets.size());
    for (size_t i = 0; i < packets.size(); ++i)
        ASSERT_EQ(static_cast<long long>(188 * i), packets[i]->GetPosition());

    // What ffprobe says: program, PMT PID, PCR PID, then the streams with stream type and PID.
    auto values = FlatValues(MediaTest::RunCommand(
        "ffprobe -v error -show_entries program=program_num,pmt_pid,pcr_pid:program_stream=codec_tag,id "
        "-of flat '" +
        path + "'"));
    struct Program {
        int number, pmt, pcr;
        std::vector<std::pair<int, int>> streams; // stream type, PID
    };
    std::vector<Program> programs;
    for (int p = 0; values.count("programs.program." + std::to_string(p) + ".program_num"); ++p) {
        const std::string key = "programs.program." + std::to_string(p) + ".";
        Program program{std::stoi(values[key + "program_num"]),
                        std::stoi(values[key + "pmt_pid"]),
                        std::stoi(values[key + "pcr_pid"]),
                        {}};
        for (int i = 0; values.count(key + "streams.stream." + std::to_string(i) + ".id"); ++i) {
            const std::string stream = key + "streams.stream." + std::to_string(i) + ".";
            program.streams.push_back({std::stoi(values[stream + "codec_tag"], nullptr, 16),
                                       std::stoi(values[stream + "id"], nullptr, 16)});
        }
        programs.push_back(program);
    }
    ASSERT_EQ(2u, programs.size());

    // The association table: every section's CRC checks, and it names both programs.
    CMpeg2ProgramAssociationTable pat;
    for (const auto& packet : packets)
        if (packet->GetPacketIdentifier() == 0) {
            ASSERT_EQ(RESULT_OK, pat.Assemble(packet));
        }
    ASSERT_TRUE(pat.IsComplete());
    pat.ResetSections();
    ASSERT_TRUE(pat.NextSection());
    RObject<CMpeg2ProgramAssociationSection> patSection(pat.GetSection());
    EXPECT_EQ(FirstSection(packets, 0), SectionBytes(patSection.ObjectPointer()));

    for (const Program& program : programs) {
        RObject<CMpeg2ProgramAssociationElement> entry(
            pat.GetElement(static_cast<unsigned short>(program.pmt)));
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(program.number, entry->GetProgramNumber());

        CMpeg2ProgramMapTable pmt(static_cast<unsigned short>(program.pmt));
        for (const auto& packet : packets)
            if (packet->GetPacketIdentifier() == program.pmt) {
                ASSERT_EQ(RESULT_OK, pmt.Assemble(packet));
            }
        ASSERT_TRUE(pmt.ContainsProgram(static_cast<unsigned short>(program.number)));
        pmt.ResetSections();
        ASSERT_TRUE(pmt.NextSection());
        RObject<CMpeg2ProgramMapSection> section(pmt.GetSection());
        EXPECT_EQ(program.pcr, section->GetProgramClockReferencePacketIdentifier());
        // Read and written again, the section is the one ffmpeg wrote, CRC included.
        EXPECT_EQ(FirstSection(packets, static_cast<unsigned short>(program.pmt)),
                  SectionBytes(section.ObjectPointer()));
        std::vector<std::pair<int, int>> streams;
        section->ResetElements();
        while (section->NextElement()) {
            RObject<CMpeg2ProgramMapElement> element(section->GetElement());
            streams.push_back({element->GetStreamType(), element->GetPacketIdentifier()});
            if (element->GetStreamType() == 0x03) {
                RObject<CMpeg2ProgramDescriptor> language(element->GetDescriptor(10));
                ASSERT_NE(nullptr, language);
                EXPECT_EQ(CMediaProperties::PackIsoLanguageCode('f', 'r', 'a'),
                          static_cast<CMpeg2LanguageDescriptor*>(language.ObjectPointer())->GetLanguage(0));
            }
        }
        EXPECT_EQ(program.streams, streams);
    }

    // Video: one picture a PES, so ffprobe's packets are our PES packets.
    const std::pair<int, unsigned short> videos[] = {{0, 0x100}, {2, 0x102}};
    for (const auto& [index, pid] : videos) {
        const auto ours = PesOf(packets, pid);
        const auto theirs = ProbePackets(path, index);
        ASSERT_EQ(theirs.size(), ours.size()) << pid;
        ASSERT_GT(ours.size(), 20u);
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(theirs[i].pts, ours[i].pts) << pid << " #" << i;
            EXPECT_EQ(theirs[i].dts, ours[i].dts) << pid << " #" << i;
            EXPECT_EQ(theirs[i].position, ours[i].position) << pid << " #" << i;
        }
    }
    // Audio: ffprobe splits a PES into frames; the frame that starts each PES has its place and time.
    const std::pair<int, unsigned short> audios[] = {{1, 0x101}, {3, 0x103}};
    for (const auto& [index, pid] : audios) {
        const auto ours = PesOf(packets, pid);
        ASSERT_FALSE(ours.empty());
        std::map<long long, long long> ptsAt;
        for (const auto& frame : ProbePackets(path, index))
            if (frame.position >= 0) ptsAt[frame.position] = frame.pts;
        for (const auto& pes : ours) {
            ASSERT_EQ(1u, ptsAt.count(pes.position)) << pid << " at " << pes.position;
            EXPECT_EQ(ptsAt[pes.position], pes.pts) << pid;
        }
    }
}

TEST(Mpeg2FfmpegFiles, PacketsWithPrefixesOfAServiceId) {
    MediaTest::TempFolder folder("mpeg2ts");
    const std::string path = folder.Path("one.m2ts");
    MediaTest::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
        "-c:v libx264 -mpegts_m2ts_mode 1 -mpegts_service_id 42 -f mpegts '" +
        path + "'");
    const Bytes file = MediaTest::ReadFile(path);
    ASSERT_EQ(0u, file.size() % 192);
    const auto packets = ReadPackets(file);
    ASSERT_EQ(file.size() / 192, packets.size());
    for (size_t i = 0; i < packets.size(); ++i)
        ASSERT_EQ(static_cast<long long>(192 * i + 4), packets[i]->GetPosition());

    CMpeg2ProgramAssociationTable pat;
    std::set<unsigned short> pids;
    for (const auto& packet : packets) {
        pids.insert(packet->GetPacketIdentifier());
        if (packet->GetPacketIdentifier() == 0) {
            ASSERT_EQ(RESULT_OK, pat.Assemble(packet));
        }
    }
    ASSERT_TRUE(pat.IsComplete());
    unsigned short pmtPid = 0;
    for (unsigned short pid : pids) {
        RObject<CMpeg2ProgramAssociationElement> entry(pat.GetElement(pid));
        if (entry != nullptr && entry->GetProgramNumber() == 42) pmtPid = pid;
    }
    ASSERT_NE(0, pmtPid);
    CMpeg2ProgramMapTable pmt(pmtPid);
    for (const auto& packet : packets)
        if (packet->GetPacketIdentifier() == pmtPid) {
            ASSERT_EQ(RESULT_OK, pmt.Assemble(packet));
        }
    ASSERT_TRUE(pmt.ContainsProgram(42));
    pmt.ResetSections();
    ASSERT_TRUE(pmt.NextSection());
    RObject<CMpeg2ProgramMapSection> section(pmt.GetSection());
    section->ResetElements();
    ASSERT_TRUE(section->NextElement());
    RObject<CMpeg2ProgramMapElement> video(section->GetElement());
    EXPECT_EQ(0x1B, video->GetStreamType());

    // ffprobe counts a packet's place from its prefix.
    const auto ours = PesOf(packets, video->GetPacketIdentifier());
    const auto theirs = ProbePackets(path, 0);
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(theirs[i].pts, ours[i].pts) << i;
        EXPECT_EQ(theirs[i].position, ours[i].position - 4) << i;
    }
    // The packets that carry a PCR carry a rising one.
    long long last = -1;
    int withPcr = 0;
    for (const auto& packet : packets) {
        const long long pcr = packet->GetProgramClockReference();
        if (pcr < 0) continue;
        EXPECT_GT(pcr, last);
        last = pcr;
        ++withPcr;
    }
    EXPECT_GT(withPcr, 1);
}

TEST(Mpeg2FfmpegFiles, FfmpegReadsATransportStreamWeWrite) {
    MediaTest::TempFolder folder("mpeg2ts");
    const std::string source = folder.Path("in.mp2");
    MediaTest::RunCommand(
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 "
        "-c:a mp2 -b:a 128k -f mp2 '" +
        source + "'");
    const Bytes audio = MediaTest::ReadFile(source);
    // MPEG-1 layer II at 48 kHz and 128 kb/s: 384-byte frames without padding.
    ASSERT_EQ(0u, audio.size() % 384);
    ASSERT_EQ(0xFF, audio[0]);

    RObject<CMemoryStream> out(new CMemoryStream());
    auto writeAll = [&](auto& producer) {
        producer.ResetTransportPackets();
        while (producer.NextTransportPacket()) {
            RObject<CMpeg2TransportPacket> packet(producer.GetTransportPacket());
            if (packet != nullptr) {
                ASSERT_EQ(RESULT_OK, packet->Write(out));
            }
        }
        producer.ClearTransportPackets();
    };
    auto writeTable = [&](CMpeg2ProgramInformationTable& table) {
        ASSERT_EQ(RESULT_OK, table.Fragment());
        table.ResetPackets();
        while (table.NextPacket()) {
            RObject<CMpeg2TransportPacket> packet(table.GetPacket());
            ASSERT_EQ(RESULT_OK, packet->Write(out));
        }
        table.ClearPackets();
    };

    CMpeg2ProgramAssociationTable pat;
    RObject<CMpeg2ProgramAssociationSection> patSection(new CMpeg2ProgramAssociationSection());
    patSection->SetStreamIdentifier(9);
    patSection->AddElement(
        RObject<CMpeg2ProgramAssociationElement>(new CMpeg2ProgramAssociationElement(3, 0x1000)));
    pat.AddSection(patSection);
    CMpeg2ProgramMapTable pmt(0x1000);
    RObject<CMpeg2ProgramMapSection> pmtSection(new CMpeg2ProgramMapSection(3));
    pmtSection->SetProgramClockReferencePacketIdentifier(0x100);
    RObject<CMpeg2ProgramMapElement> element;
    pmtSection->AddElement(element);
    element->SetStreamType(0x03);
    element->SetPacketIdentifier(0x100);
    RObject<CMpeg2LanguageDescriptor> language(new CMpeg2LanguageDescriptor());
    language->AddLanguage(CMediaProperties::PackIsoLanguageCode('d', 'e', 'u'), 0);
    element->AddDescriptor(language);
    pmt.AddSection(pmtSection);
    writeTable(pat);
    writeTable(pmt);

    CMpeg2TransportStream stream(pmtSection, element);
    std::vector<long long> written;
    for (size_t offset = 0, frame = 0; offset < audio.size(); offset += 384, ++frame) {
        RObject<CMpeg2ElementaryPacket> pes(new CMpeg2ElementaryPacket(0xC0));
        pes->SetDataAlignmentIndicator(true);
        const long long pts = 90000 + static_cast<long long>(frame) * 2160;
        pes->SetPresentationTimestamp(pts);
        written.push_back(pts);
        pes->SetPayload(RObject<CByteArray>(new CByteArray(audio.data() + offset, 384)));
        ASSERT_EQ(RESULT_OK, stream.Fragment(pes));
        writeAll(stream);
        // The tables again now and then, as a broadcaster would.
        if (frame % 10 == 9) {
            writeTable(pat);
            writeTable(pmt);
        }
    }
    const std::string path = folder.Path("ours.ts");
    MediaTest::WriteFile(path, Bytes(out->GetData(), out->GetData() + out->GetLength()));
    ASSERT_EQ(0, out->GetLength() % 188);

    auto values = FlatValues(MediaTest::RunCommand(
        "ffprobe -v error -show_entries program=program_num,pmt_pid,pcr_pid:program_stream=id,codec_name:"
        "program_stream_tags -of flat '" +
        path + "'"));
    EXPECT_EQ("3", values["programs.program.0.program_num"]);
    EXPECT_EQ("4096", values["programs.program.0.pmt_pid"]);
    EXPECT_EQ("256", values["programs.program.0.pcr_pid"]);
    EXPECT_EQ("mp2", values["programs.program.0.streams.stream.0.codec_name"]);
    EXPECT_EQ("0x100", values["programs.program.0.streams.stream.0.id"]);
    EXPECT_EQ("deu", values["programs.program.0.streams.stream.0.tags.language"]);
    EXPECT_EQ(0u, values.count("programs.program.1.program_num"));

    const auto theirs = ProbePackets(path, 0);
    ASSERT_EQ(written.size(), theirs.size());
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i], theirs[i].pts) << i;

    const std::string back = folder.Path("back.mp2");
    MediaTest::RunCommand("ffmpeg -hide_banner -loglevel error -y -i '" + path +
                          "' -map 0:a -c copy -f mp2 '" + back + "'");
    EXPECT_EQ(audio, MediaTest::ReadFile(back));
}

TEST(Mpeg2FfmpegFiles, AudioDescriptorsOfBothSystems) {
    MediaTest::TempFolder folder("mpeg2ts");
    const struct {
        const char* flags;
        unsigned char streamType;
        bool dvb;
    } cases[] = {{"", 0x81, false}, {"-mpegts_flags system_b", 0x06, true}};
    for (const auto& c : cases) {
        const std::string path = folder.Path(c.dvb ? "dvb.ts" : "atsc.ts");
        MediaTest::RunCommand(
            std::string("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=duration=0.5 "
                        "-c:a ac3 -metadata:s:a:0 language=spa ") +
            c.flags + " -f mpegts '" + path + "'");
        const auto packets = ReadPackets(MediaTest::ReadFile(path));
        CMpeg2ProgramAssociationTable pat;
        for (const auto& packet : packets) {
            if (packet->GetPacketIdentifier() == 0) {
                ASSERT_EQ(RESULT_OK, pat.Assemble(packet));
            }
        }
        pat.ResetSections();
        ASSERT_TRUE(pat.NextSection());
        RObject<CMpeg2ProgramAssociationSection> patSection(pat.GetSection());
        RObject<CMpeg2ProgramAssociationElement> program(patSection->GetElementAt(0));
        ASSERT_NE(nullptr, program);
        const unsigned short pmtPid = program->GetPacketIdentifier();
        CMpeg2ProgramMapTable pmt(pmtPid);
        for (const auto& packet : packets) {
            if (packet->GetPacketIdentifier() == pmtPid) {
                ASSERT_EQ(RESULT_OK, pmt.Assemble(packet));
            }
        }
        pmt.ResetSections();
        ASSERT_TRUE(pmt.NextSection());
        RObject<CMpeg2ProgramMapSection> section(pmt.GetSection());
        EXPECT_EQ(FirstSection(packets, pmtPid), SectionBytes(section.ObjectPointer()));
        section->ResetElements();
        ASSERT_TRUE(section->NextElement());
        RObject<CMpeg2ProgramMapElement> audio(section->GetElement());
        EXPECT_EQ(c.streamType, audio->GetStreamType());
        RObject<CMpeg2ProgramDescriptor> registration(audio->GetDescriptor(5));
        ASSERT_NE(nullptr, registration);
        EXPECT_EQ(
            FourCharCode("AC-3"),
            static_cast<CMpeg2RegistrationDescriptor*>(registration.ObjectPointer())->GetFormatIdentifier());
        RObject<CMpeg2ProgramDescriptor> dvb(audio->GetDescriptor(0x6A));
        EXPECT_EQ(c.dvb, dvb != nullptr);
        if (dvb != nullptr) {
            auto* ac3 = static_cast<CMpeg2DvbAc3AudioDescriptor*>(dvb.ObjectPointer());
            EXPECT_TRUE(ac3->GetFlags() & CMpeg2DvbAc3AudioDescriptor::BsidFlag);
            EXPECT_EQ(8, ac3->GetBsid());
            RObject<CMpeg2ProgramDescriptor> language(audio->GetDescriptor(10));
            ASSERT_NE(nullptr, language);
            EXPECT_EQ(CMediaProperties::PackIsoLanguageCode('s', 'p', 'a'),
                      static_cast<CMpeg2LanguageDescriptor*>(language.ObjectPointer())->GetLanguage(0));
        }
    }
}
