// Standard output captured into a temporary file, for the engine's log lines.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace fixtures {

// Standard output, redirected to a file with full buffering, so that what has
// reached the file before the final flush is exactly what the code flushed.

class StdoutCapture {
public:
    StdoutCapture()
    {
        fflush(stdout);
        m_saved = dup(1);
        m_file = tmpfile();
        dup2(fileno(m_file), 1);
        setvbuf(stdout, s_buffer, _IOFBF, sizeof s_buffer);
    }
    ~StdoutCapture()
    {
        if (m_saved >= 0)
            finish();
    }

    // What has been written to the file so far, without flushing.
    std::string flushed() const
    {
        std::string text;
        char chunk[4096];
        off_t at = 0;
        for (ssize_t got; (got = pread(fileno(m_file), chunk, sizeof chunk, at)) > 0; at += got)
            text.append(chunk, static_cast<size_t>(got));
        return text;
    }

    std::string finish()
    {
        fflush(stdout);
        std::string text = flushed();
        setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
        dup2(m_saved, 1);
        close(m_saved);
        m_saved = -1;
        fclose(m_file);
        return text;
    }

private:
    static char s_buffer[1 << 16];
    int m_saved = -1;
    FILE* m_file = nullptr;
};

inline char StdoutCapture::s_buffer[1 << 16];

}  // namespace fixtures
