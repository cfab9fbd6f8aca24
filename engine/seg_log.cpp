// The engine's progress lines; see seg_log.h.
#include "engine/seg_log.h"

#include <cstdarg>
#include <cstdio>

void seg_log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

void seg_log_flush()
{
    std::fflush(stdout);
}
