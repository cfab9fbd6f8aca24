// The engine as a method of bench_photos: see photo_methods.h.
#include "bench/photo_methods.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "engine/presets.h"
#include "engine/seed_classes.h"
#include "engine/session.h"
#include "bench/session_calls.h"

namespace bench {

namespace {

// Accepts only text that is a number to its end and within low..high: "12x" stops at the x and
// fails. `out` is written on success only.
bool parse_int(const std::string& text, int32_t low, int32_t high, int32_t* out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Holds one session for one photo: the constructor sets the image once, and each segment() call
// passes a whole seed map to that same session.
class EngineRun : public MethodRun {
public:
    EngineRun(const Photo& photo, const EngineSetting& setting)
        : m_setting(setting),
          m_pixels(static_cast<int64_t>(photo.width) * photo.height)
    {
        if (!m_session)
            return;  // segment() then fails
        apply_setting(m_session, m_setting);
        seg_session_set_image(m_session, photo.rgb.data(), photo.width, photo.height);
    }
    ~EngineRun() override { seg_session_free(m_session); }

    bool segment(const uint8_t* seed_map, uint8_t* foreground, double* ms) override
    {
        // Starts as skipped, so a mask is read only after a request that reported real work.
        // Lambda and sigma travel with each request; the other settings were applied in the
        // constructor.
        SegRequestKind kind = SEG_REQUEST_SKIPPED;
        if (!m_session ||
            session_request(m_session, seed_map, m_setting.lambda, m_setting.sigma, &kind) != 0 ||
            kind == SEG_REQUEST_SKIPPED)
            return false;
        const uint8_t* result = seg_session_result(m_session);
        // The result has three bytes per pixel; the first is compared with the Foreground seed
        // value, giving a mask of 1 and 0.
        for (int64_t p = 0; p < m_pixels; ++p)
            foreground[p] = result[3 * p] == SEG_SEED_FOREGROUND;
        *ms = seg_session_times(m_session).total_ms;
        return true;
    }

private:
    EngineSetting m_setting;
    int64_t m_pixels;
    // This initializer runs before the constructor's body, which can therefore already test and
    // use the session.
    SegSession* m_session = seg_session_new();
};

}  // namespace

// Fields are collected in a local copy, so `*setting` stays unchanged when any field is bad, and
// `*error` is written only then.
bool parse_setting(const std::string& text, EngineSetting* setting, std::string* error)
{
    EngineSetting s;
    std::stringstream fields(text);
    std::string field;
    while (std::getline(fields, field, ',')) {
        // Splits at the first '=', so a name may itself contain one. A field without '=',
        // including an empty one between two commas, is refused below.
        const size_t eq = field.find('=');
        const std::string key = field.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : field.substr(eq + 1);
        int32_t n = 0;
        bool ok = true;
        if (eq == std::string::npos) {
            ok = false;
        } else if (key == "name") {
            s.name = value;
        } else if (key == "model") {
            ok = value == "specified" || value == "likelihood";
            s.model = value == "likelihood" ? SEG_COLOUR_LIKELIHOOD : SEG_COLOUR_SPECIFIED;
        } else if (key == "lambda") {
            ok = parse_int(value, 0, 1000, &s.lambda);
        } else if (key == "sigma") {
            ok = parse_int(value, 1, 1000, &s.sigma);
        } else if (key == "keep") {
            ok = parse_int(value, 0, 1, &n);
            s.keep = n == 1;
        } else if (key == "refine") {
            ok = parse_int(value, 0, SEG_REFINE_MAX, &s.refine);
        } else if (key == "preset") {
            // Its values where it stands: later keys change them.
            const SegPreset* preset = seg_find_preset(value.c_str());
            // A preset leaves sigma and the name alone, and overwrites model, lambda, refine and
            // keep given before it: "lambda=5,preset=P" ends with P's lambda, "preset=P,lambda=5"
            // with 5.
            ok = preset != nullptr;
            if (preset) {
                s.model = preset->colour_model;
                s.lambda = preset->lambda_setting;
                s.refine = preset->refine;
                s.keep = preset->keep_strokes;
            }
        } else {
            *error = "unknown key \"" + key + "\" in setting \"" + text + "\"";
            return false;
        }
        if (!ok) {
            *error = "bad field \"" + field + "\" in setting \"" + text + "\"";
            return false;
        }
    }
    // Built after the loop, so it shows the final values whichever key set them. For example,
    // "model=likelihood,lambda=10,sigma=5,keep=1,refine=0" is named "likelihood l10 s5 keep".
    if (s.name.empty()) {
        s.name = s.model == SEG_COLOUR_LIKELIHOOD ? "likelihood" : "specified";
        s.name += " l" + std::to_string(s.lambda) + " s" + std::to_string(s.sigma);
        if (s.keep)
            s.name += " keep";
        if (s.refine)
            s.name += " r" + std::to_string(s.refine);
    }
    *setting = s;
    return true;
}

// Covers only what the session stores between requests; lambda and sigma are not set here, so a
// caller has to pass them with its requests.
void apply_setting(SegSession* session, const EngineSetting& setting)
{
    session_set_colour_model(session, setting.model, setting.refine);
    session_keep_strokes(session, setting.keep);
}

Method engine_method(const EngineSetting& setting)
{
    Method m;
    m.name = setting.name;
    // Captures the setting by value, so the method stays valid after the caller's setting is gone.
    // Each call of `start` makes a run with its own session.
    m.start = [setting](const Photo& photo) -> std::unique_ptr<MethodRun> {
        return std::make_unique<EngineRun>(photo, setting);
    };
    return m;
}

}  // namespace bench
