/*
 * Runs three HTTP servers: api and auth over TLS with required client certificates, and a plain
 * control server through which tests queue scripts, read the request log, change settings, release
 * held replies and reset state. Every api or auth request passes through serve(), which logs it,
 * takes the first matching script, waits any delay, then either injects the script's fault,
 * answers with the script, or lets behave() route it to the simulated services. All waiting
 * (delays, stalls, holds, trickles) shares waitMutex_ and waitCond_; stopping_ set by stop() and a
 * bump of generation_ by a reset or script clearing both end those waits, and endless bodies check
 * the same two values.
 */
#include "Simulator.h"

#include "Text.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace zelsim {
namespace {

using Json = nlohmann::ordered_json;

// Function-local statics allocate each OpenSSL ex-data slot once, on first use, so both TLS
// contexts share one index.
int ctxCountersIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Per-connection slot used only as a marker that this connection's handshake was already counted.
int sslCountedIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Counts each completed handshake once per connection (TLS 1.3 servers report
// "handshake done" again after sending session tickets).
void tlsInfoCallback(const SSL* ssl, int where, int ret) {
    // Contexts without counters attached are ignored.
    auto* counters = static_cast<TlsCounters*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ctxCountersIndex()));
    if (!counters) return;
    // Counts alerts this side sends whose type string starts with 'F', the fatal ones.
    if ((where & SSL_CB_ALERT) && (where & SSL_CB_WRITE) && SSL_alert_type_string(ret)[0] == 'F') {
        ++counters->fatalAlerts;
    }
    if (!(where & SSL_CB_HANDSHAKE_DONE)) return;
    // The callback receives a const SSL, but ex data can only be set on a mutable one.
    SSL* s = const_cast<SSL*>(ssl);
    if (SSL_get_ex_data(s, sslCountedIndex()) != nullptr) return;
    SSL_set_ex_data(s, sslCountedIndex(), counters);
    ++counters->handshakes;
    // A resumed session counts both as a handshake and as resumed.
    if (SSL_session_reused(s)) ++counters->resumed;
}

