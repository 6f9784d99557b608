#pragma once
// "RadAzuDiagram::ListDrawingTemplates": the drawing templates (the built-in "PFD", "PPID" and
// "Sim", then the classes below "DrawingTemplate") with what each is based on, its sheet size and
// the conversion targets its file in the template folder names.

#include <vector>
#include "com/bstr.h"
#include "lmcomexception.h"
#include "msxml/msxml.h"
#include "objectdb/objectdb.h"

class Main;

namespace LMDBPFDSvcs {
/// Builds the listing into the document (a DOMDocument60 as IUnknown): a root "DrawingTemplates"
/// with one "Template" per template, all siblings. A failure is answered with its error object
/// set, the document then without a root.
HRESULT EnumDrawingTemplates(Main& main, IUnknown* document);
} // namespace LMDBPFDSvcs

/// A new DOM document for a listing; E_FAIL or the creation's failure "Failed to create DOM
/// document" when there is none.
ComPtr<IXMLDOMDocument2> NewListingDocument(LMComException& scope);

/// Appends a built-in's Template element (Name, BasedOn, ConversionTargets) to parent.
void BuiltInTemplate(IXMLDOMDocument2* document, IXMLDOMElement* parent, const OLECHAR* name,
                     const OLECHAR* basedOn, BSTR conversionTargets);

/// Appends the Template element of the class (its Name; when it yields an instance, also BasedOn,
/// ConversionTargets and SheetSize), then those of its subclasses, depth first, under the same
/// parent.
void WriteDrawingTemplate(IXMLDOMDocument2* document, IXMLDOMElement* parent, LMClass* cls,
                          BSTR folder);

/// The Target of each SymbolMap child of the root of the file folder + name + ".xml", joined with
/// ";" (written before every SymbolMap but the first). Empty without a folder, and for a file
/// that is missing, not well-formed or without a root. Only a failed DOM creation is raised.
void GetTemplateConversionTargets(CComBSTR folder, const OLECHAR* name, CComBSTR& conversionTargets);

/// The host's drawing-template folder; empty when the host has no template store. A failed
/// host call is raised.
CComBSTR DrawingTemplateFolder(LMComException& scope, Main& main);
