#include "link/buffered_link.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace mivo {
namespace {

using Steady = std::chrono::steady_clock;
using Awaited = LinkChannel::Awaited;
using Waited = LinkChannel::Waited;

}  // namespace

class BufferedLink::Core : public std::enable_shared_from_this<Core> {
 public:
  Core(std::unique_ptr<LinkChannel> channel, std::string name, ProgramEnd& end,
       std::string farewell)
      : channel_(std::move(channel)),
        name_(std::move(name)),
        end_(end),
        farewell_(std::move(farewell)) {}

  void Activate() {
    if (activated_) return;
    activated_ = true;
    // Only a session that reaches the caller needs it; not cleared, so that
    // a waiting door keeps only the pages it has written to.
    out_ = std::make_unique_for_overwrite<std::uint8_t[]>(kOutputBufferSize + kRoomPastBuffer);
    channel_->Start();
    // Only a weak reference: a link closed earlier (another port) is skipped.
    end_.AtEnd([weak = weak_from_this()] {
      if (auto core = weak.lock()) core->EndFlush();
    });
  }

  void Send(const std::uint8_t* bytes, std::size_t n) {
    if (hung_up_) return;
    if (bytes == out_.get() + used_ && n <= kOutputBufferSize + kRoomPastBuffer - used_) {
      used_ += n;  // written in place, at the room Room gave
      if (used_ >= kOutputBufferSize) Flush();
      return;
    }
    if (n == 1 && used_ + 1 < kOutputBufferSize) {
      out_[used_++] = *bytes;  // pages go out one byte at a time
      return;
    }
    while (n > 0) {
      if (used_ == 0 && n >= kOutputBufferSize) {
        // A large block needs no copy: it goes out as it is.
        WriteOut(bytes, n, std::nullopt);
        return;
      }
      const std::size_t room = kOutputBufferSize - used_;
      const std::size_t take = n < room ? n : room;
      // The bytes may lie in the buffer past what it holds (written at the
      // room before a flush): moved, not copied.
      std::memmove(out_.get() + used_, bytes, take);
      used_ += take;
      bytes += take;
      n -= take;
      if (used_ >= kOutputBufferSize) Flush();
    }
  }

  std::uint8_t* Room(std::size_t least, std::size_t* size) {
    constexpr std::size_t kAll = kOutputBufferSize + kRoomPastBuffer;
    if (least > kAll) return nullptr;
    if (kAll - used_ < least) Flush();
    *size = kAll - used_;
    return out_.get() + used_;
  }

  void Flush(LinkChannel::Deadline budget = std::nullopt) {
    if (used_ == 0) return;
    if (!hung_up_) WriteOut(out_.get(), used_, budget);
    used_ = 0;
  }

  bool CharReady() { return in_pos_ < in_len_ || Fill(false); }

  std::uint8_t ReadChar() {
    if (in_pos_ >= in_len_) {
      Flush();  // the caller must see everything before we wait for an answer
      while (!Fill(true)) {
      }
    }
    return in_[in_pos_++];
  }

  void CheckHangUp() {
    if (hung_up_ || ending_) return;
    std::string why;
    if (channel_->HungUp(&why)) HangUp(why);
  }

  int WaitHandle() const { return channel_->WaitHandle(); }
  std::uint32_t HangUpCheckMs() const { return channel_->HangUpCheckMs(); }
  std::size_t WriteCalls() const { return write_calls_; }

  void SetStallLimit(std::uint32_t ms, std::function<void()> on_stall) {
    stall_ms_ = ms;
    on_stall_ = std::move(on_stall);
  }

 private:
  // Returns when the channel has taken all n bytes (true). With a budget
  // (the program's end) it gives up silently at that deadline; otherwise,
  // under a stall limit, the deadline is the last byte taken plus the limit.
  bool WriteOut(const std::uint8_t* p, std::size_t n, LinkChannel::Deadline budget) {
    const bool stall_watch = !budget && !ending_ && stall_ms_ > 0 && on_stall_;
    const auto stall_deadline = [this] {
      return Steady::now() + std::chrono::milliseconds(stall_ms_);
    };
    LinkChannel::Deadline deadline = budget;
    if (stall_watch) deadline = stall_deadline();
    writing_ = true;
    while (n > 0 && !hung_up_) {
      std::string why;
      const long r = channel_->Write(p, n, &why);
      ++write_calls_;
      if (r > 0) {
        p += r;
        n -= static_cast<std::size_t>(r);
        if (stall_watch) deadline = stall_deadline();
        continue;
      }
      const char* what = "write";
      bool gone = r == LinkChannel::kHungUp;
      if (r == LinkChannel::kNothingYet) {
        if (deadline && Steady::now() >= *deadline) {
          if (ending_) break;
          // The caller takes nothing: the session ends; what is queued is dropped.
          writing_ = false;
          hung_up_ = true;
          on_stall_();
          return false;
        }
        const Waited w = channel_->Wait(Awaited::kRoom, deadline, &why);
        if (w == Waited::kReady) continue;
        if (w == Waited::kWoken) {
          if (!ending_) channel_->CheckEnd(end_);
          continue;
        }
        what = "wait";
        gone = w == Waited::kHungUp;
      }
      if (ending_) break;
      writing_ = false;
      if (gone) HangUp(why);
      Fail(what, why);
    }
    writing_ = false;
    return n == 0;
  }

