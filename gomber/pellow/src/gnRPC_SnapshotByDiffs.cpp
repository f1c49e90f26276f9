#include "gnRPC_SnapshotByDiffs.h"

#include "gnAudio.h"
#include "gnAudioBuffer.h"
#include "gnEncoderBuffer.h"
#include "gnRPC_Encoder.h"
#include "gnRPC_SnapshotMouse.h"
#include "gnScreenDiffs.h"
#include "gnSnapshot.h"
#include "gnSnapshotBuffer.h"

#include "cMultipartRecord.h"
#include "zRecord.h"
#include "zTime.h"
#include "zXMLRPC.h"

#include <cstdio>
#include <strings.h>

namespace {

constexpr int kMaxSide = 2048;
constexpr int kOutputRate = 44100;

int width_of(const zRect& r) {
    return r.right - r.left + 1;
}
int height_of(const zRect& r) {
    return r.bottom - r.top + 1;
}

void add_picture_section(zRecord& multipart, zRecord& response, int size, const zRect* rect) {
    cMultipartRecord parts(&multipart);
    const int index = parts.AddSection(size, "image/jpg");
    parts.AddSectionHeader(index, "Content-ID", "<id_snapshot_image>");
    if (rect) {
        char key[40];
        std::snprintf(key, sizeof key, "section_rect_%ld", long(index));
        response.SetRect(key, *rect);
    }
}

} // namespace

gnRPC_SnapshotByDiffs::gnRPC_SnapshotByDiffs(gnSnapshot* grabber, std::recursive_mutex* lock,
                                             gnRPC_SnapshotMouse* mouse, gnScreenDiffs* diffs)
    : fGrabber(grabber), fLock(lock), fMouse(mouse), fDiffs(diffs ? diffs : gnScreenDiffs::Factory()) {
    fGrabber->Open();
    fFull.pixels = fGrabber->NewBuffer();
    SignalThread_Start();
    fDiffs->Start();
    if (fMouse) fMouse->AddRef();
}

gnRPC_SnapshotByDiffs::~gnRPC_SnapshotByDiffs() {
    fDiffs->Stop();
    SignalThread_Stop();
    fGrabber->Close();
    for (gnDiffBuffer* tile : fTiles) {
        if (tile->pixels) tile->pixels->Release();
        delete tile;
    }
    if (fFull.pixels) fFull.pixels->Release();
    delete fEncoder;
    delete fDiffs;
    if (fAudio) fAudio->Stop();
    delete fAudio;
    if (fEncoderOut) fEncoderOut->Release();
    if (fMouse) fMouse->Release();
}

bool gnRPC_SnapshotByDiffs::RPC_ImplementsMethod(const char* method) {
    return method && *method &&
           (strcasecmp(method, "SnapshotByDiffs") == 0 ||
            strcasecmp(method, "SnapshotByDiffsWithAudio") == 0);
}

int gnRPC_SnapshotByDiffs::RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& response,
                                             zRecord& multipart, zList<cBuffer*>& attachments) {
    if (!method || !*method) return 0;
    if (strcasecmp(method, "SnapshotByDiffs") == 0)
        return snapshot_by_diffs(false, request, response, multipart, attachments);
    if (strcasecmp(method, "SnapshotByDiffsWithAudio") == 0)
        return snapshot_by_diffs(true, request, response, multipart, attachments);
    return -1;
}

void gnRPC_SnapshotByDiffs::RPC_DataSent() {
    if (!fReset) SignalThread_Signal();
}

int gnRPC_SnapshotByDiffs::TileCount() const {
    std::lock_guard<std::recursive_mutex> hold(*fLock);
    int n = 0;
    for (const gnDiffBuffer* tile : fTiles)
        if (tile->sequence) ++n;
    return n;
}

void gnRPC_SnapshotByDiffs::free_all_tiles() {
    for (gnDiffBuffer* tile : fTiles)
        tile->sequence = 0;
}

void gnRPC_SnapshotByDiffs::fit_encoder(const zRect& rect) {
    if (fEncoderOut && width_of(fEncoderRect) == width_of(rect) && height_of(fEncoderRect) == height_of(rect))
        return;
    if (fEncoderOut) fEncoderOut->Release();
    fEncoderOut = nullptr;
    delete fEncoder;
    fEncoderRect = rect;
    fEncoder =
        gnRPC_Encoder::Factory(width_of(rect), height_of(rect), fFull.pixels ? fFull.pixels->RowBytes() : 0);
    if (fEncoder) fEncoderOut = fEncoder->NewBuffer();
    fForceFull = true;
    for (gnDiffBuffer* tile : fTiles) {
        if (tile->pixels) tile->pixels->Release();
        delete tile;
    }
    fTiles.clear();
}

