// The io tests' one way to read a file of tests/io/corpus whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The bytes of corpus file `name`; empty (and a test failure) when it
// cannot be opened.
inline std::vector<uint8_t> ReadCorpus(const std::string& name)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen((std::string(KORVALIS_IO_CORPUS) + "/" + name).c_str(), "rb");
    EXPECT_NE(f, nullptr) << name;
    if (!f)
        return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}
