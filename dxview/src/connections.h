// How the server holds its connections, so that slow or stalled clients
// cannot starve the others:
//   - a thread for each connection (up to maxConnections at once; more wait
//     for one to end), so a client that sends its request a line at a time
//     or never reads its answer holds its own thread only;
//   - short deadlines on every read and write of a connection (a client
//     silent for longer is dropped) and on the wait between requests;
//   - at most maxPerAddress connections in use by one client address: from
//     its first request to its end, a connection counts for its address,
//     and a request on a connection past the bound is answered 503.
// A download's work is done on its own connection's thread as the client
// takes the answer: a download never read stops at the write deadline and
// holds up nothing else meanwhile.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace dxview {

struct ConnectionLimits {
    size_t maxConnections = 512;
    size_t maxPerAddress = 32;
    time_t readSeconds = 3;       // each read of a request
    time_t writeSeconds = 5;      // each write of an answer
    time_t keepAliveSeconds = 3;  // between two requests of a connection
};

class Connections {
  public:
    explicit Connections(const ConnectionLimits &limits = {});
    ~Connections();
    Connections(const Connections &) = delete;
    Connections &operator=(const Connections &) = delete;

    // Sets the server's deadlines and its way of running connections.
    void install(httplib::Server &server);
    // Before a request is handled: false when its connection is one more
    // than its client address may have (answer 503 and close).
    bool admit(const httplib::Request &req);

  private:
    class Threads;
    void release_this_connection();

    ConnectionLimits limits_;
    std::mutex mu_;
    std::map<std::string, size_t> perAddress_;
};

}  // namespace dxview
