#include "connections.h"

#include <deque>
#include <system_error>
#include <functional>
#include <thread>

namespace dxview {

namespace {

// The connection this thread serves, once a request of it has been
// admitted: the address it counts for.
struct Admitted {
    std::string address;
    bool counted = false;
};
thread_local Admitted tAdmitted;

}  // namespace

// The server's task queue: each task is one connection, served to its end
// on a thread of its own.
class Connections::Threads : public httplib::TaskQueue {
  public:
    Threads(Connections &owner, size_t max) : owner_(owner), max_(max ? max : 1) {}

    void enqueue(std::function<void()> fn) override {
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
            owner_.release_this_connection();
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

    Connections &owner_;
    const size_t max_;
    std::mutex mu_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> waiting_;
    size_t running_ = 0;
};

Connections::Connections(const ConnectionLimits &limits) : limits_(limits) {}

Connections::~Connections() = default;

void Connections::install(httplib::Server &server) {
    server.set_read_timeout(limits_.readSeconds);
    server.set_write_timeout(limits_.writeSeconds);
    server.set_keep_alive_timeout(limits_.keepAliveSeconds);
    server.new_task_queue = [this] { return new Threads(*this, limits_.maxConnections); };
}

bool Connections::admit(const httplib::Request &req) {
    if (tAdmitted.counted) return true;  // a later request of an admitted connection
    std::lock_guard<std::mutex> lock(mu_);
    size_t &n = perAddress_[req.remote_addr];
    if (n >= limits_.maxPerAddress) {
        if (n == 0) perAddress_.erase(req.remote_addr);
        return false;
    }
    ++n;
    tAdmitted.address = req.remote_addr;
    tAdmitted.counted = true;
    return true;
}

void Connections::release_this_connection() {
    if (!tAdmitted.counted) return;
    std::lock_guard<std::mutex> lock(mu_);
    auto it = perAddress_.find(tAdmitted.address);
    if (it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
    tAdmitted = Admitted{};
}

}  // namespace dxview
