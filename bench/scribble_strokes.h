// A scribble-like seed map made from a photo's truth mask, for bench_photos:
// a rough stand-in for what people paint when they scribble (a stroke
// through the object, a few strokes over the background far from it). It is
// generated, not drawn by people; treat figures on it as a proxy only.
//
// Foreground: the Foreground pixels of a given seed map (the sparse kind's
// stroke along the object's skeleton), as they are.
// Background: up to kScribbleStrokes straight pen strokes (a disk of radius
// kScribblePenRadius along a segment) over background pixels whose distance
// to the object and to the image's border is at least max(kScribbleMinDistance, kScribbleFarShare *
// the largest such distance), capped at kScribbleFarCap of it so a narrow
// background still gets strokes. Each stroke is centred on the farthest
// pixel of that far region not near an earlier stroke's centre (first in
// row-major order on ties), and runs along the one of 8 directions that
// stays longest in the far region, at most kScribbleLengthShare of the
// image's longer side: on a distance-transform ridge it runs along it.
// Every painted pixel lies in the far region, so no Background seed comes
// nearer the object than that distance.
//
// Deterministic: the same truth and seeds give the same map. Layout: one
// byte per pixel, row-major; truth 1 on the object and 0 elsewhere; seed
// values 255 Foreground, 100 Background, 0 unseeded.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

constexpr int kScribbleStrokes = 3;
constexpr int kScribblePenRadius = 4;
constexpr double kScribbleMinDistance = 30;
constexpr double kScribbleFarShare = 0.25;
constexpr double kScribbleFarCap = 0.7;
constexpr double kScribbleLengthShare = 0.25;

std::vector<uint8_t> scribble_seeds(const uint8_t* truth, const uint8_t* foreground_from,
                                    int32_t width, int32_t height);

// The "multi" kind, nearer what people paint: several short strokes on
// different parts of the object and of the background, some of them near
// the object's edge, from the truth alone.
//
// In each class's area (the object; the background, the image's border
// counting as its edge) every pixel has its depth d, the distance to the
// area's edge, and e, the distance to the other class alone. The deep
// strokes (kMultiDeepForeground, kMultiDeepBackground) are centred on pixels
// with d at least max(kMultiPenRadius + 3, kMultiDeepShare * the largest d)
// (at most the largest d, so every area gets one),
// the first on the deepest pixel, each later one on the candidate with the
// largest sum of its distance to the nearest earlier centre of the class and
// its depth (different parts, not their tips). The edge strokes
// (kMultiEdgeForeground, kMultiEdgeBackground) are centred, the same way, on
// pixels whose e lies in [kMultiPenRadius + kMultiEdgeNear, kMultiPenRadius
// + kMultiEdgeFar] and stay in that band (near the object's outline, not the
// image's border). A stroke runs both ways from its centre along the one of
// 8 directions that stays longest in its allowed pixels (d above the pen's
// radius, or half the largest d in a thinner area; and the band for edge
// strokes), at most
// kMultiHalfLengthShare of the image's longer side each way, and paints a
// disk of radius kMultiPenRadius along it: no seed crosses into the other
// class. An area too thin for edge strokes gets none of them. Deterministic:
// ties go to the first pixel in row-major order.
constexpr int kMultiDeepForeground = 3;
constexpr int kMultiEdgeForeground = 1;
constexpr int kMultiDeepBackground = 4;
constexpr int kMultiEdgeBackground = 2;
constexpr int kMultiPenRadius = 3;
constexpr double kMultiDeepShare = 0.3;
constexpr double kMultiEdgeNear = 4;
constexpr double kMultiEdgeFar = 10;
constexpr double kMultiHalfLengthShare = 0.06;

std::vector<uint8_t> multi_scribble_seeds(const uint8_t* truth, int32_t width, int32_t height);

}  // namespace bench
