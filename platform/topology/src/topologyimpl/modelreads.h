#pragma once
/// The reads the object model's rules share (modelreads.cpp): the live objects an attribute holds.

#include <string_view>
#include <vector>
#include "objectdb/store.h"

namespace topology {

/// Whether the id names a live object of the class (one being deleted counts as gone).
bool IsLive(const objectdb::Store& store, objectdb::ObjectId id, const objectdb::ClassDef* cls);
/// The live objects an object attribute of the object holds (base values), in order.
std::vector<objectdb::ObjectId> Listed(const objectdb::Store& store, objectdb::ObjectId id, std::u16string_view attribute);
/// The first of them, or 0.
objectdb::ObjectId Held(const objectdb::Store& store, objectdb::ObjectId id, std::u16string_view attribute);

/// Sorts the ids and keeps each once: what a keeper settles, each object once and in id order.
void SortUnique(std::vector<objectdb::ObjectId>& ids);

} // namespace topology
