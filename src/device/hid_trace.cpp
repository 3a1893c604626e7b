/*
 * Wraps another HID backend so that every handle it opens logs its traffic as hex lines.
 * TracingHidBackend passes enumeration and opens to the inner backend and wraps each opened handle
 * in a TracingHandle. All those handles hold a shared pointer to the backend's one Sink, which
 * writes each line under its own mutex and flushes it at once. Open goes through OpenWithError, so
 * both ways of opening wrap the handle alike.
 */
#include "device/hid_trace.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace qv {

// Each byte adds a space and two hex digits, so 'W' with bytes 1A 05 gives "W 1A 05". The reserve
// covers the direction, the newline Sink appends and three characters per byte.
std::string FormatTraceLine(char direction, std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line;
  line.reserve(2 + bytes.size() * 3);
  line += direction;
  for (std::uint8_t b : bytes) {
    line += ' ';
    line += kHex[b >> 4];
    line += kHex[b & 0x0F];
  }
  return line;
}

class TracingHidBackend::Sink {
 public:
  explicit Sink(std::FILE* file) : file_(file) {}
  explicit Sink(std::ostream& stream) : stream_(&stream) {}

  // The line is built before the lock is taken, so formatting never holds up other threads. A sink
  // with neither a file nor a stream writes nothing.
  void Line(char direction, const std::uint8_t* data, std::size_t length) {
    std::string line = FormatTraceLine(direction, {data, length});
    line += '\n';
    // One lock per sink so that the worker and any other thread never mix their lines.
    std::lock_guard lock(mutex_);
    if (file_ != nullptr) {
      std::fwrite(line.data(), 1, line.size(), file_);
      std::fflush(file_);
    } else if (stream_ != nullptr) {
      stream_->write(line.data(), static_cast<std::streamsize>(line.size()));
      stream_->flush();
    }
  }

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::ostream* stream_ = nullptr;
};

namespace {

class TracingHandle final : public HidHandle {
 public:
  TracingHandle(std::unique_ptr<HidHandle> inner, std::shared_ptr<TracingHidBackend::Sink> sink)
      : inner_(std::move(inner)), sink_(std::move(sink)) {}

  // The write is logged before it is forwarded, so it shows even when the inner write then fails.
  int Write(const std::uint8_t* data, std::size_t length) override {
    if (data != nullptr) sink_->Line('W', data, length);
    return inner_->Write(data, length);
  }

  // Only reads that returned data are logged. A time-out (0) or an error (-1) leaves no line.
  int Read(std::uint8_t* data, std::size_t length, int timeout_ms) override {
    const int n = inner_->Read(data, length, timeout_ms);
    // Never trust a count beyond what was asked for.
    if (n > 0 && data != nullptr)
      sink_->Line('R', data, std::min(static_cast<std::size_t>(n), length));
    return n;
  }

  // Waiting reads nothing, so there is nothing to log.
  int PrepareWait(int& fd, int& wait_ms) override { return inner_->PrepareWait(fd, wait_ms); }

 private:
  std::unique_ptr<HidHandle> inner_;
  std::shared_ptr<TracingHidBackend::Sink> sink_;
};

}  // namespace

TracingHidBackend::TracingHidBackend(std::shared_ptr<HidBackend> inner, std::FILE* out)
    : inner_(std::move(inner)), sink_(std::make_shared<Sink>(out)) {}

TracingHidBackend::TracingHidBackend(std::shared_ptr<HidBackend> inner, std::ostream& out)
    : inner_(std::move(inner)), sink_(std::make_shared<Sink>(out)) {}

std::vector<HidDeviceInfo> TracingHidBackend::Enumerate() {
  if (!inner_) return {};
  return inner_->Enumerate();
}

std::unique_ptr<HidHandle> TracingHidBackend::Open(const std::string& path) {
  std::string ignored;
  return OpenWithError(path, ignored);
}

std::unique_ptr<HidHandle> TracingHidBackend::OpenWithError(const std::string& path,
                                                            std::string& error) {
  error.clear();
  // With no inner backend, every open fails with an empty error.
  if (!inner_) return nullptr;
  auto handle = inner_->OpenWithError(path, error);
  // On failure the inner backend's reason stays in `error` for the caller.
  if (!handle) return nullptr;
  return std::make_unique<TracingHandle>(std::move(handle), sink_);
}

}  // namespace qv
