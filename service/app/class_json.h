// What the class routes answer in JSON, as docs/openapi.json describes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "class_store.h"

// The links a class is reached by: the teacher's carries the token in
// its fragment, which no browser sends, so that it stays out of logs.
std::string TeacherLink(std::string_view origin, const MadeClass& made);
std::string PupilLink(std::string_view origin, const ClassInfo& info);

// A time as milliseconds since 1970, as the hand-ins' `since` takes it.
int64_t Milliseconds(ClassTime time);
ClassTime TimeOfMilliseconds(int64_t milliseconds);

// {"id", "title", "task", "startCode", "joinCode", "open", "made",
//  "expires", "pupils", "lastHandIn", "pupilLink", "handIns"}
std::string ClassJson(const ClassInfo& info, std::string_view origin);
// The class's JSON and "teacherToken" and "teacherLink", given once.
std::string MadeClassJson(const MadeClass& made, std::string_view origin);
// {"handIns": [{"pupil", "name", "code", "svg", "mistake", "count", "first",
//  "at"}], "next": N}: `next` is the `since` to ask with for later ones.
std::string HandInsJson(const std::vector<HandedIn>& handIns, int64_t next);
// {"name", "count", "at"}
std::string ReceiptJson(const HandInReceipt& receipt, std::string_view name);
