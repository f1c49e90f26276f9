// Calling the executors as the XML-RPC handler does, and reading replies.
#pragma once

#include "cBuffer.h"
#include "cMultipartRecord.h"
#include "cRPCExecutor.h"

#include "zList.h"
#include "zRecord.h"
#include "zXML.h"

#include <jpeglib.h>

#include <string>
#include <utility>
#include <vector>

namespace pellowtest {

struct Reply {
    int result = 0;
    zRecord response;
    zRecord multipart;
    std::vector<std::string> parts; // attachment bytes, in section order from 1

    Reply() = default;
    Reply(const Reply&) = default;
    Reply& operator=(const Reply& other) {
        result = other.result;
        response.Copy(other.response, true, true);
        multipart.Copy(other.multipart, true, true);
        parts = other.parts;
        return *this;
    }

    int Sections() const { return cMultipartRecord(const_cast<zRecord*>(&multipart)).SectionCount(); }
    std::string Header(int section, const char* name) const {
        cMultipartRecord::Section s;
        cMultipartRecord(const_cast<zRecord*>(&multipart)).GetSection(s, section);
        return s.HeaderByName(name, "");
    }
    std::string Value(const char* name) const {
        return response.ExistsName(name) ? response.AsCString(name, "") : "<none>";
    }
};

// The call's XML as it arrives on the wire, with string members.
inline std::string CallXML(const char* method,
                           const std::vector<std::pair<std::string, std::string>>& members,
                           bool withStruct = true) {
    std::string xml = "<?xml version=\"1.0\"?><methodCall><methodName>";
    xml += method;
    xml += "</methodName><params>";
    if (withStruct) {
        xml += "<param><value><struct>";
        for (const auto& m : members)
            xml += "<member><name>" + m.first + "</name><value><string>" + m.second +
                   "</string></value></member>";
        xml += "</struct></value></param>";
    }
    xml += "</params></methodCall>";
    return xml;
}

inline Reply Call(cRPCExecutor* executor, const std::string& xml, const char* method) {
    Reply reply;
    zRecord request;
    zXML::ParseBuffer(255, &request, xml.c_str());
    cMultipartRecord parts(&reply.multipart);
    parts.AddSection(0, "text/xml; charset=UTF-8");
    zList<cBuffer*> attachments;
    reply.result = executor->RPC_ExecuteMethod(method, request, reply.response, reply.multipart, attachments);
    while (!attachments.IsEmpty()) {
        cBuffer* b = attachments.RemoveFirst();
        reply.parts.emplace_back(static_cast<const char*>(b->Data()), b->Size());
        b->Release();
    }
    return reply;
}

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb; // rows in JPEG order
    // 0xRRGGBB of JPEG row y, column x.
    unsigned long At(int x, int y) const {
        const unsigned char* p = rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3;
        return (unsigned long)p[0] << 16 | (unsigned long)p[1] << 8 | p[2];
    }
};

inline bool DecodeJPEG(const std::string& bytes, Decoded& out) {
    if (bytes.size() < 4 || (unsigned char)bytes[0] != 0xFF || (unsigned char)bytes[1] != 0xD8) return false;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.rgb.assign(size_t(out.width) * size_t(out.height) * 3, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb.data() + size_t(info.output_scanline) * size_t(out.width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Colours within JPEG's error of each other.
inline bool Near(unsigned long a, unsigned long b, int tolerance = 24) {
    for (int shift : {16, 8, 0}) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

} // namespace pellowtest
