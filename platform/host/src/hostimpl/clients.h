#pragma once
/// Settings, clients and their projects.

#include <map>
#include <set>
#include <string>
#include "host/context.h"
#include "hostimpl/dispatchless.h"
#include "objectdb/lmobject.h"

namespace lmhost {

/// Key to text; keys compare exactly.
using SettingsMap = std::map<std::u16string, std::u16string>;

class SettingsImpl : public ComObjectRoot<DispatchLess<LMQSettings>> {
public:
    explicit SettingsImpl(SettingsMap values) : values_(std::move(values)) {}
    HRESULT GetValue(BSTR key, BSTR* value) override;
    HRESULT GetPath(BSTR key, BSTR* path) override;

private:
    SettingsMap values_;
};

/// What the host knows of a client.
struct ClientInfo {
    std::u16string id;
    /// A client nobody declared holds every privilege.
    bool allPrivileges = true;
    /// Privilege names, compared without regard to ASCII case.
    std::set<std::u16string> privileges;
    std::u16string discipline;
    LONG projectLevel = 0;
    LONG projectAsBuilt = 0;
    /// The object of the plant that stands for the parent project; null for a project of its own.
    ComPtr<LMObject> projectParent = nullptr;
};

class ProjectImpl : public ComObjectRoot<DispatchLess<LMQProject>> {
public:
    ProjectImpl(LONG level, LONG asBuilt, ComPtr<LMObject> parent)
        : level_(level), asBuilt_(asBuilt), parent_(std::move(parent))
    {
    }
    HRESULT GetLevel(LONG* level) override;
    HRESULT GetAsBuilt(LONG* asBuilt) override;
    HRESULT GetParent(LMObject** parent) override;

private:
    LONG level_;
    LONG asBuilt_;
    ComPtr<LMObject> parent_;
};

class ClientImpl : public ComObjectRoot<DispatchLess<LMQClient>> {
public:
    explicit ClientImpl(ClientInfo info) : info_(std::move(info)) {}
    HRESULT GetClientId(BSTR* id) override;
    HRESULT HasPrivilege(BSTR privilege, VARIANT_BOOL* held) override;
    HRESULT GetDiscipline(BSTR* discipline) override;
    HRESULT GetCurrentProject(LMQProject** project) override;

    const ClientInfo& Info() const { return info_; }

private:
    ClientInfo info_;
};

} // namespace lmhost
