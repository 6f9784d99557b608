#pragma once
/// DataFields: the builder of a label's field elements and the applier of a client's field
/// edits. The label writer makes one per field on its stack, sets its service to Main and asks it
/// to fill one Field or UnitsField element, which the writer then appends to the label. A field
/// joins three sources: its definition in the label template (type, id, flag word, options,
/// units), the label's stored field data, and the value its route reaches in the model now.
///
/// The builders answer S_OK whenever the caller is to append the element (also when a field
/// without a type leaves it empty, so field positions stay in step), S_FALSE when there is
/// nothing to append (a units field the template lacks), and a failure for a field that cannot
/// be built.

#include <array>
#include "com/bstr.h"
#include "host/templates.h"
#include "msxml/dom.h"
#include "labels/loaddatasheet.h"
#include "objectdb/objectdb.h"

struct LMComException;
class Main;

class DataFields {
public:
    /// The names the builder writes and compares with, in the order they are made.
    enum class DataFieldName : int {
        String,
        Real,
        Integer,
        Date,
        Boolean,
        Id,
        DataType,
        Option,
        True,
        False,
        ReadOnly,
        Forced,
        Options,
        Locked,
        Secure,
        Hold,
        HoldId,
        HoldReason,
        Derived,
        Value,
        Documentation,
    };
    static constexpr size_t kNameCount = 21;

    /// A field type: the DataType text the template gives (and the builder writes), the
    /// field-data kind it is kept as, and its loader.
    struct FieldType {
        DataFieldName name;
        LONG kind;
        FieldLoader* loader;
    };

    /// Both context fields null; makes the names (E_OUTOFMEMORY thrown as LMComException after
    /// freeing the names already made).
    DataFields();
    DataFields(const DataFields&) = delete;
    DataFields& operator=(const DataFields&) = delete;

    BSTR Name(DataFieldName name) const noexcept { return m_names[static_cast<size_t>(name)]; }

    /// Fills `field`, the Field element of field fieldNumber (1-based) of the label definition
    /// under the template node: fieldText is the definition's "Fields" value of that number for the
    /// current case, issuedFieldText the same value of the issued definition (null when there is
    /// none), status the schematic status of the document being written, which is the loaders'
    /// mode (1 reads the model's values, 4 skips the comparison with the issued value).
    HRESULT MakeLabelDataFieldXML(IXMLDOMElement* field, IXMLDOMDocument2* document, LMObject* definition,
                                  LMQTemplateNode* templateNode, LONG fieldNumber, LONG status, BSTR fieldText,
                                  BSTR issuedFieldText);
    /// Fills `unitsField`, the UnitsField element of units field unitNumber (0-based) of the label
    /// definition under the template node; unitText is the definition's "Units" value
    /// unitNumber + 1. S_FALSE: nothing to append.
    HRESULT MakeLabelUnitsFieldXML(IXMLDOMElement* unitsField, IXMLDOMDocument2* document, LMObject* definition,
                                   LMQTemplateNode* templateNode, LONG unitNumber, BSTR unitText);
    /// The field's submitted field-data text (the model's value now, with its state's low eight
    /// bits); *text untouched for a field without a type.
    HRESULT MakeSubmittedLabelFieldXML(LMObject* definition, LMQTemplateNode* templateNode, LONG fieldNumber,
                                       BSTR fieldText, BSTR* text);

    /// Applies the client's Field element to the field of that id: the value (in the field's
    /// unit) and its number texts go to the attribute the field's route reaches in the label's
    /// case, with its hold, secure and locked state; the label's stored field data takes the
    /// element's format.
    HRESULT SetLabelDataField(IXMLDOMElement* field, LMObject* definition, LMQTemplateNode* templateNode, LONG fieldId);
    /// Applies the client's UnitsField element: the label's chosen unit of units field
    /// unitNumber (0-based) in the family's spelling; *changed set only when it was written.
    /// E_INVALIDARG naming a unit the units field does not know (nothing stored).
    HRESULT SetLabelUnitField(IXMLDOMElement* unitsField, LMObject* definition, LMQTemplateNode* templateNode,
                              LONG unitNumber, bool* changed);

    Main* m_pService = nullptr;                         ///< gives the current case and the store
    FieldEvaluationContext* m_pFieldContext = nullptr;  ///< handed to the field loaders

private:
    // The steps of a Field element, in the order they write.
    void BuildLabelFieldXML(LMComException& scope, const FieldType& type, IXMLDOMElement* field,
                            IXMLDOMDocument2* document, LMObject* label, LMQTemplateField* definition, LONG fieldNumber,
                            LONG mode, BSTR fieldText, BSTR issuedFieldText);
    void WriteFieldBodyXML(LMComException& scope, IXMLDOMDocument2* document, LMObject* label,
                           LMQTemplateField* definition, ULONG flags, const LMFieldData& current,
                           const LMFieldData& issued, IXMLDOMElement* field, LONG fieldNumber);
    void WriteTemplateState(LMComException& scope, IXMLDOMElement* field, ULONG flags);
    void WriteCommonState(LMComException& scope, IXMLDOMElement* field, const VARIANT& qualifier,
                          LMAttribute* attribute);
    void WriteOptions(LMComException& scope, IXMLDOMDocument2* document, LMObject* label, LMQTemplateField* definition,
                      IXMLDOMElement* field);
    static void WriteLabelFieldData(IXMLDOMElement* field, const LMFieldData& record);
    static void WriteLabelIssuedFieldData(IXMLDOMElement* field, const LMFieldData& record);

    // The steps of an edit.
    void SetLabelFieldXML(LMComException& scope, LONG kind, IXMLDOMElement* field, LMObject* label,
                          LMQTemplateField* definition, LONG fieldNumber);
    void SetCommonData(LMComException& scope, IXMLDOMElement* field, LMObject* label, LMQTemplateField* definition,
                       CComVariant& qualifier, ComPtr<LMAttribute>& attribute);
    void SetFormatData(LMComException& scope, IXMLDOMElement* field, LMObject* label, LMQTemplateField* definition,
                       LONG fieldNumber, LONG kind);

    std::array<CComBSTR, kNameCount> m_names;
};
