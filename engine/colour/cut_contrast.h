// The contrast rule of the likelihood model: which colour moves to undo.
//
// After a colour cut, a moved component is a connected set of unseeded
// basins that the boundary cut (the cut by boundaries alone) gave one class
// a and the colour cut gives one other class b. Around it, two kinds of
// touching basins: those of class a after the colour cut (the class it
// left), and those of class b outside it (the class it joined). The
// contrast towards either is the mean, over those basin pairs, of the
// Euclidean distance of the two basins' colours.
//
// When the contrast towards the class it left is more than
// SEG_LIKELIHOOD_CONTRAST_RATIO times the contrast towards the class it
// joined, the component goes back to class a. There the colour cut's only
// reason is that the component's colour matches the neighbours it joined;
// but the boundary cut had already seen that likeness, and still cut
// between them, because they meet along a boundary that the pixels mark (a
// roof line against a sky of the roof's colour). A colour model, which
// knows colours and not where they lie, cannot judge that boundary; so the
// colour term does not overrule it.
//
// A component that the boundary cut gave the first class (Background, when
// painted) also goes back when fewer than SEG_LIKELIHOOD_CONTACT_SHARE of
// its touching pairs of either kind are with the class it joined: it lay
// among the first class's regions and meets the other class only through a
// thin contact (a second vase of the seeded vase's colour, standing behind
// it; a light counter under a light toaster). The colours alone, which do
// not know where they lie, would grow the object through that contact into
// the whole look-alike area.
//
// Components that touch only one of the two kinds of neighbour keep their
// move.
//
// Every component is judged on the colour cut as it came, then all the
// judged ones move back together, so the result does not depend on the
// order in which components are found. Basins are visited in index order
// with an explicit stack.
#pragma once

#include <cstdint>

#include "engine/seg_context.h"

// Contrast towards the class left, over that towards the class joined, above
// which a colour move is undone.
constexpr double SEG_LIKELIHOOD_CONTRAST_RATIO = 1.6;

// Share of a component's touching pairs (with the class it left and the
// class it joined) under which a move out of the first class is undone.
constexpr double SEG_LIKELIHOOD_CONTACT_SHARE = 0.3;

// Class of no basin in `classes`.
constexpr uint8_t SEG_CUT_NO_CLASS = 0xFF;

// Writes the class (0-based, terminal order) that the cut in `graph` gives
// each basin into classes[m], SEG_CUT_NO_CLASS for a basin in no tree.
void seg_record_cut_classes(const RegionGraph* graph, uint8_t* classes);

// Moves every moved component of the cut in ctx->graph (against `first`,
// the boundary cut's classes from seg_record_cut_classes) whose contrast
// ratio exceeds `ratio`, or that left the first class and whose share of
// pairs with the class it joined is under `contact_share` (0: never), back
// to its class in `first` (trees set to that terminal, parent none). `component` and `members` are scratch of one
// int32 per basin each; `undo` one byte per basin. Allocates nothing.
// Returns the number of basins moved back.
int32_t seg_undo_contrast_moves(SegContext* ctx, const uint8_t* first, double ratio,
                                double contact_share, int32_t* component, int32_t* members, uint8_t* undo);
