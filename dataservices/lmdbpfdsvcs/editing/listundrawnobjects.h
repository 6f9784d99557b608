#pragma once
/// The plant objects of a class that no diagram draws ("RadAzuDiagram::ListUndrawnObjects"),
/// the objects an import reused for a diagram ("RadAzuDiagram::UseExistingObjects") and the
/// replacement of one plant object by another ("RadAzuDiagram::ReplaceObject"):
///
///   <Objects Class="Pipe"/>
///   <UseExisting ServerReference="2" Status="1"/>
///   <Replace From="7" To="70"/>

#include "com/bstr.h"
#include "objectdb/objectdb.h"

class Main;

/// Writes the group "Objects" with a leaf "Object" {Name, OID} for each instance of the class
/// (the enumerator's order) whose Representations holds no value; a name that is no class gives
/// the group empty. Raises a failing call, and E_POINTER for an enumerated value that is no object.
void WriteUndrawnObjects(Main& main, const OLECHAR* className);

namespace LMDBPFDSvcs {
/// Moves the objects of the old object's relation onto the new object's relation of that name,
/// last value first, passing over unset positions: each is detached first when detach is set,
/// then added to the new object's relation, then taken out of the old one when remove is set.
/// E_POINTER when either object lacks the relation (the new one only matters when something
/// moves); a failure is answered with its error object.
HRESULT MoveChildren(ComPtr<LMObject> oldObject, ComPtr<LMObject> newObject, const OLECHAR* relation, bool detach,
                     bool remove);
} // namespace LMDBPFDSvcs
