// The colour models behind one interface (engine/colour/colour_model_ops.h):
// what each asks of a request, which the session's plan follows, and the
// lookup by SegColourModel value.
#include <gtest/gtest.h>

#include "engine/colour/colour_model_ops.h"

namespace {

TEST(ColourModelOps, WhatEachModelAsksOfARequest)
{
    struct Case {
        const char* name;
        int32_t model;
        int32_t lambda;
        int32_t refine;
        SegModelNeeds needs;
    };
    const Case cases[] = {
        // The region graph's own term: any request may take the half process,
        // and refinement passes do not key the kept graph.
        {"specified", SEG_COLOUR_SPECIFIED, 10, 3, {false, true, 0}},
        {"specified, lambda 0", SEG_COLOUR_SPECIFIED, 0, 0, {false, true, 0}},
        // Its terms depend on every seed: never a half process; lambda 0 is
        // the plain graph; the passes key the kept graph.
        {"likelihood", SEG_COLOUR_LIKELIHOOD, 10, 3, {true, false, 3}},
        {"likelihood, lambda 0", SEG_COLOUR_LIKELIHOOD, 0, 2, {false, false, 2}},
        {"unknown value: the default model", 7, 10, 3, {false, true, 0}},
        {"negative value: the default model", -1, 10, 3, {false, true, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SegColourModelOps* ops = seg_colour_model_ops(c.model);
        ASSERT_NE(ops, nullptr);
        const SegModelNeeds got = ops->needs(c.lambda, c.refine);
        EXPECT_EQ(got.acts, c.needs.acts);
        EXPECT_EQ(got.quick_update, c.needs.quick_update);
        EXPECT_EQ(got.refine_key, c.needs.refine_key);
    }
    EXPECT_EQ(seg_colour_model_ops(SEG_COLOUR_DEFAULT), &SEG_SPECIFIED_MODEL_OPS);
    EXPECT_EQ(seg_colour_model_ops(SEG_COLOUR_LIKELIHOOD), &SEG_LIKELIHOOD_MODEL_OPS);
}

// A model whose terms can act cuts its own way; one that never acts has no
// cut and no state.
TEST(ColourModelOps, ModelsThatActHaveACutAndAState)
{
    for (int32_t m = 0; m < SEG_COLOUR_MODEL_COUNT; ++m) {
        SCOPED_TRACE(m);
        const SegColourModelOps* ops = seg_colour_model_ops(m);
        const bool can_act = ops->needs(10, 0).acts;
        EXPECT_EQ(ops->cut != nullptr, can_act);
        EXPECT_EQ(ops->prepare != nullptr, can_act);
        EXPECT_EQ(ops->state_new != nullptr, can_act);
    }
}

}  // namespace
