// The specified colour model: the region graph's own histogram term, which
// seg_graph_refill writes. It keeps no state and never cuts on its own; the
// half process may serve any of its requests, and its key of the kept graph
// is lambda and sigma alone (refinement passes change nothing).
#include "engine/colour/colour_model_ops.h"

namespace {

SegModelNeeds needs(int32_t, int32_t)
{
    return SegModelNeeds{false, true, 0};
}

bool ready(const void*, const SegContext*)
{
    return true;
}

}  // namespace

const SegColourModelOps SEG_SPECIFIED_MODEL_OPS = {
    needs, nullptr, nullptr, ready, nullptr, nullptr, nullptr,
};
