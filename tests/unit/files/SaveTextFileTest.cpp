/*
 * Runs saves against real files and then checks the text together with what else a save may
 * disturb: inode, mode, owner, extended attributes, links and the number of names in the folder. A
 * save runs in the test process, in a child with changed rights or limits, or in a helper program
 * under strace, which records its system calls or makes a chosen one fail, wait or bring a signal.
 * A child reports its error as exit status 100 + errno, and SaveInChild and TTraced::Error turn
 * that back into the errno. An unchanged inode shows a rewrite in place, a changed one shows that
 * a new file took the name. Tests that need root, strace, a mount or ACLs skip themselves where
 * these are missing.
 */
#include <algorithm>
#include <climits>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <fstream>
#include <chrono>
#include <thread>
#include <optional>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include "ChildProcess.h"
#include "FilesFixture.h"
#include "SafeSave.h"

namespace {

#ifdef STRACE_PATH
constexpr const char* stracePath = STRACE_PATH;
#else
// NoStrace looks for this null first, so a build without strace gives a reason to skip before a
// command line is made from the path.
constexpr const char* stracePath = nullptr;
#endif

// Most helpers are static; the others work on Dir and on Mounts, the one field added here. Tests
// build their files as the user who runs them and leave it to the save itself to run with fewer
// rights.
class SaveTextFileTest : public FilesTest {
protected:
    void TearDown() override
    {
        // The mounts lie inside Dir, so they go before the base class ends the test; a folder that
        // is still a mount point cannot be removed. MNT_DETACH takes a mount out of the tree even
        // while something in it is still open.
        for (const auto& m : Mounts)
            ::umount2(m.c_str(), MNT_DETACH);
        FilesTest::TearDown();
    }
    // A fresh file system of the given type mounted in the test's folder, or empty with why.
    std::filesystem::path Mount(const std::string& Type, const std::string& Options, std::string& Why)
    {
        // The type also serves as the folder's name and as the source of the mount. The types used
        // here, ramfs and tmpfs, have no device behind them, so the source is a mere label.
        const auto at = Dir / Type;
        std::filesystem::create_directory(at);
        if (::mount(Type.c_str(), at.c_str(), Type.c_str(), 0, Options.empty() ? nullptr : Options.c_str()) != 0) {
            Why = "cannot mount " + Type + " here: " + std::strerror(errno);
            return {};
        }
        // Recorded only after the mount succeeded, so TearDown does not try to unmount a plain
        // folder.
        Mounts.push_back(at);
        return at;
    }
    std::vector<std::filesystem::path> Mounts;

    // Root passes every permission check: a permission rule is tried as nobody then.
    static bool AsNobody() { return geteuid() == 0; }
    // As root this is 65534, the usual id of nobody. Otherwise it is the user running the tests,
    // so a chown to SaverUid and SaverGid changes nothing of a file just made and needs no
    // privilege.
    static uid_t SaverUid() { return AsNobody() ? 65534 : geteuid(); }
    static gid_t SaverGid() { return AsNobody() ? 65534 : getegid(); }

    // Saves in a child process set up as the program is, after Setup (false: it could not be
    // done): 0, or the error of the failed save; -1 when the child did not end by itself.
    static int SaveInChild(const std::filesystem::path& P, const std::string& Text,
                           const std::function<bool()>& Setup = [] { return true; })
    {
        // What the lambda returns is the child's exit code: 0 saved, 2 Setup failed, 3 an error
        // without a number that fits, else 100 + errno. EACCES, 13, leaves the child as 113 and
        // comes out of SaveInChild as 13.
        const TChildResult r = RunInChild([&] {
            IgnoreFileSizeSignal();
            // Setup runs inside the child, so rights given up and limits lowered there end with it
            // and do not touch the test process or the tests after it.
            if (!Setup())
                return 2;
            try {
                SaveTextFile(P, Text);
                return 0;
            } catch (const std::system_error& e) {
                // An exit status has eight bits. The greatest error let through is 155, which
                // gives 255; 156 would give 256, which wraps to 0 and would read as saved.
                return e.code().value() > 0 && e.code().value() < 156 ? 100 + e.code().value() : 3;
            }
        });
        // Codes 2 and 3 are returned unchanged and would look like ENOENT and ESRCH to the caller.
        // This expectation marks the test as failed in that case, whatever the caller compares.
        EXPECT_TRUE(r.Exited && (r.Code == 0 || r.Code >= 100)) << r.Describe();
        return !r.Exited ? -1 : r.Code >= 100 ? r.Code - 100 : r.Code;
    }
    // The same, running as the saver.
    static int SaveAsSaver(const std::filesystem::path& P, const std::string& Text)
    {
        return SaveInChild(P, Text, [] {
            // The order matters: setgroups and setgid need root's rights, which setuid gives up.
            // The supplementary groups go too, since one of root's groups could grant what nobody
            // is to be refused. When the tests do not run as root, the first condition is already
            // true and nothing is changed.
            return !AsNobody() || (setgroups(0, nullptr) == 0 && setgid(SaverGid()) == 0 && setuid(SaverUid()) == 0);
        });
    }

