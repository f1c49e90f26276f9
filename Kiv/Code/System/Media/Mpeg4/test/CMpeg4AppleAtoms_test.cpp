#include "Media/Mpeg4/CMpeg4AppleAtoms.h"

#include "CBinaryWriter.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/CMpeg4AppleDataReferences.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Mpeg4TestFiles.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

TEST(Mpeg4AppleAtoms, VideoAtomsReadCheckAndWrite) {
    // An 'nclx' colour atom with its range byte: read as four fields, written back as 18 bytes.
    auto* colour = new CMpeg4AppleColorInformation(0, 19);
    ASSERT_GE(ReadBack(Box("colr", {'n', 'c', 'l', 'x', 0, 1, 0, 1, 0, 1, 0x80}), colour), 0);
    EXPECT_EQ(colour->GetParameterType(), Code("nclx"));
    EXPECT_EQ(colour->GetMatrix(), 1);
    EXPECT_EQ(WriteOut(colour), Box("colr", {'n', 'c', 'l', 'x', 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(colour->SetPrimaries(3), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(colour->GetPrimaries(), 1);
    colour->Release();

    auto* field = new CMpeg4AppleFieldInformation();
    EXPECT_EQ(field->SetDetail(3), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(field->SetFields(3), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(field->SetFields(2), 0);
    EXPECT_EQ(field->SetDetail(14), 0);
    EXPECT_EQ(WriteOut(field), Box("fiel", {2, 14}));
    field->Release();

    auto* aspect = new CMpeg4ApplePixelAspectRatio();
    EXPECT_EQ(aspect->SetHorizontalSpacing(0), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(aspect->SetHorizontalSpacing(4), 0);
    EXPECT_EQ(aspect->SetVerticalSpacing(3), 0);
    EXPECT_EQ(WriteOut(aspect), Box("pasp", {0, 0, 0, 4, 0, 0, 0, 3}));
    aspect->Release();

    auto* aperture = new CMpeg4AppleCleanAperture();
    EXPECT_EQ(aperture->SetWidth({-1, 1}), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(aperture->SetHorizontalOffset({-8, 0}), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(aperture->SetHorizontalOffset({-8, 2}), 0);
    Bytes written = WriteOut(aperture);
    ASSERT_EQ(written.size(), 40u);
    auto* again = new CMpeg4AppleCleanAperture(0, 40);
    ASSERT_GE(ReadBack(written, again), 0);
    EXPECT_EQ(again->GetHorizontalOffset(), (Rational<int32_t>{-8, 2}));
    EXPECT_EQ(again->GetWidth(), (Rational<int32_t>{0, 1}));
    again->Release();
    aperture->Release();

    // DNxHD 1243 is 1920x1080 interlaced: one field is 540 lines.
    const CMpeg4AvidResolution::Profile* profile = CMpeg4AvidResolution::FindProfile(1243, 1920, 1080, true);
    ASSERT_NE(profile, nullptr);
    auto* resolution = new CMpeg4AvidResolution(1243, 1920, 540, 2, profile->value1, profile->value2);
    written = WriteOut(resolution);
    ASSERT_EQ(written.size(), 120u);
    auto* readResolution = new CMpeg4AvidResolution(0, 120);
    ASSERT_GE(ReadBack(written, readResolution), 0);
    EXPECT_EQ(readResolution->GetHeight(), 540);
    EXPECT_EQ(readResolution->GetFieldCount(), 2);
    EXPECT_EQ(readResolution->GetValue1(), 0);
    EXPECT_EQ(readResolution->GetValue2(), 4);
    EXPECT_EQ(CMpeg4AvidResolution::FindProfile(1243, 1920, 1080, false), nullptr);
    readResolution->Release();
    resolution->Release();
}

TEST(Mpeg4AppleAtoms, SoundAndTrackAtoms) {
    // 'wave' with 'frma', an 'esds', an unknown child and a terminator.
    auto* esds = new CMpeg4ElementaryStreamDescriptor();
    Bytes esdsBytes = WriteOut(esds);
    esds->Release();
    Bytes payload = Box("frma", {'m', 'p', '4', 'a'});
    for (const Bytes& part : {esdsBytes, Box("xtra", {1, 2, 3}), Bytes{0, 0, 0, 8, 0, 0, 0, 0}}) {
        for (unsigned char byte : part)
            payload.push_back(byte);
    }
    Bytes wave = Box("wave", payload);
    auto* params = new CMpeg4AppleAudioDecompressionParams(0, static_cast<uint32_t>(wave.size()));
    ASSERT_GE(ReadBack(wave, params), 0);
    EXPECT_EQ(params->GetFormat(), Code("mp4a"));
    EXPECT_EQ(params->GetByteOrder(), -1);
    CMpeg4ElementaryStreamDescriptor* held = params->GetElementaryStreamDescriptor();
    EXPECT_NE(held, nullptr);
    if (held != nullptr) held->Release();
    // The unknown child is not kept.
    EXPECT_EQ(WriteOut(params).size(), wave.size() - 11);
    params->Release();
    auto* pcm = new CMpeg4AppleAudioDecompressionParams(Code("lpcm"), true);
    EXPECT_EQ(pcm->GetByteOrder(), CBinary::LittleEndian);
    EXPECT_EQ(pcm->GetSize(), 8u + 12 + 10 + 8);
    pcm->Release();

    auto* channels = new CMpeg4AppleAudioChannelLayout();
    CMemoryStream* sink = new CMemoryStream();
    {
        CBinaryWriter writer(sink, CBinary::BigEndian);
        EXPECT_EQ(channels->Write(&writer), RESULT_NULL_POINTER);
    }
    sink->Release();
    AudioChannelLayout stereo = {(101u << 16) | 2, 0, 0, {}};
    channels->SetAudioChannelLayout(&stereo);
    Bytes chan = WriteOut(channels);
    EXPECT_EQ(chan.size(), 44u);
    auto* readChannels = new CMpeg4AppleAudioChannelLayout(0, 44);
    ASSERT_GE(ReadBack(chan, readChannels), 0);
    EXPECT_EQ(readChannels->GetAudioChannelLayout()->mChannelLayoutTag, stereo.mChannelLayoutTag);
    readChannels->Release();
    // A description count past the data fails.
    chan[23] = 200;
    auto* lying = new CMpeg4AppleAudioChannelLayout(0, 44);
    EXPECT_EQ(ReadBack(chan, lying), RESULT_END_OF_STREAM);
    lying->Release();
    channels->Release();

    auto* mode = new CMpeg4AppleTrackApertureMode();
    CMpeg4AppleTrackApertureDimensions* clean = mode->GetCleanDimensions();
    clean->SetWidth(1920);
    clean->Release();
    Bytes tapt = WriteOut(mode);
    ASSERT_EQ(tapt.size(), 68u);
    auto* readMode = new CMpeg4AppleTrackApertureMode(0, 68);
    ASSERT_GE(ReadBack(tapt, readMode), 0);
    CMpeg4AppleTrackApertureDimensions* readClean = readMode->GetCleanDimensions();
    EXPECT_EQ(readClean->GetWidth(), 1920u << 16);
    readClean->Release();
    EXPECT_EQ(WriteOut(readMode), tapt);
    readMode->Release();
    mode->Release();
}

TEST(Mpeg4AppleAtoms, AliasAndHandleReferences) {
    TempFolder folder;
    FILE* target = fopen(folder.Path("media.dat").c_str(), "wb");
    ASSERT_NE(target, nullptr);
    fputs("0123456789", target);
    fclose(target);

    Bytes record(150, 0);
    record[9] = 0; // a file
    const char* name = "media.dat";
    record[50] = static_cast<unsigned char>(strlen(name));
    memcpy(&record[51], name, strlen(name));
    // An extended record the reader passes over, then the end tag.
    Bytes tail = {0, 1, 0, 3, 'x', 'y', 'z', 0, 0xFF, 0xFF, 0, 0};
    for (unsigned char byte : tail)
        record.push_back(byte);

    auto* alias = new CMpeg4AppleAliasDataReference(record.data(), record.size());
    alias->SetMovieDirectory(folder.Path(""));
    unsigned char bytes[4] = {};
    EXPECT_GE(alias->ReadBytes(3, bytes, 4), 0);
    EXPECT_EQ(memcmp(bytes, "3456", 4), 0);
    Bytes written = WriteOut(alias);
    EXPECT_EQ(written.size(), 12 + record.size());
    alias->Release();

    record[9] = 1; // a directory
    auto* directory = new CMpeg4AppleAliasDataReference(record.data(), record.size());
    EXPECT_EQ(directory->ReadBytes(0, bytes, 1), RESULT_UNEXPECTED);
    directory->Release();
    auto* self = new CMpeg4AppleAliasDataReference(nullptr, size_t{0});
    EXPECT_TRUE(self->IsSelfContained());
    EXPECT_EQ(self->ReadBytes(0, bytes, 1), RESULT_NOT_SUPPORTED);
    self->Release();

    const unsigned char held[3] = {7, 8, 9};
    auto* handle = new CMpeg4AppleHandleDataReference(held, size_t{3});
    Bytes hndl = WriteOut(handle);
    EXPECT_EQ(hndl.size(), 28u);
    auto* readHandle = new CMpeg4AppleHandleDataReference(int64_t{0}, 28u);
    ASSERT_GE(ReadBack(hndl, readHandle), 0);
    EXPECT_EQ(readHandle->ReadBytes(1, bytes, 2), 0);
    EXPECT_EQ(bytes[0], 8);
    EXPECT_EQ(readHandle->ReadBytes(2, bytes, 2), RESULT_ARGUMENT_OUT_OF_RANGE);
    readHandle->Release();
    handle->Release();
}
