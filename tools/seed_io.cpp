// Image and seed-map reading for korvalis-segment.
#include "tools/seed_io.h"

#include <wx/image.h>

#include "io/image_file.h"
#include "io/seed_map_file.h"

namespace {

// Tools need about 24 bytes per pixel: image, seed map, result and engine.
int64_t tool_pixel_limit()
{
    // All four readers pass this one limit, so a size query and the later load of the same file
    // are held to the same bound. At 24 bytes per pixel, a 1000 x 1000 image counts as 24,000,000
    // bytes.
    return io_pixel_limit(24);
}

void set_flag(bool* flag, bool value)
{
    // The public readers default no_memory to nullptr, so a null flag is skipped; error has no
    // such check and must point to a string.
    if (flag)
        *flag = value;
}

// The reader's outcome as the tool's readers give it.
bool seed_map_outcome(const SeedMapResult& result, std::string* error, bool* no_memory)
{
    // Set before the success return, so a true left in the flag by an earlier call is cleared.
    set_flag(no_memory, result.error == SeedMapError::NoMemory);
    if (result.error == SeedMapError::None)
        return true;
    *error = result.reason;
    return false;
}

}  // namespace

bool load_toolkit_image(const std::string& path, wxImage* image, std::string* error,
                        bool* no_memory)
{
    const ImageLoadResult loaded = io_load_image(path, tool_pixel_limit(), image);
    // Written on success too, which lets a caller reuse one flag across several loads.
    set_flag(no_memory, loaded.error == ImageLoadError::NoMemory);
    if (loaded.error == ImageLoadError::None)
        return true;
    *error = io_failure_text(loaded);
    return false;
}

bool image_declared_size(const std::string& path, int64_t* width, int64_t* height,
                         std::string* error, bool* no_memory)
{
    const ImageLoadResult declared = io_load_declared_size(path, tool_pixel_limit());
    set_flag(no_memory, declared.error == ImageLoadError::NoMemory);
    if (declared.error != ImageLoadError::None) {
        *error = io_failure_text(declared);
        // *width and *height keep their previous values on this path.
        return false;
    }
    *width = declared.width;
    *height = declared.height;
    // True can still come with 0 x 0, so a caller must rule out zero before comparing sizes.
    return true;
}

bool seed_map_declared_size(const std::string& path, int64_t* width, int64_t* height,
                            std::string* error, bool* no_memory)
{
    const SeedMapResult declared = io_seed_map_declared_size(path, tool_pixel_limit());
    if (!seed_map_outcome(declared, error, no_memory))
        return false;
    *width = declared.width;
    *height = declared.height;
    return true;
}

bool load_seed_map(const std::string& path, int32_t width, int32_t height,
                   std::vector<uint8_t>* seeds, std::string* error, bool* no_memory,
                   int32_t label_count)
{
    return seed_map_outcome(
        io_read_seed_map(path, width, height, tool_pixel_limit(), seeds, nullptr, label_count),
        error, no_memory);
}
