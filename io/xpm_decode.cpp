// XPM through libXpm: a layout check that finds the strings as libXpm
// finds them, the parse by libXpm, and the colour table turned into RGB.
#include "io/xpm_decode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

// Last: Xlib's macros (None, Bool, Status) would rename the project's own
// identifiers.
#include <X11/xpm.h>
#undef None

namespace {

// What libXpm reads a pixel's characters into: a buffer of BUFSIZ bytes.
constexpr int64_t kMaxCharsPerPixel = BUFSIZ - 1;

ImageLoadResult Fail(ImageLoadError error, const std::string& reason, int64_t w = 0, int64_t h = 0)
{
    return io_load_outcome(error, reason, w, h);
}

// Text from the file for a reason: at most 40 bytes, anything unprintable
// shown as '?'.
std::string Shown(const char* text, size_t length)
{
    std::string shown;
    for (size_t i = 0; i < length && i < 40; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        shown += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return length > 40 ? shown + "..." : shown;
}

std::string Shown(const char* text)
{
    return Shown(text, std::strlen(text));
}

// ---------------------------------------------------------------------------
// The strings of the file, found as libXpm's buffer reader finds them.

enum class Found { String, End, OpenComment, OpenString };

// From *pos, the next string: a '"' outside comments, up to the next '"'.
// A comment runs from "/*" to the first "*/" after it ("/**/" is one), as
// in C; libXpm reads them so.
Found NextString(const uint8_t* b, size_t size, size_t* pos, size_t* begin, size_t* end)
{
    size_t i = *pos;
    while (i < size) {
        if (b[i] == '"') {
            const void* close = std::memchr(b + i + 1, '"', size - i - 1);
            if (!close)
                return Found::OpenString;
            *begin = i + 1;
            *end = static_cast<size_t>(static_cast<const uint8_t*>(close) - b);
            *pos = *end + 1;
            return Found::String;
        }
        if (b[i] == '/' && i + 1 < size && b[i + 1] == '*') {
            size_t j = i + 2;
            while (j + 1 < size && !(b[j] == '*' && b[j + 1] == '/'))
                ++j;
            if (j + 1 >= size)
                return Found::OpenComment;
            i = j + 2;
            continue;
        }
        ++i;
    }
    return Found::End;
}

// The values line: "width height ncolors cpp", then optionally the hot spot
// "x y" and "XPMEXT" (in either order), nothing else.
struct XpmValues {
    int64_t width = 0, height = 0, colours = 0, cpp = 0;
    bool extensions = false;
};

bool Space(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool ReadValues(const uint8_t* b, size_t begin, size_t end, XpmValues* values)
{
    // The words of the line, at most 7.
    size_t starts[8], lengths[8];
    int words = 0;
    for (size_t i = begin; i < end;) {
        if (Space(b[i])) {
            ++i;
            continue;
        }
        if (words == 7)
            return false;
        starts[words] = i;
        while (i < end && !Space(b[i]))
            ++i;
        lengths[words] = i - starts[words];
        ++words;
    }
    // Decimal numbers; values above 2^40 stop there (the limits refuse them).
    auto number = [&](int k, int64_t* value) {
        if (lengths[k] == 0)
            return false;
        int64_t v = 0;
        for (size_t i = starts[k]; i < starts[k] + lengths[k]; ++i) {
            if (b[i] < '0' || b[i] > '9')
                return false;
            v = std::min<int64_t>(v * 10 + (b[i] - '0'), int64_t{1} << 40);
        }
        *value = v;
        return true;
    };
    auto is_ext = [&](int k) {
        return lengths[k] == 6 && std::memcmp(b + starts[k], "XPMEXT", 6) == 0;
    };
    if (words < 4 || !number(0, &values->width) || !number(1, &values->height) ||
        !number(2, &values->colours) || !number(3, &values->cpp))
        return false;
    int64_t hot = 0;
    switch (words) {
    case 4: return true;
    case 5: values->extensions = is_ext(4); return values->extensions;
    case 6: return number(4, &hot) && number(5, &hot);
    case 7:
        values->extensions = true;
        return (is_ext(6) && number(4, &hot) && number(5, &hot)) ||
               (is_ext(4) && number(5, &hot) && number(6, &hot));
    }
    return false;
}

// The keys and values after a colour line's characters, read as libXpm
// reads them: a word naming a visual (s, m, g4, g, c) opens a key unless it
// follows a key (then it is that key's value); other words add to the open
// key's value. Empty when libXpm can take the line; a key given twice would
// make libXpm drop (and leak) the first value, so it is refused.
std::string CheckColourKeys(const uint8_t* b, size_t begin, size_t end)
{
    // libXpm reads a word (and joins a value) in buffers of BUFSIZ bytes.
    if (end - begin >= BUFSIZ)
        return "is longer than the " + std::to_string(BUFSIZ - 1) + " characters libXpm reads";
    static const char* const kKeys[] = {"s", "m", "g4", "g", "c"};
    bool seen[5] = {false, false, false, false, false};
    bool open = false, last_was_key = false;
    for (size_t i = begin; i < end;) {
        if (Space(b[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < end && !Space(b[i]))
            ++i;
        int key = -1;
        for (int k = 0; k < 5 && !last_was_key; ++k) {
            if (std::strlen(kKeys[k]) == i - start &&
                std::memcmp(b + start, kKeys[k], i - start) == 0)
                key = k;
        }
        if (key >= 0) {
            if (seen[key])
                return std::string("gives its '") + kKeys[key] + "' key twice";
            seen[key] = open = last_was_key = true;
        } else if (!open) {
            return "has a value before any key";
        } else {
            last_was_key = false;
        }
    }
    return open ? std::string() : "has no key";
}

std::string LayoutFailure(Found found, const char* what)
{
    switch (found) {
    case Found::OpenComment: return "the XPM file is truncated inside a comment";
    case Found::OpenString: return std::string("the XPM file is truncated inside ") + what;
    default: return std::string("the XPM file ends before ") + what;
    }
}

// The strings after the values line: `colours` colour lines of at least
// `cpp` characters, `height` rows of exactly width x cpp; more strings only
// after XPMEXT. `pos` is just past the values line. Empty when it holds.
std::string CheckLayout(const uint8_t* b, size_t size, size_t pos, const XpmValues& v)
{
    const auto nth = [](const char* what, int64_t i, int64_t n) {
        return std::string(what) + " " + std::to_string(i + 1) + " of " + std::to_string(n);
    };
    size_t begin = 0, end = 0;
    for (int64_t i = 0; i < v.colours; ++i) {
        const Found found = NextString(b, size, &pos, &begin, &end);
        if (found != Found::String)
            return LayoutFailure(found, nth("colour line", i, v.colours).c_str());
        if (static_cast<int64_t>(end - begin) < v.cpp)
            return "the XPM " + nth("colour line", i, v.colours) + " is shorter than its " +
                   std::to_string(v.cpp) + " characters per pixel";
        const std::string keys = CheckColourKeys(b, begin + static_cast<size_t>(v.cpp), end);
        if (!keys.empty())
            return "the XPM " + nth("colour line", i, v.colours) + " " + keys;
    }
    const int64_t row = v.width * v.cpp;
    for (int64_t y = 0; y < v.height; ++y) {
        const Found found = NextString(b, size, &pos, &begin, &end);
        if (found != Found::String)
            return LayoutFailure(found, nth("row", y, v.height).c_str());
        if (static_cast<int64_t>(end - begin) != row)
            return "the XPM " + nth("row", y, v.height) + " holds " + std::to_string(end - begin) +
                   " characters, not the " + std::to_string(row) + " its width needs";
    }
    if (!v.extensions) {
        const Found found = NextString(b, size, &pos, &begin, &end);
        if (found == Found::String)
            return "the XPM file holds more strings than the rows its values line declares";
        if (found == Found::OpenComment)
            return LayoutFailure(found, "");
    }
    return std::string();
}

// ---------------------------------------------------------------------------
// Colours

bool HexDigit(char c, uint32_t* v)
{
    if (c >= '0' && c <= '9')
        *v = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
        *v = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        *v = static_cast<uint32_t>(c - 'A' + 10);
    else
        return false;
    return true;
}

// "#" and 3, 6, 9 or 12 hex digits: each channel's top 8 bits, a single
// digit repeated.
bool HexColour(const char* text, uint32_t* rgb)
{
    const size_t digits = std::strlen(text + 1);
    if (text[0] != '#' || digits % 3 != 0 || digits < 3 || digits > 12)
        return false;
    const size_t n = digits / 3;
    uint32_t out = 0;
    for (size_t channel = 0; channel < 3; ++channel) {
        uint32_t v = 0;
        for (size_t k = 0; k < n; ++k) {
            uint32_t d;
            if (!HexDigit(text[1 + channel * n + k], &d))
                return false;
            v = v * 16 + d;
        }
        const uint32_t top = n == 1 ? v * 17 : v >> (4 * (n - 2));
        out = (out << 8) | top;
    }
    *rgb = out;
    return true;
}

// A name of the toolkit's colour database, as given or split at its
// capitals ("LightGrey" as "Light Grey"). Without a GUI the toolkit makes
// no database of its own; a private one holds the same names.
class ColourNames {
public:
    ColourNames() = default;
    ColourNames(const ColourNames&) = delete;
    ColourNames& operator=(const ColourNames&) = delete;
    ~ColourNames() { delete m_own; }

    bool Find(const char* name, uint32_t* rgb)
    {
        for (const char c : std::string(name)) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        }
        if (!wxTheColourDatabase && !m_own)
            m_own = new wxColourDatabase;
        wxColourDatabase* db = wxTheColourDatabase ? wxTheColourDatabase : m_own;
        std::string split;
        for (const char* p = name; *p; ++p) {
            if (p != name && std::isupper(static_cast<unsigned char>(*p)) &&
                std::islower(static_cast<unsigned char>(p[-1])))
                split += ' ';
            split += *p;
        }
        for (const std::string& candidate : {std::string(name), split}) {
            const wxColour colour = db->Find(wxString::FromAscii(candidate.c_str()));
            if (colour.IsOk()) {
                *rgb = (uint32_t{colour.Red()} << 16) | (uint32_t{colour.Green()} << 8) |
                       colour.Blue();
                return true;
            }
        }
        return false;
    }

private:
    wxColourDatabase* m_own = nullptr;
};

constexpr uint32_t kTransparent = 0xFFFFFFFFu;  // "None" before its colour is chosen

// The colour of every table entry, in rgb[] (kTransparent for "None");
// empty, or the reason the table is refused.
std::string ResolveColours(const XpmImage& xpm, uint32_t* rgb)
{
    ColourNames names;
    for (unsigned int i = 0; i < xpm.ncolors; ++i) {
        const XpmColor& entry = xpm.colorTable[i];
        const auto which = [&] { return "the XPM colour '" + Shown(entry.string) + "'"; };
        const char* value = nullptr;
        for (const char* visual : {entry.c_color, entry.g_color, entry.g4_color, entry.m_color}) {
            if (visual) {
                value = visual;
                break;
            }
        }
        if (!value)
            return which() + " has no colour value";
        if (!*value)
            return which() + " has an empty colour value";
        if (strcasecmp(value, "none") == 0) {
            rgb[i] = kTransparent;
        } else if (value[0] == '#') {
            if (!HexColour(value, &rgb[i]))
                return which() + " is '" + Shown(value) + "', which is not a hex colour";
        } else if (!names.Find(value, &rgb[i])) {
            return which() + " is '" + Shown(value) + "', a colour name not known here";
        }
    }
    return std::string();
}

// Gives "None" the first RGB value from black up that no other colour uses.
// `scratch` has room for ncolors values. False when every value is taken.
bool ChooseTransparent(uint32_t* rgb, size_t ncolors, uint32_t* scratch)
{
    size_t used = 0;
    bool any = false;
    for (size_t i = 0; i < ncolors; ++i) {
        if (rgb[i] == kTransparent)
            any = true;
        else
            scratch[used++] = rgb[i];
    }
    if (!any)
        return true;
    std::sort(scratch, scratch + used);
    uint32_t free_value = 0;
    for (size_t i = 0; i < used && scratch[i] <= free_value; ++i) {
        if (scratch[i] == free_value)
            ++free_value;
    }
    if (free_value > 0xFFFFFF)
        return false;
    for (size_t i = 0; i < ncolors; ++i) {
        if (rgb[i] == kTransparent)
            rgb[i] = free_value;
    }
    return true;
}

// Whether two colour entries have the same characters (*twice: which).
// `scratch` has room for ncolors pointers.
bool SameCharacters(const XpmImage& xpm, const char** scratch, std::string* twice)
{
    for (unsigned int i = 0; i < xpm.ncolors; ++i)
        scratch[i] = xpm.colorTable[i].string;
    const auto less = [](const char* a, const char* b) { return std::strcmp(a, b) < 0; };
    std::sort(scratch, scratch + xpm.ncolors, less);
    for (unsigned int i = 1; i < xpm.ncolors; ++i) {
        if (std::strcmp(scratch[i - 1], scratch[i]) == 0) {
            *twice = scratch[i];
            return true;
        }
    }
    return false;
}

std::string LibXpmFailure(int status)
{
    switch (status) {
    case XpmFileInvalid:
        return "libXpm refuses the file as invalid (a colour line without a value, or a pixel "
               "whose characters are not in the colour table)";
    case XpmColorFailed: return "libXpm cannot resolve a colour of the file";
    default: return "libXpm cannot read the file (error " + std::to_string(status) + ")";
    }
}

// The picture from libXpm's parse, whose size and counts are those of the
// values line.
ImageLoadResult BuildPicture(const XpmImage& xpm, int64_t w, int64_t h, wxImage* image)
{
    const size_t ncolors = xpm.ncolors;
    // Room to sort the entries' characters, the colours, room to sort them.
    void* tables = std::malloc(ncolors * (sizeof(const char*) + 2 * sizeof(uint32_t)));
    if (!tables)
        return Fail(ImageLoadError::NoMemory, "not enough memory for the XPM colour table", w, h);
    const char** characters = static_cast<const char**>(tables);
    uint32_t* rgb = reinterpret_cast<uint32_t*>(characters + ncolors);
    uint32_t* sorted = rgb + ncolors;
    std::string reason, twice;
    if (SameCharacters(xpm, characters, &twice))
        reason = "the XPM colour table lists the characters '" + Shown(twice.c_str()) + "' twice";
    if (reason.empty())
        reason = ResolveColours(xpm, rgb);
    if (reason.empty() && !ChooseTransparent(rgb, ncolors, sorted))
        reason = "the XPM colour table leaves no colour for None";
    if (!reason.empty()) {
        std::free(tables);
        return Fail(ImageLoadError::Damaged, reason, w, h);
    }
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    unsigned char* out = static_cast<unsigned char*>(std::malloc(count * 3));
    if (!out) {
        std::free(tables);
        return Fail(ImageLoadError::NoMemory,
                    "not enough memory for " + io_size_text(w, h) + " pixels", w, h);
    }
    for (size_t i = 0; i < count; ++i) {
        const unsigned int index = xpm.data[i];
        if (index >= ncolors) {
            std::free(out);
            std::free(tables);
            return Fail(ImageLoadError::Damaged,
                        "an XPM pixel refers to colour " + std::to_string(index) +
                            " beyond the colour table of " + std::to_string(ncolors),
                        w, h);
        }
        out[3 * i] = static_cast<unsigned char>(rgb[index] >> 16);
        out[3 * i + 1] = static_cast<unsigned char>(rgb[index] >> 8);
        out[3 * i + 2] = static_cast<unsigned char>(rgb[index]);
    }
    std::free(tables);
    *image = wxImage(static_cast<int>(w), static_cast<int>(h), out, false);  // takes out
    return Fail(ImageLoadError::None, std::string(), w, h);
}

}  // namespace

ImageLoadResult io_decode_xpm(const uint8_t* bytes, size_t size, int64_t limit, wxImage* image)
{
    // libXpm reads a NUL-terminated copy: a NUL inside would end it early.
    if (std::memchr(bytes, 0, size))
        return Fail(ImageLoadError::Damaged, "the XPM file holds a NUL byte");
    // libXpm's header reader stops just after "/* XPM" and looks for the
    // first string from there.
    size_t pos = 6, begin = 0, end = 0;
    const Found found = NextString(bytes, size, &pos, &begin, &end);
    if (found != Found::String)
        return Fail(ImageLoadError::Damaged, LayoutFailure(found, "the values line"));
    XpmValues v;
    if (!ReadValues(bytes, begin, end, &v))
        return Fail(ImageLoadError::Damaged,
                    "the XPM values line '" +
                        Shown(reinterpret_cast<const char*>(bytes + begin), end - begin) +
                        "' is not 'width height colours characters-per-pixel'");
    const int64_t w = v.width, h = v.height;
    if (v.cpp < 1 || v.cpp > kMaxCharsPerPixel)
        return Fail(ImageLoadError::Damaged,
                    "the XPM values line declares " + std::to_string(v.cpp) +
                        " characters per pixel (1 to " + std::to_string(kMaxCharsPerPixel) +
                        " are read)",
                    w, h);
    // As many colours as cpp characters can tell apart (256^cpp), and the
    // characters of every colour inside the file.
    const int64_t distinct = v.cpp >= 4 ? int64_t{1} << 32 : int64_t{1} << (8 * v.cpp);
    if (v.colours < 1)
        return Fail(ImageLoadError::Damaged, "the XPM values line declares no colours", w, h);
    if (v.colours > distinct)
        return Fail(ImageLoadError::Damaged,
                    "the XPM values line declares " + std::to_string(v.colours) +
                        " colours, more than " + std::to_string(v.cpp) +
                        " characters per pixel tell apart",
                    w, h);
    if (v.colours > static_cast<int64_t>(size) / v.cpp)
        return Fail(ImageLoadError::Damaged,
                    "the XPM values line declares " + std::to_string(v.colours) + " colours of " +
                        std::to_string(v.cpp) + " characters, more than the file holds",
                    w, h);
    if (w <= 0 || h <= 0)
        return Fail(ImageLoadError::Damaged,
                    "the header declares an empty size " + io_size_text(w, h), w, h);
    if (w > limit || h > limit || w * h > limit)
        return Fail(ImageLoadError::TooLarge,
                    "the image is " + io_size_text(w, h) + " pixels, more than the " +
                        std::to_string(limit) + " pixels that can be segmented here",
                    w, h);
    const std::string layout = CheckLayout(bytes, size, pos, v);
    if (!layout.empty())
        return Fail(ImageLoadError::Damaged, layout, w, h);

    char* text = static_cast<char*>(std::malloc(size + 1));
    if (!text)
        return Fail(ImageLoadError::NoMemory, "not enough memory to read it", w, h);
    std::memcpy(text, bytes, size);
    text[size] = '\0';
    XpmImage xpm;
    std::memset(&xpm, 0, sizeof xpm);
    const int status = XpmCreateXpmImageFromBuffer(text, &xpm, nullptr);
    std::free(text);
    if (status == XpmNoMemory)
        return Fail(ImageLoadError::NoMemory, "not enough memory to decode it", w, h);
    if (status != XpmSuccess)
        return Fail(ImageLoadError::Damaged, LibXpmFailure(status), w, h);
    ImageLoadResult result;
    if (xpm.width != w || xpm.height != h || xpm.cpp != v.cpp || xpm.ncolors != v.colours ||
        !xpm.colorTable || !xpm.data)
        result = Fail(ImageLoadError::Damaged,
                      "libXpm read the XPM values line otherwise (" +
                          io_size_text(xpm.width, xpm.height) + " pixels)",
                      w, h);
    else
        result = BuildPicture(xpm, w, h, image);
    XpmFreeXpmImage(&xpm);
    return result;
}
