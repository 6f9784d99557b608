#pragma once
/// The object model's rules as code (modelrules.cpp): each rule the class library may declare,
/// by its name, with the attributes it reads, the holders a change concerns and its verification.
/// The host binds them to its class library as the object model is installed (topology::Install);
/// a name the library declares that none of them answers fails the binding.

#include <memory>
#include <vector>
#include "objectdb/classlibrary.h"

namespace topology {

/// Every rule of the object model, one object each.
const std::vector<std::shared_ptr<const objectdb::ModelRule>>& ModelRules();

/// Binds the library's declared rules to `ModelRules()`; E_FAIL with the message naming the
/// declaration's line when one resolves to nothing.
HRESULT BindModelRules(objectdb::ClassLibrary& library, std::u16string& message);

} // namespace topology
