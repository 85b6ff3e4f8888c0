// Waiting for a condition instead of sleeping before an assertion.
#pragma once

#include <chrono>
#include <functional>

// Whether `predicate` holds before `deadline` passes, asked every few
// milliseconds; it is asked once more at the end.
bool Eventually(const std::function<bool()>& predicate, std::chrono::milliseconds deadline);
