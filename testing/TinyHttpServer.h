/*
 * Serves HTTP on a loopback port that the system picks, from one background thread started in the
 * constructor. For each connection it reads up to the blank line that ends the request head and
 * passes the head to the handler. It then writes the answer, pausing after the answer's head if a
 * stall is set, half-closes the connection and drains the client before closing it. The destructor
 * sets stop_, which the accept loop checks at least every 50 ms, and joins the thread.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

// An HTTP/1.0 server on 127.0.0.1 for one test: every request's head goes to the handler, which
// returns the whole answer (status line, headers and body). One connection at a time.
class TinyHttpServer {
public:
    using Handler = std::function<std::string(const std::string& requestHead)>;

    explicit TinyHttpServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        // The address was bound with port 0, so getsockname reads back the port the system chose.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The thread starts last, once listener_ and port_ are set.
        thread_ = std::thread([this] { Serve(); });
    }
    ~TinyHttpServer() {
        stop_ = true;
        // Joins before closing the listener, so Serve never polls a closed descriptor.
        thread_.join();
        ::close(listener_);
    }
    TinyHttpServer(const TinyHttpServer&) = delete;
    TinyHttpServer& operator=(const TinyHttpServer&) = delete;

    // Every answer stops after its head for this long (or until the server goes), as a server
    // that hangs mid-reply does.
    void StallAfterHead(std::chrono::milliseconds stall) { stallMs_ = stall.count(); }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    static std::string Answer(const std::string& status, const std::string& body,
                              const std::string& headers = "Content-Type: text/html\r\n") {
        // Content-Length counts the body's bytes, and Connection: close tells the client that the
        // server ends the connection after this answer.
        return "HTTP/1.0 " + status + "\r\n" + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
               body;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            // The 50 ms timeout lets the loop see stop_ even when no connection arrives.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            std::string head;
            char buffer[1024];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::read(connection, buffer, sizeof buffer);
                // A client that closes or fails before the blank line leaves a partial head, which
                // still goes to the handler.
                if (got <= 0) break;
                head.append(buffer, static_cast<size_t>(got));
            }
            const std::string answer = handler_(head);
            const size_t headEnd = answer.find("\r\n\r\n");
            const size_t stallAt =
                stallMs_ > 0 && headEnd != std::string::npos ? headEnd + 4 : std::string::npos;
            for (size_t sent = 0; sent < answer.size();) {
                if (sent == stallAt) Stall(connection);
                // Before the stall point, a write stops at that point; after it, the rest of the
                // answer goes out, looping on short writes.
                const size_t end =
                    sent < stallAt ? std::min(stallAt, answer.size()) : answer.size();
                const ssize_t put = ::write(connection, answer.data() + sent, end - sent);
                if (put <= 0) break;
                sent += static_cast<size_t>(put);
            }
            ::shutdown(connection, SHUT_WR);
            // Half-closing and then reading until the client closes lets the client receive the
            // whole answer before the socket closes.
            while (::read(connection, buffer, sizeof buffer) > 0) {
            }
            ::close(connection);
        }
    }

    // Waits out the stall, or until the server goes or the client hangs up.
    void Stall(int connection) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(stallMs_);
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            pollfd peer{connection, POLLIN, 0};
            // Any readable event on the connection, data or a hang-up, ends the stall early.
            if (::poll(&peer, 1, 20) > 0) return;
        }
    }

    Handler handler_;
    // Atomic because StallAfterHead runs on the test's thread while Serve reads the value on its
    // own thread.
    std::atomic<std::chrono::milliseconds::rep> stallMs_{0};
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
