// setenv and unsetenv for tests built with mingw-w64, which has neither:
// forced into those tests with -include, so that they run unchanged.
#pragma once

#include <stdlib.h>

inline int setenv(const char *name, const char *value, int overwrite)
{
  if (!overwrite && getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}

// An empty value removes the variable.
inline int unsetenv(const char *name) { return _putenv_s(name, ""); }
