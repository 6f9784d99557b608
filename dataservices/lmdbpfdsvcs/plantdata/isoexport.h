#pragma once
/// The plant data export ("RadAzuDiagram::GetISOExportData"): what its writers share beside the
/// methods of LMDBPFDXML. Both raise LMComException on failure.

#include <set>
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
    CComBSTR pipingClass; ///< the piping class the document gave, under "Specification"
    CComBSTR stockNumber;
};

/// Reads the first set named exactly "VNIInfo" of the object into info: each entry of the five
/// names replaces its text (a later entry the earlier), other names are ignored. False, info
/// untouched, when the object has no such set (or its class no GenericAttributes).
bool GetVNIInfo(Main& main, LMObject* object, VNIInfo& info);

/// The element Position (X, Y, Scale, Rotation and Symbol, the Display text) of the object's
/// first representation, as stored; nothing when it has none.
void WriteISOPosition(Main& main, LMObject* object);

/// Whether the object is a "PipeNode" that no pipe segment ends at.
bool IsISOFreePipeNode(Main& main, LMObject* object);

/// Adds to lines the ids of the signal and logic lines that end at the object and, through the
/// pipe nodes those lines end at, of the lines beyond them; each line is followed once.
void CollectISOSignalLines(Main& main, LMObject* object, std::set<LONG>& lines);

/// Into the group the caller has open: Connect (From and To, the ids of the items at the
/// connection's ends, 0 for none), then of its first representation on the schematic Start,
/// the kept bend points (Point) and End, as stored.
void WriteISOConnectionGeometry(Main& main, LMObject* connection, LONG schematicId);

/// Whether one of the object's representations lies on the schematic; an object drawn nowhere
/// counts as shown only when it is a "PipeTerminator".
bool IsISOShownOnDiagram(Main& main, LMObject* object, LONG schematicId);

/// The PipingClassDesignation of the object's PipeClass, the MaterialName of a piping class's
/// ConstructionMaterial and the MediumName of its FluidMedium; empty text when what they read
/// through is absent.
CComBSTR GetISOPipingClassDesignation(LMObject* object);
CComBSTR GetISOConstructionMaterial(LMObject* pipeClass);
CComBSTR GetISOFluidMedium(LMObject* pipeClass);

/// Whether a sheet connector is chosen at the connection's end ("StartLink" or "EndLink"): the
/// only one at a free end, or of a linked pair (looked at from the start only) the one on the
/// exported diagram; name is its name then (empty for an unnamed one), else empty.
bool GetISOSheetConnectorName(LMObject* connection, const OLECHAR* linkName, const VARIANT& serverReference,
                              CComBSTR& name);

/// Whether the connection's first representation ends, at that end, at a drawing connector
/// that represents the sheet connector with the id.
bool IsISOSheetConnectorAtEnd(LONG connectorId, LMObject* connection, const OLECHAR* linkName);

namespace isoexport {

/// The diagram id of the request's ServerReference text (0 when it is none).
LONG ServerReferenceId(const VARIANT& serverReference);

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
