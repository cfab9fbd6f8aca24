// The window's --help and --version, answered before the toolkit starts.
#include "app/command_line.h"

#include <cstring>

namespace {

void PrintHelp(std::FILE* out)
{
    std::fputs("Usage: korvalis [--] [IMAGE]\n"
               "       korvalis [--] FOLDER\n"
               "       korvalis --help | --version\n"
               "\n"
               "Opens the Korvalis window, and IMAGE in it when given, as File > Open image...\n"
               "does; a FOLDER opens as File > Open folder... does (its images one after the\n"
               "other, Page Down and Page Up, strokes and results kept in FOLDER/.korvalis).\n"
               "Seed strokes painted over the image (left button Background, right\n"
               "button Foreground, left button with Shift Other) segment it at every release\n"
               "of the mouse button; see korvalis(1).\n"
               "\n"
               "Options:\n"
               "  -h, --help   print this help and exit\n"
               "  --version    print the version and exit\n"
               "  --           end of options: the next argument is the IMAGE or FOLDER\n",
               out);
}

}  // namespace

// Scans from left to right and lets the first recognised option decide, so "--version --help"
// prints only the version. True means the answer was printed and *status set to 0; on false
// *status is left untouched.
bool AnswerCommandLine(int* argc, char** argv, std::FILE* out, int* status)
{
    for (int i = 1; i < *argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) {
            // Closes the gap left by "--", moving the terminating null down too, so argv stays
            // null-terminated at the new count. With "korvalis -- --help", *argc goes from 3 to 2
            // and argv[1] becomes "--help", which is not taken as an option because the scan ends
            // here.
            for (int j = i; j < *argc; ++j)
                argv[j] = argv[j + 1];  // argv[argc] is the terminating null
            --*argc;
            return false;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            PrintHelp(out);
            *status = 0;
            return true;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::fprintf(out, "korvalis %s\n", KORVALIS_VERSION);
            *status = 0;
            return true;
        }
    }
    // No option was answered; other arguments, unknown options included, stay in argv for the
    // caller.
    return false;
}
