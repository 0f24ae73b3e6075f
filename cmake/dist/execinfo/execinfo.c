#include "execinfo.h"

#include <stdio.h>
#include <unwind.h>

/// The frames collected so far, into the caller's buffer.
struct Frames {
  void** buffer;
  int size;
  int count;
};

static _Unwind_Reason_Code collectFrame(struct _Unwind_Context* context, void* arg) {
  struct Frames* frames = arg;
  if (frames->count == frames->size) return _URC_END_OF_STACK;
  frames->buffer[frames->count++] = (void*)_Unwind_GetIP(context);
  return _URC_NO_REASON;
}

/// The return addresses on the stack, from the unwinder that libc++ links.
int backtrace(void** buffer, int size) {
  struct Frames frames = {buffer, size, 0};
  if (size > 0) _Unwind_Backtrace(collectFrame, &frames);
  return frames.count;
}

/// One address a line, as glibc writes a frame it has no symbol for: a
/// stripped static executable has no symbol table to name them by.
void backtrace_symbols_fd(void* const* buffer, int size, int fd) {
  for (int i = 0; i < size; ++i) dprintf(fd, "[%p]\n", buffer[i]);
}
