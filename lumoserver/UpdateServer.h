#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "lumoserver/UpdateCatalog.h"

// How the server answers, for the demo and for the tests' cases.
struct ServerOptions {
    std::filesystem::path packages;   // the reader software to hand out
    std::string pageUrl;              // the "finished" page that ends an update
    std::string errorMessage;         // added to every reply as "error_message"
    std::filesystem::path titleFile;  // added to every reply as the file "title"
    std::string user, password;       // Basic authentication; none when user is empty
    std::optional<int> forcedCount;   // "count" in every reply that hands out software
    std::optional<int> stuckCount;    // every reply hands out the newest package with this count
    bool onlyUrl = false;             // every reply is the page alone
    bool notYarf = false;             // every reply is a body that is not yarf
    std::filesystem::path replyFile;  // every reply is this file's bytes as they stand
    std::chrono::seconds stall{0};    // a reply stops half way for this long
    std::chrono::milliseconds trickle{0};  // a reply comes one byte at a time, this far apart
    std::size_t longLink = 0;              // the bytes of the link on the page with a long link
};

struct ServerReply {
    int status = 200;
    std::string body;
    std::string contentType = "x-application/yarf-message";
    bool askForCredentials = false;
};

// The maker's server for software updates as this project's tests and demo need it: a reader
// older than the newest package gets the next newer one as "code" with the next try count, a
// reader that is up to date gets the page that ends the update.
class UpdateServer {
public:
    UpdateServer(ServerOptions options, std::ostream& log);

    // The reply to a POST of body with the request's Authorization header.
    ServerReply Reply(const std::string& body, const std::string& authorization);
    const UpdateCatalog& Catalog() const { return catalog_; }

private:
    bool Authorized(const std::string& authorization) const;
    std::string SoftwareUpdateReply(const std::string& type, const std::string& readerVersion,
                                    const std::string& count);

    ServerOptions options_;
    std::ostream& log_;
    UpdateCatalog catalog_;
};

std::string Base64(const std::string& text);

// The try count a reply goes on with: one more than the client's, which may be any text; a count
// that is no number is 0, and the next count stays within int.
int NextTryCount(const std::string& clientCount);

// A page whose one link is a web address of length bytes.
std::string PageWithLongLink(const std::string& origin, std::size_t length);
