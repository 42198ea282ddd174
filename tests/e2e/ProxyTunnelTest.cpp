// A proxy stored with setProxySettings carries the service calls to the simulator.
// The tunnel's own cases (a bare IPv6 address, a dead proxy, an unknown type) are
// the transport's: HttpTransportTest.
#include "ByteRelay.h"
#include "ServiceCallTest.h"
#include "proxy_settings.h"
#include "zel_connector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using zeltest::CallbackAnswer;

class ProxyTunnelTest : public zeltest::ServiceCallTest {
protected:
    void storeProxy(const char* host, int port) {
        ProxySettings settings{nullptr, 0, 0, DIRECT};
        initProxySettings(&settings, host, std::strlen(host), port, HTTP);
        setProxySettings(path(), &settings);
        freeProxySettings(&settings);
    }
};

TEST_F(ProxyTunnelTest, StoredProxyCarriesTheCalls) {
    zeltest::ByteRelay proxy("127.0.0.1");
    storeProxy("127.0.0.1", proxy.port());
    CallbackAnswer answer;
    getMerchants(&answer, path(), CallbackAnswer::record);
    EXPECT_EQ(answer.code, EC_NO_ERROR) << answer;
    ASSERT_FALSE(proxy.targets().empty());
    EXPECT_EQ(proxy.targets()[0], "127.0.0.1:" + std::to_string(sim().authPort()));
}

}  // namespace
