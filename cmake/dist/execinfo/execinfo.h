// backtrace(3) and backtrace_symbols_fd(3) for the static Linux build: musl,
// which it links, has neither; glibc and macOS declare them here.
#ifndef DROVIX_DIST_EXECINFO_H
#define DROVIX_DIST_EXECINFO_H

#ifdef __cplusplus
extern "C" {
#endif

int backtrace(void** buffer, int size);
void backtrace_symbols_fd(void* const* buffer, int size, int fd);

#ifdef __cplusplus
}
#endif

#endif