// httplib calls this while building the SSLServer; returning false leaves the server invalid,
// which start() turns into an exception.
bool setupTls(SSL_CTX& ctx, const Pki& pki, TlsCounters* counters, const std::string& sessionContext) {
    if (SSL_CTX_use_certificate_chain_file(&ctx, pki.serverCertPath().c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(&ctx, pki.serverKeyPath().c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(&ctx) != 1 ||
        SSL_CTX_load_verify_locations(&ctx, pki.caCertPath().c_str(), nullptr) != 1) {
        return false;
    }
    // These CA names go to clients in the certificate request so they can pick a matching
    // certificate; the context takes ownership of the list.
    STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(pki.caCertPath().c_str());
    if (!names) return false;
    SSL_CTX_set_client_CA_list(&ctx, names);
    // A client must present a certificate that chains to the simulator's CA.
    SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    // Needed for session resumption together with client verification.
    SSL_CTX_set_session_id_context(&ctx, reinterpret_cast<const unsigned char*>(sessionContext.data()),
                                   static_cast<unsigned int>(sessionContext.size()));
    SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
    // `counters` must outlive the context; start() passes members of the Simulator.
    SSL_CTX_set_ex_data(&ctx, ctxCountersIndex(), counters);
    SSL_CTX_set_info_callback(&ctx, tlsInfoCallback);
    return true;
}

// Leaves both outputs untouched without TLS or a client certificate, and leaves deviceId untouched
// when the digest fails. The device id is the first 16 bytes of the certificate's SHA-256 digest
// as 32 hex digits, shaped as a UUID.
void describeClient(const SSL* ssl, std::string& subject, std::string& deviceId) {
    if (!ssl) return;
    X509* peer = SSL_get0_peer_certificate(ssl);
    if (!peer) return;
    char buf[512];
    // The subject is in OpenSSL's one-line form, cut to fit 512 bytes.
    X509_NAME_oneline(X509_get_subject_name(peer), buf, sizeof buf);
    subject = buf;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (X509_digest(peer, EVP_sha256(), digest, &n) != 1 || n < 16) return;
    static const char hex[] = "0123456789abcdef";
    std::string h;
    for (int i = 0; i < 16; ++i) {
        h.push_back(hex[digest[i] >> 4]);
        h.push_back(hex[digest[i] & 0x0F]);
    }
    h[12] = '8';  // a version-8 (custom) UUID derived from the certificate
    // Forces the variant digit to 8, 9, a or b; e.g. digest[8] = 0x57 gives 0x57 & 3 = 3, so
    // hex[11] = 'b'.
    h[16] = hex[8 + (digest[8] & 3)];
    // Groups the 32 digits as 8-4-4-4-12 with hyphens.
    deviceId =
        h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20, 12);
}

// Only TLS requests have a socket reached here. `how` is SHUT_RD to let the keep-alive loop end
// after a reply, or SHUT_RDWR to cut the connection with no reply; the descriptor stays open for
// httplib to close.
void dropConnection(const httplib::Request& req, int how) {
    if (!req.ssl) return;
    const int fd = SSL_get_fd(req.ssl);
    if (fd >= 0) ::shutdown(fd, how);
}

// Aborts the TCP connection under a request: the peer gets a reset (RST) instead of
// an orderly close. Disconnecting the socket keeps its descriptor valid for httplib.
void resetConnection(const httplib::Request& req) {
    if (!req.ssl) return;
    const int fd = SSL_get_fd(req.ssl);
    if (fd < 0) return;
    // Linger on with a zero timeout turns the disconnect into an abort, so the peer sees RST
    // rather than FIN.
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    // Best effort: a socket that cannot be dissolved is closed as usual by the server.
    static_cast<void>(::connect(fd, &unspecified, sizeof unspecified));
}

// httplib adds these pseudo-headers to the request headers; dropping them keeps scripts, the log
// and the services to what the client sent.
bool isTransportHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// httplib would wait for the end of the stream for a request body without length, so a
// body is read only when the request announces one.
std::string readBody(const httplib::Request& req, const httplib::ContentReader& reader) {
    std::string body;
    // Matched case-insensitively and by substring, so "gzip, chunked" also counts.
    const bool chunked = text::toLower(req.get_header_value("Transfer-Encoding")).find("chunked") != std::string::npos;
    if (chunked || req.has_header("Content-Length")) {
        // Appends every piece; returning true keeps the reader going to the end.
        reader([&body](const char* data, size_t length) {
            body.append(data, length);
            return true;
        });
    }
    return body;
}

// Set by a reply that closes its connection once written; read by the server's logger,
// which httplib calls on the same thread after the response went out.
thread_local const httplib::Request* closeAfterWrite = nullptr;

void sendJson(httplib::Response& res, int status, const Json& doc) {
    res.status = status;
    res.set_content(doc.dump(), "application/json");
}

bool parseControlBody(const std::string& body, httplib::Response& res, Json& doc) {
    // An empty body counts as {} so body-less control posts work; parsing with exceptions off
    // turns bad JSON into a 400 reply instead of a throw.
    doc = Json::parse(body.empty() ? std::string("{}") : body, nullptr, false);
    if (doc.is_discarded()) {
        sendJson(res, 400, {{"error", "the body is not JSON"}});
        return false;
    }
    return true;
}

}  // namespace

// The initializers use options_, pki_, settings_ and signer_, so those members must be declared
// before the ones built from them.
Simulator::Simulator(SimOptions options)
    : options_(std::move(options)),
      pki_(options_.pkiDir, options_.environment, options_.domain),
      settings_(SettingsStore::defaults(options_.delayMs)),
      auth_(signer_, settings_, "https://" + pki_.authHost() + ":9021" + DeviceAuthService::PREFIX),
      configuration_(settings_),
      transactions_(settings_),
      receipts_(settings_, "https://" + pki_.apiHost() + ReceiptService::PREFIX),
      log_(options_.maxRecords) {}

Simulator::~Simulator() { stop(); }