int gnRPC_SnapshotByDiffs::snapshot_by_diffs(bool withAudio, const zRecord& request, zRecord& response,
                                             zRecord& multipart, zList<cBuffer*>& attachments) {
    multipart.SetCString(cMultipartRecord::kContentType, cMultipartRecord::kMultipartRelated);
    zRecord fields;
    zXMLRPC(request).GetStructParam(0, &fields);
    const uint32_t quality = gnRPC_Encoder::QualityFromString(fields.AsCString("quality", "normal"));
    const zRect crop = gnSnapshot::CropFromRequest(fields);
    const uint32_t wanted = fields.AsUInt32("sequence_id", 0);
    response.SetCString(zRecord::kXMLTagID, "response");

    const bool paused = fGrabber->IsPaused();
    const bool saver = !paused && fGrabber->IsScreenSaverActive();
    if (paused || saver) {
        std::lock_guard<std::recursive_mutex> hold(*fLock);
        fReset = true;
        free_all_tiles();
        response.SetInt32("error", 0);
        response.SetRect("rect", fCapture);
        if (paused) response.SetBool("muted", true);
        if (saver) response.SetBool("screen_saver_active", true);
        return 0;
    }

    bool picture = false;
    bool cursorValid = false;
    zPoint cursor;
    uint32_t cursorID = 0;
    zRect capture;
    uint32_t next = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(*fLock);
        fCrop = crop;
        const zRect max = fGrabber->MaximumRect();
        zRect rect(max.left + crop.left, max.top + crop.top, max.right - crop.right,
                   max.bottom - crop.bottom);
        if (width_of(rect) > kMaxSide) rect.right = rect.left + kMaxSide - 1;
        if (height_of(rect) > kMaxSide) rect.bottom = rect.top + kMaxSide - 1;
        if (fReset || fLastResult == kNeverGrabbed || width_of(rect) != width_of(fCapture) ||
            height_of(rect) != height_of(fCapture)) {
            fReset = false;
            fForceFull = true;
            SignalThread_Tick();
        }
        if (fLastResult != 0) return -1;

        response.SetInt64("timestamp", zTime::MicroNow());
        fit_encoder(fCapture);

        bool tileTaken = false;
        if (wanted != 0) {
            for (gnDiffBuffer* tile : fTiles) {
                if (!tile->sequence || tile->sequence < wanted) continue;
                tileTaken = true;
                gnSnapshotBuffer* pixels = tile->pixels;
                if (!pixels || !pixels->Data()) continue;
                gnRPC_Encoder* encoder =
                    gnRPC_Encoder::Factory(pixels->Width(), pixels->Height(), pixels->RowBytes());
                if (!encoder) continue;
                gnEncoderBuffer* out = encoder->NewBuffer();
                if (encoder->EncodeJPEG(out, pixels->Data(), pixels->Size(), quality) == 0 && out->Size()) {
                    add_picture_section(multipart, response, int(out->Size()), &tile->rect);
                    attachments.Append(out);
                    picture = true;
                } else {
                    out->Release();
                }
                delete encoder;
            }
        }
        if (!tileTaken && wanted < fSequence && fEncoder && fEncoderOut && fFull.pixels &&
            fFull.pixels->Data() &&
            fEncoder->EncodeJPEG(fEncoderOut, fFull.pixels->Data(), fFull.pixels->Size(), quality) == 0 &&
            fEncoderOut->Size()) {
            add_picture_section(multipart, response, int(fEncoderOut->Size()), &fCapture);
            fEncoderOut->AddRef();
            attachments.Append(fEncoderOut);
            picture = true;
        }

        if (withAudio && fGrabber->AudioIsEnabled()) add_audio(response, multipart, attachments);
        if (!fGrabber->AudioIsEnabled() && fAudio) {
            fAudio->Stop();
            delete fAudio;
            fAudio = nullptr;
        }
        cursorValid = fCursorValid;
        cursor = fCursor;
        cursorID = fCursorID;
        capture = fCapture;
        next = fSequence + 1;
    }
    response.SetInt32("error", 0);
    response.SetUInt32("instance", fMouse ? fMouse->Instance() : 0);
    if (picture) response.SetCString("picture", "cid:id_snapshot_image");
    response.SetRect("rect", capture);
    response.SetUInt32("next_sequence_id", next);
    if (cursorValid) {
        response.SetPoint("mouse_location", cursor);
        response.SetUInt32("mouse_id", cursorID);
    }
    return 0;
}

