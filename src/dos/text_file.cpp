// Text files with DOS semantics on either platform, over its file handles
// (file_handle.h): reads through a small buffer (a large block straight into
// the caller's), the text ending in front of a 1Ah, writes gathered in a
// larger one, and a replacement written beside its name and renamed over it
// only once it is whole and on the disk.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/file_handle.h"
#include "dos/text_lines.h"

namespace mivo {
namespace {

constexpr std::size_t kWriteBufferSize = 64 * 1024;
// Reading: configuration and drop files are a few lines, and blocks of text
// (pages) are read straight into the caller's block.
constexpr std::size_t kReadBufferSize = 4096;
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;

[[noreturn]] void Fail(int dos_code) { throw RunTimeError(dos_code); }

}  // namespace

struct TextFileParts {
  // A handle just opened taken in; a file for reading gets its buffer at the
  // first read.
  static void Start(TextFile& f, int handle, bool writing) {
    f.handle_ = handle;
    f.writing_ = writing;
    f.at_eof_ = false;
    f.buffer_.resize(writing ? kWriteBufferSize : 0);
    f.pos_ = f.len_ = f.out_len_ = 0;
    f.past_start_ = false;
    f.temp_path_.reset();
    f.final_path_.clear();
  }

  // The handle closed, a replacement not yet renamed removed (the old file
  // stays as it was), and the file as a closed one: no memory kept.
  static void Discard(TextFile& f) {
    if (f.handle_ >= 0) file_handle::Close(f.handle_);
    f.handle_ = file_handle::kNone;
    if (f.temp_path_) {
      if (!f.temp_path_->empty()) file_handle::Remove(*f.temp_path_);
      Kept(f);
    }
    f.writing_ = false;
    f.at_eof_ = false;
    f.pos_ = f.len_ = f.out_len_ = 0;
    f.past_start_ = false;
    std::vector<std::uint8_t>().swap(f.buffer_);
    f.final_path_.clear();
  }

  // The replacement has its name (or is gone): the program's end has nothing
  // left to remove.
  static void Kept(TextFile& f) {
    f.temp_path_->clear();
    f.temp_path_.reset();
  }

  static void Flush(TextFile& f) {
    if (f.out_len_ == 0) return;
    const int rc = file_handle::WriteAll(f.handle_, f.buffer_.data(), f.out_len_);
    f.out_len_ = 0;
    if (rc != 0) {
      Discard(f);
      Fail(rc);
    }
  }

  // One read of up to size bytes into to; 0 at the end of the file.
  static std::size_t ReadSome(TextFile& f, std::uint8_t* to, std::size_t size) {
    std::size_t got = 0;
    if (const int rc = file_handle::Read(f.handle_, to, size, &got); rc != 0) Fail(rc);
    return got;
  }

  static std::size_t ReadBlock(TextFile& f, std::uint8_t* out, std::size_t max) {
    if (f.pos_ >= f.len_ && max >= kReadBufferSize && f.handle_ >= 0 && !f.writing_ && !f.at_eof_) {
      // Straight into out, no copy; what follows a 1Ah is kept back as unread.
      f.past_start_ = true;
      const std::size_t n = ReadSome(f, out, max);
      if (n == 0) {
        f.at_eof_ = true;
        return 0;
      }
      const void* eof = std::memchr(out, kEndOfText, n);
      if (eof == nullptr) return n;
      const auto text = static_cast<std::size_t>(static_cast<const std::uint8_t*>(eof) - out);
      f.buffer_.assign(out + text, out + n);
      f.pos_ = 0;
      f.len_ = n - text;
      return text;
    }
    if (f.pos_ >= f.len_ && !FillBuffer(f)) return 0;
    const std::uint8_t* from = f.buffer_.data() + f.pos_;
    std::size_t n = std::min(max, f.len_ - f.pos_);
    if (const void* eof = std::memchr(from, kEndOfText, n))
      n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(eof) - from);
    std::memcpy(out, from, n);
    f.pos_ += n;
    return n;
  }

  static CountedString Line(TextFile& f) {
    struct Bytes {
      TextFile& f;
      bool More() { return f.pos_ < f.len_ || FillBuffer(f); }
      std::uint8_t Peek() const { return f.buffer_[f.pos_]; }
      void Skip() { ++f.pos_; }
    } bytes{f};
    if (!f.past_start_ && f.pos_ == 0 && bytes.More())
      f.pos_ += ByteOrderMarkLength(
          std::string_view(reinterpret_cast<const char*>(f.buffer_.data()), f.len_));
    return ReadTextLine(bytes);
  }

