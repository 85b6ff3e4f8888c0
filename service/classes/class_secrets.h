// The random names and secrets of a class, and the hash by which the
// store knows a teacher's token without keeping it.
#pragma once

#include <string>
#include <string_view>

// `count` symbols of `alphabet`, each as likely as any other, from the
// kernel's random source (getrandom).
std::string RandomSymbols(std::string_view alphabet, size_t count);
std::string NewClassId();
std::string NewJoinCode();
// 128 random bits as 32 lower-case hex digits.
std::string NewTeacherToken();

// SHA-256 of the token, as 64 hex digits. A token holds 128 random bits,
// so a fast unsalted hash is enough: there is nothing to guess from it.
std::string TokenHash(std::string_view token);
// Whether two hashes are equal, taking the same time wherever they differ.
bool SameHash(std::string_view a, std::string_view b);
