// Files written under a temporary name and renamed into place.
#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "io/file_kind.h"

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

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the writer's lock on the temporary file just created as `fd` under
// `name`. A clean-up elsewhere may have opened the file before the lock was
// taken, found it unlocked and removed it (the lock then waits for that
// clean-up to let go); false when the name no longer leads to this file.
// Once the lock is held and the name checked, no clean-up can remove it.
bool LockNewTemp(int fd, const char* name)
{
    int locked;
    do {
        locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    // A file system without flock locks: a clean-up there cannot lock the
    // file either, and leaves it alone.
    if (locked != 0)
        return true;
    struct stat held, named;
    return fstat(fd, &held) == 0 && lstat(name, &named) == 0 && SameFile(held, named);
}

// Creates, enters and locks a temporary file from `pattern` (ending in
// XXXXXX), its name left in *name. Returns the locked descriptor, or -1 with
// errno set.
int CreateTemp(const std::string& pattern, std::vector<char>* name, int* slot)
{
    // A retry follows a clean-up that opened the new file in the moment
    // before its lock and removed it; sixteen in a row do not happen.
    for (int attempt = 0; attempt < 16; ++attempt) {
        name->assign(pattern.begin(), pattern.end());
        name->push_back('\0');
        BlockCleanedSignals blocked;
        const int fd = mkostemp(name->data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        *slot = RegisterTemp(name->data());
        if (LockNewTemp(fd, name->data()))
            return fd;
        ReleaseTemp(*slot);
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Unlinks the temporary file `name` in the folder `dir` when it is a
// regular file that nobody holds locked.
bool RemoveIfStale(int dir, const char* name)
{
    // Only a regular file can be a temporary; opening anything else could
    // block (a pipe) or act (a device).
    struct stat named;
    if (fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
        return false;
    const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Locked by nobody, and the name still leads to the file locked: its
    // writer may have renamed it into place since, and a new temporary taken
    // the name.
    struct stat held;
    const bool removed = flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 &&
                         fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         SameFile(held, named) && unlinkat(dir, name, 0) == 0;
    close(fd);
    return removed;
}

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
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string prefix =
        "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    DIR* folder = opendir(dir.c_str());
    if (!folder)
        return 0;
    int removed = 0;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
            RemoveIfStale(dirfd(folder), name.c_str()))
            ++removed;
    }
    closedir(folder);
    return removed;
}

bool io_write_atomically(const std::string& path, const std::function<bool(FILE*)>& write,
                         std::string* error)
{
    if (!io_may_replace(path, error))
        return false;
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<char> buffer;
    int slot = -1;
    // `fd` holds the lock until the file is renamed or removed; the stream
    // writes through a second descriptor, so closing it releases nothing.
    const int fd = CreateTemp(dir + (slash == std::string::npos ? "/." : ".") + name + ".XXXXXX",
                              &buffer, &slot);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    const std::string temp = buffer.data();

    const int stream_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    FILE* file = stream_fd >= 0 ? fdopen(stream_fd, "wb") : nullptr;
    errno = 0;
    bool ok = file != nullptr && write(file);
    // mkstemp makes the file private; a result gets the usual permissions.
    // Until now its owner could open it to test its lock, even under a umask
    // that leaves the result no permission at all.
    if (ok) {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    ok = ok && std::fflush(file) == 0 && fsync(fd) == 0;
    int saved = ok ? 0 : errno;
    if (file) {
        if (std::fclose(file) != 0 && ok) {
            ok = false;
            saved = errno;
        }
    } else if (stream_fd >= 0) {
        close(stream_fd);
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok)
        std::remove(temp.c_str());
    ReleaseTemp(slot);
    close(fd);
    if (!ok)
        *error = std::strerror(saved ? saved : EIO);
    return ok;
}
