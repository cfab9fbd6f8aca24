// The result over the photo in the painting pane: each pixel a class reached
// is mixed towards that class's crayon colour by the opacity the user chose;
// a pixel no class reached keeps the photo. Only what is drawn changes: the
// seed layer and the result are read, never written.
//
// Each shown pixel depends on its own photo and result pixels alone, so a
// row part is rendered by itself, as the canvas repaints only what it must.
#pragma once

#include <cstddef>
#include <cstdint>

// Opacities the View menu offers, in percent, in the order of its radio items.
constexpr int kOverlayOpacities[] = {25, 50, 75};
constexpr int kDefaultOverlayOpacity = 50;

// Writes `count` pixels (3 bytes each) into `out`: `photo` mixed with the
// crayon colour of each `result` pixel's class, (photo x (100 - opacity) +
// colour x opacity) / 100 per channel, rounded down. `out` may be `photo`.
// `opacity` is 0..100.
void RenderResultOverPhoto(const uint8_t* photo, const uint8_t* result, size_t count, int opacity,
                           uint8_t* out);
