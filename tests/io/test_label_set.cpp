// The label file reader on a table of good and bad files: good ones to their
// exact names and colours, bad ones refused with a message naming the file
// and the line at fault, the set passed in left untouched. And the writer:
// its text reads back to the same set, and the file is written whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "io/label_set.h"

namespace fs = std::filesystem;

namespace {

// The text is a std::string, not a C string, so that a case can hold a NUL byte in its middle. The
// message is compared whole, so a change of wording in the reader fails here.
struct BadCase {
    const char* what;
    std::string text;
    const char* message;  // exact message, file named "labels.txt"
};

// Builds a valid label file with no repeated name or colour. The colour number is split into red
// (its remainder by 256) and green (its quotient), so both stay within 0 to 255 for numbers below
// 65536: 253 gives "l253 253 0 7", and 256 would give "l256 0 1 7".
std::string Lines(int count, int first_colour = 0)
{
    std::string text;
    for (int k = 0; k < count; ++k) {
        const int c = first_colour + k;
        text += "l" + std::to_string(k) + " " + std::to_string(c % 256) + " " +
                std::to_string(c / 256) + " 7\n";
    }
    return text;
}

TEST(LabelSet, GoodFilesGiveTheirNamesAndColoursInOrder)
{
    LabelSet set;
    std::string message;
    // One text mixes what the reader has to skip or accept: a byte order mark before a comment,
    // CRLF and LF line ends, a blank line, a comment after spaces, and tabs or several spaces
    // between words.
    const std::string text = "\xEF\xBB\xBF# pets\r\n"
                             "background 0 0 0\r\n"
                             "\r\n"
                             "   # indented comment\n"
                             "cat\t255 0  0\n"
                             "chat\xC3\xA9 0 128 255";  // no final newline, UTF-8 name
    ASSERT_TRUE(io_parse_label_set(text, "labels.txt", &set, &message)) << message;
    // A set read from text is told apart from the built-in one, whose flag is true.
    EXPECT_FALSE(set.specified);
    ASSERT_EQ(set.labels.size(), 3u);
    const char* names[3] = {"background", "cat", "chat\xC3\xA9"};
    const uint8_t colours[3][3] = {{0, 0, 0}, {255, 0, 0}, {0, 128, 255}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(set.labels[k].name, names[k]);
        EXPECT_EQ(std::memcmp(set.labels[k].colour, colours[k], 3), 0) << k;
    }

    // The largest set: 254 labels.
    ASSERT_TRUE(io_parse_label_set(Lines(254), "labels.txt", &set, &message)) << message;
    // The set still held the three labels of the first parse, so a size of exactly 254 also shows
    // that a parse replaces the old labels and does not append to them.
    EXPECT_EQ(set.labels.size(), 254u);
    EXPECT_EQ(set.labels[253].name, "l253");
}

TEST(LabelSet, BadFilesAreRefusedNamingTheLine)
{
    const BadCase cases[] = {
        {"unknown colour", "bg 0 0 0\ncat red\n",
         "labels.txt, line 2: unknown colour \"red\" (a colour is three numbers 0 to 255)"},
        {"colour as hex", "bg 0 0 0\n\ncat #ff0000\n",
         "labels.txt, line 3: unknown colour \"#ff0000\" (a colour is three numbers 0 to 255)"},
        {"no colour", "bg 0 0 0\ncat\n",
         "labels.txt, line 2: label \"cat\" has no colour (expected: name red green blue)"},
        {"two numbers", "bg 0 0 0\ncat 1 2\n",
         "labels.txt, line 2: expected a name and three colour numbers, found 3 words"},
        {"four numbers", "bg 0 0 0\ncat 1 2 3 4\n",
         "labels.txt, line 2: expected a name and three colour numbers, found 5 words"},
        {"number too large", "bg 0 0 0\ncat 1 256 3\n",
         "labels.txt, line 2: colour component \"256\" is out of range (0 to 255)"},
        {"negative number", "bg 0 0 0\ncat -1 2 3\n",
         "labels.txt, line 2: colour component \"-1\" is not a whole number 0 to 255"},
        {"fraction", "bg 0 0 0\ncat 1 2.5 3\n",
         "labels.txt, line 2: colour component \"2.5\" is not a whole number 0 to 255"},
        {"long digits", "bg 0 0 0\ncat 1 2 0003\n",
         "labels.txt, line 2: colour component \"0003\" is out of range (0 to 255)"},
        {"duplicate name", "bg 0 0 0\ncat 1 0 0\n# x\ncat 2 0 0\n",
         "labels.txt, line 4: duplicate name \"cat\" (line 2)"},
        {"duplicate colour", "bg 0 0 0\ncat 1 0 0\ndog 1 0 0\n",
         "labels.txt, line 3: colour 1 0 0 is already label \"cat\" (line 2)"},
        {"more than 254", Lines(255), "labels.txt, line 255: more than 254 labels"},
        {"one label", "# only\nbg 0 0 0\n",
         "labels.txt: a label set needs at least two labels (the background first), found 1"},
        {"empty", "",
         "labels.txt: a label set needs at least two labels (the background first), found 0"},
        {"bad UTF-8 name", "bg 0 0 0\nca\xFFt 1 2 3\n",
         "labels.txt, line 2: the name holds bytes that are not UTF-8 text"},
        {"control byte in name", "bg 0 0 0\nca\x01t 1 2 3\n",
         "labels.txt, line 2: the name holds bytes that are not UTF-8 text"},
        {"NUL byte", std::string("bg 0 0 0\ncat 1 2 3\0\n", 21),
         "labels.txt, line 2: a NUL byte (this is no text file)"},
    };
    for (const BadCase& c : cases) {
        // The set starts with known contents, a true flag and three labels. A parser that filled
        // it before finding the bad line would change one of them, which the checks below would
        // catch.
        LabelSet set = io_specified_labels();
        std::string message;
        EXPECT_FALSE(io_parse_label_set(c.text, "labels.txt", &set, &message)) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
        // The set passed in stays as it was.
        EXPECT_TRUE(set.specified) << c.what;
        EXPECT_EQ(set.labels.size(), 3u) << c.what;
    }
}

// The refusal test above relies on the flag and the count checked here to see that a set was left
// alone.
TEST(LabelSet, SpecifiedLabelsAreTheThreeClassesInOrder)
{
    const LabelSet set = io_specified_labels();
    EXPECT_TRUE(set.specified);
    ASSERT_EQ(set.labels.size(), 3u);
    EXPECT_EQ(set.labels[0].name, "Background");
    EXPECT_EQ(set.labels[1].name, "Foreground");
    EXPECT_EQ(set.labels[2].name, "Other");
    // Colour bytes stand in the order red, green, blue, so blue is the last one.
    const uint8_t blue[3] = {0, 0, 255};
    EXPECT_EQ(std::memcmp(set.labels[0].colour, blue, 3), 0);
}

TEST(LabelSet, FilesWrittenReadBackAndMissingFilesAreNamed)
{
    const fs::path dir = fs::temp_directory_path() / ("label_set_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "labels.txt").string();

    LabelSet set;
    std::string message;
    // Only the folder exists so far, so the read must fail. Searching backwards from position 0
    // can match only at the start, which makes this a prefix test; the rest of the message is left
    // open.
    EXPECT_FALSE(io_read_label_set(path, &set, &message));
    EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;

    // The name "x" serves only for messages; no such file is opened. The set comes from memory, so
    // the file written below is compared with something that never went through the disk.
    ASSERT_TRUE(io_parse_label_set(Lines(40), "x", &set, &message)) << message;
    std::string error;
    ASSERT_TRUE(io_write_label_set(path, set, &error)) << error;
    LabelSet back;
    ASSERT_TRUE(io_read_label_set(path, &back, &message)) << message;
    // The loop indexes both sets by the same k, so a shorter result has to stop the test here.
    ASSERT_EQ(back.labels.size(), set.labels.size());
    for (size_t k = 0; k < set.labels.size(); ++k) {
        EXPECT_EQ(back.labels[k].name, set.labels[k].name);
        EXPECT_EQ(std::memcmp(back.labels[k].colour, set.labels[k].colour, 3), 0);
    }

    // A bad file read from disk names its path and line.
    std::ofstream(path) << "bg 0 0 0\nbg 1 1 1\n";
    // The unnamed stream above is destroyed at the end of its statement, which closes the file
    // before this read. Opening it also emptied the file, so none of the 40 labels remain.
    EXPECT_FALSE(io_read_label_set(path, &back, &message));
    EXPECT_EQ(message, path + ", line 2: duplicate name \"bg\" (line 1)");

    // A directory under the name is refused by the writer, and left alone.
    const std::string sub = (dir / "sub").string();
    fs::create_directories(sub);
    // The set is a good one that was written before, so only the target can be the cause of the
    // refusal.
    EXPECT_FALSE(io_write_label_set(sub, set, &error));
    EXPECT_TRUE(fs::is_directory(sub));
    fs::remove_all(dir);
}

}  // namespace