    // Uses lstat, so a symbolic link is described itself and not its target. After a failure,
    // which is recorded, the result is all zeros.
    static struct stat Stat(const std::filesystem::path& P)
    {
        struct stat st {};
        EXPECT_EQ(::lstat(P.c_str(), &st), 0) << P;
        return st;
    }
    // Saves 64 KiB under a file-size limit of 1 KiB, as SaveInChild.
    static int SaveTooLarge(const std::filesystem::path& P)
    {
        // 64 * 1024 characters and 9 of markup make 65545 bytes, far past the limit set below,
        // while the old files of the tests that call this stay below 1 KiB. So it is the new text
        // that meets the limit.
        const std::string big = "<x a=\"" + std::string(64 * 1024, 'x') + "\"/>";
        return SaveInChild(P, big, [] {
            rlimit small{};
            if (getrlimit(RLIMIT_FSIZE, &small) != 0)
                return false;
            // Only the soft limit is lowered and the hard one stays as read, so no privilege is
            // needed. A write past the limit also raises SIGXFSZ, which by default ends the
            // process; the error EFBIG can be seen only where the signal does not do so.
            small.rlim_cur = 1024;
            return setrlimit(RLIMIT_FSIZE, &small) == 0;
        });
    }
    static size_t Entries(const std::filesystem::path& Folder)
    {
        // Counts the names directly in the folder, hidden ones and links included, without going
        // into subfolders. A temporary file left behind therefore shows as one entry too many,
        // whatever its name.
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(Folder), {}));
    }

    // Why a save cannot be run under strace here, or empty.
    static std::string NoStrace()
    {
        if (!stracePath)
            return "strace was not found when the tests were configured";
        // An installed strace may still be forbidden to trace, as in many containers. A trial on
        // /bin/true with the options that SaveTraced starts with finds that out before a test
        // relies on it.
        const TChildResult r = RunProgram({stracePath, "-f", "-qq", "-o", "/dev/null", "/bin/true"});
        return r.Exited && r.Code == 0 ? "" : "strace cannot trace a child here (" + r.Describe() + ")";
    }

    // strace ends as the program it ran did, with the same exit status or by the same signal, so
    // Result speaks for the save itself. Error gives 13 for status 113, and -1 for statuses 1 to
    // 99, such as the 2 of a helper that could not read its input.
    struct TTraced {
        TChildResult Result;
        std::string Log; // what strace recorded of the calls it traced
        bool Saved() const { return Result.Exited && Result.Code == 0; }
        // The error of a failed save, 0 when saved, -1 when the save did not end by itself.
        int Error() const { return !Result.Exited ? -1 : Result.Code >= 100 ? Result.Code - 100 : Result.Code ? -1 : 0; }
    };
    // Saves Text under P in a program of its own run under strace with the given options.
    TTraced SaveTraced(const std::filesystem::path& P, const std::string& Text, const std::vector<std::string>& Options)
    {
        // The text and the log lie in Dir itself. A test that counts entries after a traced save
        // therefore puts its file in a subfolder or on another file system, where these two do not
        // count.
        const auto text = Dir / "text";
        const auto log = Dir / "strace.log";
        WriteAll(text, Text);
        // Without this, a run in which strace wrote nothing would be judged by the record of the
        // run before.
        std::filesystem::remove(log);
        // With -f and -o, strace puts the process id at the start of each line of the log. Steps
        // skips those digits, and the search for an fsync in the last test counts on the blank
        // after them.
        std::vector<std::string> args = {stracePath, "-f", "-qq", "-o", log.string()};
        args.insert(args.end(), Options.begin(), Options.end());
        args.insert(args.end(), {SAVE_CHILD_PATH, P.string(), text.string()});
        // LeakSanitizer stops the world with ptrace, which a traced program cannot do.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // The setting is added behind the caller's own ASAN_OPTIONS, so those stay in force for
        // the helper. When none are set, the value is just the colon and the new option.
        TTraced t{RunProgram(args, {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}}), {}};
        t.Log = ReadAll(log);
        return t;
    }

    // The calls of a save that change the file or decide what it does next.
    static constexpr const char* SaveCalls =
        "?openat,?newfstatat,?fstat,?lstat,?stat,?flistxattr,?fgetxattr,?fsetxattr,?fremovexattr,?fchown,?fchmod,"
        "?fallocate,?pwrite64,?pwritev,?pwritev2,?fsync,?fdatasync,?ftruncate,?close,?rename,?renameat,?renameat2,?unlink";

    // The calls of a strace record from the first that names From on: each call's name and its
    // count among the calls of that name, as strace counts them for an injection.
    static std::vector<std::pair<std::string, int>> Steps(const std::string& Log, const std::string& From)
    {
        std::vector<std::pair<std::string, int>> steps;
        std::map<std::string, int> seen;
        std::istringstream in(Log);
        std::string line;
        bool started = false;
        while (std::getline(in, line)) {
            // From a line such as 4711 openat(AT_FDCWD, ...) = 3 the process id and the blanks are
            // skipped, and the text up to the parenthesis, openat, is the name. A line that is
            // empty or all digits has nothing to offer.
            size_t at = line.find_first_not_of("0123456789");
            if (at == std::string::npos)
                continue;
            // If only blanks follow the digits, at becomes npos here; the search for the
            // parenthesis then finds nothing either and the line is passed over.
            at = line.find_first_not_of(' ', at);
            const size_t paren = line.find('(', at);
            if (paren == std::string::npos)
                continue;
            const std::string name = line.substr(at, paren - at);
            // Lines that strace writes about signals, or about a call being resumed, do not have a
            // bare call name before a parenthesis and must not enter the counts.
            if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
                continue;
            // Calls are counted from the start of the program, before From has been seen, because
            // an injection with when=N counts so too. If the loader opened three files first, the
            // save's first openat is number 4, and 4 is what the injection has to name.
            const int count = ++seen[name];
            // The quotes are part of the search, so a longer path that merely starts with From
            // does not match. Once started, later calls are taken whether they name the path or
            // not, since most work on a descriptor.
            started = started || line.find('"' + From + '"') != std::string::npos;
            if (started)
                steps.emplace_back(name, count);
        }
        return steps;
    }

    struct TStepCase {
        const char* Name;
        bool TwoNames; // a file of two names is rewritten in place
        std::string Text;
    };
    // Saves the case's text over OldText in Folder/a.cf8 (with a second name when TwoNames), once
    // to record its calls, then once for each of those calls and each of Hows injected there
    // ("signal=SIGKILL", "error=EIO", ...): each time the file holds the old text or the new, the
    // one or the other perhaps followed by blanks, under both names, and a save that ends well
    // holds the new.
    void ExpectWholeAtEveryStep(const std::filesystem::path& Folder, const std::string& OldText, const TStepCase& Case,
                                const std::vector<std::string>& Hows)
    {
        SCOPED_TRACE(Case.Name);
        const auto p = Folder / "a.cf8";
        // A save that was killed cannot tidy up after itself, so the folder is made anew for each
        // run. The equal start also keeps the numbers of the calls the same as in the recorded
        // run.
        auto prepare = [&] {
            std::filesystem::remove_all(Folder);
            std::filesystem::create_directory(Folder);
            WriteAll(p, OldText);
            if (Case.TwoNames)
                std::filesystem::create_hard_link(p, Folder / "b.cf8");
        };
        // For the start ab, the results ab and ab followed by two blanks pass; a fails for its
        // length and ab x for the x. When both are equally long, the last search begins at the
        // end, finds nothing and so passes.
        auto startsWithThenBlanks = [](const std::string& Got, const std::string& Start) {
            return Got.size() >= Start.size() && Got.compare(0, Start.size(), Start) == 0 &&
                   Got.find_first_not_of(' ', Start.size()) == std::string::npos;
        };
        prepare();
        // The question mark before each name in SaveCalls tells strace to pass over a call that
        // this architecture does not have, instead of refusing the whole list.
        const TTraced record = SaveTraced(p, Case.Text, {"-e", std::string("trace=") + SaveCalls});
        ASSERT_TRUE(record.Saved()) << record.Result.Describe() << "\n" << record.Log;
        ASSERT_EQ(ReadAll(p), Case.Text);
        const auto steps = Steps(record.Log, p.string());
        // Guards the loop below: with an empty or unreadable record it would run no step at all
        // and the test would pass without having tried anything.
        ASSERT_GE(steps.size(), 5u) << record.Log;
        for (const auto& [call, count] : steps) {
            for (const std::string& how : Hows) {
                SCOPED_TRACE(call + " #" + std::to_string(count) + ", " + how);
                prepare();
                // For example, inject=fsync:error=EIO:when=2 makes the second fsync fail and
                // leaves the others alone. Tracing is narrowed to the one call, which does not
                // change its number, as each name has a count of its own.
                const TTraced run = SaveTraced(
                    p, Case.Text, {"-e", "trace=" + call, "-e", "inject=" + call + ":" + how + ":when=" + std::to_string(count)});
                // A kill must show as SIGKILL, or the step was not reached. After an injected
                // error both 0 and an errno are accepted, since a save may get over the failure of
                // a call it can do without; a crash or an odd status gives -1 and fails.
                if (how.starts_with("signal="))
                    EXPECT_EQ(run.Result.Signal, SIGKILL) << run.Result.Describe();
                else
                    EXPECT_GE(run.Error(), 0) << run.Result.Describe();
                // Blanks behind the root element leave an XML document well formed, so a text
                // padded with them still counts as whole. A mixture of old and new, or a text cut
                // short, matches neither start.
                const std::string got = ReadAll(p);
                EXPECT_TRUE(startsWithThenBlanks(got, OldText) || startsWithThenBlanks(got, Case.Text)) << got;
                if (!how.starts_with("signal=")) {
                    // A failure before the new text was written takes the added blanks off again.
                    EXPECT_TRUE(got == OldText || startsWithThenBlanks(got, Case.Text)) << got;
                }
                if (run.Saved()) {
                    EXPECT_EQ(got, Case.Text);
                }
                // Both names lead to one inode as long as the file is rewritten in place. A
                // difference here would mean that a new file had taken the first name and left the
                // second behind.
                if (Case.TwoNames) {
                    EXPECT_EQ(ReadAll(Folder / "b.cf8"), got);
                }
            }
        }
    }

    // An ACL as the kernel keeps it in "system.posix_acl_access" and "system.posix_acl_default":
    // entries of tag, permissions and id, sorted by tag and id.
    static std::string Acl(std::initializer_list<std::array<uint32_t, 3>> Entries)
    {
        std::string out;
        // Writes the low byte first whatever the machine's own order, as the format asks: put(6,
        // 2) gives the bytes 06 00.
        auto put = [&out](uint32_t V, int Bytes) {
            for (int i = 0; i < Bytes; ++i)
                out += static_cast<char>((V >> (8 * i)) & 0xFF);
        };
        put(2, 4); // the version of the format
        // The entries are written in the order given, so the caller has to pass them sorted. Each
        // takes 2 + 2 + 4 = 8 bytes; with the 4 in front, an ACL of five entries has 44.
        for (const auto& [tag, perm, id] : Entries) {
            put(tag, 2);
            put(perm, 2);
            put(id, 4);
        }
        return out;
    }
    static constexpr uint32_t aclUserObj = 0x01, aclUser = 0x02, aclGroupObj = 0x04, aclMask = 0x10, aclOther = 0x20;
    // Stands in the entries that name no particular user or group: owner, owning group, mask and
    // others. Among the tags used here only aclUser carries a real id.
    static constexpr uint32_t aclNoId = 0xFFFFFFFF;

    // The value of an extended attribute, or nothing (with errno) when it is absent.
    static std::optional<std::string> Attribute(const std::filesystem::path& P, const char* Name)
    {
        char buf[1024];
        // An attribute that exists with an empty value gives n = 0 and so an empty string, which
        // differs from nothing. A value longer than the buffer gives nothing as well, with ERANGE
        // in errno.
        const ssize_t n = ::getxattr(P.c_str(), Name, buf, sizeof buf);
        if (n < 0)
            return std::nullopt;
        return std::string(buf, static_cast<size_t>(n));
    }
    static std::vector<std::string> AttributeNames(const std::filesystem::path& P)
    {
        char buf[4096];
        const ssize_t n = ::listxattr(P.c_str(), buf, sizeof buf);
        std::vector<std::string> names;
        // The names come one behind the other, each ended by a zero byte. With user.a and
        // user.note the index goes 0, 7, 17 and stops at n = 17. After an error n is -1 and the
        // list stays empty.
        for (ssize_t i = 0; i < n;) {
            names.emplace_back(buf + i);
            i += static_cast<ssize_t>(names.back().size()) + 1;
        }
        // The kernel promises no order for the names, so they are sorted to let two lists be
        // compared directly.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The saver owns both the folder and the file in these cases, so the mode bits alone decide
// whether a save is refused, makes a new file or rewrites the old one.
TEST_F(SaveTextFileTest, PermissionsOfTheOldFileAndItsFolderHold)
{
    struct Case {
        const char* Name;
        bool FileExists;
        mode_t FileMode;
        mode_t FolderMode;
        int Error;      // of the save; 0: saved
        // Only true is checked. In a refused case it means that the old file still stands; a false
        // sets no demand on the inode.
        bool SameInode; // the old file itself was rewritten
    };
    const Case cases[] = {
        {"a read-only file is refused as a direct write is", true, 0444, 0755, EACCES, true},
        {"a file without any permission is refused", true, 0000, 0755, EACCES, true},
        {"a 0600 file stays 0600", true, 0600, 0755, 0, false},
        {"a 0640 file stays 0640", true, 0640, 0755, 0, false},
        {"a file that may be written but not read is saved", true, 0200, 0755, 0, false},
        {"a writable file in a folder that takes no new file is rewritten in place", true, 0620, 0555, 0, true},
        {"a new file in a folder that takes no new file is refused", false, 0, 0555, EACCES, false},
    };
    const std::string oldText = "old contents, longer than the new";
    const std::string newText = "<new/>\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto folder = Dir / "folder";
        const auto p = folder / "a.cf8";
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), SaverUid(), SaverGid()), 0);
        if (c.FileExists) {
            WriteAll(p, oldText);
            ASSERT_EQ(::chown(p.c_str(), SaverUid(), SaverGid()), 0);
            ASSERT_EQ(::chmod(p.c_str(), c.FileMode), 0);
        }
        // The folder's mode comes after the file is in place, because a folder of mode 0555 would
        // keep a run without root from making the file. It is opened again below before
        // remove_all, for the same reason.
        ASSERT_EQ(::chmod(folder.c_str(), c.FolderMode), 0);
        struct stat before {};
        if (c.FileExists)
            before = Stat(p);

        EXPECT_EQ(SaveAsSaver(p, newText), c.Error) << std::generic_category().message(c.Error);

        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        EXPECT_EQ(Entries(folder), c.FileExists ? 1u : 0u); // no temporary left
        if (c.FileExists) {
            const struct stat after = Stat(p);
            EXPECT_EQ(ReadAll(p), c.Error ? oldText : newText);
            // The mask drops the file type and keeps the permission, set-id and sticky bits.
            EXPECT_EQ(after.st_mode & 07777, c.FileMode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            if (c.SameInode) {
                EXPECT_EQ(after.st_ino, before.st_ino);
            }
        }
        std::filesystem::remove_all(folder);
    }
}

