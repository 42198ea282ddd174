// zelctl: drives the zelconnector library from the command line.
#include "CallResult.h"
#include "MessageSource.h"
#include "OpenCreations.h"
#include "Output.h"
#include "ReachabilityCheck.h"
#include "proxy_settings.h"
#include "zel_connector.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

namespace {

// Global options filled in by CLI11 while parsing; both Runner and the subcommand callbacks read
// them only after parsing has stored the values.
struct Options {
    std::string path;
    std::string merchant;
    bool raw = false;
};

// Runs one exported call and turns its callback into output and an exit status.
class Runner {
public:
    // Runner is built before app.parse runs, so it must keep a reference: a copy would hold the
    // still-empty path and merchant, while the reference sees what parsing stored. It must not
    // outlive the Options it refers to.
    explicit Runner(const Options& options) : options_(options) {}

    // Each call gets a fresh CallResult, and invoke passes it to the exported function together
    // with &CallResult::callback. Output reads that result as soon as invoke returns and turns it
    // into the printed text and the process exit status.
    int call(const char* function, const std::function<void(CallResult&)>& invoke) const {
        CallResult result;
        invoke(result);
        return Output(options_.raw).report(function, result);
    }

    // These pointers stay valid only while the Options strings are unchanged, which holds for the
    // whole time a subcommand callback runs.
    const char* path() const { return options_.path.c_str(); }
    const char* merchant() const { return options_.merchant.c_str(); }

private:
    const Options& options_;
};

// All subcommands share one MessageSource, so each gets a positional message and a --file option
// that write into the same fields. This is sound only because exactly one subcommand runs per
// invocation.
void addMessage(CLI::App* command, MessageSource& message,
                const char* what = "request message (JSON); \"-\" reads standard input") {
    command->add_option("message", message.text, what);
    command->add_option("-f,--file", message.file, "read the message from this file");
}

// An empty name stays empty so the upload step can pass nullptr for an omitted copy. Any other
// name is resolved against the current directory, e.g. "r.pdf" run from /tmp becomes "/tmp/r.pdf",
// so the library gets a full path.
std::string absolute(const std::string& file) { return file.empty() ? file : std::filesystem::absolute(file).string(); }

// The switch names the three known enumerators; any other stored value falls through to "UNKNOWN".
const char* proxyTypeName(ProxyType type) {
    switch (type) {
        case HTTP:
            return "HTTP";
        case SOCKS:
            return "SOCKS";
        case DIRECT:
            return "DIRECT";
    }
    return "UNKNOWN";
}

// Builds the whole command tree, then parses once. CLI11 runs the chosen subcommand's callback
// inside parse, and the callback sets status. Parse errors return CLI11's own exit code; any other
// std::exception, including one thrown from a callback, prints a message and returns 2.
int runCommand(int argc, char** argv) {
    CLI::App app{"zelctl: calls the payment platform through the zelconnector library"};
    app.require_subcommand(1);
    Options options;
    // The path may come from the ZELCTL_PATH environment variable instead of the command line, but
    // one of the two must supply it.
    app.add_option("--path", options.path, "application data directory (parameters and token files)")
        ->envname("ZELCTL_PATH")
        ->required();
    // Merchant is optional. When it is absent, run.merchant() passes an empty string to the
    // library.
    app.add_option("--merchant", options.merchant, "merchant identifier (UUID)")->envname("ZELCTL_MERCHANT");
    app.add_flag("--raw", options.raw, "print the service's text as received, even on a terminal");

    Runner run(options);
    // Stays 0 for commands whose callback never assigns it, such as the proxy subcommands.
    int status = 0;
    MessageSource message;

    app.add_subcommand("merchants", "list the merchants this terminal may act for")->callback([&] {
        status = run.call("getMerchants", [&](CallResult& r) { getMerchants(&r, run.path(), &CallResult::callback); });
    });

    auto* config = app.add_subcommand("config", "fetch the terminal's computed service configuration");
    addMessage(config, message);
    config->callback([&] {
        // The message is read before the call so that text outlives the call and text.c_str()
        // stays valid while the library uses it.
        std::string text = message.read();
        status = run.call("getDeviceConfigurations", [&](CallResult& r) {
            getDeviceConfigurations(run.merchant(), text.c_str(), &r, run.path(), &CallResult::callback);
        });
    });

    auto* tx = app.add_subcommand("tx", "transactions")->require_subcommand(1);
    auto* txCreate = tx->add_subcommand("create", "record a transaction");
    addMessage(txCreate, message, "transaction (JSON); \"-\" reads standard input");
    txCreate->callback([&] {
        std::string text = message.read();
        status = run.call("createTransaction", [&](CallResult& r) {
            createTransaction(run.merchant(), text.c_str(), &r, run.path(), &CallResult::callback);
        });
    });
    // This is declared in runCommand rather than inside a lambda, because the callbacks capture by
    // reference and run later, during parse.
    std::string transactionId;
    auto* txGet = tx->add_subcommand("get", "fetch a transaction by identifier");
    txGet->add_option("transaction-id", transactionId, "transaction identifier (UUID)")->required();
    txGet->callback([&] {
        status = run.call("getTransactionById", [&](CallResult& r) {
            getTransactionById(run.merchant(), transactionId.c_str(), &r, run.path(), &CallResult::callback);
        });
    });
    // Both search commands bind to these same variables. -1 is the value that stands for "not
    // given".
    int offset = -1;
    int limit = -1;
    auto* txSearch = tx->add_subcommand("search", "search transactions (summary)");
    auto* txDetails = tx->add_subcommand("details", "search transactions (details)");
    // The loop gives both search commands identical options, so their callbacks differ only in the
    // exported function they call.
    for (auto* search : {txSearch, txDetails}) {
        addMessage(search, message, "search request (JSON); \"-\" reads standard input");
        search->add_option("--offset", offset, "first result (omitted when negative)");
        search->add_option("--limit", limit, "results per page (omitted when negative)");
    }
    txSearch->callback([&] {
        std::string text = message.read();
        status = run.call("searchTransactions", [&](CallResult& r) {
            searchTransactions(run.merchant(), text.c_str(), offset, limit, &r, run.path(), &CallResult::callback);
        });
    });
    txDetails->callback([&] {
        std::string text = message.read();
        status = run.call("searchTransactionsDetails", [&](CallResult& r) {
            searchTransactionsDetails(run.merchant(), text.c_str(), offset, limit, &r, run.path(),
                                      &CallResult::callback);
        });
    });
    tx->add_subcommand("fields", "list the fields a search may use")->callback([&] {
        status = run.call("getSearchFields", [&](CallResult& r) {
            getSearchFields(run.merchant(), &r, run.path(), &CallResult::callback);
        });
    });
    std::string field;
    std::string fieldValue;
    auto* txValues = tx->add_subcommand("values", "list the values known for one search field");
    txValues->add_option("field", field, "search field")->required();
    txValues->add_option("value", fieldValue, "value to filter by");
    txValues->callback([&] {
        status = run.call("getSearchFieldValues", [&](CallResult& r) {
            getSearchFieldValues(run.merchant(), field.c_str(), fieldValue.c_str(), &r, run.path(),
                                 &CallResult::callback);
        });
    });

    // This command bypasses Runner and the library call path; it returns its own status from the
    // options directly.
    tx->add_subcommand("open", "list creations whose outcome is not known yet (merchant, age, key)")->callback([&] {
        status = OpenCreations(options.path, options.merchant).run();
    });

    auto* receipt = app.add_subcommand("receipt", "digital receipts")->require_subcommand(1);
    std::string merchantFile;
    std::string consumerFile;
    auto* upload = receipt->add_subcommand("upload", "create a receipt and upload its files");
    addMessage(upload, message, "receipt (JSON); \"-\" reads standard input");
    upload->add_option("--merchant-file", merchantFile, "merchant copy of the receipt");
    upload->add_option("--consumer-file", consumerFile, "consumer copy of the receipt");
    upload->callback([&] {
        std::string text = message.read();
        // The paths are resolved outside the lambda so the strings whose c_str() is passed outlive
        // the call; an empty path becomes nullptr.
        std::string merchantPath = absolute(merchantFile);
        std::string consumerPath = absolute(consumerFile);
        status = run.call("uploadReceipts", [&](CallResult& r) {
            uploadReceipts(run.merchant(), text.c_str(), merchantPath.empty() ? nullptr : merchantPath.c_str(),
                           consumerPath.empty() ? nullptr : consumerPath.c_str(), &r, run.path(),
                           &CallResult::callback);
        });
    });
    // receiptId is shared by share and link. Only one of them runs, so they never conflict.
    std::string receiptId;
    auto* share = receipt->add_subcommand("share", "share a receipt");
    share->add_option("receipt-id", receiptId, "receipt identifier (UUID)")->required();
    addMessage(share, message, "share request (JSON); \"-\" reads standard input");
    share->callback([&] {
        std::string text = message.read();
        status = run.call("createShareReceiptAction", [&](CallResult& r) {
            createShareReceiptAction(run.merchant(), receiptId.c_str(), text.c_str(), &r, run.path(),
                                     &CallResult::callback);
        });
    });
    auto* link = receipt->add_subcommand("link", "get a download link for a receipt");
    link->add_option("receipt-id", receiptId, "receipt identifier (UUID)")->required();
    link->callback([&] {
        status = run.call("getReceiptDownloadLink", [&](CallResult& r) {
            getReceiptDownloadLink(run.merchant(), receiptId.c_str(), &r, run.path(), &CallResult::callback);
        });
    });

    auto* proxy = app.add_subcommand("proxy", "the proxy every request goes through")->require_subcommand(1);
    proxy->add_subcommand("get", "show the stored proxy settings")->callback([&] {
        // The settings are zero-initialised, so a host left null is printed as an empty string.
        // The JSON copies the host before freeProxySettings releases it. ordered_json keeps the
        // keys in the order host, port, type.
        ProxySettings settings{};
        getProxySettings(run.path(), &settings);
        nlohmann::ordered_json shown = {{"host", settings.host != nullptr ? settings.host : ""},
                                        {"port", settings.port},
                                        {"type", proxyTypeName(settings.type)}};
        freeProxySettings(&settings);
        // The output goes through Output directly rather than Runner, so status remains 0.
        Output(options.raw).printJson(shown.dump());
    });
    std::string proxyHost;
    int proxyPort = 0;
    std::string proxyType = "http";
    auto* proxySet = proxy->add_subcommand("set", "store a proxy");
    proxySet->add_option("host", proxyHost, "proxy host name or address")->required();
    proxySet->add_option("port", proxyPort, "proxy port")->required()->check(CLI::Range(1, 65535));
    proxySet->add_option("--type", proxyType, "http or socks (SOCKS5)")->check(CLI::IsMember({"http", "socks"}));
    proxySet->callback([&] {
        ProxySettings settings{};
        // The host length is passed alongside the pointer. Type is "socks" or "http" only, as
        // enforced by the IsMember check, so anything other than "socks" maps to HTTP.
        initProxySettings(&settings, proxyHost.c_str(), proxyHost.size(), proxyPort,
                          proxyType == "socks" ? SOCKS : HTTP);
        setProxySettings(run.path(), &settings);
        freeProxySettings(&settings);
    });
    proxy->add_subcommand("clear", "connect directly, without a proxy")->callback([&] {
        ProxySettings settings{};
        // Storing DIRECT with no host and port 0 replaces any stored proxy.
        initProxySettings(&settings, nullptr, 0, 0, DIRECT);
        setProxySettings(run.path(), &settings);
    });

    app.add_subcommand("check", "tell step by step whether the platform can be reached")->callback([&] {
        status = ReachabilityCheck(options.path, options.merchant).run();
    });

    // Callbacks run inside parse, so their exceptions are caught here, as are CLI11's parse
    // errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // For --help, CLI11 prints the help and returns 0; for real parse errors it prints the
        // error and returns a nonzero code.
        return app.exit(e);
    } catch (const std::exception& e) {
        std::cerr << "zelctl: " << e.what() << "\n";
        return 2;
    }
    return status;
}

}  // namespace

// A last-resort catch also covers exceptions raised while building the command tree. Every failure
// that reaches main ends in status 2.
int main(int argc, char** argv) {
    // Setting up the command line can fail too (out of memory): no exception leaves main.
    try {
        return runCommand(argc, argv);
    } catch (const std::exception& e) {
        // The fprintf result is discarded on purpose, since nothing further can be reported if
        // writing to stderr fails.
        static_cast<void>(std::fprintf(stderr, "zelctl: %s\n", e.what()));
    } catch (...) {
        static_cast<void>(std::fputs("zelctl: unknown failure\n", stderr));
    }
    return 2;
}
