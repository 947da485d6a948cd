#pragma once
// Shared helpers of the client side: the dot-file reader, the byte-exact writers of the initialisation
// message, and the selection of the process properties that travel to the engine.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zarn::client {

// Where the message writers put their bytes: an output stream of the connection (or a test buffer).
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(const char* data, std::size_t size) = 0;
  virtual void flush() = 0;
};

// An output sink over a file descriptor (a connection) that collects what is written and sends it in one
// piece at each flush.
class BufferedFdSink final : public OutputSink {
 public:
  explicit BufferedFdSink(int fd) : fd_(fd) {}
  void write(const char* data, std::size_t size) override { buffer_.append(data, size); }
  // Sends everything collected; fails with an IOError.
  void flush() override;

 private:
  int fd_;
  std::string buffer_;
};

struct ClientUtil {
  // The argument lines of a dot file, each interpolated with the variables (ClientUtilOpts.cpp): none when
  // there is no such file. A file that is there but cannot be opened fails with an IOError naming it; a line
  // that holds a NUL character fails with a ZarnException naming the file and the line.
  static std::vector<std::string> readOptsFileLines(const std::filesystem::path& path,
                                                    const std::map<std::string, std::string>& variables);

  // Encoders of the initialisation message (ClientUtilWire.cpp).
  static void writeInt(OutputSink& out, std::int32_t value);
  static void writeString(OutputSink& out, const std::optional<std::string>& text);
  static void writeArgs(const std::vector<std::string>& args, OutputSink& out);
  static void writeMap(const std::map<std::string, std::string>& map, OutputSink& out);

  // The process properties that the user set, to forward to the engine (ClientUtilWire.cpp).
  static std::map<std::string, std::string> getUserSetProperties();
};

}  // namespace zarn::client
