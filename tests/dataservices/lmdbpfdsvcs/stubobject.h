#pragma once
// Stand-ins for database objects shared by the rule tests.

#include "objectdbstubs.h"

/// An object whose privilege rows and users come back as no array at all.
class NoArrayObject : public StubObject {
public:
    HRESULT GetPrivileges(SAFEARRAY** rows) override { return NoArray(rows); }
    HRESULT GetUsers(SAFEARRAY** users) override { return NoArray(users); }

private:
    static HRESULT NoArray(SAFEARRAY** array)
    {
        if (!array) return E_POINTER;
        *array = nullptr;
        return S_OK;
    }
};
