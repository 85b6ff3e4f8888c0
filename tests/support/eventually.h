// Waiting for a condition instead of sleeping before an assertion.
#pragma once

#include <chrono>
#include <functional>

// Whether `predicate` holds before `deadline` passes, asked every `every`;
// it is asked once more at the end.
bool Eventually(const std::function<bool()>& predicate, std::chrono::milliseconds deadline,
                std::chrono::microseconds every = std::chrono::milliseconds(5));
