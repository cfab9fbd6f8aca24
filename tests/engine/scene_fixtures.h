// Contexts over literal label grids and basin colours, for the tests of the
// region graph build and of the seed update. No watershed runs: the labels
// are given, and every pixel of a basin has the basin's colour.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/seg_context.h"
#include "reference/region_graph.h"

namespace fixtures {

constexpr uint8_t kBg = 100;   // Background seed value
constexpr uint8_t kFg = 255;   // Foreground
constexpr uint8_t kOther = 1;  // Other

struct Rgb {
    uint8_t r, g, b;
};

struct Seed {
    int32_t x, y;
    uint8_t value;
};

// A context over literal labels (1..n, row-major) and one colour per basin,
// with sigma 15, lambda 0 and 4 bins per channel unless a test changes them.
// Owns every buffer it points the context at; the graph it builds is
// released on destruction.
class Scene {
public:
    Scene(int32_t width, int32_t height, std::vector<int32_t> labels,
          const std::vector<Rgb>& colours, std::vector<uint8_t> classes)
        : labels_(std::move(labels)), classes_(std::move(classes))
    {
        const int32_t pixels = width * height;
        seeds_.assign(pixels, 0);
        int32_t basins = 0;
        for (int32_t label : labels_) {
            if (label > basins)
                basins = label;
            const Rgb& c = colours[label - 1];
            basin_image_.insert(basin_image_.end(), {c.r, c.g, c.b});
        }
        ctx.channels = 3;
        ctx.width = width;
        ctx.height = height;
        ctx.pixel_count = pixels;
        ctx.basin_image = basin_image_.data();
        ctx.basin_count = basins;
        ctx.labels = labels_.data();
        ctx.seed_map = seeds_.data();
        ctx.class_values = classes_.data();
        ctx.class_count = static_cast<int32_t>(classes_.size());
        ctx.lambda = 0.0f;
        ctx.sigma = 15;
        ctx.bins_r = ctx.bins_g = ctx.bins_b = 4;
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene() { seg_free_graph(&ctx.graph); }

    // Replaces the whole seed map.
    void set_seeds(const std::vector<Seed>& seeds)
    {
        seeds_.assign(seeds_.size(), 0);
        for (const Seed& s : seeds)
            seeds_[s.y * ctx.width + s.x] = s.value;
    }

    RegionGraph& build()
    {
        EXPECT_EQ(seg_build_graph(&ctx), 0);
        return ctx.graph;
    }

    SegContext ctx{};

private:
    std::vector<int32_t> labels_;
    std::vector<uint8_t> basin_image_;
    std::vector<uint8_t> seeds_;
    std::vector<uint8_t> classes_;
};

// Arc capacities in storage order.
inline std::vector<float> capacities(const RegionGraph& g)
{
    std::vector<float> caps;
    for (int32_t a = 0; a < g.arc_count; ++a)
        caps.push_back(g.arcs[a].capacity);
    return caps;
}

// Four basins, 5x4, at sigma 100 and lambda 1; b0 seeded Bg at (0,0), b3
// seeded Fg at (4,3). Terminals are nodes 4 (Bg) and 5 (Fg). Neighbour lists
// by discovery: b0 [2, 1], b1 [0, 2, 3], b2 [0, 1, 3], b3 [2, 1]; b0 and b3
// do not touch.
//
//   labels        colours                    graph, weights at sigma 100
//   1 1 3 3 3     b0 (200,40,40) Bg seed          b0
//   1 1 3 3 3     b1 (200,40,40)              1.0 /  \ 0.99875
//   2 2 2 4 4     b2 (203,44,40)                b1 -- b2      (b1-b2 0.99875)
//   2 2 2 4 4     b3 (40,40,200)  Fg seed   0.0773 \  / 0.0736
//                                                  b3
inline std::unique_ptr<Scene> four_basins()
{
    std::unique_ptr<Scene> scene(new Scene(5, 4,
                                           {1, 1, 3, 3, 3,
                                            1, 1, 3, 3, 3,
                                            2, 2, 2, 4, 4,
                                            2, 2, 2, 4, 4},
                                           {{200, 40, 40}, {200, 40, 40}, {203, 44, 40}, {40, 40, 200}},
                                           {kBg, kFg}));
    scene->ctx.sigma = 100;
    scene->ctx.lambda = 1.0f;
    scene->set_seeds({{0, 0, kBg}, {4, 3, kFg}});
    return scene;
}

}  // namespace fixtures