void Simulator::start() {
    pki_.ensure();
    // Each TLS server gets its own counters and session id context, so handshakes and resumable
    // sessions of api and auth are kept apart.
    auto makeTlsServer = [this](TlsCounters* counters, const std::string& context) {
        const Pki& pki = pki_;
        auto server = std::make_unique<httplib::SSLServer>(
            [&pki, counters, context](SSL_CTX& ctx) { return setupTls(ctx, pki, counters, context); });
        if (!server->is_valid()) throw std::runtime_error("cannot set up TLS from " + pki.dir());
        return server;
    };
    api_ = makeTlsServer(&apiTls_, "zel-sim-api");
    auth_server_ = makeTlsServer(&authTls_, "zel-sim-auth");
    control_ = std::make_unique<httplib::Server>();

    // A zero or negative thread count falls back to 32 workers per server.
    const std::size_t threads = static_cast<std::size_t>(options_.threads > 0 ? options_.threads : 32);
    auto configure = [&](httplib::Server& server, const std::string& host) {
        // Each server builds its own pool of `threads` workers; a request that waits (delay, hold,
        // stall, trickle) occupies one worker for as long.
        server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        // Headers and body go out in separate writes; without this, Nagle's algorithm and the
        // client's delayed acknowledgement add about 40 ms to each reply on a kept connection.
        server.set_tcp_nodelay(true);
        // One kept connection can carry up to 100000 requests before httplib closes it.
        server.set_keep_alive_max_count(100000);
        // Replies go out in more than one write; without this, Nagle holds the
        // last one back until the client acknowledges, up to its delayed-ACK time.
        server.set_tcp_nodelay(true);
        server.set_keep_alive_timeout(options_.keepAliveSeconds);
        // 30-second read and write timeouts bound how long a silent peer holds a worker.
        server.set_read_timeout(30);
        server.set_write_timeout(30);
        // Any exception escaping a handler becomes a 500 problem reply carrying its message; an
        // exception not derived from std::exception gives "unknown error".
        server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "unknown error";
            try {
                if (ep) std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            const SimReply reply = SimReply::problem(500, "Internal Server Error", what);
            res.status = 500;
            res.set_content(reply.body, reply.contentType);
        });
        const bool verbose = options_.verbose;
        server.set_logger([host, verbose](const httplib::Request& req, const httplib::Response& res) {
            // Compared by address, so only the request whose reply set the flag closes its
            // connection; clearing it keeps later requests on this thread unaffected.
            if (closeAfterWrite == &req) {
                closeAfterWrite = nullptr;
                dropConnection(req, SHUT_RD);  // the keep-alive loop then sees the end and closes
            }
            if (verbose) {
                // A trace line that cannot be written has nowhere else to go.
                static_cast<void>(std::fprintf(stderr, "zel-platform-sim %s %s %s -> %d\n", host.c_str(),
                                               req.method.c_str(), req.target.c_str(), res.status));
            }
        });
        // The control server keeps only the routes setupControl() adds; api and auth catch every
        // path for six methods.
        if (host == "control") return;
        auto handler = [this, host](const httplib::Request& req, httplib::Response& res) {
            serve(host, req, res, std::string());
        };
        auto bodyHandler = [this, host](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& reader) {
            serve(host, req, res, readBody(req, reader));
        };
        server.Get(".*", handler);
        server.Post(".*", bodyHandler);
        server.Put(".*", bodyHandler);
        server.Patch(".*", bodyHandler);
        server.Delete(".*", bodyHandler);
        server.Options(".*", handler);
    };
    configure(*api_, "api");
    configure(*auth_server_, "auth");
    configure(*control_, "control");
    setupControl();

    // Port 0 lets the system pick a free port; a requested port either binds as given or fails,
    // and either failure throws.
    auto bind = [this](httplib::Server& server, int port, const char* what) {
        const int bound = port == 0 ? server.bind_to_any_port(options_.bindAddress)
                                    : (server.bind_to_port(options_.bindAddress, port) ? port : -1);
        if (bound <= 0) {
            throw std::runtime_error(std::string("cannot bind the ") + what + " port on " + options_.bindAddress);
        }
        return bound;
    };
    apiPort_ = bind(*api_, options_.apiPort, "api");
    authPort_ = bind(*auth_server_, options_.authPort, "auth");
    controlPort_ = bind(*control_, options_.controlPort, "control");
    // Binding first means all ports are known before any listener starts; each server then listens
    // on its own thread until stop().
    for (httplib::Server* server : {api_.get(), auth_server_.get(), control_.get()}) {
        threads_.emplace_back([server] { server->listen_after_bind(); });
    }
}

