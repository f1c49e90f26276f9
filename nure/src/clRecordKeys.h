// The record keys of pictures, fonts and titles, defined once for the whole library.
#pragma once

#include "zRecord.h"

namespace clKeys {

inline constexpr unsigned kAnyDepth = 0xFFFFFFFFu;
inline constexpr unsigned kBorder = z4CC("bord");
inline constexpr unsigned kColour = z4CC("colr");
inline constexpr unsigned kDefaultPosition = z4CC("dPos");
inline constexpr unsigned kDuration = z4CC("dura");
inline constexpr unsigned kFamily = z4CC("FFam");
inline constexpr unsigned kFlow = z4CC("flow");
inline constexpr unsigned kFontID = z4CC("fnID");
inline constexpr unsigned kGap = z4CC("gap.");
inline constexpr unsigned kHeight = z4CC("hght");
inline constexpr unsigned kJust = z4CC("just");
inline constexpr unsigned kLanguage = z4CC("lang");
inline constexpr unsigned kName = z4CC("name");
inline constexpr unsigned kRect = z4CC("rect");
inline constexpr unsigned kShadow = z4CC("shdT");
inline constexpr unsigned kShadowBlur = z4CC("shdB");
inline constexpr unsigned kShadowColour = z4CC("shdC");
inline constexpr unsigned kShadowOffset = z4CC("shdO");
inline constexpr unsigned kSize = z4CC("FSiz");
inline constexpr unsigned kStyle = z4CC("FSty");
inline constexpr unsigned kText = z4CC("text");
inline constexpr unsigned kTextID = z4CC("txID");
inline constexpr unsigned kTimescale = z4CC("tmsc");
inline constexpr unsigned kURL = z4CC("url.");
inline constexpr unsigned kWidth = z4CC("wdth");

} // namespace clKeys
