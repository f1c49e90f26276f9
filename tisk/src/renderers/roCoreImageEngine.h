#pragma once

#include <string>
#include <vector>

class ciFilter;
struct ciFilterInfo;
class oglContext;
class oglPixelFormat;
class roRendererFunctions;
class zRecord;
class zString;

// The image-filter effects engine: plain functions over one opaque instance
// that holds either a transition (one filter between two pictures) or a
// filter chain (filters applied one after the other to one picture), the
// filter context of one OpenGL context, and images over the input textures.
// Everything runs on the render thread with the instance's context current.
struct _cig;

// Always 0; with a name, the instance holds that transition.
int cig_create_instance(const char* transitionName, _cig** out);
void cig_free_instance(_cig* instance);
// The next cig_set_drawables makes new input images.
void cig_recycle_instance(_cig* instance);
int cig_change_transition_name(_cig* instance, const char* name);
bool cig_compare_transition_name(_cig* instance, const char* name);

// 1, or -1 when no filter context can be made (the next call tries again).
int cig_set_context(_cig* instance, double width, double height, oglContext* context, oglPixelFormat* format,
                    void* buffer);
// Always 1. Texture B 0: one input only.
int cig_set_drawables(_cig* instance, unsigned textureA, long long stampA, unsigned textureB,
                      long long stampB, int widthA, int heightA, int widthB, int heightB);

void cig_clear_filter_chain(_cig* instance);
void cig_reset_filter_chain_parameters(_cig* instance);
bool cig_chain_needs_rebuild(_cig* instance, zRecord& filterList);
void cig_append_filter(_cig* instance, const char* name, zRecord* filter, roRendererFunctions* functions,
                       void* media);
void cig_set_chain_parameters(_cig* instance, int position, zRecord& filter, zRecord* other,
                              roRendererFunctions* functions, float t);
// Blends the filter lists of two event records (second at t = 0, first at t = 1).
void cig_interpolate_state(_cig* instance, zRecord* first, zRecord* second, float t,
                           roRendererFunctions* functions, void* media);
void cig_set_transition_parameters(_cig* instance, zRecord& filter, roRendererFunctions* functions);
void cig_draw(_cig* instance, float t);

void cig_load_ruvurer();
// Kind 2: the welcome still-image filters; any other kind: the welcome transitions.
std::vector<std::string> cig_get_filter_names(int kind);
// False for an unknown name.
bool cig_get_pretty_name(const char* name, zString& out);
bool cig_get_attributes(const char* name, ciFilterInfo& out);

// What the renderer and tests look at.
int cig_chain_length(_cig* instance);
ciFilter* cig_chain_filter(_cig* instance, int position);
ciFilter* cig_transition_filter(_cig* instance);
long long cig_dirty_count(_cig* instance);
bool cig_has_context(_cig* instance);