// A one-line JSON object of the three bound ports, also the base of the health reply.
std::string Simulator::portsLine() const {
    Json doc;
    doc["api"] = apiPort_;
    doc["auth"] = authPort_;
    doc["control"] = controlPort_;
    return doc.dump();
}

void Simulator::waitForStopRequest() {
    std::unique_lock<std::mutex> lock(waitMutex_);
    // Returns once requestStop() or stop() has set stopRequested_; the predicate also covers a
    // request made before the wait began.
    waitCond_.wait(lock, [this] { return stopRequested_; });
}

void Simulator::requestStop() {
    std::lock_guard<std::mutex> lock(waitMutex_);
    stopRequested_ = true;
    waitCond_.notify_all();
}

// A second call after the threads are joined returns at once. stopping_ is set and waiters
// notified before the servers stop, so every pause() and hold() wakes and endless bodies end,
// letting workers finish and the joins return.
void Simulator::stop() {
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
        stopRequested_ = true;
        waitCond_.notify_all();
    }
    // Servers that start() never created are skipped.
    for (httplib::Server* server : {api_.get(), auth_server_.get(), control_.get()}) {
        if (server) server->stop();
    }
    for (auto& t : threads_) {
        if (t.joinable()) t.join();
    }
    threads_.clear();
}

// Waits `ms` milliseconds, or without limit when `ms` is negative. Returns true only when the full
// time passed; false when a shutdown or a generation change cut it short. The generation is read
// at entry, so only releases after the call count; an unlimited wait always returns false.
bool Simulator::pause(int64_t ms) {
    std::unique_lock<std::mutex> lock(waitMutex_);
    const uint64_t generation = generation_;
    auto released = [&] { return stopping_ || generation_ != generation; };
    if (ms < 0) {
        waitCond_.wait(lock, released);
        return false;
    }
    return !waitCond_.wait_for(lock, std::chrono::milliseconds(ms), released);
}

// Bumping generation_ ends every pause() and hold() under way and every endless body started
// before it; later waits read the new value.
void Simulator::releaseWaiters() {
    std::lock_guard<std::mutex> lock(waitMutex_);
    ++generation_;
    waitCond_.notify_all();
}

