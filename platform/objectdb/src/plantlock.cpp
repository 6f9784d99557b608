// One writer per plant file. Two sessions that both save would each issue ids from the highest
// id they read and overwrite each other's objects, so a writable open first takes an exclusive
// flock on the plant file itself: the lock belongs to the file (its device and inode), so any
// path to it, a hard link included, meets it. A lock file named after the path let a second
// saver in through a hard link. The flock is independent of SQLite's POSIX record locks, so
// SQLite closing its own descriptors never drops it. A new file that replaces the plant by
// rename is locked before it takes the name, so the name is never unguarded. The system drops a
// flock when its process dies, so a killed session never leaves the plant held.
//
// A file with more than one name (a hard link) is not saved to: SQLite finds the journal of a
// save cut short only beside the name that saved, so a session by another name would read the
// torn file, save on top of it, and lose its own saves when the journal was played back later.
// A name may be given while a session saves, so the count is read again before every save.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>
#include "plantsql.h"
#include "win/winutf.h"

namespace objectdb::plantsql {
namespace {

/// Closes a descriptor unless it was handed on.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

/// Whether the descriptor's file is the one the path names now.
bool StillNamed(int fd, const std::string& path)
{
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

/// A file that lost its name between the open and the lock (replaced by rename) is let go and
/// the new one tried. The bound only stops a pathological race.
constexpr int kAttempts = 100;

enum class Hold { Held, Absent, InUse, Failed };

/// Locks the file the path names (made when `create`); `why` is the errno of a failure.
Hold LockNamed(const std::string& path, bool create, Descriptor& held, int& why)
{
    why = EAGAIN;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Descriptor fd(::open(path.c_str(), (create ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0666));
        if (fd.Get() < 0) {
            why = errno;
            return why == ENOENT ? Hold::Absent : Hold::Failed;
        }
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            why = errno;
            return why == EWOULDBLOCK ? Hold::InUse : Hold::Failed;
        }
        if (StillNamed(fd.Get(), path)) {
            held = std::move(fd);
            return Hold::Held;
        }
    }
    return Hold::Failed;
}

std::u16string InUse(const std::string& plant)
{
    return ToUtf16(plant) + u" is in use by another session that saves to it";
}

std::u16string CannotLock(const std::string& plant, const std::string& path, int why)
{
    return u"cannot lock " + ToUtf16(plant) + u" for saving: " + ToUtf16(path) + u": " + ToUtf16(std::strerror(why));
}

/// Whether the held file has this one name; a message naming the file and why when not.
bool OneName(int fd, const std::string& plant, std::u16string& problem)
{
    struct stat held {};
    if (::fstat(fd, &held) != 0) {
        problem = CannotLock(plant, plant, errno);
        return false;
    }
    if (held.st_nlink <= 1) return true;
    problem = ToUtf16(plant) + u" cannot be saved to: the file has " + ToUtf16(std::to_string(held.st_nlink)) +
              u" names (hard links), and a save cut short leaves its journal beside one of them only, where a "
              u"session opening another name would not find it";
    return false;
}

} // namespace

std::unique_ptr<WriterLock> WriterLock::Take(const std::string& plant, std::u16string& problem, bool* refused)
{
    if (refused) *refused = false;
    Descriptor fd;
    int why = 0;
    switch (LockNamed(plant, false, fd, why)) {
    case Hold::Held:
        if (OneName(fd.Get(), plant, problem)) return std::unique_ptr<WriterLock>(new WriterLock(fd.Release(), -1));
        if (refused) *refused = true;
        return nullptr;
    case Hold::InUse:
        if (refused) *refused = true;
        problem = InUse(plant);
        return nullptr;
    default: problem = CannotLock(plant, plant, why); return nullptr;
    }
}

std::unique_ptr<WriterLock> WriterLock::TakeForReplacing(const std::string& plant, const std::string& fresh,
                                                         std::u16string& problem)
{
    // The new file first: of two sessions making one plant, the second meets the first's new
    // file, or once it took the name, the plant it became.
    Descriptor made, old;
    int why = 0;
    Hold hold = LockNamed(fresh, true, made, why);
    if (hold == Hold::InUse) problem = InUse(plant);
    if (hold != Hold::Held) {
        if (hold != Hold::InUse) problem = CannotLock(plant, fresh, why);
        return nullptr;
    }
    std::string where = plant;
    hold = LockNamed(plant, false, old, why);
    if (hold == Hold::Held || hold == Hold::Absent) {
        if (::ftruncate(made.Get(), 0) == 0) return std::unique_ptr<WriterLock>(new WriterLock(made.Release(), old.Release()));
        why = errno;
        where = fresh;
        hold = Hold::Failed;
    }
    ::unlink(fresh.c_str()); // held by this session: no other one is writing it
    problem = hold == Hold::InUse ? InUse(plant) : CannotLock(plant, where, why);
    return nullptr;
}

bool WriterLock::HasOneName(const std::string& plant, std::u16string& problem) const
{
    return OneName(fd_, plant, problem);
}

void WriterLock::Replaced()
{
    if (replaced_ >= 0) ::close(std::exchange(replaced_, -1));
}

WriterLock::~WriterLock()
{
    Replaced();
    ::close(fd_);
}

} // namespace objectdb::plantsql
