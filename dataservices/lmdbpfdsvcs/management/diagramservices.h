#pragma once
/// LMDiagramServices: what a script does with one diagram, on the object Main hands the host for
/// it (object services of kind 7). Each method checks the item it was made for and calls the
/// worker the corresponding request uses, with Force: a script acts as if the user had confirmed
/// every question. Failures are answered with their error object and never reported to the host.

#include "com/errorinfo.h"
#include "management/servicesobject.h"
#include "objectdb/objectdb.h"

class Main;

class LMDiagramServices
    : public ComObjectRoot<DispatchImpl<ILMDiagramServices, kILMDiagramServicesFacts>,
                           SupportErrorInfoImpl<ILMDiagramServices>> {
public:
    /// A new object for the item (null: none) in *out, as IDispatch. E_OUTOFMEMORY when it cannot
    /// be made. While it is made the item is the context's current diagram.
    static HRESULT Create(LMQContext* context, IDispatch* item, Main* owner, IDispatch** out);

    // Without an item the review steps do nothing; RenameDiagram and DeleteDiagram fail with
    // E_FAIL "No diagram context specified".
    HRESULT SubmitDiagram() override;
    HRESULT CheckDiagram() override;
    HRESULT IssueDiagram(BSTR strRevisionLevel, BSTR strIssueReason) override;
    HRESULT RenameDiagram(BSTR strName) override;
    /// Status 1 (the diagram itself) unless vStatus holds a value, coerced to an integer.
    HRESULT DeleteDiagram(VARIANT vStatus) override;
    HRESULT CreateLabelSymbol(BSTR strSymbolName, VARIANT vCaseId, double dX, double dY, VARIANT vScale,
                              VARIANT vRotation, VARIANT vReflection, VARIANT vCategory, VARIANT vLabelledItem,
                              VARIANT vAttachX, VARIANT vAttachY, VARIANT vAttachIndex, VARIANT vAttachParameter,
                              VARIANT vThisDocumentOnly) override;
    /// Main::GetDiagramObjects as a new array of VARIANTs with lower bound 1, one VT_DISPATCH per
    /// object (a null entry left empty). E_POINTER for a null out.
    HRESULT DiagramObjects(SAFEARRAY** psaObjects) override;
    HRESULT GetRealFieldsWithUOM(BSTR* vXml) override;

private:
    friend class CComObject<LMDiagramServices>;
    explicit LMDiagramServices(ServicesTarget target) noexcept : m_target(std::move(target)) {}

    ServicesTarget m_target;
};
