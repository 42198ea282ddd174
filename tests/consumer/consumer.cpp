// Reads the proxy of a fresh application directory through the installed library.
// Usage: consumer_cxx <writable directory>
#include <proxy_settings.h>
#include <zel_connector.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    ProxySettings settings;
    std::memset(&settings, 0, sizeof settings);
    getProxySettings(argv[1], &settings);
    const bool defaults =
        settings.host == nullptr && settings.hostLength == 0 && settings.port == 0 && settings.type == DIRECT;
    freeProxySettings(&settings);
    if (!defaults) {
        std::fprintf(stderr, "a directory without stored settings must give a direct connection\n");
        return 1;
    }
    std::printf("C++ consumer: no proxy stored, direct connection\n");
    return 0;
}
