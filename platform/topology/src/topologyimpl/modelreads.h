#pragma once
/// The reads the object model's rules share (modelreads.cpp): the live objects an attribute holds,
/// its first text.

#include <string_view>
#include <vector>
#include "objectdb/store.h"

namespace topology {

/// Whether the id names a live object of the class (one being deleted counts as gone).
bool IsLive(const objectdb::Store& store, objectdb::ObjectId id, const objectdb::ClassDef* cls);
/// The base values of the attribute; null for a class without it or an object being deleted.
const objectdb::ValueList* BaseValues(const objectdb::ObjectRecord* o, std::u16string_view attribute);
/// The live objects an object attribute of the object holds (base values), in order.
std::vector<objectdb::ObjectId> Listed(const objectdb::Store& store, objectdb::ObjectId id, std::u16string_view attribute);
/// The first of them, or 0.
objectdb::ObjectId Held(const objectdb::Store& store, objectdb::ObjectId id, std::u16string_view attribute);

/// The first base value of the attribute as text; empty for none.
std::u16string Text(const objectdb::Store& store, objectdb::ObjectId id, std::u16string_view attribute);
/// An object as a rule's text names it: "V-101 (4)", its class's name for a nameless one, or
/// "nothing".
std::u16string Named(const objectdb::Store& store, objectdb::ObjectId id);
/// Sorts the ids and keeps each once: what a keeper settles, each object once and in id order.
void SortUnique(std::vector<objectdb::ObjectId>& ids);

} // namespace topology
