/*
 * Answers questions about the host's settings, a client and its project from values held in these
 * objects. The client builds a project object from its own info on request, and texts leave
 * through CopyText, so the caller owns each one it receives.
 */
#include "hostimpl/clients.h"

namespace lmhost {

HRESULT SettingsImpl::GetValue(BSTR key, BSTR* value)
{
    if (!value) return E_POINTER;
    *value = nullptr;
    auto it = values_.find(std::u16string(TextOf(key)));
    // Null tells a key the host does not have from one set to an empty text.
    return it == values_.end() ? S_OK : CopyText(it->second, value);
}

HRESULT SettingsImpl::GetPath(BSTR key, BSTR* path)
{
    return GetValue(key, path);
}

HRESULT ProjectImpl::GetLevel(LONG* level)
{
    if (!level) return E_POINTER;
    *level = level_;
    return S_OK;
}

HRESULT ProjectImpl::GetAsBuilt(LONG* asBuilt)
{
    if (!asBuilt) return E_POINTER;
    *asBuilt = asBuilt_;
    return S_OK;
}

HRESULT ProjectImpl::GetParent(LMObject** parent)
{
    if (!parent) return E_POINTER;
    *parent = ComPtr<LMObject>(parent_).Detach();
    return S_OK;
}

HRESULT ClientImpl::GetClientId(BSTR* id)
{
    return CopyText(info_.id, id);
}

// An empty or null privilege name is held only by a client with all privileges; other names are
// compared without regard to ASCII case.
HRESULT ClientImpl::HasPrivilege(BSTR privilege, VARIANT_BOOL* held)
{
    if (!held) return E_POINTER;
    bool has = info_.allPrivileges;
    if (!has && !TextOf(privilege).empty()) {
        for (const auto& p : info_.privileges)
            if (EqualNoCase(p, TextOf(privilege))) has = true;
    }
    *held = has ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ClientImpl::GetDiscipline(BSTR* discipline)
{
    return CopyText(info_.discipline, discipline);
}

// Makes a new project object on each call, so two results agree in content but are not the same
// pointer.
HRESULT ClientImpl::GetCurrentProject(LMQProject** project)
{
    if (!project) return E_POINTER;
    *project = MakeComObject<ProjectImpl>(info_.projectLevel, info_.projectAsBuilt, info_.projectParent).Detach();
    return S_OK;
}

} // namespace lmhost
