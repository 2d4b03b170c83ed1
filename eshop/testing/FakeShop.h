/*
 * Runs a small HTTP server on its own thread, so that a test can point a real client at it and
 * look at what arrived. TestCa makes the key and certificate files with the openssl program;
 * FakeShop loads them, listens on a free port and passes parsed requests to the handler, whose
 * answer it sends before closing the connection. Connections are served one after another, so a
 * long stream keeps later clients waiting. Requests and DropNext may be called from the test's
 * thread while the server runs.
 */
#pragma once
// A fake shop web service on loopback for the tests: HTTPS with a certificate
// issued by a test authority made at test time (or plain HTTP), one request
// per connection, answers from a handler that speaks the shop's XML API.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Process.h"
#include "testing/TempDir.h"

namespace eshop_test {

struct HttpRequest {
    std::string method;
    std::string target;  // path and query
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
};

struct HttpAnswer {
    // A negative code makes the server close the connection without sending anything, unless
    // stream is set.
    int code = 200;
    std::string status = "OK";
    std::string contentType = "text/xml;charset=utf-8";
    std::string body;
    // When set, the body is written by this instead (no length announced, the
    // connection closed at its end): it calls write until that returns false
    // (the client left or the shop stops) or it has written all it wants.
    std::function<void(const std::function<bool(const std::string&)>& write)> stream;
};

// The test authority and the server's certificate for 127.0.0.1 and localhost.
class TestCa {
public:
    // The steps build on each other: a self-signed authority, a key and signing request for the
    // server, then the certificate signed with the authority's key.
    TestCa() {
        Ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", File("ca.key"), "-out", File("ca.pem"), "-days",
             "2", "-subj", "/O=Test/CN=Test CA"});
        Ssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", File("srv.key"), "-out", File("srv.csr"), "-subj",
             "/O=Test/CN=127.0.0.1"});
        {
            // Clients match the host against these alternative names. They go in through a file
            // because the signing step does not by default take extensions from the request.
            std::FILE* f = std::fopen(File("srv.ext").c_str(), "w");
            std::fputs("subjectAltName=IP:127.0.0.1,DNS:localhost\n", f);
            std::fclose(f);
        }
        Ssl({"x509", "-req", "-in", File("srv.csr"), "-CA", File("ca.pem"), "-CAkey", File("ca.key"), "-CAcreateserial",
             "-out", File("srv.pem"), "-days", "2", "-extfile", File("srv.ext")});
    }
    std::string CaFile() const { return File("ca.pem"); }
    std::string CertFile() const { return File("srv.pem"); }
    std::string KeyFile() const { return File("srv.key"); }

private:
    std::string File(const std::string& n) const { return (dir_.Path() / n).string(); }
    static void Ssl(std::vector<std::string> args) {
        args.insert(args.begin(), "openssl");
        auto r = zel::os::Run(args);
        if (r.exitCode != 0) throw std::runtime_error("openssl: " + r.stderrText);
    }
    zel::testing::TempDir dir_;
};

class FakeShop {
public:
    using Handler = std::function<HttpAnswer(const HttpRequest&)>;

