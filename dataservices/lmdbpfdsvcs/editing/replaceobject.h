#pragma once
/// The replacement of one plant object by another ("RadAzuDiagram::ReplaceObject"):
///
///   <Replace From="7" To="70"/>

#include "objectdb/objectdb.h"

namespace LMDBPFDSvcs {
/// Moves the objects of the old object's relation onto the new object's relation of that name,
/// last value first, passing over unset positions: each is detached first when detach is set,
/// then added to the new object's relation, then taken out of the old one when remove is set.
/// E_POINTER when either object lacks the relation (the new one only matters when something
/// moves); a failure is answered with its error object.
HRESULT MoveChildren(ComPtr<LMObject> oldObject, ComPtr<LMObject> newObject, const OLECHAR* relation, bool detach,
                     bool remove);
} // namespace LMDBPFDSvcs
