#include "SafeSave.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <fstream>
#else
#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#endif

void IgnoreFileSizeSignal()
{
#if defined(SIGXFSZ)
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

#if defined(_WIN32)
void SaveTextFile(const std::filesystem::path& FileName, std::string_view Text)
{
    const std::string where = FileName.string();
    auto fail = [&](std::error_code ec) {
        if (!ec)
            ec = std::make_error_code(std::errc::io_error);
        throw std::system_error(ec, where);
    };

    std::random_device rd;
    std::filesystem::path temp = FileName;
    temp += ".~" + std::to_string(rd()) + std::to_string(rd()) + ".tmp";

    errno = 0;
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f)
        fail(std::error_code(errno, std::generic_category()));
    f.write(Text.data(), static_cast<std::streamsize>(Text.size()));
    f.flush();
    const int writeErr = errno;
    const bool written = static_cast<bool>(f);
    f.close();
    if (!written || f.fail()) {
        const int err = writeErr ? writeErr : errno;
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        fail(std::error_code(err, std::generic_category()));
    }
    std::error_code ec;
    std::filesystem::rename(temp, FileName, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        fail(ec);
    }
}
#else
namespace {

[[noreturn]] void Fail(int Err, const std::filesystem::path& FileName)
{
    throw std::system_error(std::error_code(Err ? Err : EIO, std::generic_category()), FileName.string());
}

class TFd {
public:
    explicit TFd(int Fd = -1) : FFd(Fd) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() { Close(); }
    int Get() const { return FFd; }
    explicit operator bool() const { return FFd >= 0; }
    void Reset(int Fd)
    {
        Close();
        FFd = Fd;
    }
    int Close()
    {
        const int rc = FFd >= 0 ? ::close(FFd) : 0;
        FFd = -1;
        return rc;
    }

private:
    int FFd;
};

bool SameFile(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

// The file a name stands for once its symbolic links are followed. Called only after the kernel
// has followed the same links under its own rules.
std::filesystem::path FollowLinks(const std::filesystem::path& FileName)
{
    std::filesystem::path p = FileName;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        if (hops == 40)
            Fail(ELOOP, FileName);
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
        if (ec)
            Fail(ec.value(), FileName);
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
}

// Writes Text and then Blanks blanks at Offset: 0 or the error; Done counts what reached the file.
// The blanks come from one bounded block given many times, so a whole padded file goes to the
// kernel in one call (up to a GiB) without a copy of its size in memory.
int WriteWithBlanks(int Fd, off_t Offset, std::string_view Text, off_t Blanks, off_t& Done)
{
    constexpr off_t blankBlock = off_t(1) << 20;
    const std::string blanks(static_cast<size_t>(std::min(Blanks, blankBlock)), ' ');
    const off_t textSize = static_cast<off_t>(Text.size());
    const off_t total = textSize + Blanks;
    std::vector<iovec> pieces;
    Done = 0;
    while (Done < total) {
        pieces.clear();
        off_t at = Done;
        if (at < textSize) {
            pieces.push_back({const_cast<char*>(Text.data()) + at, static_cast<size_t>(textSize - at)});
            at = textSize;
        }
        while (at < total && pieces.size() < IOV_MAX) {
            const off_t n = std::min(static_cast<off_t>(blanks.size()), total - at);
            pieces.push_back({const_cast<char*>(blanks.data()), static_cast<size_t>(n)});
            at += n;
        }
        const ssize_t n = ::pwritev(Fd, pieces.data(), static_cast<int>(pieces.size()), Offset + Done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        Done += n;
    }
    return 0;
}

#if defined(__linux__)
// The names of a file's extended attributes (its access ACL among them); false on a failure.
bool ListAttributes(int Fd, std::vector<std::string>& Names)
{
    Names.clear();
    std::vector<char> buf;
    for (;;) {
        const ssize_t size = ::flistxattr(Fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP; // a file system without them: there are none
        buf.resize(static_cast<size_t>(size));
        const ssize_t got = size ? ::flistxattr(Fd, buf.data(), buf.size()) : 0;
        if (got < 0 && errno == ERANGE)
            continue; // one was added meanwhile
        if (got < 0)
            return false;
        for (size_t i = 0; i < static_cast<size_t>(got);) {
            const std::string name(buf.data() + i);
            i += name.size() + 1;
            if (!name.empty())
                Names.push_back(name);
        }
        return true;
    }
}

bool GetAttribute(int Fd, const std::string& Name, std::vector<char>& Value)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(Fd, Name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        Value.resize(static_cast<size_t>(size));
        const ssize_t got = size ? ::fgetxattr(Fd, Name.c_str(), Value.data(), Value.size()) : 0;
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return false;
        Value.resize(static_cast<size_t>(got));
        return true;
    }
}

// The new file takes exactly the old one's extended attributes, and with them its access ACL
// ("system.posix_acl_access", copied byte for byte); what the folder's default ACL gave the new
// file is dropped. False when that cannot be done.
bool CopyAttributes(int From, int To)
{
    std::vector<std::string> names, present;
    if (!ListAttributes(From, names) || !ListAttributes(To, present))
        return false;
    for (const std::string& name : present)
        if (std::find(names.begin(), names.end(), name) == names.end() && ::fremovexattr(To, name.c_str()) != 0 &&
            errno != ENODATA)
            return false;
    std::vector<char> value;
    for (const std::string& name : names)
        if (!GetAttribute(From, name, value) || ::fsetxattr(To, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    return true;
}

// Whether the first Size bytes hold a hole, or the file system cannot say.
bool HasHoles(int Fd, off_t Size)
{
    if (Size == 0)
        return false;
    const off_t hole = ::lseek(Fd, 0, SEEK_HOLE);
    return hole < 0 || hole < Size;
}

// Room for the first Length bytes: 0, or the error of a file system that has none or cannot say.
int Reserve(int Fd, off_t Length)
{
    int rc;
    do
        rc = ::fallocate(Fd, FALLOC_FL_KEEP_SIZE, 0, Length);
    while (rc != 0 && errno == EINTR);
    return rc != 0 ? errno : 0;
}
#else
// Elsewhere the new file keeps the old one's owner and permissions only.
bool CopyAttributes(int, int) { return true; }
// Elsewhere the growth below is the only reservation.
bool HasHoles(int, off_t) { return false; }
int Reserve(int, off_t) { return 0; }
#endif

// After a rename the folder is synced, so that a power cut cannot lose the new name. A folder that
// cannot be opened for reading is left as it is; one whose file system cannot sync folders too.
void SyncFolder(const std::filesystem::path& Folder, const std::filesystem::path& FileName)
{
    const TFd dir(::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir && ::fsync(dir.Get()) != 0 && errno != EINVAL)
        Fail(errno, FileName);
}

// What the first look under the name found.
struct TLook {
    bool IsFile = false;         // a regular file, described by St
    bool IsDanglingLink = false; // a symbolic link that names no file yet
    struct stat St {};
};

// The look goes through the name as given, so that the kernel follows its links under its own
// rules: with fs.protected_symlinks it refuses a link that another user planted in a sticky
// world-writable folder, as it would refuse a direct write through it.
TLook Look(const std::filesystem::path& FileName)
{
    TLook look;
    if (::stat(FileName.c_str(), &look.St) == 0) {
        // What is no regular file (a FIFO, a device, a folder) is left untouched.
        if (!S_ISREG(look.St.st_mode))
            Fail(S_ISDIR(look.St.st_mode) ? EISDIR : EINVAL, FileName);
        look.IsFile = true;
    } else if (errno != ENOENT) {
        Fail(errno, FileName);
    } else {
        struct stat ls {};
        look.IsDanglingLink = ::lstat(FileName.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode);
    }
    return look;
}

// The file under the name, opened for writing, and where the new file goes.
class TOpened {
public:
    TOpened(const std::filesystem::path& FileName, const TLook& Look);
    TOpened(const TOpened&) = delete;
    TOpened& operator=(const TOpened&) = delete;
    // A file this save created and did not fill is removed again, while it is still that empty file.
    ~TOpened();

    bool IsOpen() const { return static_cast<bool>(Fd); }
    // The save is done: what it created stays.
    void Keep() { Created = false; }

    TFd Fd;                       // the old file; closed when the name is no file yet
    struct stat St {};            // the opened file
    std::filesystem::path Target; // the file itself, its links followed; the name when there is none

private:
    bool Created = false;
};

TOpened::TOpened(const std::filesystem::path& FileName, const TLook& Look) : Target(FileName)
{
    if (!Look.IsFile && !Look.IsDanglingLink)
        return; // a name that is no link gets the new file itself; a link planted there later is replaced
    // Opening for writing (without truncating) asks the question a direct write would: a file the
    // user may not write is refused with the system's error. Only a link that names no file is
    // followed to create one, and through the kernel again: a link planted since the look meets
    // its rule.
    const int create = Look.IsDanglingLink ? O_CREAT : 0;
    Fd.Reset(::open(FileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | create, 0666));
    if (!Fd)
        Fail(errno, FileName);
    if (::fstat(Fd.Get(), &St) != 0)
        Fail(errno, FileName);
    Created = create && S_ISREG(St.st_mode) && St.st_size == 0;
    // A failure from here on means the name no longer leads to the file opened: nothing is removed.
    if (!S_ISREG(St.st_mode) || (!create && !SameFile(St, Look.St)))
        Fail(EAGAIN, FileName); // replaced meanwhile
    // The links have passed the kernel's rules; the new file takes the place of the file opened.
    Target = FollowLinks(FileName);
    struct stat at {};
    if (::lstat(Target.c_str(), &at) != 0 || !SameFile(at, St))
        Fail(EAGAIN, FileName);
}

TOpened::~TOpened()
{
    struct stat at {};
    if (Created && ::lstat(Target.c_str(), &at) == 0 && SameFile(at, St) && at.st_size == 0)
        ::unlink(Target.c_str());
}

// The new file beside the old one, or none when the old file is to be rewritten in place.
class TTemporary {
public:
    TTemporary(const TOpened& Old, const std::filesystem::path& FileName);
    TTemporary(const TTemporary&) = delete;
    TTemporary& operator=(const TTemporary&) = delete;
    // Until it has taken the file's place, it is removed again.
    ~TTemporary() { Drop(); }

    bool IsMade() const { return static_cast<bool>(Fd); }
    // Writes the text, then takes the place of Target.
    void Commit(std::string_view Text, const std::filesystem::path& Target, const std::filesystem::path& FileName);

private:
    bool TakeOwnerAndAttributes(const TOpened& Old);
    void Drop()
    {
        if (!Name.empty())
            ::unlink(Name.c_str());
        Name.clear();
        Fd.Close();
    }

    TFd Fd;
    std::filesystem::path Name;
};

TTemporary::TTemporary(const TOpened& Old, const std::filesystem::path& FileName)
{
    // A file of several names is rewritten in place: a new file would leave the other names behind.
    if (Old.IsOpen() && Old.St.st_nlink > 1)
        return;
    // A short name of its own in the same folder: a name near the system's limit still saves.
    std::random_device rd;
    char name[32];
    std::snprintf(name, sizeof name, ".~%08x%08x.tmp", rd(), rd());
    const std::filesystem::path temp = Old.Target.parent_path() / name;
    Fd.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Old.IsOpen() ? 0600 : 0666));
    if (!Fd) {
        // A folder that takes no new file: the old file, which may be written, is rewritten.
        // Any other failure is told, and the old file stays as it is.
        const int err = errno;
        if (!Old.IsOpen() || (err != EACCES && err != EPERM))
            Fail(err, FileName);
        return;
    }
    Name = temp;
    if (Old.IsOpen() && !TakeOwnerAndAttributes(Old))
        Drop();
}

// The new file takes the old one's owner, attributes and permissions, in that order (a change of
// owner may drop attributes; an ACL sets the permission bits), each only where it differs. False
// where it cannot (a file of another user, a file system without one of them): the old file is
// then rewritten.
bool TTemporary::TakeOwnerAndAttributes(const TOpened& Old)
{
    struct stat st {};
    if (::fstat(Fd.Get(), &st) != 0)
        return false;
    if ((st.st_uid != Old.St.st_uid || st.st_gid != Old.St.st_gid) && ::fchown(Fd.Get(), Old.St.st_uid, Old.St.st_gid) != 0)
        return false;
    if (!CopyAttributes(Old.Fd.Get(), Fd.Get()) || ::fstat(Fd.Get(), &st) != 0)
        return false;
    const mode_t mode = Old.St.st_mode & 07777;
    return (st.st_mode & 07777) == mode || ::fchmod(Fd.Get(), mode) == 0;
}

void TTemporary::Commit(std::string_view Text, const std::filesystem::path& Target, const std::filesystem::path& FileName)
{
    off_t done = 0;
    int err = WriteWithBlanks(Fd.Get(), 0, Text, 0, done);
    if (!err && ::fsync(Fd.Get()) != 0)
        err = errno;
    if (!err && Fd.Close() != 0)
        err = errno;
    if (!err && ::rename(Name.c_str(), Target.c_str()) != 0)
        err = errno;
    if (err)
        Fail(err, FileName);
    Name.clear(); // it is the file now
    SyncFolder(Target.parent_path(), FileName);
}

// Rewrites the file itself: its other names, owner, permissions and attributes stay. A failure or
// a kill at any step but the one write leaves the old text or the new, perhaps followed by blanks
// (XML allows them after the root):
// - a length past the process's file-size limit, the old file's or the new text's, is refused;
// - the holes of a sparse old file, the only room the one write may lack, are reserved where the
//   file system can (which changes no byte); one that has no room for them refuses, one that
//   cannot reserve saves all the same;
// - a longer text first grows the file with blanks after the old text, which makes its room;
// - one write then covers the whole file, a shorter text padded with blanks to the old length,
//   and only those blanks are cut off afterwards.
// A failure before the one write has changed anything cuts the file back to the old text.
void RewriteInPlace(int Fd, std::string_view Text, off_t OldSize, const std::filesystem::path& FileName)
{
    const off_t newSize = static_cast<off_t>(Text.size());
    const off_t length = std::max(newSize, OldSize);
    auto refuse = [&](int Err) {
        if (::ftruncate(Fd, OldSize) != 0) {
            // the blanks stay after the old text
        }
        Fail(Err, FileName);
    };
    // A write stops at the process's file-size limit; the one write must not stop there part-way.
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(length) > limit.rlim_cur)
        refuse(EFBIG);
    if (const int err = HasHoles(Fd, OldSize) ? Reserve(Fd, OldSize) : 0; err == ENOSPC || err == EDQUOT)
        refuse(err);
    off_t done = 0;
    if (newSize > OldSize) {
        int err = WriteWithBlanks(Fd, OldSize, {}, newSize - OldSize, done);
        if (!err && ::fsync(Fd) != 0)
            err = errno;
        if (err)
            refuse(err);
    }
    if (const int err = WriteWithBlanks(Fd, 0, Text, length - newSize, done)) {
        if (done == 0)
            refuse(err);
        Fail(err, FileName);
    }
    if (::fsync(Fd) != 0)
        Fail(errno, FileName);
    if (length != newSize && (::ftruncate(Fd, newSize) != 0 || ::fsync(Fd) != 0))
        Fail(errno, FileName);
}

} // namespace

void SaveTextFile(const std::filesystem::path& FileName, std::string_view Text)
{
    const TLook look = Look(FileName);
    TOpened opened(FileName, look);
    TTemporary temp(opened, FileName);
    if (temp.IsMade()) {
        opened.Fd.Close();
        temp.Commit(Text, opened.Target, FileName);
    } else {
        RewriteInPlace(opened.Fd.Get(), Text, opened.St.st_size, FileName);
        if (opened.Fd.Close() != 0)
            Fail(errno, FileName);
    }
    opened.Keep();
}
#endif
