#pragma once
// How a benchmark program ends: 0, or 1 on a wrong result or a failure, or kTargetMissed.

namespace bench {

/// The exit status of a program that missed a timing target and found nothing wrong: a timing is
/// judged by `bench/run` on a quiet machine, while the test command's brief runs stop only on a
/// wrong result or a failure.
constexpr int kTargetMissed = 3;

} // namespace bench