void gnRPC_SnapshotByDiffs::add_audio(zRecord& response, zRecord& multipart, zList<cBuffer*>& attachments) {
    if (!fAudio) {
        fAudio = gnAudio::Factory();
        if (fAudio) fAudio->Start();
    }
    if (!fAudio) return;
    const void* data = nullptr;
    uint32_t bytes = 0, type = 0;
    int channels = 0, rate = 0;
    uint64_t stamp = 0;
    void* converted = nullptr;
    uint32_t convertedBytes = 0;
    if (fAudio->Grab(&data, &bytes, &channels, &rate, &type, &stamp) == 0 && bytes &&
        fAudio->ConvertAudioFrame(data, bytes, type, rate, channels, &converted, &convertedBytes) &&
        converted && convertedBytes) {
        auto* part = new gnAudioBuffer(converted, convertedBytes, true);
        cMultipartRecord parts(&multipart);
        const int index = parts.AddSection(int(convertedBytes), "audio/raw");
        parts.AddSectionHeader(index, "Audio-Content-ID", "<id_audio>");
        attachments.Append(part);
        char key[40];
        std::snprintf(key, sizeof key, "section_channels_%ld", long(index));
        response.SetUInt32(key, 2);
        std::snprintf(key, sizeof key, "section_rate_%ld", long(index));
        response.SetUInt32(key, kOutputRate);
        const long long frames = convertedBytes / 4;
        fAudioClock += frames * 1000000LL / kOutputRate;
        response.SetInt64("audiotimestamp", fAudioClock);
        return;
    }
    std::free(converted);
    fAudioClock = zTime::MicroNow();
}

void gnRPC_SnapshotByDiffs::SignalThread_Tick() {
    std::lock_guard<std::recursive_mutex> hold(*fLock);
    fCursorValid = fMouse && fMouse->MouseInfo(fCursor, fCursorID) == 0;
    const bool full = fForceFull || fSequence == 0 || !fDiffs->CanDoDiffs() || fGrabber->IgnoreScreenDiffs();
    if (full) {
        zRect grabbed;
        fLastResult = fGrabber->Grab(&fFull.pixels, fCrop, &grabbed);
        fCapture = grabbed;
        fSequence += 2;
        fFull.sequence = fSequence;
        fForceFull = false;
        free_all_tiles();
    } else {
        int count = 0;
        const zRect* rects = fDiffs->RectList_Borrow(&count);
        bool first = true;
        for (int i = 0; i < count; ++i) {
            zRect area = rects[i];
            area.Intersection(fCapture);
            if (!area.Valid()) continue;
            const zRect inset((area.left - fCapture.left) & ~15, (area.top - fCapture.top) & ~15,
                              (fCapture.right - area.right) & ~15, (fCapture.bottom - area.bottom) & ~15);
            gnDiffBuffer* tile = nullptr;
            for (gnDiffBuffer* t : fTiles)
                if (!t->sequence) {
                    tile = t;
                    break;
                }
            if (!tile) {
                tile = new gnDiffBuffer;
                tile->pixels = fGrabber->NewBuffer();
                fTiles.push_back(tile);
            }
            const zRect request(fCrop.left + inset.left, fCrop.top + inset.top, fCrop.right + inset.right,
                                fCrop.bottom + inset.bottom);
            fLastResult = fGrabber->Grab(&tile->pixels, request, &tile->rect);
            if (first) {
                ++fSequence;
                first = false;
            }
            tile->sequence = fSequence;
        }
        fDiffs->RectList_Return();
        if (fSequence >= kTileLifetime + 1)
            for (gnDiffBuffer* tile : fTiles)
                if (tile->sequence && tile->sequence < fSequence - kTileLifetime) tile->sequence = 0;
    }
    const int before = fTicks++;
    if (before >= kFullGrabEvery - 1) {
        fTicks = 0;
        fForceFull = true;
    }
}
