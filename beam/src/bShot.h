#pragma once

#include "roEventAccessor.h"

class roTheater;
class zString;
class zUndo;

// A shot of the timeline seen through its event: the shot holds layers, a
// layer holds channels, a channel holds the render infos it plays. The views
// own nothing and add no data to the event accessor: each call reads or
// writes the theater, under its lock when the view locks per call (the
// show model's mode). Children created through a view share its undo stack.
// Copies bind to the same event; a copy of a view that holds the lock locks
// per call instead.
class bShot : public roEventAccessor {
public:
    class Layer;
    class Channel;
    class RenderInfo;

    bShot() = default;
    bShot(int event, roTheater* theater, ro_event_lock mode, zUndo* undo);
    bShot(const bShot& other);
    bShot& operator=(const bShot& other);
    ~bShot() override;

    // Z-orders of the master layers' containers.
    static int MasterTitleLayerValue() { return 110; }
    static int MasterNormaLayerValue() { return 1; }
    static int MasterOverlayLayerValue() { return 100; }
    static int MasterUnderlayLayerValue() { return -100; }
    static int MasterAudioLayerValue() { return -101; }

    // Children of every type.
    int LayerCount();
    int CreateLayer(Layer& layer);
    int DeleteLayer(Layer& layer);
    // Creates a layer at z-order 5 when there is none and create is set.
    int GetFirstLayer(Layer& layer, bool create);
    // The n-th child that is a layer; other children are not counted.
    int LayerByIndex(Layer& layer, int n);
    // The n-th child of any type.
    int RemoveLayerByIndex(int n);
    int AssetID();
    int SetAssetID(int id);
    int TemplateUUID(zString& out);
    int SetTemplateUUID(const char* uuid);
    int LayerByTemplateTag(Layer& layer, int tag);
    int SortLayersByZOrder();
    // Tops the shot up to n children with layers and numbers the layers
    // 5, 10, 15, ...; a shot with n children or more is left alone.
    int EnsureNLayers(int n);
};

class bShot::Layer : public roEventAccessor {
public:
    Layer() = default;
    Layer(int event, roTheater* theater, ro_event_lock mode, zUndo* undo);
    Layer(const Layer& other);
    Layer& operator=(const Layer& other);
    ~Layer() override;

    int TemplateTag();
    int SetTemplateTag(int tag);
    // Children of every type.
    int ChannelCount();
    // The n-th child that is a container.
    int IterateChannel(Channel& channel, int n);
    // The first child with the channel id; with create, a new last child
    // with that id when none has it.
    int ChannelByID(Channel& channel, int id, bool create);
    int ChannelA(Channel& channel, bool create) { return ChannelByID(channel, 1, create); }
    int ChannelB(Channel& channel, bool create) { return ChannelByID(channel, 2, create); }
    // A new last channel whose id is one above the highest present.
    bool AddChannel(Channel& channel);
    int DeleteChannelByIndex(int n);
    int ClearChannels();
};

class bShot::Channel : public roEventAccessor {
public:
    Channel() = default;
    Channel(int event, roTheater* theater, ro_event_lock mode, zUndo* undo);
    Channel(const Channel& other);
    Channel& operator=(const Channel& other);
    ~Channel() override;

    int AssetID();
    // 0 removes the key; reading gives 0 when it is absent.
    int SetBorderDecorAssetID(int id);
    int BorderDecorAssetID();
    int SetChromaKeyConfigID(int id);
    int ChromaKeyConfigID();
    int CreateRenderer(RenderInfo& info);
    // The n-th child that is a render info (event type 1 or 2).
    int IterateInfo(int n, RenderInfo& info);
    // The n-th child of that media type ('vido' or 'audo').
    int InfoByMediaType(int mediaType, RenderInfo& info, int n);
    int VideoInfo(RenderInfo& info, int n);
    int AudioInfo(RenderInfo& info, int n);
};

class bShot::RenderInfo : public roEventAccessor {
public:
    RenderInfo() = default;
    RenderInfo(int event, roTheater* theater, ro_event_lock mode, zUndo* undo);
    RenderInfo(const RenderInfo& other);
    RenderInfo& operator=(const RenderInfo& other);
    ~RenderInfo() override;

    // A cleared render info plays nothing.
    int Clear();
    // The renderer's play time at the theater time: the first of the two
    // local times the timeline gives, or the second; 0 when unbound.
    long long GetCurrentPlayTime(long long theaterTime, long long rendererTimescale,
                                 long long rendererDuration, bool first);
};