TEST_F(SaveTextFileTest, ASymbolicLinkIsFollowedAndStays)
{
    const auto real = Dir / "real";
    std::filesystem::create_directory(real);
    WriteAll(real / "a.cf8", "old");
    ASSERT_EQ(::chmod((real / "a.cf8").c_str(), 0640), 0);
    // A relative target is resolved from the folder of the link, so this one means Dir/real/a.cf8
    // whatever the working directory. Saving through link2.cf8 passes an absolute link and then
    // this relative one.
    std::filesystem::create_symlink("real/a.cf8", Dir / "link.cf8");
    std::filesystem::create_symlink(Dir / "link.cf8", Dir / "link2.cf8");
    std::filesystem::create_symlink("real/new.cf8", Dir / "dangling.cf8");

    // The first save has to replace the file at the end of a chain, the second to make a file that
    // is not there yet, in a folder that is.
    SaveTextFile(Dir / "link2.cf8", "<new/>");
    SaveTextFile(Dir / "dangling.cf8", "<made/>");

    EXPECT_EQ(std::filesystem::read_symlink(Dir / "link2.cf8"), Dir / "link.cf8");
    EXPECT_EQ(std::filesystem::read_symlink(Dir / "link.cf8"), "real/a.cf8");
    EXPECT_EQ(std::filesystem::read_symlink(Dir / "dangling.cf8"), "real/new.cf8");
    EXPECT_EQ(ReadAll(real / "a.cf8"), "<new/>");
    EXPECT_EQ(Stat(real / "a.cf8").st_mode & 07777, 0640u);
    EXPECT_EQ(ReadAll(real / "new.cf8"), "<made/>");
    // Dir holds the folder real and the three links, and real holds a.cf8 and new.cf8. A temporary
    // file left in either place, or a link turned into a file beside its target, would show in
    // these counts or in the checks above.
    EXPECT_EQ(Entries(Dir), 4u);
    EXPECT_EQ(Entries(real), 2u);
}