    // tls: the CA's server certificate; null: plain HTTP.
    FakeShop(const TestCa* tls, Handler handler) : handler_(std::move(handler)) {
        if (tls) {
            ctx_ = SSL_CTX_new(TLS_server_method());
            if (SSL_CTX_use_certificate_file(ctx_, tls->CertFile().c_str(), SSL_FILETYPE_PEM) != 1 ||
                SSL_CTX_use_PrivateKey_file(ctx_, tls->KeyFile().c_str(), SSL_FILETYPE_PEM) != 1)
                throw std::runtime_error("fake shop: certificate");
        }
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, which lets the system choose a free one; getsockname below tells which
        // it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("fake shop: listen");
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, when the socket and the TLS context that Serve uses are ready.
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeShop() {
        // The flag goes up first so that a running stream ends at its next write; shutting the
        // socket down then wakes a waiting accept. The context is freed only after the join,
        // because the thread makes its connections from it.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
        if (ctx_) SSL_CTX_free(ctx_);
    }

    std::string Url() const { return std::string(ctx_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_); }
    // The next n connections are closed without an answer.
    void DropNext(int n) { drop_ = n; }
    std::vector<HttpRequest> Requests() {
        // Serve appends from its own thread, so the caller gets a copy taken under the lock.
        std::lock_guard<std::mutex> l(mutex_);
        return requests_;
    }

private:
    void Serve() {
        // A client that gives up mid-answer (a program told to stop) makes the
        // write fail here instead of ending the test process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            // Fails once the destructor has shut the listening socket down, which ends the thread.
            if (c < 0) return;
            SSL* ssl = nullptr;
            if (ctx_) {
                ssl = SSL_new(ctx_);
                SSL_set_fd(ssl, c);
                // A client that rejects the certificate can fail here; only its connection is
                // given up and the server goes on.
                if (SSL_accept(ssl) != 1) {
                    SSL_free(ssl);
                    ::close(c);
                    continue;
                }
            }
            auto rd = [&](char* b, int n) { return ssl ? SSL_read(ssl, b, n) : static_cast<int>(::read(c, b, n)); };
            auto wr = [&](const std::string& s) {
                if (ssl) return SSL_write(ssl, s.data(), static_cast<int>(s.size())) > 0;
                return ::write(c, s.data(), s.size()) == static_cast<ssize_t>(s.size());
            };
            std::string in;
            char buf[4096];
            std::size_t headEnd;
            // The head may come in pieces and may bring the start of the body with it. If the
            // client leaves before the blank line, nothing is recorded or answered.
            while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
                int n = rd(buf, sizeof buf);
                if (n <= 0) break;
                in.append(buf, n);
            }
            if (headEnd != std::string::npos) {
                HttpRequest req;
                std::string head = in.substr(0, headEnd);
                std::size_t eol = head.find("\r\n");
                std::string first = head.substr(0, eol);
                req.method = first.substr(0, first.find(' '));
                // The target lies between the first and the last space: "GET /api HTTP/1.1" has
                // them at 3 and 8, so 4 characters from position 4 give "/api".
                req.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
                // p stands on the line break before a header, hence the 2 added to reach its text.
                // A head without headers leaves eol at npos and skips the loop.
                for (std::size_t p = eol; p != std::string::npos && p < head.size();) {
                    std::size_t q = head.find("\r\n", p + 2);
                    std::string line = head.substr(p + 2, q == std::string::npos ? std::string::npos : q - p - 2);
                    auto colon = line.find(':');
                    if (colon != std::string::npos) {
                        std::string name = line.substr(0, colon);
                        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                        req.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
                    }
                    p = q;
                }
                std::size_t want = req.headers.count("content-length") ? std::stoul(req.headers["content-length"]) : 0;
                // Bytes read past the blank line already belong to the body; the loop fetches the
                // rest up to the announced length, or less if the client leaves.
                req.body = in.substr(headEnd + 4);
                while (req.body.size() < want) {
                    int n = rd(buf, sizeof buf);
                    if (n <= 0) break;
                    req.body.append(buf, n);
                }
                {
                    // Recorded before answering, so a client that has its answer finds the request
                    // in Requests. Dropped requests are recorded too.
                    std::lock_guard<std::mutex> l(mutex_);
                    requests_.push_back(req);
                }
                if (drop_ > 0) {
                    --drop_;
                } else {
                    HttpAnswer a = handler_(req);
                    // Left without its closing blank line, since each branch below adds headers of
                    // its own.
                    const std::string head =
                        "HTTP/1.1 " + std::to_string(a.code) + " " + a.status + "\r\nContent-Type: " + a.contentType;
                    if (a.stream) {
                        if (wr(head + "\r\nConnection: close\r\n\r\n"))
                            a.stream([&](const std::string& part) { return !stop_ && wr(part); });
                    } else if (a.code >= 0) {
                        wr(head + "\r\nContent-Length: " + std::to_string(a.body.size()) +
                           "\r\nConnection: close\r\n\r\n" + a.body);
                    }
                }
            }
            if (ssl) {
                SSL_shutdown(ssl);
                SSL_free(ssl);
            }
            ::close(c);
        }
    }

    Handler handler_;
    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> drop_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

}  // namespace eshop_test
