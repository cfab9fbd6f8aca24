// Loading a ground-truth photo set: see photo_set.h.
#include "bench/photo_set.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>

#include <wx/image.h>

#include "bench/scribble_strokes.h"
#include "engine/seed_classes.h"
#include "io/image_file.h"

namespace bench {

namespace {

bool load_rgb(const std::string& path, int32_t* width, int32_t* height, std::vector<uint8_t>* rgb,
              std::string* error)
{
    wxImage image;
    const ImageLoadResult r = io_load_image(path, io_pixel_limit(16), &image);
    if (r.error != ImageLoadError::None) {
        *error = path + ": " + r.reason;
        return false;
    }
    *width = image.GetWidth();
    *height = image.GetHeight();
    // Copied out because the wxImage releases its buffer on return. The cast makes the whole
    // product size_t: 300 x 200 gives 180000 bytes.
    rgb->assign(image.GetData(), image.GetData() + static_cast<size_t>(*width) * *height * 3);
    return true;
}

// A grey file of the photo's size, one byte per pixel (its red channel).
bool load_grey(const std::string& path, const Photo& photo, std::vector<uint8_t>* grey,
               std::string* error)
{
    int32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    if (!load_rgb(path, &w, &h, &rgb, error))
        return false;
    // The maps and the photo are indexed by the same pixel number, so a map of another size would
    // pair the wrong pixels or be read past its end. The photo's width and height must be set
    // before this call.
    if (w != photo.width || h != photo.height) {
        *error = path + ": " + std::to_string(w) + " x " + std::to_string(h) +
                 ", not the photo's " + std::to_string(photo.width) + " x " +
                 std::to_string(photo.height);
        return false;
    }
    grey->resize(static_cast<size_t>(w) * h);
    for (size_t p = 0; p < grey->size(); ++p)
        (*grey)[p] = rgb[3 * p];
    return true;
}

bool load_seeds(const std::string& path, const Photo& photo, std::vector<uint8_t>* seeds,
                std::string* error)
{
    if (!load_grey(path, photo, seeds, error))
        return false;
    // The match is exact: a blended value such as 254, which smoothing can leave at a stroke's
    // rim, refuses the whole map.
    for (uint8_t v : *seeds)
        if (v != 0 && v != SEG_SEED_FOREGROUND && v != SEG_SEED_BACKGROUND) {
            *error = path + ": seed value " + std::to_string(v) +
                     " (expected 255 Foreground, 100 Background, 0 unseeded)";
            return false;
        }
    return true;
}

}  // namespace

bool list_photos(const std::string& dir, std::vector<std::string>* names, std::string* error)
{
    const std::string images = dir + "/images";
    DIR* d = opendir(images.c_str());
    if (!d) {
        *error = images + ": cannot be read as a folder";
        return false;
    }
    names->clear();
    while (const dirent* entry = readdir(d)) {
        const std::string file = entry->d_name;
        // The size test keeps a file called just ".jpg" from giving an empty name. The match is
        // case-sensitive: cat.jpg gives cat, while cat.JPG is passed over.
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".jpg") == 0)
            names->push_back(file.substr(0, file.size() - 4));
    }
    closedir(d);
    // readdir promises no order, so sorting is what makes the list the same from run to run.
    std::sort(names->begin(), names->end());
    if (names->empty()) {
        *error = images + ": no .jpg photo";
        return false;
    }
    return true;
}

bool read_name_list(const std::string& path, std::vector<std::string>* listed, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    listed->clear();
    std::string line;
    while (std::getline(in, line)) {
        // getline removes only the line feed. In a list with CRLF line ends the names would
        // otherwise keep a carriage return and match no photo.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            listed->push_back(line);
    }
    return true;
}

bool batch_names(const std::string& dir, int batch, std::vector<std::string>* names,
                 std::string* error)
{
    const std::string path = dir + "/BATCH2.txt";
    std::vector<std::string> second;
    if (!read_name_list(path, &second, error))
        return false;
    // Checked before filtering, since a misspelt name would otherwise leave its photo in batch 1
    // without a word. Pass the whole set in names: an already narrowed list can fail here.
    for (const std::string& name : second)
        if (std::find(names->begin(), names->end(), name) == names->end()) {
            *error = path + ": " + name + " is not a photo of " + dir + "/images";
            return false;
        }
    std::vector<std::string> kept;
    for (const std::string& name : *names) {
        const bool listed = std::find(second.begin(), second.end(), name) != second.end();
        // A name stays when being listed agrees with asking for batch 2. With a, b, c and only b
        // listed, batch 2 keeps b and batch 1 keeps a and c; a number other than 2 acts as 1.
        if (listed == (batch == 2))
            kept.push_back(name);
    }
    *names = kept;
    return true;
}

bool load_photo(const std::string& dir, const std::string& name, Photo* photo, std::string* error)
{
    Photo p;
    p.name = name;
    // The image comes first because it sets the size the three maps are compared with. The first
    // failure ends the chain, so *error holds that file's message.
    if (!load_rgb(dir + "/images/" + name + ".jpg", &p.width, &p.height, &p.rgb, error) ||
        !load_grey(dir + "/truth/" + name + ".png", p, &p.truth, error) ||
        !load_seeds(dir + "/strokes/" + name + "-ring.png", p, &p.ring, error) ||
        !load_seeds(dir + "/strokes/" + name + "-sparse.png", p, &p.sparse, error))
        return false;
    // Has to run before the seed generators, which take any nonzero truth as object: a grey 128
    // becomes 0 here but would count as object there.
    for (uint8_t& v : p.truth)
        v = v == 255 ? 1 : 0;
    p.scribble = scribble_seeds(p.truth.data(), p.sparse.data(), p.width, p.height);
    p.multi = multi_scribble_seeds(p.truth.data(), p.width, p.height);
    *photo = std::move(p);
    return true;
}

}  // namespace bench
