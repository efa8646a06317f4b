#ifndef QUARVEL_QVOUTPUT_H
#define QUARVEL_QVOUTPUT_H

#include <cstddef>

// Every line the library prints goes through here. By default it is C stdio
// on stdout; an embedding (the Python module) installs its own sink so that
// the library's lines and the host's own output keep their order.
namespace quarvel {

struct QVOutputSink {
  void (*write)(const char* data, std::size_t size);
  void (*flush)();
};

void QVSetOutputSink(const QVOutputSink* sink);  // null restores stdio

void QVWrite(const char* data, std::size_t size);
void QVPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QVPuts(const char* text);  // text and a newline, as puts
void QVPutchar(char c);
void QVFlush();

}  // namespace quarvel

#endif
