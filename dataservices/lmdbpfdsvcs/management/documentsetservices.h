#pragma once
/// LMDocumentSetServices: what a script does with one diagram set, on the object Main hands the
/// host for it (object services of kind 8): rename it, or delete it with its diagrams. Without
/// an item both do nothing.

#include "com/errorinfo.h"
#include "management/servicesobject.h"
#include "objectdb/objectdb.h"

class Main;

class LMDocumentSetServices
    : public ComObjectRoot<DispatchImpl<ILMDocumentSetServices, kILMDocumentSetServicesFacts>,
                           SupportErrorInfoImpl<ILMDocumentSetServices>> {
public:
    /// A new object for the item (null: none) in *out, as IDispatch; E_OUTOFMEMORY.
    static HRESULT Create(LMQContext* context, IDispatch* item, Main* owner, IDispatch** out);

    HRESULT RenameDocumentSet(BSTR strName) override;
    /// Deletes the set and its diagrams with Force; a diagram in use stops it with E_FAIL.
    HRESULT DeleteDocumentSet() override;

private:
    friend class CComObject<LMDocumentSetServices>;
    explicit LMDocumentSetServices(ServicesTarget target) noexcept : m_target(std::move(target)) {}

    ServicesTarget m_target;
};
