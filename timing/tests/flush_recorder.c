/* SPDX-License-Identifier: MIT */
/* Preloaded into tavrix_timing by the tests (LD_PRELOAD): wraps fflush and
 * appends, for every call, the stream and the file offset of its descriptor after
 * the flush to the file named by TAVRIX_TIMING_FLUSH_LOG. With standard output
 * and standard error sent to regular files, the offsets tell after which byte
 * of the report each flush happened. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int flush_function(FILE*);

__attribute__((visibility("default"))) int fflush(FILE* stream) {
  static flush_function* real_fflush = NULL;
  if (real_fflush == NULL) {
    void* symbol = dlsym(RTLD_NEXT, "fflush");
    memcpy(&real_fflush, &symbol, sizeof real_fflush);
  }
  const int result = real_fflush(stream);
  const char* log_path = getenv("TAVRIX_TIMING_FLUSH_LOG");
  if (log_path != NULL) {
    const char* name = stream == NULL ? "all" : stream == stdout ? "stdout" : stream == stderr ? "stderr" : "other";
    const long offset = stream == NULL ? -1L : (long)lseek(fileno(stream), 0, SEEK_CUR);
    char line[64];
    const int length = snprintf(line, sizeof line, "%s %ld\n", name, offset);
    const int log = open(log_path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (log >= 0) {
      if (write(log, line, (size_t)length) != length) abort();
      close(log);
    }
  }
  return result;
}