void Simulator::serve(const std::string& host, const httplib::Request& req, httplib::Response& res, std::string body) {
    // Cleared so a value left on this worker thread by an earlier request cannot close this
    // connection.
    closeAfterWrite = nullptr;
    SimRequest request;
    request.host = host;
    request.method = req.method;
    request.path = req.path;
    const auto q = req.target.find('?');
    if (q != std::string::npos) request.query = req.target.substr(q + 1);
    // The query stays raw for the log and script matching, and is also parsed into params.
    request.params = text::parseForm(request.query);
    for (const auto& h : req.headers) {
        if (!isTransportHeader(h.first)) request.headers.emplace_back(h.first, h.second);
    }
    request.body = std::move(body);
    describeClient(req.ssl, request.clientSubject, request.clientDeviceId);

    RecordedRequest record;
    record.timeMs = text::nowMillis();
    record.host = host;
    record.method = request.method;
    record.path = request.path;
    record.query = request.query;
    record.headers = request.headers;
    record.body = request.body;
    record.remotePort = req.remote_port;
    record.clientSubject = request.clientSubject;
    // Every request is logged before any script, delay or fault, so dropped ones appear too; `seq`
    // names the entry whose outcome finish() fills in.
    const uint64_t seq = log_.add(std::move(record));

    // A creation whose key is still being handled (delayed, held) is refused
    // before any script is used up.
    const bool creation = host == "api" && request.method == "POST" &&
                          request.path == std::string(TransactionService::PREFIX) + "/v1/transactions";
    // For transaction creations the idempotency header's value is claimed for the whole handling,
    // so a second creation with that key while the first is delayed or held gets the 409 below.
    KeysInFlight::Claim claim(keysInFlight_, creation ? request.header(TransactionService::IDEMPOTENCY_HEADER) : "");
    // The key is free again before the outcome shows in the log, which tests wait for.
    auto finish = [&](int status, uint64_t id) {
        claim.end();
        log_.setOutcome(seq, status, id);
    };
    if (!claim.held()) {
        const SimReply busy =
            SimReply::problem(409, "Conflict", "A request with this idempotency key is still being handled");
        // The refusal uses up no script and is sent without fault handling.
        respond(req, res, busy, std::nullopt);
        finish(busy.status, 0);
        return;
    }

    // Taking a script also counts its use, so a script with one use left is gone before its delay
    // even starts.
    const std::optional<ScriptedReply> script = scripts_.take(host, request.method, request.path, request.query);
    const uint64_t scriptId = script ? script->id : 0;
    // The global and scripted delays add up; e.g. delayMs 200 plus a script's 300 waits 500 ms,
    // and a reset or shutdown during it drops the connection unanswered.
    int64_t delay = settings_.get().delayMs;
    if (script) delay += script->delayMs;
    if (delay > 0 && !pause(delay)) {
        dropConnection(req, SHUT_RDWR);
        finish(-1, scriptId);
        return;
    }

    // A passed-through script, and one whose fault needs the real outcome, let the
    // simulator's own behaviour make the reply.
    const bool ownReply = !script || script->passThrough || script->fault == Fault::HandleThenClose;
    SimReply reply;
    if (!ownReply) {
        switch (script->fault) {
            case Fault::Close:
                dropConnection(req, SHUT_RDWR);
                finish(-1, scriptId);
                return;
            case Fault::Stall:
                // Waits until a reset or shutdown; either way the connection is then dropped.
                pause(-1);
                dropConnection(req, SHUT_RDWR);
                finish(-1, scriptId);
                return;
            default:
                break;
        }
        // The remaining faults shape the reply itself or the way respond() writes it.
        reply = scriptedReply(*script, req);
    } else {
        // Runs for HandleThenClose too, so the service records its effect before the connection is
        // dropped.
        reply = behave(request);
    }
    const bool lost = script && script->fault == Fault::HandleThenClose;
    // Hold blocks after the reply is made until a release for this script or for all; a reset or
    // shutdown instead drops the connection, as HandleThenClose always does.
    if (lost || (script && script->fault == Fault::Hold && !hold(seq, scriptId))) {
        dropConnection(req, SHUT_RDWR);
        finish(-1, scriptId);
        return;
    }
    respond(req, res, reply, script);
    // The logged status is the one intended, also when a fault in respond() keeps the client from
    // getting the whole reply.
    finish(reply.status, scriptId);
}

// Copies the script's status, headers, body and content type; faults that need the socket are left
// to respond().
SimReply Simulator::scriptedReply(const ScriptedReply& script, const httplib::Request& req) {
    SimReply reply;
    reply.status = script.status;
    reply.headers = script.headers;
    reply.body = script.body;
    reply.contentType = script.contentType;
    if (script.fault == Fault::HugeHeaders) {
        const std::string filler(1000, 'z');
        std::size_t total = 0;
        // Adds 1000-byte filler headers, counting about 1020 bytes each, until headerBytes is
        // reached; the default 5242880 needs 5141 headers, since 5140 × 1020 = 5242800 falls
        // short.
        for (int i = 0; total < script.headerBytes; ++i) {
            char name[32];
            const int length = std::snprintf(name, sizeof name, "X-Filler-%06d", i);
            reply.headers.emplace_back(std::string(name, static_cast<std::size_t>(length)), filler);
            total += filler.size() + 20;
        }
    }
    // Besides the header, the thread-local flag makes the logger shut the read side once this
    // reply is written.
    if (script.closeAfter) {
        reply.headers.emplace_back("Connection", "close");
        closeAfterWrite = &req;
    }
    return reply;
}

