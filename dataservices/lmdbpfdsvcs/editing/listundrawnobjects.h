#pragma once
/// The plant objects of a class that no diagram draws ("RadAzuDiagram::ListUndrawnObjects"):
///
///   <Objects Class="Pipe"/>

#include "com/bstr.h"
#include "objectdb/objectdb.h"

class Main;

/// Writes the group "Objects" with a leaf "Object" {Name, OID} for each instance of the class
/// (the enumerator's order) whose Representations holds no value; a name that is no class gives
/// the group empty. Raises a failing call, and E_POINTER for an enumerated value that is no object.
void WriteUndrawnObjects(Main& main, const OLECHAR* className);
