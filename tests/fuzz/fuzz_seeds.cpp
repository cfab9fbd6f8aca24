// Writes the fuzzer's starting corpus into the folder given: one small valid
// file of each format and variant the loader takes (PNM plain and binary,
// GIF, JPEG, PNG, BMP, TIFF raw and compressed, TGA raw, run-length,
// colour-mapped and grey, PCX 8-bit and RGB, ICO, CUR, XPM with one and two
// characters per pixel, ANI of two frames), so mutations start from inside
// every decoder rather than from its first byte check.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/mstream.h>

namespace {

std::string g_dir;

void Write(const std::string& name, const void* data, size_t size)
{
    const std::string path = g_dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

void Save(const wxImage& image, wxBitmapType type, const std::string& name)
{
    wxMemoryOutputStream out;
    if (!image.SaveFile(out, type)) {
        std::fprintf(stderr, "cannot encode %s\n", name.c_str());
        return;
    }
    std::vector<char> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    Write(name, bytes.data(), bytes.size());
}

void Bytes(const std::string& name, const std::vector<int>& values)
{
    std::vector<unsigned char> bytes(values.begin(), values.end());
    Write(name, bytes.data(), bytes.size());
}

std::vector<int> TgaHeader(int type, int w, int h, int bpp, int map_length = 0)
{
    return {0, map_length ? 1 : 0, type, 0, 0, map_length & 255, map_length >> 8,
            map_length ? 24 : 0, 0, 0, 0, 0, w, 0, h, 0, bpp, 0x20};
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bytes the toolkit writes for `image` in `type`.
std::vector<int> Encoded(const wxImage& image, wxBitmapType type)
{
    wxMemoryOutputStream out;
    if (!image.SaveFile(out, type))
        return {};
    std::vector<unsigned char> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return std::vector<int>(bytes.begin(), bytes.end());
}

// A RIFF chunk: id, little-endian length, data, a pad byte after an odd length.
std::vector<int> Chunk(const char* id, const std::vector<int>& data)
{
    const size_t n = data.size();
    std::vector<int> out = {id[0], id[1], id[2], id[3], int(n & 255), int((n >> 8) & 255),
                            int((n >> 16) & 255), int(n >> 24)};
    out = Join(out, data);
    if (n % 2)
        out.push_back(0);
    return out;
}

std::vector<int> Words(const std::vector<unsigned>& values)
{
    std::vector<int> out;
    for (unsigned v : values)
        out = Join(out, {int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255), int(v >> 24)});
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    g_dir = argv[1];
    mkdir(g_dir.c_str(), 0777);
    wxInitializer toolkit;
    wxInitAllImageHandlers();
    wxLog::EnableLogging(false);

    // 6 x 5 pixels, four colours (so the indexed writers keep them exact),
    // and a 7 x 3 picture of many colours for the true-colour writers.
    wxImage few(6, 5), many(7, 3);
    for (int i = 0; i < 30; ++i) {
        const unsigned char c[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 200, 40}, {30, 60, 250}};
        few.SetRGB(i % 6, i / 6, c[i % 4][0], c[i % 4][1], c[i % 4][2]);
    }
    for (int i = 0; i < 21; ++i)
        many.SetRGB(i % 7, i / 7, i * 12, 255 - i * 9, (i * 37) & 255);

    Save(many, wxBITMAP_TYPE_PNG, "a.png");
    Save(many, wxBITMAP_TYPE_BMP, "a.bmp");
    Save(many, wxBITMAP_TYPE_JPEG, "a.jpg");
    Save(many, wxBITMAP_TYPE_TIFF, "a.tif");
    Save(many, wxBITMAP_TYPE_PNM, "a.ppm");
    Save(many, wxBITMAP_TYPE_PCX, "rgb.pcx");
    Save(few, wxBITMAP_TYPE_PCX, "indexed.pcx");
    Save(many, wxBITMAP_TYPE_TGA, "a.tga");
    Save(few, wxBITMAP_TYPE_ICO, "a.ico");
    Save(few, wxBITMAP_TYPE_CUR, "a.cur");
    wxImage deflate = many;
    deflate.SetOption(wxIMAGE_OPTION_TIFF_COMPRESSION, 8);
    Save(deflate, wxBITMAP_TYPE_TIFF, "deflate.tif");
    wxImage packbits = many;
    packbits.SetOption(wxIMAGE_OPTION_TIFF_COMPRESSION, 32773);
    Save(packbits, wxBITMAP_TYPE_TIFF, "packbits.tif");

    const std::string plain = "P3\n2 2\n255\n255 0 0 0 255 0 0 0 255 10 20 30\n";
    Write("plain.ppm", plain.data(), plain.size());
    const std::string grey = "P2\n# comment\n3 1\n15\n0 7 15\n";
    Write("plain.pgm", grey.data(), grey.size());
    const char binary[] = "P5\n3 2\n255\n\x01\x64\xff\x00\x10\x20";
    Write("binary.pgm", binary, sizeof binary - 1);
    // The toolkit writes GIF only from a palette image: a 1 x 1 GIF by hand.
    Bytes("a.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255, 0, 0, 0,
                    0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B});

