// The benchmarks' precompiled headers are compiled for this empty program (CMakeLists.txt).
