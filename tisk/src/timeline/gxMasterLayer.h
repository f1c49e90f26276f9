#pragma once

// A master layer of the application's document, named by a four-character
// code (first character in the high byte).
using gx_master_layer = unsigned int;

constexpr gx_master_layer kgxMasterLayerTitle = 0x6D737430;     // 'mst0': show layer 5
constexpr gx_master_layer kgxMasterLayerOverlay = 0x6D737431;   // 'mst1': show layer 1
constexpr gx_master_layer kgxMasterLayerNormal = 0x6D737432;    // 'mst2': show layer 2
constexpr gx_master_layer kgxMasterLayerUnderlay = 0x6D737433;  // 'mst3': show layer 3
constexpr gx_master_layer kgxMasterLayerAudio = 0x6D737434;     // 'mst4': show layer 4
constexpr gx_master_layer kgxMasterLayerLiveAudio = 0x6D737435; // 'mst5': show layer 7
constexpr gx_master_layer kgxMasterLayerShow8 = 0x6D736370;     // 'mscp': show layer 8

// The layers that operations over every master layer walk, in this order.
constexpr int kgxMasterLayerListCount = 6;
constexpr gx_master_layer kgxMasterLayerList[kgxMasterLayerListCount] = {
    kgxMasterLayerTitle,    kgxMasterLayerOverlay, kgxMasterLayerNormal,
    kgxMasterLayerUnderlay, kgxMasterLayerAudio,   kgxMasterLayerLiveAudio};
