#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "text/utf_convert.h"

namespace hazeboard {

// UTF-16 text read as its UTF-8 form (Utf16ToUtf8's), a slice at a time, so a reader of UTF-8
// bytes can take it without a whole copy. Shaped as a RapidJSON input stream: Peek gives '\0'
// at the end.
class Utf16AsUtf8Stream final {
 public:
  using Ch = char;

  explicit Utf16AsUtf8Stream(std::u16string_view text) : rest_(text) { Refill(); }
  Utf16AsUtf8Stream(const Utf16AsUtf8Stream&) = delete;
  Utf16AsUtf8Stream& operator=(const Utf16AsUtf8Stream&) = delete;

  Ch Peek() const { return next_ != end_ ? *next_ : '\0'; }
  Ch Take() {
    if (next_ == end_) return '\0';
    const Ch c = *next_++;
    if (next_ == end_) Refill();
    return c;
  }
  // Bytes taken so far.
  std::size_t Tell() const { return taken_ + static_cast<std::size_t>(next_ - buffer_.data()); }
  // Whether every byte has been taken.
  bool AtEnd() const { return next_ == end_; }

  // The reader writes to its input only when parsing in place, which this stream cannot serve.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

 private:
  static constexpr std::size_t kSlice = 4096;

  void Refill() {
    taken_ += static_cast<std::size_t>(end_ - buffer_.data());
    const std::u16string_view slice = Utf16Slice(rest_, kSlice);
    rest_.remove_prefix(slice.size());
    next_ = buffer_.data();
    end_ = WriteUtf8(slice, buffer_.data());
  }

  std::u16string_view rest_;
  // A slice may take one more unit to keep a pair whole.
  std::array<char, (kSlice + 1) * kMaxUtf8PerUtf16> buffer_;
  const char* next_ = buffer_.data();
  const char* end_ = buffer_.data();
  std::size_t taken_ = 0;  // bytes of earlier slices
};

}  // namespace hazeboard
