// One writer per plant file. Two sessions that both save would each issue ids from the highest
// id they read and overwrite each other's objects, so a writable open first takes an exclusive
// flock on a lock file beside the plant. The lock is on a file of its own, not on the plant:
// Create and SaveAll put a new plant in place by rename, which would leave a lock on the old
// inode guarding nothing, and SQLite's own POSIX locks on the plant are dropped by any close of
// it in the process. The system drops a flock when its process dies, so a killed session never
// leaves the plant held.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include "plantsql.h"
#include "win/winutf.h"

namespace objectdb::plantsql {
namespace {

/// Closes a descriptor unless it was handed on.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

/// Whether the descriptor's file is the one the path names now.
bool StillNamed(int fd, const std::string& path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

/// A holder that lets go removes the lock file first; one who locked it meanwhile holds a file
/// no longer named and tries again. The bound only stops a pathological race.
constexpr int kAttempts = 100;

} // namespace

std::unique_ptr<WriterLock> WriterLock::Take(const std::string& plant, std::u16string& problem)
{
    // Named after the file the path resolves to, so that a link to the plant finds the same lock.
    std::error_code resolving;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(plant, resolving);
    const std::string path = (resolving ? plant : resolved.string()) + ".lock";
    int why = EAGAIN;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
        if (fd.Get() < 0 || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            why = errno;
            break;
        }
        if (StillNamed(fd.Get(), path)) return std::unique_ptr<WriterLock>(new WriterLock(path, fd.Release()));
    }
    if (why == EWOULDBLOCK) problem = ToUtf16(plant) + u" is in use by another session that saves to it";
    else problem = u"cannot lock " + ToUtf16(plant) + u" for saving: " + ToUtf16(path) + u": " + ToUtf16(std::strerror(why));
    return nullptr;
}

WriterLock::~WriterLock()
{
    ::unlink(path_.c_str());
    ::close(fd_);
}

} // namespace objectdb::plantsql
