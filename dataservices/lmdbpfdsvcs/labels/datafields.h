#pragma once
/// DataFields: the builder of a label's field elements. The label writer makes one per field on
/// its stack, sets its service to Main and asks it to fill one Field or UnitsField element, which
/// the writer then appends to the label.
///
/// The field builders are not written yet: every call answers S_FALSE, "nothing to write", so
/// labels go out without fields and never fail for them. Once built, a builder answers S_OK
/// whenever the caller is to append its element (also when a field without a type leaves it
/// empty, so field positions stay in step), and a failure for a field that cannot be built.

#include <array>
#include "com/bstr.h"
#include "host/templates.h"
#include "msxml/dom.h"
#include "objectdb/objectdb.h"

class Main;
/// What the datasheet field loaders evaluate a field with; null where no field is evaluated.
struct FieldEvaluationContext;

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

    /// Both context fields null; makes the names (E_OUTOFMEMORY thrown as LMComException after
    /// freeing the names already made).
    DataFields();
    DataFields(const DataFields&) = delete;
    DataFields& operator=(const DataFields&) = delete;

    BSTR Name(DataFieldName name) const noexcept { return m_names[static_cast<size_t>(name)]; }

    /// Fills `field`, the Field element of field fieldNumber (1-based) of the label definition
    /// under the template node: fieldText is the definition's "Fields" value of that number for the
    /// current case, issuedFieldText the same value of the issued definition (null when there is
    /// none), status the schematic status of the document being written. S_FALSE: nothing to
    /// append.
    HRESULT MakeLabelDataFieldXML(IXMLDOMElement* field, IXMLDOMDocument2* document, LMObject* definition,
                                  LMQTemplateNode* templateNode, LONG fieldNumber, LONG status, BSTR fieldText,
                                  BSTR issuedFieldText);
    /// Fills `unitsField`, the UnitsField element of units field unitNumber (0-based) of the label
    /// definition under the template node; unitText is the definition's "Units" value
    /// unitNumber + 1. S_FALSE: nothing to append.
    HRESULT MakeLabelUnitsFieldXML(IXMLDOMElement* unitsField, IXMLDOMDocument2* document, LMObject* definition,
                                   LMQTemplateNode* templateNode, LONG unitNumber, BSTR unitText);

    Main* m_pService = nullptr;                         ///< gives the current case and the store
    FieldEvaluationContext* m_pFieldContext = nullptr;  ///< handed to the field loaders

private:
    std::array<CComBSTR, kNameCount> m_names;
};