    // TGA variants the toolkit's writer does not make: run-length true
    // colour, colour-mapped raw and run-length, grey raw and run-length.
    Bytes("rle.tga", Join(TgaHeader(10, 3, 2, 24), {0x82, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    Bytes("mapped.tga", Join(TgaHeader(1, 2, 2, 8, 2), {0, 0, 255, 255, 0, 0, 0, 1, 1, 0}));
    Bytes("mapped-rle.tga", Join(TgaHeader(9, 2, 2, 8, 2), {0, 0, 255, 255, 0, 0, 0x81, 1, 0x01, 0, 1}));
    Bytes("grey.tga", Join(TgaHeader(3, 2, 2, 8), {0, 80, 160, 240}));
    Bytes("grey-rle.tga", Join(TgaHeader(11, 2, 2, 8), {0x83, 99}));
    Bytes("alpha.tga", Join(TgaHeader(2, 1, 2, 32), {1, 2, 3, 255, 4, 5, 6, 128}));

    // XPM: the toolkit's writer (one character per pixel for few colours,
    // two for many), and one with None, a name and a short hex colour.
    Save(few, wxBITMAP_TYPE_XPM, "few.xpm");
    wxImage wide(12, 9);
    for (int i = 0; i < 108; ++i)
        wide.SetRGB(i % 12, i / 12, i * 2, 255 - i, (i * 37) & 255);
    Save(wide, wxBITMAP_TYPE_XPM, "wide.xpm");
    const std::string named = "/* XPM */\nstatic char *x[] = {\n\"3 2 3 1\",\n\"  c None\",\n"
                              "\". c light grey\",\n\"X c #F80\",\n\" .X\",\n\"X. \"\n};\n";
    Write("named.xpm", named.data(), named.size());
    // ANI: two frames, an icon and a cursor the toolkit writes, with rates
    // and a sequence.
    const std::vector<int> frames = Join(Chunk("icon", Encoded(few, wxBITMAP_TYPE_ICO)),
                                         Chunk("icon", Encoded(many, wxBITMAP_TYPE_CUR)));
    const std::vector<int> list = Chunk("LIST", Join({'f', 'r', 'a', 'm'}, frames));
    const std::vector<int> chunks =
        Join(Join(Chunk("anih", Words({36, 2, 2, 0, 0, 0, 0, 10, 3})),
                  Join(Chunk("rate", Words({10, 20})), Chunk("seq ", Words({1, 0})))),
             list);
    Bytes("a.ani", Join(Join({'R', 'I', 'F', 'F'}, Words({unsigned(4 + chunks.size())})),
                        Join({'A', 'C', 'O', 'N'}, chunks)));
    return 0;
}
