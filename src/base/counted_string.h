// A text of at most 255 bytes: the one text type of the programs' own logic.
// Longer text is cut at 255 bytes wherever it is made or lengthened.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mivo {

class CountedString {
 public:
  static constexpr std::size_t kCapacity = 255;

  CountedString() = default;
  CountedString(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose
  CountedString(const char* text) : CountedString(std::string_view(text)) {}

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  bool full() const { return length_ == kCapacity; }
  const char* data() const { return bytes_.data(); }
  std::string_view view() const { return {bytes_.data(), length_}; }
  std::string str() const { return std::string(view()); }

  // 0-based byte access.
  std::uint8_t operator[](std::size_t i) const { return static_cast<std::uint8_t>(bytes_[i]); }

  // Appending to a full text does nothing.
  void push_back(std::uint8_t byte) {
    if (length_ < kCapacity) bytes_[length_++] = static_cast<char>(byte);
  }
  CountedString& operator+=(std::string_view text) {
    for (char c : text) push_back(static_cast<std::uint8_t>(c));
    return *this;
  }
  CountedString& operator+=(const CountedString& other) { return *this += other.view(); }
  CountedString& operator+=(const char* text) { return *this += std::string_view(text); }

  // Keeps the first n bytes; a larger n changes nothing.
  void Truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }
  void clear() { length_ = 0; }

  friend CountedString operator+(CountedString a, std::string_view b) { return a += b; }
  friend CountedString operator+(CountedString a, const CountedString& b) { return a += b; }
  friend CountedString operator+(CountedString a, const char* b) { return a += std::string_view(b); }
  friend CountedString operator+(const char* a, const CountedString& b) {
    return CountedString(a) += b;
  }
  friend bool operator==(const CountedString& a, const CountedString& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const CountedString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const CountedString& a, const char* b) {
    return a.view() == std::string_view(b);
  }

 private:
  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(text.size() < kCapacity ? text.size() : kCapacity);
    for (std::size_t i = 0; i < length_; ++i) bytes_[i] = text[i];
  }

  std::uint8_t length_ = 0;
  std::array<char, kCapacity> bytes_{};
};

// Decimal text without leading blanks or zeros; negative numbers get a minus sign.
CountedString DecimalText(long long value);

}  // namespace mivo
