#include "Media/Mpeg4/CMpeg4VisualObjectSequence.h"

#include "CByteArray.h"
#include "Console.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kSequenceStartCode = 0xB0;
constexpr uint32_t kUserDataStartCode = 0xB2;
constexpr uint32_t kVisualObjectStartCode = 0xB5;

// Bits of the headers, most significant first, read from bytes or written into
// them (or only counted when there is nowhere to write).
class VisualBits {
public:
    VisualBits(const unsigned char* data, int length)
        : in(data), out(nullptr), length(length), reading(true) {}
    VisualBits(unsigned char* data, int length, bool) : in(data), out(data), length(length), reading(false) {}

    bool IsReading() const { return reading; }
    int64_t GetPosition() const { return position; }
    bool AtEnd() const { return position >= 8LL * length; }

    int Field(int count, uint32_t& value) {
        if (reading) {
            if (position + count > 8LL * length) return RESULT_ARGUMENT_OUT_OF_RANGE;
            uint32_t bits = 0;
            for (int i = 0; i < count; ++i, ++position)
                bits = bits << 1 | (in[position >> 3] >> (7 - (position & 7)) & 1u);
            value = bits;
            return 0;
        }
        for (int i = count - 1; i >= 0; --i) {
            if (out != nullptr) {
                if (position >= 8LL * length) return RESULT_ARGUMENT_OUT_OF_RANGE;
                const unsigned char mask = static_cast<unsigned char>(0x80 >> (position & 7));
                if ((value >> i & 1) != 0)
                    out[position >> 3] |= mask;
                else
                    out[position >> 3] &= static_cast<unsigned char>(~mask);
            }
            ++position;
        }
        return 0;
    }
    // Marker bits are read and not tested; they are written 1.
    int Marker() {
        uint32_t one = 1;
        return Field(1, one);
    }
    // A 0 bit, then 1 bits up to the byte boundary.
    int NextStartCode() {
        uint32_t bit = 0;
        int result = Field(1, bit);
        if (result < 0) return result;
        if (reading && bit != 0) return RESULT_ERROR;
        while ((position & 7) != 0) {
            bit = 1;
            if ((result = Field(1, bit)) < 0) return result;
            if (reading && bit != 1) return RESULT_ERROR;
        }
        return 0;
    }
    // 00 00 01 and the value byte.
    int StartCode(uint32_t& value) {
        uint32_t prefix = 1;
        int result = Field(24, prefix);
        if (result < 0) return reading ? RESULT_ERROR : result;
        if (reading && prefix != 1) return RESULT_ERROR;
        return Field(8, value);
    }
    // Reading: the bytes up to the next start code appended to the buffer (cut
    // to its room), then that code; ended when the data ends first.
    int ReadUserData(unsigned char* buffer, int room, int& count, uint32_t& next, bool& ended) {
        ended = false;
        int64_t at = position >> 3;
        while (at < length) {
            if (at + 2 < length && in[at] == 0 && in[at + 1] == 0 && in[at + 2] == 1) break;
            if (count < room) buffer[count++] = in[at];
            ++at;
        }
        position = at * 8;
        if (at >= length) {
            ended = true;
            return 0;
        }
        return StartCode(next);
    }
    int WriteUserData(const unsigned char* buffer, int count) {
        if (count <= 0) return 0;
        uint32_t code = kUserDataStartCode;
        int result = StartCode(code);
        for (int i = 0; i < count && result >= 0; ++i) {
            uint32_t byte = buffer[i];
            result = Field(8, byte);
        }
        return result;
    }

private:
    const unsigned char* in;
    unsigned char* out;
    int length;
    bool reading;
    int64_t position = 0;
};

int Unsupported(const char* what) {
    Console::SystemLog(1, "CMpeg4VisualObjectSequence::ReadVideoObjectLayer:: %s\n", what);
    return RESULT_NOT_SUPPORTED;
}

} // namespace

CMpeg4VisualObjectSequence::CMpeg4VisualObjectSequence() : CObject(FourCharCode("m4vs")) {}

