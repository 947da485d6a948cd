#pragma once
// The record reader and writer of command results: an object of "command" (an array of texts), "exitCode"
// (a number) and "chunks" (an array of two-element arrays: "Left" or "Right" and the block's Base64 text).

#include <memory>

#include "fenk/Bytes.hpp"
#include "fenk/CommandResult.hpp"
#include "vestrel/ReaderWriter.hpp"
#include "vestrel/Types.hpp"

namespace zarn::api {

// bytes: the read-writer of the blocks inside the chunks.
std::shared_ptr<vestrel::Reader<fenk::CommandResult>> commandResultReader(
    const vestrel::Types& api, std::shared_ptr<vestrel::ReadWriter<fenk::Bytes>> bytes);
std::shared_ptr<vestrel::Writer<fenk::CommandResult>> commandResultWriter(
    const vestrel::Types& api, std::shared_ptr<vestrel::ReadWriter<fenk::Bytes>> bytes);

}  // namespace zarn::api
