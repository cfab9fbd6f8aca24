// Per-photo outcomes of bench_photos, how they are measured from a result,
// and their one-line text form (the peer cache file).
//
// Error: the share of unseeded pixels whose class (Foreground or not) differs
// from the truth. IoU: of the result's Foreground with the truth's object,
// over all pixels. Seeded wrong: seeded pixels whose result is not their
// seed's class.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct StrokeOutcome {
    bool ok = false;   // the method gave a result
    double error = 0;  // fraction of unseeded pixels, 0..1
    double iou = 0;
    int64_t seeded_wrong = 0;
    double ms = 0;  // the method's time for the request
};

struct RobotOutcome {
    bool ran = false;  // the robot was run on this photo
    int32_t noc85 = 0, noc90 = 0;
    bool reached90 = false;
    double final_iou = 0;
    std::vector<double> ms;  // every request of the robot that gave a result
};

struct PhotoOutcome {
    std::string method, photo;
    int32_t jobs = 1;                      // photos run side by side when it was measured
    StrokeOutcome ring, sparse, scribble, multi;  // a kind not run is not ok
    RobotOutcome robot;
};

// Measures a Foreground mask `result` against `truth` (both 1/0 per pixel)
// for the seed map `seeds` (255 Foreground, 100 Background, 0 unseeded).
StrokeOutcome measure_strokes(const uint8_t* truth, const uint8_t* seeds, const uint8_t* result,
                              int64_t pixels);

// One line without its line end; method and photo names must hold no tab.
// The scribble kind, when it gave a result, is an eighth field after the
// robot's times, the multi kind a ninth (the eighth then "-" when the
// scribble kind gave none); lines without them read as before.
std::string outcome_to_line(const PhotoOutcome& outcome);
// The reverse; false on a line that is not one of these.
bool outcome_from_line(const std::string& line, PhotoOutcome* outcome);

}  // namespace bench
