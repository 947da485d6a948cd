#pragma once
// Reading and writing through readers and writers: into and from JSON values, and into JSON text.

#include <any>
#include <string>

#include "tolvo/AstTransformer.hpp"
#include "tolvo/StringRenderer.hpp"
#include "tolvo/Value.hpp"
#include "vestrel/ReaderWriter.hpp"

namespace vestrel {

// Reads a T from anything that can walk itself into a visitor (a JSON value).
template <typename T>
T read(Reader<T>& reader, const core::Readable& source) {
  return std::any_cast<T>(source.transform(reader));
}

// The JSON value of a T.
template <typename T>
tolvo::Value writeJs(const Writer<T>& writer, const T& value) {
  return std::any_cast<tolvo::Value>(writer.write(tolvo::Value::companion(), value));
}

// The JSON text of a T.
template <typename T>
std::string write(const Writer<T>& writer, const T& value, int indent = -1, bool escapeUnicode = false) {
  tolvo::StringRenderer renderer(indent, escapeUnicode);
  writer.write(renderer, value);
  return renderer.output();
}

}  // namespace vestrel
