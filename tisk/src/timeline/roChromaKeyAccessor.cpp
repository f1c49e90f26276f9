#include "roChromaKeyAccessor.h"

#include "ckParameters.h"
#include "roEventKeys.h"
#include "zRecord.h"

const char* roChromaKeyAccessor::AssetUniqueID() {
    return m_record ? m_record->AsCString(kRoUniqueID, nullptr) : nullptr;
}

void roChromaKeyAccessor::SetAssetUniqueID(const char* id) {
    if (!m_record) return;
    if (!id)
        UndoableRemoveID(*m_record, kRoUniqueID);
    else
        SetUndoableCString(*m_record, kRoUniqueID, id);
}

void roChromaKeyAccessor::set_bool(unsigned key, bool value) {
    if (!m_record) return;
    if (!value)
        UndoableRemoveID(*m_record, key);
    else
        SetUndoableBool(*m_record, key, true);
}

bool roChromaKeyAccessor::Configured() {
    return m_record ? m_record->AsBool(kRoCkConfigured, false) : false;
}

void roChromaKeyAccessor::SetConfigured(bool configured) {
    set_bool(kRoCkConfigured, configured);
}

int roChromaKeyAccessor::Timestamp() {
    return m_record ? m_record->AsInt32(kRoTimestamp, 0) : 0;
}

void roChromaKeyAccessor::SetTimestamp(int stamp) {
    if (!m_record) return;
    if (stamp == 0)
        UndoableRemoveID(*m_record, kRoTimestamp);
    else
        SetUndoableInt32(*m_record, kRoTimestamp, stamp);
}

void roChromaKeyAccessor::SetKeyColorCb(float cb) {
    if (m_record) SetUndoableFloat(*m_record, kRoCkKeyCb, cb);
}

void roChromaKeyAccessor::SetKeyColorCr(float cr) {
    if (m_record) SetUndoableFloat(*m_record, kRoCkKeyCr, cr);
}

bool roChromaKeyAccessor::IsUserGeneratedKeyColor() {
    return m_record ? m_record->AsBool(kRoCkUserColor, false) : false;
}

void roChromaKeyAccessor::SetIsUserGeneratedKeyColor(bool user) {
    set_bool(kRoCkUserColor, user);
}

void roChromaKeyAccessor::SetSourceEncoding(int encoding) {
    if (m_record) SetUndoableInt32(*m_record, kRoCkSourceEncoding, encoding);
}

void roChromaKeyAccessor::SetSourceEncodingWidth(int width) {
    if (m_record) SetUndoableInt32(*m_record, kRoCkSourceEncodingWidth, width);
}

void roChromaKeyAccessor::FromCkParameters(const ckParameters& p) {
    if (!m_record) return;
    m_record->SetInt32(kRoTimestamp, p.timestamp);
    SetUndoableBool(*m_record, kRoCkActive, p.active);
    SetUndoableBool(*m_record, kRoCkUserColor, !p.autoKeyColor);
    SetUndoableFloat(*m_record, kRoCkKeyCb, p.keyCb);
    SetUndoableFloat(*m_record, kRoCkKeyCr, p.keyCr);
    SetUndoableFloat(*m_record, kRoCkKeyCutoff, p.keyCutoff);
    SetUndoableBool(*m_record, kRoCkEdgeBlendActive, p.edgeBlend);
    SetUndoableInt32(*m_record, kRoCkLumaClipHi, p.lumaClipHi);
    SetUndoableInt32(*m_record, kRoCkBlackClip, p.blackClip);
    SetUndoableInt32(*m_record, kRoCkSourceEncoding, p.sourceEncoding);
    SetUndoableInt32(*m_record, kRoCkSourceEncodingWidth, p.sourceEncodingWidth);
}

void roChromaKeyAccessor::ToCkParameters(ckParameters& p) {
    if (!m_record) return;
    p.timestamp = m_record->AsInt32(kRoTimestamp, p.timestamp);
    p.active = m_record->AsBool(kRoCkActive, p.active);
    p.autoKeyColor = !m_record->AsBool(kRoCkUserColor, !p.autoKeyColor);
    p.keyCb = m_record->AsFloat(kRoCkKeyCb, p.keyCb);
    p.keyCr = m_record->AsFloat(kRoCkKeyCr, p.keyCr);
    p.keyCutoff = m_record->AsFloat(kRoCkKeyCutoff, p.keyCutoff);
    p.edgeBlend = m_record->AsBool(kRoCkEdgeBlendActive, p.edgeBlend);
    p.lumaClipHi = m_record->AsInt32(kRoCkLumaClipHi, p.lumaClipHi);
    p.blackClip = m_record->AsInt32(kRoCkBlackClip, p.blackClip);
    p.sourceEncoding = m_record->AsInt32(kRoCkSourceEncoding, p.sourceEncoding);
    p.sourceEncodingWidth = m_record->AsInt32(kRoCkSourceEncodingWidth, p.sourceEncodingWidth);
}
