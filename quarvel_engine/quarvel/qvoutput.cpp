/*
 * Sends all printing through one replaceable sink, which falls back to C stdio, so the pointer is
 * not null when a writer uses it.
 */
#include "quarvel/qvoutput.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace quarvel {

namespace {

void StdioWrite(const char* data, std::size_t size) { std::fwrite(data, 1, size, stdout); }
void StdioFlush() { std::fflush(stdout); }

const QVOutputSink kStdioSink{StdioWrite, StdioFlush};
const QVOutputSink* g_sink = &kStdioSink;

}  // namespace

void QVSetOutputSink(const QVOutputSink* sink) { g_sink = sink ? sink : &kStdioSink; }

void QVWrite(const char* data, std::size_t size) { g_sink->write(data, size); }

void QVPrintf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf consumes args, so the second pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the terminating zero: 511 characters still fit the buffer, while 512 take the
  // heap path, where the string has room for 513.
  if (static_cast<std::size_t>(n) < sizeof buffer) {
    QVWrite(buffer, static_cast<std::size_t>(n));
  } else {
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, again);
    QVWrite(big.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
}

void QVPuts(const char* text) {
  QVWrite(text, std::strlen(text));
  QVWrite("\n", 1);
}

void QVPutchar(char c) { QVWrite(&c, 1); }

void QVFlush() { g_sink->flush(); }

}  // namespace quarvel