  // Reads what is there into the read-ahead buffer. block: wait for it.
  bool Fill(bool block) {
    if (hung_up_) return false;
    for (;;) {
      channel_->CheckEnd(end_);
      std::string why;
      const long n = channel_->Read(in_, sizeof in_, &why);
      if (n > 0) {
        in_pos_ = 0;
        in_len_ = static_cast<std::size_t>(n);
        return true;
      }
      if (n == LinkChannel::kHungUp) HangUp(why);
      if (n == LinkChannel::kFailed) Fail("read", why);
      if (!block) return false;
      // A line whose carrier may drop unseen is looked at while we wait.
      const std::uint32_t look_ms = channel_->HangUpCheckMs();
      LinkChannel::Deadline deadline;
      if (look_ms > 0) deadline = Steady::now() + std::chrono::milliseconds(look_ms);
      const Waited w = channel_->Wait(Awaited::kInput, deadline, &why);
      if (w == Waited::kHungUp) HangUp(why);
      if (w == Waited::kFailed) Fail("wait", why);
      if (w == Waited::kWoken && look_ms > 0) CheckHangUp();
    }
  }

  // At a regular end what is still buffered goes out, but never after a
  // hang-up (SIGTERM and SIGHUP too), never inside a write that a signal
  // interrupted, and never for longer than kEndFlushMs.
  void EndFlush() {
    if (end_.How() == "hang-up") {
      hung_up_ = true;
      used_ = 0;
    }
    if (!hung_up_ && !writing_) {
      ending_ = true;
      const auto budget = Steady::now() + std::chrono::milliseconds(kEndFlushMs);
      bool all_taken = true;
      const auto write = [&](const std::uint8_t* p, std::size_t n) {
        if (all_taken && n > 0) all_taken = WriteOut(p, n, budget);
      };
      const auto* farewell = reinterpret_cast<const std::uint8_t*>(farewell_.data());
      if (farewell_.size() <= kOutputBufferSize - used_) {
        std::memcpy(out_.get() + used_, farewell, farewell_.size());
        used_ += farewell_.size();
        write(out_.get(), used_);
      } else {
        write(out_.get(), used_);
        write(farewell, farewell_.size());
      }
      used_ = 0;
      if (all_taken && !hung_up_) channel_->Settle();
    }
    ending_ = true;
    channel_->Finish();
    hung_up_ = true;  // the channel is finished: nothing more goes through it
  }

  // why: how the caller went, when the channel knows ("carrier lost").
  [[noreturn]] void HangUp(const std::string& why) {
    hung_up_ = true;
    used_ = 0;
    end_.End(1, why.empty() ? "Caller hung up" : "Caller hung up (" + why + ")", "hang-up");
  }

  [[noreturn]] void Fail(const char* what, const std::string& why) {
    hung_up_ = true;
    used_ = 0;
    end_.End(1, "Link to the caller (" + name_ + "): " + what + " failed: " + why);
  }

  std::unique_ptr<LinkChannel> channel_;
  std::string name_;
  ProgramEnd& end_;  // outlives the link: made first, at the composition root
  std::string farewell_;
  bool activated_ = false;

  // kOutputBufferSize and kRoomPastBuffer bytes once activated
  std::unique_ptr<std::uint8_t[]> out_;
  std::size_t used_ = 0;  // what it holds
  std::uint8_t in_[4096];
  std::size_t in_pos_ = 0;
  std::size_t in_len_ = 0;

  bool hung_up_ = false;  // nothing more is sent once the caller is gone
  bool writing_ = false;  // a write loop is running (a signal may end us inside it)
  bool ending_ = false;   // the program-end flush: never end the program again
  std::size_t write_calls_ = 0;
  std::uint32_t stall_ms_ = 0;
  std::function<void()> on_stall_;
};

std::shared_ptr<BufferedLink::Core> BufferedLink::Share(std::unique_ptr<LinkChannel> channel,
                                                        std::string name, ProgramEnd& end,
                                                        std::string farewell) {
  return std::make_shared<Core>(std::move(channel), std::move(name), end, std::move(farewell));
}

BufferedLink::BufferedLink(std::shared_ptr<Core> core) : core_(std::move(core)) {
  core_->Activate();
}

BufferedLink::~BufferedLink() { Flush(); }

void BufferedLink::Send(const std::uint8_t* bytes, std::size_t n) { core_->Send(bytes, n); }

std::uint8_t* BufferedLink::Room(std::size_t least, std::size_t* size) {
  return core_->Room(least, size);
}

void BufferedLink::Flush() { core_->Flush(); }

bool BufferedLink::CharReady() { return core_->CharReady(); }

std::uint8_t BufferedLink::ReadChar() { return core_->ReadChar(); }

int BufferedLink::WaitHandle() const { return core_->WaitHandle(); }

void BufferedLink::CheckHangUp() { core_->CheckHangUp(); }

std::uint32_t BufferedLink::HangUpCheckMs() const { return core_->HangUpCheckMs(); }

void BufferedLink::SetStallLimit(std::uint32_t ms, std::function<void()> on_stall) {
  core_->SetStallLimit(ms, std::move(on_stall));
}

std::size_t BufferedLink::WriteCalls() const { return core_->WriteCalls(); }

LinkOpener OpenerOver(std::shared_ptr<BufferedLink::Core> core) {
  return [core = std::move(core)](int, std::string*) -> std::unique_ptr<Link> {
    return std::make_unique<BufferedLink>(core);
  };
}

}  // namespace mivo
