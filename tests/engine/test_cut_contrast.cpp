// The rule that undoes colour moves, on region graphs drawn by hand: which
// moved components go back to the class the boundary cut gave them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/colour/cut_contrast.h"
#include "hand_graph.h"

namespace {

using fixtures::Edge;
using fixtures::HandGraph;

struct Basin {
    uint8_t first;  // class of the boundary cut
    uint8_t now;    // class of the colour cut
    int32_t seed;   // seed_class: 0 unseeded, k = class k - 1
};

// Every unseeded basin that the colour cut moved has the colour of the
// first basin and every other basin one colour 30 levels a channel away, so
// the contrast towards either kind of neighbour is the same and only the
// share of pairs decides.
TEST(CutContrast, AMoveOutOfTheFirstClassThroughAThinContactIsUndone)
{
    constexpr uint8_t kBg = 0, kFg = 1;
    const struct {
        const char* what;
        std::vector<Basin> basins;
        std::vector<Edge> edges;
        double share;
        std::vector<uint8_t> expected;  // every basin's class afterwards
        int32_t back;
    } cases[] = {
        {"1 of 5 pairs with the class joined: back",
         {{kBg, kFg, 0}, {kBg, kBg, 0}, {kBg, kBg, 1}, {kBg, kBg, 0}, {kBg, kBg, 0}, {kFg, kFg, 2}},
         {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {0, 5, 1}},
         SEG_LIKELIHOOD_CONTACT_SHARE,
         {kBg, kBg, kBg, kBg, kBg, kFg},
         1},
        {"2 of 5: kept",
         {{kBg, kFg, 0}, {kBg, kBg, 0}, {kBg, kBg, 1}, {kBg, kBg, 0}, {kFg, kFg, 0}, {kFg, kFg, 2}},
         {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {0, 5, 1}},
         SEG_LIKELIHOOD_CONTACT_SHARE,
         {kFg, kBg, kBg, kBg, kFg, kFg},
         0},
        {"1 of 5 into the first class: kept",
         {{kFg, kBg, 0}, {kFg, kFg, 0}, {kFg, kFg, 2}, {kFg, kFg, 0}, {kFg, kFg, 0}, {kBg, kBg, 1}},
         {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {0, 5, 1}},
         SEG_LIKELIHOOD_CONTACT_SHARE,
         {kBg, kFg, kFg, kFg, kFg, kBg},
         0},
        {"two basins, their pair not counted, 1 of 5 together: both back",
         {{kBg, kFg, 0}, {kBg, kFg, 0}, {kBg, kBg, 1}, {kBg, kBg, 0}, {kBg, kBg, 0}, {kBg, kBg, 0},
          {kFg, kFg, 2}},
         {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1}},
         SEG_LIKELIHOOD_CONTACT_SHARE,
         {kBg, kBg, kBg, kBg, kBg, kBg, kFg},
         2},
        {"two basins, 1 of 5 for one of them, 3 of 7 together: kept",
         {{kBg, kFg, 0}, {kBg, kFg, 0}, {kBg, kBg, 1}, {kBg, kBg, 0}, {kBg, kBg, 0}, {kBg, kBg, 0},
          {kFg, kFg, 0}, {kFg, kFg, 0}, {kFg, kFg, 2}},
         {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {0, 5, 1}, {0, 6, 1}, {1, 7, 1}, {1, 8, 1}},
         SEG_LIKELIHOOD_CONTACT_SHARE,
         {kFg, kFg, kBg, kBg, kBg, kBg, kFg, kFg, kFg},
         0},
        {"share 0: the rule is off",
         {{kBg, kFg, 0}, {kBg, kBg, 0}, {kBg, kBg, 1}, {kBg, kBg, 0}, {kBg, kBg, 0}, {kFg, kFg, 2}},
         {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {0, 5, 1}},
         0.0,
         {kFg, kBg, kBg, kBg, kBg, kFg},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.basins.size());
        HandGraph h(n, c.edges, std::vector<std::vector<float>>(n, {0.0f, 0.0f}));
        std::vector<uint8_t> first(n);
        for (int m = 0; m < n; ++m) {
            const Basin& basin = c.basins[m];
            GraphNode& node = *h.b(m);
            node.seed_class = basin.seed;
            node.tree = h.T(basin.now + 1);
            const bool moved = basin.seed == 0 && basin.first != basin.now;
            const uint8_t grey = moved ? 100 : 130;
            node.colour[0] = node.colour[1] = node.colour[2] = grey;
            first[m] = basin.first;
        }
        SegContext ctx{};
        ctx.graph = h.g;
        std::vector<int32_t> component(n), members(n);
        std::vector<uint8_t> undo(n);
        EXPECT_EQ(seg_undo_contrast_moves(&ctx, first.data(), SEG_LIKELIHOOD_CONTRAST_RATIO, c.share,
                                          component.data(), members.data(), undo.data()),
                  c.back);
        for (int m = 0; m < n; ++m)
            EXPECT_EQ(h.b(m)->tree, h.T(c.expected[m] + 1)) << "basin " << m;
    }
}

}  // namespace
