// The program that owns the test programs' shared precompiled headers (cmake/LMTargets.cmake): it
// runs no test of its own.
#include <gtest/gtest.h>
