#pragma once
/// The template store and its templates: label templates (nodes with fields, and the datasheet
/// nodes they bind objects to), datasheet templates (pages with fields and datasheet nodes) and
/// their class views. Other names that parts of the service give an operation are listed beside it.

#include "com/dispatch.h"
#include "com/safearray.h"
#include "host/hostobjects.h"

struct LMView;

/// The result of LMQTemplateStore::GetTemplate for an identifier the store does not hold, and
/// for nothing else: a caller that takes a missing template as no error tests for this code.
inline constexpr HRESULT LMQ_E_NOTEMPLATE = HR(0x8004B101);

/// A node of a template's object tree: a zero-based position, the class of the object bound to
/// it, and the nodes below it.
struct LMDatasheetNode : ComInterface<IDispatch, MakeGuid("2050B92E-E946-4717-ACE2-AC8DBC379FA2")> {
    /// The node's zero-based position within its template.
    virtual HRESULT GetPosition(LONG* position) = 0;
    /// The node's class, from the class library (S_OK with null when the class is unknown).
    virtual HRESULT GetClass(LMClass** cls) = 0;
    /// The nodes directly below: a one-dimensional array of VT_DISPATCH elements (lower bound 0).
    virtual HRESULT GetChildNodes(SAFEARRAY** nodes) = 0;
    /// The node's name (a class-view attribute name on a field's route).
    virtual HRESULT GetName(BSTR* name) = 0;
    /// The class view a route starts in: the view the node names (S_FALSE and null when the
    /// library has no view of that name), else its class's own view (null when the class is
    /// unknown).
    virtual HRESULT GetView(LMView** view) = 0;
};

/// A units field of a template node: a unit family whose unit the label chooses, as a label's
/// "Units" value keeps it ("units field" of the data fields).
struct LMQUnitsField : ComInterface<IDispatch, MakeGuid("5C0E41A2-2B7D-4E55-9A57-6E2D3F1B8C11")> {
    /// The family's own spelling of a unit text given in any case; S_FALSE and null for a text
    /// that is no unit of the family.
    virtual HRESULT GetDisplayForm(BSTR text, BSTR* unit) = 0;
    /// The unit at an index of the family's list (0: the stored unit); S_FALSE and null past it.
    virtual HRESULT GetUnitAt(LONG index, BSTR* unit) = 0;
    /// The family's units: a one-dimensional VT_BSTR array (lower bound 0), the stored one first.
    virtual HRESULT GetUnits(SAFEARRAY** units) = 0;
    /// The unit a unit set shows values in (the stored unit for a set the family does not name).
    virtual HRESULT GetUnitForSet(BSTR unitSet, BSTR* unit) = 0;
};

/// A field of a template node or page ("field definition" of the data fields).
struct LMQTemplateField : ComInterface<IDispatch, MakeGuid("E1BE0545-ED6A-4250-8853-B87F3C02C5EC")> {
    virtual HRESULT GetName(BSTR* name) = 0;
    /// The field's data type text ("String", "Real", "Integer", "Date", "Boolean"), or null.
    virtual HRESULT GetDataType(BSTR* type) = 0;
    /// The field's unit text for the named unit set (empty when it has none).
    virtual HRESULT GetUnits(BSTR unitSet, BSTR* units) = 0;
    /// The attribute the field shows, for a case (-1: any) ("LMDatasheetField::GetAttributeName").
    virtual HRESULT GetAttributeName(LONG caseId, BSTR* name) = 0;
    /// The route to the attribute, for a case (-1: any): a one-dimensional array of
    /// LMDatasheetNode elements (VT_DISPATCH, lower bound 0) ("LMDatasheetField::GetRoute").
    virtual HRESULT GetRoute(LONG caseId, SAFEARRAY** route) = 0;

    // What the data fields read of a field definition. The argument of GetRoute and
    // GetAttributeName is then the field's qualifier (-1: none): the route's first node is a
    // positioned datasheet node (bound on the label), the others are steps named by their
    // route text ("Nozzles(1)", GetName) without position, walked but never bound.
    /// The field's id (its number within the node unless the file gives one).
    virtual HRESULT GetId(LONG* id) = 0;
    /// The id of the attribute behind the field; -1 when the file gives none.
    virtual HRESULT GetAttributeId(LONG* id) = 0;
    /// The default state: a flag word (0x200 options, 0x400 forced, 0x800 read-only).
    virtual HRESULT GetDefaultState(LONG* state) = 0;
    virtual HRESULT GetAlignment(LONG* alignment) = 0;
    /// The index of the units field the field shows its value in: S_OK only when it has one
    /// (S_FALSE and -1 otherwise).
    virtual HRESULT GetUnitIndex(LONG* index) = 0;
    /// The field's own options: a one-dimensional VT_BSTR array (lower bound 0).
    virtual HRESULT GetOptions(SAFEARRAY** options) = 0;
    /// VARIANT_TRUE when the options depend on the class of the object that owns the value.
    virtual HRESULT GetOptionsFromRoute(VARIANT_BOOL* fromRoute) = 0;
    /// The options for an owner object: those of the first class it is a member of, else the own.
    virtual HRESULT GetOptionsFor(LMObject* owner, SAFEARRAY** options) = 0;
    /// The 0-based number of an option text among the own options; S_FALSE and -1 for none.
    virtual HRESULT GetOptionNumber(BSTR text, LONG* number) = 0;
    /// The slot of the label's "Cases" the field reads its case from (default 0; -1: no case).
    virtual HRESULT GetCaseSlot(LONG* slot) = 0;
    /// The slot of the label's "Qualifiers" the field reads its qualifier from (-1: none).
    virtual HRESULT GetQualifierSlot(LONG* slot) = 0;
};

