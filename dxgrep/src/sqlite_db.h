// A thin hold on SQLite for the index: a connection and prepared
// statements that free themselves.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace dxgrep {

class Db {
  public:
    Db() = default;
    ~Db() { close(); }
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    // SQLITE_OPEN_* flags; false with error() set.
    bool open(const std::string &path, int flags);
    void close();
    // Runs statements without results; false with error() set.
    bool exec(const char *sql);
    sqlite3 *get() const { return db_; }
    std::string error() const { return db_ ? sqlite3_errmsg(db_) : "no database"; }
    int error_code() const { return db_ ? sqlite3_extended_errcode(db_) : SQLITE_ERROR; }

  private:
    sqlite3 *db_ = nullptr;
};

class Stmt {
  public:
    Stmt(const Db &db, const char *sql);
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;

    bool ok() const { return s_ != nullptr; }
    Stmt &bind(int i, int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Stmt &bind_text(int i, std::string_view v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt &bind_blob(int i, const void *p, size_t n) {
        sqlite3_bind_blob(s_, i, p, static_cast<int>(n), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(s_); }
    // Steps to the end; false on an error.
    bool run() {
        const int rc = step();
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    void reset() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    int64_t int64(int col) const { return sqlite3_column_int64(s_, col); }
    double real(int col) const { return sqlite3_column_double(s_, col); }
    std::string bytes(int col) const {
        const void *p = sqlite3_column_blob(s_, col);
        const int n = sqlite3_column_bytes(s_, col);
        return p ? std::string(static_cast<const char *>(p), static_cast<size_t>(n))
                 : std::string();
    }

  private:
    sqlite3_stmt *s_ = nullptr;
};

}  // namespace dxgrep
