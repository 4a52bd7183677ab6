// How the server holds its connections, so that slow or stalled clients
// cannot starve the others:
//   - a thread for each connection (up to maxConnections at once; more wait
//     for one to end), so a client that sends its request a line at a time
//     or never reads its answer holds its own thread only;
//   - short deadlines on every read and write of a connection (a client
//     silent for longer is dropped) and on the wait between requests;
//   - a deadline on a whole request head: it must have arrived within
//     headSeconds of the accept (for a connection's first request) or of the
//     end of the answer before (for the next ones), however it trickles in;
//   - at most maxPerAddress connections per client address, counted from
//     the accept to the close. A connection past the bound takes the place
//     of that address's connection that has waited longest for a request
//     head (one dripping its head, or idle between requests), which is
//     closed; when every one of them is busy answering, the newcomer gets a
//     503 at once and is closed.
// A download's work is done on its own connection's thread as the client
// takes the answer: a download never read stops at the write deadline and
// holds up nothing else meanwhile.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace dxview {

struct ConnectionLimits {
    size_t maxConnections = 512;
    size_t maxPerAddress = 32;
    time_t readSeconds = 3;       // each read of a request
    time_t writeSeconds = 5;      // each write of an answer
    time_t keepAliveSeconds = 3;  // between two requests of a connection
    time_t headSeconds = 10;      // a whole request head
};

// The HTTP server, holding its connections by the rules above.
class HttpServer : public httplib::Server {
  public:
    explicit HttpServer(const ConnectionLimits &limits = {});
    ~HttpServer() override;
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds as the library does, then widens the queue of connections not
    // yet accepted to the system's most: the library asks for 5, and a burst
    // of clients past that would have its connections retried a second
    // later.
    bool bind_to_port(const std::string &host, int port, int socket_flags = 0);
    int bind_to_any_port(const std::string &host, int socket_flags = 0);

  private:
    using Clock = std::chrono::steady_clock;
    class Threads;
    class SocketStream;
    struct Connection {
        int fd = -1;
        std::string address;
        Clock::time_point waitingSince;  // for a request head, when not busy
        bool busy = false;               // between a request's head and its answer's end
        bool evicted = false;            // closed to make room for a newcomer
    };

    void widen_accept_queue();
    bool process_and_close_socket(socket_t sock) override;
    void serve_requests(Connection &c, Clock::time_point accepted);
    bool admit(Connection &c);
    void set_busy(Connection &c, bool busy);
    void release(Connection &c);

    const ConnectionLimits limits_;
    std::mutex mu_;
    std::map<std::string, std::vector<Connection *>> perAddress_;
};

}  // namespace dxview
