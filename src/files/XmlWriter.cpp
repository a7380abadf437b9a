#include "XmlWriter.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <fstream>
#else
#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#endif

TXmlElement& TXmlElement::AddChild(std::string Name)
{
    FChildren.push_back(std::make_unique<TXmlElement>(std::move(Name)));
    return *FChildren.back();
}

void TXmlElement::Attach(std::unique_ptr<TXmlElement> Child)
{
    if (Child)
        FChildren.push_back(std::move(Child));
}

void TXmlElement::SetAttrText(std::string Name, std::string_view Value)
{
    FAttrs.emplace_back(std::move(Name), std::string(Value));
}

void TXmlElement::SetAttrInt(std::string Name, int64_t Value)
{
    FAttrs.emplace_back(std::move(Name), std::to_string(Value));
}

namespace {

// Length of the well-formed UTF-8 sequence of an XML character at S[i], or 0.
size_t XmlCharLength(std::string_view S, size_t i)
{
    const auto b0 = static_cast<unsigned char>(S[i]);
    if (b0 < 0x80)
        return b0 >= 0x20 || b0 == 0x09 || b0 == 0x0A || b0 == 0x0D ? 1 : 0;
    size_t more;
    char32_t cp;
    if ((b0 & 0xE0) == 0xC0) { more = 1; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { more = 2; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { more = 3; cp = b0 & 0x07; }
    else return 0;
    if (i + more >= S.size())
        return 0;
    for (size_t k = 1; k <= more; ++k) {
        const auto b = static_cast<unsigned char>(S[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < Least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
        return 0;
    return more + 1;
}

void WriteElement(std::string& Out, const TXmlElement& E, int Depth, bool Compact)
{
    Compact = Compact || E.Compact();
    if (!Compact)
        Out.append(static_cast<size_t>(Depth), '\t');
    Out += '<';
    Out += E.Name();
    for (const auto& [name, value] : E.Attrs()) {
        Out += ' ';
        Out += name;
        Out += "=\"";
        Out += XmlEscape(value);
        Out += '"';
    }
    if (E.Children().empty()) {
        Out += "/>";
    } else {
        Out += '>';
        if (!Compact)
            Out += "\r\n";
        for (const auto& child : E.Children())
            WriteElement(Out, *child, Depth + 1, Compact);
        if (!Compact)
            Out.append(static_cast<size_t>(Depth), '\t');
        Out += "</";
        Out += E.Name();
        Out += '>';
    }
    if (!Compact)
        Out += "\r\n";
}

} // namespace

std::string XmlEscape(std::string_view Text)
{
    std::string out;
    out.reserve(Text.size());
    for (size_t i = 0; i < Text.size();) {
        const size_t n = XmlCharLength(Text, i);
        if (n == 0) {
            out += '?';
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(Text.substr(i, n));
            i += n;
            continue;
        }
        switch (const char c = Text[i++]) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string XmlDocumentText(const TXmlElement& Root)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    WriteElement(out, Root, 0, false);
    return out;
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

// 0 or the error.
int WriteAll(int Fd, std::string_view Text, off_t Offset)
{
    size_t done = 0;
    while (done < Text.size()) {
        const ssize_t n = ::pwrite(Fd, Text.data() + done, Text.size() - done, Offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += static_cast<size_t>(n);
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
#else
// Elsewhere the new file keeps the old one's owner and permissions only.
bool CopyAttributes(int, int) { return true; }
#endif

// Rewrites the file itself: its other names, owner, permissions and attributes stay. One write
// covers the whole file, and a kill or a failure at any step leaves the old text or the new:
// - a shorter text is padded with blanks to the old length (XML allows them after the root),
//   and only those blanks are cut off afterwards;
// - room for a longer text is reserved first without changing the file's length, and the
//   process's file-size limit is asked first; where room cannot be reserved (a file system
//   without fallocate) nothing is written and the old file stays as it was.
void RewriteInPlace(int Fd, std::string_view Text, off_t OldSize, const std::filesystem::path& FileName)
{
    std::string padded;
    std::string_view out = Text;
    if (static_cast<off_t>(Text.size()) < OldSize) {
        padded.reserve(static_cast<size_t>(OldSize));
        padded.assign(Text);
        padded.append(static_cast<size_t>(OldSize) - Text.size(), ' ');
        out = padded;
    }
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && out.size() > limit.rlim_cur)
        Fail(EFBIG, FileName);
    if (!out.empty()) {
#if defined(__linux__)
        int rc;
        do
            rc = ::fallocate(Fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(out.size()));
        while (rc != 0 && errno == EINTR);
        if (rc != 0)
            Fail(errno, FileName);
#else
        if (const int err = ::posix_fallocate(Fd, 0, static_cast<off_t>(out.size())))
            Fail(err, FileName);
#endif
    }
    if (const int err = WriteAll(Fd, out, 0))
        Fail(err, FileName);
    if (::fsync(Fd) != 0)
        Fail(errno, FileName);
    if (out.size() != Text.size() && (::ftruncate(Fd, static_cast<off_t>(Text.size())) != 0 || ::fsync(Fd) != 0))
        Fail(errno, FileName);
}

// After a rename the folder is synced, so that a power cut cannot lose the new name. A folder that
// cannot be opened for reading is left as it is; one whose file system cannot sync folders too.
void SyncFolder(const std::filesystem::path& Folder, const std::filesystem::path& FileName)
{
    const TFd dir(::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir && ::fsync(dir.Get()) != 0 && errno != EINVAL)
        Fail(errno, FileName);
}

} // namespace

void SaveTextFile(const std::filesystem::path& FileName, std::string_view Text)
{
    // The first look goes through the name as given, so that the kernel follows its links under
    // its own rules: with fs.protected_symlinks it refuses a link that another user planted in a
    // sticky world-writable folder, as it would refuse a direct write through it.
    struct stat st {};
    TFd old;
    int openFlags = 0;
    if (::stat(FileName.c_str(), &st) == 0) {
        // What is no regular file (a FIFO, a device, a folder) is left untouched.
        if (!S_ISREG(st.st_mode))
            Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, FileName);
    } else if (errno != ENOENT) {
        Fail(errno, FileName);
    } else {
        // No file yet. Only a link that names none is followed, and through the kernel again: it
        // creates the file the link names, so a link planted since the look above meets its rule.
        // A name that is no link gets the new file itself; a link planted there later is replaced.
        struct stat ls {};
        if (::lstat(FileName.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode))
            openFlags = O_CREAT;
    }
    if (openFlags || S_ISREG(st.st_mode)) {
        // Opening it for writing (without truncating it) asks the question a direct write would:
        // a file the user may not write is refused with the system's error.
        old.Reset(::open(FileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | openFlags, 0666));
        if (!old)
            Fail(errno, FileName);
        struct stat opened {};
        if (::fstat(old.Get(), &opened) != 0)
            Fail(errno, FileName);
        if (!S_ISREG(opened.st_mode) || (!openFlags && !SameFile(opened, st)))
            Fail(EAGAIN, FileName); // replaced meanwhile
        st = opened;
    }
    const bool existing = static_cast<bool>(old);
    // The links have passed the kernel's rules; the new file takes the place of the file it opened.
    const std::filesystem::path target = existing ? FollowLinks(FileName) : FileName;
    if (existing) {
        struct stat at {};
        if (::lstat(target.c_str(), &at) != 0 || !SameFile(at, st))
            Fail(EAGAIN, FileName);
    }

    // A file of several names is rewritten in place: a new file would leave the other names behind.
    bool inPlace = existing && st.st_nlink > 1;
    std::filesystem::path temp;
    TFd tmp;
    if (!inPlace) {
        // A short name of its own in the same folder: a name near the system's limit still saves.
        std::random_device rd;
        char name[32];
        std::snprintf(name, sizeof name, ".~%08x%08x.tmp", rd(), rd());
        temp = target.parent_path() / name;
        tmp.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existing ? 0600 : 0666));
        if (!tmp) {
            // A folder that takes no new file: the old file, which may be written, is rewritten.
            // Any other failure is told, and the old file stays as it is.
            const int err = errno;
            if (!existing || (err != EACCES && err != EPERM))
                Fail(err, FileName);
            inPlace = true;
        }
    }
    auto dropTemp = [&] {
        tmp.Close();
        ::unlink(temp.c_str());
    };
    if (!inPlace && existing) {
        // The new file takes the old one's owner, attributes and permissions, in that order (a
        // change of owner may drop attributes; an ACL sets the permission bits). Where it cannot
        // take the owner (a file of another user) or the attributes, the old file is rewritten.
        struct stat ts {};
        const bool sameOwner = ::fstat(tmp.Get(), &ts) == 0 && ts.st_uid == st.st_uid && ts.st_gid == st.st_gid;
        if ((!sameOwner && ::fchown(tmp.Get(), st.st_uid, st.st_gid) != 0) || !CopyAttributes(old.Get(), tmp.Get())) {
            dropTemp();
            inPlace = true;
        } else if (::fchmod(tmp.Get(), st.st_mode & 07777) != 0) {
            const int err = errno;
            dropTemp();
            Fail(err, FileName);
        }
    }
    if (inPlace) {
        RewriteInPlace(old.Get(), Text, st.st_size, FileName);
        if (old.Close() != 0)
            Fail(errno, FileName);
        return;
    }
    old.Close();

    int err = WriteAll(tmp.Get(), Text, 0);
    if (!err && ::fsync(tmp.Get()) != 0)
        err = errno;
    if (!err && tmp.Close() != 0)
        err = errno;
    if (!err && ::rename(temp.c_str(), target.c_str()) != 0)
        err = errno;
    if (err) {
        dropTemp();
        Fail(err, FileName);
    }
    SyncFolder(target.parent_path(), FileName);
}
#endif
