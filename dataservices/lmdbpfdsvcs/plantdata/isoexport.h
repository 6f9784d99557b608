#pragma once
/// The plant data export ("RadAzuDiagram::GetISOExportData"): what its writers share beside the
/// methods of LMDBPFDXML. Both raise LMComException on failure.

#include "com/bstr.h"
#include "host/response.h"
#include "lmcomexception.h"
#include "objectdb/objectdb.h"

class Main;

/// The identity texts an import keeps in an item's generic attribute set "VNIInfo".
struct VNIInfo {
    CComBSTR componentClass;
    CComBSTR tagName;
    CComBSTR originalNode;
    CComBSTR specification;
    CComBSTR stockNumber;
};

/// Reads the first set named exactly "VNIInfo" of the object into info: each entry of the five
/// names replaces its text (a later entry the earlier), other names are ignored. False, info
/// untouched, when the object has no such set (or its class no GenericAttributes).
bool GetVNIInfo(Main& main, LMObject* object, VNIInfo& info);

/// The element Position (X, Y, Scale, Rotation and Symbol, the Display text) of the object's
/// first representation, as stored; nothing when it has none.
void WriteISOPosition(Main& main, LMObject* object);

namespace isoexport {

/// The response writer's calls with the literal names of the plant-information vocabulary; a
/// refusal is raised. A writer that gives no record answers null.
ComPtr<ResponseRecord> NewRecord(LMComException& scope, Main& main);
void SetField(LMComException& scope, ResponseRecord* record, const OLECHAR* name, const VARIANT& value);
void OpenGroup(LMComException& scope, Main& main, const OLECHAR* name, ResponseRecord* record);
void AddElement(LMComException& scope, Main& main, const OLECHAR* name, ResponseRecord* record);
void CloseGroup(LMComException& scope, Main& main);
/// Whether two texts are equal, letter case included (null is the empty text).
bool SameText(BSTR a, const OLECHAR* b);

} // namespace isoexport
