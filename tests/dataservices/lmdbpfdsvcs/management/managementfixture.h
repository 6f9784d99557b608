#pragma once
// Fixture of the diagram management tests: Main in a host with a template store (the label rules
// fixture), answers parsed into a DOM, and what the database holds before and after a request.

#include <string>
#include <vector>
#include "reading/readingfixture.h"
#include "rules/labelrulesfixture.h"

class ManagementTest : public LabelRulesTest {
protected:
    /// The ids of the instances of a class and its subclasses, ascending.
    std::vector<LONG> Instances(const OLECHAR* className)
    {
        SortedIdSet ids;
        main->GetAllInstanceIds(className, &ids);
        return std::vector<LONG>(ids.begin(), ids.end());
    }
    /// Everything a creation may make: diagrams, frames, sets and drawing-template instances.
    std::vector<std::vector<LONG>> Made()
    {
        return {Instances(u"Diagram"), Instances(u"Schematic"), Instances(u"DocumentSet"), Instances(u"DrawingTemplate")};
    }
    /// The ids among `after` that `before` does not hold.
    static std::vector<LONG> New(const std::vector<LONG>& before, const std::vector<LONG>& after)
    {
        std::vector<LONG> added;
        for (LONG id : after)
            if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
        return added;
    }

    /// A single value read at the qualifier as XML text; "<unset>" when it holds none.
    std::u16string Value(LONG id, const OLECHAR* name, LONG qualifier = LM_CASE_BASE)
    {
        ComPtr<LMAttribute> attribute;
        GetAttributeObject(Obj(id), name, qualifier, attribute);
        CComVariant value;
        attribute->GetValue(CComVariant(), CComVariant(), &value);
        return VariantUtil::HasValue(value) ? std::u16string(GetAttributeXMLTextBSTR(attribute).View()) : u"<unset>";
    }
    std::u16string ClassOf(LONG id) { return std::u16string(GetClassName(GetObjectClass(Obj(id))).View()); }

    /// A diagram of the class named name, with a current frame of its own.
    objectdb::ObjectId DiagramWithFrame(const OLECHAR* name, const OLECHAR* cls = u"Diagram")
    {
        objectdb::ObjectId diagram = DiagramWithFrames({1}, cls);
        Build().SetText(diagram, u"DocumentName", name);
        return diagram;
    }

    /// The texts of the failures the service reported to the host.
    static std::vector<std::u16string> Errors(const lmhost::CallResult& r)
    {
        return Texts(r, lmhost::HostMessage::Kind::Error);
    }
};
