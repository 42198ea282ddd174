// The environment of a transport test: a scratch directory removed at the end,
// a platform settings directory in it, and the log written to a file there.
#ifndef ZEL_TESTS_TRANSPORTTESTENV_H
#define ZEL_TESTS_TRANSPORTTESTENV_H

#include "ScratchDir.h"

#include <string>
#include <vector>

namespace zeltest {

class TransportTestEnv {
public:
    // Creates the scratch directory, points ZEL_PLATFORM_DIR at
    // <scratch>/platform (with links.json holding no link) and
    // ZEL_LOG_FILE at <scratch>/log.txt with ZEL_LOG_LEVEL 6.
    TransportTestEnv();
    ~TransportTestEnv();
    TransportTestEnv(const TransportTestEnv&) = delete;
    TransportTestEnv& operator=(const TransportTestEnv&) = delete;

    const std::string& dir() const { return scratch_.path(); }
    std::string platformDir() const { return scratch_ / "platform"; }
    std::string path(const std::string& name) const { return scratch_ / name; }

    void writeLinks(const std::string& json) const;
    // Installs a client identity as the stored profile VALTRUST.
    void installClientIdentity(const std::string& certificatePem, const std::string& keyPem) const;
    void installOperatorRoot(const std::string& certificatePem) const;

    std::string log() const;
    std::vector<std::string> logLines() const;
    void clearLog() const;

private:
    ScratchDir scratch_;
};

}  // namespace zeltest

#endif
