#ifndef TARVEX_ZELCONNECTOR_ACCESSTOKEN_H
#define TARVEX_ZELCONNECTOR_ACCESSTOKEN_H

#include "tarvex/tools/JsonFile.h"
#include "tarvex/zelconnector/credentials/SecretRegistry.h"
#include "tarvex/zelconnector/http/body/JsonBody.h"
#include "tarvex/zelconnector/logging/Logging.h"
#include "tarvex/zelconnector/threads/ForkLocks.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvex {
namespace zelconnector {

// The claims of the platform's access token (a JWT) that a transaction needs:
// the store, the logical device and the physical device. Only the payload is
// read: the header, the signature and the expiry are not checked here.
class AccessToken : public http::body::JsonBody {
public:
    AccessToken() : storeIdIsSet(false), logicalDeviceIdIsSet(false), physicalDeviceIdIsSet(false) {}

    // Throws std::invalid_argument when the token has fewer than two dots.
    // A payload that is not base64url or not JSON leaves the claims unset.
    void decodeJWT(std::string jwt) {
        const std::string::size_type firstDot = jwt.find('.');
        const std::string::size_type secondDot =
            firstDot == std::string::npos ? std::string::npos : jwt.find('.', firstDot + 1);
        if (firstDot == std::string::npos || secondDot == std::string::npos) {
            throw std::invalid_argument("Invalid JWT format");
        }
        const std::string payload = jwt.substr(firstDot + 1, secondDot - firstDot - 1);
        // The same token comes with every call until it is refreshed, so the
        // claims of the last payload decoded are kept; the records of a
        // decode are still written.
        // Its records are masked once, and again only when the credentials
        // the records are masked for change.
        Claims& last = lastDecoded();
        Claims kept;
        {
            std::lock_guard<std::mutex> guard(lastDecodedLock());
            if (last.token && last.payload == payload) kept = last;
        }
        if (kept.token) {
            ZEL_LOG(ZEL_LOG_WARN, "base64Decode");
            if (ZEL_LOG_ENABLED(ZEL_LOG_WARN)) writeClaimsRecord(kept, last);
            applyClaims(*kept.token);
            return;
        }
        const std::string decodedPayload = decodePayload(payload);
        tools::JsonFile document("");
        document.unserialize(decodedPayload, false);
        auto decoded = std::make_shared<AccessToken>();
        decoded->initFromJWT(document);
        Claims made;
        made.payload = payload;
        made.decodedPayload = decodedPayload;
        made.token = decoded;
        // The claims identify the store and devices; they are no secret.
        if (ZEL_LOG_ENABLED(ZEL_LOG_WARN)) writeClaimsRecord(made, last);
        applyClaims(*decoded);
        std::lock_guard<std::mutex> guard(lastDecodedLock());
        last = std::move(made);
    }

    void initFromJWT(tools::JsonFile& builder) {
        if (builder.exists("store_id")) {
            storeId = builder.getString("store_id");
            storeIdIsSet = true;
        }
        if (builder.exists("parent") && builder.enterChild("parent", true)) {
            if (builder.exists("type") && builder.getString("type") == "logical-device" && builder.exists("id")) {
                logicalDeviceId = builder.getString("id");
                logicalDeviceIdIsSet = true;
            }
            builder.exitChild();
        }
        if (builder.exists("device_id")) {
            physicalDeviceId = builder.getString("device_id");
            physicalDeviceIdIsSet = true;
        }
    }

    // Sets the claims that `decoded` holds, as initFromJWT would.
    void applyClaims(const AccessToken& decoded) {
        if (decoded.storeIdIsSet) {
            storeId = decoded.storeId;
            storeIdIsSet = true;
        }
        if (decoded.logicalDeviceIdIsSet) {
            logicalDeviceId = decoded.logicalDeviceId;
            logicalDeviceIdIsSet = true;
        }
        if (decoded.physicalDeviceIdIsSet) {
            physicalDeviceId = decoded.physicalDeviceId;
            physicalDeviceIdIsSet = true;
        }
    }

    std::string decodePayload(const std::string& payload) { return base64Decode(base64UrlToBase64(payload)); }

    // RFC 4648 section 5 alphabet to section 4, padded with "=" to a multiple
    // of four characters.
    std::string base64UrlToBase64(const std::string& input) {
        std::string output = input;
        for (char& c : output) {
            if (c == '-') {
                c = '+';
            } else if (c == '_') {
                c = '/';
            }
        }
        while (output.size() % 4 != 0) output += '=';
        return output;
    }

    std::string base64Decode(const std::string& base64) {
        ZEL_LOG(ZEL_LOG_WARN, "base64Decode");
        // evpDecodeBlock writes a terminating zero after its output: for an
        // empty input that is one byte more than the input's length.
        std::vector<unsigned char> buffer(base64.size() + 1, 0);
        const int length = evpDecodeBlock(buffer.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                                          static_cast<int>(base64.size()));
        if (length < 0) {
            throw std::runtime_error("Error decoding base64");
        }
        std::string result(reinterpret_cast<const char*>(buffer.data()));
        result.resize(static_cast<std::string::size_type>(length));
        return result;
    }