// Writes status and headers, then picks how the body goes out from the script's fault; without a
// script, or with any other fault, the body is sent whole.
void Simulator::respond(const httplib::Request& req, httplib::Response& res, const SimReply& reply,
                        const std::optional<ScriptedReply>& script) {
    res.status = reply.status;
    for (const auto& h : reply.headers) res.set_header(h.first, h.second);
    // As origin servers with a clock do; `zelctl check` compares the device clock with it.
    if (!res.has_header("Date")) res.set_header("Date", text::httpDate(text::nowSeconds()));
    // Bodies without a content type go out as application/octet-stream.
    const std::string contentType = reply.contentType.empty() ? "application/octet-stream" : reply.contentType;
    const Fault fault = script ? script->fault : Fault::None;
    if (fault == Fault::Truncate || fault == Fault::StallBody || fault == Fault::Reset) {
        // The head announces truncateMissing bytes more than the body holds; once the body
        // is out the reply ends the way the fault says.
        auto body = std::make_shared<std::string>(reply.body.empty() ? std::string(512, 'x') : reply.body);
        // E.g. a 100-byte body with truncateMissing 1024 announces Content-Length 1124.
        res.set_content_provider(body->size() + script->truncateMissing, contentType,
                                 [this, body, fault, &req](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset < body->size()) {
                                         // Writes all that is left of the real body from the
                                         // offset httplib asks for.
                                         return sink.write(body->data() + offset, body->size() - offset);
                                     }
                                     // StallBody waits for a reset or shutdown first and Reset
                                     // sends RST first; Truncate aborts at once.
                                     if (fault == Fault::StallBody) pause(-1);
                                     if (fault == Fault::Reset) resetConnection(req);
                                     return false;  // abort: the rest never comes
                                 });
    } else if (fault == Fault::Trickle) {
        // An empty body becomes 64 filler bytes. Each call writes one byte, the first at once and
        // each later one after byteDelayMs, so 64 bytes at 1000 ms take about 63 seconds.
        auto body = std::make_shared<std::string>(reply.body.empty() ? std::string(64, 'x') : reply.body);
        const int64_t byteDelayMs = script->byteDelayMs;
        res.set_content_provider(body->size(), contentType,
                                 [this, body, byteDelayMs](size_t offset, size_t, httplib::DataSink& sink) {
                                     // A reset or the shutdown ends the reply half-sent.
                                     if (offset > 0 && !pause(byteDelayMs)) return false;
                                     return sink.write(body->data() + offset, 1);
                                 });
    } else if (fault == Fault::Endless) {
        // Read when the reply starts, so a later reset or script clearing ends this body while
        // endless bodies started after it go on.
        const uint64_t generation = [this] {
            std::lock_guard<std::mutex> lock(waitMutex_);
            return generation_;
        }();
        // Every call writes the same 16 KiB chunk; the stream ends only when the provider returns
        // false after a shutdown or generation change.
        auto chunk = std::make_shared<std::string>(16384, 'x');
        res.set_chunked_content_provider(contentType, [this, chunk, generation](size_t, httplib::DataSink& sink) {
            {
                std::lock_guard<std::mutex> lock(waitMutex_);
                if (stopping_ || generation_ != generation) return false;
            }
            return sink.write(chunk->data(), chunk->size());
        });
    } else if (!reply.body.empty()) {
        res.set_content(reply.body, contentType);
    } else if (!reply.contentType.empty()) {
        res.set_header("Content-Type", reply.contentType);
    }
}

// Registers the reply under its log seq, so heldReplies() lists it, then blocks until release(), a
// reset or a shutdown. Returns true only for a release with neither a reset nor a shutdown since
// entry; the entry is erased either way.
bool Simulator::hold(uint64_t seq, uint64_t scriptId) {
    std::unique_lock<std::mutex> lock(waitMutex_);
    const uint64_t generation = generation_;
    held_[seq] = HeldReply{scriptId, false};
    waitCond_.wait(lock, [&] { return stopping_ || generation_ != generation || held_[seq].released; });
    const bool released = held_[seq].released && !stopping_ && generation_ == generation;
    held_.erase(seq);
    return released;
}

// Marks held replies released: those of scriptId, or every one when scriptId is 0. Replies already
// released are skipped, so the count is the number newly freed.
std::size_t Simulator::release(uint64_t scriptId) {
    std::lock_guard<std::mutex> lock(waitMutex_);
    std::size_t count = 0;
    for (auto& entry : held_) {
        if (entry.second.released || (scriptId != 0 && entry.second.scriptId != scriptId)) continue;
        entry.second.released = true;
        ++count;
    }
    waitCond_.notify_all();
    return count;
}

// Lists only replies still waiting for a release; released ones whose threads have not yet woken
// are left out.
Json Simulator::heldReplies() const {
    std::lock_guard<std::mutex> lock(waitMutex_);
    Json list = Json::array();
    for (const auto& entry : held_) {
        if (!entry.second.released) list.push_back({{"seq", entry.first}, {"scriptId", entry.second.scriptId}});
    }
    return list;
}

