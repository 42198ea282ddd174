// The file write protocol: the content replaced whole, owner-only, and the
// temporaries of writers that died removed by the next store, while a live
// writer's temporary and every other name are left alone.
#include "ScratchDir.h"
#include "tarvex/zelconnector/files/AtomicFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using tarvex::zelconnector::AtomicFile;
using zeltest::ScratchDir;

namespace {

// Directory iteration has no fixed order, so the entry names are sorted before the tests compare
// them with a literal vector.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A temporary as a writer leaves it, with its lock held while `fd` is open.
int lockedTemporary(const std::string& path) {
    // O_EXCL makes the open fail if the name already exists, so the test always works with a fresh
    // file, with mode 0600 like an owner-only store.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The zeroed flock has l_start and l_len of 0, so the lock covers the whole file. An OFD lock
    // belongs to the open file description, so the store running in this same process still sees
    // it as held until fd is closed.
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    // F_OFD_SETLK does not wait; a nonzero return means the file was already locked elsewhere.
    EXPECT_EQ(0, ::fcntl(fd, F_OFD_SETLK, &region));
    return fd;
}

}  // namespace

TEST(AtomicFile, ReplacesTheContentWholeAndLeavesNoTemporary) {
    ScratchDir dir;
    const std::string file = dir / "tokens.json";
    // The three contents are a first write, an empty one that must truncate it, and a longer one.
    // After each, the file must hold exactly that text with mode 0600, and no temporary may remain
    // in the folder.
    for (const char* text : {"first", "", "second, longer than the first"}) {
        ASSERT_TRUE(AtomicFile::replace(file, text, AtomicFile::Mode::OWNER_ONLY));
        EXPECT_EQ(text, zeltest::readFile(file));
        EXPECT_EQ(0600, zeltest::fileMode(file));
        EXPECT_EQ(std::vector<std::string>{"tokens.json"}, namesIn(dir.path()));
    }
    // In KEEP mode the existing file's mode, here 0640, must survive the replace instead of being
    // reset to 0600.
    ASSERT_EQ(0, ::chmod(file.c_str(), 0640));
    ASSERT_TRUE(AtomicFile::replace(file, "kept mode", AtomicFile::Mode::KEEP));
    EXPECT_EQ(0640, zeltest::fileMode(file));
}

TEST(AtomicFile, NamesOnlyItsOwnTemporaries) {
    // Only the names are compared; the folder part plays no role. A temporary is the file's name,
    // a dot, then exactly six letters or digits. A suffix of five or seven characters, a hyphen, a
    // separator other than a dot, another base name or an extra leading character all fail.
    const std::string file = "/x/p720_services.json";
    EXPECT_TRUE(AtomicFile::isTemporaryOf(file, "p720_services.json.aZ09xY"));
    for (const char* other : {"p720_services.json", "p720_services.json.lock", "p720_services.json.aZ09x",
                              "p720_services.json.aZ09xY1", "p720_services.json.aZ-9xY", "p720_services.jsonXaZ09xY",
                              "other.json.aZ09xY", "xp720_services.json.aZ09xY"}) {
        EXPECT_FALSE(AtomicFile::isTemporaryOf(file, other)) << other;
    }
}

TEST(AtomicFile, StoreRemovesStaleTemporariesOnly) {
    ScratchDir dir;
    const std::string file = dir / "tokens.json";
    // Only the two unlocked temporaries should go. The lock file, the four-letter "keep" suffix,
    // another file's temporary, a temporary-shaped symlink and the locked temporary must all stay.
    zeltest::writeFile(dir / "tokens.json.dead01", "a dead writer's copy");
    zeltest::writeFile(dir / "tokens.json.dead02", "another");
    zeltest::writeFile(dir / "tokens.json.lock", "");
    zeltest::writeFile(dir / "tokens.json.keep", "not ours");
    zeltest::writeFile(dir / "other.json.dead03", "another file's");
    ASSERT_EQ(0, ::symlink("/nonexistent", (dir / "tokens.json.link01").c_str()));
    const int live = lockedTemporary(dir / "tokens.json.live01");

    ASSERT_TRUE(AtomicFile::replace(file, "new", AtomicFile::Mode::OWNER_ONLY));
    EXPECT_EQ((std::vector<std::string>{"other.json.dead03", "tokens.json", "tokens.json.keep", "tokens.json.link01",
                                        "tokens.json.live01", "tokens.json.lock"}),
              namesIn(dir.path()));

    // Once its writer is gone, the next store removes it.
    ::close(live);
    // Only live01 is removed now: the dead copies went in the earlier store, and the symlink is
    // still left alone.
    EXPECT_EQ(1, AtomicFile::sweep(file));
    EXPECT_FALSE(std::filesystem::exists(dir / "tokens.json.live01"));
}

TEST(AtomicFile, RefusesWhatMayNotBeWritten) {
    ScratchDir dir;
    const std::string file = dir / "tokens.json";
    zeltest::writeFile(file, "old");
    ASSERT_EQ(0, ::symlink(file.c_str(), (dir / "link.json").c_str()));
    ASSERT_EQ(0, ::mkdir((dir / "folder.json").c_str(), 0700));
    // A symlink to the real file, a directory with a file-like name, and a path whose folder does
    // not exist must each be refused.
    for (const std::string& target : {dir / "link.json", dir / "folder.json", dir / "missing/tokens.json"}) {
        EXPECT_FALSE(AtomicFile::replace(target, "new", AtomicFile::Mode::OWNER_ONLY)) << target;
    }
    // Each refusal leaves the link's target untouched and adds no temporary beside the three
    // names.
    EXPECT_EQ("old", zeltest::readFile(file));
    EXPECT_EQ((std::vector<std::string>{"folder.json", "link.json", "tokens.json"}), namesIn(dir.path()));
}