    // Decodes character pairs into `t` and writes a zero byte after the last
    // byte produced. Returns the number of non-zero bytes produced, so bytes
    // decoded from "=" padding are not counted. `t` must hold at least
    // dlen + 1 bytes. Nothing is rejected: characters outside the alphabet
    // decode through their table value.
    int evpDecodeBlock(unsigned char* t, const unsigned char* f, int dlen) {
        int count = 0;
        unsigned char* out = t;
        for (int i = 0; i + 1 < dlen; ++i) {
            const unsigned int a = valueOf(f[i]);
            const unsigned int b = valueOf(f[i + 1]);
            unsigned char byte = 0;
            switch (i % 4) {
                case 0:
                    byte = static_cast<unsigned char>((a << 2) + ((b & 0x30) >> 4));
                    break;
                case 1:
                    byte = static_cast<unsigned char>((a << 4) + ((b & 0x3C) >> 2));
                    break;
                case 2:
                    byte = static_cast<unsigned char>((a << 6) + b);
                    break;
                default:
                    continue;
            }
            *out++ = byte;
            if (byte != 0) ++count;
        }
        *out = 0;
        return count;
    }

    void initFromJson(tools::JsonFile& builder) override {
        readString(builder, "storeId", storeId, storeIdIsSet);
        readString(builder, "logicalDeviceId", logicalDeviceId, logicalDeviceIdIsSet);
        readString(builder, "physicalDeviceId", physicalDeviceId, physicalDeviceIdIsSet);
    }

    void toJson(tools::JsonFile& builder) const override {
        if (storeIdIsSet) builder.setString("storeId", storeId);
        if (logicalDeviceIdIsSet) builder.setString("logicalDeviceId", logicalDeviceId);
        if (physicalDeviceIdIsSet) builder.setString("physicalDeviceId", physicalDeviceId);
    }

    bool storeIdIsSet;
    bool logicalDeviceIdIsSet;
    bool physicalDeviceIdIsSet;
    std::string storeId;
    std::string logicalDeviceId;
    std::string physicalDeviceId;

private:
    // The base64 ASCII-to-value table: the alphabet gives 0 to 63 and "="
    // gives 0; blank and tab 0xE0, line feed 0xF0, carriage return 0xF1,
    // "-" 0xF2, every other code 0xFF.
    static constexpr unsigned char tableEntry(int c) {
        if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A');
        if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 26);
        if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0' + 52);
        switch (c) {
            case '+':
                return 62;
            case '/':
                return 63;
            case '=':
                return 0;
            case '\t':
            case ' ':
                return 0xE0;
            case '\n':
                return 0xF0;
            case '\r':
                return 0xF1;
            case '-':
                return 0xF2;
            default:
                return 0xFF;
        }
    }

    static constexpr std::array<unsigned char, 128> makeTable() {
        std::array<unsigned char, 128> table{};
        for (int c = 0; c < 128; ++c) table[static_cast<std::size_t>(c)] = tableEntry(c);
        return table;
    }

    // Bytes of 128 and above are outside the table and decode as 0xFF, like
    // every other code outside the alphabet.
    static unsigned char valueOf(unsigned char c) {
        static constexpr std::array<unsigned char, 128> table = makeTable();
        return c < 128 ? table[c] : 0xFF;
    }

    static void readString(tools::JsonFile& builder, const char* key, std::string& value, bool& isSet) {
        if (builder.exists(key)) {
            value = builder.getString(key);
            isSet = true;
        }
    }

    // The last payload decoded, its claims and its record as written.
    struct Claims {
        std::string payload;
        std::string decodedPayload;
        std::shared_ptr<const AccessToken> token;  // null until a first decode
        std::string shownRecord;                   // masked for shownGeneration
        std::uint64_t shownGeneration = 0;
        bool shown = false;
    };

    // Writes the decoded payload's record, masked anew only when the known
    // credentials changed since `claims` was masked; the masked text is kept
    // in `last` when `claims` is (still) the last payload decoded.
    static void writeClaimsRecord(Claims& claims, Claims& last) {
        const std::uint64_t generation = SecretRegistry::generation();
        if (!claims.shown || claims.shownGeneration != generation) {
            claims.shownRecord = LogRecord::shown("decodedPayload " + claims.decodedPayload);
            claims.shownGeneration = generation;
            claims.shown = true;
            std::lock_guard<std::mutex> guard(lastDecodedLock());
            if (last.token == claims.token) {
                last.shownRecord = claims.shownRecord;
                last.shownGeneration = generation;
                last.shown = true;
            }
        }
        LogRecord::writeShown(ZEL_LOG_WARN, __FILE__, __LINE__, claims.shownRecord);
    }
    static Claims& lastDecoded() {
        static Claims claims;
        return claims;
    }
    static std::mutex& lastDecodedLock() { return ForkLocks::single(ForkLocks::LAST_DECODED); }
};

}  // namespace zelconnector
}  // namespace tarvex

#endif