// A new file renamed over one name would leave the other with the old text. Hence the inode and
// the link count of 2 must stay, and the text must be the new one under both names.
TEST_F(SaveTextFileTest, AFileOfSeveralNamesIsRewrittenUnderAllOfThem)
{
    const auto a = Dir / "a.cf8";
    const auto b = Dir / "b.cf8";
    WriteAll(a, "old contents, longer than the new");
    std::filesystem::create_hard_link(a, b);
    const ino_t inode = Stat(a).st_ino;

    SaveTextFile(a, "<new/>\r\n");
    EXPECT_EQ(ReadAll(a), "<new/>\r\n");
    EXPECT_EQ(ReadAll(b), "<new/>\r\n");
    EXPECT_EQ(Stat(a).st_ino, inode);
    EXPECT_EQ(Stat(a).st_nlink, 2u);
    EXPECT_EQ(Entries(Dir), 2u);

    // In place too, a save that cannot complete leaves the old text.
    EXPECT_EQ(SaveTooLarge(b), EFBIG);
    EXPECT_EQ(ReadAll(a), "<new/>\r\n");
    EXPECT_EQ(Entries(Dir), 2u);
}

// Tests the checker that other tests rely on: b is not closed before a ends, and the macro passes
// only if exactly one failure with the given words is reported, which it then takes off this
// test's record.
TEST_F(SaveTextFileTest, TheIndependentCheckRefusesABrokenDocument)
{
    const auto p = Dir / "broken.cf8";
    WriteAll(p, "<a><b></a>");
    EXPECT_NONFATAL_FAILURE(ExpectWellFormed(p), "xmllint refuses");
}

TEST_F(SaveTextFileTest, ReplacesAnExistingFileAndLeavesNoTemporary)
{
    const auto p = Dir / "a.cf8";
    WriteAll(p, "old contents, longer than the new");
    SaveTextFile(p, "<new/>\r\n");
    EXPECT_EQ(ReadAll(p), "<new/>\r\n");
    ExpectWellFormed(p);
    EXPECT_EQ(Entries(Dir), 1u);
}

// The name has NAME_MAX characters: with 255 on Linux, 251 times n and the 4 of the extension. A
// temporary named after the file with anything added would fail with ENAMETOOLONG, and the changed
// inode shows that a new file was nevertheless used.
TEST_F(SaveTextFileTest, ANameAtTheSystemsLimitIsStillReplacedAsAWhole)
{
    // The temporary file must not need a longer name than the file itself.
    const auto p = Dir / (std::string(NAME_MAX - 4, 'n') + ".cf8");
    WriteAll(p, "old contents, longer than the new");
    const ino_t inode = Stat(p).st_ino;
    SaveTextFile(p, "<new/>\r\n");
    EXPECT_EQ(ReadAll(p), "<new/>\r\n");
    EXPECT_NE(Stat(p).st_ino, inode); // a new file took the name: the old one stood until then
    EXPECT_EQ(Entries(Dir), 1u);
}

// The message must hold both the path and the system's own words for ENOENT, so that a user learns
// which file and why. A failed save must not make the missing folder either.
TEST_F(SaveTextFileTest, AFolderThatDoesNotExistGivesTheSystemsText)
{
    const auto p = Dir / "no-such-folder" / "a.cf8";
    try {
        SaveTextFile(p, "<x/>");
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        const std::string what = e.what();
        EXPECT_NE(what.find(p.string()), std::string::npos) << what;
        EXPECT_NE(what.find(std::generic_category().message(ENOENT)), std::string::npos) << what;
    }
    EXPECT_FALSE(std::filesystem::exists(p.parent_path()));
}

// The saves run in children, so the limit does not outlast them. That EFBIG comes back through the
// exit status shows that the child was still running after the write had failed.
TEST_F(SaveTextFileTest, ATextPastTheFileSizeLimitIsRefusedOnEveryPathAndTheProgramLivesOn)
{
    // A file-size limit makes the write itself fail, whoever runs the test.
    struct Case {
        const char* Name;
        bool TwoNames; // a file of two names is rewritten in place
    };
    const Case cases[] = {
        {"a new file renamed over the old", false},
        {"the old file rewritten in place", true},
    };
    const auto p = Dir / "a.cf8";
    const auto b = Dir / "b.cf8";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removing a name that does not exist is no error, so the first round needs no case of its
        // own.
        std::filesystem::remove(p);
        std::filesystem::remove(b);
        WriteAll(p, "old");
        if (c.TwoNames)
            std::filesystem::create_hard_link(p, b);
        EXPECT_EQ(SaveTooLarge(p), EFBIG);
        EXPECT_EQ(ReadAll(p), "old");
        EXPECT_EQ(Entries(Dir), c.TwoNames ? 2u : 1u); // no temporary left
        if (c.TwoNames) {
            EXPECT_EQ(ReadAll(b), "old");
        }
    }
}

// The one write in place covers the whole old file: under a file-size limit below its length the
// write would stop at the limit, the new start before the old end.
TEST_F(SaveTextFileTest, AnOldFileLongerThanTheFileSizeLimitIsNotRewrittenPartWay)
{
    // The old file has 2 * 4096 + 16 = 8208 bytes, about twice the limit. The test process writes
    // it itself, where the limit is not set.
    constexpr rlim_t limit = 4096;
    const std::string oldText = "<config a=\"" + std::string(2 * limit, 'o') + "\"/>\r\n";
    struct Case {
        const char* Name;
        std::string Text;
    };
    // The shorter text has 8 bytes and would by itself fit below the limit. It is refused all the
    // same, because the write in place reaches to the old end at 8208 bytes.
    const Case cases[] = {
        {"a shorter text", "<new/>\r\n"},
        {"a text of the old length", "<new a=\"" + std::string(oldText.size() - 14, 'n') + "\"/>\r\n"},
        {"a longer text", "<new a=\"" + std::string(3 * limit, 'n') + "\"/>\r\n"},
    };
    const auto p = Dir / "a.cf8";
    const auto b = Dir / "b.cf8";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(p);
        std::filesystem::remove(b);
        WriteAll(p, oldText);
        std::filesystem::create_hard_link(p, b); // rewritten in place
        const int error = SaveInChild(p, c.Text, [&] {
            rlimit small{};
            if (getrlimit(RLIMIT_FSIZE, &small) != 0)
                return false;
            small.rlim_cur = limit;
            return setrlimit(RLIMIT_FSIZE, &small) == 0;
        });
        EXPECT_EQ(error, EFBIG);
        EXPECT_TRUE(ReadAll(p) == oldText) << ReadAll(p).substr(0, 64); // the start tells which
        EXPECT_TRUE(ReadAll(b) == oldText);
        EXPECT_EQ(Entries(Dir), 2u);
    }
}

TEST_F(SaveTextFileTest, AWritableFileOfAnotherUserKeepsItsOwner)
{
    if (!AsNobody())
        GTEST_SKIP() << "a file of another user can be made only in a test run as root";
    const auto folder = Dir / "folder";
    const auto p = folder / "a.cf8";
    std::filesystem::create_directory(folder);
    // With the folder its own, the saver could make a new file and rename it over the old. The
    // owner, root, is therefore the one thing in this setup that speaks for a rewrite in place.
    ASSERT_EQ(::chown(folder.c_str(), SaverUid(), SaverGid()), 0);
    WriteAll(p, "old contents, longer than the new");
    ASSERT_EQ(::chmod(p.c_str(), 0666), 0);
    const struct stat before = Stat(p);
    ASSERT_EQ(before.st_uid, 0u);

    EXPECT_EQ(SaveAsSaver(p, "<new/>\r\n"), 0);
    const struct stat after = Stat(p);
    EXPECT_EQ(ReadAll(p), "<new/>\r\n");
    EXPECT_EQ(after.st_ino, before.st_ino); // rewritten in place: a new file would be the saver's
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(Entries(folder), 1u);
}

