// The window's command line as far as it is answered before the toolkit
// starts: --help (or -h) and --version print to standard output and end the
// program with status 0, without opening the display, wherever they stand
// before a "--". The first "--" ends the options and is taken out of the
// arguments, so that an image whose name starts with "-" can still be given.
// Everything else is left for the toolkit and the window (app/my_app.cpp).
#pragma once

#include <cstdio>

// Answers --help or --version on `out` and returns true with *status set to
// the program's exit status; otherwise returns false, with a first "--"
// removed from argv (and *argc one less).
bool AnswerCommandLine(int* argc, char** argv, std::FILE* out, int* status);
