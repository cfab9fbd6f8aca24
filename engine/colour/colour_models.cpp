// The colour models by their SegColourModel value; see colour_model_ops.h.
#include "engine/colour/colour_model_ops.h"

const SegColourModelOps* seg_colour_model_ops(int32_t model)
{
    static const SegColourModelOps* const kModels[SEG_COLOUR_MODEL_COUNT] = {
        &SEG_SPECIFIED_MODEL_OPS,   // SEG_COLOUR_SPECIFIED
        &SEG_LIKELIHOOD_MODEL_OPS,  // SEG_COLOUR_LIKELIHOOD
    };
    return model >= 0 && model < SEG_COLOUR_MODEL_COUNT ? kModels[model]
                                                        : kModels[SEG_COLOUR_DEFAULT];
}
