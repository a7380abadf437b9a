#include <climits>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "ChildProcess.h"
#include "FilesFixture.h"
#include "XmlWriter.h"

namespace {

class SaveTextFileTest : public FilesTest {
protected:
    // Root passes every permission check: a permission rule is tried as nobody then.
    static bool AsNobody() { return geteuid() == 0; }
    static uid_t SaverUid() { return AsNobody() ? 65534 : geteuid(); }
    static gid_t SaverGid() { return AsNobody() ? 65534 : getegid(); }

    // Saves in a child process running as the saver: 0, or the error of the failed save.
    static int SaveAsSaver(const std::filesystem::path& P, const std::string& Text)
    {
        const TChildResult r = RunInChild([&] {
            if (AsNobody() && (setgroups(0, nullptr) != 0 || setgid(SaverGid()) != 0 || setuid(SaverUid()) != 0))
                return 2;
            try {
                SaveTextFile(P, Text);
                return 0;
            } catch (const std::system_error& e) {
                return e.code().value() > 0 && e.code().value() < 100 ? 100 + e.code().value() : 3;
            }
        });
        EXPECT_TRUE(r.Exited && (r.Code == 0 || r.Code >= 100)) << r.Describe();
        return r.Exited && r.Code >= 100 ? r.Code - 100 : r.Code;
    }

    static struct stat Stat(const std::filesystem::path& P)
    {
        struct stat st {};
        EXPECT_EQ(::lstat(P.c_str(), &st), 0) << P;
        return st;
    }
    // Saves 64 KiB under a file-size limit of 1 KiB: the error of the failed save, or 0.
    static int SaveTooLarge(const std::filesystem::path& P)
    {
        const std::string big = "<x a=\"" + std::string(64 * 1024, 'x') + "\"/>";
        rlimit old{};
        if (getrlimit(RLIMIT_FSIZE, &old) != 0)
            return -1;
        auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 1024;
        int error = setrlimit(RLIMIT_FSIZE, &small) == 0 ? 0 : -1;
        if (error == 0) {
            try {
                SaveTextFile(P, big);
            } catch (const std::system_error& e) {
                error = e.code().value();
            }
        }
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        return error;
    }
    static size_t Entries(const std::filesystem::path& Folder)
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(Folder), {}));
    }
};

TEST_F(SaveTextFileTest, PermissionsOfTheOldFileAndItsFolderHold)
{
    struct Case {
        const char* Name;
        bool FileExists;
        mode_t FileMode;
        bool FileOfRoot; // owned by root rather than the saver; needs a root test run
        mode_t FolderMode;
        int Error;      // of the save; 0: saved
        bool SameInode; // the old file itself was rewritten
    };
    const Case cases[] = {
        {"a read-only file is refused as a direct write is", true, 0444, false, 0755, EACCES, true},
        {"a file without any permission is refused", true, 0000, false, 0755, EACCES, true},
        {"a 0600 file stays 0600", true, 0600, false, 0755, 0, false},
        {"a 0640 file stays 0640", true, 0640, false, 0755, 0, false},
        {"a file that may be written but not read is saved", true, 0200, false, 0755, 0, false},
        {"a writable file in a folder that takes no new file is rewritten in place", true, 0620, false, 0555, 0, true},
        {"a new file in a folder that takes no new file is refused", false, 0, false, 0555, EACCES, false},
        {"a writable file of another user keeps its owner", true, 0666, true, 0755, 0, true},
    };
    const std::string oldText = "old contents, longer than the new";
    const std::string newText = "<new/>\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.FileOfRoot && !AsNobody())
            continue; // a file of another user cannot be made without root
        const auto folder = Dir / "folder";
        const auto p = folder / "a.cf8";
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), SaverUid(), SaverGid()), 0);
        if (c.FileExists) {
            WriteAll(p, oldText);
            ASSERT_EQ(::chown(p.c_str(), c.FileOfRoot ? 0 : SaverUid(), c.FileOfRoot ? 0 : SaverGid()), 0);
            ASSERT_EQ(::chmod(p.c_str(), c.FileMode), 0);
        }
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
    std::filesystem::create_symlink("real/a.cf8", Dir / "link.cf8");
    std::filesystem::create_symlink(Dir / "link.cf8", Dir / "link2.cf8");
    std::filesystem::create_symlink("real/new.cf8", Dir / "dangling.cf8");

    SaveTextFile(Dir / "link2.cf8", "<new/>");
    SaveTextFile(Dir / "dangling.cf8", "<made/>");

    EXPECT_EQ(std::filesystem::read_symlink(Dir / "link2.cf8"), Dir / "link.cf8");
    EXPECT_EQ(std::filesystem::read_symlink(Dir / "link.cf8"), "real/a.cf8");
    EXPECT_EQ(std::filesystem::read_symlink(Dir / "dangling.cf8"), "real/new.cf8");
    EXPECT_EQ(ReadAll(real / "a.cf8"), "<new/>");
    EXPECT_EQ(Stat(real / "a.cf8").st_mode & 07777, 0640u);
    EXPECT_EQ(ReadAll(real / "new.cf8"), "<made/>");
    EXPECT_EQ(Entries(Dir), 4u);
    EXPECT_EQ(Entries(real), 2u);
}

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

    // In place too, a save that cannot complete leaves the old text: room is taken first.
    EXPECT_EQ(SaveTooLarge(b), EFBIG);
    EXPECT_EQ(ReadAll(a), "<new/>\r\n");
    EXPECT_EQ(Entries(Dir), 2u);
}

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

TEST_F(SaveTextFileTest, AFailedRenameKeepsWhatStoodThere)
{
    const auto p = Dir / "taken";
    std::filesystem::create_directory(p);
    WriteAll(p / "inside", "kept");
    EXPECT_THROW(SaveTextFile(p, "<x/>"), std::system_error);
    EXPECT_EQ(ReadAll(p / "inside"), "kept");
    EXPECT_EQ(Entries(Dir), 1u); // no temporary left
}

TEST_F(SaveTextFileTest, AFailedWriteKeepsTheOldFile)
{
    // A file-size limit makes the write itself fail, whoever runs the test.
    const auto p = Dir / "a.cf8";
    WriteAll(p, "old");
    EXPECT_EQ(SaveTooLarge(p), EFBIG);
    EXPECT_EQ(ReadAll(p), "old");
    EXPECT_EQ(Entries(Dir), 1u);
}

} // namespace
