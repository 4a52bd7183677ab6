#include "connections.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <system_error>
#include <thread>

namespace dxview {

namespace {

using Clock = std::chrono::steady_clock;

// When the listener accepted the connection this thread is about to serve.
thread_local Clock::time_point tAccepted;

int millis_until(Clock::time_point t) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 24 * 3600 * 1000));
}

// Whether `fd` is ready for `events` within `ms` milliseconds.
bool ready(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const int n = ::poll(&p, 1, ms);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
        ms = millis_until(until);
    }
}

// The client's numeric address, as the server writes it in a request.
std::string peer_address(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) return "";
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<sockaddr *>(&addr), len, host, sizeof host, nullptr, 0,
                    NI_NUMERICHOST) != 0)
        return "";
    return host;
}

// The answer to a connection past its address's bound, sent before any of
// its request is read. The client is given a second to take it and close:
// closing on a request not yet read would reset the connection and lose
// the answer.
void refuse(int fd) {
    static const char body[] =
        "{\"error\":\"too many connections from this address\",\"status\":503}";
    const std::string answer =
        "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\n"
        "Connection: close\r\nContent-Type: application/json\r\n"
        "Content-Length: " +
        std::to_string(sizeof body - 1) + "\r\n\r\n" + body;
    if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) return;
    ::shutdown(fd, SHUT_WR);
    const Clock::time_point until = Clock::now() + std::chrono::seconds(1);
    char sink[4096];
    while (ready(fd, POLLIN, millis_until(until)) && ::recv(fd, sink, sizeof sink, 0) > 0) {
    }
}

}  // namespace

// The server's task queue: each task is one connection, served to its end
// on a thread of its own.
class HttpServer::Threads : public httplib::TaskQueue {
  public:
    explicit Threads(size_t max) : max_(max ? max : 1) {}

    void enqueue(std::function<void()> task) override {
        // The listener hands over each connection as it accepts it.
        const Clock::time_point accepted = Clock::now();
        std::function<void()> fn = [task = std::move(task), accepted] {
            tAccepted = accepted;
            task();
        };
        std::unique_lock<std::mutex> lock(mu_);
        if (running_ >= max_) {
            waiting_.push_back(std::move(fn));
            return;
        }
        ++running_;
        try {
            std::thread([this, fn]() mutable { serve(std::move(fn)); }).detach();
        } catch (const std::system_error &) {
            // No thread to be had (a limit of the system): the connection
            // waits for a running one, or is served here when none runs.
            --running_;
            if (running_ > 0) {
                waiting_.push_back(std::move(fn));
                return;
            }
            ++running_;
            lock.unlock();
            serve(std::move(fn));
        }
    }

    // Waits for every connection, the waiting ones included, to end (the
    // listener has stopped: each ends within its deadlines).
    void shutdown() override {
        std::unique_lock<std::mutex> lock(mu_);
        idle_.wait(lock, [this] { return running_ == 0 && waiting_.empty(); });
    }

  private:
    void serve(std::function<void()> fn) {
        for (;;) {
            fn();
            std::lock_guard<std::mutex> lock(mu_);
            if (waiting_.empty()) {
                --running_;
                idle_.notify_all();
                return;  // nothing of this object is touched past here
            }
            fn = std::move(waiting_.front());
            waiting_.pop_front();
        }
    }

    const size_t max_;
    std::mutex mu_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> waiting_;
    size_t running_ = 0;
};

// A connection's socket as the server reads and writes it: buffered reads,
// each within the read deadline and, while a request head is awaited, within
// what is left of the head deadline (past it, only what has already arrived
// is taken); each write within the write deadline.
class HttpServer::SocketStream final : public httplib::Stream {
  public:
    SocketStream(int fd, const ConnectionLimits &limits) : fd_(fd), limits_(limits) {}

    // A request head is awaited from now until `deadline`.
    void await_head(Clock::time_point deadline) {
        inHead_ = true;
        headDeadline_ = deadline;
    }
    void head_arrived() { inHead_ = false; }

    // Whether a request begins within the keep-alive wait (and the head's
    // deadline).
    bool request_begins() const {
        return pos_ < end_ ||
               ready(fd_, POLLIN, std::min(seconds(limits_.keepAliveSeconds), head_left()));
    }

    bool is_readable() const override { return pos_ < end_ || ready(fd_, POLLIN, read_wait()); }

    bool is_writable() const override {
        return ready(fd_, POLLOUT, seconds(limits_.writeSeconds)) && peer_open();
    }

