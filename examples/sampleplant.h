#pragma once
/// The bundled sample plant: what lmqhost serves without --db.
///
/// A small cooling-water unit in the diagram set "Unit 100" (id 1): the process flow diagram
/// "PFD-100" (id 2) and the piping diagram "PID-101". Both draw the same three items of
/// equipment - the feed drum V-101, the pump P-101 and the cooler E-101 - with their nozzles,
/// the connections between them, tag labels (each 0.02 under its symbol, stored as an import
/// stores a symbol's label: X 0, Y -0.02 from the symbol, AttachX, AttachY the symbol's place),
/// a title block text box and a few markup shapes
/// (a revision cloud drawn as lines, a circle and a rectangle), drawn in the diagram's units:
/// metres (PFD-100 on a sheet A1 0.841 wide and 0.594 high, PID-101 on an A0 1.189 by 0.841; the
/// drum V-101 at 0.06, 0.12, the pump at 0.16, 0.06, the cooler at 0.28, 0.11) and radians (a
/// connector meets a symbol at a ConnectAngle of 1.5707963). The plant has two cases,
/// "Design" (1, the diagrams' default) and "Turndown" (2). Users are declared by the session
/// that uses the plant (examples/demo-session.xml): a designer, a viewer and a guest.
///
/// After Unit 100 (ids not fixed; find them by name) comes the expansion template "PumpSkid"
/// (TemplateName and ItemNumber "PumpSkid", CoreItem "Motor"). Its Items are the template item
/// "PumpSkid motor" (TemplateItemName "Motor", no ItemNumber, drawn in case 1 with the symbol
/// "Equipment\Drivers\Electric Motor.sym") and then "PumpSkid seal pot" ("SealPot", the symbol
/// "Equipment\Vessels\Seal Pot.sym", nozzles "PumpSkid seal pot/A" and ".../B" with NozzleMark
/// "A" and "B"); its one port "Drive" belongs to "Motor", on the "Left". The class view
/// "PumpSkidData" reads it.
///
/// Then the stream labels of PFD-100 (template "Stream Data", examples/templates): the streams
/// S-1, S-2 and S-3 carry stream data (S-1: case 1 298.15 K, 250000 Pa, 12.5 kg/s, case 2
/// 303.15 K; S-2: case 1 299.15 K, 450000 Pa, 12.5 kg/s; S-3: case 1 313.15 K, 400000 Pa,
/// 12.5 kg/s; each Phase "Liquid"). S-1's connector carries two label symbols (Cases 1 and 2),
/// S-2's and S-3's one each (Cases 1); each label symbol owns a label definition for each
/// diagram of the set (PFD-100 and PID-101) that binds its connection, in the unit set "SI" with
/// the units K and kPa.
///
/// Then comes the set "Unit 200" (id 86), whose sheet connectors are not linked yet, every
/// diagram in DefaultCase 1 and every connector "Out" in case 1. Piping systems "TW-200" (87)
/// and "OV-200" (88); the pump P-201 (89, CentrifugalPump) and the tank T-201 (90, Tank).
/// - "PFD-200" (91, flow diagram, frame 92): P-201's symbol (93); the stream "S-21 Transfer"
///   (94, in TW-200) drawn by the connector 95 from the pump (feature 96) to the sheet connector
///   "OPC-1" (100) at its End (feature 97), drawn by the drawing connector 101.
/// - "PFD-201" (102, flow diagram, frame 103): T-201's symbol (104); "S-22 Tank inlet" (105, in
///   TW-200) drawn by 106 from "OPC-2" (111, drawn by 112) at its Start (feature 107, at 0.1,
///   0.2) to the tank (feature 108, at 0.2, 0.15); "S-23 Overflow" (113, in OV-200) drawn by 114
///   with two bends from the tank (feature 115) to "OPC-3" (119, drawn by 120) at its End
///   (feature 116).
/// - "PID-200" (121, P&ID, frame 122): T-201's symbol (123); the pipe "200-TW-001" (124, its
///   segment 125) of the BasicPPIDConnection "200-TW-001" (126) drawn by 127 from the tank
///   (feature 128) to "OPC-4" (132, drawn by 133) at its End (feature 129).
/// Each connection has a StartLink and an EndLink (in that order, right after its connector's
/// features), whose Item is the equipment drawn at that end; each sheet connector names its
/// Connection and ThisDiagram, and the end feature of its drawing connector names that drawing
/// connector back.
///
/// Last of all, so that no id above moves, the tag labels' definitions: each of the six tag
/// labels (PFD-100's three, then PID-101's, in the order V-101, P-101, E-101) owns a label
/// definition for PFD-100 and one for PID-101, of the template "Equipment Tag" (its one field,
/// the item's number, bound to the item) in case 1 and the unit set "SI", as a real plant's tags
/// and tools/plantgen's have.

#include "objectdb/store.h"

/// Builds the sample plant into an empty store.
/// The sample's case "Design", the diagrams' default.
inline constexpr LONG kDesign = 1;

void BuildSamplePlant(objectdb::Store& store);

/// Builds the set "Unit 100" with its two diagrams and their items (ids 1 to 67), the first
/// part of the sample plant, into an empty store, then its tag labels' definitions.
void BuildUnit100(objectdb::Store& store);
