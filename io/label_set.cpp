// Label sets: the built-in classes, and the label file's reader and writer.
#include "io/label_set.h"

#include <cstdio>
#include <cstring>

#include "engine/seed_classes.h"
#include "io/atomic_file.h"
#include "io/file_read.h"

namespace {

// Files larger than this are no label list (254 short lines take a few KiB).
constexpr size_t kMaxFileBytes = 1 << 20;

// Only space and tab separate words; any other control character stays in its word, where the name
// or number check refuses it.
bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Whether `s` is valid UTF-8 without control characters.
bool valid_name_bytes(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Control characters below the space, and DEL.
        if (c < 0x20 || c == 0x7f)
            return false;
        int extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            code = c & 0x07;
        } else {
            // A continuation byte with no lead before it, or a byte of 0xf8 and above.
            return false;
        }
        // The last continuation byte must exist: a two-byte lead at index 4 of a 5-byte string
        // needs index 5 and is refused.
        if (i + extra >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: 0xC3 0xA9 starts with 3 and gives 3 * 64 + 41
            // = 233, U+00E9.
            code = (code << 6) | (d & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        // The last test refuses U+0080 to U+009F, the control characters that take two bytes. An
        // overlong form such as 0xC0 0x80 gives 0, below the least value 0x80 for its length.
        if (code < kLeast[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ||
            (code >= 0x80 && code < 0xa0))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// The whitespace-separated words of `line`.
std::vector<std::string> words_of(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i]))
            ++i;
        size_t j = i;
        while (j < line.size() && !is_blank(line[j]))
            ++j;
        // Blanks at the end of a line leave j equal to i, so no empty word is stored; the parser
        // relies on this when it looks at a word's first character.
        if (j > i)
            words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// The two failures are kept apart because the parser words its message differently for each.
enum class Number { Ok, NotANumber, OutOfRange };

// A colour component: decimal digits only, 0..255.
Number read_component(const std::string& word, uint8_t* value)
{
    if (word.empty())
        return Number::NotANumber;
    for (char c : word) {
        if (c < '0' || c > '9')
            return Number::NotANumber;
    }
    // Checked before the conversion, so atoi sees at most three digits and cannot overflow.
    // Leading zeros within that length are accepted: "007" is 7.
    if (word.size() > 3)
        return Number::OutOfRange;
    const int v = std::atoi(word.c_str());
    if (v > 255)
        return Number::OutOfRange;
    *value = static_cast<uint8_t>(v);
    return Number::Ok;
}

// Whether `word` looks like a number (a sign or digit first): a component
// out of range or garbled, rather than a colour given some other way.
bool looks_numeric(const std::string& word)
{
    // A sign counts as numeric here although read_component refuses it, so "-5" is reported as not
    // a whole number rather than as an unknown colour.
    const char c = word.empty() ? 0 : word[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '+';
}

// Serves both the duplicate message and the writer, so its form must stay one the parser reads:
// three decimals split by blanks.
std::string colour_text(const uint8_t c[3])
{
    return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
}

}  // namespace

// Labels keep the order of the engine's class tables, so label k is class k. The `specified` flag
// set here tells this set from a parsed one, where it is false.
LabelSet io_specified_labels()
{
    LabelSet set;
    for (int32_t k = 0; k < SEG_CLASS_COUNT; ++k) {
        Label label;
        label.name = SEG_CLASS_NAMES[k];
        std::memcpy(label.colour, SEG_CRAYON_COLOURS[k], 3);
        set.labels.push_back(label);
    }
    set.specified = true;
    return set;
}

// Stops at the first fault with *message set. Labels collect in a local set that is moved to *out
// only at the end, so a refused text leaves *out untouched.
bool io_parse_label_set(const std::string& text, const std::string& name, LabelSet* out,
                        std::string* message)
{
    LabelSet set;
    set.specified = false;
    std::vector<int32_t> line_of;  // line of each label, for duplicates
    size_t pos = 0;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first word.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    int32_t line_number = 0;
    auto fail = [&](int32_t line, const std::string& what) {
        *message = name + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " +
                   what;
        return false;
    };
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        // When the last line has no newline, this goes one past the end of the text and the loop
        // stops.
        pos = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Comes before the comment test, so a NUL inside a comment refuses the text too.
        if (line.find('\0') != std::string::npos)
            return fail(line_number, "a NUL byte (this is no text file)");
        const std::vector<std::string> words = words_of(line);
        // A comment must start its line: in "sky 1 2 3 # blue" the extra words count and the line
        // is refused.
        if (words.empty() || words[0][0] == '#')
            continue;
        const std::string& label_name = words[0];
        if (words.size() == 1)
            return fail(line_number, "label \"" + label_name +
                                         "\" has no colour (expected: name red green blue)");
        // The colour: exactly three components 0..255.
        if (!looks_numeric(words[1]))
            return fail(line_number, "unknown colour \"" + words[1] +
                                         "\" (a colour is three numbers 0 to 255)");
        Label label;
        label.name = label_name;
        // Stops at three so that the index stays inside `colour`. Bad components are reported
        // before a wrong word count: "sky 10 300" fails for 300, not for the missing number.
        for (size_t c = 1; c < words.size() && c <= 3; ++c) {
            switch (read_component(words[c], &label.colour[c - 1])) {
            case Number::Ok: break;
            case Number::OutOfRange:
                return fail(line_number, "colour component \"" + words[c] +
                                             "\" is out of range (0 to 255)");
            case Number::NotANumber:
                return fail(line_number, "colour component \"" + words[c] +
                                             "\" is not a whole number 0 to 255");
            }
        }
        if (words.size() != 4)
            return fail(line_number, "expected a name and three colour numbers, found " +
                                         std::to_string(words.size()) + " words");
        if (!valid_name_bytes(label_name))
            return fail(line_number, "the name holds bytes that are not UTF-8 text");
        // Names and colours must both be unique; names are compared byte by byte, so case matters.
        for (size_t k = 0; k < set.labels.size(); ++k) {
            if (set.labels[k].name == label_name)
                return fail(line_number, "duplicate name \"" + label_name + "\" (line " +
                                             std::to_string(line_of[k]) + ")");
            if (std::memcmp(set.labels[k].colour, label.colour, 3) == 0)
                return fail(line_number, "colour " + colour_text(label.colour) +
                                             " is already label \"" + set.labels[k].name +
                                             "\" (line " + std::to_string(line_of[k]) + ")");
        }
        // Tested before the label is added, so the set never grows past the maximum.
        if (static_cast<int32_t>(set.labels.size()) == IO_LABEL_MAX)
            return fail(line_number, "more than " + std::to_string(IO_LABEL_MAX) + " labels");
        set.labels.push_back(label);
        line_of.push_back(line_number);
    }
    // Text that is empty or holds only comments ends here, with 0 found.
    if (set.labels.size() < 2)
        return fail(0, "a label set needs at least two labels (the background first), found " +
                           std::to_string(set.labels.size()));
    *out = std::move(set);
    return true;
}

bool io_read_label_set(const std::string& path, LabelSet* out, std::string* message)
{
    FileBytes bytes;
    const FileReadResult read = io_read_file(path, &bytes);
    if (read.error != FileReadError::None) {
        *message = path + ": " + read.reason;
        return false;
    }
    // The limit is applied after the whole file has been read; it spares the parser, not the
    // reading.
    if (bytes.size() > kMaxFileBytes) {
        *message = path + ": too large for a label list (" + std::to_string(bytes.size()) +
                   " bytes)";
        return false;
    }
    // Built with an explicit length so that NUL bytes survive and the parser can refuse them.
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return io_parse_label_set(text, path, out, message);
}

// The heading starts with '#', so the parser skips it. Names are written unquoted and must be
// single words to read back. `specified` is not stored.
std::string io_label_set_text(const LabelSet& set)
{
    std::string text = "# label red green blue; the first label is the background\n";
    for (const Label& label : set.labels)
        text += label.name + " " + colour_text(label.colour) + "\n";
    return text;
}

// The callback reports a short write as false, which is how a failure to write the text reaches
// io_write_atomically.
bool io_write_label_set(const std::string& path, const LabelSet& set, std::string* error)
{
    const std::string text = io_label_set_text(set);
    return io_write_atomically(
        path, [&](FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); },
        error);
}
