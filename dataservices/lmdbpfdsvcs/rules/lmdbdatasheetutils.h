#pragma once
/// Datasheet pages and the node-to-object map. A holder (label definition, data view or
/// datasheet page) binds objects to the datasheet nodes of its template through two attributes:
/// NodeObjects, the distinct objects bound (1-based, a slot may be free), and NodeIndices, whose
/// value p+1 is the NodeObjects index of the object on the node at zero-based position p (unset,
/// or 0 or less: none). Unless said otherwise every function raises LMComException with the
/// failing call's HRESULT and error object; a null holder or out-parameter raises E_POINTER.

#include "com/comptr.h"
#include "containers.h"
#include "host/context.h"
#include "host/templates.h"
#include "objectdb/objectdb.h"
#include "variantutil.h"

// ---- The node-to-object map

/// The object bound to the node, or null.
ComPtr<LMObject> GetNodeObjects(LMObject* holder, LMDatasheetNode* node);
/// As GetNodeObjects, reading NodeObjects at the node's index plus offset (null past either end).
ComPtr<LMObject> GetNodeObjectAt(LMObject* holder, LONG offset, LMDatasheetNode* node);
/// The 1-based NodeObjects index of the object (the same database object), or -1; *position is
/// the zero-based node position of the first NodeIndices value naming that index, or -1.
LONG GetObjectNodePosition(LMObject* holder, LMObject* object, LONG* position);
/// Binds the object (null: none) to the node, freeing a NodeObjects slot no node names any more
/// and reusing the first free slot; the bindings of every node below it are cleared. A node whose
/// position has no NodeIndices value (negative, or the top of the range) raises DISP_E_BADINDEX.
void SetNodeObject(LMObject* holder, LMDatasheetNode* node, LMObject* object);
/// Binds the object to the last datasheet node of the template node whose class the object's
/// class is a kind of; false when none accepts it.
bool AssignNodeObject(LMObject* holder, LMQTemplateNode* templateNode, LMObject* object);

/// Element index (0-based, from the array's lower bound) of an array of objects or VARIANTs as
/// interface T. An element that holds no object gives E_FAIL (E_POINTER when it is null); a
/// failed query its HRESULT. Never raises.
template <class T>
HRESULT GetElementObject(const SafeArray1D& array, ULONG index, ComPtr<T>& object)
{
    object.Reset();
    CComVariant item;
    HRESULT hr = array.GetItem(index, &item);
    if (FAILED(hr)) return hr;
    if (item.vt != VT_DISPATCH && item.vt != VT_UNKNOWN && FAILED(item.ChangeType(VT_UNKNOWN))) return E_FAIL;
    if (!item.punkVal) return E_POINTER;
    return item.punkVal->QueryInterface(object.ReleaseAndGetAddressOf());
}

/// Whether the class is a kind of any class of the array (elements that are not classes are
/// skipped); false for a null class or array.
bool ClassMatchesAny(LMClass* cls, SAFEARRAY* classes);
/// The classes the template's class view accepts (a new array the caller destroys); null when
/// the template has no class view. A null out-parameter raises E_POINTER.
void GetCompatibleClasses(LMQTemplate* templ, SAFEARRAY** classes);

// ---- Datasheets and their pages

/// The page list of a schematic status (1 "CurrentPages" .. 4 "IssuedPages"); answers its value
/// count. Another status raises E_INVALIDARG "Invalid status".
LONG GetDatasheetPagesByStatus(LMObject* datasheet, LONG status, ComPtr<LMAttribute>& pages);
/// The template named by the page's (or datasheet's) TemplateId. No TemplateId raises E_FAIL
/// "Page has no recorded Template name" for a Page, "Datasheet has no recorded Template name"
/// otherwise.
void GetPageTemplate(LMQContext* context, LMObject* page, ComPtr<LMQTemplate>& templ);
/// The template page that the page's PageId names in its template.
void GetPageId(LMQContext* context, LMObject* page, ComPtr<LMQTemplatePage>& templatePage);
/// The objects bound on the page whose class the template accepts: the first one, and (when
/// further is given) the last one after it. A null first raises E_POINTER; no page: both null.
void GetPageCompatibleObjects(LMQContext* context, LMObject* page, LMQTemplate* templ, ComPtr<LMObject>* first,
                              ComPtr<LMObject>* further = nullptr);
/// Appends to list, in discovery order and once each, the compatible objects of the datasheet's
/// current pages (templ null: each page's own template).
void GetDatasheetPages(LMQContext* context, LMObject* datasheet, LMQTemplate* templ, PointerArray<LMObject>& list);
/// The datasheet's ActivePage (null when it has none, or its class no such attribute).
void GetActivePage(LMObject* datasheet, ComPtr<LMObject>& page);
/// The issued page of the frame that holds a page (kind 1: the object is the page; 2 and 3: the
/// object's active page) whose active page is that page; null when none. Another kind raises
/// E_INVALIDARG.
void FindIssuedDatasheetPage(LMObject* object, LONG kind, ComPtr<LMObject>& datasheet);
/// The datasheet's DocumentName (else its name), with the status prefix and case when asked.
void GetDatasheetTitle(LMQContext* context, LMObject* datasheet, CComBSTR& text, bool withStatus, LONG status);
/// "[Submitted] ", "[Checked] " or "[Issued] " + name + " (" + case name or "<Unknown>" + ")".
/// Answers the object store request's HRESULT; on its failure text has no case part.
HRESULT DatasheetStatusPrefix(LMQContext* context, const OLECHAR* name, LONG caseNumber, LONG status, CComBSTR& text);
/// The object's name, then ": " and its CreatedReason when it has one.
CComBSTR GetCreatedReason(LMObject* object);
/// Units value index+1 as text (empty when unset, or for an index no value can have).
void GetDatasheetUnits(LMObject* object, LONG index, CComBSTR& text);
/// Whether the object has a user entry; false when the users cannot be read.
bool DocumentHasUsers(LMObject* object);
