#include "query/json_member_text.h"

#include <rapidjson/encodings.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <optional>

#include "text/utf16_as_utf8_stream.h"

namespace hazeboard {
namespace {

using rapidjson::SizeType;

enum class ValueKind { Scalar, Object, Array };

// How far the reader has got with the top-level "retData" member.
enum class RetDataState { NotSeen, ValueNext, Inside, Done };

void AppendSeparator(std::string& out) {
  if (!out.empty() && out.back() != '[' && out.back() != '{' && out.back() != ':') {
    out.push_back(',');
  }
}

// Only the quote is escaped: the report drops quotes later, and everything else must show as
// the service sent it.
void AppendString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t quote = text.find('"'); quote != std::string_view::npos;
       quote = text.find('"')) {
    out.append(text.substr(0, quote)).append("\\\"");
    text.remove_prefix(quote + 1);
  }
  out.append(text).push_back('"');
}

// Renders retData's first members while the reader streams events. It keeps a depth counter
// instead of a stack, so any nesting depth costs no extra memory; the separator before a
// value follows from the last character already written.
class RetDataRenderer : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RetDataRenderer> {
 public:
  // With a limit, the renderer stops the reader at a container nested deeper than that.
  explicit RetDataRenderer(std::size_t depthLimit = SIZE_MAX) : depthLimit_(depthLimit) {}

  // Numbers arrive as RawNumber; a typed number event means the reader flags are wrong.
  bool Default() { return false; }

  bool Null() { return AppendScalar("null"); }
  bool Bool(bool value) { return AppendScalar(value ? "true" : "false"); }
  bool RawNumber(const char* text, SizeType length, bool) { return AppendScalar({text, length}); }
  bool String(const char* text, SizeType length, bool) {
    if (std::string* out = BeginValue(ValueKind::Scalar)) AppendString(*out, {text, length});
    return true;
  }

  bool StartObject() { return Open(ValueKind::Object, '{'); }
  bool EndObject(SizeType) { return Close('}'); }
  bool StartArray() { return Open(ValueKind::Array, '['); }
  bool EndArray(SizeType) { return Close(']'); }

  bool Key(const char* text, SizeType length, bool) {
    const std::string_view name(text, length);
    if (depth_ == 1) {
      if (state_ == RetDataState::NotSeen && name == "retData") state_ = RetDataState::ValueNext;
      return true;
    }
    if (depth_ == 2 && state_ == RetDataState::Inside && !retDataIsArray_) StartMember();
    if (current_ != nullptr) {
      AppendSeparator(*current_);
      AppendString(*current_, name);
      current_->push_back(':');
    }
    return true;
  }

  bool StoppedTooDeep() const { return stoppedTooDeep_; }

  // Meaningful only after the whole text parsed.
  RetDataMembers Result() && {
    if (!topIsObject_) return {ReportOutcome::NotAnObject, {}};
    // Only an object or array retData counts members.
    if (memberCount_ < kReportMemberCount) return {ReportOutcome::NoReport, {}};
    return {ReportOutcome::Report, std::move(texts_)};
  }

 private:
  // Returns where the value's text goes, or null when it is not part of a rendered member.
  std::string* BeginValue(ValueKind kind) {
    if (depth_ == 0) {
      topIsObject_ = kind == ValueKind::Object;
    } else if (depth_ == 1 && state_ == RetDataState::ValueNext) {
      retDataIsArray_ = kind == ValueKind::Array;
      state_ = kind == ValueKind::Scalar ? RetDataState::Done : RetDataState::Inside;
      return nullptr;
    } else if (depth_ == 2 && state_ == RetDataState::Inside && retDataIsArray_) {
      StartMember();
    }
    if (current_ != nullptr) AppendSeparator(*current_);
    return current_;
  }

  void StartMember() {
    const std::size_t index = memberCount_++;
    current_ = index < kReportMemberCount ? &texts_[index] : nullptr;
  }

  bool AppendScalar(std::string_view text) {
    if (std::string* out = BeginValue(ValueKind::Scalar)) out->append(text);
    return true;
  }

  bool Open(ValueKind kind, char bracket) {
    if (depth_ == depthLimit_) {
      stoppedTooDeep_ = true;
      return false;
    }
    if (std::string* out = BeginValue(kind)) out->push_back(bracket);
    ++depth_;
    return true;
  }

  bool Close(char bracket) {
    --depth_;
    if (depth_ == 1 && state_ == RetDataState::Inside) {
      state_ = RetDataState::Done;
      current_ = nullptr;
    } else if (current_ != nullptr) {
      current_->push_back(bracket);
    }
    return true;
  }

  std::size_t depthLimit_;
  bool stoppedTooDeep_ = false;
  std::size_t depth_ = 0;  // containers open around the next event
  bool topIsObject_ = false;
  RetDataState state_ = RetDataState::NotSeen;
  bool retDataIsArray_ = false;
  std::size_t memberCount_ = 0;
  std::array<std::string, kReportMemberCount> texts_;
  std::string* current_ = nullptr;
};

bool AtEnd(const rapidjson::MemoryStream& stream) { return stream.Tell() == stream.size_; }
bool AtEnd(const Utf16AsUtf8Stream& stream) { return stream.AtEnd(); }

RetDataMembers NoReport() { return {ReportOutcome::NoReport, {}}; }

// The recursive reader is much faster than the iterative one, but its stack grows with the
// nesting, so it reads only texts nested no deeper than this; a deeper text is read again from
// the start by the iterative reader, which survives any depth. Both accept the same texts.
constexpr std::size_t kRecursiveDepthLimit = 256;

template <unsigned kModeFlag, class Stream>
std::optional<RetDataMembers> TryReadFrom(Stream& stream, std::size_t depthLimit) {
  // Numbers as strings keep their literal text.
  constexpr unsigned kFlags =
      rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag | kModeFlag;
  RetDataRenderer renderer(depthLimit);
  rapidjson::Reader reader;
  const bool parsed = !reader.Parse<kFlags>(stream, renderer).IsError();
  if (renderer.StoppedTooDeep()) return std::nullopt;
  // The reader treats a NUL byte as the end of input, so it must have stopped at the real end.
  if (!parsed || !AtEnd(stream)) return NoReport();
  return std::move(renderer).Result();
}

// UTF-8 bytes as the reader's stream, made from the text like the UTF-16 one.
struct Utf8Stream : rapidjson::MemoryStream {
  explicit Utf8Stream(std::string_view text) : MemoryStream(text.data(), text.size()) {}
};

template <class Stream, class Text>
RetDataMembers ReadWith(Text json) {
  {
    Stream stream(json);
    if (auto members = TryReadFrom<rapidjson::kParseDefaultFlags>(stream, kRecursiveDepthLimit)) {
      return std::move(*members);
    }
  }
  Stream stream(json);
  return *TryReadFrom<rapidjson::kParseIterativeFlag>(stream, SIZE_MAX);
}

}  // namespace

RetDataMembers ReadRetDataMembers(std::string_view json) { return ReadWith<Utf8Stream>(json); }

RetDataMembers ReadRetDataMembers(std::u16string_view json) {
  return ReadWith<Utf16AsUtf8Stream>(json);
}

}  // namespace hazeboard