    ssize_t read(char *ptr, size_t size) override {
        if (pos_ == end_) {
            if (!ready(fd_, POLLIN, read_wait())) return -1;
            if (size >= sizeof buf_) return receive(ptr, size);
            const ssize_t n = receive(buf_, sizeof buf_);
            if (n <= 0) return n;
            pos_ = 0;
            end_ = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, end_ - pos_);
        std::memcpy(ptr, buf_ + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, size_t size) override {
        for (;;) {
            if (!is_writable()) return -1;
            const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0 || (errno != EINTR && errno != EAGAIN)) return n;
        }
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override {
        address_of(getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override {
        address_of(getsockname, ip, port);
    }
    socket_t socket() const override { return fd_; }

  private:
    static int seconds(time_t s) { return static_cast<int>(s) * 1000; }

    int head_left() const { return inHead_ ? millis_until(headDeadline_) : seconds(3600); }
    int read_wait() const { return std::min(seconds(limits_.readSeconds), head_left()); }

    ssize_t receive(char *to, size_t size) {
        for (;;) {
            const ssize_t n = ::recv(fd_, to, size, 0);
            if (n >= 0 || errno != EINTR) return n;
        }
    }

    // False once the client has closed its side (a download stops there).
    bool peer_open() const {
        if (!ready(fd_, POLLIN, 0)) return true;
        char c;
        return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    void address_of(int (*get)(int, sockaddr *, socklen_t *), std::string &ip, int &port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        char host[NI_MAXHOST], serv[NI_MAXSERV];
        if (get(fd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0 ||
            getnameinfo(reinterpret_cast<sockaddr *>(&addr), len, host, sizeof host, serv,
                        sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return;
        ip = host;
        port = std::atoi(serv);
    }

    const int fd_;
    const ConnectionLimits &limits_;
    bool inHead_ = false;
    Clock::time_point headDeadline_;
    char buf_[4096];
    size_t pos_ = 0, end_ = 0;
};

HttpServer::HttpServer(const ConnectionLimits &limits) : limits_(limits) {
    set_read_timeout(limits_.readSeconds);
    set_write_timeout(limits_.writeSeconds);
    set_keep_alive_timeout(limits_.keepAliveSeconds);
    new_task_queue = [this] { return new Threads(limits_.maxConnections); };
}

HttpServer::~HttpServer() = default;

bool HttpServer::bind_to_port(const std::string &host, int port, int socket_flags) {
    const bool ok = httplib::Server::bind_to_port(host, port, socket_flags);
    if (ok) widen_accept_queue();
    return ok;
}

int HttpServer::bind_to_any_port(const std::string &host, int socket_flags) {
    const int port = httplib::Server::bind_to_any_port(host, socket_flags);
    if (port >= 0) widen_accept_queue();
    return port;
}

void HttpServer::widen_accept_queue() { ::listen(svr_sock_, SOMAXCONN); }

bool HttpServer::process_and_close_socket(socket_t sock) {
    Connection c;
    c.fd = sock;
    c.address = peer_address(sock);
    c.waitingSince = tAccepted;
    if (admit(c)) {
        serve_requests(c, tAccepted);
        release(c);
    } else {
        refuse(sock);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

// The requests of a connection, one after another while it is kept alive.
void HttpServer::serve_requests(Connection &c, Clock::time_point accepted) {
    SocketStream strm(c.fd, limits_);
    strm.await_head(accepted + std::chrono::seconds(limits_.headSeconds));
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        if (!strm.request_begins()) return;
        bool closed = false;
        const bool ok = process_request(strm, left == 1, closed, [&](httplib::Request &) {
            strm.head_arrived();
            set_busy(c, true);
        });
        set_busy(c, false);
        if (!ok || closed) return;
        strm.await_head(Clock::now() + std::chrono::seconds(limits_.headSeconds));
    }
}

bool HttpServer::admit(Connection &c) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Connection *> &same = perAddress_[c.address];
    if (same.size() >= limits_.maxPerAddress) {
        auto waiting = [](const Connection *x) { return !x->busy; };
        auto longest = same.end();
        for (auto it = same.begin(); it != same.end(); ++it)
            if (waiting(*it) &&
                (longest == same.end() || (*it)->waitingSince < (*longest)->waitingSince))
                longest = it;
        if (longest == same.end()) return false;
        // Its thread sees the close at its next wait and ends; its socket
        // stays open until that thread has released it (under this lock).
        (*longest)->evicted = true;
        ::shutdown((*longest)->fd, SHUT_RDWR);
        same.erase(longest);
    }
    same.push_back(&c);
    return true;
}

void HttpServer::set_busy(Connection &c, bool busy) {
    std::lock_guard<std::mutex> lock(mu_);
    c.busy = busy;
    if (!busy) c.waitingSince = Clock::now();
}

void HttpServer::release(Connection &c) {
    std::lock_guard<std::mutex> lock(mu_);
    if (c.evicted) return;
    auto it = perAddress_.find(c.address);
    if (it == perAddress_.end()) return;
    std::vector<Connection *> &same = it->second;
    same.erase(std::remove(same.begin(), same.end(), &c), same.end());
    if (same.empty()) perAddress_.erase(it);
}

}  // namespace dxview
