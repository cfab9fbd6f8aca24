// Terms of the region graph; see graph_terms.h.
#include "engine/graph/graph_terms.h"

#include <cmath>

int32_t seg_channel_index(uint8_t component, uint8_t bins)
{
    // The cell width is kept in 8 bits.
    const uint8_t width = static_cast<uint8_t>(256 / bins);
    return component / width;
}

int32_t seg_colour_cell(const SegContext* ctx, const uint8_t colour[3])
{
    const int32_t ir = seg_channel_index(colour[0], ctx->bins_r);
    const int32_t ig = seg_channel_index(colour[1], ctx->bins_g);
    const int32_t ib = seg_channel_index(colour[2], ctx->bins_b);
    return ir + ctx->bins_r * (ig + ctx->bins_g * ib);
}

float seg_boundary_weight(const uint8_t a[3], const uint8_t b[3], int32_t sigma)
{
    // With sigma 0 this is 0 for different colours and NaN (0/0) for equal
    // ones; the solver never follows a NaN capacity, so that is left as it falls out.
    const int32_t dr = b[0] - a[0];
    const int32_t dg = b[1] - a[1];
    const int32_t db = b[2] - a[2];
    const float sum = static_cast<float>(dr * dr + dg * dg + db * db);
    const float d = static_cast<float>(std::sqrt(static_cast<double>(sum)));
    const float d2 = d * d;
    // 2 sigma^2 as an integer; 64 bits so that no sigma overflows it.
    const int64_t two_sigma2 = 2 * static_cast<int64_t>(sigma) * sigma;
    const float exponent = -(d2 / static_cast<float>(two_sigma2));
    return static_cast<float>(std::exp(static_cast<double>(exponent)));
}

float seg_log_term(float v, float lambda)
{
    const float ln_v = static_cast<float>(std::log(static_cast<double>(v)));
    const float term = -ln_v * lambda;
    return term;
}

float seg_data_term_search(const SegContext* ctx, int32_t m, int32_t j,
                           const float* const* histograms, const GraphNode* nodes)
{
    const uint8_t* colour = nodes[m].colour;
    return seg_data_term_cell_search(ctx, seg_channel_index(colour[0], ctx->bins_r),
                                     seg_channel_index(colour[1], ctx->bins_g),
                                     seg_channel_index(colour[2], ctx->bins_b), histograms[j]);
}

float seg_data_term_cell_search(const SegContext* ctx, int32_t ir, int32_t ig, int32_t ib,
                                const float* table)
{
    const int32_t nr = ctx->bins_r;
    const int32_t ng = ctx->bins_g;
    const int32_t nb = ctx->bins_b;

    int32_t radius_limit = nr;
    if (ng > radius_limit)
        radius_limit = ng;
    if (nb > radius_limit)
        radius_limit = nb;

    float sum = 0.0f;
    // Grow the cube around the basin's cell until some cell of it is filled;
    // the inner cells were empty at smaller radii, so only the shell counts.
    for (int32_t h = 1; h < radius_limit; ++h) {
        const float h2 = static_cast<float>(h) * static_cast<float>(h);
        bool found = false;
        for (int32_t i = ir - h; i <= ir + h; ++i) {
            if (i < 0 || i >= nr)
                continue;
            for (int32_t jj = ig - h; jj <= ig + h; ++jj) {
                if (jj < 0 || jj >= ng)
                    continue;
                for (int32_t l = ib - h; l <= ib + h; ++l) {
                    if (l < 0 || l >= nb)
                        continue;
                    // Grey-diagonal cells are never consulted.
                    if (i == jj && jj == l)
                        continue;
                    const float v = table[i + nr * (jj + ng * l)];
                    if (v > SEG_EPSILON) {
                        const float term = seg_log_term(v, ctx->lambda);
                        const float share = term / h2;
                        sum = sum + share;
                        found = true;
                    }
                }
            }
        }
        if (found)
            break;
    }
    return sum;
}
