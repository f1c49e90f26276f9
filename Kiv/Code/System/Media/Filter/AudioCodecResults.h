#pragma once

namespace Orvelle::Kiv {

// Results of the audio codec components outside the library's result table.
inline constexpr int RESULT_FILTER_NO_DECODED_PACKET = -19803; // the system decoder gave no packet
inline constexpr int RESULT_FILTER_NO_CONFIGURATION = -19805;  // a coded input without its configuration

} // namespace Orvelle::Kiv
