// Files written under a temporary name and renamed into place.
#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// The live temporary names. A slot goes 0 (free) -> 1 (being filled) ->
// 2 (live, read by the handler) -> 0.
struct TempSlot {
    std::atomic<int> state{0};
    char name[PATH_MAX];
};
TempSlot g_temps[16];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

// Enters `name`; the slot index, or -1 when the table is full.
int RegisterTemp(const char* name)
{
    // A name of exactly PATH_MAX characters is refused too, as its terminator would not fit.
    if (std::strlen(name) >= PATH_MAX)
        return -1;
    for (int i = 0; i < 16; ++i) {
        int expected = 0;
        // The exchange lets just one thread claim a free slot. State 1 hides the name from the
        // handler while it is copied; only the store of 2 after the copy exposes it.
        if (g_temps[i].state.compare_exchange_strong(expected, 1)) {
            std::strcpy(g_temps[i].name, name);
            g_temps[i].state.store(2);
            return i;
        }
    }
    return -1;
}

// Accepts the -1 of a full table, so callers need not check whether the name was entered.
void ReleaseTemp(int slot)
{
    if (slot >= 0)
        g_temps[slot].state.store(0);
}

void RemoveTempsAndDie(int signal_number)
{
    const int saved = errno;
    for (TempSlot& slot : g_temps) {
        if (slot.state.load() == 2)
            unlink(slot.name);
    }
    errno = saved;
    // Die of the same signal, so the parent sees how the process ended.
    struct sigaction fallback { };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    // The signal is blocked while its own handler runs, so this one stays pending and ends the
    // process, by the default action just restored, when the handler returns.
    raise(signal_number);
}

const int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the signals above while a temporary file is created and entered,
// so that none arrives between the two.
class BlockCleanedSignals {
public:
    BlockCleanedSignals()
    {
        sigset_t block;
        sigemptyset(&block);
        for (int s : kCleanedSignals)
            sigaddset(&block, s);
        pthread_sigmask(SIG_BLOCK, &block, &m_previous);
    }
    // Restores the earlier mask instead of unblocking, so signals the caller had blocked stay
    // blocked. A signal held back meanwhile arrives now, when the name is already entered.
    ~BlockCleanedSignals() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    BlockCleanedSignals(const BlockCleanedSignals&) = delete;
    BlockCleanedSignals& operator=(const BlockCleanedSignals&) = delete;

private:
    sigset_t m_previous;
};

}  // namespace

void io_remove_temporaries_on_signals()
{
    struct sigaction action { };
    action.sa_handler = RemoveTempsAndDie;
    sigemptyset(&action.sa_mask);
    // Holds back all three signals during the handler, so a second one cannot interrupt the
    // removal.
    for (int s : kCleanedSignals)
        sigaddset(&action.sa_mask, s);
    for (int s : kCleanedSignals)
        sigaction(s, &action, nullptr);
}

int io_remove_stale_temporaries(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // For "out/a.png" the folder is "out/" and the prefix ".a.png."; a path without a slash means
    // the current folder.
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string prefix =
        "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    DIR* folder = opendir(dir.c_str());
    if (!folder)
        return 0;
    int removed = 0;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // The length test comes first: with the 7-character prefix ".a.png." only names of 13
        // characters qualify. Only files actually unlinked are counted.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
            unlinkat(dirfd(folder), name.c_str(), 0) == 0)
            ++removed;
    }
    closedir(folder);
    return removed;
}

bool io_write_atomically(const std::string& path, const std::function<bool(FILE*)>& write,
                         std::string* error)
{
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "out/a.png" gives "out/.a.png.XXXXXX" and "a.png" gives "./.a.png.XXXXXX". The same folder
    // keeps the later rename within one directory.
    std::string temp = dir + (slash == std::string::npos ? "/." : ".") + name + ".XXXXXX";
    // mkstemp writes the chosen characters over the X's, so it needs a writable, terminated array.
    std::vector<char> buffer(temp.begin(), temp.end());
    buffer.push_back('\0');
    int fd;
    int slot;
    {
        BlockCleanedSignals blocked;
        fd = mkstemp(buffer.data());
        slot = fd >= 0 ? RegisterTemp(buffer.data()) : -1;
    }
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    temp = buffer.data();
    // mkstemp makes the file private; a result gets the usual permissions.
    const mode_t mask = umask(0);
    // umask reports the mask only while setting a new one, so the old one is put back at once. A
    // mask of 022 gives 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    FILE* file = fdopen(fd, "wb");
    // Cleared so that a `write` that fails without a system error leaves 0, which is reported as
    // EIO below.
    errno = 0;
    bool ok = file != nullptr && write(file);
    // fflush hands the buffered bytes to the system and fsync then puts them on disk; both must
    // precede the rename.
    ok = ok && std::fflush(file) == 0 && fsync(fd) == 0;
    // Kept now, since closing and removing the file may change errno.
    int saved = ok ? 0 : errno;
    if (file) {
        if (std::fclose(file) != 0 && ok) {
            ok = false;
            saved = errno;
        }
    } else {
        // fclose closes the descriptor as well, so it is closed directly only when fdopen failed.
        close(fd);
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok)
        std::remove(temp.c_str());
    // Released only after the rename or removal; until then a signal must still find the name.
    ReleaseTemp(slot);
    if (!ok)
        *error = std::strerror(saved ? saved : EIO);
    return ok;
}
