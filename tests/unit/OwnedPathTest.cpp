// What the library finds in place of a file or folder it keeps credentials in.
#include "tarvex/zelconnector/files/OwnedPath.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

using tarvex::zelconnector::OwnedPath;
using State = OwnedPath::State;

TEST(OwnedPath, AFileIsOnlyEverTheFileItself) {
    zeltest::ScratchDir dir;
    zeltest::writeFile(dir / "file", "{}");
    ASSERT_EQ(0, ::mkdir((dir / "folder").c_str(), 0700));
    ASSERT_EQ(0, ::symlink((dir / "file").c_str(), (dir / "live-link").c_str()));
    ASSERT_EQ(0, ::symlink((dir / "folder").c_str(), (dir / "folder-link").c_str()));
    ASSERT_EQ(0, ::symlink((dir / "gone").c_str(), (dir / "dangling-link").c_str()));
    const struct {
        const char* name;
        State file;
        State folder;
    } cases[] = {
        {"file", State::OWNED, State::UNUSABLE},
        // A live link to a file of this user: following it would let whoever
        // placed it choose where the credentials go.
        {"live-link", State::UNUSABLE, State::UNUSABLE},
        {"dangling-link", State::UNUSABLE, State::MISSING},
        {"folder", State::UNUSABLE, State::OWNED},
        {"folder-link", State::UNUSABLE, State::OWNED},
        {"missing", State::MISSING, State::MISSING},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.file, OwnedPath::file(dir / c.name)) << c.name;
        EXPECT_EQ(c.folder, OwnedPath::folder(dir / c.name)) << c.name;
    }
    EXPECT_EQ(-1, OwnedPath::open(dir / "live-link", O_RDONLY, 0));
    EXPECT_EQ(ELOOP, errno);
}
