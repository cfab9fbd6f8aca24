// The desktop entry's MimeType list against the loader: every type it lists
// has a small valid file here that the loader opens, every type of that
// table is listed, and no type the loader refuses is listed, nor a parent
// type that the MIME database makes it a subclass of (a program offered for
// image/x-portable-anymap is offered for PBM files too).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/mstream.h>

#include "io_fixtures.h"
#include "io/image_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kLimit = 1 << 24;

// The `MimeType=` entries of the desktop file at `path`.
std::vector<std::string> ListedTypes(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::string line;
    std::vector<std::string> types;
    while (std::getline(in, line)) {
        if (line.rfind("MimeType=", 0) != 0)
            continue;
        std::istringstream list(line.substr(9));
        std::string type;
        while (std::getline(list, type, ';'))
            if (!type.empty())
                types.push_back(type);
    }
    return types;
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

struct TypeSample {
    const char* mime;
    Bytes file;  // a valid file of that type
};

// One sample per type the loader opens.
std::vector<TypeSample> OpenedTypes()
{
    return {
        {"image/png", Encode(Picture(4, 3), wxBITMAP_TYPE_PNG)},
        {"image/jpeg", Encode(Picture(4, 3), wxBITMAP_TYPE_JPEG)},
        {"image/bmp", Encode(Picture(4, 3), wxBITMAP_TYPE_BMP)},
        // One white pixel: screen, 2-colour map, image, LZW data, trailer.
        {"image/gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255,
                            0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'}},
        {"image/tiff", Encode(Picture(4, 3), wxBITMAP_TYPE_TIFF)},
        {"image/x-xpixmap", Encode(Picture(4, 3), wxBITMAP_TYPE_XPM)},
        {"image/x-portable-graymap", Text("P5\n2 1\n255\n\x0a\xc8")},
        {"image/x-portable-pixmap", Encode(Picture(4, 3), wxBITMAP_TYPE_PNM)},
        {"image/vnd.zbrush.pcx", Encode(Picture(4, 3), wxBITMAP_TYPE_PCX)},
        {"image/x-tga", Encode(Picture(4, 3), wxBITMAP_TYPE_TGA)},
        {"image/vnd.microsoft.icon", Encode(Picture(4, 3), wxBITMAP_TYPE_ICO)},
        {"image/x-win-bitmap", Encode(Picture(4, 3), wxBITMAP_TYPE_CUR)},
        {"application/x-navi-animation", ReadCorpus("ani-one-frame.ani")},
    };
}

struct RefusedType {
    const char* mime;
    const char* parent;  // its parent type in the MIME database, or null
    Bytes file;          // a file of that type, refused by the loader
};

const RefusedType kRefused[] = {
    {"image/x-portable-bitmap", "image/x-portable-anymap", Text("P1\n2 1\n0 1\n")},
    {"image/x-portable-bitmap", "image/x-portable-anymap", Text("P4\n2 1\n\x40")},
};

bool Listed(const std::vector<std::string>& types, const std::string& type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

TEST(DesktopEntry, ListsExactlyTheTypesTheLoaderOpens)
{
    const std::vector<std::string> listed = ListedTypes(KORVALIS_DESKTOP_ENTRY);
    ASSERT_FALSE(listed.empty());
    const std::vector<TypeSample> opened = OpenedTypes();
    for (const std::string& type : listed) {
        SCOPED_TRACE(type);
        const auto sample = std::find_if(opened.begin(), opened.end(),
                                         [&](const TypeSample& s) { return s.mime == type; });
        ASSERT_NE(sample, opened.end()) << "listed, but no file of this type is known to open";
        wxImage image;
        const ImageLoadResult result =
            io_decode_image(sample->file.data(), sample->file.size(), kLimit, &image);
        EXPECT_EQ(result.error, ImageLoadError::None) << result.reason;
    }
    for (const TypeSample& s : opened)
        EXPECT_TRUE(Listed(listed, s.mime)) << s.mime << " opens but is not listed";
}

TEST(DesktopEntry, ListsNoTypeTheLoaderRefusesNorItsParent)
{
    const std::vector<std::string> listed = ListedTypes(KORVALIS_DESKTOP_ENTRY);
    for (const RefusedType& r : kRefused) {
        SCOPED_TRACE(std::string(r.file.begin(), r.file.begin() + 2));
        wxImage image;
        const ImageLoadResult result = io_decode_image(r.file.data(), r.file.size(), kLimit, &image);
        EXPECT_NE(result.error, ImageLoadError::None) << r.mime << " now opens";
        EXPECT_FALSE(Listed(listed, r.mime)) << r.mime;
        if (r.parent) {
            EXPECT_FALSE(Listed(listed, r.parent)) << r.parent << ", the parent of " << r.mime;
        }
    }
}
