// The methods bench_photos compares: the shipped engine under a setting,
// driven through its session (engine/session.h) only, and the peers of
// photo_peers.h. Every method segments a photo from a seed map into a
// Foreground mask; one MethodRun is one session on one photo, so the click
// robot's requests follow each other as in the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bench/photo_set.h"
#include "engine/session.h"

struct SegSession;

namespace bench {

// One segmentation session on one photo.
class MethodRun {
public:
    virtual ~MethodRun() = default;
    // Segments from `seed_map` (255 Foreground, 100 Background, 0 unseeded)
    // into `foreground` (1 Foreground, 0 not; one byte per pixel) and gives
    // the method's own time of the request in *ms. False when nothing ran
    // (fewer than two classes) or it failed; `foreground` is then undefined.
    virtual bool segment(const uint8_t* seed_map, uint8_t* foreground, double* ms) = 0;
};

struct Method {
    std::string name;
    bool peer = false;  // a peer's results may be cached; the engine's never are
    std::function<std::unique_ptr<MethodRun>(const Photo&)> start;
};

// An engine setting: "name=...,model=specified|likelihood,lambda=N,sigma=N,keep=0|1,refine=N",
// where "preset=NAME" (engine/presets.h) sets model, lambda, keep and refine
// at its place among the keys.
struct EngineSetting {
    std::string name;
    SegColourModel model = SEG_COLOUR_SPECIFIED;
    int32_t lambda = 0;
    int32_t sigma = 15;
    bool keep = false;
    int32_t refine = 0;
};

// Parses a setting; keys left out keep their defaults, and a setting without
// a name is named from its fields. False with a message on an unknown key or
// a bad value.
bool parse_setting(const std::string& text, EngineSetting* setting, std::string* error);

// What the settings mean to a session: every field that acts on the session
// is applied here (lambda and sigma go with each request).
void apply_setting(SegSession* session, const EngineSetting& setting);

// The engine under `setting`, as a method.
Method engine_method(const EngineSetting& setting);

}  // namespace bench
