// Document records: the Document record and group of a diagram, per status or for an object,
// the revision leaf, and the DocumentSet record and deletion leaf.
#include "attributeaccess.h"
#include "main.h"
#include "reading/lmdbpfdxml.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"
#include "win/wintext.h"

namespace {

/// What distinguishes the two kinds of Document record.
struct RecordOptions {
    // Selects the variant of the record. The fields from objectCount down are used just when this
    // is false, and the object just when it is true.
    bool forObject = false;     ///< the record of a diagram an object is drawn on
    LMObject* object = nullptr; ///< that object (its id becomes "Representation")
    // A negative count means "not given" and writes no field; 0 is a real count and is written.
    LONG objectCount = -1;
    BYTE last = 0;
    BYTE incremental = 0;
    // Written when above 0, so 0 stands for no contents document.
    LONG contentsDocument = 0;
    BYTE noViewFit = 0;
};

/// Whether the folder or any frame above it is a retrievable folder.
bool InRetrievableFolder(LMObject* folder)
{
    // The walk starts at the folder itself and moves outward frame by frame until an object has no
    // frame, so a retrievable folder several levels up is found too.
    for (ComPtr<LMObject> f(folder); f; f = GetObjectFrame(f))
        if (IsObjectClassMember(f, u"RetrievableFolder")) return true;
    return false;
}

/// The read-only test: a review state is never editable; a current diagram is not when the user
/// may not edit it or (full test only) it lies in a retrievable folder.
bool IsReadOnly(LMComException& scope, LMObject* diagram, LONG status, bool full)
{
    // These states are settled before the diagram is asked, so an editable diagram at status 2, 3
    // or 4 is still read-only.
    if (status == 2 || status == 3 || status == 4) return true;
    VARIANT_BOOL editable = VARIANT_FALSE;
    ThrowIfFailed(scope, diagram->IsEditable(&editable));
    if (editable == VARIANT_FALSE) return true;
    // An editable diagram at status 1 in a retrievable folder is read-only under the full test but
    // not under the short one. At other statuses that reach this line the folders are not looked
    // at.
    if (!full || status != 1) return false;
    ComPtr<LMAttribute> folders = FindObjectAttribute(diagram, u"Folders", CComVariant());
    if (!folders) return false;
    // The count is read again before each value: a folder may leave the list while it is walked.
    for (LONG i = 1; i <= GetAttributeValueCount(folders); ++i) {
        ComPtr<LMObject> folder;
        GetAttributeObjectAt(folders, i, folder);
        if (folder && InRetrievableFolder(folder)) return true;
    }
    return false;
}

/// The case's name; no case (0 or below) unknown to the store has an empty name.
CComBSTR CaseName(LMComException& scope, Main& main, LONG caseId)
{
    CComBSTR name;
    if (!main.m_pObjectStore) lmdbpfdxml::Raise(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    HRESULT hr = main.m_pObjectStore->GetCaseName(caseId, &name);
    // Case 0 without a stored name gives an empty name, and the error text left by the store is
    // cleared because the failure ends here. An unknown positive case, such as 7, falls through
    // and is raised.
    if (hr == LM_E_NOOBJECT && caseId <= 0) {
        SetErrorInfo(0, nullptr);
        return CComBSTR(u"");
    }
    ThrowIfFailed(scope, hr);
    if (name.IsNull()) name = u"";
    return name;
}

} // namespace

namespace lmdbpfdxml {

/// Makes the diagram's DefaultCase (read at the current case; 0 when unset) Main's current case
/// and answers it with its name.
LONG AdoptDefaultCase(LMComException& scope, Main& main, LMObject* diagram, CComBSTR& caseName)
{
    // The attribute is read before the current case is replaced, so the answer can depend on the
    // case left by whatever ran earlier.
    ComPtr<LMAttribute> attribute = FindObjectAttribute(diagram, u"DefaultCase", CComVariant(main.m_currentCase));
    LONG caseId = attribute ? GetAttributeInteger(attribute) : 0;
    // This change outlasts the call: later reads that use Main's current case see the new one. It
    // is made before the name is looked up, so it also stays in force when that lookup raises.
    main.m_currentCase = caseId;
    caseName = CaseName(scope, main, caseId);
    return caseId;
}

} // namespace lmdbpfdxml

// Picks the template name in order of preference: the diagram's own DrawingTemplate text, then its
// class name, with the plain class "Diagram" given as "PFD". A diagram without a class answers an
// empty text before the template is looked at.
CComBSTR GetDocumentTemplateName(LMObject* diagram)
{
    LMTraceScope scope(u"GetDocumentTemplateName", 0);
    CComBSTR result(u"");
    ComPtr<LMClass> cls = GetObjectClass(diagram);
    if (!cls) return result;
    CComBSTR className = GetClassName(cls);
    CComBSTR diagramClass(u"Diagram");
    result = VarBstrCmp(className, diagramClass, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ ? CComBSTR(u"PFD") : className;
    // Read at the base case, so the template name does not change with the current case.
    if (ComPtr<LMAttribute> drawingTemplate = FindObjectAttribute(diagram, u"DrawingTemplate", CComVariant(LM_CASE_BASE))) {
        CComBSTR text;
        GetAttributeXMLText(drawingTemplate, text);
        if (text.Length() > 0) result = text;
    }
    // The result was set from non-null texts on the usual paths, so a null here is treated as a
    // failed string allocation.
    if (result.IsNull()) lmdbpfdxml::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
    return result;
}

namespace {

/// LMDBPFDXML::WriteXMLValue with the attribute read at a qualifier.
HRESULT WriteQualifiedValue(ResponseRecord* record, LMObject* object, const OLECHAR* attributeName, BSTR fieldName,
                            const VARIANT& qualifier)
{
    // The scope bears the public method's name, so errors read the same whichever of the two
    // entries was used.
    LMTraceScope scope(u"LMDBPFDXML::WriteXMLValue", 0);
    try {
        // A null argument counts as nothing to write and succeeds. A record made without a
        // schematic therefore simply lacks its sheet fields.
        if (!record || !object || !attributeName || !fieldName) return S_OK;
        try {
            ComPtr<LMAttribute> attribute = FindObjectAttribute(object, attributeName, qualifier);
            // An attribute missing from the class is an error, unlike one that exists without a
            // value, which leaves the field out and succeeds.
            if (!attribute) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
            LONG type = LM_VALUE_NONE;
            ThrowIfFailed(scope, attribute->GetValueType(&type));
            bool present = false;
            if (type == LM_VALUE_TEXT) {
                CComVariant value;
                ThrowIfFailed(scope, attribute->GetValue(CComVariant(), CComVariant(), &value));
                if (VariantUtil::HasValue(value)) {
                    // The variant is typed as a string first, so the formatter can write straight
                    // into it and the variant frees the text afterwards.
                    CComVariant text;
                    text.vt = VT_BSTR;
                    text.bstrVal = nullptr;
                    VariantUtil::FormatForXML(&text.bstrVal, value);
                    lmdbpfdxml::SetField(scope, record, fieldName, text);
                }
            } else if (type == LM_VALUE_REAL) {
                // The flag tells an unset value from a stored 0: the first writes no field, the
                // second writes 0. The integer branch follows the same rule.
                double real = GetAttributeReal(attribute, &present);
                if (present) lmdbpfdxml::SetField(scope, record, fieldName, CComVariant(real));
            } else if (type == LM_VALUE_INTEGER) {
                LONG integer = GetAttributeInteger(attribute, &present);
                if (present) lmdbpfdxml::SetField(scope, record, fieldName, CComVariant(integer));
            }
        } catch (const LMComException& caught) {
            // The caught error is taken over into this scope before the message naming attribute
            // and item is recorded, so the original failure code is the one kept.
            AssignCaughtError(scope, caught, LM_LOCATION);
            CComBSTR itemName;
            // The result is not tested because the name serves just the message; a null name is
            // printed as an empty text.
            object->GetName(CComVariant(), &itemName);
            scope.Record(LM_LOCATION, scope.hr, u"LMDBPFDXML::WriteXMLValue Unable to write attribute %ls from item %ls",
                         attributeName, itemName.IsNull() ? u"" : static_cast<const OLECHAR*>(itemName));
        }
    }
    LM_CATCH_FRAME(scope)
}

} // namespace

HRESULT LMDBPFDXML::WriteXMLValue(ResponseRecord* record, LMObject* object, const OLECHAR* attributeName,
                                  BSTR fieldName)
{
    return WriteQualifiedValue(record, object, attributeName, fieldName, CComVariant());
}

namespace {

/// The Document record of a diagram at a status, opened as the group Document.
void WriteDocumentRecord(LMDBPFDXML& xml, LMComException& scope, ResponseWriter* writer, LMObject* diagram,
                         LMObject* schematic, LONG status, const RecordOptions& options)
{
    // Fills the record first and opens the group last, so a failure on the way leaves no group
    // open for this diagram. Both public Document writers come through here and differ just in the
    // options they pass.
    Main& main = *xml.m_pMain;
    if (!writer) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<ResponseRecord> record;
    ThrowIfFailed(scope, writer->NewRecord(&record));
    LONG id = GetObjectId(diagram);
    if (!record || !diagram || id < 1) return;
    auto name = [&](MainName n) { return main.Name(n); };
    // Turns a result code from the value writers back into an exception, so one failed field
    // abandons the whole record.
    auto check = [&](HRESULT hr) {
        if (FAILED(hr)) {
            scope.Assign(hr);
            scope.Throw(LM_LOCATION, static_cast<const OLECHAR*>(nullptr));
        }
    };

    lmdbpfdxml::SetField(scope, record, name(MainName::ServerReference), CComVariant(id));
    ComPtr<LMObject> frame;
    ThrowIfFailed(scope, diagram->GetFrame(&frame));
    LONG frameId = GetObjectId(frame);
    // A diagram without a frame, or with a frame that has no id, gets no parent field. The set's
    // name is added for an object's record alone.
    if (frame && frameId > 0) {
        lmdbpfdxml::SetField(scope, record, name(MainName::Parent), CComVariant(frameId));
        if (options.forObject) {
            CComBSTR field(u"DocumentSetName");
            check(xml.WriteXMLValue(record, frame, u"DocumentSetName", field));
        }
    }
    check(xml.WriteXMLValue(record, diagram, u"DocumentName", name(MainName::Name)));
    if (!options.forObject)
        lmdbpfdxml::SetField(scope, record, name(MainName::DiagramClass), CComVariant(GetDocumentTemplateName(diagram)));

    CComBSTR caseName;
    // Must come before the sheet fields, which are read at the case returned here. It also
    // switches Main's current case for whatever is written after this record.
    LONG caseId = lmdbpfdxml::AdoptDefaultCase(scope, main, diagram, caseName);
    lmdbpfdxml::SetField(scope, record, name(MainName::Case), CComVariant(caseId));
    lmdbpfdxml::SetField(scope, record, name(MainName::CaseName), CComVariant(caseName));

    // The sheet is read at the case just adopted: a diagram made at a case keeps its sheet there
    // (a case without sheet values falls back to the base ones).
    const CComVariant sheetCase(caseId);
    check(WriteQualifiedValue(record, schematic, u"SheetSize", name(MainName::SheetSizeOption), sheetCase));
    check(WriteQualifiedValue(record, schematic, u"SheetHeight", name(MainName::SheetHeight), sheetCase));
    check(WriteQualifiedValue(record, schematic, u"SheetWidth", name(MainName::SheetWidth), sheetCase));
    if (status > 0) lmdbpfdxml::SetField(scope, record, name(MainName::Status), CComVariant(status));
    // The field appears just for read-only diagrams; its absence means editable. The full test,
    // with folders, applies to the diagram's own record and not to an object's.
    if (IsReadOnly(scope, diagram, status, !options.forObject)) {
        lmdbpfdxml::SetField(scope, record, name(MainName::ReadOnly), CComVariant(u"True"));
        // Status 4 is among the states that are read-only without further test, so nesting this
        // here loses no revision level.
        if (status == 4) check(xml.WriteXMLValue(record, diagram, u"LastRevisionLevel", name(MainName::RevisionLevel)));
    }
    LONG privileges = static_cast<LONG>(main.DocumentPrivileges(diagram));
    lmdbpfdxml::SetField(scope, record, name(MainName::Privileges), CComVariant(privileges));

    if (options.forObject) {
        lmdbpfdxml::SetField(scope, record, u"Representation", CComVariant(GetObjectId(options.object)));
    } else {
        CComBSTR filtered;
        main.Filteredcategories(filtered, diagram);
        lmdbpfdxml::SetField(scope, record, u"Filtered", CComVariant(filtered));
        // A count of 0 is written as 0, while the default of -1 leaves the field out.
        if (options.objectCount >= 0) lmdbpfdxml::SetField(scope, record, u"ObjectCount", CComVariant(options.objectCount));
        // Passed as a Boolean variant, whereas the two flags after it are passed as the integer 1.
        // Keep the types apart, since they need not turn into the same text.
        if (options.last) lmdbpfdxml::SetField(scope, record, u"Last", CComVariant(true));
        if (options.incremental) lmdbpfdxml::SetField(scope, record, u"Incremental", CComVariant(LONG{1}));
        if (options.noViewFit) lmdbpfdxml::SetField(scope, record, u"NoViewFit", CComVariant(LONG{1}));
        if (options.contentsDocument > 0)
            lmdbpfdxml::SetField(scope, record, u"ContentsDoc", CComVariant(options.contentsDocument));
    }
    // The group stays open on return so that the caller can write the diagram's contents into it;
    // closing it is the caller's task.
    ThrowIfFailed(scope, writer->OpenGroup(name(MainName::Document), record.Get()));
}

/// A leaf or group of one object: ServerReference and Name from nameAttribute, then what `more`
/// sets; nothing for an object with an id below 1.
template <class More>
void WriteObjectRecord(LMDBPFDXML& xml, LMComException& scope, ResponseWriter* writer, LMObject* object,
                       const OLECHAR* nameAttribute, More more)
{
    // Prepares the fields shared by the small records and leaves the last step to `more`, which
    // must hand the record to the writer as a leaf or a group. If the name cannot be written,
    // `more` is not run.
    if (!writer) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    ComPtr<ResponseRecord> record;
    ThrowIfFailed(scope, writer->NewRecord(&record));
    LONG id = GetObjectId(object);
    if (!record || !object || id < 1) return;
    lmdbpfdxml::SetField(scope, record, xml.m_pMain->Name(MainName::ServerReference), CComVariant(id));
    HRESULT hr = xml.WriteXMLValue(record, object, nameAttribute, xml.m_pMain->Name(MainName::Name));
    if (FAILED(hr)) {
        scope.Assign(hr);
        scope.Throw(LM_LOCATION, static_cast<const OLECHAR*>(nullptr));
    }
    more(record.Get());
}

/// The text of a leaf: null stays null (no element text).
CComBSTR LeafText(const OLECHAR* text)
{
    return text ? CComBSTR(text) : CComBSTR();
}

} // namespace

HRESULT LMDBPFDXML::MakeDocumentXML(ResponseWriter* writer, LMObject* diagram, LMObject* schematic, LONG status,
                                    LONG objectCount, BYTE last, BYTE incremental, LONG contentsDocument,
                                    BYTE noViewFit)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeDocumentXML", 0, LMCE_MARK_INFO);
    try {
        // Fields not set here keep their defaults, so forObject stays false and the full record is
        // written.
        RecordOptions options;
        options.objectCount = objectCount;
        options.last = last;
        options.incremental = incremental;
        options.contentsDocument = contentsDocument;
        options.noViewFit = noViewFit;
        WriteDocumentRecord(*this, scope, writer, diagram, schematic, status, options);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeDocumentForObjectXML(ResponseWriter* writer, LMObject* diagram, LMObject* schematic,
                                             LONG status, LMObject* object)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeDocumentForObjectXML", 0, LMCE_MARK_INFO);
    try {
        RecordOptions options;
        // This choice turns on the "Representation" and set name fields, the short read-only test,
        // and leaves out the template class, filter and paging fields.
        options.forObject = true;
        options.object = object;
        WriteDocumentRecord(*this, scope, writer, diagram, schematic, status, options);
    }
    LM_CATCH_FRAME(scope)
}

namespace {

/// For each status 1..4 the diagram has a frame for: write(frame, status), then close the group
/// (the close's result is not tested).
template <class Write>
void EachStatusGroup(LMDBPFDXML& xml, LMComException& scope, ResponseWriter* writer, LMObject* diagram, Write write)
{
    if (!writer) lmdbpfdxml::Raise(scope, LM_LOCATION, E_POINTER);
    // Statuses are visited in rising order, and one without a frame is skipped, so a diagram with
    // frames for 1 and 3 yields two groups.
    for (LONG status = 1; status <= 4; ++status) {
        ComPtr<LMObject> frame;
        xml.m_pMain->DiagramSchematic(frame, diagram, status);
        if (!frame) continue;
        // The callback has to open the group that is closed below. When it fails, the exception
        // stops the loop and later statuses are not written.
        HRESULT hr = write(frame.Get(), status);
        if (FAILED(hr)) {
            scope.Assign(hr);
            scope.Throw(LM_LOCATION, static_cast<const OLECHAR*>(nullptr));
        }
        CComBSTR any(u"");
        writer->CloseGroup(any);
    }
}

} // namespace

HRESULT LMDBPFDXML::MakeDocumentStatusXML(ResponseWriter* writer, LMObject* diagram)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeDocumentStatusXML", 0, LMCE_MARK_INFO);
    try {
        EachStatusGroup(*this, scope, writer, diagram, [&](LMObject* frame, LONG status) {
            // The -1 and the zeros are the "not given" values, so the count, last, incremental,
            // contents and view-fit fields are all left out.
            return MakeDocumentXML(writer, diagram, frame, status, -1, 0, 0, 0, 0);
        });
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeDocumentForObjectStatusXML(ResponseWriter* writer, LMObject* diagram, LMObject* object)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeDocumentForObjectStatusXML", 0, LMCE_MARK_INFO);
    try {
        EachStatusGroup(*this, scope, writer, diagram, [&](LMObject* frame, LONG status) {
            return MakeDocumentForObjectXML(writer, diagram, frame, status, object);
        });
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeDiagramRevisionXML(ResponseWriter* writer, LMObject* diagram, LONG status,
                                           const OLECHAR* text, LONG errorCode)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeDiagramRevisionXML", 0, LMCE_MARK_INFO);
    try {
        // The record is added as a finished element, so unlike the Document group nothing has to
        // be closed afterwards. The status is written when above 0, but the error code is written
        // even when it is 0.
        WriteObjectRecord(*this, scope, writer, diagram, u"DocumentName", [&](ResponseRecord* record) {
            if (status > 0) lmdbpfdxml::SetField(scope, record, m_pMain->Name(MainName::Status), CComVariant(status));
            lmdbpfdxml::SetField(scope, record, m_pMain->Name(MainName::ErrorCode), CComVariant(errorCode));
            ThrowIfFailed(scope, writer->AddElement(m_pMain->Name(MainName::Document), record, LeafText(text)));
        });
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeDocumentSetXML(ResponseWriter* writer, LMObject* documentSet)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeDocumentSetXML", 0, LMCE_MARK_INFO);
    try {
        WriteObjectRecord(*this, scope, writer, documentSet, u"DocumentSetName", [&](ResponseRecord* record) {
            // Opens the group and returns with it open, so that the set's contents can follow; the
            // caller has to close it.
            ThrowIfFailed(scope, writer->OpenGroup(m_pMain->Name(MainName::DocumentSet), record));
        });
    }
    LM_CATCH_FRAME(scope)
}

HRESULT LMDBPFDXML::MakeDocumentSetDeletionXML(ResponseWriter* writer, LMObject* documentSet, const OLECHAR* text,
                                               LONG errorCode)
{
    LMTraceScope scope(u"LMDBPFDXML::MakeDocumentSetDeletionXML", 0, LMCE_MARK_INFO);
    try {
        // The id and name are read from the object itself, so this has to run while the set can
        // still be read.
        WriteObjectRecord(*this, scope, writer, documentSet, u"DocumentSetName", [&](ResponseRecord* record) {
            lmdbpfdxml::SetField(scope, record, m_pMain->Name(MainName::ErrorCode), CComVariant(errorCode));
            ThrowIfFailed(scope, writer->AddElement(m_pMain->Name(MainName::DocumentSet), record, LeafText(text)));
        });
    }
    LM_CATCH_FRAME(scope)
}