/// A node of a label template ("template entry" and "label template" of the data fields).
struct LMQTemplateNode : ComInterface<IDispatch, MakeGuid("71E7BD98-F643-480F-8213-24B4C480E0EB")> {
    /// The datasheet node at a zero-based position of the template, or none (S_FALSE and null).
    virtual HRESULT GetNodeAt(LONG position, LMDatasheetNode** node) = 0;
    /// This node's datasheet nodes: a one-dimensional array of VT_DISPATCH elements (lower bound 0).
    virtual HRESULT GetDatasheetNodes(SAFEARRAY** nodes) = 0;
    virtual HRESULT GetFieldCount(LONG* count) = 0;
    /// The field at a zero-based index; E_INVALIDARG outside 0..count-1.
    virtual HRESULT GetFieldAt(LONG index, LMQTemplateField** field) = 0;
    /// The field definition of a 1-based field number; S_FALSE and null when there is none.
    virtual HRESULT GetFieldDefinition(LONG number, LMQTemplateField** field) = 0;
    /// The field definition of a field id, with its 1-based number (VT_I4) in `number`; S_FALSE
    /// and null (number untouched) when there is none.
    virtual HRESULT GetFieldDefinitionById(LONG id, VARIANT* number, LMQTemplateField** field) = 0;
    /// The units field at a 0-based index; S_FALSE and null when there is none.
    virtual HRESULT GetUnitsField(LONG index, LMQUnitsField** field) = 0;
};

/// A page of a datasheet template ("LMDatasheetPage").
struct LMQTemplatePage : ComInterface<IDispatch, MakeGuid("F4788305-B564-4244-AA6B-CCE820A9AADB")> {
    /// The page's id within its template.
    virtual HRESULT GetPageId(BSTR* id) = 0;
    /// The page's datasheet nodes: a one-dimensional array of VT_DISPATCH elements (lower bound 0).
    virtual HRESULT GetDatasheetNodes(SAFEARRAY** nodes) = 0;
    /// The page's fields: a one-dimensional array of VT_DISPATCH elements (lower bound 1).
    virtual HRESULT GetFields(SAFEARRAY** fields) = 0;
    /// The field at a 1-based index (reserved: 0); E_INVALIDARG outside 1..count.
    virtual HRESULT GetField(LONG index, LONG reserved, LMQTemplateField** field) = 0;
};

/// The classes a template accepts as its main object.
struct LMClassView : ComInterface<IDispatch, MakeGuid("E0698387-A1A2-4C4C-BC7B-B11FFED06DAE")> {
    virtual HRESULT GetName(BSTR* name) = 0;
    /// The classes: a one-dimensional array of VT_DISPATCH LMClass elements (lower bound 0);
    /// classes the class library does not know are left out. flags: 0.
    virtual HRESULT GetCompatibleClassList(LONG flags, SAFEARRAY** classes) = 0;
};

/// A label or datasheet template ("LMLabelTemplate", "LMQLabelTemplate", "LMDatasheetTemplate").
struct LMQTemplate : ComInterface<IDispatch, MakeGuid("0BBF6704-CA3B-4122-9030-73A1A073F684")> {
    /// The template's display name (its identifier when it has none).
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT GetId(BSTR* id) = 0;
    /// The number of template nodes ("GetItemCount", "GetCount").
    virtual HRESULT GetNodeCount(LONG* count) = 0;
    /// The template node at a 1-based index ("GetItem"); S_FALSE and null for a node that only
    /// holds its place (absent); E_INVALIDARG outside 1..count.
    virtual HRESULT GetNode(LONG index, LMQTemplateNode** node) = 0;
    /// Makes a new label definition of this template for the diagram, bound to the object (or
    /// none) at the template's first datasheet node, in the case ("CreateLabel").
    virtual HRESULT CreateDefinition(LMObject* diagram, LMObject* bound, LONG caseId, LMObject** definition) = 0;
    /// The page whose id is pageId (VT_BSTR), or the page at a 1-based number (an integer);
    /// E_INVALIDARG when there is none.
    virtual HRESULT GetPage(VARIANT pageId, LMQTemplatePage** page) = 0;
    /// The template's class view, or none (S_FALSE and null).
    virtual HRESULT GetClassView(LMClassView** view) = 0;
};

/// The host's store of templates.
struct LMQTemplateStore : ComInterface<IDispatch, MakeGuid("E5BEE905-230E-4C0A-A791-FEFD6DF367AD")> {
    /// The template with that identifier (reserved: empty). An identifier the store does not hold
    /// fails with LMQ_E_NOTEMPLATE and an error object naming it; a template file that cannot be
    /// read fails with E_FAIL and an error object naming the file and the fault.
    virtual HRESULT GetTemplate(BSTR id, VARIANT reserved, LMQTemplate** result) = 0;
    /// The folder of drawing-template files "<name>.xml", ending with "/".
    virtual HRESULT GetFolder(BSTR* folder) = 0;
};
