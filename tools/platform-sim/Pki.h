// Throw-away PKI of the simulator: a CA, a server certificate for the service hosts and
// a client certificate for the terminal, plus the platform directory the library's
// platform layer reads (client identity, operator root, link status).
#pragma once

#include <string>

namespace zelsim {

class Pki {
public:
    // `serviceHosts` of the server certificate are api.<env>.<domain> and auth.<env>.<domain>.
    Pki(std::string dir, std::string environment, std::string domain);

    // Loads what is in the directory and creates whatever is missing, unusable or does not
    // cover the service hosts. Safe against other processes doing the same at once.
    // Throws std::runtime_error on failure.
    void ensure();

    std::string apiHost() const;
    std::string authHost() const;

    const std::string& dir() const { return dir_; }
    std::string caCertPath() const { return dir_ + "/ca.pem"; }
    std::string caKeyPath() const { return dir_ + "/ca-key.pem"; }
    std::string serverCertPath() const { return dir_ + "/server.pem"; }
    std::string serverKeyPath() const { return dir_ + "/server-key.pem"; }
    std::string clientCertPath() const { return dir_ + "/client.pem"; }
    std::string clientKeyPath() const { return dir_ + "/client-key.pem"; }
    std::string platformDir() const { return dir_ + "/platform"; }

private:
    void writePlatformDir() const;

    std::string dir_;
    std::string environment_;
    std::string domain_;
};

}  // namespace zelsim
