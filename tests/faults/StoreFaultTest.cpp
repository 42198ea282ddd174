// Faults injected at each step of storing a token: the file write protocol is
// built here with libfiu's injection points, and ENOSPC or EIO is made to
// strike the creation, a write, the fsync, the naming, the rename or the sync
// of the folder, with and without unnamed temporaries. The write reports the
// failure (the store logs it), the old file stays whole (after a failed folder sync only, the new
// one is in place, whole), nothing stray remains, and the next store works.
#include "ScratchDir.h"
#include "tarvex/zelconnector/TokenStorage.h"
#include "tarvex/zelconnector/files/AtomicFile.h"
#include "tarvex/zelconnector/models/TokenData.h"

#include <fiu-control.h>
#include <fiu.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

using tarvex::zelconnector::AtomicFile;
using tarvex::zelconnector::TokenStorage;
using tarvex::zelconnector::models::TokenData;
using zeltest::ScratchDir;
using Json = nlohmann::json;

namespace {

const std::string MERCHANT_A = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string MERCHANT_B = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const char* const NO_UNNAMED_FILES = "zelconnector/files/tmpfile";

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Enables one injection point while it lives.
class Fault {
public:
    Fault(const char* point, int error) : point_(point) { fiu_enable(point, error, nullptr, 0); }
    ~Fault() { fiu_disable(point_); }
    Fault(const Fault&) = delete;
    Fault& operator=(const Fault&) = delete;

private:
    const char* point_;
};

struct Step {
    const char* point;
    bool unnamed;            // the file system offers unnamed temporaries
    bool newContentInPlace;  // the fault strikes after the rename
};

}  // namespace

TEST(StoreFaults, EveryStepFailsCleanlyAndTheNextStoreWorks) {
    ASSERT_EQ(0, fiu_init(0));
    const Step steps[] = {
        {"zelconnector/files/write", true, false},   {"zelconnector/files/fsync", true, false},
        {"zelconnector/files/link", true, false},    {"zelconnector/files/rename", true, false},
        {"zelconnector/files/dirsync", true, true},  {"zelconnector/files/open", false, false},
        {"zelconnector/files/write", false, false},  {"zelconnector/files/fsync", false, false},
        {"zelconnector/files/rename", false, false}, {"zelconnector/files/dirsync", false, true},
    };
    for (const Step& step : steps) {
        for (int error : {ENOSPC, EIO}) {
            SCOPED_TRACE(std::string(step.point) + (step.unnamed ? " unnamed " : " named ") + std::to_string(error));
            ScratchDir app;
            const std::string folder = app.path() + TokenStorage::PREFERENCES_FOLDER;
            const std::string file = folder + TokenStorage::PREFERENCES_FILE_NAME;
            TokenStorage storage(app.path());
            ASSERT_TRUE(storage.storeToken(MERCHANT_A, TokenData("a", 1, "r", "c")));
            const std::string before = zeltest::readFile(file);
            const std::vector<std::string> names = namesIn(folder);
            {
                std::unique_ptr<Fault> noUnnamed;
                if (!step.unnamed) noUnnamed = std::make_unique<Fault>(NO_UNNAMED_FILES, EOPNOTSUPP);
                const Fault fault(step.point, error);
                storage.storeToken(MERCHANT_B, TokenData("b", 2, "s", "d"));
                EXPECT_FALSE(AtomicFile::replace(file, "{}", AtomicFile::Mode::OWNER_ONLY));
            }
            const std::string after = zeltest::readFile(file);
            if (step.newContentInPlace) {
                EXPECT_EQ("{}", after);  // the last write's, whole
                zeltest::writeFile(file, before);
            } else {
                EXPECT_EQ(before, after);
            }
            EXPECT_EQ(names, namesIn(folder));

            ASSERT_TRUE(storage.storeToken(MERCHANT_B, TokenData("b", 3, "s", "d")));
            const Json both = Json::parse(zeltest::readFile(file));
            EXPECT_EQ("a", both[MERCHANT_A]["accessToken"]);
            EXPECT_EQ(3, both[MERCHANT_B]["expiryTimeMillis"]);
            EXPECT_EQ(names, namesIn(folder));
        }
    }
}

// A named temporary that a failed removal leaves behind (the writer died
// before it could remove it) goes with the next store.
TEST(StoreFaults, NamedTemporaryLeftByAFailureGoesWithTheNextStore) {
    ASSERT_EQ(0, fiu_init(0));
    ScratchDir dir;
    const std::string file = dir / "parameters.json";
    ASSERT_TRUE(AtomicFile::replace(file, "old", AtomicFile::Mode::KEEP));
    zeltest::writeFile(dir / "parameters.json.Zz0Zz0", "a copy a killed writer left");
    {
        const Fault noUnnamed(NO_UNNAMED_FILES, EOPNOTSUPP);
        const Fault fault("zelconnector/files/fsync", EIO);
        EXPECT_FALSE(AtomicFile::replace(file, "new", AtomicFile::Mode::KEEP));
    }
    EXPECT_EQ("old", zeltest::readFile(file));
    EXPECT_EQ(std::vector<std::string>{"parameters.json"}, namesIn(dir.path()));
}
