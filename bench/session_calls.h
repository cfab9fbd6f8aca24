// The session's calls in the form the benchmarks and tests use them: a
// request with its lambda and sigma settings, and single settings changed,
// each over seg_session_settings / seg_session_set_settings (the other
// settings stay as they are).
#pragma once

#include <cstdint>

#include "engine/session.h"

// A request under these lambda and sigma settings. Returns 0 when it ran or
// was skipped (*kind says which), -1 when memory ran out, as a caller that
// only tells success from failure wants it.
inline int32_t session_request(SegSession* session, const uint8_t* seed_map, int32_t lambda_setting,
                               int32_t sigma_setting, SegRequestKind* kind)
{
    SegSettings settings = seg_session_settings(session);
    settings.lambda_setting = lambda_setting;
    settings.sigma_setting = sigma_setting;
    seg_session_set_settings(session, &settings);
    return seg_session_request(session, seed_map, kind) == SEG_STATUS_OUT_OF_MEMORY ? -1 : 0;
}

inline void session_set_colour_model(SegSession* session, SegColourModel model, int32_t refine)
{
    SegSettings settings = seg_session_settings(session);
    settings.colour_model = model;
    settings.refine = refine;
    seg_session_set_settings(session, &settings);
}

inline void session_keep_strokes(SegSession* session, bool on)
{
    SegSettings settings = seg_session_settings(session);
    settings.keep_strokes = on;
    seg_session_set_settings(session, &settings);
}

// Whether the kept graph was cut with these lambda and sigma settings and the
// session's colour model and refinement.
inline bool session_graph_settings_are(const SegSession* session, int32_t lambda_setting,
                                       int32_t sigma_setting)
{
    const SegSettings settings = seg_session_settings(session);
    if (settings.lambda_setting != lambda_setting || settings.sigma_setting != sigma_setting)
        return false;
    return seg_session_graph_fits_settings(session);
}

// Starts preparing the image's regions for this sigma setting.
inline void session_prepare(SegSession* session, int32_t sigma_setting)
{
    SegSettings settings = seg_session_settings(session);
    settings.sigma_setting = sigma_setting;
    seg_session_set_settings(session, &settings);
    seg_session_prepare(session);
}
