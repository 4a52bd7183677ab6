// A writer that hands every call to two writers in turn: the first, then
// the second (which may be absent).  Its output error is the first one's,
// else the second one's.
#pragma once

#include "host/writer.h"

#include <memory>
#include <string>
#include <vector>

namespace dxhost {

class TeeWriter : public Writer {
  public:
    TeeWriter(Writer &a, Writer *b) : a_(a), b_(b) {}
    void begin(const DocumentInfo &i) override {
        a_.begin(i);
        if (b_) b_->begin(i);
    }
    void end() override {
        a_.end();
        if (b_) b_->end();
    }
    std::string output_error() const override {
        std::string e = a_.output_error();
        return e.empty() && b_ ? b_->output_error() : e;
    }
    void on_char(int32_t c) override {
        a_.on_char(c);
        if (b_) b_->on_char(c);
    }
    void on_text(const uint8_t *c, size_t n) override {
        a_.on_text(c, n);
        if (b_) b_->on_text(c, n);
    }
    void on_special(int32_t c, int32_t o) override {
        a_.on_special(c, o);
        if (b_) b_->on_special(c, o);
    }
    void on_attr(int32_t a, int32_t o) override {
        a_.on_attr(a, o);
        if (b_) b_->on_attr(a, o);
    }
    void on_pitch(int32_t v) override {
        a_.on_pitch(v);
        if (b_) b_->on_pitch(v);
    }
    void on_align(int32_t v) override {
        a_.on_align(v);
        if (b_) b_->on_align(v);
    }
    void on_indents(int32_t l, int32_t r, int32_t f) override {
        a_.on_indents(l, r, f);
        if (b_) b_->on_indents(l, r, f);
    }
    void on_tabs_begin() override {
        a_.on_tabs_begin();
        if (b_) b_->on_tabs_begin();
    }
    void on_tabs_end() override {
        a_.on_tabs_end();
        if (b_) b_->on_tabs_end();
    }
    void on_tab(const SoTabStop &t) override {
        a_.on_tab(t);
        if (b_) b_->on_tab(t);
    }
    void on_margins(int32_t l, int32_t r) override {
        a_.on_margins(l, r);
        if (b_) b_->on_margins(l, r);
    }
    void on_break(int32_t k, int32_t z) override {
        a_.on_break(k, z);
        if (b_) b_->on_break(k, z);
    }
    void on_section(int32_t z) override {
        a_.on_section(z);
        if (b_) b_->on_section(z);
    }
    void on_spacing(int32_t a, int32_t b, int32_t c, int32_t d) override {
        a_.on_spacing(a, b, c, d);
        if (b_) b_->on_spacing(a, b, c, d);
    }

  private:
    Writer &a_;
    Writer *b_;
};

// Every writer of a list fed by one pass, in the list's order: a chain of
// tees.  The writers must outlive it; the list must not be empty.
class WriterFan {
  public:
    explicit WriterFan(const std::vector<Writer *> &writers) : all_(writers.back()) {
        for (size_t i = writers.size() - 1; i-- > 0;) {
            tees_.push_back(std::make_unique<TeeWriter>(*writers[i], all_));
            all_ = tees_.back().get();
        }
    }
    Writer &writer() { return *all_; }

  private:
    std::vector<std::unique_ptr<TeeWriter>> tees_;
    Writer *all_;
};

}  // namespace dxhost
