#pragma once
/// The registrar handed to the service at start-up: it records what the service declares.

#include <optional>
#include <string>
#include <vector>
#include "host/dataservice.h"
#include "hostimpl/dispatchless.h"

namespace lmhost {

struct PrivilegeDeclaration {
    std::u16string privilege, group, description;
};

struct ObjectServiceDeclaration {
    LONG kind = 0;
    std::u16string name;
    std::vector<std::u16string> classes;
};

/// One subscription: database events of a kind on objects of the classes (or their subclasses),
/// reported to the service under code.
struct Subscription {
    LONG code = 0;
    LONG kind = 0;
    std::vector<std::u16string> classes;
};

class RegistrarImpl : public ComObjectRoot<DispatchLess<LMQRegistrar>> {
public:
    HRESULT SetServiceName(BSTR name) override;
    HRESULT RegisterPrivilege(BSTR privilege, BSTR group, BSTR description) override;
    HRESULT RegisterObjectService(LONG kind, BSTR name, VARIANT classes) override;
    /// E_INVALIDARG (nothing recorded) for a kind that is not VT_I4-convertible or classes that
    /// are neither text nor a one-dimensional array of texts.
    HRESULT SubscribeEvent(LONG code, VARIANT kind, VARIANT classes, VARIANT_BOOL reserved) override;

    const std::u16string& ServiceName() const { return serviceName_; }
    const std::vector<PrivilegeDeclaration>& Privileges() const { return privileges_; }
    const std::vector<ObjectServiceDeclaration>& ObjectServices() const { return objectServices_; }
    const std::vector<Subscription>& Subscriptions() const { return subscriptions_; }

    /// Forgets what was registered (the count of calls stays): a service loaded again must not
    /// find its subscriptions twice, each event then walked twice as many.
    void Clear();
    /// Makes the n-th call (1-based, counting every call) fail with E_FAIL, for tests of start-up.
    void FailCall(int n) { failCall_ = n; }

private:
    bool Refuse();

    std::u16string serviceName_;
    std::vector<PrivilegeDeclaration> privileges_;
    std::vector<ObjectServiceDeclaration> objectServices_;
    std::vector<Subscription> subscriptions_;
    int calls_ = 0;
    int failCall_ = 0;
};

/// The class names of a VT_BSTR or VT_ARRAY|VT_BSTR (or VT_ARRAY|VT_VARIANT of texts) value;
/// nullopt for any other shape.
std::optional<std::vector<std::u16string>> ClassNames(const VARIANT& classes);

} // namespace lmhost
