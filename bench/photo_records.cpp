// Per-photo outcomes: see photo_records.h.
#include "bench/photo_records.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "engine/seed_classes.h"

namespace bench {

namespace {

// Writes the values in the order parse_stroke reads them, with spaces between so the tab stays
// free for outcome_to_line. Values are rounded: an error of 1/3 is kept as 0.333333333.
std::string stroke_fields(const StrokeOutcome& s)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d %.9g %.9g %lld %.6g", s.ok ? 1 : 0, s.error, s.iou,
                  static_cast<long long>(s.seeded_wrong), s.ms);
    return buf;
}

bool parse_stroke(const std::string& text, StrokeOutcome* s)
{
    std::istringstream in(text);
    int ok = 0;
    long long wrong = 0;
    if (!(in >> ok >> s->error >> s->iou >> wrong >> s->ms))
        return false;
    s->ok = ok != 0;
    s->seeded_wrong = wrong;
    // Text left over after the fifth value refuses the field, so a stroke with extra values is not
    // accepted in part.
    std::string rest;
    return !(in >> rest);
}

}  // namespace

StrokeOutcome measure_strokes(const uint8_t* truth, const uint8_t* seeds, const uint8_t* result,
                              int64_t pixels)
{
    // ms stays 0 here, as the masks hold no timing. With four unseeded pixels, truth 1 1 0 0 and
    // result 1 0 1 0, both is 1 and either is 3, so iou is 1/3, while wrong is 2 and error is 0.5.
    StrokeOutcome s;
    s.ok = true;
    int64_t unseeded = 0, wrong = 0, both = 0, either = 0;
    for (int64_t p = 0; p < pixels; ++p) {
        const bool t = truth[p] != 0, r = result[p] != 0;
        both += t && r;
        either += t || r;
        if (seeds[p] == 0) {
            ++unseeded;
            wrong += t != r;
        } else {
            s.seeded_wrong += r != (seeds[p] == SEG_SEED_FOREGROUND);
        }
    }
    // A zero denominator counts as full agreement: with every pixel seeded the error is 0, and
    // with no object in truth or result the iou is 1.
    s.error = unseeded ? static_cast<double>(wrong) / unseeded : 0.0;
    s.iou = either ? static_cast<double>(both) / either : 1.0;
    return s;
}

std::string outcome_to_line(const PhotoOutcome& o)
{
    std::string line = o.method + "\t" + o.photo + "\t" + std::to_string(o.jobs) + "\t" +
                       stroke_fields(o.ring) + "\t" + stroke_fields(o.sparse) + "\t";
    char buf[120];
    std::snprintf(buf, sizeof buf, "%d %d %d %d %.9g", o.robot.ran ? 1 : 0, o.robot.noc85,
                  o.robot.noc90, o.robot.reached90 ? 1 : 0, o.robot.final_iou);
    line += buf;
    line += "\t";
    for (size_t i = 0; i < o.robot.ms.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%.6g", i ? "," : "", o.robot.ms[i]);
        line += buf;
    }
    // With only a multi result the eighth field is still written, as "-", or the multi stroke
    // would be read back as the scribble one.
    if (o.scribble.ok || o.multi.ok)
        line += "\t" + (o.scribble.ok ? stroke_fields(o.scribble) : std::string("-"));
    if (o.multi.ok)
        line += "\t" + stroke_fields(o.multi);
    return line;
}

bool outcome_from_line(const std::string& line, PhotoOutcome* outcome)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    // getline yields no empty field after a final tab, so a line with no times and no optional
    // kinds splits into six.
    if (fields.size() == 6)
        fields.push_back("");  // a robot without requests, or not run
    if (fields.size() < 7 || fields.size() > 9)
        return false;
    // An optional kind's field: absent, "-" (no result), or a result.
    auto optional_kind = [&](size_t at, StrokeOutcome* s) {
        return fields.size() <= at || fields[at] == "-" || parse_stroke(fields[at], s);
    };
    // Filled locally, so *outcome is untouched when a later field is refused.
    PhotoOutcome o;
    o.method = fields[0];
    o.photo = fields[1];
    char* end = nullptr;
    o.jobs = static_cast<int32_t>(std::strtol(fields[2].c_str(), &end, 10));
    if (*end != '\0' || o.jobs < 1 || !parse_stroke(fields[3], &o.ring) ||
        !parse_stroke(fields[4], &o.sparse) ||
        !optional_kind(7, &o.scribble) || !optional_kind(8, &o.multi))
        return false;
    std::istringstream robot(fields[5]);
    int ran = 0, reached = 0;
    if (!(robot >> ran >> o.robot.noc85 >> o.robot.noc90 >> reached >> o.robot.final_iou))
        return false;
    o.robot.ran = ran != 0;
    o.robot.reached90 = reached != 0;
    std::istringstream times(fields[6]);
    while (std::getline(times, field, ',')) {
        const double ms = std::strtod(field.c_str(), &end);
        // strtod on an empty string also stops at the terminator, so "1,,2" is refused only by the
        // separate empty test.
        if (field.empty() || *end != '\0')
            return false;
        o.robot.ms.push_back(ms);
    }
    *outcome = o;
    return true;
}

}  // namespace bench
