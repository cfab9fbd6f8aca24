// Every file of the hostile corpus costs what its size says: each is loaded
// in a child process (bench/load_cost.h) and must finish, refused with a
// reason or loaded, with its peak memory within 300 MB beyond the buffers
// of its picture: 3 bytes a pixel of the size it declares, and for a picture
// loaded the toolkit's rows beside it (8 bytes a pixel at most).
// The timeout is a guard against runaway decoders (minutes, before the
// bounds), not a speed figure: bench_hostile_files measures the times.
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "bench/load_cost.h"
#include "io/image_file.h"

namespace {

const int64_t kBudget = int64_t{300} << 20;

std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> names;
    DIR* dir = opendir(KORVALIS_IO_CORPUS);
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

class LoadCostTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_toolkit = new wxInitializer;
        wxInitAllImageHandlers();
        wxLog::EnableLogging(false);
    }
    static void TearDownTestSuite()
    {
        delete s_toolkit;
        s_toolkit = nullptr;
    }
    static wxInitializer* s_toolkit;
};

wxInitializer* LoadCostTest::s_toolkit = nullptr;

TEST_F(LoadCostTest, EveryCorpusFileIsRefusedOrLoadedWithinItsMemoryBudget)
{
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GE(files.size(), 30u);
    // The batch tool's limit: the largest pictures this machine takes.
    const int64_t limit = io_pixel_limit(24);
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const bench::LoadCost cost =
            bench::measure_load(std::string(KORVALIS_IO_CORPUS) + "/" + name, limit, 60, 2048);
        ASSERT_TRUE(cost.finished) << "killed after 60 s, or the child failed";
        if (cost.error == static_cast<int>(ImageLoadError::None)) {
            EXPECT_GT(cost.width * cost.height, 0);
        } else {
            EXPECT_FALSE(cost.reason.empty());
        }
        // A refused file may have cost its declared picture's buffer.
        const int64_t loaded = cost.width * cost.height;
        const int64_t declared = cost.declared_width * cost.declared_height;
        EXPECT_LE(cost.peak_growth, kBudget + loaded * 8 + declared * 3)
            << cost.peak_growth / 1048576 << " MB; " << cost.reason;
    }
}

}  // namespace
