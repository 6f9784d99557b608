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

/// The command "MayPresent" (a drawing class's name, an object): VARIANT_TRUE when a drawing of
/// that class may present the object, as its `Presents=` declares (any object when it declares
/// nothing); E_INVALIDARG for a class the library does not declare or an argument that is no
/// object. What the editor asks before it makes a drawing present something.
objectdb::NativeCommand MayPresentCommand(const objectdb::ClassLibrary& library);

/// Binds the library's declared rules to `ModelRules()`; E_FAIL with the message naming the
/// declaration's line when one resolves to nothing.
HRESULT BindModelRules(objectdb::ClassLibrary& library, std::u16string& message);

} // namespace topology