TEST_F(SaveTextFileTest, WhatIsNoRegularFileIsRefusedAndLeftAsItIs)
{
    const auto folder = Dir / "f";
    const auto p = folder / "a.cf8";
    struct Case {
        const char* Name;
        // The functions run later, after the folder has been made anew, and leave at p the thing
        // that the save will meet.
        std::function<bool()> Make; // false: it cannot be made in this run
        int Error;
    };
    // A device node needs a privilege that an ordinary user lacks, so its function returns false
    // there. The number (1, 3) is that of /dev/null on Linux, so a write that did reach it would
    // do no harm.
    const Case cases[] = {
        {"a FIFO", [&] { return ::mkfifo(p.c_str(), 0644) == 0; }, EINVAL},
        {"a link to a FIFO",
         [&] {
             std::filesystem::create_symlink("fifo", p);
             return ::mkfifo((folder / "fifo").c_str(), 0644) == 0;
         },
         EINVAL},
        {"a device node", [&] { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, EINVAL},
        {"a folder",
         [&] {
             std::filesystem::create_directory(p);
             WriteAll(p / "inside", "kept");
             return true;
         },
         EISDIR},
    };
    std::string notRun;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        if (!c.Make()) {
            notRun += std::string(" ") + c.Name + " (" + std::strerror(errno) + ")";
            continue;
        }
        const size_t entries = Entries(folder);
        // Since Stat does not follow links, the case of a link to a FIFO compares the link itself
        // and would show if a regular file had taken its place.
        const struct stat before = Stat(p);
        try {
            SaveTextFile(p, "<new/>\r\n");
            ADD_FAILURE() << "saved";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.Error) << e.what();
            const std::string what = e.what();
            EXPECT_NE(what.find(p.string()), std::string::npos) << what;
            EXPECT_NE(what.find(std::generic_category().message(c.Error)), std::string::npos) << what;
        }
        const struct stat after = Stat(p);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(Entries(folder), entries); // no temporary left
        if (c.Error == EISDIR) {
            EXPECT_EQ(ReadAll(p / "inside"), "kept");
        }
    }
    // The skip comes after the loop, so the cases that could be made have been checked. It does
    // not hide a failure that one of them recorded, as a failed test stays failed.
    if (!notRun.empty())
        GTEST_SKIP() << "not made in this run:" << notRun;
}

// With fs.protected_symlinks on, a link in a sticky folder that everyone may write is followed
// only if it belongs to the one who follows it or to the owner of the folder. Here the links are
// nobody's while folder and saver are root's, so even root gets EACCES.
TEST_F(SaveTextFileTest, ALinkTheKernelWouldNotFollowIsRefused)
{
    int protectedLinks = 0;
    // If the file cannot be opened, the extraction fails and the variable keeps its 0, which leads
    // to the skip below.
    std::ifstream("/proc/sys/fs/protected_symlinks") >> protectedLinks;
    if (protectedLinks == 0)
        GTEST_SKIP() << "the sysctl fs.protected_symlinks is off here, so the kernel follows every link";
    if (geteuid() != 0)
        GTEST_SKIP() << "a link of another user can be planted only in a test run as root";
    // A sticky folder that everyone may write, as /tmp; links in it planted by nobody.
    const auto sticky = Dir / "sticky";
    std::filesystem::create_directory(sticky);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const auto victim = Dir / "victim.cf8";
    WriteAll(victim, "precious");
    const auto planted = sticky / "a.cf8";
    const auto dangling = sticky / "b.cf8";
    std::filesystem::create_symlink(victim, planted);
    std::filesystem::create_symlink(Dir / "made.cf8", dangling);
    // lchown gives away the link itself; chown would follow it to the target and leave the link
    // root's, and the rule would not apply.
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::lchown(dangling.c_str(), 65534, 65534), 0);

    // What a direct write through the link meets.
    const int fd = ::open(planted.c_str(), O_WRONLY | O_CLOEXEC);
    const int direct = fd < 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    ASSERT_EQ(direct, EACCES) << "the kernel follows a planted link although fs.protected_symlinks is on";

    for (const auto& link : {planted, dangling}) {
        SCOPED_TRACE(link.string());
        try {
            SaveTextFile(link, "<new/>\r\n");
            ADD_FAILURE() << "saved";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), EACCES) << e.what();
            EXPECT_NE(std::string(e.what()).find(std::generic_category().message(EACCES)), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(ReadAll(victim), "precious");
    // Writing through the dangling link would not harm an existing file but make a new one at its
    // target, so its absence is checked separately.
    EXPECT_FALSE(std::filesystem::exists(Dir / "made.cf8"));
    EXPECT_EQ(std::filesystem::read_symlink(planted), victim);
    EXPECT_EQ(std::filesystem::read_symlink(dangling), Dir / "made.cf8");
    EXPECT_EQ(Entries(sticky), 2u);

    // A link of the saver's own in the same folder is followed.
    const auto own = sticky / "own.cf8";
    // This link belongs to root, who also does the save, so the kernel follows it. It proves that
    // the refusals above come from the owner of the link and not from the folder alone.
    std::filesystem::create_symlink(victim, own);
    SaveTextFile(own, "<new/>\r\n");
    EXPECT_EQ(ReadAll(victim), "<new/>\r\n");
    EXPECT_EQ(std::filesystem::read_symlink(own), victim);
}

// The kernel's look at a new name finds nothing; a link planted right after it must not send the
// save elsewhere. The save is held in each of the calls after that look while nobody moves a link
// of theirs into place.
TEST_F(SaveTextFileTest, ALinkPlantedAfterTheFirstLookAtANewNameIsNotFollowed)
{
    int protectedLinks = 0;
    std::ifstream("/proc/sys/fs/protected_symlinks") >> protectedLinks;
    if (protectedLinks == 0)
        GTEST_SKIP() << "the sysctl fs.protected_symlinks is off here, so the kernel follows every link";
    if (geteuid() != 0)
        GTEST_SKIP() << "a link of another user can be planted only in a test run as root";
    if (const std::string why = NoStrace(); !why.empty())
        GTEST_SKIP() << why;
    const auto sticky = Dir / "sticky";
    std::filesystem::create_directory(sticky);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const auto victim = Dir / "victim.cf8";
    const auto name = sticky / "new.cf8";
    // The link is made and given to nobody under this second name, so that planting it is a single
    // rename, which puts it at the watched name in one step.
    const auto spare = sticky / "spare";
    const std::string text = "<new/>\r\n";

    const TTraced record = SaveTraced(name, text, {"-e", std::string("trace=") + SaveCalls});
    ASSERT_TRUE(record.Saved()) << record.Result.Describe() << "\n" << record.Log;
    const auto steps = Steps(record.Log, name.string());
    ASSERT_GE(steps.size(), 3u) << record.Log;
    // steps[0] is the first call that names the file, the look that finds nothing. The two after
    // it are held in turn, which is why at least three steps are needed.
    for (size_t k = 1; k <= 2; ++k) {
        const auto& [call, count] = steps[k];
        SCOPED_TRACE(call + " #" + std::to_string(count));
        // Held 2 s, planted after a third of that; again, longer, if the first look came too late.
        bool planted = false;
        // Tries holds of 2, 4 and 8 seconds and stops at the first in which the link came after
        // the look.
        for (int holdMs = 2000; holdMs <= 8000 && !planted; holdMs *= 2) {
            std::filesystem::remove(name);
            std::filesystem::remove(spare);
            WriteAll(victim, "precious");
            std::filesystem::create_symlink(victim, spare);
            ASSERT_EQ(::lchown(spare.c_str(), 65534, 65534), 0);
            std::thread planter([&] {
                // The clock starts before strace does, so this third is the time the helper has to
                // start and reach its first look: 666 ms, then 1333, then 2666. The remaining two
                // thirds leave the link time to arrive while the call is held.
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs / 3));
                std::filesystem::rename(spare, name);
            });
            // delay_enter takes microseconds, hence the factor 1000. newfstatat is traced beside
            // the held call so that the first look stands in the log.
            const TTraced run =
                SaveTraced(name, text,
                           {"-e", "trace=newfstatat," + call, "-e",
                            "inject=" + call + ":delay_enter=" + std::to_string(holdMs * 1000) + ":when=" +
                                std::to_string(count)});
            // The join comes before the checks: an ASSERT that left the block with the thread
            // still joinable would end the whole program, and the rename must be over before the
            // names are judged.
            planter.join();
            // The plant counts when the first look at the name found nothing.
            const size_t look = run.Log.find("\"" + name.string() + "\"");
            ASSERT_NE(look, std::string::npos) << run.Log;
            // Takes the rest of the line on which the name first appears. ENOENT there means that
            // the link was not yet in place; otherwise the round proves nothing and is repeated
            // with a longer hold.
            planted = run.Log.substr(look, run.Log.find('\n', look) - look).find("ENOENT") != std::string::npos;
            if (!planted)
                continue;
            EXPECT_GE(run.Error(), 0) << run.Result.Describe();
            EXPECT_EQ(ReadAll(victim), "precious") << run.Log;
            // Refused as the kernel refuses the link, or saved under the name itself, in the link's place.
            if (run.Saved()) {
                EXPECT_FALSE(std::filesystem::is_symlink(name));
                EXPECT_EQ(ReadAll(name), text);
            } else {
                EXPECT_EQ(run.Error(), EACCES) << run.Log;
            }
        }
        EXPECT_TRUE(planted) << "the save never reached its first look before the link was planted";
    }
}

