// The classes' store of a service whose default place for classes, the
// store's classes/ folder, could not be opened at start (a read-only
// store): every operation fails as a lost database does, so that the class
// routes answer that classes are unavailable while conversions go on.
#pragma once

#include <string>

#include "class_store.h"
#include "sql_database.h"

class UnreachableClassStore : public ClassStore {
 public:
  explicit UnreachableClassStore(std::string why) : why_(std::move(why)) {}

  Found<MadeClass> Make(const NewClass&) override { throw Error(); }
  Found<ClassInfo> Class(std::string_view) override { throw Error(); }
  Found<ClassInfo> Join(std::string_view) override { throw Error(); }
  Found<HandInReceipt> HandIn(const NewHandIn&) override { throw Error(); }
  Found<std::vector<HandedIn>> HandIns(std::string_view, std::string_view,
                                       std::optional<ClassTime>) override {
    throw Error();
  }
  ClassFault SetOpen(std::string_view, std::string_view, bool) override { throw Error(); }
  ClassFault Delete(std::string_view, std::string_view) override { throw Error(); }
  unsigned Expire() override { throw Error(); }
  unsigned OpenClasses() override { throw Error(); }

 private:
  SqlError Error() const { return SqlError(why_); }
  std::string why_;
};