template <typename Bits> int CMpeg4VisualObjectSequence::WalkObject(Bits& bits) {
    int result = 0;
    auto field = [&](int count, uint32_t& value) {
        if (result >= 0) result = bits.Field(count, value);
        return result >= 0;
    };
    field(1, is_visual_object_identifier);
    if (is_visual_object_identifier != 0) {
        field(4, visual_object_verid);
        field(3, visual_object_priority);
    }
    field(4, visual_object_type);
    if (result >= 0 && (visual_object_type == 1 || visual_object_type == 2)) {
        field(1, video_signal_type);
        if (video_signal_type != 0) {
            field(3, video_format);
            field(1, video_range);
            field(1, colour_description);
            if (colour_description != 0) {
                field(8, colour_primaries);
                field(8, transfer_characteristics);
                field(8, matrix_coefficients);
            }
        }
    }
    if (result < 0) return result;
    return bits.NextStartCode();
}

template <typename Bits> int CMpeg4VisualObjectSequence::WalkLayer(Bits& bits) {
    int result = 0;
    auto field = [&](int count, uint32_t& value) {
        if (result >= 0) result = bits.Field(count, value);
        return result >= 0;
    };
    auto marker = [&]() {
        if (result >= 0) result = bits.Marker();
    };
    field(1, random_accessible_vol);
    field(8, video_object_type_indication);
    field(1, is_object_layer_identifier);
    if (result >= 0 && is_object_layer_identifier != 0) {
        field(4, video_object_layer_verid);
        field(3, video_object_layer_priority);
    } else if (bits.IsReading()) {
        video_object_layer_verid = visual_object_verid;
    }
    field(4, aspect_ratio_info);
    if (aspect_ratio_info == 15) {
        field(8, par_width);
        field(8, par_height);
    }
    field(1, vol_control_parameters);
    if (result >= 0 && vol_control_parameters != 0) {
        field(2, chroma_format);
        field(1, low_delay);
        field(1, vbv_parameters);
        if (result >= 0 && vbv_parameters != 0) {
            field(15, first_half_bit_rate);
            marker();
            field(15, latter_half_bit_rate);
            marker();
            field(15, first_half_vbv_buffer_size);
            marker();
            field(3, latter_half_vbv_buffer_size);
            field(11, first_half_vbv_occupancy);
            marker();
            field(15, latter_half_vbv_occupancy);
            marker();
        }
    }
    field(2, video_object_layer_shape);
    if (result >= 0 && video_object_layer_shape == 3 && video_object_layer_verid != 1)
        field(4, video_object_layer_shape_extension);
    if (result < 0) return result;
    if (video_object_layer_shape == 2) return Unsupported("video_object_layer_shape == BinaryOnly");
    marker();
    field(16, vop_time_increment_resolution);
    marker();
    field(1, fixed_vop_rate);
    if (result >= 0 && fixed_vop_rate != 0) {
        int count = 1;
        while (count < 16 && (1u << count) < vop_time_increment_resolution)
            ++count;
        field(count, fixed_vop_time_increment);
    }
    if (video_object_layer_shape == 0) {
        marker();
        field(13, video_object_layer_width);
        marker();
        field(13, video_object_layer_height);
        marker();
    }
    field(1, interlaced);
    field(1, obmc_disable);
    field(video_object_layer_verid == 1 ? 1 : 2, sprite_enable);
    if (result < 0) return result;
    if (sprite_enable == 1 || sprite_enable == 2) return Unsupported("sprite_enable != Sprite_NotUsed");
    if (video_object_layer_verid != 1 && video_object_layer_shape != 0) field(1, sadct_disable);
    field(1, not_8_bit);
    if (result >= 0 && not_8_bit != 0) {
        field(4, quant_precision);
        field(4, bits_per_pixel);
    }
    if (result < 0) return result;
    if (video_object_layer_shape == 3) return Unsupported("video_object_layer_shape == Greyscale");
    field(1, quant_type);
    if (result < 0) return result;
    if (quant_type != 0) return Unsupported("quant_type == true");
    if (video_object_layer_verid != 1) field(1, quarter_sample);
    field(1, complexity_estimation_disable);
    if (result < 0) return result;
    if (complexity_estimation_disable == 0) return Unsupported("complexity_estimation_disable == false");
    field(1, resync_marker_disable);
    field(1, data_partitioned);
    if (result >= 0 && data_partitioned != 0) field(1, reversible_vlc);
    if (result >= 0 && video_object_layer_verid != 1) {
        field(1, newpred_enable);
        if (result >= 0 && newpred_enable != 0) {
            field(2, requested_upstream_message_type);
            field(1, newpred_segment_type);
        }
        field(1, reduced_resolution_vop_enable);
    }
    field(1, scalability);
    if (result < 0) return result;
    if (scalability != 0) return Unsupported("scalability == true");
    return bits.NextStartCode();
}

