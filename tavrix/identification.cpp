// Placeholder identification; replaced by run-time discovery.
#include "tavrix.h"

#define TAVRIX_STRINGIFY2(x) #x
#define TAVRIX_STRINGIFY(x) TAVRIX_STRINGIFY2(x)

int Revision(void) { return TAVRIX_REVISION; }
int Bitness(void) { return static_cast<int>(sizeof(void*) * 8); }
const char* DLLName(void) { return "Tavrix.xll"; }
const char* DLLDirectory(void) { return "."; }
const char* BuildDate(void) { return __DATE__; }
const char* CompilerVersion(void) { return "GCC " __VERSION__; }
const char* CPUName(void) { return "unknown"; }
const char* BuildConfiguration(void) { return TAVRIX_BUILD_CONFIGURATION; }
