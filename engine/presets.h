// Named settings: the one place that says what each preset sets, read by the
// batch tool (--preset NAME) and the window (Segmentation > "Best quality").
// A preset sets the colour model, lambda, refinement and keep every stroke
// together; sigma keeps its value.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/session.h"

struct SegPreset {
    const char* name;             // as --preset takes it
    SegColourModel colour_model;  // data term
    int32_t lambda_setting;       // 0..20
    int32_t refine;               // refinement passes
    bool keep_strokes;            // split regions holding strokes of two classes
};

// The recommended setting where colour is wanted (chosen on photos with
// ground truth, see docs/colour-models.md).
constexpr SegPreset SEG_PRESET_BEST = {"best", SEG_COLOUR_LIKELIHOOD, 12, 0, true};

constexpr SegPreset SEG_PRESETS[] = {SEG_PRESET_BEST};

// The preset named `name`, else null.
inline const SegPreset* seg_find_preset(const char* name)
{
    for (const SegPreset& preset : SEG_PRESETS)
        if (std::strcmp(preset.name, name) == 0)
            return &preset;
    return nullptr;
}

// Writes the preset's values into `settings` (sigma is left as it is).
inline void seg_apply_preset(const SegPreset& preset, SegSettings* settings)
{
    settings->colour_model = preset.colour_model;
    settings->lambda_setting = preset.lambda_setting;
    settings->refine = preset.refine;
    settings->keep_strokes = preset.keep_strokes;
}

// Whether `settings` hold every value the preset sets.
inline bool seg_settings_match_preset(const SegSettings& settings, const SegPreset& preset)
{
    return settings.colour_model == preset.colour_model &&
           settings.lambda_setting == preset.lambda_setting && settings.refine == preset.refine &&
           settings.keep_strokes == preset.keep_strokes;
}
