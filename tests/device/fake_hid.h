#pragma once
// A scripted HID layer: each interface has a queue of read results and records what was
// written to it. A responder may answer writes (a tiny mouse), so that retries and
// re-queries see fresh answers.

#include <cstdint>
#include <deque>
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/hid_backend.h"
#include "device/hid_wait.h"

namespace qv::test {

using Bytes = std::vector<std::uint8_t>;

struct ReadStep {
  Bytes bytes;           // copied into the caller's buffer (never past its length)
  int result = -2;       // what Read returns; -2 = bytes.size() (0 = time-out)
};

struct FakeInterface {
  HidDeviceInfo info;
  bool openable = true;
  std::string open_error;  // the reason an unopenable interface gives
  int write_result = -2;  // -2 = the length written; else this value (e.g. -1)
  // Whether a wait on its handles can sleep (on a descriptor that never fires: scripted
  // reads are not input a wait could see). Otherwise handles cannot be waited on.
  bool waitable = false;
  std::deque<ReadStep> reads;
  std::function<void(const Bytes& written, FakeInterface& self)> on_write;

  std::vector<Bytes> writes;
  std::vector<int> read_timeouts;
  std::vector<std::size_t> read_lengths;
  int opens = 0;
  int live_handles = 0;
  int fail_writes = 0;  // the next writes that fail, before write_result applies

  void Push(Bytes bytes) { reads.push_back({std::move(bytes), -2}); }
  void PushEmpty(int count = 1) {
    for (int i = 0; i < count; ++i) reads.push_back({{}, 0});
  }
};

class FakeBackend final : public HidBackend {
 public:
  FakeInterface& Add(const std::string& path, std::uint16_t vid, std::uint16_t pid,
                     std::uint16_t usage_page = 0xFF01, std::uint16_t usage = 0x0010,
                     std::uint16_t release = 0x0102, int interface_number = 1) {
    auto fi = std::make_shared<FakeInterface>();
    fi->info.path = path;
    fi->info.vendor_id = vid;
    fi->info.product_id = pid;
    fi->info.usage_page = usage_page;
    fi->info.usage = usage;
    fi->info.release_number = release;
    fi->info.interface_number = interface_number;
    interfaces_.push_back(fi);
    return *fi;
  }

  FakeInterface& At(const std::string& path) {
    for (auto& fi : interfaces_)
      if (fi->info.path == path) return *fi;
    throw std::runtime_error("no interface " + path);
  }

  // Every write and every read on every interface.
  std::size_t Traffic() const {
    std::size_t n = 0;
    for (const auto& fi : interfaces_) n += fi->writes.size() + fi->read_timeouts.size();
    return n;
  }

  std::vector<HidDeviceInfo> Enumerate() override {
    std::vector<HidDeviceInfo> out;
    for (const auto& fi : interfaces_) out.push_back(fi->info);
    return out;
  }

  std::unique_ptr<HidHandle> Open(const std::string& path) override {
    std::string ignored;
    return OpenWithError(path, ignored);
  }
  std::unique_ptr<HidHandle> OpenWithError(const std::string& path, std::string& error) override;

 private:
  std::vector<std::shared_ptr<FakeInterface>> interfaces_;
};

class FakeHandle final : public HidHandle {
 public:
  explicit FakeHandle(std::shared_ptr<FakeInterface> fi) : fi_(std::move(fi)) { ++fi_->live_handles; }
  ~FakeHandle() override { --fi_->live_handles; }
  FakeHandle(const FakeHandle&) = delete;
  FakeHandle& operator=(const FakeHandle&) = delete;

  int Write(const std::uint8_t* data, std::size_t length) override {
    Bytes written(data, data + length);
    fi_->writes.push_back(written);
    if (fi_->fail_writes > 0) {
      --fi_->fail_writes;
      return -1;
    }
    const int result = fi_->write_result == -2 ? static_cast<int>(length) : fi_->write_result;
    if (result > 0 && fi_->on_write) fi_->on_write(written, *fi_);
    return result;
  }

  int Read(std::uint8_t* data, std::size_t length, int timeout_ms) override {
    fi_->read_timeouts.push_back(timeout_ms);
    fi_->read_lengths.push_back(length);
    if (fi_->reads.empty()) return 0;
    ReadStep step = std::move(fi_->reads.front());
    fi_->reads.pop_front();
    const std::size_t n = std::min(step.bytes.size(), length);
    std::copy_n(step.bytes.begin(), n, data);
    return step.result == -2 ? static_cast<int>(n) : step.result;
  }

  int PrepareWait(int& fd, int& wait_ms) override {
    (void)wait_ms;
    if (!fi_->waitable) return -1;
    fd = quiet_.fd();
    return 0;
  }

 private:
  std::shared_ptr<FakeInterface> fi_;
  Waker quiet_;
};

inline std::unique_ptr<HidHandle> FakeBackend::OpenWithError(const std::string& path,
                                                             std::string& error) {
  error.clear();
  for (auto& fi : interfaces_) {
    if (fi->info.path != path) continue;
    ++fi->opens;
    if (!fi->openable) {
      error = fi->open_error;
      return nullptr;
    }
    return std::make_unique<FakeHandle>(fi);
  }
  error = "no such device";
  return nullptr;
}

// The device-information answer of a mouse with this model code: byte 1 = 0, code at 4..7.
inline Bytes InfoAnswer(const std::string& model_code, std::uint8_t connected = 1) {
  Bytes answer(33, 0);
  answer[0] = 0x10;
  for (std::size_t i = 0; i < model_code.size() && i < 4; ++i)
    answer[4 + i] = static_cast<std::uint8_t>(model_code[i]);
  answer[10] = 0x05;
  answer[14] = connected;
  return answer;
}

// A mouse that answers every device-information request with its model code.
inline void AnswersInfo(FakeInterface& fi, const std::string& model_code) {
  fi.on_write = [model_code](const Bytes& written, FakeInterface& self) {
    if (written.size() > 1 && written[1] == 0x10) self.Push(InfoAnswer(model_code));
  };
}

}  // namespace qv::test