int CMpeg4VisualObjectSequence::Read(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    profile_and_level_indication = 0;
    sequenceUserDataCount = objectUserDataCount = layerUserDataCount = 0;
    is_visual_object_identifier = 0;
    video_signal_type = 0;
    visual_object_verid = 1;
    visual_object_type = 1;
    VisualBits bits(bytes->GetData(), bytes->GetLength());
    uint32_t code = 0;
    bool ended = false;
    int result = bits.StartCode(code);
    if (result < 0) return RESULT_ERROR;
    if (code == kSequenceStartCode) {
        if ((result = bits.Field(8, profile_and_level_indication)) < 0) return result;
        if ((result = bits.StartCode(code)) < 0) return RESULT_ERROR;
        while (code == kUserDataStartCode) {
            if ((result = bits.ReadUserData(sequenceUserData, SequenceUserDataSize, sequenceUserDataCount,
                                            code, ended)) < 0)
                return result;
            if (ended) return RESULT_ERROR;
        }
        if (code == kVisualObjectStartCode) {
            if ((result = WalkObject(bits)) < 0) return result;
            if ((result = bits.StartCode(code)) < 0) return RESULT_ERROR;
            while (code == kUserDataStartCode) {
                if ((result = bits.ReadUserData(objectUserData, ObjectUserDataSize, objectUserDataCount, code,
                                                ended)) < 0)
                    return result;
                if (ended) return RESULT_ERROR;
            }
            if (code > 0x1F) {
                Console::SystemLog(
                    1,
                    "CMpeg4VisualObjectSequence::ReadVisualObject:: expected video_object_start_code "
                    "(0x00 - 0x1f), found 0x%02x\n",
                    code);
                return RESULT_ERROR;
            }
        }
    }
    if (code > 0x1F) {
        Console::SystemLog(1,
                           "CMpeg4VisualObjectSequence::Read: expected visual_object_sequence_start_code "
                           "(0xb0), found 0x%02x\n",
                           code);
        return RESULT_ERROR;
    }
    video_object_start_code = code;
    if ((result = bits.StartCode(code)) < 0) return RESULT_ERROR;
    if (code < 0x20 || code > 0x2F) {
        Console::SystemLog(1,
                           "CMpeg4VisualObjectSequence::Read: expected video_object_layer_start_code (0x20 - "
                           "0x2f), found 0x%02x\n",
                           code);
        return RESULT_ERROR;
    }
    video_object_layer_start_code = code;
    if ((result = WalkLayer(bits)) < 0) return result;
    if (bits.AtEnd()) return 0;
    if ((result = bits.StartCode(code)) < 0) return 0;
    while (code == kUserDataStartCode) {
        if ((result = bits.ReadUserData(layerUserData, LayerUserDataSize, layerUserDataCount, code, ended)) <
            0)
            return result;
        if (ended) break;
    }
    return 0;
}

namespace {

template <typename Sequence> int WriteVisual(Sequence& sequence, VisualBits& bits) {
    uint32_t code = kSequenceStartCode;
    int result = bits.StartCode(code);
    if (result < 0) return result;
    if ((result = bits.Field(8, sequence.profile_and_level_indication)) < 0) return result;
    if ((result = bits.WriteUserData(sequence.sequenceUserData, sequence.sequenceUserDataCount)) < 0)
        return result;
    code = kVisualObjectStartCode;
    if ((result = bits.StartCode(code)) < 0) return result;
    return 0;
}

} // namespace

