#pragma once
// What the stockpile requests share beside the entry frame of the management requests: a
// constant text written whole, a class method run without arguments, the host's settings, and the
// walk over the Name attributes of the view tabs' elements.

#include <functional>
#include "com/bstr.h"
#include "host/lmdbquery.h"
#include "lmcomexception.h"
#include "com/variant.h"
#include "msxml/msxml.h"
#include "objectdb/objectdb.h"

class Main;

namespace lmstockpile {

/// Hands a constant text to the request's writer unchanged; answers WriteText's result.
HRESULT WriteConstantText(LMComException& scope, Main& main, const OLECHAR* text);

/// Runs the method of that name of the object's class with no arguments, its answer in result;
/// false, with nothing run, when the class has none. Failures are raised.
bool InvokeClassMethod(LMComException& scope, LMObject* object, const OLECHAR* method, CComVariant& result);

/// The host's settings, or null when the host offers none; a failed request is raised, and
/// E_UNEXPECTED before Main is initialised.
ComPtr<LMQSettings> HostSettings(LMComException& scope, Main& main);

/// The path of the site's view tabs file; empty when it has none. A setting that cannot be read
/// counts as none: the built-in views still serve.
CComBSTR ViewTabsPath(LMQSettings* settings);

/// Calls visit(child, its Name) for each child element of parent that has a Name attribute, in
/// order, until visit answers false. Comments, processing instructions and text between the
/// elements are passed over: a site's file may hold them anywhere. Failures are raised.
void ForEachNamedChild(LMComException& scope, IXMLDOMNode* parent,
                       const std::function<bool(IXMLDOMElement*, BSTR)>& visit);

/// The first child element of parent whose Name equals name, ignoring case; null when none does.
ComPtr<IXMLDOMElement> FindNamedChild(LMComException& scope, IXMLDOMNode* parent, const OLECHAR* name);

} // namespace lmstockpile