  static void Write(TextFile& f, std::string_view text) {
    if (f.handle_ < 0) Fail(kFileNotOpen);
    if (!f.writing_) Fail(kNotOpenForOutput);
    while (!text.empty()) {
      if (f.out_len_ == f.buffer_.size()) Flush(f);
      const std::size_t n = std::min(text.size(), f.buffer_.size() - f.out_len_);
      std::memcpy(f.buffer_.data() + f.out_len_, text.data(), n);
      f.out_len_ += n;
      text.remove_prefix(n);
    }
  }

  static void Close(TextFile& f) {
    if (f.handle_ < 0) return;
    if (!f.writing_) {
      Discard(f);
      return;
    }
    Flush(f);
    int rc = 0;
    if (!f.temp_path_) {
      rc = file_handle::Close(std::exchange(f.handle_, file_handle::kNone));
    } else {
      // The new contents must be on disk before the name points at them.
      rc = file_handle::Sync(f.handle_);
      const int closed = file_handle::Close(std::exchange(f.handle_, file_handle::kNone));
      if (rc == 0) rc = closed;
      if (rc == 0) rc = file_handle::Rename(*f.temp_path_, f.final_path_);
      if (rc == 0) Kept(f);
    }
    Discard(f);
    if (rc != 0) Fail(rc);
  }

  // Whatever is written and not yet gone out goes out without complaint; a
  // replacement never closed is thrown away with the old file untouched.
  static void Destroy(TextFile& f) {
    if (f.handle_ < 0) return;
    if (f.writing_ && !f.temp_path_ && f.out_len_ > 0)
      file_handle::WriteAll(f.handle_, f.buffer_.data(), f.out_len_);
    Discard(f);
  }

  static void Replace(TextFile& f, const CountedString& name, ProgramEnd& end) {
    file_handle::Beside beside;
    if (const int rc = file_handle::CreateBeside(name, &beside); rc != 0) Fail(rc);
    if (beside.temp.empty()) {  // a device or pipe: written directly
      Start(f, beside.handle, true);
      return;
    }
    auto pending = std::make_shared<std::string>(std::move(beside.temp));
    end.AtEnd([weak = std::weak_ptr<std::string>(pending)] {
      if (auto path = weak.lock(); path && !path->empty()) file_handle::Remove(*path);
    });
    Start(f, beside.handle, true);
    f.temp_path_ = std::move(pending);
    f.final_path_ = std::move(beside.target);
  }
};

TextFile::~TextFile() { TextFileParts::Destroy(*this); }

bool FillBuffer(TextFile& f) {
  if (f.handle_ < 0) Fail(kFileNotOpen);
  if (f.writing_) Fail(kNotOpenForInput);
  if (f.at_eof_) return false;
  if (f.len_ > 0) f.past_start_ = true;
  if (f.buffer_.size() < kReadBufferSize) f.buffer_.resize(kReadBufferSize);
  f.len_ = TextFileParts::ReadSome(f, f.buffer_.data(), kReadBufferSize);
  f.pos_ = 0;
  if (f.len_ == 0) f.at_eof_ = true;
  return f.len_ != 0;
}

int OpenText(TextFile& f, const CountedString& name) {
  if (f.IsOpen()) CloseText(f);
  int handle = file_handle::kNone;
  if (const int rc = file_handle::OpenForReading(name, &handle); rc != 0) return rc;
  TextFileParts::Start(f, handle, false);
  return 0;
}

void CreateText(TextFile& f, const CountedString& name) {
  if (f.IsOpen()) CloseText(f);
  int handle = file_handle::kNone;
  if (const int rc = file_handle::CreateForWriting(name, &handle); rc != 0) Fail(rc);
  TextFileParts::Start(f, handle, true);
}

void CreateTextReplacing(TextFile& f, const CountedString& name, ProgramEnd& end) {
  if (f.IsOpen()) CloseText(f);
  TextFileParts::Replace(f, name, end);
}

CountedString ReadLine(TextFile& f) { return TextFileParts::Line(f); }

std::size_t ReadTextBlock(TextFile& f, std::uint8_t* out, std::size_t max) {
  return TextFileParts::ReadBlock(f, out, max);
}

void WriteText(TextFile& f, std::string_view text) { TextFileParts::Write(f, text); }

void WriteLineEnd(TextFile& f) { WriteText(f, std::string_view("\r\n", 2)); }

void CloseText(TextFile& f) { TextFileParts::Close(f); }

std::string file_handle::BesidePrefix(const std::string& target, const char* separators) {
  const std::size_t slash = target.find_last_of(separators);
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return dir + "." + base.substr(0, 200) + ".";
}

}  // namespace mivo
