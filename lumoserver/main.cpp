// lumoserver: a reference maker's server for the online services, on the loopback by default.
#include <httplib.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <thread>

#include "lumo_version.h"
#include "lumoserver/UpdateServer.h"

namespace {

// The path behind options.pageUrl, which ends an update.
constexpr const char* kPagePath = "/finished";
constexpr const char* kLongLinkPath = "/long-link.html";
// The largest request body the server reads; a larger one is refused with 413.
constexpr std::size_t kMostRequestBytes = 64 * 1024 * 1024;
constexpr const char* kPage =
    "<html><head><title>Lumo eBook software</title></head><body><h1>Your Lumo eBook is up to "
    "date</h1><p>It runs the newest software there is.</p></body></html>";

}  // namespace

int main(int argc, char** argv) {
    ServerOptions options;
    std::string bind = "127.0.0.1";
    // 0 lets the server pick a free port; the one actually bound is printed below.
    int port = 0;
    std::string script = "/lx_orva.cgi";
    int count = 0;
    int stallSeconds = 0;
    int trickleMs = 0;
    int stuckCount = 0;

    CLI::App app{
        "lumoserver: answers lumoshelf's software update requests from a folder of reader software "
        "packages. Its first line of output is the address it listens on; each request's scalars "
        "follow, one line each."};
    app.set_version_flag("--version", std::string("lumoserver ") + LUMO_PRODUCT_VERSION);
    app.add_option("--packages", options.packages, "Folder of reader software packages")
        ->check(CLI::ExistingDirectory);
    app.add_option("--bind", bind, "Address to listen on")->capture_default_str();
    app.add_option("--port", port, "Port to listen on; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--script", script, "Path of the update script")->capture_default_str();
    app.add_option("--error-message", options.errorMessage, "Add this error_message to replies");
    app.add_option("--title", options.titleFile, "Add this edition to replies as \"title\"")
        ->check(CLI::ExistingFile);
    app.add_option("--user", options.user, "Ask for Basic authentication with this user");
    app.add_option("--password", options.password, "The password of --user");
    // The Option pointers are kept so that the code can tell whether --count or --stuck-count was
    // given, since 0 is a valid count.
    CLI::Option* forced = app.add_option("--count", count, "Send this try count with software");
    CLI::Option* stuck = app.add_option(
        "--stuck-count", stuckCount,
        "Hand out the newest package with this try count in every reply, whatever the reader runs");
    app.add_flag("--only-url", options.onlyUrl, "Answer every request with the page alone");
    app.add_flag("--not-yarf", options.notYarf, "Answer with a body that is not a yarf message");
    app.add_option("--reply", options.replyFile, "Answer every request with this file as it stands")
        ->check(CLI::ExistingFile);
    app.add_option("--stall", stallSeconds, "Stop each reply half way for this many seconds")
        ->check(CLI::Range(0, 600));
    app.add_option("--trickle", trickleMs,
                   "Send each reply, a request for credentials too, one byte at a time, this "
                   "many milliseconds apart")
        ->check(CLI::Range(0, 60000));
    app.add_option("--long-link", options.longLink,
                   std::string("Serve ") + kLongLinkPath + ", a page whose one link is this long")
        ->check(CLI::Range(0, 64 * 1024 * 1024));
    // Returns from main on --help, --version or bad arguments.
    CLI11_PARSE(app, argc, argv);
    // An Option converts to true when it appeared on the command line, so an explicit count of 0
    // still forces.
    if (*forced) options.forcedCount = count;
    if (*stuck) options.stuckCount = stuckCount;
    options.stall = std::chrono::seconds(stallSeconds);
    options.trickle = std::chrono::milliseconds(trickleMs);

    httplib::Server server;
    server.set_payload_max_length(kMostRequestBytes);
    // bind_to_any_port returns the chosen port or a negative number, while bind_to_port returns a
    // bool that is mapped here to the port or -1. Anything not positive means failure.
    const int bound =
        port == 0 ? server.bind_to_any_port(bind) : (server.bind_to_port(bind, port) ? port : -1);
    if (bound <= 0) {
        std::cerr << "lumoserver: cannot listen on " << bind << ":" << port << '\n';
        return 1;
    }
    const std::string origin = "http://" + bind + ":" + std::to_string(bound);
    options.pageUrl = origin + kPagePath;
    // UpdateServer takes options by value, so pageUrl must be set before this line; later changes
    // to options do not reach it.
    UpdateServer updates(options, std::cout);
    // The help text promises that this address is the first line of output, so nothing may print
    // before it.
    std::cout << "lumoserver on " << origin << script << std::endl;
    std::cout << updates.Catalog().Packages().size() << " packages" << std::endl;

    std::mutex serialised;  // one request at a time, as the log reads best
    server.Post(script, [&](const httplib::Request& request, httplib::Response& response) {
        // The lock covers Reply, which writes to the shared log. The content provider below runs
        // after the handler returns, so the lock no longer covers it.
        std::lock_guard lock(serialised);
        const ServerReply reply =
            updates.Reply(request.body, request.get_header_value("Authorization"));
        response.status = reply.status;
        if (reply.askForCredentials)
            response.set_header("WWW-Authenticate", "Basic realm=\"lumoserver\"");
        // Stalling applies only to 200 replies, so a 401 goes out whole. Trickling applies to
        // every reply, the request for credentials included.
        const bool stalled = options.stall.count() > 0 && reply.status == 200;
        if (!stalled && options.trickle.count() == 0) {
            response.body = std::move(reply.body);
            response.set_header("Content-Type", reply.contentType);
            return;
        }
        // The body is copied into a shared_ptr because the provider is called after the handler,
        // and reply, have gone.
        auto body = std::make_shared<std::string>(reply.body);
        response.set_content_provider(
            body->size(), reply.contentType.c_str(),
            [body, &options](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (options.trickle.count() > 0) {
                    // Each call sends one byte and returns; the library calls again with the next
                    // offset until the whole size has been sent.
                    std::this_thread::sleep_for(options.trickle);
                    return sink.write(body->data() + offset, 1);
                }
                // The first call writes up to the middle and then sleeps. The next call, starting
                // at half, writes the rest. For a 101-byte body that is 50 bytes, a pause, then
                // 51.
                const std::size_t half = body->size() / 2;
                if (offset < half) {
                    sink.write(body->data() + offset, half - offset);
                    std::this_thread::sleep_for(options.stall);
                    return true;
                }
                sink.write(body->data() + offset, length);
                return true;
            });
    });
    server.Get(kPagePath, [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kPage, "text/html");
    });
    // The long-link route exists only when --long-link is above 0.
    if (options.longLink > 0) {
        const std::string page = PageWithLongLink(origin, options.longLink);
        server.Get(kLongLinkPath, [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page, "text/html");
        });
    }
    // Blocks, serving requests, until the server stops.
    server.listen_after_bind();
    return 0;
}
