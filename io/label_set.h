// Label sets: the named, coloured labels a segmentation assigns, either the
// three built-in classes (Background, Foreground, Other) or a set read from
// a small text file.
//
// File format, one label a line:
//
//     # comment
//     background 0 0 0
//     cat 255 0 0
//     dog 0 128 255
//
// Each line is a name (no spaces, valid UTF-8, no control characters) and
// its colour as three whole numbers 0..255 (red, green, blue), separated by
// spaces or tabs. The first label is the background. Blank lines and lines
// whose first non-blank character is '#' are ignored; a UTF-8 byte-order
// mark and CR line ends are accepted. A set holds 2..254 labels with
// distinct names and distinct colours (a label is told by its colour in a
// palette or a seed layer). Label k (1-based, in file order) is seeded by
// seed value k and is value k - 1 of an exported label map.
//
// A file with any error is refused whole: *out is left as it was and the
// message names the file and the line ("labels.txt, line 4: duplicate name
// \"cat\"").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/seed_classes.h"

// Most labels a set may hold: seed values 1..254 (0 is unseeded, and the
// engine's terminals stop there).
constexpr int32_t IO_LABEL_MAX = SEG_LABEL_MAX;

struct Label {
    std::string name;   // no spaces, not empty
    uint8_t colour[3];  // red, green, blue
};

struct LabelSet {
    std::vector<Label> labels;  // labels[0] = the background
    bool specified = true;      // true: the three built-in classes with their seed values
};

// Background, Foreground and Other with their display colours; specified = true.
LabelSet io_specified_labels();

// Reads the label file at `path` into *out (specified = false). False with
// *message set (naming the file, and the line where there is one).
bool io_read_label_set(const std::string& path, LabelSet* out, std::string* message);

// The same over text already in memory; `name` stands for the file in messages.
bool io_parse_label_set(const std::string& text, const std::string& name, LabelSet* out,
                        std::string* message);

// The file text of `set` in the format above, a header comment first; reading
// it back gives the same names and colours.
std::string io_label_set_text(const LabelSet& set);

// Writes io_label_set_text(set) to `path` atomically (io/atomic_file.h).
// False with *error set (without the file name) otherwise.
bool io_write_label_set(const std::string& path, const LabelSet& set, std::string* error);