// Every auth request goes to the auth service; api paths are routed by prefix, matching only at a
// segment boundary: with prefix "/a", "/a" and "/a/x" match but "/ab" does not. Each routed
// request must first pass token authentication, whose failure reply is returned as it is.
SimReply Simulator::behave(const SimRequest& request) {
    if (request.host == "auth") return auth_.handle(request);

    struct Route {
        const char* prefix;
        std::function<SimReply(const SimRequest&, const TokenHolder&)> handle;
    };
    const Route routes[] = {
        {ConfigurationService::PREFIX,
         [this](const SimRequest& r, const TokenHolder& h) { return configuration_.handle(r, h); }},
        {TransactionService::PREFIX,
         [this](const SimRequest& r, const TokenHolder& h) { return transactions_.handle(r, h); }},
        {ReceiptService::PREFIX, [this](const SimRequest& r, const TokenHolder& h) { return receipts_.handle(r, h); }},
    };
    for (const auto& route : routes) {
        const std::string prefix = route.prefix;
        if (request.path.compare(0, prefix.size(), prefix) != 0 ||
            (request.path.size() > prefix.size() && request.path[prefix.size()] != '/')) {
            continue;
        }
        TokenHolder holder;
        SimReply failure;
        if (!auth_.authenticate(request.header("Authorization"), holder, failure)) return failure;
        SimRequest inner = request;
        // The service sees the path without its prefix, e.g. the transaction prefix +
        // "/v1/transactions" arrives as "/v1/transactions", and an exact prefix match as an empty
        // path.
        inner.path = request.path.substr(prefix.size());
        return route.handle(inner, holder);
    }
    return SimReply::problem(404, "Not Found", "No resource at " + request.path);
}

void Simulator::resetAll(bool rotateKey) {
    scripts_.clear();
    log_.clear();
    settings_.reset();
    auth_.reset();
    configuration_.reset();
    transactions_.reset();
    receipts_.reset();
    // TLS counters are atomics updated by live connections, so they are not zeroed; their current
    // values become the baseline state() subtracts.
    for (TlsCounters* c : {&apiTls_, &authTls_}) {
        c->baseHandshakes = c->handshakes.load();
        c->baseResumed = c->resumed.load();
        c->baseFatalAlerts = c->fatalAlerts.load();
    }
    if (rotateKey) signer_.rotateKey();
    // Comes last, so delayed, stalled, held and endless replies end after the state is already
    // reset.
    releaseWaiters();
}

// Reports TLS counts since the last reset, request counts per host, and the auth service's members
// merged at the top level, where later keys written here take precedence over auth members of the
// same name.
Json Simulator::state() const {
    Json doc;
    auto tls = [](const TlsCounters& c) {
        return Json{{"handshakes", c.handshakes.load() - c.baseHandshakes},
                    {"resumed", c.resumed.load() - c.baseResumed},
                    {"fatalAlerts", c.fatalAlerts.load() - c.baseFatalAlerts}};
    };
    doc["connections"] = {{"api", apiTls_.handshakes.load() - apiTls_.baseHandshakes},
                          {"auth", authTls_.handshakes.load() - authTls_.baseHandshakes}};
    doc["tls"] = {{"api", tls(apiTls_)}, {"auth", tls(authTls_)}};
    doc["requests"] = {{"api", log_.count("api")}, {"auth", log_.count("auth")}};
    const Json auth = auth_.state();
    for (auto it = auth.begin(); it != auth.end(); ++it) doc[it.key()] = it.value();
    doc["transactions"] = transactions_.state();
    doc["receipts"] = receipts_.state();
    doc["configurationRequests"] = configuration_.state();
    doc["held"] = heldReplies();
    return doc;
}

