#pragma once

// Result codes of the media library: every non-negative value is success,
// the negative values below are the library's named errors.

namespace Orvelle::Kiv {

inline constexpr int RESULT_OK = 0;
inline constexpr int RESULT_ERROR = -19000;
inline constexpr int RESULT_NULL_POINTER = -19001;
inline constexpr int RESULT_OUT_OF_MEMORY = -19002;
inline constexpr int RESULT_ARGUMENT_OUT_OF_RANGE = -19003;
inline constexpr int RESULT_ARGUMENT_NULL = -19004;
inline constexpr int RESULT_NOT_IMPLEMENTED = -19005;
inline constexpr int RESULT_NOT_SUPPORTED = -19006;
inline constexpr int RESULT_INDEX_OUT_OF_RANGE = -19007;
inline constexpr int RESULT_ARRAY_FULL = -19008;
inline constexpr int RESULT_BAD_VERSION_ERR = -19009;
inline constexpr int RESULT_BAD_ORDER_ERROR = -19010;
inline constexpr int RESULT_QUEUE_OVERFLOW = -19011;
inline constexpr int RESULT_QUEUE_UNDERFLOW = -19012;
inline constexpr int RESULT_TIMEOUT = -19014;
inline constexpr int RESULT_UNEXPECTED = -19015;
inline constexpr int RESULT_TYPE_MISMATCH = -19016;
inline constexpr int RESULT_FORMAT_ERROR = -19017;
inline constexpr int RESULT_OVERFLOW = -19018;
inline constexpr int RESULT_CUSTOM_ERROR_MESSAGE = -19019;
inline constexpr int RESULT_IO_ERROR = -19100;
inline constexpr int RESULT_END_OF_STREAM = -19101;
inline constexpr int RESULT_ACCESS_DENIED = -19102;
inline constexpr int RESULT_BAD_FILE_DESCRIPTOR = -19103;
inline constexpr int RESULT_EXPECTED_END_OF_STREAM = -19104;
inline constexpr int RESULT_BEYOND_INDEXER_PROGRESS = -19271;
inline constexpr int RESULT_BEYOND_END_OF_SAMPLES = -19272;

inline constexpr bool ResultSucceeded(int result) {
    return result >= 0;
}
inline constexpr bool ResultFailed(int result) {
    return result < 0;
}

// The name of a result code: "RESULT_OK" for every success, "UNKNOWN" for a
// code without a name. The text is static.
const char* StringConstantForResult(int result);

} // namespace Orvelle::Kiv
