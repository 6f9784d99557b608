#pragma once
/// The bundled sample plant: what lmqhost serves without --db.
///
/// A small cooling-water unit in the diagram set "Unit 100" (id 1): the process flow diagram
/// "PFD-100" (id 2) and the piping diagram "PID-101". Both draw the same three items of
/// equipment - the feed drum V-101, the pump P-101 and the cooler E-101 - with their nozzles,
/// the connections between them, tag labels, a title block text box and a few markup shapes
/// (a revision cloud drawn as lines, a circle and a rectangle). The plant has two cases,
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
/// the units K and kPa. The tag labels keep no label definition.

#include "objectdb/store.h"

/// Builds the sample plant into an empty store.
void BuildSamplePlant(objectdb::Store& store);

/// Builds the set "Unit 100" with its two diagrams and their items (ids 1 to 67), the first
/// part of the sample plant, into an empty store.
void BuildUnit100(objectdb::Store& store);
