#include "doorlink/caller_link.h"

#include <string>
#include <utility>

#include "dos/dos.h"

namespace mivo {

CallerLink::CallerLink(Console& console, LinkOpener opener)
    : console_(console), opener_(std::move(opener)) {
  // Every wait (pause, key, music) first pushes out what the caller has not
  // been sent yet.
  flush_before_wait_ = console_.AddWaitHook([this] { Flush(); });
}

CallerLink::~CallerLink() {
  flush_before_wait_.Reset();
  hang_up_watch_.Reset();
  if (link_) link_->Flush();
}

Link* CallerLink::Active() {
  if (port_number_ == 0) return nullptr;
  if (link_ && link_port_ == port_number_) return link_.get();
  // Another port: what the old link still holds goes out first, and the old
  // device is closed before the new one is opened (it may be the same one).
  if (link_) {
    link_->Flush();
    hang_up_watch_.Reset();
    link_.reset();
    link_port_ = 0;
  }
  std::string error;
  std::unique_ptr<Link> link = opener_ ? opener_(port_number_, &error) : nullptr;
  if (!link) {
    if (error.empty()) error = "COM" + std::to_string(port_number_) + ": no link to the caller";
    console_.GetServices().end->End(1, error);
  }
  link_ = std::move(link);
  link_port_ = port_number_;
  if (stall_ms_ > 0) link_->SetStallLimit(stall_ms_, on_stall_);
  // A caller who hangs up during a pause (music, the title animation) is
  // noticed at once, not when the pause is over.
  hang_up_watch_ =
      console_.WatchForHangUp(link_->WaitHandle(), [link = link_.get()] { link->CheckHangUp(); });
  return link_.get();
}

void CallerLink::SendRemote(std::uint8_t byte) {
  if (Link* link = Active()) link->Send(byte);
}

void CallerLink::SendRemote(const std::uint8_t* bytes, std::size_t n) {
  if (Link* link = Active()) link->Send(bytes, n);
}

bool CallerLink::ReadsUtf8() {
  Link* link = Active();
  return link != nullptr && link->ReadsUtf8();
}

std::uint8_t* CallerLink::Room(std::size_t least, std::size_t* size) {
  Link* link = Active();
  return link != nullptr ? link->Room(least, size) : nullptr;
}

bool CallerLink::RemoteCharReady() {
  Link* link = Active();
  return link != nullptr && link->CharReady();
}

std::uint8_t CallerLink::RemoteReadChar() {
  Link* link = Active();
  // No port never has a byte; callers only read after RemoteCharReady.
  if (link == nullptr) return 0;
  // A read that has to wait is a wait like any other: the caller must have
  // everything we sent, and the sysop's mirror must be current.
  if (!link->CharReady()) console_.BeforeWait();
  return link->ReadChar();
}

void CallerLink::Flush() {
  if (link_) link_->Flush();
}

void CallerLink::SetStallLimit(std::uint32_t ms, std::function<void()> on_stall) {
  stall_ms_ = ms;
  on_stall_ = std::move(on_stall);
  if (link_) link_->SetStallLimit(stall_ms_, on_stall_);
}

int CallerLink::WaitHandle() {
  const Link* link = Active();
  return link != nullptr ? link->WaitHandle() : -1;
}

std::uint32_t CallerLink::HangUpCheckMs() {
  const Link* link = Active();
  return link != nullptr ? link->HangUpCheckMs() : 0;
}

void CallerLink::CheckHangUp() {
  if (Link* link = Active()) link->CheckHangUp();
}

}  // namespace mivo
