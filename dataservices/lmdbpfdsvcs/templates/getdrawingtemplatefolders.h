#pragma once
// "RadAzuDiagram::GetDrawingTemplateFolders": hands the file of the drawing template a request
// names, in the host's drawing-template folder, to the answer.

#include "com/bstr.h"

class Main;

/// Hands folder + name + ".xml" to the request's ResponseWriter::AttachFile (flag VARIANT_FALSE;
/// its result is not looked at). A name holding "/", "\" or a NUL would reach past the folder:
/// E_INVALIDARG naming it, nothing attached. Without a template store nothing is attached.
void AttachDrawingTemplateFile(Main& main, const CComBSTR& name);
