// What the io tests share: a corpus file's bytes, two generated pictures and
// a picture encoded by the toolkit's own writers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/mstream.h>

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

// A small picture whose every pixel differs.
inline wxImage Picture(int w, int h)
{
    wxImage image(w, h, false);
    for (int i = 0; i < w * h; ++i) {
        image.GetData()[3 * i] = static_cast<unsigned char>(i * 13);
        image.GetData()[3 * i + 1] = static_cast<unsigned char>(i * 7 + 50);
        image.GetData()[3 * i + 2] = static_cast<unsigned char>(255 - i * 3);
    }
    return image;
}

// A picture of many colours (more than 256, so that indexed writers (PCX)
// keep all three planes, and the XPM writer needs two characters a pixel),
// black at 0,0.
inline wxImage Gradient(int w, int h)
{
    wxImage image(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.SetRGB(x, y, static_cast<unsigned char>(x * 12), static_cast<unsigned char>(y * 12),
                         static_cast<unsigned char>((x + y) * 6));
    return image;
}

// `image` as the toolkit's writer for `type` writes it.
inline std::vector<uint8_t> Encode(const wxImage& image, wxBitmapType type)
{
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, type));
    std::vector<uint8_t> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}