int CMpeg4VisualObjectSequence::Write(CByteArray* bytes) const {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    // The walks take fields by reference for reading; writing changes nothing.
    auto* self = const_cast<CMpeg4VisualObjectSequence*>(this);
    VisualBits bits(bytes->GetData(), bytes->GetLength(), true);
    int result = WriteVisual(*self, bits);
    if (result < 0) return result;
    if ((result = self->WalkObject(bits)) < 0) return result;
    if ((result = bits.WriteUserData(objectUserData, objectUserDataCount)) < 0) return result;
    if (visual_object_type != 1) return 0;
    uint32_t code = video_object_start_code;
    if ((result = bits.StartCode(code)) < 0) return result;
    code = video_object_layer_start_code;
    if ((result = bits.StartCode(code)) < 0) return result;
    if ((result = self->WalkLayer(bits)) < 0) return result;
    return bits.WriteUserData(layerUserData, layerUserDataCount);
}

int CMpeg4VisualObjectSequence::GetLength() const {
    auto* self = const_cast<CMpeg4VisualObjectSequence*>(this);
    VisualBits bits(nullptr, 0, true);
    WriteVisual(*self, bits);
    self->WalkObject(bits);
    bits.WriteUserData(objectUserData, objectUserDataCount);
    if (visual_object_type == 1) {
        uint32_t code = video_object_start_code;
        bits.StartCode(code);
        code = video_object_layer_start_code;
        bits.StartCode(code);
        self->WalkLayer(bits);
        bits.WriteUserData(layerUserData, layerUserDataCount);
    }
    return static_cast<int>((bits.GetPosition() + 7) / 8);
}

bool CMpeg4VisualObjectSequence::GetFrameRate(long long& timeScale, long long& frameDuration) const {
    if (fixed_vop_rate == 0) return false;
    timeScale = vop_time_increment_resolution;
    frameDuration = fixed_vop_time_increment;
    return true;
}

bool CMpeg4VisualObjectSequence::GetPixelAspectRatio(Rational<int>& ratio) const {
    static constexpr int table[6][2] = {{0, 0}, {1, 1}, {12, 11}, {10, 11}, {16, 11}, {40, 33}};
    if (aspect_ratio_info >= 1 && aspect_ratio_info <= 5) {
        ratio = Rational<int>(table[aspect_ratio_info][0], table[aspect_ratio_info][1]);
        return true;
    }
    if (aspect_ratio_info == 15) {
        ratio = Rational<int>(static_cast<int>(par_width), static_cast<int>(par_height));
        return true;
    }
    return false;
}

bool CMpeg4VisualObjectSequence::GetVideoFormat(unsigned char& format) const {
    if (video_signal_type == 0) return false;
    format = static_cast<unsigned char>(video_format);
    return true;
}

bool CMpeg4VisualObjectSequence::GetColorDescription(unsigned char& primaries, unsigned char& transfer,
                                                     unsigned char& matrix) const {
    if (video_signal_type == 0 || colour_description == 0) return false;
    primaries = static_cast<unsigned char>(colour_primaries);
    transfer = static_cast<unsigned char>(transfer_characteristics);
    matrix = static_cast<unsigned char>(matrix_coefficients);
    return true;
}

bool CMpeg4VisualObjectSequence::GetChromaFormat(unsigned char& format) const {
    if (vol_control_parameters == 0) return false;
    format = static_cast<unsigned char>(chroma_format);
    return true;
}

bool CMpeg4VisualObjectSequence::GetBitRate(long long& bitsPerSecond) const {
    if (vol_control_parameters == 0 || vbv_parameters == 0) return false;
    bitsPerSecond = 400LL * (static_cast<long long>(first_half_bit_rate) * 32768 + latter_half_bit_rate);
    return true;
}

} // namespace Orvelle::Kiv
