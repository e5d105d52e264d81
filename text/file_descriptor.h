// An open file descriptor with one owner: closed when the owner goes, on
// every path, errors included. Moved, never copied.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace pos::text {

class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  // Takes Fd over; a negative value holds nothing.
  explicit TFileDescriptor(int Fd) noexcept : FFd(Fd) {}
  ~TFileDescriptor() { Reset(); }
  TFileDescriptor(TFileDescriptor&& Other) noexcept : FFd(Other.Release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& Other) noexcept {
    if (this != &Other) Reset(Other.Release());
    return *this;
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  int Get() const noexcept { return FFd; }
  bool IsOpen() const noexcept { return FFd >= 0; }

  // Hands the descriptor to the caller, who closes it.
  int Release() noexcept { return std::exchange(FFd, -1); }
  // Closes what is held and takes Fd; a failed close is not reported.
  void Reset(int Fd = -1) noexcept {
    if (FFd >= 0) ::close(FFd);
    FFd = Fd;
  }
  // Closes now, for callers that report a failed close (a write the kernel
  // had buffered can fail only there). Returns 0, or the errno of the
  // failure; the descriptor is released either way, as Linux frees it even
  // when close fails, so it is never closed twice.
  int Close() noexcept {
    if (FFd < 0) return 0;
    const int r = ::close(std::exchange(FFd, -1));
    return r == 0 ? 0 : errno;
  }

 private:
  int FFd = -1;
};

}  // namespace pos::text