void Simulator::setupControl() {
    httplib::Server& c = *control_;
    c.Post("/control/script",
           [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
               Json doc;
               if (!parseControlBody(readBody(req, reader), res, doc)) return;
               std::vector<ScriptedReply> parsed;
               // A single object counts as a one-item list, and every item is checked before any
               // is added, so one bad item adds none.
               const Json list = doc.is_array() ? doc : Json::array({doc});
               for (const auto& item : list) {
                   ScriptedReply reply;
                   std::string error;
                   if (!ScriptedReply::fromJson(item, reply, error)) {
                       sendJson(res, 400, {{"error", error}});
                       return;
                   }
                   parsed.push_back(std::move(reply));
               }
               Json ids = Json::array();
               for (auto& reply : parsed) ids.push_back(scripts_.add(std::move(reply)));
               Json out;
               // A single script also gets "id"; "ids" is always present.
               if (ids.size() == 1) out["id"] = ids[0];
               out["ids"] = ids;
               sendJson(res, 201, out);
           });
    c.Get("/control/scripts",
          [this](const httplib::Request&, httplib::Response& res) { sendJson(res, 200, scripts_.list()); });
    c.Delete("/control/scripts",
             [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                 readBody(req, reader);
                 scripts_.clear();
                 // Clearing scripts also ends every waiting reply, as a reset does.
                 releaseWaiters();
                 sendJson(res, 200, {{"cleared", true}});
             });
    c.Get("/control/requests", [this](const httplib::Request& req, httplib::Response& res) {
        long long since = 0;
        // "since" defaults to 0; a negative or non-numeric value is refused.
        if (req.has_param("since") && (!text::parseInt(req.get_param_value("since"), since) || since < 0)) {
            sendJson(res, 400, {{"error", "\"since\" must be a non-negative integer"}});
            return;
        }
        sendJson(res, 200, log_.list(req.get_param_value("host"), static_cast<uint64_t>(since)));
    });
    c.Delete("/control/requests",
             [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                 readBody(req, reader);
                 log_.clear();
                 sendJson(res, 200, {{"cleared", true}});
             });
    c.Post("/control/reset",
           [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
               Json doc;
               if (!parseControlBody(readBody(req, reader), res, doc)) return;
               // Key rotation can be asked for by a body member or a query parameter; a body that
               // is not an object counts as not asking.
               const bool rotate = (doc.is_object() && doc.value("rotateSigningKey", false)) ||
                                   req.get_param_value("rotateSigningKey") == "true";
               resetAll(rotate);
               sendJson(res, 200, {{"reset", true}, {"rotatedSigningKey", rotate}});
           });
    c.Post("/control/release",
           [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
               Json doc;
               if (!parseControlBody(readBody(req, reader), res, doc)) return;
               // A parsed non-negative id releases the held replies of that script, and 0 releases
               // every held reply.
               const Json id = doc.is_object() ? doc.value("id", Json(0)) : Json(0);
               if (!id.is_number_unsigned()) {
                   sendJson(res, 400, {{"error", "\"id\" must be a script id"}});
                   return;
               }
               sendJson(res, 200, {{"released", release(id.get<uint64_t>())}});
           });
    c.Get("/control/config", [this](const httplib::Request&, httplib::Response& res) {
        sendJson(res, 200, SettingsStore::toJson(settings_.get()));
    });
    c.Post("/control/config",
           [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
               Json doc;
               if (!parseControlBody(readBody(req, reader), res, doc)) return;
               std::string error;
               // An invalid document changes nothing and returns its error; a valid one is
               // answered with the full new settings.
               if (!settings_.update(doc, error)) {
                   sendJson(res, 400, {{"error", error}});
                   return;
               }
               sendJson(res, 200, SettingsStore::toJson(settings_.get()));
           });
    c.Get("/control/state", [this](const httplib::Request&, httplib::Response& res) { sendJson(res, 200, state()); });
    c.Get("/control/health", [this](const httplib::Request&, httplib::Response& res) {
        // Starts from the ports line and adds the host names and the PKI directory.
        Json doc = Json::parse(portsLine());
        doc["ok"] = true;
        doc["apiHost"] = pki_.apiHost();
        doc["authHost"] = pki_.authHost();
        doc["pki"] = pki_.dir();
        sendJson(res, 200, doc);
    });
    c.Post("/control/shutdown",
           [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
               readBody(req, reader);
               // The reply is set before the stop is asked for; stopping happens on the thread
               // waiting in waitForStopRequest(), not on this handler's thread.
               sendJson(res, 200, {{"stopping", true}});
               requestStop();
           });
}

}  // namespace zelsim
