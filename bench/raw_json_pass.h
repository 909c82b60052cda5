#pragma once

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <string>

namespace hazeboard::bench {

// The least reading of a reply: a raw RapidJSON SAX validating pass.
inline bool IsJson(const std::string& bytes) {
  rapidjson::MemoryStream stream(bytes.data(), bytes.size());
  rapidjson::BaseReaderHandler<> handler;
  rapidjson::Reader reader;
  return !reader.Parse<rapidjson::kParseValidateEncodingFlag>(stream, handler).IsError();
}

}  // namespace hazeboard::bench
