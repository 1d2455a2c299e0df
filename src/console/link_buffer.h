// The caller's link buffers, the same on every platform: output gathered in
// a 32 KiB buffer and written when it fills or at a flush, input read in
// blocks. Core is the platform's link state, with
//   std::vector<std::uint8_t> out; std::uint8_t in[]; std::size_t in_pos, in_len;
//   bool hung_up; void WriteOut(const std::uint8_t*, std::size_t, int);
//   void Flush(); bool Fill(bool wait);
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivo {

constexpr std::size_t kOutputBufferSize = 32 * 1024;

template <typename Core>
void SendBuffered(Core& c, const std::uint8_t* bytes, std::size_t n) {
  if (c.hung_up) return;
  if (n == 1 && c.out.size() + 1 < kOutputBufferSize) {
    c.out.push_back(*bytes);  // pages go out one byte at a time
    return;
  }
  while (n > 0) {
    if (c.out.empty() && n >= kOutputBufferSize) {
      // A large block needs no copy: it goes out as it is.
      c.WriteOut(bytes, n, -1);
      return;
    }
    const std::size_t room = kOutputBufferSize - c.out.size();
    const std::size_t take = n < room ? n : room;
    c.out.insert(c.out.end(), bytes, bytes + take);
    bytes += take;
    n -= take;
    if (c.out.size() >= kOutputBufferSize) c.Flush();
  }
}

template <typename Core>
bool CharBuffered(Core& c) {
  return c.in_pos < c.in_len || c.Fill(false);
}

template <typename Core>
std::uint8_t ReadBuffered(Core& c) {
  if (c.in_pos >= c.in_len) {
    c.Flush();  // the caller must see everything before we wait for an answer
    while (!c.Fill(true)) {
    }
  }
  return c.in[c.in_pos++];
}

}  // namespace mivo
