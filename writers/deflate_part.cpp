#include "writers/deflate_part.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dxconv {

namespace {

// Level 3: a document's markup repeats itself so much that a higher level
// spends several times the work for a package a tenth or a fifth smaller.
constexpr int kLevel = 3;
constexpr size_t kWindow = 32 * 1024;
constexpr unsigned kMaxThreads = 8;
// An empty last block (fixed codes, end of block at once): what ends a
// stream whose pieces all ended at a byte boundary.
constexpr char kStreamEnd[] = {0x03, 0x00};

}  // namespace

// Threads that deflate pieces, shared by every part of a process.
class DeflatePool {
  public:
    static std::shared_ptr<DeflatePool> instance() {
        static std::mutex m;
        static std::weak_ptr<DeflatePool> shared;
        std::lock_guard<std::mutex> lock(m);
        auto p = shared.lock();
        if (!p) {
            p = std::make_shared<DeflatePool>();
            shared = p;
        }
        return p;
    }

    DeflatePool() {
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
        for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
    }
    ~DeflatePool() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (std::thread &t : threads_) t.join();
    }
    size_t threads() const { return threads_.size(); }

    void run(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(m_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
    }

  private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

namespace {

// A deflater of each thread, kept from piece to piece: its state and its
// output buffer are made once, so that the threads do not make and drop a
// quarter of a megabyte a piece (which the allocator's arenas of the
// threads keep and scatter).
class Deflater {
  public:
    Deflater() {
        ready_ = deflateInit2(&z_, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready_) deflateEnd(&z_);
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    // One piece deflated on its own, ended at a byte boundary so that the
    // next piece's bits can follow it.
    std::string piece(const std::string &bytes, const std::string &dictionary, std::string *error) {
        if (!ready_ || deflateReset(&z_) != Z_OK) {
            *error = "cannot deflate: out of memory";
            return {};
        }
        if (!dictionary.empty())
            deflateSetDictionary(&z_, reinterpret_cast<const Bytef *>(dictionary.data()),
                                 static_cast<uInt>(dictionary.size()));
        const size_t bound = deflateBound(&z_, bytes.size()) + 16;
        if (out_.size() < bound) out_.resize(bound);
        z_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
        z_.avail_in = static_cast<uInt>(bytes.size());
        z_.next_out = reinterpret_cast<Bytef *>(out_.data());
        z_.avail_out = static_cast<uInt>(out_.size());
        const int rc = deflate(&z_, Z_SYNC_FLUSH);
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || z_.avail_in != 0)
            *error = "cannot deflate the part";
        return std::string(out_.data(), out_.size() - z_.avail_out);
    }

  private:
    z_stream z_{};
    bool ready_ = false;
    std::string out_;
};

std::string deflate_piece(const std::string &bytes, const std::string &dictionary,
                          std::string *error) {
    thread_local Deflater deflater;
    return deflater.piece(bytes, dictionary, error);
}

}  // namespace

DeflatedPart::DeflatedPart() = default;
DeflatedPart::~DeflatedPart() {
    for (auto &f : inFlight_) f.wait();  // a thread may still be deflating into it
}
DeflatedPart::DeflatedPart(DeflatedPart &&) noexcept = default;

void DeflatedPart::write(std::string_view bytes) {
    // A piece is made in one buffer of its full size, not grown to it.
    if (!bytes.empty() && pending_.capacity() < kPieceBytes) pending_.reserve(kPieceBytes);
    while (!bytes.empty()) {
        const size_t n = std::min(bytes.size(), kPieceBytes - pending_.size());
        pending_.append(bytes.data(), n);
        bytes.remove_prefix(n);
        if (pending_.size() == kPieceBytes) submit(false);
    }
}

DeflatedPart::Piece DeflatedPart::deflate(const std::string &bytes, const std::string &dictionary) {
    Piece p;
    p.size = bytes.size();
    p.crc = static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef *>(bytes.data()), bytes.size()));
    p.deflated = deflate_piece(bytes, dictionary, &p.error);
    return p;
}

void DeflatedPart::submit(bool last) {
    if (pending_.empty()) return;
    // The next piece's dictionary: the last 32 KiB of what goes now.
    std::string window = pending_.size() >= kWindow ? pending_.substr(pending_.size() - kWindow)
                                                    : dictionary_ + pending_;
    if (window.size() > kWindow) window.erase(0, window.size() - kWindow);
    if (last && inFlight_.empty()) {
        // A part of one piece (most documents) is deflated here, with no thread.
        take(deflate(pending_, dictionary_));
    } else {
        if (!pool_) pool_ = DeflatePool::instance();
        auto task = std::make_shared<std::packaged_task<Piece()>>(
            // The task's bytes go when it has run, not when its piece is
            // collected: a part that is written to seldom holds no more
            // than its result.
            [bytes = std::move(pending_), dictionary = std::move(dictionary_)]() mutable {
                const std::string in = std::move(bytes), window = std::move(dictionary);
                return deflate(in, window);
            });
        inFlight_.push_back(task->get_future());
        pool_->run([task] { (*task)(); });
    }
    pending_.clear();
    dictionary_ = std::move(window);
    collect(2 * (pool_ ? pool_->threads() : 1));
}

void DeflatedPart::collect(size_t keep) {
    while (inFlight_.size() > keep) {
        Piece p = inFlight_.front().get();
        inFlight_.pop_front();
        take(p);
    }
}

void DeflatedPart::take(const Piece &p) {
    if (!p.error.empty() && error_.empty()) error_ = p.error;
    crc_ = static_cast<uint32_t>(crc32_combine(crc_, p.crc, static_cast<z_off_t>(p.size)));
    size_ += p.size;
    deflatedSize_ += p.deflated.size();
    out_.write(p.deflated);
}

bool DeflatedPart::ok() { return error_.empty() && out_.ok(); }

const std::string &DeflatedPart::error() {
    if (error_.empty() && !out_.ok()) error_ = out_.error();
    return error_;
}

void DeflatedPart::append(DeflatedPart &other) {
    submit(true);
    drain();
    other.submit(true);
    other.drain();
    if (!other.error_.empty() && error_.empty()) error_ = other.error_;
    crc_ =
        static_cast<uint32_t>(crc32_combine(crc_, other.crc_, static_cast<z_off_t>(other.size_)));
    size_ += other.size_;
    deflatedSize_ += other.deflatedSize_;
    out_.append(other.out_);
    dictionary_ = other.dictionary_;  // what now precedes the next piece
}

DeflatedPart::Finished DeflatedPart::finish() {
    submit(true);
    drain();
    out_.write({kStreamEnd, sizeof kStreamEnd});
    Finished f;
    f.size = size_;
    f.deflatedSize = deflatedSize_ + sizeof kStreamEnd;
    f.crc = crc_;
    if (!ok()) {
        error();
        return f;
    }
    f.file = out_.release();
    if (!f.file) error_ = out_.error().empty() ? "cannot write a temporary file" : out_.error();
    return f;
}

}  // namespace dxconv