// A file made in this folder inherits the folder's default ACL, and that holds for a new file made
// by the save as well. The second case therefore fails if the inherited entry for user 65533 is
// left on it.
TEST_F(SaveTextFileTest, TheNewFileHasExactlyTheOldFilesAclAndAttributes)
{
    const auto folder = Dir / "f";
    const auto p = folder / "a.cf8";
    std::filesystem::create_directory(folder);
    // The folder's default ACL would let user 65533 read every new file.
    const std::string folderDefault = Acl({{aclUserObj, 7, aclNoId}, {aclUser, 4, 65533}, {aclGroupObj, 5, aclNoId},
                                           {aclMask, 7, aclNoId}, {aclOther, 0, aclNoId}});
    // The first call to need ACLs also serves as the test for them: where it fails, the whole test
    // is skipped.
    if (::setxattr(folder.c_str(), "system.posix_acl_default", folderDefault.data(), folderDefault.size(), 0) != 0)
        GTEST_SKIP() << "no ACL on this file system: " << std::strerror(errno);
    // 0640 with write for user 65534: the group bits hold the mask, rw.
    const std::string fileAcl = Acl({{aclUserObj, 6, aclNoId}, {aclUser, 6, 65534}, {aclGroupObj, 4, aclNoId},
                                     {aclMask, 6, aclNoId}, {aclOther, 0, aclNoId}});
    struct Case {
        const char* Name;
        bool WithAcl;
        bool WithAttributes;
    };
    const Case cases[] = {
        {"a file with an ACL and attributes of its own", true, true},
        {"a file with neither gets no ACL from the folder", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(p);
        WriteAll(p, "old contents");
        ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
        // A file made here got the folder's default; an old file had only what it was given.
        ASSERT_EQ(::removexattr(p.c_str(), "system.posix_acl_access"), 0);
        // While the file had an ACL, the group bits of its mode stood for the mask. With the ACL
        // gone they are plain group permissions, and the mode is set once more as such.
        ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
        if (c.WithAcl) {
            ASSERT_EQ(::setxattr(p.c_str(), "system.posix_acl_access", fileAcl.data(), fileAcl.size(), 0), 0);
        }
        if (c.WithAttributes) {
            if (::setxattr(p.c_str(), "user.note", "kept", 4, 0) != 0)
                GTEST_SKIP() << "no user.* attributes on this file system: " << std::strerror(errno);
            // An attribute with an empty value is easily lost in copying, as its length of 0 can
            // be taken for absence. Attribute tells the two apart.
            ASSERT_EQ(::setxattr(p.c_str(), "user.empty", "", 0, 0), 0);
        }
        // Read after the ACL is set, because that changes the mode: owner rw, the mask rw in the
        // group bits and nothing for others turn 0640 into 0660.
        const struct stat before = Stat(p);
        const auto acl = Attribute(p, "system.posix_acl_access");
        const auto names = AttributeNames(p);

        SaveTextFile(p, "<new/>\r\n");
        const struct stat after = Stat(p);
        EXPECT_EQ(ReadAll(p), "<new/>\r\n");
        EXPECT_NE(after.st_ino, before.st_ino); // a new file took the name
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(Attribute(p, "system.posix_acl_access"), acl);
        // Comparing the full lists of names catches attributes added by the save as well as lost
        // ones. In the case without an ACL, the comparison above likewise demands that there is
        // still none.
        EXPECT_EQ(AttributeNames(p), names);
        if (c.WithAttributes) {
            EXPECT_EQ(Attribute(p, "user.note"), "kept");
            EXPECT_EQ(Attribute(p, "user.empty"), "");
        }
        EXPECT_EQ(Entries(folder), 1u);
    }
}

TEST_F(SaveTextFileTest, AttributesThatCannotBeCopiedMakeARewriteInPlace)
{
    if (const std::string why = NoStrace(); !why.empty())
        GTEST_SKIP() << why;
    const auto folder = Dir / "f";
    const auto p = folder / "a.cf8";
    std::filesystem::create_directory(folder);
    WriteAll(p, "old contents, longer than the new");
    if (::setxattr(p.c_str(), "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "no user.* attributes on this file system: " << std::strerror(errno);
    const ino_t inode = Stat(p).st_ino;

    // No when is given, so each fsetxattr of the helper fails. The setxattr above was made by the
    // test process, which is not traced.
    const TTraced run = SaveTraced(p, "<new/>\r\n", {"-e", "trace=fsetxattr", "-e", "inject=fsetxattr:error=EOPNOTSUPP"});
    EXPECT_TRUE(run.Saved()) << run.Result.Describe() << "\n" << run.Log;
    // strace marks a call it tampered with in this way. Without the check the test would also pass
    // if the save had not tried to copy the attributes at all.
    EXPECT_NE(run.Log.find("(INJECTED)"), std::string::npos) << run.Log;
    EXPECT_EQ(ReadAll(p), "<new/>\r\n");
    EXPECT_EQ(Stat(p).st_ino, inode);
    EXPECT_EQ(Attribute(p, "user.note"), "kept");
    EXPECT_EQ(Entries(folder), 1u);
}

TEST_F(SaveTextFileTest, AKillOrAFailureAtAnyStepLeavesTheOldTextOrTheNew)
{
    if (const std::string why = NoStrace(); !why.empty())
        GTEST_SKIP() << why;
    // Old and new texts differ already at the ninth character, a against b, so a text with a new
    // start and an old end cannot pass for either. They have 316, 17 and 616 bytes, which covers
    // both a shrinking and a growing file.
    const std::string oldText = "<config a=\"" + std::string(300, 'o') + "\"/>\r\n";
    const std::string shorter = "<config b=\"n\"/>\r\n";
    const std::string longer = "<config b=\"" + std::string(600, 'n') + "\"/>\r\n";
    const TStepCase cases[] = {
        {"in place, a shorter text", true, shorter},
        {"in place, a longer text", true, longer},
        {"a new file, a shorter text", false, shorter},
        {"a new file, a longer text", false, longer},
    };
    for (const auto& c : cases)
        ExpectWholeAtEveryStep(Dir / "f", oldText, c, {"signal=SIGKILL", "error=EIO", "error=ENOSPC"});
}

// Where room cannot be reserved (ramfs has no fallocate), a rewrite in place grows the file first.
TEST_F(SaveTextFileTest, OnAFileSystemWithoutReservedRoomAKillOrAFullDiskAtAnyStepLeavesTheOldTextOrTheNew)
{
    if (const std::string why = NoStrace(); !why.empty())
        GTEST_SKIP() << why;
    std::string why;
    const auto ramfs = Mount("ramfs", "", why);
    if (ramfs.empty())
        GTEST_SKIP() << why;
    const std::string oldText = "<config a=\"" + std::string(300, 'o') + "\"/>\r\n";
    // The longer text has 6016 bytes and so passes the end of a 4096-byte page, which makes the
    // file grow by more than its first page.
    const TStepCase cases[] = {
        {"in place, a shorter text", true, "<config b=\"n\"/>\r\n"},
        {"in place, a longer text", true, "<config b=\"" + std::string(6000, 'n') + "\"/>\r\n"},
    };
    // The cases work in a subfolder because the folder is removed for each run, which a mount
    // point would not allow. ENOSPC and EDQUOT are the errors of a full disk and of a used-up
    // quota.
    for (const auto& c : cases)
        ExpectWholeAtEveryStep(ramfs / "f", oldText, c, {"signal=SIGKILL", "error=ENOSPC", "error=EDQUOT"});
}

// Only the holes of a sparse old file lack room for the one write; a file without holes never
// waits on a reservation, which a full XFS refuses even where the file has its room.
TEST_F(SaveTextFileTest, WhereRoomCannotBeReservedTheFileIsRewrittenAllTheSame)
{
    if (const std::string why = NoStrace(); !why.empty())
        GTEST_SKIP() << why;
    const auto folder = Dir / "f";
    const auto p = folder / "a.cf8";
    const std::string text300 = "<config a=\"" + std::string(300, 'o') + "\"/>\r\n";
    struct Case {
        int Error; // of the reservation
        bool Sparse;
        bool Saved;
    };
    const Case cases[] = {
        {EOPNOTSUPP, false, true}, {EINVAL, false, true}, {ENOSYS, false, true},
        {ENOSPC, false, true},     {EDQUOT, false, true}, // a file without holes asks for no room
        {EOPNOTSUPP, true, true},  {EINVAL, true, true},  {ENOSYS, true, true},
        {ENOSPC, true, false},     {EDQUOT, true, false}, // no room for the holes: nothing is written
    };
    for (const auto& c : cases) {
        for (const std::string& text : {std::string("<new/>\r\n"), "<new a=\"" + std::string(600, 'n') + "\"/>\r\n"}) {
            SCOPED_TRACE(std::generic_category().message(c.Error) + (c.Sparse ? ", sparse, " : ", ") +
                         std::to_string(text.size()) + " bytes");
            std::filesystem::remove_all(folder);
            std::filesystem::create_directory(folder);
            WriteAll(p, text300);
            // Extends the 316 bytes to 1 MiB without writing anything, so the rest is a hole that
            // reads as zero bytes.
            if (c.Sparse)
                std::filesystem::resize_file(p, 1 << 20);
            // Read back from the file, so that for a sparse one the zeros of the hole belong to
            // the text that a refused save has to leave.
            const std::string oldText = ReadAll(p);
            std::filesystem::create_hard_link(p, folder / "b.cf8");
            const TTraced run =
                SaveTraced(p, text, {"-e", "trace=fallocate", "-e", "inject=fallocate:error=" + std::to_string(c.Error)});
            // Demanded only for sparse files, where the reservation must have been tried and
            // refused. For the others the outcome alone counts, whether the call was made or not.
            if (c.Sparse)
                EXPECT_NE(run.Log.find("(INJECTED)"), std::string::npos) << run.Log;
            EXPECT_EQ(run.Error(), c.Saved ? 0 : c.Error) << run.Result.Describe() << "\n" << run.Log;
            EXPECT_EQ(ReadAll(p), c.Saved ? text : oldText);
            EXPECT_EQ(ReadAll(folder / "b.cf8"), c.Saved ? text : oldText);
            EXPECT_EQ(Entries(folder), 2u);
        }
    }
}

// ramfs reserves no room (no fallocate); every road to a rewrite in place saves there.
TEST_F(SaveTextFileTest, OnAFileSystemWithoutReservedRoomEveryRewriteInPlaceSaves)
{
    if (!AsNobody())
        GTEST_SKIP() << "files of other users and a mount need a test run as root";
    std::string why;
    const auto ramfs = Mount("ramfs", "", why);
    if (ramfs.empty())
        GTEST_SKIP() << why;
    // The save runs as nobody, who has to be able to pass through the mount point to reach the
    // folder in it.
    ASSERT_EQ(::chmod(ramfs.c_str(), 0755), 0);
    const auto folder = ramfs / "f";
    const auto p = folder / "a.cf8";
    const uid_t colleague = 65533;
    struct Case {
        const char* Name;
        uid_t FolderOwner;
        gid_t FolderGroup;
        mode_t FolderMode;
        uid_t FileOwner;
        gid_t FileGroup;
        mode_t FileMode;
        bool TwoNames;
    };
    // Each row closes the way over a new file in another manner: a second name that would be left
    // behind, a folder that takes no file, an owner that a new file would lose, and a sticky
    // folder, where a user who owns neither file nor folder may not replace the file.
    const Case cases[] = {
        {"a file of two names", SaverUid(), SaverGid(), 0755, SaverUid(), SaverGid(), 0644, true},
        {"a file in a folder that takes no new file", SaverUid(), SaverGid(), 0555, SaverUid(), SaverGid(), 0620, false},
        {"a colleague's group-writable file in a shared folder", 0, SaverGid(), 0775, colleague, SaverGid(), 0664, false},
        {"a writable file of another user in a sticky folder", 0, 0, 01777, 0, 0, 0666, false},
    };
    const std::string oldText = "<config a=\"" + std::string(300, 'o') + "\"/>\r\n";
    for (const auto& c : cases) {
        for (const std::string& text : {std::string("<new/>\r\n"), "<new a=\"" + std::string(6000, 'n') + "\"/>\r\n"}) {
            SCOPED_TRACE(c.Name + std::string(", ") + std::to_string(text.size()) + " bytes");
            std::filesystem::create_directory(folder);
            WriteAll(p, oldText);
            ASSERT_EQ(::chown(p.c_str(), c.FileOwner, c.FileGroup), 0);
            ASSERT_EQ(::chmod(p.c_str(), c.FileMode), 0);
            if (c.TwoNames)
                std::filesystem::create_hard_link(p, folder / "b.cf8");
            ASSERT_EQ(::chown(folder.c_str(), c.FolderOwner, c.FolderGroup), 0);
            ASSERT_EQ(::chmod(folder.c_str(), c.FolderMode), 0);
            const struct stat before = Stat(p);
            const size_t entries = Entries(folder);

            EXPECT_EQ(SaveAsSaver(p, text), 0) << "the save was refused";

            const struct stat after = Stat(p);
            EXPECT_EQ(ReadAll(p), text);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            // Compares the whole mode, file type included, and not just the permission bits.
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(Entries(folder), entries); // no temporary left
            if (c.TwoNames) {
                EXPECT_EQ(ReadAll(folder / "b.cf8"), text);
            }
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
            std::filesystem::remove_all(folder);
        }
    }
}

TEST_F(SaveTextFileTest, ThePermissionsOfTheNewFileAreChangedOnlyWhereTheyDiffer)
{
    if (const std::string why = NoStrace(); !why.empty())
        GTEST_SKIP() << why;
    const auto folder = Dir / "f";
    const auto p = folder / "a.cf8";
    // A file system that has no chmod (a FUSE FAT driver) answers ENOSYS.
    struct Case {
        const char* Name;
        mode_t Mode;
        bool Changed;  // the mode of the new file had to be changed
    };
    const Case cases[] = {
        {"the new file is made with the old one's mode: no change", 0600, false},
        {"another mode cannot be given: the old file is rewritten", 0640, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        WriteAll(p, "old contents, longer than the new");
        // This chmod is made by the test process and works; only those of the traced helper are
        // answered with ENOSYS.
        ASSERT_EQ(::chmod(p.c_str(), c.Mode), 0);
        const ino_t inode = Stat(p).st_ino;
        const TTraced run = SaveTraced(p, "<new/>\r\n",
                                       {"-e", "trace=?chmod,?fchmod,?fchmodat", "-e", "inject=?chmod,?fchmod,?fchmodat:error=ENOSYS"});
        EXPECT_TRUE(run.Saved()) << run.Result.Describe() << "\n" << run.Log;
        // The trace is limited to the chmod calls, so the word in the log means that one was
        // tried. For 0600 there must be none, for 0640 there must be one, which then failed.
        EXPECT_EQ(run.Log.find("chmod") != std::string::npos, c.Changed) << run.Log;
        EXPECT_EQ(ReadAll(p), "<new/>\r\n");
        EXPECT_EQ(Stat(p).st_mode & 07777, c.Mode);
        // Compares two truth values: the inode must be the same exactly when a change was needed.
        // This checks both directions at once, so a needless rewrite of the 0600 file fails too.
        EXPECT_EQ(Stat(p).st_ino == inode, c.Changed); // a new file took the name when nothing had to change
        EXPECT_EQ(Entries(folder), 1u);
    }
}

TEST_F(SaveTextFileTest, AFailedSaveThroughALinkThatNamesNoFileRemovesTheFileItMade)
{
    std::string why;
    const auto tmpfs = Mount("tmpfs", "size=256k,mode=0755", why);
    if (tmpfs.empty())
        GTEST_SKIP() << why;
    // Filled to the last byte.
    {
        std::ofstream fill(tmpfs / "fill", std::ios::binary);
        const std::string block(4096, 'f');
        // The flush after each block sends it to the file system at once. When no room is left the
        // flush fails and marks the stream, and the next write makes the loop end; 256 KiB hold at
        // most 64 such blocks.
        while (fill.write(block.data(), block.size()))
            fill.flush();
    }
    const auto link = Dir / "link.cf8";
    // On the full file system an empty file can still be made, while its text finds no room. The
    // save must then remove the file it made there, but leave the link, which lies in Dir.
    std::filesystem::create_symlink(tmpfs / "new.cf8", link);
    try {
        SaveTextFile(link, "<new a=\"" + std::string(8192, 'n') + "\"/>\r\n");
        ADD_FAILURE() << "saved on a full disk";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOSPC) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(tmpfs / "new.cf8"));
    EXPECT_EQ(Entries(tmpfs), 1u); // the filler alone: no temporary either
    EXPECT_EQ(std::filesystem::read_symlink(link), tmpfs / "new.cf8");
}

TEST_F(SaveTextFileTest, AShorterTextOverALargeSparseFileNeedsNoCopyOfItInMemory)
{
    const auto p = Dir / "a.cf8";
    constexpr off_t size = off_t(160) << 20; // more than the child may grow by
    {
        std::ofstream f(p, std::ios::binary);
        f << "<old/>";
    }
    std::filesystem::resize_file(p, size);
    std::filesystem::create_hard_link(p, Dir / "b.cf8"); // rewritten in place
    EXPECT_EQ(SaveInChild(p, "<new/>\r\n"), 0);
    // An ASSERT, so that a file still 160 MiB long ends the test here instead of being read whole
    // and printed by the next line. The 8 bytes are the element and its line end.
    ASSERT_EQ(std::filesystem::file_size(p), 8u);
    EXPECT_EQ(ReadAll(p), "<new/>\r\n");
    EXPECT_EQ(ReadAll(Dir / "b.cf8"), "<new/>\r\n");
}

TEST_F(SaveTextFileTest, AFailedRenameKeepsTheOldFile)
{
    if (const std::string why = NoStrace(); !why.empty())
        GTEST_SKIP() << why;
    const auto folder = Dir / "f";
    const auto p = folder / "a.cf8";
    std::filesystem::create_directory(folder);
    WriteAll(p, "old");
    // Which of the three calls a rename becomes depends on the architecture and the C library, so
    // all of them are made to fail.
    const TTraced run = SaveTraced(p, "<new/>\r\n", {"-e", "trace=?rename,?renameat,?renameat2", "-e",
                                                      "inject=?rename,?renameat,?renameat2:error=EIO"});
    EXPECT_EQ(run.Error(), EIO) << run.Result.Describe() << "\n" << run.Log;
    // The save reached the rename, which failed.
    EXPECT_NE(run.Log.find("\"" + p.string() + "\") = -1 EIO (Input/output error) (INJECTED)"), std::string::npos)
        << run.Log;
    // The new text was complete in a file of its own when the rename failed, so the old file must
    // be untouched and the other one removed.
    EXPECT_EQ(ReadAll(p), "old");
    EXPECT_EQ(Entries(folder), 1u); // no temporary left
}

TEST_F(SaveTextFileTest, TheFolderIsSyncedAfterTheRename)
{
    if (const std::string why = NoStrace(); !why.empty())
        GTEST_SKIP() << why;
    const auto folder = Dir / "f";
    const auto p = folder / "a.cf8";
    std::filesystem::create_directory(folder);
    WriteAll(p, "old");
    // A rename is sure to survive a power cut only once the folder that holds the name has been
    // synced. The trace takes in the opens, syncs and renames, whose order is read from the log
    // below.
    const TTraced run = SaveTraced(p, "<new/>\r\n", {"-e", "trace=?openat,?fsync,?rename,?renameat,?renameat2"});
    ASSERT_TRUE(run.Saved()) << run.Result.Describe() << "\n" << run.Log;
    EXPECT_EQ(ReadAll(p), "<new/>\r\n");
    // After the rename: the folder opened, and that descriptor synced.
    const size_t renamed = run.Log.find("\"" + p.string() + "\") = 0");
    ASSERT_NE(renamed, std::string::npos) << run.Log;
    // Each search begins where the one before it ended, so a match proves the order: an open of
    // the folder before the rename would not be found.
    const size_t opened = run.Log.find("\"" + folder.string() + "\", O_RDONLY", renamed);
    ASSERT_NE(opened, std::string::npos) << run.Log;
    const size_t eol = run.Log.find('\n', opened);
    // The result of the call stands behind the last equals sign of its line. If the line ends in =
    // 5, eq points at the sign, the text from eq + 2 to the line end is 5, and the fsync must name
    // that descriptor.
    const size_t eq = run.Log.rfind("= ", eol);
    ASSERT_NE(eq, std::string::npos);
    const std::string fd = run.Log.substr(eq + 2, eol - eq - 2);
    const size_t synced = run.Log.find(" fsync(" + fd + ")", eol);
    ASSERT_NE(synced, std::string::npos) << run.Log;
    const std::string line = run.Log.substr(synced, run.Log.find('\n', synced) - synced);
    // The sync must also have succeeded: the line has to end in = 0 with nothing after it, whereas
    // a failure would show -1 and an error name.
    EXPECT_EQ(line.substr(line.rfind('=')), "= 0") << line;
}

} // namespace
