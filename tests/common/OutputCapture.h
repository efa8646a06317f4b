#ifndef QUARVEL_TESTS_OUTPUTCAPTURE_H
#define QUARVEL_TESTS_OUTPUTCAPTURE_H

// Collects what the library prints, and counts its flushes, while it lives.
// Shared by the native tests of every area.

#include <cstddef>
#include <string>

#include "quarvel/qvoutput.h"

namespace qvtest {

class OutputCapture {
 public:
  OutputCapture() {
    Buffer().clear();
    FlushCount() = 0;
    quarvel::QVSetOutputSink(&kSink);
  }
  ~OutputCapture() { quarvel::QVSetOutputSink(nullptr); }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  const std::string& Text() const { return Buffer(); }
  // The text so far; the capture then starts again from nothing.
  std::string Take() {
    std::string text;
    text.swap(Buffer());
    return text;
  }
  int Flushes() const { return FlushCount(); }

 private:
  static std::string& Buffer() {
    static std::string text;
    return text;
  }
  static int& FlushCount() {
    static int n = 0;
    return n;
  }
  static void Write(const char* data, std::size_t size) { Buffer().append(data, size); }
  static void Flush() { ++FlushCount(); }
  static constexpr quarvel::QVOutputSink kSink{Write, Flush};
};

}  // namespace qvtest

#endif
