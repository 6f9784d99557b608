#pragma once
/// Diagram construction: the drawing templates that choose a diagram's class, and the text of the
/// automation method's strName. The construction itself is Main's (Main::CreateDiagram,
/// Main::ConstructSingleDiagram, Main::ConstructSharedDiagram).

#include "com/bstr.h"
#include "objectdb/objectdb.h"

class Main;

/// Whether a drawing template of exactly that name exists: a class below "DrawingTemplate", at
/// any depth ("DrawingTemplate" itself never matches); templateClass receives it. The names are
/// compared with letter case, unlike the class library's own lookup.
bool FindDrawingTemplate(Main& main, const OLECHAR* className, ComPtr<LMClass>& templateClass);

/// The search of FindDrawingTemplate below cls: depth first, each subclass's own subclasses before
/// its next sibling.
bool FindDrawingTemplateClass(const OLECHAR* className, LMClass* cls, ComPtr<LMClass>& templateClass);

/// The diagram name and class an automation strName carries: the text before its first line feed
/// is the name, the text after it the class, without the later line feeds other than one that
/// directly follows a line feed. Without a line feed the whole text is the name and the class is
/// empty; a null text gives a null name.
struct DiagramNameAndClass {
    CComBSTR name;
    CComBSTR diagramClass;
};
DiagramNameAndClass SplitDiagramNameAndClass(const OLECHAR* text);
